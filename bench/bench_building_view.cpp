// The 3D view on the generated street grid of 1,000 roads with 300 houses in its blocks, drawn at
// 1280 x 800: from a house's storeys changed the way its card changes them ("Change building"),
// and from a wall drawn inside the entered house ("Add walls"), to the end of the first frame
// that draws the scene built from that change, the worst of a few runs of each. The time is split into the start of the build, the build on its worker, and the wait for
// the frame that swaps, uploads and draws it; one more build shows its slowest stages. It needs
// a display; without one it runs itself again under a virtual one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>

#include "bench/gl_window.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "bench/view3d_frame.h"
#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/shell/app.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace app = velmark::app;

constexpr int width = 1280, height = 800;
constexpr int kRoads = 1000, kHouses = 300, kRuns = 5;
constexpr double kTargetMs = 1000, kInteriorTargetMs = 1000;

void print_short(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("building_card_to_view_300", 1e9, "ms", "<", kTargetMs);
    bench::goal("interior_edit_to_view", 1e9, "ms", "<", kInteriorTargetMs);
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One frame of the editor at this benchmark's size.
bench::FrameTimes frame(app::App &a, velmark::renderer::Renderer &r) {
    return bench::view3d_frame(a, r, width, height);
}

// When the worker began and ended its last build, and what the probe reads of the edited house
// in the document it was given: the worker writes them, the frame reads them.
struct WorkerMarks {
    std::atomic<Clock::rep> start{0}, end{0};
    std::atomic<int> probe{-1};
};

// What tells the built document's house from the one before: its storeys, or its walls.
int house_probe(const velbase::Building &b, bool walls) {
    if (!walls)
        return int(b.stories);
    return b.floors.empty() ? 0 : int(b.floors[0].walls.size());
}

Clock::time_point at(const std::atomic<Clock::rep> &t) {
    return Clock::time_point(Clock::duration(t.load()));
}

struct Run {
    double edit = 0, start = 0, build = 0, show = 0, total = 0;
    bench::FrameTimes swap; // the frame that swapped in the new scene and drew it
    int frames = 0;         // drawn while the build ran
};

} // namespace

int main(int argc, char **argv) {
    (void)argc;
    const bench::GlWindow gl = bench::open_gl_window(argv, width, height, "bench building view");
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
    auto a = std::make_unique<app::App>();
    a->materials = velmark::rebuild::setup_materials();
    velbase::MapDoc doc = bench::street_grid(kRoads);
    bench::add_block_houses(doc, kRoads, kHouses);
    // a house in the middle of the map, away from the grid's edges
    const std::uint64_t house = doc.buildings[doc.buildings.size() / 2].id;
    velmark::editor::set_document(a->editor, std::move(doc));
    a->view3d_viewport = velmark::view3d::Viewport{0, 0, width, height};

    WorkerMarks marks;
    std::atomic<bool> probe_walls{false};
    a->rebuild.build = [&marks, &probe_walls, house](std::optional<velbase::geom::CutAway> interior,
                                                     velbase::MapDoc d, bool walk,
                                                     const velbase::Revisions &revisions,
                                                     velmark::rebuild::KeptBuild &kept) {
        marks.start = Clock::now().time_since_epoch().count();
        if (const velbase::Building *b = velmark::pending_edit::find_item(d.buildings, house))
            marks.probe = house_probe(*b, probe_walls.load());
        velmark::rebuild::BuildResult out =
            velmark::rebuild::run_kept_task(interior, std::move(d), walk, revisions, kept);
        marks.end = Clock::now().time_since_epoch().count();
        return out;
    };

    while (a->rebuild.scene_generation == 0)
        frame(*a, *r);
    frame(*a, *r); // the upload of the first scene
    const std::size_t on_roads = a->rebuild.buildings_on_roads.size();

    // One edit of the house, then frames until one has drawn the scene built from it. `edit`
    // makes the change and gives the probe's value it must show and the step it must leave.
    std::string fault;
    auto measure = [&](auto edit, const char *label) {
        std::vector<Run> runs;
        for (int run = 0; run < kRuns && fault.empty(); ++run) {
            const std::uint64_t shown = a->rebuild.scene_generation;
            auto t0 = Clock::now();
            const int want = edit(run);
            auto t_edit = Clock::now();
            bench::FrameTimes last;
            int frames = 0;
            while (a->rebuild.scene_generation == shown) {
                last = frame(*a, *r);
                ++frames;
            }
            auto t_shown = Clock::now();
            if (velbase::undo_label(a->editor.history) != label)
                fault = std::string("the edit left no \"") + label + "\" step";
            else if (marks.probe != want)
                fault = "the scene shown was not built from the edited house";
            runs.push_back({ms_between(t0, t_edit), ms_between(t0, at(marks.start)),
                            ms_between(at(marks.start), at(marks.end)),
                            ms_between(at(marks.end), t_shown), ms_between(t0, t_shown), last,
                            frames - 1});
        }
        return runs;
    };

    // The house selected, its card's copy given one more storey (or one less, every other run)
    // and the field left.
    a->plan.building = house;
    std::vector<Run> runs = measure(
        [&](int run) {
            velbase::Building copy =
                *velmark::pending_edit::find_item(a->editor.doc.buildings, house);
            copy.stories = run % 2 == 0 ? copy.stories + 1 : copy.stories - 1;
            velmark::pending_edit::track_building_edit(a->plan, a->editor, copy);
            velmark::pending_edit::commit_building_edit(a->plan, a->editor);
            return int(copy.stories);
        },
        "Change building");

    // The house entered, and one wall drawn across its ground floor each run.
    // Entering adds the floor plans and cuts the view away above the storey: one build first.
    const std::uint64_t before_entry = a->rebuild.scene_generation;
    velmark::indoor_ui::enter_interior(a->plan, a->editor, house);
    for (int i = 0; i < 5000 && (a->rebuild.scene_generation == before_entry || a->rebuild.building);
         ++i)
        frame(*a, *r);
    probe_walls = true;
    std::vector<Run> wall_runs;
    if (fault.empty() && a->plan.interior) {
        const velbase::Building &h = *velmark::pending_edit::find_item(a->editor.doc.buildings, house);
        velbase::Vec2 lo = h.points[0], hi = h.points[0];
        for (velbase::Vec2 p : h.points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        wall_runs = measure(
            [&](int run) {
                double x = lo.x + (hi.x - lo.x) * (0.2 + 0.1 * run);
                a->plan.interior->drawn_points = {{x, lo.y + 0.5}, {x, hi.y - 0.5}};
                velmark::indoor_ui::finish_walls(a->plan, a->editor);
                const velbase::Building *b =
                    velmark::pending_edit::find_item(a->editor.doc.buildings, house);
                return house_probe(*b, true);
            },
            "Add walls");
    } else if (fault.empty()) {
        fault = "the house could not be entered";
    }

    // Where a build's time goes: the slowest stages of one more build of the same document.
    // The same build with no frames drawn beside it, against the runs above.
    const double task_s = bench::best_seconds(
        1, [&] { velmark::rebuild::run_build_task(std::nullopt, a->editor.doc, false); });
    std::vector<velbase::geom::BuildStageTime> stages;
    const double scene_s = bench::best_seconds(1, [&] {
        velbase::geom::build_scene(a->editor.doc, std::nullopt, {.stage_times = &stages});
    });
    std::sort(stages.begin(), stages.end(),
              [](const auto &x, const auto &y) { return x.seconds > y.seconds; });

    std::printf("%d roads, %d houses (%zu on a road): %zu meshes, %llu triangles\n", kRoads,
                kHouses, on_roads, a->rebuild.scene.size(),
                static_cast<unsigned long long>(a->rebuild.triangle_count));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run &x = runs[i];
        std::printf(
            "  run %zu: card edit %.2f ms, to the build's start %.1f ms, build %.0f ms "
            "(%d frames meanwhile), to the drawn frame %.0f ms (swap %.0f ms, upload %.0f ms, "
            "draw %.0f ms); total %.0f ms\n",
            i + 1, x.edit, x.start, x.build, x.frames, x.show, x.swap.update_ms, x.swap.upload_ms,
            x.swap.draw_ms, x.total);
    }
    std::printf(
        "  with no frames drawn meanwhile the build takes %.0f ms, the scene in it %.0f ms; "
        "its slowest stages (they overlap on threads):",
        task_s * 1e3, scene_s * 1e3);
    const std::size_t listed = std::min<std::size_t>(stages.size(), 5);
    for (std::size_t i = 0; i < listed; ++i)
        std::printf("%s %.*s %.0f ms", i ? "," : "", int(stages[i].stage.size()),
                    stages[i].stage.data(), stages[i].seconds * 1e3);
    std::printf("%s\n", listed ? "" : " none");

    r.reset();
    a.reset();
    glfwDestroyWindow(window);
    glfwTerminate();
    if (!fault.empty()) {
        print_short(fault.c_str());
        return 0;
    }
    auto worst_of = [](const std::vector<Run> &v) {
        double worst = 0;
        for (const Run &x : v)
            worst = std::max(worst, x.total);
        return worst;
    };
    std::printf("  worst of %zu card runs: %.0f ms; of %zu wall runs: %.0f ms\n", runs.size(),
                worst_of(runs), wall_runs.size(), worst_of(wall_runs));
    bench::goal("building_card_to_view_300", worst_of(runs), "ms", "<", kTargetMs);
    bench::goal("interior_edit_to_view", worst_of(wall_runs), "ms", "<", kInteriorTargetMs);
    return 0;
}
