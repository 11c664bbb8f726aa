// Point operations of the plane types.
#include "velbase/geometry/plane.h"

#include <algorithm>
#include <cmath>

namespace velbase {

SegmentProjection project_onto_segment(Vec2 p, Vec2 a, Vec2 b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 >= 1e-24) // shorter than 1e-12 m measures to its start point
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return {std::sqrt(ex * ex + ey * ey), t};
}

} // namespace velbase
