// Plan painting speed of buildings: one recorded frame of 300 buildings of 20 to 60 corners
// under flat, gable and hip roofs, framed whole; the first frame works their shapes out.
#include <algorithm>
#include <cstdio>
#include <random>

#include "bench/mapgen.h"
#include "bench/timing.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/editor/intersections.h"
#include "velmark/paint/painter.h"
#include "velmark/view3d/rebuild.h"

using namespace velmark;

// Lays out the buildings straight in the document, then paints the same view ten times: once timed
// alone, then nine times for the best time. No road is added, so the frame's cost comes from the
// buildings.
int main() {
    editor::Editor editor;
    editor.doc = velbase::empty_map_document();
    // The fixed seed gives the same corner counts on each run, so times can be compared between
    // runs.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> corners(20, 60);
    const velbase::RoofShape kinds[] = {velbase::RoofShape::Flat, velbase::RoofShape::Gable,
                                        velbase::RoofShape::Hip};
    for (int b = 0; b < 300; ++b) {
        double x = (b % 20) * 40.0, y = (b / 20) * 40.0;
        velbase::Building bd = bench::three_storey_building(editor.doc.next_id++, x, y, b % 4);
        bd.points = bench::traced_footprint(x, y, 24, 18, corners(rng));
        // Roof kind repeats every 3 buildings and the flag every 2, so all six pairings come round
        // every 6 buildings.
        bd.roof = {kinds[b % 3], 30, 0.3, b % 2 == 1, 0, std::nullopt};
        editor.doc.buildings.push_back(std::move(bd));
    }
    velbase::mark_changed(editor.history, velbase::all_doc_parts);
    intersections::Intersections junctions;
    rebuild::Rebuild rebuild;
    viewport2d::PlanState plan;
    plan.terrain_relief = false;
    plan.centre = {400, 300};
    // At 0.95 px/m the 800 x 600 view spans about 842 x 632 m, x from -21 to 821 and y from -16 to
    // 616, around the grid's origins at 0 to 760 and 0 to 560.
    plan.scale = 0.95;
    viewport2d::PlanTransform view{{0, 0, 800, 600}, plan.centre, plan.scale};
    viewport2d::PlanRoads roads = viewport2d::plan_roads(editor.doc);
    std::size_t records = 0;
    auto frame = [&] {
        paint::RecordingPainter painter;
        // Zero on the first frame, so that one also pays for growing the list; later frames
        // reserve the count of the frame before.
        painter.records.reserve(records);
        viewport2d::paint_plan_view(painter, view, plan, editor, ui::PlanTool::Select, junctions,
                                    rebuild, roads);
        records = painter.records.size();
    };
    // Must stay a single run ahead of the other nine, or the cost of working out the shapes is
    // lost from this figure.
    const double first_s = bench::best_seconds(1, frame);
    const double frame_s = bench::best_seconds(9, frame);
    std::printf("300 buildings, %zu painter calls: first frame %.2f ms, a frame after it %.2f ms\n",
                records, first_s * 1e3, frame_s * 1e3);
    bench::goal("plan_paint_buildings_300", frame_s * 1e3, "ms", "<", 4);
    return 0;
}
