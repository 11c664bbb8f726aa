// The land under the roads on generated street grids of 1,000 and 2,000 roads of 10 points,
// over 100 chunks of rolling terrain with 50 lakes and rivers and 200 grounds: grading, surface
// grids, ground mesh, the water stages and the ground regions with their slabs, each timed over
// the whole map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/landgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/land/grade.h"
#include "velbase/generate/land/ground_mesh.h"
#include "velbase/generate/land/water.h"
#include "velbase/generate/roads/build_footprint.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

MapDoc land_map(int roads) {
    MapDoc doc = bench::street_grid(roads);
    bench::add_relief(doc);
    bench::add_waters(doc);
    bench::add_block_grounds(doc, bench::kGrounds);
    return doc;
}

struct Times {
    double grading = 1e300, surface = 1e300, ground = 1e300, water = 1e300, regions = 1e300;
    // the grading is in the surface
    double total() const { return surface + ground + water + regions; }
};

// The merged footprint is the road network's own stage, shared with the road surfaces.
void time_stages(const MapDoc &doc, const ShapeList &footprint, Times &t, std::size_t &sink) {
    t.grading = std::min(t.grading, bench::best_seconds(1, [&] {
                             sink += build_grading_index(doc).ground_segments.size();
                         }));
    std::optional<TerrainSurface> surface;
    t.surface =
        std::min(t.surface, bench::best_seconds(1, [&] { surface = terrain_surface(doc); }));
    t.ground = std::min(t.ground, bench::best_seconds(1, [&] {
                            GroundSurfaceParts parts =
                                ground_surface_mesh(surface->ground, {}, map_content_box(doc));
                            sink += parts.flat.indices.size() + parts.steep.indices.size();
                        }));
    t.water = std::min(t.water, bench::best_seconds(1, [&] {
                           sink += split_roads_over_water(doc, doc.waters).size();
                           sink += water_meshes(doc).size();
                       }));
    t.regions = std::min(t.regions, bench::best_seconds(1, [&] {
                             ShapeList regions = enclosed_regions(footprint);
                             std::vector<GroundSurface> surfaces =
                                 ground_surfaces(doc.grounds, regions);
                             sink += regions.size() + ground_surface_buckets(surfaces, {}).size();
                         }));
}

} // namespace

int main() {
    const int sizes[] = {1000, 2000};
    std::vector<MapDoc> maps;
    std::vector<ShapeList> footprints;
    for (int n : sizes) {
        maps.push_back(land_map(n));
        footprints.push_back(collect_road_footprints(road_pieces(maps.back())));
    }
    std::size_t sink = 0;
    Times times[2];
    // the sizes taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < maps.size(); ++i)
            time_stages(maps[i], footprints[i], times[i], sink);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const Times &t = times[i];
        std::printf("%d roads: grading %.1f ms (within the surface grids), surface grids %.1f ms, "
                    "ground mesh %.1f ms, water split and meshes %.1f ms, ground regions and slabs "
                    "%.1f ms; all %.1f ms\n",
                    sizes[i], t.grading * 1e3, t.surface * 1e3, t.ground * 1e3, t.water * 1e3,
                    t.regions * 1e3, t.total() * 1e3);
    }
    std::printf("(checksum %zu)\n", sink);
    // one scene build runs them all in turn on one core, in the background of the editor
    bench::goal("land_1000", times[0].total() * 1e3, "ms", "<", 400);
    bench::goal("land_doubling", times[1].total() / times[0].total(), "x", "<=", 2.3);
    return 0;
}
