// The 3D view on the generated street grid of 1,000 roads with 300 houses, drawn at 1280 x 800:
// from a one-point edit to the first frame that shows the new scene, the frame time with that
// scene, and the frame time while a build runs against the frame time without one. It needs a
// display; without one it runs itself again under a virtual one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>

#include "bench/gl_window.h"
#include "bench/scene_map.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "bench/view3d_frame.h"
#include "velmark/shell/app.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace app = velmark::app;

constexpr int width = 1280, height = 800;

void print_short(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("edit_to_view_1000", 1e9, "ms", "<", 150);
    bench::goal("frame_3d_1000", 1e9, "ms", "<", 100);
    bench::goal("frame_3d_during_build", 1e9, "x", "<", 1.5);
    bench::goal("frame_3d_1000_turning", 1e9, "ms", "<", 100);
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One frame of the editor at this benchmark's size.
void frame(app::App &a, velmark::renderer::Renderer &r) {
    bench::view3d_frame(a, r, width, height);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    (void)argc;
    const bench::GlWindow gl = bench::open_gl_window(argv, width, height, "bench view3d");
    if (!gl.window) {
        print_short(gl.failure);
        return 0;
    }
    GLFWwindow *window = gl.window;
    glfwSwapInterval(0);
    std::unique_ptr<velmark::renderer::Renderer> r = velmark::renderer::Renderer::create();
    if (!r) {
        print_short("the renderer's shaders do not build here");
        return 0;
    }

    ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);
    auto t_setup = Clock::now();
    auto a = std::make_unique<app::App>();
    a->materials = velmark::rebuild::setup_materials();
    const double setup_s = seconds_since(t_setup);
    velbase::MapDoc doc = bench::street_grid(1000);
    bench::add_block_houses(doc, 1000, 300);
    velmark::editor::set_document(a->editor, std::move(doc));
    a->view3d_viewport = velmark::view3d::Viewport{0, 0, width, height};

    while (a->rebuild.scene_generation == 0)
        frame(*a, *r);
    frame(*a, *r); // the upload of the first scene

    // From a one-point edit to the first frame drawn with the scene built from it, the frames
    // drawn as the editor's loop draws them: the best of three moves of one road point.
    double nudge = 0.5;
    auto edit_to_view = [&](std::size_t road, std::size_t point) {
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            const std::uint64_t shown = a->rebuild.scene_generation;
            a->editor.doc.polylines[road].points[point].x += nudge;
            velbase::mark_changed(a->editor.history, velbase::road_parts);
            nudge = -nudge;
            auto t0 = Clock::now();
            bench::frames_until_shown(*a, *r, width, height, shown);
            best = std::min(best, seconds_since(t0));
        }
        return best;
    };
    const double grid_edit = edit_to_view(500, 4);

    // Frames without a build, then frames while one runs, side by side.
    std::vector<double> idle, during;
    for (int i = 0; i < 12; ++i) {
        auto t0 = Clock::now();
        frame(*a, *r);
        idle.push_back(seconds_since(t0));
    }
    for (int run = 0; run < 3; ++run) {
        a->editor.doc.polylines[500].points[4].x += nudge;
        velbase::mark_changed(a->editor.history, velbase::road_parts);
        nudge = -nudge;
        frame(*a, *r); // starts the build
        while (a->rebuild.building) {
            auto t0 = Clock::now();
            frame(*a, *r);
            if (a->rebuild.building)
                during.push_back(seconds_since(t0));
        }
        frame(*a, *r);
    }
    const double idle_ms = median(idle) * 1e3, during_ms = median(during) * 1e3;
    // While the camera turns the whole scene is drawn every frame (the shadow map stays).
    std::vector<double> turning;
    for (int i = 0; i < 5; ++i) {
        a->orbit.yaw += 0.01f;
        auto t0 = Clock::now();
        frame(*a, *r);
        turning.push_back(seconds_since(t0));
    }
    const double turning_ms = median(turning) * 1e3;
    const std::size_t grid_meshes = a->rebuild.scene.size();
    const std::uint64_t grid_triangles = a->rebuild.triangle_count;
    const double grid_build_ms = double(a->rebuild.last_ms.value_or(0));

    // The same move on the town of 1,000 roads with relief, lakes and grounds: an edit there
    // grades the land again.
    velmark::editor::set_document(a->editor, bench::scene_map(1000));
    for (std::uint64_t g = a->rebuild.scene_generation; a->rebuild.scene_generation == g;)
        frame(*a, *r);
    frame(*a, *r);
    const double town_edit = edit_to_view(a->editor.doc.polylines.size() / 2, 1);
    const double edit_best = std::max(grid_edit, town_edit);

    std::printf("1000 roads, 300 houses: %zu meshes, %llu triangles; texture start-up %.0f ms, "
                "last build %.0f ms\n",
                grid_meshes, static_cast<unsigned long long>(grid_triangles), setup_s * 1e3,
                grid_build_ms);
    std::printf("  edit to view %.0f ms (the town of 1000 roads: %.0f ms); frame %.1f ms idle, "
                "%.1f ms during a build (%zu frames), "
                "%.0f ms while the camera turns\n",
                grid_edit * 1e3, town_edit * 1e3, idle_ms, during_ms, during.size(), turning_ms);

    r.reset();
    a.reset();
    glfwDestroyWindow(window);
    glfwTerminate();
    bench::goal("edit_to_view_1000", edit_best * 1e3, "ms", "<", 150);
    bench::goal("frame_3d_1000", idle_ms, "ms", "<", 100);
    bench::goal("frame_3d_during_build", idle_ms > 0 ? during_ms / idle_ms : 1e9, "x", "<", 1.5);
    bench::goal("frame_3d_1000_turning", turning_ms, "ms", "<", 100);
    return 0;
}
