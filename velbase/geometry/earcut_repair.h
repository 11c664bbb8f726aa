// Repairs of the rings the boolean operations return, before they are clipped into ears:
// slivers where a ring crosses itself within the rounding, and rings that touch themselves.
// Internal to the ear clipper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "velbase/geometry/earcut_index.h"

namespace velbase::geom::earcut_internal {

// Plan coordinates are metres, and the boolean package rounds its outlines to a 0.1 mm grid:
// a sliver of outline lower than this that crosses the rest is that rounding.
constexpr double kSliver = 1e-3;

// Twice the area of the triangle a, b, c when it is a sliver, less than kSliver high over its
// longest side; else -1.
inline double sliver_area(double ax, double ay, double bx, double by, double cx, double cy) {
    double longest = std::max(
        {std::hypot(bx - ax, by - ay), std::hypot(cx - bx, cy - by), std::hypot(ax - cx, ay - cy)});
    double area2 = std::abs(orient(ax, ay, bx, by, cx, cy));
    return area2 <= kSliver * longest ? area2 : -1;
}

// Where the clipping gets stuck, a ring that crosses itself only within a sliver has been cut
// down to a few corners by inner diagonals; a larger one really crosses itself.
constexpr std::size_t kSliverRing = 16;

// Drops the slivers where one ring crosses itself (thin loops at spikes, crossed spike tips);
// returns twice their area.
double drop_slivers(std::span<const double> coords, std::vector<std::uint32_t> &ids);

// A ring as vertex ids, with twice its area (unsigned) and its role.
struct RingIds {
    std::vector<std::uint32_t> ids;
    bool outer;
    double area2;
};

// Twice the signed area, about the ring's first point, which keeps far-off coordinates exact
// enough.
double ring_area2(std::span<const double> coords, const std::vector<std::uint32_t> &ids);

// The boolean package returns rings that touch themselves and each other at points, run back
// along their own edges (slits) and pass corners of other rings inside their edges. Those are
// reworked into rings that only meet at points: every edge is split at the vertices lying on
// it, an edge run both ways is dropped (its two sides are the same line), and the edges left
// at each point are paired anew so that each pass keeps the polygon on its own side. The
// loops that come out counterclockwise are outlines, the others holes. False when the edges
// do not pair up (rings that overlap or cross).
bool rework_touching(std::span<const double> coords, std::vector<RingIds> &rings);

} // namespace velbase::geom::earcut_internal
