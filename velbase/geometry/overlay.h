// Internal to the polygon operations: cuts taken group by group through windows, and unions of
// many shapes taken half by half.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/geometry/grid.h"

namespace velbase::geom::grid {

// A intersected with or minus B, as `type` says.
ShapeList cut_overlay(ClipperLib::ClipType type, const ShapeList &a, const ShapeList &b);

// Unites the two unions a and b, passing by what the other side's box does not reach.
std::optional<std::vector<GridShape>> merge(std::vector<GridShape> a, std::vector<GridShape> b);

// Non-zero union of the shapes' rings, `vertices` in all.
ShapeList unite_all(std::vector<ClipperLib::Paths> per_shape, std::size_t vertices);

} // namespace velbase::geom::grid
