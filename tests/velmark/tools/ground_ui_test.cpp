// The ground tool pieces: "Add ground" with its selection, the split-policy choice and the
// overlay's buttons and pictograms.
#include "velmark/tools/ground_ui.h"

#include <variant>

#include <gtest/gtest.h>

#include "tests/velbase/road_block.h"
#include "velbase/generate/grounds/ground.h"
#include "velmark/drawing/plan_grounds.h"

namespace {

using namespace velmark;
using namespace velmark::ground_ui;
using velbase::GroundSplitPolicy;
using velmark::paint::Call;
using velmark::paint::Pt;
using velmark::paint::Record;
using velmark::paint::RecordingPainter;

// The block of four roads, with a selection that laying a ground clears.
struct LayGround : ::testing::Test {
    // Every selection field starts filled, so a field that lay_ground forgot to clear would show
    // in the checks.
    editor::Editor editor;
    viewport2d::PlanState plan;
    void SetUp() override {
        editor.doc = velbase::geom::block_of_four_roads();
        // The next id is 20, so the new ground must be number 20 and can't be mistaken for the old
        // selection, 7.
        editor.doc.next_id = 20;
        // The document was written directly, so its parts are marked changed by hand to keep the
        // revision numbers in step with the contents.
        velbase::mark_changed(editor.history, velbase::all_doc_parts);
        plan.ground_kind = velbase::GroundKind::Gravel;
        plan.roads = {1, 2};
        plan.vertex = viewport2d::RoadIndex{1, 0};
        plan.segment = viewport2d::RoadIndex{2, 0};
        plan.cross_section_pick = viewport2d::CrossSectionPick{};
        plan.ground = 7;
    }
};

TEST_F(LayGround, AddsTheGroundAndSelectsItAlone) {
    // Copied before the edit to show that laying a ground renumbers the grounds alone; a new roads
    // number would tell readers of the revisions that roads changed too.
    const velbase::Revisions before = editor.history.revisions;
    lay_ground(plan, editor, {50, 50});
    ASSERT_EQ(editor.doc.grounds.size(), 1u);
    const velbase::Ground &g = editor.doc.grounds[0];
    EXPECT_EQ(g.id, 20u);
    EXPECT_TRUE(g.attached);
    EXPECT_EQ(g.kind, velbase::GroundKind::Gravel);
    EXPECT_EQ(velbase::undo_label(editor.history), "Add ground");
    EXPECT_NE(editor.history.revisions.grounds, before.grounds);
    EXPECT_EQ(editor.history.revisions.roads, before.roads);
    EXPECT_EQ(plan.ground, 20u);
    EXPECT_TRUE(plan.roads.empty());
    EXPECT_FALSE(plan.vertex || plan.segment || plan.cross_section_pick);
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_TRUE(editor.doc.grounds.empty());
}

TEST_F(LayGround, DoesNothingWhereAGroundCoversOrNoRegionIs) {
    lay_ground(plan, editor, {50, 50});
    plan.roads = {1};
    // (60, 40) lies in the ground just laid, (200, 50) is beyond the block, and (0, 50) is on the
    // edge of the 0 to 100 square. The single undo step expected each time is the one from the
    // first lay_ground.
    for (velbase::Vec2 p : {velbase::Vec2{60, 40}, velbase::Vec2{200, 50}, velbase::Vec2{0, 50}}) {
        const velbase::MapDoc doc = editor.doc;
        const viewport2d::PlanState before = plan;
        lay_ground(plan, editor, p);
        EXPECT_EQ(editor.doc, doc) << p.x;
        EXPECT_EQ(editor.history.undo_steps.size(), 1u) << p.x;
        EXPECT_EQ(plan.roads, before.roads) << p.x;
        EXPECT_EQ(plan.ground, before.ground) << p.x;
    }
}

// A ground over the whole block, which a road at x = 70 cuts in two.
editor::Editor cut_block_with_ground(GroundSplitPolicy policy) {
    // The road runs from y = -20 to 120, past both sides of the square, so it parts the ground
    // fully: about 70 m on the left and 30 m on the right, which leaves no doubt which piece is
    // larger.
    editor::Editor e;
    e.doc = velbase::geom::block_of_four_roads();
    velbase::Ground g;
    g.id = 10;
    g.attached = true;
    g.area = {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
    e.doc.grounds = {g};
    e.doc.polylines.push_back(velbase::geom::block_road(5, {{70, -20}, {70, 120}}));
    e.doc.next_id = 50;
    // The policy is set directly on the history, so no refit runs here and the ground still covers
    // the whole square when the test makes its choice.
    e.history.ground_split = policy;
    velbase::mark_changed(e.history, velbase::all_doc_parts);
    return e;
}

TEST(GroundSplitChoice, ANewPolicyRefitsTheGroundsTheCurrentOneDoesNothing) {
    struct Case {
        const char *name;
        GroundSplitPolicy from, to;
        std::size_t steps; // undo steps after the click
        std::size_t grounds;
    };
    // Only keep both raises the count of grounds, to 2. Ask also records a step, because the
    // ground's issue changes in the document, but it still has one ground.
    const Case cases[] = {
        {"keep larger clicked again", GroundSplitPolicy::KeepLarger, GroundSplitPolicy::KeepLarger,
         0, 1},
        {"keep both makes the smaller piece a ground", GroundSplitPolicy::KeepLarger,
         GroundSplitPolicy::KeepBoth, 1, 2},
        {"ask leaves the pieces waiting", GroundSplitPolicy::KeepLarger, GroundSplitPolicy::Ask, 1,
         1},
    };
    // Each case cuts a new block, since a refit under one policy would change what the next one
    // starts from.
    for (const Case &c : cases) {
        editor::Editor e = cut_block_with_ground(c.from);
        choose_ground_split(e, c.to);
        EXPECT_EQ(e.history.ground_split, c.to) << c.name;
        EXPECT_EQ(e.history.undo_steps.size(), c.steps) << c.name;
        EXPECT_EQ(e.doc.grounds.size(), c.grounds) << c.name;
        if (c.steps) {
            EXPECT_EQ(velbase::undo_label(e.history), "Update ground") << c.name;
        }
    }
    // with nothing to refit, the policy alone changes
    editor::Editor empty;
    choose_ground_split(empty, GroundSplitPolicy::Ask);
    EXPECT_EQ(empty.history.ground_split, GroundSplitPolicy::Ask);
    EXPECT_TRUE(empty.history.undo_steps.empty());
}

TEST(GroundSplitChoice, AskingLeavesASplitGroundWithNumberedPieces) {
    editor::Editor e = cut_block_with_ground(GroundSplitPolicy::KeepLarger);
    choose_ground_split(e, GroundSplitPolicy::Ask);
    ASSERT_TRUE(std::holds_alternative<velbase::ground_issue::Split>(e.doc.grounds[0].issue));
    // At 5 points a metre around (50, 50) the 100 m square spans 500 points of the 800 x 600 area,
    // so both pieces and their numbers are in view.
    RecordingPainter p;
    viewport2d::paint_grounds(p, {{0, 0, 800, 600}, {50, 50}, 5}, viewport2d::PlanState{}, e.doc,
                              {}, {}, false);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"1", "2"}));
}

TEST(GroundSplitOverlay, ButtonsSitRightOfTheAnchorAndShowTheCurrentPolicy) {
    // The anchor is the plan's top right corner moved 8 inwards on both axes: 900 - 8 = 892 and 50
    // + 8 = 58.
    EXPECT_EQ(ground_split_anchor({100, 50, 900, 650}), (Pt{892, 58}));
    const Pt origin{600, 20};
    RecordingPainter p;
    // The last argument is the index of the hovered button. The three start at x = 600, 628 and
    // 656, each 26 x 24, in the order keep both, keep larger, ask.
    ground_split_buttons(p, origin, GroundSplitPolicy::KeepLarger, 0);
    auto backgrounds = p.of(Call::Rect);
    // hovered keep both, then the current keep larger; the ask button has no background
    ASSERT_GE(backgrounds.size(), 2u);
    const Record *hover = backgrounds[0];
    EXPECT_EQ(hover->points[0], origin);
    EXPECT_EQ(hover->points[1], (Pt{626, 44}));
    EXPECT_TRUE(hover->fill == 0xff4e423cu && hover->radius == 4);
    std::vector<const Record *> current;
    for (const Record *r : backgrounds)
        if (r->fill == 0xff805c00u)
            current.push_back(r);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0]->points[0], (Pt{628, 20})); // 26 wide, 2 apart
    EXPECT_EQ(current[0]->radius, 4);
    // pictograms: white on the current button, grey elsewhere
    auto ask = p.of(Call::Text);
    ASSERT_EQ(ask.size(), 1u);
    EXPECT_EQ(ask[0]->text, "?");
    EXPECT_TRUE(ask[0]->fill == 0xffbeb2aau && ask[0]->radius == 15);
    EXPECT_EQ(ask[0]->points[0], (Pt{656 + 13, 32}));
    // Picks the rectangles within the second button, x from 628 to 654, other than its background.
    // Two remain, the filled larger piece and the outlined smaller one, so white may be in the
    // fill or in the stroke.
    std::size_t white = 0;
    for (const Record *r : backgrounds) {
        if (r->points[0].x >= 628 && r->points[1].x <= 654 && r->fill != 0xff805c00u) {
            EXPECT_TRUE(r->fill == 0xffffffffu || r->stroke.colour == 0xffffffffu);
            ++white;
        }
    }
    EXPECT_EQ(white, 2u);
}

TEST(GroundSplitOverlay, Pictograms) {
    struct Case {
        GroundSplitPolicy policy;
        std::vector<std::pair<Pt, Pt>> filled, outlined;
    };
    // around the centre (50, 50)
    const Case cases[] = {
        {GroundSplitPolicy::KeepBoth, {{{41, 44}, {49, 56}}, {{51, 44}, {59, 56}}}, {}},
        {GroundSplitPolicy::KeepLarger, {{{41, 44}, {51, 56}}}, {{{53.5f, 46}, {58.5f, 54}}}},
    };
    for (const Case &c : cases) {
        RecordingPainter p;
        ground_split_icon(p, {37, 38}, {63, 62}, c.policy, 0xffffffff);
        std::vector<std::pair<Pt, Pt>> filled, outlined;
        // A rectangle with both a white fill and a stroke would land in both lists, so the exact
        // comparison also shows that no piece is drawn in both ways.
        for (const Record *r : p.of(Call::Rect)) {
            if (r->fill == 0xffffffffu)
                filled.push_back({r->points[0], r->points[1]});
            if (r->stroke.visible()) {
                EXPECT_TRUE(r->stroke.width == 1.2f && r->radius == 1);
                outlined.push_back({r->points[0], r->points[1]});
            }
        }
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(outlined, c.outlined);
    }
    EXPECT_EQ(ground_split_choices[2].hover,
              "Ground split: ask\nWhen a road splits a ground, ask which pieces keep it");
}

} // namespace
