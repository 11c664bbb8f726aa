// Triangulation of a plan polygon with holes by ear clipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velbase/geometry/plane.h"

namespace velbase::geom {

// `coords` holds x0, y0, x1, y1, ... of the outer ring and then of every hole ring;
// `hole_starts` gives the vertex index at which each hole begins, ascending. Rings may run
// either way, may repeat points, and may touch themselves and each other at points or run
// back along their own edges, as the boolean operations return them. Returns vertex index triples,
// counterclockwise in the plan, covering exactly the polygon; none when the input is malformed (odd
// coordinate count, bad hole starts, a coordinate that is not finite, more vertices than 32-bit
// indices reach) or the polygon cannot be triangulated (crossing rings, holes outside the outline).
// Where a ring crosses itself only within a sliver under 1 mm high (the boolean operations'
// rounding), the sliver is left out; a corner that rounding put up to 0.15 mm past an edge it
// touches counts as lying on it. A ring of no area gives no triangles, and so does an outline
// under 1 mm wide on average (twice its area over its length) that cannot be cut into ears.
std::optional<std::vector<std::uint32_t>> earcut(std::span<const double> coords,
                                                 std::span<const std::size_t> hole_starts);

// Rings of plan points (outline first, then holes) in the flat form `earcut` takes.
struct FlatRings {
    std::vector<double> coords;
    std::vector<std::size_t> hole_starts;
};
FlatRings flatten_rings(const std::vector<std::vector<Vec2>> &rings);

} // namespace velbase::geom
