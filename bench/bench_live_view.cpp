// The live 3D view while the map is edited, drawn at 1280 x 800: from one edit (a storey more,
// a terrain dab) to the first frame drawn with the scene built from it on the generated town of
// 1,000 roads; a road dragged for 60 frames, with the age of the scene each frame shows; the
// one-road move on the 2,000-road street grid and town against the 1,000-road ones, side by side
// (the worse ratio is the goal); and what the kept build holds against the scene's own size. It
// needs a display; without one it runs itself again under a virtual one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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
#include "velbase/document/terrain.h"
#include "velmark/shell/app.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace app = velmark::app;
using velbase::History;
using velbase::MapDoc;

constexpr int width = 1280, height = 800;
constexpr int drag_frames = 60;

void print_short(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("storey_edit_to_view_1000", 1e9, "ms", "<", 80);
    bench::goal("sculpt_to_view_1000", 1e9, "ms", "<", 120);
    bench::goal("drag_frames_to_view_1000", 1e9, "frames", "<=", 3);
    bench::goal("drag_frame_1000", 1e9, "ms", "<=", 16);
    bench::goal("edit_to_view_doubling", 1e9, "x", "<=", 1.3);
    bench::goal("kept_pieces_2000", 1e9, "x", "<=", 1.5);
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// An editor with a renderer of its own: what a renderer holds is what its editor uploaded.
struct Editor {
    std::unique_ptr<app::App> a;
    std::unique_ptr<velmark::renderer::Renderer> r = velmark::renderer::Renderer::create();

    void frame() { bench::view3d_frame(*a, *r, width, height); }
    MapDoc &doc() { return a->editor.doc; }
    History &history() { return a->editor.history; }

    // Opens the map and waits for its first scene to be drawn.
    void open(MapDoc map) {
        velmark::editor::set_document(a->editor, std::move(map));
        while (a->rebuild.scene_generation == 0)
            frame();
        frame(); // the upload of the first scene
    }

    // The best of `runs` times from an edit to the first frame drawn with its scene, the frames
    // drawn as the editor's loop draws them.
    double edit_to_view(int runs, const std::function<void(int)> &edit) {
        double best = 1e300;
        for (int run = 0; run < runs; ++run) {
            const std::uint64_t shown = a->rebuild.scene_generation;
            const auto t0 = Clock::now();
            edit(run);
            bench::frames_until_shown(*a, *r, width, height, shown);
            best = std::min(best, ms_since(t0));
        }
        return best;
    }

    double move_a_road(int runs) {
        return edit_to_view(runs, [&](int run) {
            doc().polylines[doc().polylines.size() / 2].points[1].x += run % 2 ? -0.5 : 0.5;
            velbase::mark_changed(history(), velbase::road_parts);
        });
    }
};

std::unique_ptr<app::App> make_app() {
    auto a = std::make_unique<app::App>();
    a->materials = velmark::rebuild::setup_materials();
    a->view3d_viewport = velmark::view3d::Viewport{0, 0, width, height};
    return a;
}

std::size_t mesh_bytes(const velbase::geom::MeshPart &m) {
    return m.positions.size() * sizeof(velbase::geom::Vec3f) +
           m.normals.size() * sizeof(velbase::geom::Vec3f) +
           m.uvs.size() * sizeof(velbase::geom::Vec2f) + m.indices.size() * sizeof(std::uint32_t);
}

} // namespace

int main(int argc, char **argv) {
    (void)argc;
    const bench::GlWindow gl = bench::open_gl_window(argv, width, height, "bench live view");
    if (!gl.window) {
        print_short(gl.failure);
        return 0;
    }
    glfwSwapInterval(0);
    std::unique_ptr<velmark::renderer::Renderer> renderer = velmark::renderer::Renderer::create();
    if (!renderer) {
        print_short("the renderer's shaders do not build here");
        return 0;
    }
    ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);

    // The town: streets with lamps, houses, trees, relief, lakes and grounds.
    Editor town{make_app()};
    town.open(bench::scene_map(1000));
    const std::uint64_t uploads_before = town.r->mesh_uploads();
    const double storey_ms = town.edit_to_view(4, [&](int run) {
        town.doc().buildings[150].stories += run % 2 ? -1 : 1;
        velbase::mark_changed(town.history(), velbase::building_parts);
    });
    const double storey_uploads = double(town.r->mesh_uploads() - uploads_before) / 4;
    const double sculpt_ms = town.edit_to_view(4, [&](int run) {
        velbase::Terrain &t = town.doc().terrain;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                velbase::set_terrain_sample(
                    t, 200 + c, 200 + r,
                    std::int16_t(velbase::terrain_sample(t, 200 + c, 200 + r) +
                                 (run % 2 ? -40 : 40)));
        velbase::mark_changed(town.history(), velbase::land_parts);
    });

    // A road dragged: a step each frame; how many frames old is the scene each frame shows.
    std::vector<std::uint64_t> edit_frame_of_build; // by scene generation
    int worst_age = 0;
    double worst_frame_ms = 0;
    {
        Editor &e = town;
        velbase::Polyline &road = e.doc().polylines[e.doc().polylines.size() / 3];
        const std::uint64_t first_generation = e.a->rebuild.scene_generation;
        int started_from = -1, shown_from = -1;
        bool was_building = e.a->rebuild.building;
        for (int f = 0; f < drag_frames + 200; ++f) {
            const bool dragging = f < drag_frames;
            if (dragging) {
                road.points[1].y += 0.1;
                velbase::mark_changed(e.history(), velbase::road_parts);
            }
            const std::uint64_t generation = e.a->rebuild.scene_generation;
            const auto t0 = Clock::now();
            e.frame();
            const double ms = ms_since(t0);
            if (e.a->rebuild.scene_generation != generation)
                shown_from = started_from;
            if (e.a->rebuild.building &&
                (!was_building || e.a->rebuild.scene_generation != generation))
                started_from = f;
            was_building = e.a->rebuild.building;
            if (dragging) {
                worst_frame_ms = std::max(worst_frame_ms, ms);
                // before the first scene of the drag is shown, it shows the scene before it
                worst_age = std::max(worst_age, f - std::max(shown_from, -1));
            }
            if (!dragging && !e.a->rebuild.building &&
                e.a->rebuild.scene_generation > first_generation)
                break;
        }
    }
    town.a.reset();
    town.r.reset();

    // The one-road move on the 2,000-road grid against the 1,000-road one, side by side.
    auto grid = [](int roads) {
        MapDoc doc = bench::street_grid(roads);
        bench::add_block_houses(doc, roads, roads * 3 / 10);
        return doc;
    };
    Editor small{make_app()};
    small.open(grid(1000));
    Editor large{make_app()};
    large.open(grid(2000));
    double small_ms = 1e300, large_ms = 1e300;
    for (int round = 0; round < 3; ++round) {
        small_ms = std::min(small_ms, small.move_a_road(1));
        large_ms = std::min(large_ms, large.move_a_road(1));
    }
    std::size_t scene_bytes = 0;
    for (const velmark::rebuild::SceneMesh &m : large.a->rebuild.scene)
        scene_bytes += mesh_bytes(m.mesh());
    const std::size_t kept_bytes = large.a->rebuild.kept->scene.kept_bytes();
    small.a.reset();
    large.a.reset();

    // The same move on the town of 2,000 roads against the one of 1,000: an edit there grades
    // the land again.
    Editor small_town{make_app()};
    small_town.open(bench::scene_map(1000));
    Editor large_town{make_app()};
    large_town.open(bench::scene_map(2000));
    double small_town_ms = 1e300, large_town_ms = 1e300;
    for (int round = 0; round < 3; ++round) {
        small_town_ms = std::min(small_town_ms, small_town.move_a_road(1));
        large_town_ms = std::min(large_town_ms, large_town.move_a_road(1));
    }
    const double doubling = std::max(small_ms > 0 ? large_ms / small_ms : 1e9,
                                     small_town_ms > 0 ? large_town_ms / small_town_ms : 1e9);

    std::printf("town of 1000 roads: a storey more %.0f ms (%.1f meshes uploaded), a terrain dab "
                "%.0f ms\n",
                storey_ms, storey_uploads, sculpt_ms);
    std::printf(
        "  a road dragged for %d frames: scenes up to %d frames old, frames up to %.1f ms\n",
        drag_frames, worst_age, worst_frame_ms);
    std::printf("street grid: one road moved %.0f ms at 1000 roads, %.0f ms at 2000; kept %.0f MB "
                "for a scene of %.0f MB\n",
                small_ms, large_ms, kept_bytes / 1e6, scene_bytes / 1e6);
    std::printf("town: one road moved %.0f ms at 1000 roads, %.0f ms at 2000\n", small_town_ms,
                large_town_ms);

    small_town.a.reset();
    large_town.a.reset();
    for (Editor *e : {&small, &large, &small_town, &large_town})
        e->r.reset();
    renderer.reset();
    glfwDestroyWindow(gl.window);
    glfwTerminate();
    bench::goal("storey_edit_to_view_1000", storey_ms, "ms", "<", 80);
    bench::goal("sculpt_to_view_1000", sculpt_ms, "ms", "<", 120);
    bench::goal("drag_frames_to_view_1000", worst_age, "frames", "<=", 3);
    bench::goal("drag_frame_1000", worst_frame_ms, "ms", "<=", 16);
    bench::goal("edit_to_view_doubling", doubling, "x", "<=", 1.3);
    bench::goal("kept_pieces_2000", scene_bytes ? double(kept_bytes) / double(scene_bytes) : 1e9,
                "x", "<=", 1.5);
    return 0;
}
