// The walk window's events as the walk step reads them, and when the window is made or dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "velmark/view3d/rebuild.h"
#include "velmark/view3d/walk_input.h"

namespace {

namespace app = velmark::app;
namespace fps = velmark::fps;
namespace key = velmark::app::key;

// Feeds made-up key, button and cursor events to an InputGatherer and checks what walk_input makes
// of each frame's record. Events go between begin_frame and end_frame, and the gatherer carries
// held keys and the cursor position over to later frames. The other tests vary focus and frame
// time on an empty record, drive a walker over a built floor, and check when the window opens or
// closes.
TEST(WalkInput, WalkKeysButtonAndMotionOfTheFrame) {
    app::InputGatherer g;
    g.begin_frame();
    // Gives the motion a starting point: the next frame's cursor at (130, 90) then reads as dx =
    // 130 - 100 = 30 and dy = 90 - 100 = -10.
    g.cursor(100, 100);
    g.end_frame(false);

    g.begin_frame();
    g.key(key::W, 0, true, false);
    g.key(key::RightShift, 0, true, false);
    g.key(key::Space, 0, true, false);
    g.key(key::Escape, 0, true, false);
    g.key(key::Escape, 0, false, false);
    g.button(0, true, 1.0);
    g.cursor(130, 90);
    fps::WalkInput in = app::walk_input(g.end_frame(false), true, true, 0.02);
    EXPECT_TRUE(in.window_exists && in.focused);
    EXPECT_TRUE(in.w && in.shift && in.space);
    EXPECT_FALSE(in.a || in.s || in.d);
    EXPECT_TRUE(in.escape_pressed) << "pressed and released within the frame still counts";
    EXPECT_TRUE(in.left_pressed);
    EXPECT_FLOAT_EQ(in.dx, 30);
    EXPECT_FLOAT_EQ(in.dy, -10);
    EXPECT_FLOAT_EQ(in.frame_time, 0.02f);

    // The next frame has no events: the keys are still held, the presses and motion are gone.
    g.begin_frame();
    in = app::walk_input(g.end_frame(false), true, true, 0.02);
    EXPECT_TRUE(in.w && in.shift && in.space);
    EXPECT_FALSE(in.escape_pressed || in.left_pressed);
    EXPECT_FLOAT_EQ(in.dx, 0);

    g.begin_frame();
    g.key(key::W, 0, false, false);
    g.key(key::RightShift, 0, false, false);
    // One Shift goes up as the other goes down, so only the left key can keep shift true here.
    g.key(key::LeftShift, 0, true, false);
    in = app::walk_input(g.end_frame(false), true, true, 0.02);
    EXPECT_FALSE(in.w);
    EXPECT_TRUE(in.shift) << "either Shift key runs";
}

TEST(WalkInput, FocusExistenceAndFrameTimes) {
    app::InputRecord r;
    EXPECT_FALSE(app::walk_input(r, true, false, 0.01).focused);
    fps::WalkInput gone = app::walk_input(r, false, true, 0.01);
    EXPECT_FALSE(gone.window_exists || gone.focused) << "a window that is not open has no focus";
    struct Case {
        double given;
        float read;
    };
    // NaN equals nothing, itself included, so a NaN frame time passed through would fail the
    // comparison with 0.
    for (Case c : {Case{0.25, 0.25f}, Case{0, 0}, Case{-1, 0}, Case{NAN, 0}, Case{INFINITY, 0}})
        EXPECT_FLOAT_EQ(app::walk_input(r, true, true, c.given).frame_time, c.read) << c.given;
}

TEST(WalkInput, GatheredKeysHeldOverFramesWalkTheWalker) {
    // a flat floor 400 m across
    velbase::geom::MeshBucket b;
    b.kind = velbase::geom::SurfaceKind::Road;
    b.mesh.positions = {{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}};
    b.mesh.normals.assign(4, {0, 1, 0});
    b.mesh.uvs.assign(4, {0, 0});
    // Both triangles wind so that their cross product points along +y, in agreement with the
    // normals.
    b.mesh.indices = {0, 2, 1, 0, 3, 2};
    velmark::rebuild::Rebuild r;
    r.walk_world = std::make_shared<const velbase::WalkWorld>(velbase::build_walk_world({b}));
    fps::Fps f;
    f.window = f.camera = true;
    f.walker = velbase::Walker{{0, 0, 0}, 0, true};

    app::InputGatherer g;
    g.begin_frame();
    g.key(key::W, 0, true, false);
    // W is sent once, in the frame opened above; each pass closes the open frame, walks 1/60 s and
    // opens the next. The last pass leaves a frame open, which takes the release of W below.
    for (int i = 0; i < 60; ++i) {
        fps::walk(f, r, app::walk_input(g.end_frame(false), true, true, 1.0 / 60));
        g.begin_frame();
    }
    EXPECT_NEAR(f.walker->feet[2], -3.4f, 0.02f) << "a second of W walks 3.4 m along -z";
    g.key(key::W, 0, false, false);
    fps::walk(f, r, app::walk_input(g.end_frame(false), true, true, 1.0 / 60));
    // Read after the release frame's step, so the check covers the frame that follows it.
    float z = f.walker->feet[2];
    g.begin_frame();
    fps::walk(f, r, app::walk_input(g.end_frame(false), true, true, 1.0 / 60));
    EXPECT_FLOAT_EQ(f.walker->feet[2], z) << "released, the walker stops";
}

TEST(WalkWindowChange, TheWindowFollowsWalkMode) {
    using app::WalkWindowChange;
    // The arguments are walk mode, then whether the window is open; only a mismatch asks for a
    // change.
    EXPECT_EQ(app::walk_window_change(true, false), WalkWindowChange::Open);
    EXPECT_EQ(app::walk_window_change(false, true), WalkWindowChange::Close);
    EXPECT_EQ(app::walk_window_change(true, true), WalkWindowChange::None);
    EXPECT_EQ(app::walk_window_change(false, false), WalkWindowChange::None);
}

} // namespace
