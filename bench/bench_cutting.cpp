// Cuttings, tunnels and roadside props on the generated street grid with structures
// (bench/street_grid.h) of 1,000 and 2,000 roads: tunnels on some roads, lamps on both sides and
// trees on one side of every road. The footprint the props keep off is built outside the timing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/doc.h"
#include "velbase/generate/roads/cutting.h"
#include "velbase/generate/roads/props.h"
#include "velbase/generate/roads/stroke.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

struct Sizes {
    std::size_t triangles = 0, props = 0, left_out = 0;
};

std::size_t triangle_count(const std::vector<MeshBucket> &buckets) {
    std::size_t n = 0;
    for (const MeshBucket &b : buckets)
        n += b.mesh.indices.size() / 3;
    return n;
}

} // namespace

int main() {
    const int sizes[] = {1000, 2000};
    std::vector<MapDoc> maps;
    std::vector<std::vector<std::vector<FootprintItem>>> footprints;
    for (int n : sizes) {
        maps.push_back(bench::structures_grid(n));
        std::vector<std::vector<FootprintItem>> f;
        for (const Polyline &road : maps.back().polylines)
            f.push_back(stroke_roads(road));
        footprints.push_back(std::move(f));
    }

    double cut_s[2] = {1e300, 1e300}, place_s[2] = {1e300, 1e300}, shape_s[2] = {1e300, 1e300};
    Sizes got[2];
    // the sizes taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
            CutsAndTunnels cuts;
            cut_s[i] = std::min(cut_s[i], bench::best_seconds(1, [&] {
                                    cuts = build_cuttings_and_tunnels(maps[i]);
                                }));
            PropPlacement placed;
            place_s[i] = std::min(place_s[i], bench::best_seconds(1, [&] {
                                      placed = place_roadside_props(maps[i], footprints[i]);
                                  }));
            // the result is freed outside the timing
            std::vector<MeshBucket> shapes;
            shape_s[i] = std::min(shape_s[i], bench::best_seconds(1, [&] {
                                      shapes = street_prop_shapes(placed.props);
                                  }));
            got[i] = {triangle_count(cuts.buckets) + triangle_count(shapes), placed.props.size(),
                      placed.left_out};
        }
    }
    for (std::size_t i = 0; i < maps.size(); ++i)
        std::printf("%d roads: cuttings and tunnels %.2f ms, prop placement %.2f ms (%zu placed, "
                    "%zu left out), prop shapes %.2f ms; %zu triangles\n",
                    sizes[i], cut_s[i] * 1e3, place_s[i] * 1e3, got[i].props, got[i].left_out,
                    shape_s[i] * 1e3, got[i].triangles);

    // these two generators' share of the structures built for 1,000 roads, which all together
    // must stay under 400 ms
    bench::goal("cuttings_1000", cut_s[0] * 1e3, "ms", "<", 400);
    bench::goal("props_1000", (place_s[0] + shape_s[0]) * 1e3, "ms", "<", 400);
    return 0;
}
