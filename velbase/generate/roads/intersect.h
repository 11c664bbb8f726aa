// Where roads meet at grade: road segments on an integer millimetre grid, their exact
// intersections, the crossing search, junction points merged from crossings, and the pairs of
// roads whose strips overlap although their centre lines never meet.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/elevation.h"

namespace velbase::geom {

// A plan point in whole millimetres.
struct MillimetrePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const MillimetrePoint &) const = default;
};

// One non-degenerate road segment on the millimetre grid, built for one search.
struct MillimetreSegment {
    std::uint64_t road_id = 0;
    std::uint64_t road_index = 0;    // position of the road in the list handed in
    std::uint64_t segment = 0;       // document segment (the last of a run of equal points)
    std::uint64_t ordinal = 0;       // position among this road's millimetre segments
    std::uint64_t segment_count = 0; // millimetre segments of this road
    MillimetrePoint start;
    MillimetrePoint end;
    bool closed_road = false;
    bool operator==(const MillimetreSegment &) const = default;
};

namespace segment_intersection {
struct None {
    bool operator==(const None &) const = default;
};
// The segments cross at an inner point, in millimetres.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};
// An end point of one segment lies on the other, within the snap distance.
struct Touch {
    MillimetrePoint at;
    bool operator==(const Touch &) const = default;
};
// The segments lie on one line and share a stretch longer than a point.
struct Shared {
    MillimetrePoint start;
    MillimetrePoint end;
    bool operator==(const Shared &) const = default;
};
} // namespace segment_intersection
using SegmentIntersection = std::variant<segment_intersection::None, segment_intersection::Point,
                                         segment_intersection::Touch, segment_intersection::Shared>;

enum class CrossingKind : std::uint8_t { Cross, Meet, Overlap };

// One meeting of two road segments at grade.
struct Crossing {
    std::optional<std::pair<Vec2, Vec2>> overlap; // the shared stretch, only for Overlap
    std::uint64_t road_a = 0;
    std::uint64_t segment_a = 0;
    double t_a = 0;
    std::uint64_t road_b = 0;
    std::uint64_t segment_b = 0;
    double t_b = 0;
    Vec2 point;
    CrossingKind kind = CrossingKind::Cross;
    bool operator==(const Crossing &) const = default;
};

// Crossings merged by place; `crossings` index the list it was made from.
struct JunctionPoint {
    std::optional<std::pair<Vec2, Vec2>> overlap;
    std::vector<std::uint64_t> roads; // ascending, without repeats
    Vec2 point;
    CrossingKind kind = CrossingKind::Cross;
    std::vector<std::size_t> crossings; // ascending
    bool operator==(const JunctionPoint &) const = default;
};

// Two at-grade roads whose strips overlap without their centre lines meeting.
struct StripOverlap {
    Vec2 point;               // halfway between the closest points of the two centre lines
    std::uint64_t road_a = 0; // the smaller id
    std::uint64_t road_b = 0;
    double distance = 0;
    bool operator==(const StripOverlap &) const = default;
};

// What a pair search did, for the benchmarks and the tests of its index.
struct PairSearchStats {
    std::uint64_t segments = 0;
    std::uint64_t pairs_tested = 0; // candidate pairs handed to the pair test (for the strip
                                    // overlaps, only those of two different roads)
    std::uint64_t cell_entries = 0; // segment entries in the index cells
};

std::vector<MillimetreSegment> millimetre_segments(const std::vector<Polyline> &roads);
SegmentIntersection intersect_segments_mm(MillimetrePoint a, MillimetrePoint b, MillimetrePoint c,
                                          MillimetrePoint d);
std::optional<Crossing> crossing_of_segments(const MillimetreSegment &s, const MillimetreSegment &u,
                                             const VerticalProfile &profile_s,
                                             const VerticalProfile &profile_u);
// Sorted by (road_a, segment_a, road_b, segment_b, kind).
std::vector<Crossing> find_crossings(const std::vector<Polyline> &roads,
                                     PairSearchStats *stats = nullptr);
// The crossings of `road` with the map's roads, `road` always first; a map road with the same
// id is its stored version and is skipped.
std::vector<Crossing> crossings_with_road(const std::vector<Polyline> &roads, const Polyline &road);
// What `find_crossings` gives for `roads`, from its answer for roads that differed only in
// the flagged ones (by position): only the pairs that involve a flagged road are tested again.
std::vector<Crossing> refresh_crossings(const std::vector<Polyline> &roads,
                                        std::vector<Crossing> earlier,
                                        const std::vector<char> &changed);
// Overlaps first, each on its own, then the crossings within 5 mm of each other merged.
std::vector<JunctionPoint> merge_crossing_points(const std::vector<Crossing> &crossings);
// One record per road pair, ascending by (road_a, road_b).
std::vector<StripOverlap> find_strip_overlaps(const std::vector<Polyline> &roads,
                                              const std::vector<Crossing> &crossings,
                                              PairSearchStats *stats = nullptr);

} // namespace velbase::geom
