// One frame of the walk window at 1100 x 700 on the generated street grid of 1,000 roads with
// 300 houses: the walk step with W held and the view turning, the scene drawn through the
// first-person camera into the window's own context, shown. It needs a display; without one it
// runs itself again under a virtual one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "bench/gl_window.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velmark/shell/app.h"
#include "velmark/shell/walk_window.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace app = velmark::app;

void print_short(const char *why) {
    std::printf("note: %s; the goal is not measured\n", why);
    bench::goal("walk_window_frame_1000", 1e9, "ms", "<", 100);
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv) {
    (void)argc;
    const bench::GlWindow gl = bench::open_gl_window(argv, 1280, 800, "bench walk");
    if (!gl.window) {
        print_short(gl.failure);
        return 0;
    }
    GLFWwindow *main_window = gl.window;
    std::unique_ptr<velmark::renderer::Renderer> r = velmark::renderer::Renderer::create();
    if (!r) {
        print_short("the renderer's shaders do not build here");
        return 0;
    }

    ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);
    auto a = std::make_unique<app::App>();
    a->materials = velmark::rebuild::setup_materials();
    velbase::MapDoc doc = bench::street_grid(1000);
    bench::add_block_houses(doc, 1000, 300);
    velmark::editor::set_document(a->editor, std::move(doc));
    a->orbit.target = {600, 0, 600};
    a->fps.toggle = true;
    std::unique_ptr<app::WalkWindow> walk;
    // Until the build with the walk world is in and the walker is placed.
    auto t_open = Clock::now();
    while (!a->fps.walker && seconds_since(t_open) < 120) {
        app::run_update(*a, velmark::files::Clock::now());
        app::walk_window_step(*a, walk, main_window, r.get(), 1.0 / 60);
        if (walk)
            walk->draw(*a);
        glfwPollEvents();
    }
    if (!walk || !a->fps.walker) {
        print_short("the walk window or its walker never came");
        return 0;
    }
    const double open_s = seconds_since(t_open);

    // Walking and turning, so that every frame draws the scene anew.
    velmark::fps::WalkInput in;
    in.window_exists = in.focused = true;
    in.w = true;
    std::vector<double> frames;
    const std::uint64_t shadows_before = r->shadow_draws();
    for (int i = 0; i < 30; ++i) {
        auto t0 = Clock::now();
        in.dx = 4;
        in.frame_time = 1.0f / 30;
        a->fps.captured = true;
        velmark::fps::walk(a->fps, a->rebuild, in);
        walk->draw(*a);
        frames.push_back(seconds_since(t0));
    }
    const std::uint64_t shadow_maps = r->shadow_draws() - shadows_before;
    std::sort(frames.begin(), frames.end());
    const double median_ms = frames[frames.size() / 2] * 1e3;
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(walk->handle(), &fw, &fh);
    std::printf("1000 roads, 300 houses: %zu meshes, %llu triangles, %zu collision triangles; "
                "walk window %d x %d open and placed in %.0f ms; frame median %.1f ms, slowest "
                "%.1f ms; the shadow map drawn in %llu of %zu frames\n",
                a->rebuild.scene.size(), static_cast<unsigned long long>(a->rebuild.triangle_count),
                a->rebuild.walk_world ? a->rebuild.walk_world->triangles.size() : 0, fw, fh,
                open_s * 1e3, median_ms, frames.back() * 1e3,
                static_cast<unsigned long long>(shadow_maps), frames.size());

    walk.reset();
    r.reset();
    a.reset();
    glfwDestroyWindow(main_window);
    glfwTerminate();
    bench::goal("walk_window_frame_1000", median_ms, "ms", "<", 100);
    return 0;
}
