// Dragging 50 selected roads with the select tool, frame by frame through the plan's tool
// dispatcher: each held frame writes the moved roads into the document. On the street grid and
// on the rows of long bridged roads of 1,000 roads, and on the grid of 2,000 against 1,000.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/history/history.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/tools.h"

using namespace velmark;

namespace {

constexpr std::size_t kSelected = 50;
constexpr int kFrames = 120;             // two seconds of dragging at 60 frames a second
constexpr int kDrags = 5;                // whole drags, each on a fresh copy of the map
constexpr float kStepPx = 0.75f;         // the pointer moves a little each frame, as a hand does
constexpr std::size_t kPressSegment = 2; // between crossings on both kinds of map

struct Measured {
    double median_ms = 0, worst_ms = 0;
    bool whole = false; // every selected road moved and the release left one step
};

// The rows of long roads, cut to the first `roads` of the generated large map.
velbase::MapDoc long_rows(std::size_t roads) {
    velbase::MapDoc doc = bench::large_map();
    doc.polylines.resize(roads);
    return doc;
}

// Selected roads spread evenly over the document, so that none sits at its front.
std::vector<std::uint64_t> spread_selection(const velbase::MapDoc &doc) {
    std::vector<std::uint64_t> ids;
    const std::size_t stride = doc.polylines.size() / kSelected;
    for (std::size_t i = 0; i < kSelected; ++i)
        ids.push_back(doc.polylines[i * stride + stride / 2].id);
    return ids;
}

app::InputRecord frame_input(paint::Pt at, paint::Pt press, bool started) {
    app::InputRecord in;
    in.pointer = {at.x, at.y};
    in.press_at[0] = {press.x, press.y};
    in.buttons_pressed[0] = started;
    in.buttons_down[0] = true;
    in.drag_started[0] = started;
    in.dragging[0] = true;
    return in;
}

Measured measure_drag(const velbase::MapDoc &map) {
    const std::vector<std::uint64_t> ids = spread_selection(map);
    const velbase::Polyline &grabbed =
        map.polylines[(kSelected / 2) * (map.polylines.size() / kSelected) +
                      map.polylines.size() / kSelected / 2];
    // mid-segment: a press on a point of a selected road would drag that vertex alone
    const velbase::Vec2 press_world =
        (grabbed.points[kPressSegment] + grabbed.points[kPressSegment + 1]) * 0.5;

    tools::ToolFrame frame;
    frame.transform = {{0, 0, 1600, 1000}, press_world, 12}; // the default zoom
    frame.hovered = true;
    const paint::Pt press = viewport2d::to_screen(frame.transform, press_world);

    std::vector<double> frame_ms;
    bool whole = true;
    for (int run = 0; run < kDrags; ++run) {
        editor::Editor editor;
        editor.doc = map;
        velbase::mark_changed(editor.history, velbase::all_doc_parts);
        viewport2d::PlanState plan = viewport2d::default_plan_state();
        plan.roads.insert(ids.begin(), ids.end());

        tools::run_plan_tool(plan, editor, ui::PlanTool::Select, frame_input(press, press, true),
                             frame);
        const auto *drag = std::get_if<viewport2d::plan_drag::Roads>(&plan.drag);
        const std::size_t dragged = drag ? drag->roads.size() : 0;
        paint::Pt at = press;
        for (int f = 0; f < kFrames; ++f) {
            at.x += kStepPx;
            at.y += kStepPx / 2;
            const app::InputRecord in = frame_input(at, press, false);
            frame_ms.push_back(1e3 * bench::best_seconds(1, [&] {
                                   tools::run_plan_tool(plan, editor, ui::PlanTool::Select, in,
                                                        frame);
                               }));
        }
        app::InputRecord up = frame_input(at, press, false);
        up.buttons_down[0] = false;
        up.dragging[0] = false;
        up.buttons_released[0] = true;
        up.drag_stopped[0] = true;
        tools::run_plan_tool(plan, editor, ui::PlanTool::Select, up, frame);

        std::size_t moved = 0;
        for (std::size_t i = 0; i < map.polylines.size(); ++i)
            moved += editor.doc.polylines[i].points != map.polylines[i].points;
        whole = whole && dragged == kSelected && moved == kSelected &&
                editor.history.undo_steps.size() == 1;
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    return {frame_ms[frame_ms.size() / 2], frame_ms.back(), whole};
}

void report(const char *kind, const velbase::MapDoc &map, const Measured &m) {
    std::printf("%-12s %5zu roads: a drag frame of %zu roads %.3f ms (median of %d), worst %.3f "
                "ms%s\n",
                kind, map.polylines.size(), kSelected, m.median_ms, kFrames * kDrags, m.worst_ms,
                m.whole ? "" : "; the drag did not move the selection as one step");
}

} // namespace

int main() {
    struct Kind {
        const char *name;
        velbase::MapDoc map;
    };
    const Kind kinds[] = {{"street grid", bench::street_grid(1000)},
                          {"long rows", long_rows(1000)}};
    double worst_1000 = 0;
    bool whole = true;
    Measured grid_1000;
    for (const Kind &k : kinds) {
        const Measured m = measure_drag(k.map);
        report(k.name, k.map, m);
        worst_1000 = std::max(worst_1000, m.median_ms);
        whole = whole && m.whole;
        if (&k == &kinds[0])
            grid_1000 = m;
    }
    const velbase::MapDoc grid_2000 = bench::street_grid(2000);
    const Measured m2000 = measure_drag(grid_2000);
    report("street grid", grid_2000, m2000);
    whole = whole && m2000.whole;

    // a measure of the work only when the drags really moved the selection
    bench::goal("select_drag_frame_1000", whole ? worst_1000 : 1e9, "ms", "<", 16);
    bench::goal("select_drag_doubling", whole ? m2000.median_ms / grid_1000.median_ms : 1e9, "x",
                "<=", 2.3);
    return 0;
}
