// Small shapes the geometry tests build their cases from.
#pragma once

#include <algorithm>
#include <cmath>

#include "velbase/geom/mod.h"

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

} // namespace velbase::geom
