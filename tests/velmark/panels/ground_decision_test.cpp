// The ground decision window: what it offers for an open and for a cut ground, what each
// choice does to a block that a road cuts in two, and frames of the window itself, which
// selects its ground and leaves the rest of the editor clickable.
#include "velmark/panels/ground_decision.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "tests/velbase/road_block.h"
#include "tests/velbase/shapes.h"
#include "tests/velmark/headless_gui.h"
#include "tests/velmark/panel_passes.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/geometry/mod.h"
#include "velbase/history/history.h"
#include "velmark/plan/viewport2d.h"

using namespace velmark;
using namespace velmark::ground_decision;
using velbase::Ground;
using velbase::GroundKind;
namespace gi = velbase::ground_issue;
using Action = Decision::Action;

namespace {

using velmark_test::step_labels;

velbase::CoordPolygon coords(const velbase::geom::Contour &ring) {
    velbase::CoordRing r;
    for (const velbase::Vec2 &p : ring)
        r.push_back({p.x, p.y});
    return {r};
}

Ground sand(std::uint64_t id, velbase::GroundArea area, bool attached = true) {
    Ground g;
    g.id = id;
    g.kind = GroundKind::Sand;
    g.attached = attached;
    g.area = std::move(area);
    return g;
}

double area_of(const Ground &g) {
    double total = 0;
    for (const velbase::Shape &s : velbase::geom::ground_area_shapes(g.area))
        total += velbase::geom::shape_area(s);
    return total;
}

// A block of four roads holding sand ground 10; a road at x = 70 cuts it while the history
// leaves the split to the user, in one undo step.
editor::Editor cut_block() {
    editor::Editor e;
    e.doc = velbase::geom::block_of_four_roads();
    e.doc.grounds = {sand(10, {coords(velbase::geom::rect(0, 0, 100, 100))})};
    e.doc.next_id = 50;
    e.history.ground_split = velbase::GroundSplitPolicy::Ask;
    auto road = std::make_unique<velbase::AddPolylineCommand>();
    road->polyline = velbase::geom::block_road(5, {{70, -20}, {70, 120}});
    velbase::apply_and_push(e.history, std::move(road), e.doc);
    return e;
}

TEST(GroundDecision, TheCutBlockOffersAllAndEachPiece) {
    editor::Editor e = cut_block();
    ASSERT_EQ(step_labels(e.history), std::vector<std::string>{"Add polyline"});
    std::optional<DecisionView> view = decision_view(e.doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ground, 10u);
    EXPECT_EQ(view->text, "A road now cuts the Sand ground into 2 pieces.");
    EXPECT_EQ(view->weak_text,
              "Choose which pieces keep the ground (they are numbered on the plan).");
    EXPECT_TRUE(view->pieces);
    std::vector<std::string> buttons;
    for (const DecisionButton &b : view->buttons)
        buttons.push_back(b.label);
    // the regions inside the 8 m roads: 4..66 and 74..96 across, 4..96 up
    EXPECT_EQ(buttons,
              (std::vector<std::string>{"All pieces", "Only 1 (5704 m²)", "Only 2 (2024 m²)"}));
    EXPECT_EQ(view->buttons[0].decision, (Decision{Action::KeepPieces, 10, {0, 1}}));
    EXPECT_EQ(view->buttons[2].decision, (Decision{Action::KeepPieces, 10, {1}}));
}

TEST(GroundDecision, EachChoiceIsOneStepThatUndoTakesBack) {
    struct Case {
        const char *name;
        std::size_t button;
        std::vector<std::uint64_t> ids;
        std::vector<double> areas;
    };
    const Case cases[] = {
        {"all pieces: the first keeps the id, the other is a new ground",
         0,
         {10, 50},
         {5704, 2024}},
        {"only the first", 1, {10}, {5704}},
        {"only the second", 2, {10}, {2024}},
    };
    for (const Case &c : cases) {
        editor::Editor e = cut_block();
        const velbase::MapDoc cut = e.doc;
        run_decision(e, decision_view(e.doc)->buttons.at(c.button).decision);
        EXPECT_EQ(step_labels(e.history),
                  (std::vector<std::string>{"Add polyline", "Choose ground"}))
            << c.name;
        ASSERT_EQ(e.doc.grounds.size(), c.ids.size()) << c.name;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const Ground &g = e.doc.grounds[i];
            EXPECT_EQ(g.id, c.ids[i]) << c.name;
            EXPECT_NEAR(area_of(g), c.areas[i], 0.5) << c.name;
            EXPECT_TRUE(std::holds_alternative<gi::None>(g.issue)) << c.name;
            EXPECT_TRUE(g.attached && g.kind == GroundKind::Sand) << c.name;
        }
        // resolved: the window has nothing more to ask
        EXPECT_FALSE(decision_view(e.doc)) << c.name;
        velbase::undo_edit(e.history, e.doc);
        EXPECT_EQ(e.doc.grounds, cut.grounds) << c.name << ": undo brings the question back";
        EXPECT_TRUE(decision_view(e.doc)) << c.name;
    }
}

TEST(GroundDecision, AnOpenGroundIsDeletedOrDetached) {
    const velbase::GroundArea area = {coords(velbase::geom::rect(10, 10, 30, 30))};
    struct Case {
        const char *name;
        std::size_t button;
        const char *label;
        std::string step;
        bool kept; // else deleted
    };
    const Case cases[] = {{"delete", 0, "Delete ground", "Delete ground", false},
                          {"detach keeps the last area", 1, "Detach", "Detach ground", true}};
    for (const Case &c : cases) {
        editor::Editor e;
        // a free-standing neighbour, which no fitting touches
        e.doc.grounds = {sand(3, area), sand(4, area, false)};
        e.doc.grounds[0].issue = gi::Open{};
        std::optional<DecisionView> view = decision_view(e.doc);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->text, "The Sand ground is no longer closed in by roads.");
        EXPECT_EQ(view->weak_text, "Delete it, or detach it so it stays as it is and ignores "
                                   "the roads. Undo brings the road back.");
        ASSERT_EQ(view->buttons.size(), 2u);
        EXPECT_EQ(view->buttons[c.button].label, c.label);
        run_decision(e, view->buttons[c.button].decision);
        EXPECT_EQ(step_labels(e.history), std::vector<std::string>{c.step});
        EXPECT_EQ(e.doc.grounds.size(), c.kept ? 2u : 1u) << c.name;
        if (c.kept) {
            const Ground &g = e.doc.grounds[0];
            EXPECT_FALSE(g.attached);
            EXPECT_EQ(g.area, area);
            EXPECT_TRUE(std::holds_alternative<gi::None>(g.issue));
        }
        EXPECT_FALSE(decision_view(e.doc)) << c.name;
    }
}

TEST(GroundDecision, GroundsWaitInDocumentOrderAndBadInputLosesNothing) {
    const velbase::GroundArea area = {coords(velbase::geom::rect(10, 10, 30, 30))};
    editor::Editor e;
    e.doc.grounds = {sand(1, area, false), sand(2, area), sand(3, area)};
    e.doc.grounds[1].kind = GroundKind::Gravel;
    e.doc.grounds[1].issue = gi::Split{}; // a split without a single piece
    e.doc.grounds[2].issue = gi::Open{};
    std::optional<DecisionView> view = decision_view(e.doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ground, 2u);
    // asked as an open ground: no choice drops it unasked
    EXPECT_EQ(view->text, "The Gravel ground is no longer closed in by roads.");

    // a choice for a ground that is gone (an undo took it) records nothing
    const velbase::MapDoc before = e.doc;
    for (Action a : {Action::Delete, Action::Detach, Action::KeepPieces})
        run_decision(e, {a, 99, {0}});
    EXPECT_EQ(e.doc, before);
    EXPECT_TRUE(e.history.undo_steps.empty());

    run_decision(e, view->buttons[1].decision);
    view = decision_view(e.doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ground, 3u);
    EXPECT_EQ(view->text, "The Sand ground is no longer closed in by roads.");

    // a piece without a ring is offered with no area
    e.doc.grounds[1].issue = gi::Split{{{}, coords(velbase::geom::rect(0, 0, 2, 3))}};
    view = decision_view(e.doc);
    ASSERT_TRUE(view);
    std::vector<std::string> buttons;
    for (const DecisionButton &b : view->buttons)
        buttons.push_back(b.label);
    EXPECT_EQ(buttons, (std::vector<std::string>{"All pieces", "Only 1 (0 m²)", "Only 2 (6 m²)"}));
}

// Frames of the window through a toolkit context without a display.
struct DecisionWindowFrames : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    editor::Editor e = cut_block();
    viewport2d::PlanState plan = viewport2d::default_plan_state();
    bool other_clicked = false;

    // A window elsewhere with a button, then the decision window over everything.
    void frame(ImVec2 mouse, bool down) {
        velmark_test::new_frame(mouse, down);
        ImGui::SetNextWindowPos(ImVec2(600, 400));
        ImGui::Begin("elsewhere", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::Button("Elsewhere", ImVec2(120, 40)))
            other_clicked = true;
        ImGui::End();
        ground_decision_window(plan, e);
        ImGui::EndFrame();
    }
};

TEST_F(DecisionWindowFrames, SelectsItsGroundAndLeavesTheRestClickable) {
    plan.ground = 77;
    plan.roads = {1};
    for (int i = 0; i < 3; ++i)
        frame(ImVec2(5, 5), false);
    EXPECT_EQ(plan.ground, 10u);
    ImGuiWindow *window = ImGui::FindWindowByName("Ground needs a decision");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Pos.x, 70);
    EXPECT_EQ(window->Pos.y, 90);
    EXPECT_FALSE(window->HasCloseButton);
    EXPECT_TRUE(window->Active);

    // a click on the other window still reaches it, and nothing is decided
    ImGuiWindow *other = ImGui::FindWindowByName("elsewhere");
    ASSERT_TRUE(other);
    ImVec2 at(other->DC.CursorStartPos.x + 20, other->DC.CursorStartPos.y + 20);
    for (bool down : {false, true, false, false})
        frame(at, down);
    EXPECT_TRUE(other_clicked);
    EXPECT_EQ(step_labels(e.history), std::vector<std::string>{"Add polyline"});

    // undo takes the road and the question with it: the window goes
    velbase::undo_edit(e.history, e.doc);
    frame(ImVec2(5, 5), false);
    frame(ImVec2(5, 5), false);
    EXPECT_FALSE(ImGui::FindWindowByName("Ground needs a decision")->Active);
}

} // namespace
