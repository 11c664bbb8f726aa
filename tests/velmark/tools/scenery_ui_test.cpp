// The scenery tool driven by scripted frames: seeded paint and erase strokes as one undo step
// each, Escape taking a stroke back, the piece cap, and picking, dragging and deleting pieces.
#include "velmark/tools/scenery_ui.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"
#include "velmark/drawing/plan_scenery.h"

namespace velmark::scenery_ui {
namespace {

using testing::Frame;
using testing::ToolRig;
using ui::PlanTool;
using velbase::Scenery;
using velbase::SceneryKind;
using velbase::Vec2;
using viewport2d::SceneryMode;

// Each rig starts with the default brush and seed, so two rigs given the same frames must end with
// the same pieces.
ToolRig scenery_rig(SceneryMode mode = SceneryMode::Paint) {
    ToolRig rig;
    rig.tool = PlanTool::Scenery;
    rig.plan.scenery.mode = mode;
    return rig;
}

// A press at the first point, the button held over the rest, the release at the last.
void stroke(ToolRig &rig, const std::vector<Vec2> &path, bool shift = false) {
    // The path needs at least one point. Shift goes on the press alone: the erase case that uses
    // it shows that a stroke keeps the mode it began with, since later frames do not hold the key
    // and still erase.
    Frame press = Frame().at(path.front()).press();
    if (shift)
        press.shift();
    rig.run(press);
    for (std::size_t i = 1; i < path.size(); ++i)
        rig.run(Frame().at(path[i]).hold());
    // A frame without the button is the release. With a path of one point the loop above does
    // nothing, and the stroke is a press followed by this frame.
    rig.run(Frame().at(path.back()));
}

Scenery piece(SceneryKind kind, Vec2 at, double size = 1) {
    return {kind, at, size, 0};
}

// Pieces put into the map outside the history, as a loaded map holds them.
void put_pieces(ToolRig &rig, std::vector<Scenery> pieces) {
    rig.editor.doc.scenery = std::move(pieces);
    // Tells the history that the land changed without adding a step, so a test that puts pieces in
    // still counts from 0.
    velbase::mark_changed(rig.editor.history, velbase::land_parts);
}

// One frame of a running drag. Only the first frame of a drag passes start, and the ones after it
// report movement alone.
Frame drag_frame(Vec2 at, bool start = false) {
    Frame f = Frame().at(at).hold();
    f.input.dragging[0] = true;
    f.input.drag_started[0] = start;
    return f;
}

// The frame that ends a drag. Without a point it stands for a release outside the window, where
// the plan has no pointer position.
Frame drag_end(std::optional<Vec2> at) {
    Frame f;
    if (at)
        f.at(*at);
    f.input.drag_stopped[0] = true;
    return f;
}

// ---- Paint and erase strokes ----

TEST(SceneryStroke, SameInputsPlaceTheSamePiecesAsOneUndoStep) {
    const std::vector<Vec2> path = {{0, 0}, {2, 0}, {4, 1}, {8, 2}, {12, 2}};
    // Two separate rigs, because a second stroke in the same one would run from a later seed and
    // meet the pieces of the first.
    ToolRig a = scenery_rig(), b = scenery_rig();
    stroke(a, path);
    stroke(b, path);
    ASSERT_GT(a.editor.doc.scenery.size(), 5u);
    EXPECT_EQ(a.editor.doc.scenery, b.editor.doc.scenery);
    EXPECT_EQ(a.steps(), 1u);
    EXPECT_EQ(a.last_step(), "Paint scenery");
    EXPECT_FALSE(a.plan.scenery.stroke);
    // the press at (0, 0) on an empty map moves the seed from 1 by its multiplier alone
    EXPECT_EQ(a.plan.scenery.seed, 0x5851f42d4c957f2du);
    for (const Scenery &s : a.editor.doc.scenery) {
        EXPECT_TRUE(s.kind == SceneryKind::RoundTree || s.kind == SceneryKind::Pine ||
                    s.kind == SceneryKind::Bush);
        double nearest = 1e9;
        for (Vec2 p : path)
            nearest = std::min(nearest, std::hypot(s.at.x - p.x, s.at.y - p.y));
        // The brush is 12 m, with a centimetre of slack. Measuring from the path's points is
        // enough because dabs are made where a frame's pointer is, not in between.
        EXPECT_LE(nearest, 12.01); // within the brush of a dab on the path
    }
    // the seed moved on: the same stroke again finds room beside the first pieces
    std::vector<Scenery> first = a.editor.doc.scenery;
    stroke(a, path);
    EXPECT_GT(a.editor.doc.scenery.size(), first.size());
    // Each undo takes back one whole stroke: first the second one, leaving exactly the first
    // pieces, then the first, leaving an empty map.
    a.undo();
    EXPECT_EQ(a.editor.doc.scenery, first);
    a.undo();
    EXPECT_TRUE(a.editor.doc.scenery.empty());
}

TEST(SceneryStroke, PaintKeepsOffRoadsBuildingsAndWater) {
    ToolRig rig = scenery_rig();
    // The road runs along y = 0 under the middle of the brush. With a 7 m lane its edge is at 3.5,
    // and the check of 3.49 leaves a centimetre of slack.
    testing::put_road(rig.editor.doc, {{-40, 0}, {40, 0}});
    testing::put_building(rig.editor.doc, {{4, 5}, {14, 5}, {14, 15}, {4, 15}});
    testing::put_lake(rig.editor.doc, {{-14, 5}, {-4, 5}, {-4, 15}, {-14, 15}});
    // Road, building and lake belong to different parts of the map, so all of them are marked as
    // changed.
    velbase::mark_changed(rig.editor.history, velbase::all_doc_parts);
    rig.plan.scenery.brush = {{SceneryKind::Grass}, 20, 1, 0};
    rig.click_at({0, 0});
    // Makes sure the checks below have something to look at; a brush that placed nothing would
    // pass them all.
    ASSERT_GT(rig.editor.doc.scenery.size(), 30u);
    for (const Scenery &s : rig.editor.doc.scenery) {
        EXPECT_GT(std::abs(s.at.y), 3.49) << s.at.x << ", " << s.at.y; // the 7 m lane
        // House and lake mirror each other across x = 0, both from 5 to 15 in y and from 4 to 14
        // in distance from the axis. Taking abs(x) therefore tests both squares at once.
        bool in_square = s.at.y > 5 && s.at.y < 15 && std::abs(s.at.x) > 4 && std::abs(s.at.x) < 14;
        EXPECT_FALSE(in_square) << s.at.x << ", " << s.at.y;
    }
}

TEST(SceneryStroke, EraseTakesThePiecesUnderTheBrushAsOneStep) {
    struct Case {
        const char *name;
        SceneryMode mode;
        bool shift, only_chosen;
        std::vector<std::size_t> kept; // indices of the pieces left, in order
    };
    // The stroke runs from x = 0 to 5 with a 12 m brush, so it reaches x = 17 at most. Pieces 1, 2
    // and 3 are within reach, while those at -40 and 30 are not. The default brush has no rocks,
    // so with chosen kinds only, piece 2 stays as well.
    const Case cases[] = {
        {"erase mode", SceneryMode::Erase, false, false, {0, 4}},
        {"shift in paint mode", SceneryMode::Paint, true, false, {0, 4}},
        {"only the chosen kinds", SceneryMode::Erase, false, true, {0, 2, 4}},
    };
    const std::vector<Scenery> pieces = {
        piece(SceneryKind::Pine, {-40, 0}), piece(SceneryKind::Bush, {1, 1}),
        piece(SceneryKind::Rock, {-2, 3}), piece(SceneryKind::RoundTree, {12, 0}),
        piece(SceneryKind::Log, {30, 0})};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig = scenery_rig(c.mode);
        put_pieces(rig, pieces);
        rig.plan.scenery.erase_chosen_only = c.only_chosen;
        stroke(rig, {{0, 0}, {2, 0}, {5, 0}}, c.shift);
        std::vector<Scenery> kept;
        for (std::size_t i : c.kept)
            kept.push_back(pieces[i]);
        EXPECT_EQ(rig.editor.doc.scenery, kept);
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), "Erase scenery");
        // The undo has to bring the erased pieces back to their old places in the list, since the
        // comparison includes order.
        rig.undo();
        EXPECT_EQ(rig.editor.doc.scenery, pieces);
    }
}

TEST(SceneryStroke, OneClickMakesOneDabAndOneStep) {
    struct Case {
        SceneryMode mode;
        std::vector<Scenery> before;
        // Read for the erase cases only; a paint case checks merely that something was placed.
        std::size_t after;
        // No value means that the click must leave no step.
        std::optional<std::string> step;
    };
    // The last case has its rock at 30 m, out of the brush's reach. An erase click that takes
    // nothing must not show up in the history.
    const Case cases[] = {
        {SceneryMode::Paint, {}, 0, "Paint scenery"},
        {SceneryMode::Erase, {piece(SceneryKind::Rock, {1, 0})}, 0, "Erase scenery"},
        {SceneryMode::Erase, {piece(SceneryKind::Rock, {30, 0})}, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        ToolRig rig = scenery_rig(c.mode);
        put_pieces(rig, c.before);
        // Press and release arrive in one frame, so the dab has to be made and the stroke closed
        // before the frame ends.
        rig.click_at({0, 0}); // press and release within the frame
        EXPECT_FALSE(rig.plan.scenery.stroke);
        EXPECT_EQ(rig.last_step(), c.step);
        if (c.mode == SceneryMode::Paint) {
            EXPECT_GT(rig.editor.doc.scenery.size(), 0u);
            // the same pieces as a press held through one frame, and as a stroke that never
            // moves: one dab in each
            ToolRig held = scenery_rig(), still = scenery_rig();
            stroke(held, {{0, 0}});
            stroke(still, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
            EXPECT_EQ(held.editor.doc.scenery, rig.editor.doc.scenery);
            EXPECT_EQ(still.editor.doc.scenery, rig.editor.doc.scenery);
            EXPECT_EQ(still.steps(), 1u);
        } else {
            EXPECT_EQ(rig.editor.doc.scenery.size(), c.after);
        }
    }
}

TEST(SceneryStroke, DabsAreSpacedByAThirdOfTheRadiusAndAtLeastAMetre) {
    struct Case {
        double radius;
        std::vector<double> last_dab; // x of the last dab after each frame
    };
    // The pointer moves 1 m per frame. At radius 12 it passes 3.6 m only on reaching 4, and the
    // next dab is due at 7.6 and made at 8. The smaller brushes would have a spacing below a
    // metre, so the one-metre minimum gives them a dab in every frame.
    const Case cases[] = {{12, {0, 0, 0, 0, 4, 4, 4, 4, 8}}, // 3.6 m apart
                          {2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // a metre apart
                          {0.5, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        // Erase mode on an empty map records the dabs without placing anything, so only their
        // spacing is tested.
        ToolRig rig = scenery_rig(SceneryMode::Erase);
        rig.plan.scenery.brush.radius = c.radius;
        for (std::size_t i = 0; i < c.last_dab.size(); ++i) {
            Frame f = Frame().at({double(i), 0});
            rig.run(i == 0 ? f.press() : f.hold());
            ASSERT_TRUE(rig.plan.scenery.stroke);
            // The last dab is optional within the stroke, so it is asserted before being read.
            ASSERT_TRUE(rig.plan.scenery.stroke->last_dab);
            EXPECT_EQ(rig.plan.scenery.stroke->last_dab->x, c.last_dab[i]) << i;
        }
    }
}

TEST(SceneryStroke, ADabMakesAtMost600Tries) {
    ToolRig rig = scenery_rig();
    // The disc is 1000 m in radius, so it is the limit on tries, and not lack of room, that stops
    // the dab.
    rig.plan.scenery.brush = {{SceneryKind::Grass}, 1000, 1, 0}; // room for far more
    rig.click_at({0, 0});
    EXPECT_LE(rig.editor.doc.scenery.size(), 600u);
    EXPECT_GT(rig.editor.doc.scenery.size(), 590u); // hardly any try falls on another piece
}

TEST(SceneryStroke, NoMapHoldsMoreThan60000Pieces) {
    struct Case {
        std::size_t before, placed;
    };
    // 20 tries in a 30 m disc of grass all stand
    for (const Case &c : {Case{0, 20}, Case{59990, 10}, Case{59999, 1}, Case{60000, 0}}) {
        SCOPED_TRACE(c.before);
        ToolRig rig = scenery_rig();
        // The existing rocks all share one spot far outside the 30 m brush. They count towards the
        // limit but cannot stand in the way of new pieces.
        std::vector<Scenery> far(c.before, piece(SceneryKind::Rock, {5000, 5000}));
        put_pieces(rig, far);
        rig.plan.scenery.brush = {{SceneryKind::Grass}, 30, 0.084, 0};
        rig.click_at({0, 0});
        // From 59990 the dab's 20 tries could all stand, but only 10 are taken, which brings the
        // map to exactly 60000.
        EXPECT_EQ(rig.editor.doc.scenery.size(), c.before + c.placed);
        // On a full map nothing is placed, and a stroke that changed nothing leaves no step.
        EXPECT_EQ(rig.steps(), c.placed ? 1u : 0u);
    }
}

TEST(SceneryStroke, EscapeTakesTheStrokeBackWithNoStep) {
    for (SceneryMode mode : {SceneryMode::Paint, SceneryMode::Erase}) {
        SCOPED_TRACE(int(mode));
        ToolRig rig = scenery_rig(mode);
        // Pieces in reach of the brush alternate with ones out of reach, at 40 and 60. After
        // erasing, Escape has to put the taken ones back between the others, not at the end.
        const std::vector<Scenery> pieces = {
            piece(SceneryKind::Pine, {0, 0}), piece(SceneryKind::Log, {40, 0}),
            piece(SceneryKind::Rock, {5, 1}), piece(SceneryKind::Bush, {9, -2}),
            piece(SceneryKind::Grass, {60, 0})};
        put_pieces(rig, pieces);
        rig.run(Frame().at({0, 0}).press());
        for (double x : {4.0, 8.0})
            rig.run(Frame().at({x, 0}).hold());
        // Shows that the stroke did change the map, so the comparison after Escape proves a
        // restore.
        ASSERT_NE(rig.editor.doc.scenery, pieces);
        // The button is still down when Escape arrives, so the stroke must not begin again in this
        // frame.
        rig.run(Frame().at({8, 0}).hold().key(app::key::Escape));
        EXPECT_EQ(rig.editor.doc.scenery, pieces);
        EXPECT_FALSE(rig.plan.scenery.stroke);
        rig.run(Frame().at({8, 0})); // the release after Escape records nothing
        EXPECT_EQ(rig.steps(), 0u);
    }
}

// Both interruptions keep what was painted so far. Unlike Escape, they close the stroke as an
// ordinary step instead of taking it back.
TEST(SceneryStroke, StrokeEndsAsOneStepWhenThePlanPansOrTheToolChanges) {
    for (bool by_pan : {true, false}) {
        SCOPED_TRACE(by_pan ? "pan" : "tool change");
        ToolRig rig = scenery_rig();
        rig.run(Frame().at({0, 0}).press());
        rig.run(Frame().at({5, 0}).hold());
        if (by_pan) {
            rig.run(Frame().at({10, 0}).hold().panning());
        } else {
            // The tool changes between frames with the button held, so the scenery stroke has to
            // be closed in a frame that belongs to another tool.
            rig.tool = PlanTool::Road;
            rig.run(Frame().at({10, 0}).hold());
        }
        EXPECT_FALSE(rig.plan.scenery.stroke);
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), "Paint scenery");
    }
}

TEST(SceneryStroke, ShiftInPaintModeErasesAndTurnsTheBrushRed) {
    ToolRig rig = scenery_rig();
    // The pointer only hovers here. The colour has to follow Shift before a press, so that the
    // user sees what the stroke would do.
    rig.run(Frame().at({0, 0}).shift());
    paint::RecordingPainter p;
    viewport2d::paint_scenery(p, {{0, 0, 800, 600}, {0, 0}, testing::plan_scale}, rig.plan,
                              rig.editor.doc, true);
    // The map is empty, so no circle recorded here can come from a piece.
    auto circles = p.of(paint::Call::Circle);
    ASSERT_FALSE(circles.empty());
    EXPECT_EQ(circles[0]->stroke.colour, 0xff6262f0u);
}

TEST(SceneryStroke, PointerOffThePlanDabsNothingAndNothingBreaks) {
    // a press off the plan starts nothing
    ToolRig off = scenery_rig();
    // Without a call to at() the frame has no pointer position on the plan.
    Frame press;
    press.press();
    off.run(press);
    EXPECT_FALSE(off.plan.scenery.stroke);
    // a stroke that leaves the window keeps its first dab and ends where it is released
    ToolRig rig = scenery_rig(), click = scenery_rig();
    // A single click gives the expected pieces, those of one dab at the same point from the same
    // seed.
    click.click_at({0, 0});
    rig.run(Frame().at({0, 0}).press());
    for (int i = 0; i < 3; ++i)
        rig.run(Frame().hold());
    // The release happens off the plan too, and the stroke must still end and be recorded.
    rig.run(Frame());
    EXPECT_EQ(rig.editor.doc.scenery, click.editor.doc.scenery);
    EXPECT_EQ(rig.steps(), 1u);
    // a brush of no size or a broken one places nothing and records nothing
    for (double radius : {0.0, -3.0, double(NAN)}) {
        ToolRig broken = scenery_rig();
        broken.plan.scenery.brush.radius = radius;
        stroke(broken, {{0, 0}, {1, 0}, {3, 0}});
        EXPECT_TRUE(broken.editor.doc.scenery.empty()) << radius;
        EXPECT_EQ(broken.steps(), 0u) << radius;
    }
}

// ---- Pick, drag and delete ----

TEST(SceneryPick, ClickPicksTheNearestPieceAndEscapeLetsGo) {
    ToolRig rig = scenery_rig(SceneryMode::Pick);
    // The click at 0.8 is 0.2 m from the bush and 0.8 m from the tree, so distance decides and not
    // the order in the list.
    put_pieces(rig, {piece(SceneryKind::RoundTree, {0, 0}), piece(SceneryKind::Bush, {1, 0}),
                     piece(SceneryKind::Rock, {20, 0})});
    rig.click_at({0.8, 0});
    EXPECT_EQ(rig.plan.scenery.picked, 1u);
    rig.click_at({20.3, 0.2});
    EXPECT_EQ(rig.plan.scenery.picked, 2u);
    rig.run(Frame().at({20, 0}).key(app::key::Escape));
    EXPECT_FALSE(rig.plan.scenery.picked);
    // The rock is picked again so that the click on empty ground has a pick to drop.
    rig.click_at({20, 0});
    rig.click_at({10, 10}); // nothing there
    EXPECT_FALSE(rig.plan.scenery.picked);
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(SceneryPick, DraggedPieceStoresCentimetresAsOneStep) {
    ToolRig rig = scenery_rig(SceneryMode::Pick);
    // The x of 10.004 is deliberately not a whole centimetre. The drag is grabbed at 10, and the
    // piece keeps its offset: 10.004 plus a move of 1.003 is 11.007, stored as 11.01. Jumping to
    // the pointer would give 11.00.
    const std::vector<Scenery> pieces = {piece(SceneryKind::Rock, {-20, 0}),
                                         piece(SceneryKind::Pine, {10.004, 5.0})};
    put_pieces(rig, pieces);
    rig.run(Frame().at({10, 5}).press());
    rig.run(drag_frame({10, 5}, true));
    EXPECT_EQ(rig.plan.scenery.picked, 1u);
    rig.run(drag_frame({10.5, 5}));
    rig.run(drag_frame({11.003, 5}));
    EXPECT_EQ(rig.editor.doc.scenery[1].at, (Vec2{11.01, 5.0}));
    rig.run(drag_end(Vec2{11.003, 5}));
    EXPECT_EQ(rig.editor.doc.scenery[1].at, (Vec2{11.01, 5.0}));
    EXPECT_FALSE(rig.plan.scenery.drag);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.last_step(), "Change scenery");
    // Undo brings back the unrounded 10.004, as only the moved position is rounded.
    rig.undo();
    EXPECT_EQ(rig.editor.doc.scenery, pieces);
}

TEST(SceneryPick, EscapePutsTheDraggedPieceBack) {
    ToolRig rig = scenery_rig(SceneryMode::Pick);
    const std::vector<Scenery> pieces = {piece(SceneryKind::Log, {0, 0})};
    put_pieces(rig, pieces);
    rig.run(drag_frame({0, 0}, true));
    rig.run(drag_frame({6, 3}));
    ASSERT_NE(rig.editor.doc.scenery, pieces);
    // The piece goes back while the button is still down. The release that follows finds no drag
    // and must neither move the piece nor record a step.
    rig.run(drag_frame({6, 3}).key(app::key::Escape));
    EXPECT_EQ(rig.editor.doc.scenery, pieces);
    rig.run(drag_end(Vec2{6, 3}));
    EXPECT_EQ(rig.editor.doc.scenery, pieces);
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(SceneryPick, DragOutsideTheWindowLeavesThePieceWhereItWas) {
    for (bool moved_first : {false, true}) {
        SCOPED_TRACE(moved_first);
        ToolRig rig = scenery_rig(SceneryMode::Pick);
        put_pieces(rig, {piece(SceneryKind::Boulders, {0, 0})});
        rig.run(drag_frame({0, 0}, true));
        if (moved_first)
            rig.run(drag_frame({2, 0}));
        // The frame has no position but still reports the drag, so the tool has nowhere to move
        // the piece and leaves it at its last place.
        Frame away; // the pointer left the window with the button held
        away.hold();
        away.input.dragging[0] = true;
        rig.run(away);
        rig.run(drag_end(std::nullopt));
        // If the piece had moved to x = 2 before the pointer left, that move is kept and recorded
        // as one step. If it had not moved, the drag ends without a step.
        EXPECT_EQ(rig.editor.doc.scenery[0].at, (Vec2{moved_first ? 2.0 : 0.0, 0}));
        EXPECT_EQ(rig.steps(), moved_first ? 1u : 0u);
        EXPECT_FALSE(rig.plan.scenery.drag);
    }
    // a drag that starts away from every piece moves nothing
    ToolRig rig = scenery_rig(SceneryMode::Pick);
    put_pieces(rig, {piece(SceneryKind::Rock, {0, 0})});
    // The press is 15 m from the rock, so no piece is taken and the later movement must not pick
    // one up.
    rig.run(drag_frame({15, 0}, true));
    rig.run(drag_frame({20, 0}));
    rig.run(drag_end(Vec2{20, 0}));
    EXPECT_EQ(rig.editor.doc.scenery[0].at, (Vec2{0, 0}));
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(SceneryPick, DeleteRemovesThePickedPieceOnly) {
    // Both keys must do the same, each tried on a map of its own.
    for (int key : {app::key::Delete, app::key::Backspace}) {
        ToolRig rig = scenery_rig(SceneryMode::Pick);
        const std::vector<Scenery> pieces = {piece(SceneryKind::Rock, {0, 0}),
                                             piece(SceneryKind::Palm, {10, 0})};
        put_pieces(rig, pieces);
        rig.run(Frame().at({5, 5}).key(key)); // nothing picked
        EXPECT_EQ(rig.editor.doc.scenery, pieces);
        EXPECT_EQ(rig.steps(), 0u);
        rig.click_at({0, 0});
        rig.run(Frame().at({0, 0}).key(key));
        EXPECT_EQ(rig.editor.doc.scenery, std::vector<Scenery>{pieces[1]});
        // The pick is an index. Kept after the delete, 0 would name the palm, and a second press
        // would remove that.
        EXPECT_FALSE(rig.plan.scenery.picked);
        EXPECT_EQ(rig.last_step(), "Delete scenery");
        rig.undo();
        EXPECT_EQ(rig.editor.doc.scenery, pieces);
    }
}

TEST(SceneryPick, PanelsPendingEditIsItsOwnStepBeforeAnotherPickOrADelete) {
    ToolRig rig = scenery_rig(SceneryMode::Pick);
    const std::vector<Scenery> pieces = {piece(SceneryKind::Rock, {0, 0}),
                                         piece(SceneryKind::Palm, {10, 0})};
    put_pieces(rig, pieces);
    rig.click_at({0, 0});
    // the panel turns the picked rock a little, live
    rig.plan.scenery.piece_edit = viewport2d::SceneryPieceEdit{0, pieces[0]};
    rig.editor.doc.scenery[0].angle = 0.5;
    velbase::mark_changed(rig.editor.history, velbase::land_parts);
    rig.run(Frame().at({0, 0}).key(app::key::Delete));
    // The pending turn is recorded first, then the delete. Undoing the delete therefore returns
    // the rock with its angle of 0.5, and the second undo takes the turn back.
    ASSERT_EQ(rig.steps(), 2u);
    EXPECT_EQ(rig.last_step(), "Delete scenery");
    rig.undo();
    EXPECT_EQ(rig.last_step(), "Change scenery");
    EXPECT_EQ(rig.editor.doc.scenery[0].angle, 0.5);
    rig.undo();
    EXPECT_EQ(rig.editor.doc.scenery, pieces);
    // a pending edit is closed when another tool takes over
    rig.plan.scenery.piece_edit = viewport2d::SceneryPieceEdit{1, pieces[1]};
    rig.editor.doc.scenery[1].size = 2;
    velbase::mark_changed(rig.editor.history, velbase::land_parts);
    rig.tool = PlanTool::Select;
    // One frame under the other tool is enough to close the edit and record it, without a key or a
    // click.
    rig.run(Frame().at({0, 0}));
    EXPECT_FALSE(rig.plan.scenery.piece_edit);
    EXPECT_EQ(rig.last_step(), "Change scenery");
}

} // namespace
} // namespace velmark::scenery_ui
