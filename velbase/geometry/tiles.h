// Shapes cut along the lines of a square tiling into pieces of at most one tile each: large
// outlines (a ring road, a long diagonal) then take part in box tests by the few pieces near a
// place, not by a box over the whole map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "velbase/geometry/mod.h"

namespace velbase::geom {

// The pieces of the shape inside each tile of side `tile` that it reaches, holes kept with
// their outline. Every piece winds as the shape does everywhere off the tile lines; along them
// pieces may carry edges of no width. None when a point is out of reach of the polygon
// operations or the shape spans more than `most_tiles` tiles along a side.
std::optional<ShapeList> split_into_tiles(const Shape &shape, double tile, std::size_t most_tiles);

// A minus B, as subtract_shapes gives it, taken tile by tile once A and B hold `from` points or
// more and a shape of A reaches across a few tiles, and the pieces left then united: a connected
// network then costs about n log n, not one sweep over all of it at once. Outlines may keep a point
// where they cross a tile line.
ShapeList subtract_by_tiles(const ShapeList &a, const ShapeList &b, double tile, std::size_t from);

// The tile of a coordinate: floor(v / tile).
std::int64_t tile_of(double v, double tile);

} // namespace velbase::geom
