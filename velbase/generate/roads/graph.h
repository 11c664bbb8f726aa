// The road graph: one node per place where roads cross or meet at grade, with an arm for every
// way a road leaves it, and the per-road segment tables it measures along.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/intersect.h"

namespace velbase::geom {

// One way a road leaves a node.
struct GraphArm {
    Vec2 direction; // unit vector from the node along the road
    std::uint64_t road = 0;
    std::uint64_t segment = 0; // document segment the arm runs along
    double angle = 0;          // atan2 of `direction`
    double width = 0;          // strip widths of that segment's cross-section
    double free_length = 0;    // to the next node on the road, its end, or round the loop
    bool backward = false;     // runs against the drawing direction
    bool median = false;       // that cross-section has a Median strip
    bool operator==(const GraphArm &) const = default;
};

struct GraphNode {
    std::vector<GraphArm> arms; // by angle, then road, forward before backward
    Vec2 point;
    bool operator==(const GraphNode &) const = default;
};

// The nodes ascending by point x, then y.
using RoadGraph = std::vector<GraphNode>;

// One kept segment of a road: segments shorter than 1e-6 m are left out.
struct TableSegment {
    std::uint64_t index = 0; // document segment
    Vec2 direction;          // unit
    double start_station = 0;
    double length = 0;
    bool operator==(const TableSegment &) const = default;
};

struct SegmentTable {
    std::uint64_t road = 0;
    std::vector<TableSegment> segments;
    double total_length = 0;
    bool closed = false; // a closed road of at least three points
    bool operator==(const SegmentTable &) const = default;
};

// None for a road without a kept segment.
std::optional<SegmentTable> segment_table(const Polyline &road);
RoadGraph build_road_graph(const std::vector<Polyline> &roads,
                           const std::vector<Crossing> &crossings);

} // namespace velbase::geom
