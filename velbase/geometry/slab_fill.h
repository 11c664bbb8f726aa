// Triangles over a plan region by horizontal slabs: the cover of last resort for rings the ear
// clipper refuses.
#pragma once

#include <cstdint>
#include <vector>

#include "velbase/geometry/plane.h"

namespace velbase::geom {

// Appends triangles covering where the rings, as they run, wind around a point more often
// counterclockwise than clockwise (an outline counterclockwise with clockwise holes: its inside).
// The region is cut along the heights of its corners, and where two edges cross, into
// trapezoids between pairs of edges, each made of two triangles; a trapezoid runs on over
// several slabs while it stays between the same two edges. This never depends on how the rings
// touch themselves or each other, but it adds corners on the edges where the cuts meet them.
// Points are appended to `points`, index triples (into `points`, counterclockwise) to `indices`.
// Rings holding a point that is not finite add nothing.
void append_slab_triangles(const Shape &rings, std::vector<Vec2> &points,
                           std::vector<std::uint32_t> &indices);

} // namespace velbase::geom
