// Bridges: the piers with their cap beams under raised level decks, and the railings of posts
// and two rails along both edges of every raised piece. The deck itself comes from the road
// strokes.
#pragma once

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
// stand on the level ground at 0 and need 1 m of room under the deck.
std::vector<MeshBucket> build_bridges(const MapDoc &doc, const ShapeList &at_grade,
                                      const TerrainSurface *terrain);

} // namespace velbase::geom
