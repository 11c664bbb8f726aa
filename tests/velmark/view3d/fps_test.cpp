// Walk mode's steps: opening and closing, the start, capture and look, and the walker's speeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "tests/velmark/doc_revisions.h"
#include "velmark/view3d/fps.h"
#include "velmark/view3d/rebuild.h"

namespace {

namespace fps = velmark::fps;
namespace rebuild = velmark::rebuild;
namespace geom = velbase::geom;

// A flat floor at y = 0, 400 m across, as one scene bucket.
std::shared_ptr<const velbase::WalkWorld> flat_floor() {
    geom::MeshBucket b;
    b.kind = geom::SurfaceKind::Road;
    b.mesh.positions = {{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}};
    b.mesh.normals.assign(4, {0, 1, 0});
    b.mesh.uvs.assign(4, {0, 0});
    // Both triangles are wound so that their faces point up, in agreement with the normals.
    b.mesh.indices = {0, 2, 1, 0, 3, 2};
    return std::make_shared<const velbase::WalkWorld>(velbase::build_walk_world({b}));
}

// Each test starts from a closed walk mode and an empty document, and hands over the walk world
// itself instead of running a build.
struct Walk : ::testing::Test {
    fps::Fps f;
    rebuild::Rebuild r;
    velbase::MapDoc doc;
    velmark::viewport2d::PlanState plan;
    velmark::view3d::Orbit orbit;

    void open() {
        // The toggle is a request that manage takes and clears: the same flag opens and closes,
        // and later calls without it leave the mode alone.
        f.toggle = true;
        fps::manage(f, r, doc, plan, orbit);
    }
    // Frames of `dt` seconds with the walk window focused and the given keys held.
    float walk_for(int frames, float dt, fps::WalkInput in) {
        // These fields are overwritten, so callers set only the keys. The result is the straight
        // distance over the ground; falling does not count.
        in.window_exists = true;
        in.focused = true;
        in.frame_time = dt;
        float x = f.walker->feet[0], z = f.walker->feet[2];
        for (int i = 0; i < frames; ++i)
            fps::walk(f, r, in);
        return std::hypot(f.walker->feet[0] - x, f.walker->feet[2] - z);
    }
};

TEST_F(Walk, OpensWaitsForTheWalkWorldAndCloses) {
    // Pretends a build without the walk world has finished, so that opening has something to
    // invalidate.
    r.built = true;
    open();
    EXPECT_TRUE(f.window && f.camera);
    EXPECT_TRUE(r.walk_mode);
    EXPECT_FALSE(r.built) << "opening forces a build with the walk world";
    EXPECT_FALSE(f.walker) << "no walker before the walk world arrives";
    auto pose = fps::walk_camera(f);
    EXPECT_EQ(pose.eye, (velmark::view3d::Vec3{0, 50, 0}));
    EXPECT_LT(pose.target[2], pose.eye[2]) << "the spawn camera looks along -z";

    r.walk_world = flat_floor();
    orbit.target = {5, 0, -7};
    orbit.yaw = 0.4f;
    // No toggle this time: manage sees that the world has arrived and places the walker. The orbit
    // was moved after opening, so the start is read now and not when the window opened.
    fps::manage(f, r, doc, plan, orbit);
    ASSERT_TRUE(f.walker);
    EXPECT_FLOAT_EQ(f.walker->feet[0], 5);
    EXPECT_FLOAT_EQ(f.walker->feet[1], 0.8f) << "0.8 above the flat terrain at the orbit target";
    EXPECT_FLOAT_EQ(f.walker->feet[2], -7);
    EXPECT_FLOAT_EQ(f.yaw, 0.4f);

    // Captures the mouse by hand to show that closing also lets it go.
    f.captured = true;
    f.toggle = true;
    fps::manage(f, r, doc, plan, orbit);
    EXPECT_FALSE(f.window || f.camera || f.walker || f.captured);
    EXPECT_FALSE(r.walk_mode);
    EXPECT_FALSE(r.walk_world) << "closing drops the walk world";
}

TEST_F(Walk, StartsOnTheOpenStoreyOfTheInteriorEditor) {
    velbase::Building b;
    b.id = 4;
    b.points = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
    b.stories = 3;
    b.ground_height = 4;
    b.storey_height = 3;
    doc.buildings.push_back(b);
    plan.interior = velmark::viewport2d::InteriorState{.building = 4, .storey = 2};
    open();
    r.walk_world = flat_floor();
    fps::manage(f, r, doc, plan, orbit);
    ASSERT_TRUE(f.walker);
    EXPECT_FLOAT_EQ(f.walker->feet[0], 5);
    // Storey 2 has its floor one storey above the ground height, 4 + 3 = 7, and the walker starts
    // 0.3 above it, at the middle of the 10 by 6 outline. The open interior takes the place of the
    // orbit target.
    EXPECT_FLOAT_EQ(f.walker->feet[1], 7.3f);
    EXPECT_FLOAT_EQ(f.walker->feet[2], 3);
}

TEST_F(Walk, CaptureLookAndEscape) {
    open();
    r.walk_world = flat_floor();
    fps::manage(f, r, doc, plan, orbit);
    fps::WalkInput in;
    in.window_exists = true;
    in.focused = true;
    in.dx = 100;
    EXPECT_FALSE(fps::walk(f, r, in)) << "no turning before a click captures the mouse";
    EXPECT_FLOAT_EQ(f.yaw, orbit.yaw);
    in.left_pressed = true;
    EXPECT_TRUE(fps::walk(f, r, in));
    // The click that captures also turns in the same frame: 100 units of mouse movement give 0.25
    // radians, and moving right lowers the yaw.
    EXPECT_FLOAT_EQ(f.yaw, orbit.yaw - 0.25f);
    in = {};
    // The input is rebuilt without a click, so the look below works only because the capture lasts
    // from frame to frame.
    in.window_exists = true;
    in.focused = true;
    in.dy = -100000;
    fps::walk(f, r, in);
    EXPECT_FLOAT_EQ(f.pitch, 1.5f) << "pitch is held within its limits";
    in.escape_pressed = true;
    EXPECT_FALSE(fps::walk(f, r, in));
    in = {};
    in.window_exists = true;
    in.focused = false;
    in.left_pressed = true;
    EXPECT_FALSE(fps::walk(f, r, in)) << "a click without focus captures nothing";
}

TEST_F(Walk, SpeedsAndTheFrameCap) {
    open();
    r.walk_world = flat_floor();
    fps::manage(f, r, doc, plan, orbit);
    fps::WalkInput settle;
    // The walker starts 0.8 above the floor, so one second is spent falling; otherwise the speeds
    // would be measured in the air.
    walk_for(60, 1.0f / 60, settle); // land on the floor first
    ASSERT_TRUE(f.walker->grounded);
    struct Case {
        const char *name;
        bool w, d, shift;
        float speed;
    };
    // W and D together must be no faster than W alone. Adding the two directions unscaled would
    // give 3.4 * 1.41, about 4.8.
    for (const Case &c :
         {Case{"W", true, false, false, 3.4f}, Case{"Shift+W", true, false, true, 7.0f},
          Case{"W+D", true, true, false, 3.4f}}) {
        fps::WalkInput in;
        in.w = c.w;
        in.d = c.d;
        in.shift = c.shift;
        // Sixty frames of 1/60 s make one second, so the distance in metres is the speed.
        EXPECT_NEAR(walk_for(60, 1.0f / 60, in), c.speed, 0.02f) << c.name;
    }
    fps::WalkInput in;
    in.w = true;
    // The 0.2 s frame moves 3.4 * 0.05 = 0.17 m, not 0.68, so one slow frame cannot carry the
    // walker far.
    EXPECT_NEAR(walk_for(1, 0.2f, in), 3.4f * 0.05f, 1e-3f) << "a long frame counts as 0.05 s";
    EXPECT_NEAR(walk_for(1, 0, in), 0, 1e-6f);
    fps::WalkInput unfocused;
    unfocused.w = true;
    unfocused.window_exists = true;
    unfocused.frame_time = 0.05f;
    float x = f.walker->feet[0];
    // Calls walk directly, because walk_for would set the focus.
    fps::walk(f, r, unfocused);
    EXPECT_FLOAT_EQ(f.walker->feet[0], x) << "keys do nothing without focus";
}

TEST_F(Walk, FallingOffTheWorldReturnsToTheStart) {
    open();
    r.walk_world = std::make_shared<const velbase::WalkWorld>(); // nothing to stand on
    fps::manage(f, r, doc, plan, orbit);
    velbase::Vec3f start = f.start;
    fps::WalkInput in;
    float lowest = start[1];
    bool back_after_fall = false;
    // The limit of 400 frames, 20 s of walk time, ends the test if the walker never comes back.
    for (int i = 0; i < 400 && !back_after_fall; ++i) {
        walk_for(1, 0.05f, in);
        // The lowest point is from earlier frames, so standing at the start before the fall does
        // not count as a return. The bound is -150 because the frame that passes -200 already puts
        // the walker back, and that depth is never seen here.
        back_after_fall = lowest < -150 && f.walker->feet == start;
        lowest = std::min(lowest, f.walker->feet[1]);
    }
    EXPECT_LT(lowest, -150) << "the walker falls while nothing holds it";
    EXPECT_TRUE(back_after_fall) << "the walker came back to the start after falling past -200";
}

// A build that was already running when walk mode opened brings no walk world; the next frame
// builds again instead of leaving the walk window without one until the next edit.
TEST(WalkRebuild, WalkModeOpenedDuringABuildGetsItsWorld) {
    rebuild::Rebuild r;
    std::promise<void> gate;
    std::shared_future<void> open_gate = gate.get_future().share();
    // The build waits at the gate and then does the real work. Its walk flag was fixed when it
    // started, so the first build brings no walk world. The gate stays open once set, so the
    // second build passes straight through.
    r.build = [open_gate](std::optional<rebuild::CutAway> i, velbase::MapDoc d, bool walk, const velbase::Revisions &, rebuild::KeptBuild &) {
        open_gate.wait();
        return rebuild::run_build_task(i, std::move(d), walk);
    };
    velbase::MapDoc doc;
    ASSERT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    fps::Fps f;
    f.toggle = true;
    fps::manage(f, r, doc, {}, {});
    // Opened only after walk mode is on, so the overlap is certain and does not depend on timing.
    gate.set_value();
    auto until_applied = [&] {
        // Polls about once a millisecond and gives up after 5000 tries, so a stuck build fails the
        // test instead of hanging it.
        for (int i = 0; i < 5000 && !rebuild::apply_rebuild(r); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    until_applied();
    EXPECT_FALSE(r.walk_world);
    // The document and its revisions are the same as before, so only the lacking walk world can
    // start this build.
    ASSERT_TRUE(rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt))
        << "the next frame builds again";
    until_applied();
    EXPECT_TRUE(r.walk_world);
    // With the world in place and nothing edited, no further build starts, so the frames do not
    // rebuild endlessly.
    EXPECT_FALSE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
}

} // namespace
