// The scenery card driven by row events: the picked piece's live edits and their steps, the
// mode switch that ends a stroke, the brush rows, "Remove all scenery", and whole inspector
// passes that must record nothing.
#include "velmark/panels/scenery_panel.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velmark/headless_gui.h"
#include "tests/velmark/panel_passes.h"
#include "velbase/history/history.h"
#include "velmark/panels/inspector.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/shell/app.h"

using namespace velmark;
using namespace velmark::scenery_panel;
using velbase::Scenery;
using velbase::SceneryKind;
using viewport2d::SceneryMode;

namespace {

// A new value from a field still being held. It leaves the piece's edit open, so the change is
// live in the document but is not a step yet.
RowEvent drag(Row row, double v) {
    return {row, v, {true, true, false}};
}
// Lets go of the field without announcing a new value. This event turns the open edit into a step,
// or into nothing if the piece is back at its old values.
RowEvent release(Row row, double v) {
    return {row, v, {false, false, true}};
}
RowEvent typed(Row row, double v) {
    return {row, v, {true, false, true}};
}
// For buttons, chips and modes. The value defaults to 0 because rows such as Delete and RemoveAll
// need none, while the kind and mode rows pass an index.
RowEvent click(Row row, double v = 0) {
    return {row, v, {true, false, false}};
}

using velmark_test::step_labels;

// All three differ in every field, so a piece put back at the wrong index is noticed. The angle of
// -1 rad lies outside 0 to 360 degrees on purpose: it must be shown wrapped but stored as it is.
std::vector<Scenery> three_pieces() {
    return {{SceneryKind::Pine, {0, 0}, 1.0, -1.0},
            {SceneryKind::Bush, {5, 0}, 0.8, 0.5},
            {SceneryKind::Rock, {9, 3}, 1.2, 0}};
}

struct SceneryPanelTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan = viewport2d::default_plan_state();

    // Called by hand for each table case too, so it renews the editor with its history as well as
    // the plan. Piece 1, the bush, is picked because it has a neighbour on both sides, which makes
    // a wrong index visible.
    void SetUp() override {
        editor = {};
        plan = viewport2d::default_plan_state();
        editor.doc.scenery = three_pieces();
        plan.scenery.mode = SceneryMode::Pick;
        plan.scenery.picked = 1;
    }
    // Each inner list is one frame. Events in the same list are handled within one call, and an
    // empty list is still a frame, in which the panel can tidy up its state.
    void frames(const std::vector<std::vector<RowEvent>> &list) {
        for (const auto &events : list)
            scenery_panel_frame(plan, editor, events);
    }
};

TEST(SceneryPanelTexts, TurnWrapsIntoWholeDegrees) {
    struct Case {
        double angle;
        const char *shown;
    };
    // Radians become degrees, are wrapped into one turn and rounded: -1 rad is -57.3, so 302.7 and
    // shown as 303. 7 rad is 401.07, which is 41 after one full turn, and -7 rad needs two turns
    // added, 720 - 401.07 = 318.93.
    const Case cases[] = {
        {-1.0, "303°"}, {0, "0°"}, {std::numbers::pi / 2, "90°"}, {7.0, "41°"}, {-7.0, "319°"}};
    for (const Case &c : cases)
        EXPECT_EQ(turn_text(c.angle), c.shown) << c.angle;
}

TEST(SceneryPanelTexts, KindChipsToggle) {
    using K = SceneryKind;
    struct Case {
        const char *name;
        std::vector<K> before;
        K clicked;
        std::vector<K> after;
    };
    // Order counts, since the lists are compared element by element: a new kind goes to the end,
    // and removal keeps the order of the rest. Removal must take out every copy, or the chip would
    // still look chosen after a click.
    const Case cases[] = {
        {"an unchosen kind is appended", {K::Pine, K::Rock}, K::Bush, {K::Pine, K::Rock, K::Bush}},
        {"a chosen kind listed twice leaves entirely",
         {K::Rock, K::Pine, K::Rock, K::Log},
         K::Rock,
         {K::Pine, K::Log}},
        {"the last kind leaves an empty list", {K::Log}, K::Log, {}},
    };
    for (const Case &c : cases) {
        std::vector<K> kinds = c.before;
        toggle_kind(kinds, c.clicked);
        EXPECT_EQ(kinds, c.after) << c.name;
    }
}

TEST_F(SceneryPanelTest, PieceRowsAreOneStepPerInteraction) {
    // The starting value of the picked piece. Each case describes its result as a change to this
    // copy, so any other field that moves by accident fails the comparison.
    const Scenery before = three_pieces()[1];
    struct Case {
        const char *name;
        std::vector<std::vector<RowEvent>> frames; // one list of events a frame
        std::function<Scenery(Scenery)> expected;  // piece 1 from the one before
        std::vector<std::string> steps;
    };
    // The row shows degrees but the piece stores radians, so 90 becomes pi / 2. A size of 9 is
    // held at 4 and still makes a step, while a NaN is ignored and makes none. The drag to 2.0 and
    // back to 0.8 ends with the old size and so leaves no step.
    const Case cases[] = {
        {"Size dragged over frames is one step",
         {{drag(Row::Size, 1.1)},
          {drag(Row::Size, 1.3)},
          {drag(Row::Size, 1.5)},
          {release(Row::Size, 1.5)}},
         [](Scenery s) {
             s.size = 1.5;
             return s;
         },
         {"Change scenery"}},
        {"typing 90 into Turn stores a quarter turn",
         {{typed(Row::Turn, 90)}},
         [](Scenery s) {
             s.angle = std::numbers::pi / 2;
             return s;
         },
         {"Change scenery"}},
        {"a kind is one step in its own frame",
         {{click(Row::PieceKind, 8)}},
         [](Scenery s) {
             s.kind = SceneryKind::Boulders;
             return s;
         },
         {"Change scenery"}},
        {"dragged away and back records nothing",
         {{drag(Row::Size, 2.0)}, {drag(Row::Size, 0.8)}, {release(Row::Size, 0.8)}},
         [](Scenery s) { return s; },
         {}},
        {"a size past the range is held at its end",
         {{typed(Row::Size, 9)}},
         [](Scenery s) {
             s.size = 4;
             return s;
         },
         {"Change scenery"}},
        {"a value that is not a number changes nothing",
         {{typed(Row::Size, std::nan(""))}},
         [](Scenery s) { return s; },
         {}},
    };
    for (const Case &c : cases) {
        SetUp();
        frames(c.frames);
        EXPECT_EQ(editor.doc.scenery[1], c.expected(before)) << c.name;
        EXPECT_EQ(step_labels(editor.history), c.steps) << c.name;
        // An edit left open here would be picked up by the next frame and recorded again or
        // against another piece.
        EXPECT_FALSE(plan.scenery.piece_edit) << c.name;
        // Also runs for the cases without a step. Undoing with an empty history must then leave
        // the pieces as they are.
        velbase::undo_edit(editor.history, editor.doc);
        EXPECT_EQ(editor.doc.scenery, three_pieces()) << c.name << ": undo";
    }
}

TEST_F(SceneryPanelTest, AnOpenEditWaitsWhileTheFieldIsActive) {
    frames({{drag(Row::Size, 1.5)}});
    // live in the document, no step yet
    EXPECT_EQ(editor.doc.scenery[1].size, 1.5);
    // A step for each frame of the drag would fill the undo list, so nothing is recorded while the
    // field is held.
    EXPECT_TRUE(step_labels(editor.history).empty());
    ASSERT_TRUE(plan.scenery.piece_edit);
    // The edit keeps the whole piece from before the first change. The step's undo value comes
    // from here, because the document already holds the new size.
    EXPECT_EQ(plan.scenery.piece_edit->old, three_pieces()[1]);
}

TEST_F(SceneryPanelTest, DeleteAndRemoveAll) {
    struct Case {
        const char *name;
        std::vector<std::vector<RowEvent>> frames;
        std::vector<Scenery> pieces;
        std::vector<std::string> steps;
    };
    std::vector<Scenery> without_1 = three_pieces();
    without_1.erase(without_1.begin() + 1);
    // In the second case the drag and the delete fall into one frame. The size change has to be
    // recorded first, so that undoing the delete brings back the piece at size 2.0 and the next
    // undo returns it to 0.8. The second RemoveAll finds nothing and adds no step.
    const Case cases[] = {
        {"Delete takes the picked piece", {{click(Row::Delete)}}, without_1, {"Delete scenery"}},
        {"an open edit is its own step before the piece goes",
         {{drag(Row::Size, 2.0), click(Row::Delete)}},
         without_1,
         {"Change scenery", "Delete scenery"}},
        {"Remove all scenery is one step", {{click(Row::RemoveAll)}}, {}, {"Remove all scenery"}},
        {"Remove all on a map without scenery records nothing",
         {{click(Row::RemoveAll)}, {click(Row::RemoveAll)}},
         {},
         {"Remove all scenery"}},
    };
    for (const Case &c : cases) {
        SetUp();
        frames(c.frames);
        EXPECT_EQ(editor.doc.scenery, c.pieces) << c.name;
        EXPECT_EQ(step_labels(editor.history), c.steps) << c.name;
        // The pick is an index, so it must be cleared whenever the piece behind it goes, or it
        // would point at the next piece or past the end.
        EXPECT_FALSE(plan.scenery.picked) << c.name;
        // every step undone brings each piece back at its own index
        while (!editor.history.undo_steps.empty())
            velbase::undo_edit(editor.history, editor.doc);
        EXPECT_EQ(editor.doc.scenery, three_pieces()) << c.name;
    }
}

TEST_F(SceneryPanelTest, AGonePickIsLetGoWithoutAStep) {
    frames({{drag(Row::Size, 2.0)}});
    ASSERT_TRUE(plan.scenery.piece_edit);
    // Leaves only index 0, so both the pick and the open edit now refer to a piece that does not
    // exist.
    editor.doc.scenery.resize(1); // as an undo of the stroke that made it would
    // One frame without events: the panel has to notice the missing piece by itself, before
    // reading it.
    frames({{}});
    EXPECT_FALSE(plan.scenery.picked);
    EXPECT_FALSE(plan.scenery.piece_edit);
    // The edit is dropped, not closed. A step for a piece that is gone would have no place to
    // restore its old value to.
    EXPECT_TRUE(step_labels(editor.history).empty());
}

TEST_F(SceneryPanelTest, ToolRowsWriteTheToolStateOnly) {
    plan.scenery.mode = SceneryMode::Paint;
    plan.scenery.picked.reset();
    const velbase::MapDoc before = editor.doc;
    // The two Kind clicks toggle against the kinds that the default plan state gives the brush, so
    // a change of that default also changes the list expected below.
    frames({{click(Row::Radius, 30), click(Row::Density, 0.01), click(Row::Variety, 0.25),
             click(Row::Kind, 9), click(Row::Kind, 0), click(Row::EraseOnlyChosen, 1)}});
    const viewport2d::SceneryToolState &s = plan.scenery;
    EXPECT_EQ(s.brush.radius, 30);
    EXPECT_EQ(s.brush.density, 0.02); // held at the slider's least
    EXPECT_EQ(s.brush.variety, 0.25);
    EXPECT_EQ(s.brush.kinds,
              (std::vector<SceneryKind>{SceneryKind::Pine, SceneryKind::Bush, SceneryKind::Log}));
    EXPECT_TRUE(s.erase_chosen_only);
    // Compares the whole document, since brush settings belong to the tool and must not reach the
    // map or the undo list.
    EXPECT_EQ(editor.doc, before);
    EXPECT_TRUE(step_labels(editor.history).empty());
}

TEST_F(SceneryPanelTest, SwitchingModeEndsARunningStrokeFirst) {
    plan.scenery.mode = SceneryMode::Paint;
    plan.scenery.picked.reset();
    // a paint stroke that has added the last two pieces so far
    viewport2d::SceneryStroke stroke;
    // Pieces from this index on belong to the stroke. With three pieces in the document, the last
    // two are its work, and undoing it must leave one.
    stroke.start_count = 1;
    plan.scenery.stroke = std::move(stroke);
    // The mode value 2 stands for Pick, as the next check shows. The stroke has to be closed
    // before the mode changes, otherwise the two painted pieces would stay without a step to undo
    // them.
    frames({{click(Row::Mode, 2)}});
    EXPECT_EQ(plan.scenery.mode, SceneryMode::Pick);
    EXPECT_FALSE(plan.scenery.stroke);
    EXPECT_EQ(step_labels(editor.history), std::vector<std::string>{"Paint scenery"});
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_EQ(editor.doc.scenery.size(), 1u);
}

// The card in whole passes of the inspector, through a toolkit context without a display.
struct SceneryCardPass : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;

    // The pieces are written directly, so the land is marked as changed. Selecting the scenery
    // tool makes the inspector passes show this card.
    void SetUp() override {
        app.editor.doc.scenery = three_pieces();
        velbase::mark_changed(app.editor.history, velbase::land_parts);
        app.layout.tool = ui::PlanTool::Scenery;
    }
};

TEST_F(SceneryCardPass, ShownInEveryModeItRecordsNothing) {
    const velbase::MapDoc before = app.editor.doc;
    // A copy, not a reference, since the comparison after the passes would otherwise compare the
    // revisions with themselves.
    const velbase::Revisions revisions = app.editor.history.revisions;
    for (SceneryMode mode : {SceneryMode::Paint, SceneryMode::Erase, SceneryMode::Pick}) {
        app.plan.scenery.mode = mode;
        // the piece turned by -1 rad shows 303° and keeps its exact angle
        app.plan.scenery.picked = 0;
        // Several passes in each mode, because a write-back can show up only in a frame after the
        // first, once the widgets have state from the one before.
        for (int frame = 0; frame < 4; ++frame)
            velmark_test::inspector_pass(app);
    }
    EXPECT_EQ(app.editor.doc, before);
    // -1 rad is shown as 303 degrees. Writing the shown number back would store about 5.288 rad,
    // so this catches a card that saves what it displays.
    EXPECT_EQ(app.editor.doc.scenery[0].angle, -1.0);
    EXPECT_EQ(app.editor.history.revisions, revisions);
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
    EXPECT_FALSE(app.plan.scenery.piece_edit);
    EXPECT_EQ(app.plan.scenery.picked, 0u);
}

} // namespace
