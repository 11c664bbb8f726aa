// The road graph on small maps worked out by hand: arms, their angles, widths and free lengths,
// and the segment tables they are measured on.
#include "velbase/generate/roads/graph.h"

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

constexpr double pi = std::numbers::pi;

Polyline road(std::uint64_t id, std::vector<Vec2> points, bool closed = false) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.closed = closed;
    p.profile.strips = {{StripKind::LaneBoth, 7, 0, {}}};
    return p;
}

// The defaults match what road() builds, one 7 m strip without a median, so a case spells these
// two out only for the divided road.
struct Arm {
    std::uint64_t road;
    std::uint64_t segment;
    double angle;
    double free_length;
    // True when the arm runs against the road's point order, towards its start.
    bool backward;
    double width = 7;
    bool median = false;
};

struct Node {
    Vec2 point;
    std::vector<Arm> arms;
};

// Compares by position, so the expected order counts: arms by ascending angle, starting from -pi.
// The direction is checked against the cosine and sine of the expected angle, which ties the two
// fields together.
void expect_graph(const RoadGraph &got, const std::vector<Node> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        EXPECT_NEAR(got[n].point.x, want[n].point.x, 1e-12);
        EXPECT_NEAR(got[n].point.y, want[n].point.y, 1e-12);
        ASSERT_EQ(got[n].arms.size(), want[n].arms.size());
        for (std::size_t a = 0; a < got[n].arms.size(); ++a) {
            SCOPED_TRACE("arm " + std::to_string(a));
            const GraphArm &g = got[n].arms[a];
            const Arm &w = want[n].arms[a];
            EXPECT_EQ(g.road, w.road);
            EXPECT_EQ(g.segment, w.segment);
            EXPECT_NEAR(g.angle, w.angle, 1e-12);
            EXPECT_NEAR(g.direction.x, std::cos(w.angle), 1e-12);
            EXPECT_NEAR(g.direction.y, std::sin(w.angle), 1e-12);
            EXPECT_NEAR(g.free_length, w.free_length, 1e-9);
            EXPECT_EQ(g.backward, w.backward);
            EXPECT_EQ(g.width, w.width);
            EXPECT_EQ(g.median, w.median);
        }
    }
}

// A free length runs along the road to the next node, or to the road's end if there is none. On a
// loop crossed once, the next node is the same one, 400 m round. An arm that would have no length
// is left out, so a road ending at the node has just one.
TEST(GeomRoadGraph, SmallMaps) {
    Polyline divided = road(1, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    divided.overrides.assign(3, std::nullopt);
    // Copied first, so that only the strips differ from the road's own cross-section. The middle
    // segment becomes 3.5 + 1 + 3.5 = 8 m wide with a median; the crossing at x = 15 lies on it,
    // and its arms still run 15 m to the road's ends, through the plain segments.
    divided.overrides[1] = divided.profile;
    divided.overrides[1]->strips = {{StripKind::LaneForward, 3.5, 0, {}},
                                    {StripKind::Median, 1, 0.2, {}},
                                    {StripKind::LaneBackward, 3.5, 0, {}}};
    // Road 2 in the first-point case runs from (-5, -5) to (5, 5), so each of its arms from (0, 0)
    // is this long, about 7.07.
    const double half_diagonal = std::hypot(5.0, 5.0);
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<Node> want;
    };
    // A west-pointing backward arm is the negated (1, 0): its y is -0, so its angle is -pi.
    const Case cases[] = {
        {"two roads crossing in their middles",
         {road(1, {{-10, 0}, {10, 0}}), road(2, {{0, -10}, {0, 10}})},
         {{{0, 0},
           {{1, 0, -pi, 10, true},
            {2, 0, -pi / 2, 10, true},
            {1, 0, 0, 10, false},
            {2, 0, pi / 2, 10, false}}}}},
        {"T: B ends on A and has only its backward arm",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{4, 8}, {4, 0}})},
         {{{4, 0}, {{1, 0, -pi, 4, true}, {1, 0, 0, 6, false}, {2, 0, pi / 2, 8, true}}}}},
        {"two roads joined end to end",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{10, 0}, {10, 10}})},
         {{{10, 0}, {{1, 0, -pi, 10, true}, {2, 0, pi / 2, 10, false}}}}},
        {"two crossings 40 m apart face each other",
         {road(1, {{0, 0}, {100, 0}}), road(2, {{30, -10}, {30, 10}}),
          road(3, {{70, -10}, {70, 10}})},
         {{{30, 0},
           {{1, 0, -pi, 30, true},
            {2, 0, -pi / 2, 10, true},
            {1, 0, 0, 40, false},
            {2, 0, pi / 2, 10, false}}},
          {{70, 0},
           {{1, 0, -pi, 40, true},
            {3, 0, -pi / 2, 10, true},
            {1, 0, 0, 30, false},
            {3, 0, pi / 2, 10, false}}}}},
        {"a closed loop crossed once runs round the loop both ways",
         {road(1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true), road(2, {{50, -10}, {50, 10}})},
         {{{50, 0},
           {{1, 0, -pi, 400, true},
            {2, 0, -pi / 2, 10, true},
            {1, 0, 0, 400, false},
            {2, 0, pi / 2, 10, false}}}}},
        {"a closed loop crossed at its first point: the closing segment leads back",
         {road(1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true), road(2, {{-5, -5}, {5, 5}})},
         {{{0, 0},
           {{2, 0, -3 * pi / 4, half_diagonal, true},
            {1, 0, 0, 400, false},
            {2, 0, pi / 4, half_diagonal, false},
            {1, 3, pi / 2, 400, true}}}}},
        {"a crossing at an inner vertex: one touch, the backward arm on the previous segment",
         {road(1, {{0, 0}, {10, 0}, {20, 0}}), road(2, {{10, -10}, {10, 10}})},
         {{{10, 0},
           {{1, 0, -pi, 10, true},
            {2, 0, -pi / 2, 10, true},
            {1, 1, 0, 10, false},
            {2, 0, pi / 2, 10, false}}}}},
        {"width and median from the segment's own cross-section",
         {divided, road(2, {{15, -5}, {15, 5}})},
         {{{15, 0},
           {{1, 1, -pi, 15, true, 8, true},
            {2, 0, -pi / 2, 5, true},
            {1, 1, 0, 15, false, 8, true},
            {2, 0, pi / 2, 5, false}}}}},
        {"roads overlapping along a stretch make no node",
         {road(1, {{0, 0}, {50, 0}}), road(2, {{30, 0}, {80, 0}})},
         {}},
        {"no crossings, no nodes", {road(1, {{0, 0}, {50, 0}}), road(2, {{0, 10}, {50, 10}})}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_graph(build_road_graph(c.roads, find_crossings(c.roads)), c.want);
    }
}

// The per-frame junction chain on one small map: a main street with an X and a T, a bridge over
// it, and a side road running alongside it 5 m away.
TEST(GeomRoadGraph, SmallMapThroughTheJunctionChain) {
    // The bridge passes over the main street at (20, 0), 6 m up, so that place must yield no
    // crossing and no node. It also comes within 5 m of road 5 without an overlap, because of the
    // same height.
    Polyline bridge = road(4, {{20, -30}, {20, 30}});
    bridge.profile.level = level::Bridge{6};
    const std::vector<Polyline> roads = {
        road(1, {{0, 0}, {100, 0}}), road(2, {{50, -50}, {50, 50}}), road(3, {{80, 0}, {80, 40}}),
        bridge, road(5, {{0, -5}, {15, -5}})};
    std::vector<Crossing> crossings = find_crossings(roads);
    ASSERT_EQ(crossings.size(), 2u);
    EXPECT_EQ(std::tuple(crossings[0].road_b, crossings[0].kind),
              std::tuple(2u, CrossingKind::Cross));
    EXPECT_EQ(std::tuple(crossings[1].road_b, crossings[1].kind),
              std::tuple(3u, CrossingKind::Meet));

    std::vector<JunctionPoint> points = merge_crossing_points(crossings);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].point, (Vec2{50, 0}));
    EXPECT_EQ(points[0].roads, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(points[1].point, (Vec2{80, 0}));
    EXPECT_EQ(points[1].kind, CrossingKind::Meet);

    // The strips are 7 m wide, so centre lines closer than 7 m overlap; these are 5 m apart, and
    // the point reported lies halfway between them.
    EXPECT_EQ(find_strip_overlaps(roads, crossings),
              (std::vector<StripOverlap>{{{0, -2.5}, 1, 5, 5}}));

    // Road 1's backward arm at (50, 0) is 50 m long: it runs under the bridge to the road's start,
    // as no node splits it at x = 20. Between the two nodes both arms are 30 m.
    expect_graph(
        build_road_graph(roads, crossings),
        {{{50, 0},
          {{1, 0, -pi, 50, true},
           {2, 0, -pi / 2, 50, true},
           {1, 0, 0, 30, false},
           {2, 0, pi / 2, 50, false}}},
         {{80, 0}, {{1, 0, -pi, 30, true}, {1, 0, 0, 20, false}, {3, 0, pi / 2, 40, false}}}});
}

TEST(GeomRoadGraph, RoadsWithoutTableTakeNoPart) {
    // road 3's points lie within 1e-6 m of each other; its crossing keeps only road 1's arms
    std::vector<Polyline> roads = {road(1, {{0, 0}, {10, 0}}),
                                   road(3, {{5, 0}, {5, 5e-7}, {5, 0}})};
    // Filled in by hand, because road 3 shrinks to one point on the millimetre grid and has no
    // segment there that could cross anything.
    Crossing c;
    c.kind = CrossingKind::Meet;
    c.road_a = 1;
    c.t_a = 0.5;
    c.road_b = 3;
    c.segment_b = 1;
    c.t_b = 0.5;
    c.point = {5, 0};
    expect_graph(build_road_graph(roads, {c}),
                 {{{5, 0}, {{1, 0, -pi, 5, true}, {1, 0, 0, 5, false}}}});
    // a crossing of two such roads leaves a node without arms
    c.road_a = 3;
    // The node is kept with its point rather than dropped, so a reader of the graph must expect an
    // empty arm list.
    expect_graph(build_road_graph(roads, {c}), {{{5, 0}, {}}});
}

// An entry holds the segment's index, unit direction, start station and length. A segment that is
// left out adds nothing to the stations: in the short-segment case entry 1 starts at 0 and the
// total is 2 - 5e-7. The loop's closing segment goes from (4, 3) back to (0, 0), so it is 5 long
// with direction (-0.8, -0.6), starting at 4 + 3 = 7.
TEST(GeomSegmentTable, KeptSegmentsAndStations) {
    struct Case {
        const char *name;
        Polyline road;
        std::optional<SegmentTable> want;
    };
    const Case cases[] = {
        {"open road", road(5, {{0, 0}, {3, 4}, {3, 10}}),
         SegmentTable{5, {{0, {0.6, 0.8}, 0, 5}, {1, {0, 1}, 5, 6}}, 11, false}},
        {"segments shorter than 1e-6 m are left out", road(5, {{0, 0}, {0, 5e-7}, {0, 2}}),
         SegmentTable{5, {{1, {0, 1}, 0, 2 - 5e-7}}, 2 - 5e-7, false}},
        {"closed road runs back to its first point", road(5, {{0, 0}, {4, 0}, {4, 3}}, true),
         SegmentTable{
             5, {{0, {1, 0}, 0, 4}, {1, {0, 1}, 4, 3}, {2, {-0.8, -0.6}, 7, 5}}, 12, true}},
        {"closed road of two points is open", road(5, {{0, 0}, {4, 0}}, true),
         SegmentTable{5, {{0, {1, 0}, 0, 4}}, 4, false}},
        {"all points within 1e-6 m", road(5, {{1, 1}, {1, 1 + 5e-7}}), std::nullopt},
        {"one point", road(5, {{1, 1}}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segment_table(c.road), c.want);
    }
}

} // namespace
} // namespace velbase::geom
