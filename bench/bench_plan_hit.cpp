// Plan picking speed on the generated street grid of 1,000 roads with 300 houses: one road hit
// test at the pointer, over the road list the frame builds once for its painting and picking.
#include <cstdio>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/plan/viewport2d.h"

using namespace velmark::viewport2d;

int main() {
    velbase::MapDoc doc = bench::street_grid(1000);
    for (int b = 0; b < 300; ++b) {
        // houses inside the blocks, clear of the roads
        double x = (b % 20) * bench::kBlock * 3 + 6, y = (b / 20) * bench::kBlock * 3 + 6;
        doc.buildings.push_back(bench::three_storey_building(doc.next_id++, x, y, b % 4));
    }
    const double scale = 12; // the default zoom, so the tolerance is what a user picks with
    const double tolerance = pick_metres(pick_px::road, scale);
    const LevelFilter level_ok = layer_filter(PlanLayers::All);

    PlanRoads roads;
    const double list_s = bench::best_seconds(7, [&] { roads = plan_roads(doc); });

    // the pointer on a road near the middle of the grid, then on open ground between roads
    const velbase::Vec2 on_road{doc.polylines[500].points[5].x + 0.5,
                                doc.polylines[500].points[5].y + 0.3};
    const velbase::Vec2 off_road{on_road.x + 12.5, on_road.y + 12.5};
    std::size_t found = 0;
    const double hit_s = bench::best_seconds(
        50, [&] { found += roads_at_point(roads, on_road, tolerance, level_ok).size(); });
    const double miss_s = bench::best_seconds(
        50, [&] { found += roads_at_point(roads, off_road, tolerance, level_ok).size(); });
    const std::size_t building = building_at(doc, {6 + 10, 6 + 7}).value_or(0);

    std::printf("1000 roads, %zu buildings: road list %.3f ms; hit at a road %.4f ms, on open "
                "ground %.4f ms (%zu hits over all runs; building %zu under its middle)\n",
                doc.buildings.size(), list_s * 1e3, hit_s * 1e3, miss_s * 1e3, found, building);

    bench::goal("plan_hit_1000", std::max(hit_s, miss_s) * 1e3, "ms", "<", 0.2);
    return 0;
}
