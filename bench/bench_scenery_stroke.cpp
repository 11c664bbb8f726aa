// One paint stroke of the scenery tool, frame by frame through the plan's tool dispatcher, over
// a street grid with buildings: the blocking shapes and the spacing grid taken at the press,
// dabs along rows until 10,000 pieces stand, and the one undo step recorded at the release.
#include <cstdio>
#include <vector>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/history/history.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/tools.h"

using namespace velmark;

namespace {

constexpr std::size_t kWanted = 10000;
constexpr int kRoads = 16;     // 8 each way, 225 m apart
constexpr double kRow = 30;    // metres between the rows the brush walks
constexpr double kStep = 6;    // metres the pointer moves a frame
constexpr double kWidth = 900; // metres a row runs

struct Run {
    std::size_t pieces = 0, frames = 0, steps = 0;
};

// The pointer at world point p, over a plan of 1 point a metre centred on the origin.
app::InputRecord pointer_at(velbase::Vec2 p, bool press, bool held) {
    app::InputRecord in;
    in.pointer = {p.x + 1000, p.y + 1000};
    in.buttons_pressed[0] = press;
    in.buttons_down[0] = held;
    return in;
}

Run paint_stroke(const velbase::MapDoc &map) {
    editor::Editor editor;
    editor.doc = map;
    velbase::mark_changed(editor.history, velbase::all_doc_parts);
    viewport2d::PlanState plan = viewport2d::default_plan_state();
    plan.scenery.brush = {{velbase::SceneryKind::Grass, velbase::SceneryKind::Flowers,
                           velbase::SceneryKind::Bush, velbase::SceneryKind::Rock},
                          20,
                          1,
                          0.5};
    tools::ToolFrame frame;
    frame.transform = {{0, 0, 2000, 2000}, {0, 0}, 1};
    frame.hovered = true;
    Run run;
    velbase::Vec2 at{0, 0};
    auto step = [&](bool press, bool held) {
        tools::run_plan_tool(plan, editor, ui::PlanTool::Scenery, pointer_at(at, press, held),
                             frame);
        ++run.frames;
    };
    step(true, true);
    // rows back and forth until enough pieces stand
    for (int row = 0; editor.doc.scenery.size() < kWanted && row < 30; ++row) {
        for (double x = 0; editor.doc.scenery.size() < kWanted && x <= kWidth; x += kStep) {
            at = {row % 2 ? kWidth - x : x, row * kRow};
            step(false, true);
        }
    }
    step(false, false);
    run.pieces = editor.doc.scenery.size();
    run.steps = editor.history.undo_steps.size();
    return run;
}

} // namespace

int main() {
    velbase::MapDoc map = bench::street_grid(kRoads);
    for (int b = 0; b < 20; ++b)
        map.buildings.push_back(bench::three_storey_building(map.next_id++, 40 + (b % 5) * 170.0,
                                                             40 + (b / 5) * 220.0, b % 4));
    Run run;
    const double seconds = bench::best_seconds(5, [&] { run = paint_stroke(map); });
    std::printf("%zu roads, %zu buildings: one stroke of %zu frames placed %zu pieces as %zu "
                "undo step in %.1f ms\n",
                map.polylines.size(), map.buildings.size(), run.frames, run.pieces, run.steps,
                seconds * 1e3);
    // a measure of the work only when the stroke really placed them as one step
    bool whole = run.pieces >= kWanted && run.steps == 1;
    bench::goal("scenery_stroke_10000", whole ? seconds * 1e3 : 1e9, "ms", "<", 100);
    return 0;
}
