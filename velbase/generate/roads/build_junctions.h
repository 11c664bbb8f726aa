// Junction records and roundabout cuts: which nodes of the road graph become roundabouts and
// how large, and the road footprint cut open where each one lies, with its own surfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/graph.h"
#include "velbase/generate/roads/stroke.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One roundabout; lengths in metres.
struct RoundaboutRecord {
    Vec2 centre;
    double island_r = 0;
    double ring_w = 0;
    double island_h = 0;    // above the road level
    double lane_height = 0; // largest Lane strip height of the arms' roads
    std::uint64_t arm_count = 0;
    bool operator==(const RoundaboutRecord &) const = default;
};

// One item list per road in document order, then, once cut, one list of roundabout items.
using RoadItemLists = std::vector<std::vector<FootprintItem>>;

// Empty at once, without a crossing search, when no road has a median and no style asks for a
// roundabout.
std::vector<RoundaboutRecord> junction_specs(const MapDoc &doc);
// The same from the crossings of the document's roads, found already.
std::vector<RoundaboutRecord> junction_specs(const MapDoc &doc,
                                             const std::vector<Crossing> &crossings);
std::vector<RoundaboutRecord> select_junction_nodes(const std::vector<GraphNode> &nodes,
                                                    const MapDoc &doc);
std::optional<RoundaboutRecord> junction_node_spec(const GraphNode &node, const MapDoc &doc);
// The outer reach of an automatic roundabout over a node's arms (ascending angle): at least 9 m,
// wide enough for every pair of neighbouring arms more than 0.1 rad apart.
double automatic_roundabout_reach(const std::vector<GraphArm> &arms);
// How many distinct roads leave the node with a median.
std::uint64_t sorted_arm_ids(const GraphNode &node);

// Cuts every at-grade flat item open around each roundabout and appends the roundabouts' own
// items as one more list; no record changes nothing.
void cut_roundabouts(RoadItemLists &lists, const std::vector<RoundaboutRecord> &records);
// The cut alone, on the lists flagged in `which`.
void cut_road_lists(RoadItemLists &lists, const std::vector<RoundaboutRecord> &records,
                    const std::vector<char> &which);
// The roundabouts' own items: the list that the cut appends.
std::vector<FootprintItem> roundabout_items(const std::vector<RoundaboutRecord> &records);

// 48 to 192 points, counterclockwise from the +x side.
Shape circle_polygon(double x, double y, double r);
// A disc when `inner` is not above 0, else a ring with one hole.
ShapeList disc_or_ring(double x, double y, double inner, double outer);

} // namespace velbase::geom
