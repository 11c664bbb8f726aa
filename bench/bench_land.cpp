// The land under the roads on generated street grids of 1,000 and 2,000 roads of 10 points,
// over 100 chunks of rolling terrain with 50 lakes and rivers and 200 grounds: grading, surface
// grids, ground mesh, the water stages and the ground regions with their slabs, each timed over
// the whole map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/doc.h"
#include "velbase/geom/build_footprint.h"
#include "velbase/geom/grade.h"
#include "velbase/geom/ground.h"
#include "velbase/geom/ground_mesh.h"
#include "velbase/geom/water.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr int kReliefSide = 10; // 10 x 10 chunks of terrain
constexpr int kWaters = 50;     // half lakes, half rivers
constexpr int kGrounds = 200;   // attached squares over the street grid, of all five kinds

// Hills of up to 8 m over a 640 m square near the origin.
void add_relief(MapDoc &doc) {
    for (int row = 0; row < kReliefSide * chunk_side; ++row)
        for (int col = 0; col < kReliefSide * chunk_side; ++col)
            set_terrain_sample(doc.terrain, col, row,
                               static_cast<std::int16_t>(400 + 400 * std::sin(col * 0.06) *
                                                                   std::cos(row * 0.045)));
}

// Octagonal lakes of 30 m radius and three-point rivers 8 m wide, spread over 5 km.
void add_waters(MapDoc &doc) {
    for (int w = 0; w < kWaters; ++w) {
        double cx = std::fmod(w * 977.0, 5000.0), cy = std::fmod(w * 613.0 + 140, 5000.0);
        Water water;
        water.id = doc.next_id++;
        water.level = 1;
        if (w % 2 == 0) {
            std::vector<Vec2> ring;
            for (int i = 0; i < 8; ++i)
                ring.push_back(
                    {cx + 30 * std::cos(i * 0.785398), cy + 30 * std::sin(i * 0.785398)});
            water.shape = water_shape::Lake{ring};
        } else {
            water.shape = water_shape::River{
                {{cx, cy}, {cx + 70, cy + 40}, {cx + 150, cy + 20}}, 8, {2, 1.5, 1}};
        }
        doc.waters.push_back(std::move(water));
    }
}

MapDoc land_map(int roads) {
    MapDoc doc = bench::street_grid(roads);
    add_relief(doc);
    add_waters(doc);
    bench::add_block_grounds(doc, kGrounds);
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
