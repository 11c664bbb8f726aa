// The whole scene of a generated street grid for the benchmarks: lamps along every road, three-
// storey houses in the blocks (300 to 1,000 roads), trees, the rolling terrain, lakes, rivers and
// grounds of the land benchmark; and the same scenery along curved roads.
#pragma once

#include <cmath>

#include "bench/landgen.h"
#include "bench/mapgen.h"
#include "bench/road_shapes.h"
#include "bench/street_grid.h"

namespace bench {

constexpr int kBuildingsPer1000Roads = 300;
constexpr int kTreesPerBlock = 6;

inline MapDoc scene_map(int roads) {
    MapDoc doc = street_grid(roads);
    for (Polyline &p : doc.polylines)
        p.profile.props = {{Side::Left, PropKind::Lamp, 30, 0.5}};
    add_block_houses(doc, roads, kBuildingsPer1000Roads * roads / 1000);
    const double cell = kBlock * (kPointsPerRoad - 1);
    const int per_side = static_cast<int>(std::ceil(std::sqrt(roads / 2.0)));
    for (int block = 0; block < per_side * per_side; ++block)
        for (int t = 0; t < kTreesPerBlock; ++t)
            doc.scenery.push_back(
                {static_cast<SceneryKind>(t % 10),
                 {(block % per_side) * cell + 80 + t * 12, (block / per_side) * cell + 110},
                 1,
                 0.3 * t});
    add_relief(doc);
    add_waters(doc);
    add_block_grounds(doc, kGrounds);
    return doc;
}

// The curved roads of `organic` instead of the grid, with the same lamps along every road, on
// the same rolling terrain with its lakes and rivers; no blocks, so no houses or grounds.
inline MapDoc organic_scene_map(int roads) {
    MapDoc doc = organic(roads);
    for (Polyline &p : doc.polylines)
        p.profile.props = {{Side::Left, PropKind::Lamp, 30, 0.5}};
    add_relief(doc);
    add_waters(doc);
    return doc;
}

} // namespace bench
