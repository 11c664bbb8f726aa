// A block closed in by four straight 8 m roads, the map the ground tests fit grounds into.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase::geom {

// Two 4 m lanes with mitred corners.
inline Polyline block_road(std::uint64_t id, std::vector<Vec2> points) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.join = Join::Miter;
    p.profile.strips = {{StripKind::LaneForward, 4, 0, {}}, {StripKind::LaneBackward, 4, 0, {}}};
    return p;
}

// Roads 1 to 4 along x = 0, x = 100, y = 0 and y = 100, reaching 20 m past the corners: the
// block inside is about (4..96)^2.
inline MapDoc block_of_four_roads() {
    MapDoc doc = empty_map_document();
    doc.polylines = {block_road(1, {{-20, 0}, {120, 0}}), block_road(2, {{100, -20}, {100, 120}}),
                     block_road(3, {{120, 100}, {-20, 100}}), block_road(4, {{0, 120}, {0, -20}})};
    return doc;
}

} // namespace velbase::geom
