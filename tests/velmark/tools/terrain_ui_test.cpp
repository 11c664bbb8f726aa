// The sculpt tool driven by scripted frames: one undo step a stroke, labelled by its mode, and
// Escape restoring every touched sample.
#include "velmark/tools/terrain_ui.h"

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"

namespace velmark::terrain_ui {
namespace {

using testing::Frame;
using testing::ToolRig;
using ui::PlanTool;
using velbase::BrushMode;
using velbase::Vec2;

// The brush keeps its defaults, and tests that set no mode rely on this: they expect land to rise
// and the step to be called "Raise terrain".
ToolRig sculpt_rig() {
    ToolRig rig;
    rig.tool = PlanTool::Terrain;
    return rig;
}

// A press, `held` frames with the button down, then the release.
void stroke(ToolRig &rig, Vec2 at, int held, bool shift = false) {
    // Shift is held on the press frame only. The cases below still expect the whole stroke to go
    // the shifted way, so the mode must be settled at the press and kept: with five held frames,
    // dabs that followed the current key would outweigh the first.
    Frame press = Frame().at(at).press();
    if (shift)
        press.shift();
    rig.run(press);
    for (int i = 0; i < held; ++i)
        rig.run(Frame().at(at).hold());
    // A frame with the button up is what ends the stroke and records its undo step, so leaving it
    // out would leave the stroke open.
    rig.run(Frame().at(at));
}

double height_at(const ToolRig &rig, Vec2 p) {
    return velbase::terrain_height(rig.editor.doc.terrain, p.x, p.y);
}

TEST(SculptTool, StrokeIsOneUndoStepLabelledByItsMode) {
    using VB = viewport2d::BrushMode;
    struct Case {
        VB brush;
        bool shift;
        const char *label;
        int sign; // of the height change at the centre
    };
    // Shift swaps raising and lowering, and the label names what was done, not the brush that was
    // chosen.
    const Case cases[] = {
        {VB::Raise, false, "Raise terrain", 1},
        {VB::Raise, true, "Lower terrain", -1},
        {VB::Lower, false, "Lower terrain", -1},
        {VB::Lower, true, "Raise terrain", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ToolRig rig = sculpt_rig();
        rig.plan.brush.mode = c.brush;
        velbase::MapDoc before = rig.editor.doc;
        stroke(rig, {0, 0}, 5, c.shift);
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), c.label);
        // Multiplying by the sign lets one comparison serve both directions: a lowered centre of
        // -0.5 times -1 is 0.5, above zero.
        EXPECT_GT(c.sign * height_at(rig, {0, 0}), 0.0);
        EXPECT_EQ(rig.plan.stroke.mode, viewport2d::no_stroke);
        rig.undo();
        EXPECT_EQ(rig.editor.doc, before);
    }
}

TEST(SculptTool, EscapeMidStrokeRestoresTheTerrainBitEqual) {
    ToolRig rig = sculpt_rig();
    // This stroke also leaves the one undo step that the counts at the end expect.
    stroke(rig, {0, 0}, 4); // land that is not flat to start from
    velbase::Terrain before = rig.editor.doc.terrain;
    rig.plan.brush.mode = viewport2d::BrushMode::Lower;
    rig.run(Frame().at({6, 6}).press());
    for (int i = 0; i < 4; ++i)
        rig.run(Frame().at({6.0 + i, 6}).hold());
    // Dabs go into the document while the button is still down. Without this check a stroke that
    // painted nothing would pass the restore test below.
    ASSERT_NE(rig.editor.doc.terrain, before);
    // The button is still held in the Escape frame, so the same frame must not go on painting
    // after the terrain is put back.
    rig.run(Frame().at({10, 6}).hold().key(app::key::Escape));
    EXPECT_EQ(rig.editor.doc.terrain, before);
    EXPECT_EQ(rig.plan.stroke.mode, viewport2d::no_stroke);
    rig.run(Frame().at({10, 6})); // the release after Escape records nothing
    EXPECT_EQ(rig.steps(), 1u);
    // The remaining step is that of the first stroke, so the abandoned lowering left no trace in
    // the history.
    EXPECT_EQ(rig.last_step(), "Raise terrain");
}

TEST(SculptTool, PressReleasedWithinItsFrameStillPaintsOneDab) {
    ToolRig rig = sculpt_rig();
    // The press and release arrive in one frame and the button reads as up when the tool runs, so
    // the dab has to come from the click.
    rig.run(Frame().at({0, 0}).click());
    EXPECT_GT(height_at(rig, {0, 0}), 0.0);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.plan.stroke.mode, viewport2d::no_stroke);
    // The same as a press held through one frame and released in the next.
    ToolRig held = sculpt_rig();
    held.run(Frame().at({0, 0}).press());
    // The release frame paints nothing more, otherwise this terrain would have one dab extra and
    // differ.
    held.run(Frame().at({0, 0}));
    EXPECT_EQ(rig.editor.doc.terrain, held.editor.doc.terrain);
}

TEST(SculptTool, StrokeEndsAsOneStepWhenThePlanPansOrTheToolChanges) {
    for (bool by_pan : {true, false}) {
        SCOPED_TRACE(by_pan ? "pan" : "tool change");
        ToolRig rig = sculpt_rig();
        rig.run(Frame().at({0, 0}).press());
        rig.run(Frame().at({0, 0}).hold());
        if (by_pan) {
            // The button stays down in both cases, so the stroke is ended by the pan or the tool
            // change and not by a release. What was painted is kept and recorded, unlike with
            // Escape.
            rig.run(Frame().at({0, 0}).hold().panning());
        } else {
            // The change of tool takes effect in the next frame, where the stroke is closed
            // although the sculpt tool is no longer chosen.
            rig.tool = PlanTool::Road;
            rig.run(Frame().at({0, 0}).hold());
        }
        EXPECT_EQ(rig.plan.stroke.mode, viewport2d::no_stroke);
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), "Raise terrain");
    }
}

TEST(SculptTool, StrokeThatChangesNothingRecordsNothing) {
    ToolRig rig = sculpt_rig();
    rig.plan.brush.mode = viewport2d::BrushMode::Smooth; // flat land stays flat
    stroke(rig, {0, 0}, 3);
    EXPECT_EQ(rig.steps(), 0u);
    // Comparing heights would not be enough: a stroke without effect must not leave stored chunks
    // of flat land in the document either.
    EXPECT_TRUE(rig.editor.doc.terrain.chunks.empty());
}

TEST(SculptTool, PressOffThePlanStartsNoStroke) {
    ToolRig rig = sculpt_rig();
    Frame f;
    f.press(); // no pointer over the plan
    rig.run(f);
    EXPECT_EQ(rig.plan.stroke.mode, viewport2d::no_stroke);
    EXPECT_TRUE(rig.editor.doc.terrain.chunks.empty());
}

TEST(SculptTool, SlowFramesCountAsAFiftiethOfASecondAndBlendsStayBelowOne) {
    // Raising is frame time times strength, 0.05 x 3 = 0.15. Smoothing comes out half as large
    // again, 0.225. For flattening the product is already 1.5, and the blend is held at 1, since a
    // larger one would overshoot the target.
    EXPECT_DOUBLE_EQ(dab_strength(BrushMode::Raise, 0.05, 3), 0.15);
    EXPECT_DOUBLE_EQ(dab_strength(BrushMode::Smooth, 0.05, 3), 0.225);
    EXPECT_DOUBLE_EQ(dab_strength(BrushMode::Flatten, 0.05, 30), 1.0);
    ToolRig slow = sculpt_rig(), capped = sculpt_rig();
    Frame f = Frame().at({0, 0}).click();
    // A frame of 2 s must paint the same dab as one of 0.05 s, so that a stall does not punch a
    // hole or spike into the land.
    f.frame_time = 2.0;
    slow.run(f);
    f.frame_time = 0.05;
    capped.run(f);
    EXPECT_EQ(slow.editor.doc.terrain, capped.editor.doc.terrain);
}

TEST(SculptTool, FlattenPullsTowardsTheHeightWhereTheStrokeBegan) {
    ToolRig rig = sculpt_rig();
    stroke(rig, {0, 0}, 10);
    double peak = height_at(rig, {0, 0});
    // The target is read before the press, as the height at the point where the flatten stroke is
    // about to begin.
    double target = height_at(rig, {20, 0});
    rig.plan.brush.mode = viewport2d::BrushMode::Flatten;
    rig.plan.brush.radius = 8;
    rig.run(Frame().at({20, 0}).press());
    // The pointer goes from x = 20 to x = 2 in steps of 2, so the frames at 6, 4 and 2 bring the
    // mound's centre well inside the radius of 8.
    for (int i = 0; i < 10; ++i)
        rig.run(Frame().at({20 - 2.0 * i, 0}).hold());
    rig.run(Frame().at({0, 0}));
    EXPECT_EQ(rig.last_step(), "Flatten terrain");
    // The blend closes only part of the gap, so the test asks for a smaller distance to the target
    // and not for equality.
    EXPECT_LT(std::abs(height_at(rig, {0, 0}) - target), std::abs(peak - target));
}

} // namespace
} // namespace velmark::terrain_ui
