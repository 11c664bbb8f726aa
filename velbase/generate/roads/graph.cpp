// The road graph built from the roads and their crossings.
#include "velbase/generate/roads/graph.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

// Segments shorter than this take no part.
constexpr double kShortSegment = 1e-6;
// A fraction this close to 1 is the start of the next segment; this close to 0, the start.
constexpr double kEndFraction = 0.999999999;
// Both limits are shares of a segment's length, not metres: on a 100 m segment they snap a touch
// lying within 1e-7 m of an end.
constexpr double kStartFraction = 1e-9;
// Two touches of one road at one node, or a node station and a touch, closer than this are one.
constexpr double kSameStation = 1e-6;

// One place where a road passes a node, on kept segment `kept` of its table.
struct Touch {
    std::uint64_t road;
    // Points into the table map of build_road_graph. Map entries keep their address, and that map
    // no longer changes once touches are made.
    const SegmentTable *table;
    // Position in table->segments, which differs from the road's own segment number as soon as a
    // short segment was dropped before it.
    std::size_t kept;
    // In [0, 1) after normalised_touch; exactly 1 marks the far end of an open road.
    double fraction;
    double station;
};

bool has_median(const Profile &p) {
    return std::any_of(p.strips.begin(), p.strips.end(),
                       [](const Strip &s) { return s.kind == StripKind::Median; });
}

// The touch of a crossing's road on its table, with the fraction moved off segment ends.
Touch normalised_touch(std::uint64_t road, const SegmentTable &table, std::uint64_t segment,
                       double fraction) {
    // The table must hold at least one segment, since segs[k] is read at the end; segment_table
    // returns nothing rather than an empty table. The binary search relies on its ascending
    // indexes.
    const std::vector<TableSegment> &segs = table.segments;
    auto it = std::lower_bound(segs.begin(), segs.end(), segment,
                               [](const TableSegment &s, std::uint64_t i) { return s.index < i; });
    std::size_t k = 0;
    if (it != segs.end() && it->index == segment)
        k = static_cast<std::size_t>(it - segs.begin());
    else if (it != segs.begin())
        k = static_cast<std::size_t>(it - segs.begin()) - 1; // a segment too short to keep
    // Clamping lets NaN through, and it would then spread into the station and the sorted station
    // lists.
    double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    // A vertex can be given as the end of one segment or the start of the next. Both become the
    // start of the next, so equal places get equal stations; on a closed road the last end wraps
    // to station 0.
    if (f >= kEndFraction) {
        if (k + 1 < segs.size()) {
            ++k;
            f = 0;
        } else if (table.closed) {
            k = 0;
            f = 0;
        } else {
            f = 1;
        }
    } else if (f <= kStartFraction) {
        f = 0;
    }
    // For a segment starting at station 40 with length 20, fraction 0.25 gives station 45.
    return {road, &table, k, f, segs[k].start_station + f * segs[k].length};
}

GraphArm arm_along(const Polyline &road, const TableSegment &seg, bool backward,
                   double free_length) {
    GraphArm arm;
    arm.direction = backward ? Vec2{-seg.direction.x, -seg.direction.y} : seg.direction;
    arm.road = road.id;
    arm.segment = seg.index;
    arm.angle = std::atan2(arm.direction.y, arm.direction.x);
    // Looked up by the road's own segment number, so dropped segments don't shift the
    // cross-section.
    const Profile &section = effective_profile(road, seg.index);
    arm.width = profile_width(section);
    arm.median = has_median(section);
    arm.free_length = free_length;
    arm.backward = backward;
    return arm;
}

// Metres to the next node ahead on the road, to its end, or round the loop.
double free_ahead(const Touch &t, const std::vector<double> &stations) {
    // Starting past the tolerance skips the touch's own station, which is in the list too.
    auto next = std::upper_bound(stations.begin(), stations.end(), t.station + kSameStation,
                                 [](double v, double e) { return total_less(v, e); });
    if (next != stations.end())
        return *next - t.station;
    if (!t.table->closed)
        return t.table->total_length - t.station;
    // On a loop of 100 m with nodes at 20 and 70, the way ahead from 70 is 100 + 20 - 70 = 50. A
    // lone node gets the full 100.
    return t.table->total_length + stations.front() - t.station;
}

// Metres to the node behind on the road, to its start, or round the loop.
double free_behind(const Touch &t, const std::vector<double> &stations) {
    auto prev = std::lower_bound(stations.begin(), stations.end(), t.station - kSameStation,
                                 [](double e, double v) { return total_less(e, v); });
    if (prev != stations.begin())
        return t.station - *std::prev(prev);
    if (!t.table->closed)
        return t.station;
    return t.table->total_length + t.station - stations.back();
}

} // namespace

// Lengths 10, 0 and 5 give kept segments with indexes 0 and 2, starting at stations 0 and 10, and
// a total of 15. Dropped segments add nothing, so each kept one starts where the previous one
// ended.
std::optional<SegmentTable> segment_table(const Polyline &road) {
    std::size_t count = segment_count(road);
    if (count == 0)
        return std::nullopt;
    SegmentTable table;
    table.road = road.id;
    table.closed = road.closed && road.points.size() >= 3;
    double station = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Vec2 a = road.points[i], b = road.points[(i + 1) % road.points.size()];
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::hypot(dx, dy);
        // The negated comparison also drops NaN lengths; infinite ones need the second test.
        if (!(length >= kShortSegment) || !std::isfinite(length))
            continue;
        table.segments.push_back({i, {dx / length, dy / length}, station, length});
        station += length;
    }
    if (table.segments.empty())
        return std::nullopt;
    table.total_length = station;
    return table;
}

// Works in passes: tables per road, nodes with their touches, the sorted stations of each road,
// then arms. Free lengths need the stations of all nodes, so no arm can be built while nodes are
// still being gathered.
RoadGraph build_road_graph(const std::vector<Polyline> &roads,
                           const std::vector<Crossing> &crossings) {
    std::map<std::uint64_t, SegmentTable> tables;
    std::map<std::uint64_t, const Polyline *> by_id;
    for (const Polyline &road : roads) {
        by_id[road.id] = &road; // a later road with the same id wins
        if (std::optional<SegmentTable> t = segment_table(road))
            tables[road.id] = std::move(*t);
        else
            tables.erase(road.id);
    }

    struct Node {
        Vec2 point;
        std::vector<Touch> touches;
    };
    std::vector<Node> nodes;
    for (const JunctionPoint &j : merge_crossing_points(crossings)) {
        if (j.kind == CrossingKind::Overlap)
            continue; // a shared stretch makes no node
        Node node{j.point, {}};
        auto touch = [&](std::uint64_t road, std::uint64_t segment, double fraction) {
            auto it = tables.find(road);
            if (it == tables.end())
                return;
            Touch t = normalised_touch(road, it->second, segment, fraction);
            // Crossings merged into one junction can name the same road place repeatedly, which
            // would double its arms. A road crossing itself keeps both touches, as their stations
            // differ.
            for (const Touch &o : node.touches)
                if (o.road == road && std::abs(o.station - t.station) < kSameStation)
                    return;
            node.touches.push_back(t);
        };
        for (std::size_t i : j.crossings) {
            const Crossing &c = crossings[i];
            touch(c.road_a, c.segment_a, c.t_a);
            touch(c.road_b, c.segment_b, c.t_b);
        }
        // A node is kept even if none of its roads has a table; it then ends up without arms.
        nodes.push_back(std::move(node));
    }

    std::map<std::uint64_t, std::vector<double>> stations;
    for (const Node &node : nodes)
        for (const Touch &t : node.touches)
            stations[t.road].push_back(t.station);
    for (auto &[road, list] : stations)
        std::stable_sort(list.begin(), list.end(), total_less);

    RoadGraph graph;
    graph.reserve(nodes.size());
    for (const Node &node : nodes) {
        GraphNode out;
        out.point = node.point;
        for (const Touch &t : node.touches) {
            const Polyline &road = *by_id.at(t.road);
            const std::vector<double> &list = stations.at(t.road);
            const std::vector<TableSegment> &segs = t.table->segments;
            // Exact comparison works because normalised_touch sets the end of an open road to
            // exactly 1, where nothing lies ahead.
            if (t.fraction != 1)
                out.arms.push_back(arm_along(road, segs[t.kept], false, free_ahead(t, list)));
            const TableSegment *behind = nullptr;
            // Inside a segment both arms use that segment. At its start the backward arm takes the
            // previous kept one, wrapping to the last on a closed road; the start of an open road
            // has none. Two roads crossing mid-segment thus give four arms.
            if (t.fraction > 0)
                behind = &segs[t.kept];
            else if (t.kept > 0)
                behind = &segs[t.kept - 1];
            else if (t.table->closed)
                behind = &segs.back();
            if (behind)
                out.arms.push_back(arm_along(road, *behind, true, free_behind(t, list)));
        }
        // Arms run by ascending atan2 angle; ties go to the lower road id, then forward before
        // backward, so the order doesn't depend on the order of the crossings.
        std::stable_sort(out.arms.begin(), out.arms.end(),
                         [](const GraphArm &a, const GraphArm &b) {
                             if (total_less(a.angle, b.angle))
                                 return true;
                             if (total_less(b.angle, a.angle))
                                 return false;
                             if (a.road != b.road)
                                 return a.road < b.road;
                             return !a.backward && b.backward;
                         });
        graph.push_back(std::move(out));
    }
    // Nodes are ordered by x, then y; those at equal points keep their merge order.
    std::stable_sort(graph.begin(), graph.end(), [](const GraphNode &a, const GraphNode &b) {
        if (total_less(a.point.x, b.point.x))
            return true;
        if (total_less(b.point.x, a.point.x))
            return false;
        return total_less(a.point.y, b.point.y);
    });
    return graph;
}

} // namespace velbase::geom
