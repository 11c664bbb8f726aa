// Internal to the polygon operations: our own stroker, which builds the band of a line on the
// grid and unites it stretch by stretch.
#pragma once

#include <optional>
#include <vector>

#include "velbase/geometry/grid.h"

namespace velbase::geom::grid {

struct Seg {
    Vec2 a, b, dir;
};

// The united band of half width `half_width` along the segments; none when a point of it is
// refused or Clipper gives up.
std::optional<std::vector<GridShape>> stroke_band(std::vector<Seg> segs, bool closed,
                                                  double half_width, Join join, bool round_start,
                                                  bool round_end);

} // namespace velbase::geom::grid
