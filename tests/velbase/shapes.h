// Small shapes the geometry tests build their cases from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velbase/geometry/mod.h"

namespace velbase::geom {

// An axis-aligned rectangle, counterclockwise from its lower left corner.
inline Contour rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The ring run the other way round.
inline Contour reversed(Contour c) {
    std::reverse(c.begin(), c.end());
    return c;
}

// A five-pointed star drawn as one ring crossing itself, its tips `radius` from the origin.
inline Contour pentagram(double radius) {
    Contour c;
    for (int i = 0; i < 5; ++i) {
        double a = 2 * 3.14159265358979323846 * (2 * i) / 5;
        c.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return c;
}

// The summed signed area of triangles given as index triples over `points`.
inline double signed_triangles_area(const std::vector<Vec2> &points,
                                    const std::vector<std::uint32_t> &indices) {
    double sum = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vec2 &a = points[indices[t]], &b = points[indices[t + 1]],
                   &c = points[indices[t + 2]];
        sum += cross(b - a, c - a) / 2;
    }
    return sum;
}

} // namespace velbase::geom
