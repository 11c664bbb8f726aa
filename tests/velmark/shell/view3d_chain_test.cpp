// The application's 3D chain without a window: the camera step driven by scripted input records
// over the 3D view's rectangle, the materials set up at start, and the textures setting that
// switches them without a build.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "velmark/shell/app.h"

namespace {

namespace app = velmark::app;
namespace view3d = velmark::view3d;

app::InputRecord right_drag(double x, double y, double dx, double dy, bool pressed) {
    app::InputRecord in;
    in.pointer = {x, y};
    in.buttons_down[view3d::right_button] = true;
    in.buttons_pressed[view3d::right_button] = pressed;
    in.motion = {dx, dy};
    return in;
}

TEST(View3dChain, TheCameraFollowsScriptedInputOverTheViewOnly) {
    app::App a;
    a.view3d_viewport = view3d::Viewport{800, 20, 480, 700};
    const float yaw = a.orbit.yaw;
    // a drag begun over the plan view turns nothing
    app::camera_step(a, right_drag(300, 300, 50, 0, true), 1280, 800, 1.0 / 60, std::nullopt);
    app::camera_step(a, right_drag(320, 300, 50, 0, false), 1280, 800, 1.0 / 60, std::nullopt);
    EXPECT_EQ(a.orbit.yaw, yaw);
    // begun over the 3D view it turns, and keeps turning when the pointer leaves the view
    app::camera_step(a, right_drag(1000, 300, 0, 0, true), 1280, 800, 1.0 / 60, std::nullopt);
    app::camera_step(a, right_drag(500, 300, 100, 0, false), 1280, 800, 1.0 / 60, std::nullopt);
    EXPECT_FLOAT_EQ(a.orbit.yaw, yaw - 100 * 0.006f);
    // the pose handed to the renderer is the orbit's eye
    view3d::CameraPose pose = view3d::place_camera(a.orbit, a.editor.doc.terrain);
    EXPECT_EQ(a.camera.eye, pose.eye);
    EXPECT_EQ(a.camera.target, a.orbit.target);

    // the wheel over the view zooms in
    app::InputRecord wheel;
    wheel.pointer = {1000, 300};
    wheel.wheel = 2;
    const float distance = a.orbit.distance;
    app::camera_step(a, wheel, 1280, 800, 1.0 / 60, std::nullopt);
    EXPECT_LT(a.orbit.distance, distance);
}

TEST(View3dChain, WithoutARectangleFromTheGuiTheViewIsRightOfThePlan) {
    app::App a;
    view3d::Viewport v = app::view3d_rect(a, 1280, 800);
    EXPECT_GT(v.x, 640);
    EXPECT_EQ(v.x + v.width, 1280);
    EXPECT_GT(v.height, 700);
    EXPECT_LE(v.y + v.height, 800);
    // so a drag there turns the camera
    const float yaw = a.orbit.yaw;
    app::camera_step(a, right_drag(1100, 400, 0, 0, true), 1280, 800, 1.0 / 60, std::nullopt);
    app::camera_step(a, right_drag(1110, 400, 10, 0, false), 1280, 800, 1.0 / 60, std::nullopt);
    EXPECT_NE(a.orbit.yaw, yaw);
}

TEST(View3dChain, TheTexturesSettingSwitchesMaterialsWithoutABuild) {
    app::App a;
    a.materials = velmark::rebuild::setup_materials(
        [](std::string_view) -> std::optional<velmark::textures::LoadedTextureSet> {
            velmark::textures::LoadedTextureSet s;
            s.color = velmark::textures::with_mip_chain({9, 9, 9, 255}, 1, 1);
            return s;
        });
    for (int i = 0; i < 5000 && a.rebuild.scene_generation == 0; ++i) {
        app::run_update(a, velmark::files::Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(a.rebuild.scene_generation, 1u);
    const auto road = a.materials.kinds[0];
    ASSERT_TRUE(road.textured);
    EXPECT_EQ(a.materials.store[road.handle], *road.textured);
    a.plan.textures = false;
    app::run_update(a, velmark::files::Clock::now());
    EXPECT_EQ(a.materials.store[road.handle], road.plain);
    EXPECT_FALSE(a.rebuild.building) << "no build for a look";
    EXPECT_EQ(a.rebuild.scene_generation, 1u);
}

} // namespace
