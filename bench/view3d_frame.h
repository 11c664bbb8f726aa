// One frame of the 3D view as the editor runs it, for the benchmarks that draw the scene.
#pragma once

#include <chrono>
#include <optional>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>

#include "velmark/shell/app.h"

namespace bench {

// Where one frame's time went: the update groups (a finished build's swap among them), the
// upload of a new scene, then the camera and the 3D view drawn, each finished.
struct FrameTimes {
    double update_ms = 0, upload_ms = 0, draw_ms = 0;
};

inline FrameTimes view3d_frame(velmark::app::App &a, velmark::renderer::Renderer &r, int width,
                               int height) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    velmark::app::run_update(a, velmark::files::Clock::now());
    auto t1 = Clock::now();
    velmark::app::upload_scene(a, r);
    glFinish();
    auto t2 = Clock::now();
    velmark::app::camera_step(a, {}, width, height, 1.0 / 60, std::nullopt);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    velmark::app::render_view3d(a, r, width, height);
    glFinish();
    auto t3 = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return {ms(t1 - t0), ms(t2 - t1), ms(t3 - t2)};
}

// Frames as the editor's loop draws them after one edit, until one shows a scene newer than
// `shown`: a few while the toolkit settles, then a rest until the finished build wakes it (the
// loop draws nothing meanwhile, so the build has the machine).
inline void frames_until_shown(velmark::app::App &a, velmark::renderer::Renderer &r, int width,
                               int height, std::uint64_t shown) {
    constexpr int settle_frames = 3; // as the editor's loop
    velmark::app::task_finished_wake = [] { glfwPostEmptyEvent(); };
    for (int settling = settle_frames; a.rebuild.scene_generation == shown; --settling) {
        if (settling <= 0 && a.rebuild.building)
            glfwWaitEventsTimeout(0.5);
        view3d_frame(a, r, width, height);
    }
}

} // namespace bench
