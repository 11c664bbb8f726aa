// The straight skeleton of a convex ring: for each edge the region where that edge's line is
// the nearest, found by edge collapses taken in time order from a priority queue.
#pragma once

#include <vector>

#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One region per edge of the counterclockwise convex ring, in edge order: the edge's start and
// end, then the skeleton nodes up from its end and back down to its start. A region that
// shrinks to nothing has fewer than three points.
std::vector<Contour> convex_skeleton_faces(const Contour &ring);

} // namespace velbase::geom
