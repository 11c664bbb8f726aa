// Small roads, buildings and lakes that the clipboard and selection tests copy and paste.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase {

// One 3.5 m lane.
inline Polyline lane_road(std::uint64_t id, std::vector<Vec2> points) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = {{StripKind::LaneForward, 3.5, 0, {}}};
    return p;
}

// 8 x 6 m from (x, y), with one storey plan.
inline Building small_house(std::uint64_t id, double x, double y) {
    Building b;
    b.id = id;
    b.points = {{x, y}, {x + 8, y}, {x + 8, y + 6}, {x, y + 6}};
    b.floors.resize(1);
    return b;
}

// 10 x 10 m from (x, y), 1 m deep.
inline Water square_lake(std::uint64_t id, double x, double y) {
    Water w;
    w.id = id;
    w.shape = water_shape::Lake{{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}};
    w.depth = 1;
    return w;
}

} // namespace velbase
