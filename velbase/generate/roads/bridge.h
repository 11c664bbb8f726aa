// Bridges: the piers with their cap beams under raised level decks, and the railings of posts
// and two rails along both edges of every raised piece. The deck itself comes from the road
// strokes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/land/grade.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// The piers and cap beams (concrete, draped on the road grids), the railings of level pieces
// (metal, draped on the road grids) and those of sloped pieces (metal, draped on the ground),
// in that order; parts without triangles give no bucket. No pier stands inside `at_grade` (the
// merged at-grade road footprint). `terrain` is null on a map without terrain: piers then
// stand on the level ground at 0 and need 1 m of room under the deck. Each part holds the
// raised roads' pieces in the roads' order.
std::vector<MeshBucket> build_bridges(const MapDoc &doc, const ShapeList &at_grade,
                                      const TerrainSurface *terrain);

// Where each raised road's pieces lie in the parts of a bridge build, with the road as it was:
// a later build takes the railings of a road that is unchanged from there.
struct BridgeLayout {
    static constexpr std::size_t part_count = 3; // piers, level railings, sloped railings
    struct Road {
        Polyline road;
        std::array<MeshSpan, part_count> parts;
    };
    std::vector<Road> roads;
    std::array<std::optional<std::size_t>, part_count> bucket; // each part's bucket, if any
};

struct BridgeBuild {
    std::vector<MeshBucket> buckets; // as `build_bridges` gives them, unless `as_before`
    BridgeLayout layout;
    bool as_before = false; // the buckets would equal the earlier ones: none are made
};

// `build_bridges`, with the roads on up to `threads` threads; given the earlier build's layout
// and buckets, a road equal to the one it was takes its railings from them.
BridgeBuild build_bridges_kept(const MapDoc &doc, const ShapeList &at_grade,
                               const TerrainSurface *terrain, unsigned threads,
                               const BridgeLayout *before = nullptr,
                               const std::vector<const MeshBucket *> &before_buckets = {});

} // namespace velbase::geom
