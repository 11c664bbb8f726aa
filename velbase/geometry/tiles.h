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

// The tile of a coordinate: floor(v / tile).
std::int64_t tile_of(double v, double tile);

} // namespace velbase::geom
