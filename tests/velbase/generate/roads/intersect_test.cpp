// Millimetre segments, exact segment intersection, the crossing search, junction points and
// strip overlaps, on small maps worked out by hand, generated maps checked against every pair,
// and odd documents.
#include "velbase/generate/roads/intersect.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/generate/roads/graph.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

using Mm = MillimetrePoint;

Polyline road(std::uint64_t id, std::vector<Vec2> points, double width = 7, bool closed = false) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.closed = closed;
    p.profile.strips = {{StripKind::LaneBoth, width, 0, {}}};
    return p;
}

// Works on a copy and sets only the road's own level, so segments with an override keep theirs.
Polyline raised(Polyline p, double height) {
    p.profile.level = level::Bridge{height};
    return p;
}

// A road along x = 0 from y = -300 to 300 with a 6 m bridge over y in [-100, 100] and its ramps.
Polyline bridged(std::uint64_t id) {
    // The ramps fall 0.06 m per metre: 60 m from the bridge, at y = -160, the road is 6 - 3.6 =
    // 2.4 m up, and at y = -140 it is 3.6 m up. The two lie on either side of the 3 m limit for
    // meeting.
    Polyline p = road(id, {{0, -300}, {0, -100}, {0, 100}, {0, 300}});
    p.overrides = {std::nullopt, p.profile, std::nullopt};
    p.overrides[1]->level = level::Bridge{6};
    return p;
}

Crossing crossing(CrossingKind kind, std::uint64_t road_a, std::uint64_t segment_a, double t_a,
                  std::uint64_t road_b, std::uint64_t segment_b, double t_b, Vec2 point) {
    Crossing c;
    c.kind = kind;
    c.road_a = road_a;
    c.segment_a = segment_a;
    c.t_a = t_a;
    c.road_b = road_b;
    c.segment_b = segment_b;
    c.t_b = t_b;
    c.point = point;
    return c;
}

// Both parameters belong to the middle of the shared stretch. For (30, 0) to (50, 0) that is x =
// 40, so 0.8 on a road from 0 to 50 and 0.2 on one from 30 to 80.
Crossing shared(std::uint64_t road_a, std::uint64_t segment_a, double t_a, std::uint64_t road_b,
                std::uint64_t segment_b, double t_b, Vec2 from, Vec2 to) {
    Crossing c = crossing(CrossingKind::Overlap, road_a, segment_a, t_a, road_b, segment_b, t_b,
                          (from + to) * 0.5);
    c.overlap = std::pair{from, to};
    return c;
}

// The order counts too. Ids, segments and the ends of a shared stretch must match exactly, while
// parameters and points get a tolerance for the divisions behind them.
void expect_crossings(const std::vector<Crossing> &got, const std::vector<Crossing> &want,
                      const std::string &name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(name + " #" + std::to_string(i));
        const Crossing &g = got[i], &w = want[i];
        EXPECT_EQ(g.kind, w.kind);
        EXPECT_EQ(std::tuple(g.road_a, g.segment_a, g.road_b, g.segment_b),
                  std::tuple(w.road_a, w.segment_a, w.road_b, w.segment_b));
        EXPECT_NEAR(g.t_a, w.t_a, 1e-12);
        EXPECT_NEAR(g.t_b, w.t_b, 1e-12);
        EXPECT_NEAR(g.point.x, w.point.x, 1e-12);
        EXPECT_NEAR(g.point.y, w.point.y, 1e-12);
        EXPECT_EQ(g.overlap, w.overlap);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(GeomMillimetreSegments, CollapseRepeatsAndCloseLoops) {
    struct Seg {
        std::uint64_t segment;
        Mm start, end;
    };
    struct Case {
        const char *name;
        Polyline road;
        std::vector<Seg> want;
    };
    // Neighbouring points that round to the same millimetre count as one. In the first case points
    // 2, 3 and 4 all become (1000, 0), and the segment leaving them is number 4, because it starts
    // at the last of them. Saturating at 2^61 keeps the difference of two coordinates within 2^62,
    // which still fits 64 bits.
    const Case cases[] = {
        {"repeated points take the index of the last repeat",
         road(1, {{0, 0}, {0, 0}, {1, 0}, {1, 0.0004}, {1, 0}, {2, 0}}),
         {{1, {0, 0}, {1000, 0}}, {4, {1000, 0}, {2000, 0}}}},
        {"halves round away from zero",
         road(1, {{0.0005, -0.0005}, {-0.0015, 0.0025}}),
         {{0, {1, -1}, {-2, 3}}}},
        {"closed road whose last point repeats its first has no zero-length closing segment",
         road(1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 7, true),
         {{0, {0, 0}, {1000, 0}},
          {1, {1000, 0}, {1000, 1000}},
          {2, {1000, 1000}, {0, 1000}},
          {3, {0, 1000}, {0, 0}}}},
        {"closed road of three points closes with its last point's index",
         road(1, {{0, 0}, {1, 0}, {1, 1}}, 7, true),
         {{0, {0, 0}, {1000, 0}}, {1, {1000, 0}, {1000, 1000}}, {2, {1000, 1000}, {0, 0}}}},
        {"closed road of two distinct points has one segment",
         road(1, {{0, 0}, {1, 0}, {0, 0}}, 7, true),
         {{0, {0, 0}, {1000, 0}}}},
        {"points within one millimetre leave no segment",
         road(1, {{3, 3}, {3.0001, 3}, {3, 3.0002}}),
         {}},
        {"coordinates beyond the grid saturate",
         road(1, {{-1e300, 0}, {1e300, 0}}),
         {{0, {-(std::int64_t{1} << 61), 0}, {std::int64_t{1} << 61, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A road is put in front so that the tested one has index 1: an index or ordinal counted
        // wrongly across roads would show. Its one segment is got[0], so the case's own start at
        // got[1].
        std::vector<MillimetreSegment> got =
            millimetre_segments({road(9, {{5, 5}, {6, 5}}), c.road});
        ASSERT_EQ(got.size(), 1 + c.want.size());
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            const MillimetreSegment &s = got[1 + k];
            EXPECT_EQ(s.segment, c.want[k].segment);
            EXPECT_EQ(s.start, c.want[k].start);
            EXPECT_EQ(s.end, c.want[k].end);
            // The ordinal counts kept segments and restarts for each road, unlike the segment
            // index: segments 1 and 4 of the first case have ordinals 0 and 1.
            EXPECT_EQ(s.ordinal, k);
            EXPECT_EQ(s.segment_count, c.want.size());
            EXPECT_EQ(s.road_index, 1u);
            EXPECT_EQ(s.road_id, 1u);
            EXPECT_EQ(s.closed_road, c.road.closed);
        }
    }
}

// An end within 2 mm of the other segment counts as touching, and the touch point is that end
// itself, not its foot on the line: (5000, 2) stays (5000, 2). Stopping 3 mm before the line gives
// nothing, and reaching 3 mm past it gives a true crossing at (5000, 0).
TEST(GeomIntersectSegmentsMm, ExactCases) {
    using namespace segment_intersection;
    // The bound at which coordinates saturate. Differences reach 2^62 and products of two of them
    // 2^124, so exact arithmetic on these cases needs more than 64 bits.
    constexpr std::int64_t big = std::int64_t{1} << 61;
    struct Case {
        const char *name;
        Mm a, b, c, d;
        SegmentIntersection want;
    };
    const Case cases[] = {
        {"X crossing", {-10000, 0}, {10000, 0}, {0, -10000}, {0, 10000}, Point{0, 0}},
        {"skew crossing", {0, 0}, {4000, 2000}, {0, 2000}, {4000, 0}, Point{2000, 1000}},
        {"T: an end on the other segment",
         {0, 0},
         {10000, 0},
         {5000, 0},
         {5000, 8000},
         Touch{{5000, 0}}},
        {"end 2 mm off the line snaps",
         {0, 0},
         {10000, 0},
         {5000, 2},
         {5000, 8000},
         Touch{{5000, 2}}},
        {"end 3 mm off the line does not", {0, 0}, {10000, 0}, {5000, 3}, {5000, 8000}, None{}},
        {"end 3 mm past the line truly crosses",
         {0, 0},
         {10000, 0},
         {5000, -3},
         {5000, 8000},
         Point{5000, 0}},
        {"ends 1 mm apart diagonally snap",
         {0, 0},
         {10000, 0},
         {10001, 1},
         {20000, 5000},
         Touch{{10001, 1}}},
        {"first segment's end on the second",
         {0, 0},
         {5000, 0},
         {5000, -4000},
         {5000, 4000},
         Touch{{5000, 0}}},
        {"collinear sharing a stretch, later start to earlier end",
         {0, 0},
         {50000, 0},
         {80000, 0},
         {30000, 0},
         Shared{{30000, 0}, {50000, 0}}},
        {"collinear along y", {7, 0}, {7, 100}, {7, 50}, {7, -30}, Shared{{7, 0}, {7, 50}}},
        {"collinear, one common end point", {0, 0}, {100, 0}, {100, 0}, {300, 0}, Touch{{100, 0}}},
        {"collinear, 1 mm apart end to end snaps",
         {0, 0},
         {100, 0},
         {101, 0},
         {300, 0},
         Touch{{101, 0}}},
        {"collinear, 10 mm apart", {0, 0}, {100, 0}, {110, 0}, {300, 0}, None{}},
        {"parallel", {0, 0}, {100, 0}, {0, 10}, {100, 10}, None{}},
        {"crossing at 1e8 m",
         {100000000000, 100000000000},
         {100000010000, 100000010000},
         {100000000000, 100000010000},
         {100000010000, 100000000000},
         Point{100000005000, 100000005000}},
        {"crossing at the edge of the grid",
         {-big, -big},
         {big, big},
         {-big, big},
         {big, -big},
         Point{0, 0}},
        {"far from a segment at the edge of the grid",
         {-big, -big},
         {big, big},
         {-big, big},
         {-big + 1000, big},
         None{}},
        {"near a segment at the edge of the grid",
         {-big, -big},
         {big, big},
         {1, 2},
         {0, big},
         Touch{{1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersect_segments_mm(c.a, c.b, c.c, c.d), c.want);
    }
}

// Roads cross only where they are less than 3 m apart in height at the place itself, which is why
// a position on a ramp matters. In these cases a road's end at the place gives Meet, otherwise the
// kind is Cross. The road listed first becomes road_a whatever the ids: in the sorting case road 3
// comes before roads 1 and 2.
TEST(GeomFindCrossings, SmallMaps) {
    using K = CrossingKind;
    Polyline loop = road(1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 7, true);
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<Crossing> want;
    };
    // Neighbouring segments share a vertex, which is no crossing, but a real shared stretch
    // between them is reported. The road doubling back covers x = 5 to 10 twice; the middle, 7.5,
    // is at 0.75 of the first segment and halfway along the second.
    const Case cases[] = {
        {"X of two at-grade roads",
         {road(1, {{-10, 0}, {10, 0}}), road(2, {{0, -10}, {0, 10}})},
         {crossing(K::Cross, 1, 0, 0.5, 2, 0, 0.5, {0, 0})}},
        {"T: an end on the side of another",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{4, 8}, {4, 0}})},
         {crossing(K::Meet, 1, 0, 0.4, 2, 0, 1, {4, 0})}},
        {"ends within the snap distance",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{10.001, 0.001}, {20, 5}})},
         {crossing(K::Meet, 1, 0, 1, 2, 0, 0, {10.001, 0.001})}},
        {"end 2 mm from the centre line",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{5, 0.002}, {5, 10}})},
         {crossing(K::Meet, 1, 0, 0.5, 2, 0, 0, {5, 0.002})}},
        {"end 3 mm from the centre line",
         {road(1, {{0, 0}, {10, 0}}), road(2, {{5, 0.003}, {5, 10}})},
         {}},
        {"a road over another on a 6 m bridge",
         {road(1, {{-10, 0}, {10, 0}}), raised(road(2, {{0, -10}, {0, 10}}), 6)},
         {}},
        {"2.9 m apart still meet",
         {road(1, {{-10, 0}, {10, 0}}), raised(road(2, {{0, -10}, {0, 10}}), 2.9)},
         {crossing(K::Cross, 1, 0, 0.5, 2, 0, 0.5, {0, 0})}},
        {"crossing a ramp 2.4 m up",
         {road(1, {{-10, -160}, {10, -160}}), bridged(2)},
         {crossing(K::Cross, 1, 0, 0.5, 2, 0, 0.7, {0, -160})}},
        {"crossing a ramp 3.6 m up", {road(1, {{-10, -140}, {10, -140}}), bridged(2)}, {}},
        {"collinear roads sharing 20 m",
         {road(1, {{0, 0}, {50, 0}}), road(2, {{30, 0}, {80, 0}})},
         {shared(1, 0, 0.8, 2, 0, 0.2, {30, 0}, {50, 0})}},
        {"figure-eight crosses itself",
         {road(1, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 7, true)},
         {crossing(K::Cross, 1, 0, 0.5, 1, 2, 0.5, {5, 5})}},
        {"open road crossing itself",
         {road(1, {{0, 0}, {10, 10}, {10, 0}, {0, 10}})},
         {crossing(K::Cross, 1, 0, 0.5, 1, 2, 0.5, {5, 5})}},
        {"closed loop reports neither its vertices nor its closing point", {loop}, {}},
        {"road doubling back on itself",
         {road(1, {{0, 0}, {10, 0}, {5, 0}})},
         {shared(1, 0, 0.75, 1, 1, 0.5, {5, 0}, {10, 0})}},
        {"sorted by road, segment, road, segment",
         {road(3, {{0, 0}, {10, 0}, {20, 0}}), road(1, {{15, -5}, {15, 5}}),
          road(2, {{5, -5}, {5, 5}})},
         {crossing(K::Cross, 3, 0, 0.5, 2, 0, 0.5, {5, 0}),
          crossing(K::Cross, 3, 1, 0.5, 1, 0, 0.5, {15, 0})}},
    };
    for (const Case &c : cases)
        expect_crossings(find_crossings(c.roads), c.want, c.name);
}

TEST(GeomCrossingsWithRoad, DrawnRoadAgainstTheMap) {
    using K = CrossingKind;
    // The drawn road and road 1 are both first in their own lists. Comparing them by index alone
    // would take them for one road and drop the meeting at (10, 0), between segment 0 and segment
    // 1, as a touch of neighbours.
    const std::vector<Polyline> map = {
        road(1, {{10, 10}, {10, 5}, {10, -5}}), // at index 0, as the drawn road is alone
        road(2, {{-10, 3}, {30, 3}}),
        road(3, {{0, 0}, {20, 0}}), // the stored version of the road being edited
    };
    struct Case {
        const char *name;
        Polyline drawn;
        std::vector<Crossing> want;
    };
    // In the second case the stored road 3 would be crossed at (2, 0), but it has the drawn road's
    // id. What remains is road 2 at y = 3, met halfway up the drawn road and 12 of 40 m along its
    // own length: 0.3.
    const Case cases[] = {
        {"drawn road first; no rule for neighbouring segments of one road",
         road(9, {{0, 0}, {10, 0}}),
         {crossing(K::Meet, 9, 0, 1, 1, 1, 0.5, {10, 0}),
          shared(9, 0, 0.5, 3, 0, 0.25, {0, 0}, {10, 0})}},
        {"the stored version of an edited road is ignored",
         road(3, {{2, -2}, {2, 8}}),
         {crossing(K::Cross, 3, 0, 0.5, 2, 0, 0.3, {2, 3})}},
    };
    for (const Case &c : cases)
        expect_crossings(crossings_with_road(map, c.drawn), c.want, c.name);
}

TEST(GeomMergeCrossingPoints, MergesWithin5mm) {
    using K = CrossingKind;
    // Segments and parameters are fillers; the expectations speak only of kind, ids and point.
    auto at = [](K kind, std::uint64_t a, std::uint64_t b, double x, double y) {
        return crossing(kind, a, 0, 0.5, b, 0, 0.5, {x, y});
    };
    struct Want {
        Vec2 point;
        std::vector<std::uint64_t> roads;
        K kind;
        std::vector<std::size_t> crossings;
    };
    struct Case {
        const char *name;
        std::vector<Crossing> crossings;
        std::vector<Want> want;
    };
    // Nearness carries over from one point to the next, so a chain can grow longer than 5 mm. It
    // is a true distance: 4 mm in x and in y is 5.66 mm and stays apart. One Cross among the
    // members makes the whole junction a Cross. Overlaps keep their input order and do not merge
    // even with a crossing 1 mm from their middle.
    const Case cases[] = {
        {"one X", {at(K::Cross, 2, 1, 0, 0)}, {{{0, 0}, {1, 2}, K::Cross, {0}}}},
        {"4 mm apart merge at their mean",
         {at(K::Cross, 1, 2, 10, 5), at(K::Meet, 1, 3, 10.004, 5)},
         {{{10.002, 5}, {1, 2, 3}, K::Cross, {0, 1}}}},
        {"6 mm apart stay apart",
         {at(K::Meet, 1, 2, 10.006, 5), at(K::Meet, 1, 3, 10, 5)},
         {{{10, 5}, {1, 3}, K::Meet, {1}}, {{10.006, 5}, {1, 2}, K::Meet, {0}}}},
        {"a chain of 4 mm steps merges although its ends are 8 mm apart",
         {at(K::Cross, 1, 2, 0, 0), at(K::Cross, 3, 4, 0, 0.008), at(K::Cross, 5, 6, 0, 0.004)},
         {{{0, 0.004}, {1, 2, 3, 4, 5, 6}, K::Cross, {0, 1, 2}}}},
        {"within 5 mm in x and in y but farther apart",
         {at(K::Cross, 1, 2, 0, 0), at(K::Cross, 1, 3, 0.004, 0.004)},
         {{{0, 0}, {1, 2}, K::Cross, {0}}, {{0.004, 0.004}, {1, 3}, K::Cross, {1}}}},
        {"three roads in one point, all meets",
         {at(K::Meet, 1, 2, 3, 3), at(K::Meet, 1, 3, 3, 3), at(K::Meet, 2, 3, 3, 3)},
         {{{3, 3}, {1, 2, 3}, K::Meet, {0, 1, 2}}}},
        {"three roads in one point, one crossing",
         {at(K::Meet, 1, 2, 3, 3), at(K::Cross, 1, 3, 3, 3), at(K::Meet, 2, 3, 3, 3)},
         {{{3, 3}, {1, 2, 3}, K::Cross, {0, 1, 2}}}},
        {"overlaps stay on their own and come first",
         {at(K::Cross, 4, 1, 20.001, 0), shared(1, 0, 0.5, 2, 0, 0.5, {10, 0}, {30, 0}),
          shared(3, 0, 0.5, 3, 2, 0.5, {-1, 0}, {1, 0})},
         {{{20, 0}, {1, 2}, K::Overlap, {1}},
          {{0, 0}, {3}, K::Overlap, {2}},
          {{20.001, 0}, {1, 4}, K::Cross, {0}}}},
        {"sorted by x, then y",
         {at(K::Cross, 1, 2, 5, 9), at(K::Cross, 1, 3, 5, -9), at(K::Cross, 1, 4, -5, 0)},
         {{{-5, 0}, {1, 4}, K::Cross, {2}},
          {{5, -9}, {1, 3}, K::Cross, {1}},
          {{5, 9}, {1, 2}, K::Cross, {0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JunctionPoint> got = merge_crossing_points(c.crossings);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].point.x, c.want[i].point.x, 1e-12);
            EXPECT_NEAR(got[i].point.y, c.want[i].point.y, 1e-12);
            EXPECT_EQ(got[i].roads, c.want[i].roads);
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].crossings, c.want[i].crossings);
            EXPECT_EQ(got[i].overlap.has_value(), c.want[i].kind == K::Overlap);
        }
    }
}

// Roads overlap when their centre lines are closer than half the sum of their widths: 7 m for two
// 7 m roads, so 5 m counts and exactly 7 m does not. Of equally close places the first is
// expected, for the parallel roads at x = 0.
TEST(GeomFindStripOverlaps, RoadsThatMergeWithoutMeeting) {
    Polyline wide = road(1, {{0, 0}, {100, 0}, {200, 0}}, 2);
    // The 12 m segment lies from x = 100 on, yet the overlap is expected at x = 0: the widest part
    // sets the limit for the road as a whole, (12 + 2) / 2 = 7, and 6.5 is below that. Without the
    // override the limit is 2.
    wide.overrides = {std::nullopt, wide.profile};
    wide.overrides[1]->strips[0].width = 12;
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<StripOverlap> want;
    };
    const Case cases[] = {
        {"parallel roads 5 m apart, 7 m wide",
         {road(1, {{0, 0}, {100, 0}}), road(2, {{0, 5}, {100, 5}})},
         {{{0, 2.5}, 1, 2, 5}}},
        {"ids ascending whatever the road order",
         {road(7, {{0, 5}, {100, 5}}), road(3, {{0, 0}, {100, 0}})},
         {{{0, 2.5}, 3, 7, 5}}},
        {"joined by a crossing further on",
         {road(1, {{0, 0}, {200, 0}}), road(2, {{0, 5}, {100, 5}, {110, -5}})},
         {}},
        {"one of them 3 m higher",
         {road(1, {{0, 0}, {100, 0}}), raised(road(2, {{0, 5}, {100, 5}}), 3)},
         {}},
        {"just out of reach", {road(1, {{0, 0}, {100, 0}}), road(2, {{0, 7}, {100, 7}})}, {}},
        {"the closest of several segment pairs",
         {road(1, {{0, 0}, {50, 0}, {100, 0}}), road(2, {{0, 6}, {50, 4}, {100, 6}})},
         {{{50, 2}, 1, 2, 4}}},
        {"the widest override counts along the whole road",
         {wide, road(2, {{0, 6.5}, {100, 6.5}}, 2)},
         {{{0, 3.25}, 1, 2, 6.5}}},
        {"without the override it is narrow",
         {road(1, {{0, 0}, {100, 0}, {200, 0}}, 2), road(2, {{0, 6.5}, {100, 6.5}}, 2)},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_strip_overlaps(c.roads, find_crossings(c.roads)), c.want);
    }
}

// ---------------------------------------------------------------------------------------------
// The index finds exactly what testing every pair finds.

std::vector<Crossing> crossings_of_every_pair(const std::vector<Polyline> &roads) {
    // Runs crossing_of_segments on each near pair without an index, so a difference from the
    // search points at how pairs are chosen or sorted.
    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    std::vector<VerticalProfile> profiles;
    for (const Polyline &r : roads)
        profiles.push_back(road_vertical_profile(r));
    std::vector<Crossing> out;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // Starting at i + 1 takes each pair once and passes the segment of the road listed earlier
        // first.
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            const MillimetreSegment &s = segs[i], &u = segs[j];
            // The larger of the two minima less the smaller of the two maxima is the gap between
            // the boxes on that axis, negative where they overlap. For x from 0 to 10 and 13 to 20
            // it is 13 - 10 = 3, more than the 2 mm within which ends snap, so the pair is
            // skipped.
            if (std::max(std::min(s.start.x, s.end.x), std::min(u.start.x, u.end.x)) -
                        std::min(std::max(s.start.x, s.end.x), std::max(u.start.x, u.end.x)) >
                    2 ||
                std::max(std::min(s.start.y, s.end.y), std::min(u.start.y, u.end.y)) -
                        std::min(std::max(s.start.y, s.end.y), std::max(u.start.y, u.end.y)) >
                    2)
                continue;
            if (auto c = crossing_of_segments(s, u, profiles[s.road_index], profiles[u.road_index]))
                out.push_back(*c);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Crossing &a, const Crossing &b) {
        return std::tuple(a.road_a, a.segment_a, a.road_b, a.segment_b, a.kind) <
               std::tuple(b.road_a, b.segment_a, b.road_b, b.segment_b, b.kind);
    });
    return out;
}

// Adds up the strips of one cross-section at a time and takes the largest sum, so a wide override
// sets the width for the whole road.
double widest(const Polyline &r) {
    auto sum = [](const Profile &p) {
        double w = 0;
        for (const Strip &s : p.strips)
            w += s.width;
        return w;
    };
    double w = sum(r.profile);
    for (const auto &o : r.overrides)
        if (o)
            w = std::max(w, sum(*o));
    return w;
}

// The overlap rule applied to every pair of segments.
std::vector<StripOverlap> overlaps_of_every_pair(const std::vector<Polyline> &roads,
                                                 const std::vector<Crossing> &crossings) {
    // Holds id pairs with the smaller id first, as the key below does. One crossing anywhere frees
    // the two roads from overlaps along their whole length.
    std::set<std::pair<std::uint64_t, std::uint64_t>> meet;
    for (const Crossing &c : crossings)
        meet.insert({std::min(c.road_a, c.road_b), std::max(c.road_a, c.road_b)});
    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    std::vector<VerticalProfile> profiles;
    for (const Polyline &r : roads)
        profiles.push_back(road_vertical_profile(r));
    std::map<std::pair<std::uint64_t, std::uint64_t>, StripOverlap> found;
    auto m = [](Mm p) { return Vec2{p.x / 1000.0, p.y / 1000.0}; };
    for (std::size_t i = 0; i < segs.size(); ++i) {
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            const MillimetreSegment &s = segs[i], &u = segs[j];
            std::pair key{std::min(s.road_id, u.road_id), std::max(s.road_id, u.road_id)};
            if (s.road_index == u.road_index || meet.count(key))
                continue;
            // Each segment's height is read once, at its middle, so the 3 m limit is applied to
            // the segment as a whole even on a ramp.
            double hs = height_at_segment_param(profiles[s.road_index], s.segment, 0.5);
            double hu = height_at_segment_param(profiles[u.road_index], u.segment, 0.5);
            // Written as a negated less-than, so that exactly 3 m apart and a height that is not a
            // number both skip the pair.
            if (!(std::abs(hs - hu) < 3))
                continue;
            double r = (std::max(widest(roads[s.road_index]), 0.0) +
                        std::max(widest(roads[u.road_index]), 0.0)) *
                       0.5;
            // Rounded up to whole millimetres, so the box test can only skip pairs that lie
            // farther than r apart.
            double reach = std::ceil(r * 1000);
            if (std::max(std::min(s.start.x, s.end.x), std::min(u.start.x, u.end.x)) -
                        std::min(std::max(s.start.x, s.end.x), std::max(u.start.x, u.end.x)) >
                    reach ||
                std::max(std::min(s.start.y, s.end.y), std::min(u.start.y, u.end.y)) -
                        std::min(std::max(s.start.y, s.end.y), std::max(u.start.y, u.end.y)) >
                    reach)
                continue;
            // Two segments that do not cross are closest at an end of one of them, so projecting
            // the four ends is enough. With an empty crossing list, pairs that do cross come here
            // as well and get the distance of their nearest end, not 0.
            Vec2 ends[4][3] = {{m(s.start), m(u.start), m(u.end)},
                               {m(s.end), m(u.start), m(u.end)},
                               {m(u.start), m(s.start), m(s.end)},
                               {m(u.end), m(s.start), m(s.end)}};
            double best = 1e300;
            Vec2 at;
            for (auto &e : ends) {
                SegmentProjection p = project_onto_segment(e[0], e[1], e[2]);
                // Strictly less, so of equally near ends the first in the table wins; the place
                // reported depends on it.
                if (p.dist < best) {
                    best = p.dist;
                    at = (e[0] + (e[1] + (e[2] - e[1]) * p.t)) * 0.5;
                }
            }
            if (!(r > best))
                continue;
            // One entry per pair of ids, the closest. A tie keeps the earlier segment pair, and
            // the map's key order leaves the output sorted by ids.
            auto it = found.find(key);
            if (it == found.end())
                found.emplace(key, StripOverlap{at, key.first, key.second, best});
            else if (best < it->second.distance)
                it->second = {at, key.first, key.second, best};
        }
    }
    std::vector<StripOverlap> out;
    for (auto &[k, v] : found)
        out.push_back(v);
    return out;
}

// Random walks in a 400 m square with mixed widths, some raised, some with wider overrides,
// and a few stray roads hundreds of kilometres long.
std::vector<Polyline> random_map(unsigned seed) {
    // Numbers drawn from the standard distributions may differ between library implementations, so
    // the test compares two computations on the same map and expects no fixed values from it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 400), step(-30, 30), width(1, 14), u(0, 1);
    std::vector<Polyline> roads;
    for (std::uint64_t id = 1; id <= 60; ++id) {
        Vec2 p{pos(rng), pos(rng)};
        std::vector<Vec2> pts{p};
        for (int k = 0; k < 5; ++k) {
            p = {p.x + step(rng), p.y + step(rng)};
            pts.push_back(p);
        }
        Polyline r = road(id, pts, width(rng), u(rng) < 0.1);
        // Against the ground, 2.5 m is below the 3 m limit and 4 m above it, so both outcomes can
        // occur; the two raised kinds are 1.5 m apart and can still meet.
        if (u(rng) < 0.2)
            r = raised(r, u(rng) < 0.5 ? 2.5 : 4);
        if (u(rng) < 0.2) {
            r.overrides.assign(segment_count(r), std::nullopt);
            // Copied after the road may have been raised, so the override stays at the road's
            // level and only its width changes. Six points make at least five segments, so index 2
            // exists.
            r.overrides[2] = r.profile;
            r.overrides[2]->strips[0].width = width(rng) * 2;
        }
        roads.push_back(std::move(r));
    }
    // These three roads pass through the square of the walks, so very long and short segments have
    // to find each other. Road 63 turns back sharply, which leaves its two neighbouring segments
    // at most 4 m apart over 20 km.
    roads.push_back(road(61, {{-3e5, -3e5}, {3e5, 3.1e5}}, 9));
    roads.push_back(road(62, {{200, -1e5}, {201, 1e5}}, 5));
    roads.push_back(road(63, {{-1e4, 150}, {1e4, 152}, {-1e4, 154}}, 4));
    return roads;
}

TEST(GeomSegmentIndex, SameResultsAsEveryPair) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::vector<Polyline> roads = random_map(seed);
        std::vector<Crossing> crossings = find_crossings(roads);
        EXPECT_EQ(crossings, crossings_of_every_pair(roads));
        // Without this, two empty lists would pass as equal.
        EXPECT_FALSE(crossings.empty());
        std::vector<StripOverlap> overlaps = find_strip_overlaps(roads, crossings);
        EXPECT_EQ(overlaps, overlaps_of_every_pair(roads, crossings));
        // and with no crossings at all, so that every near pair is an overlap
        EXPECT_EQ(find_strip_overlaps(roads, {}), overlaps_of_every_pair(roads, {}));
    }
}

// A street grid of n x n roads of 10 points, 40 m apart.
std::vector<Polyline> street_grid(int n) {
    // The points are 40 * (n - 1) / 9 apart, about 49 m for n = 12 and 218 m for n = 50, so cross
    // streets other than the first and last meet a road between its points. Ids 1 to n run along
    // x, the next n along y.
    std::vector<Polyline> roads;
    std::uint64_t id = 1;
    for (int dir = 0; dir < 2; ++dir) {
        for (int k = 0; k < n; ++k) {
            std::vector<Vec2> pts;
            for (int i = 0; i < 10; ++i) {
                double along = i * 40.0 * (n - 1) / 9.0, across = k * 40.0;
                pts.push_back(dir == 0 ? Vec2{along, across} : Vec2{across, along});
            }
            roads.push_back(road(id++, pts, 8));
        }
    }
    return roads;
}

TEST(GeomSegmentIndex, LongDiagonalStaysThin) {
    // 40 km across on 100 m cells: its bounding box holds 160,000 cells, the segment about 1,200
    std::vector<Polyline> roads = {road(1, {{0, 0}, {40000, 40000}}),
                                   road(2, {{20000, 19990}, {20000, 20010}})};
    PairSearchStats stats;
    std::vector<Crossing> got = find_crossings(roads, &stats);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].point, (Vec2{20000, 20000}));
    EXPECT_LT(stats.cell_entries, 1500u);

    // hundreds of kilometres across a street grid are kept out of the cells altogether
    roads = street_grid(12);
    // Passes the grid about 5 m above its diagonal, so it crosses the streets near their corners
    // but not in them.
    roads.push_back(road(100, {{-5e5, -5e5}, {5e5, 5.0001e5}}));
    std::vector<Crossing> crossings = find_crossings(roads, &stats);
    EXPECT_EQ(crossings, crossings_of_every_pair(roads));
    // The grid's 24 roads of nine segments and the diagonal make 217 segments. On 100 m cells the
    // diagonal alone, 1,000 km wide, would take more than 10,000 entries and break this bound.
    EXPECT_LT(stats.cell_entries, 20 * stats.segments);
    EXPECT_EQ(find_strip_overlaps(roads, crossings, &stats),
              overlaps_of_every_pair(roads, crossings));
    EXPECT_LT(stats.cell_entries, 20 * stats.segments);
}

TEST(GeomSegmentIndex, OverlapSearchTestsFewPairs) {
    // 50 roads each way cross in 50 * 50 = 2,500 places. Parallel roads are 40 m apart and 8 m
    // wide, and the others all meet, so no overlap is left to find.
    std::vector<Polyline> roads = street_grid(50);
    std::vector<Crossing> crossings = find_crossings(roads);
    EXPECT_EQ(crossings.size(), 2500u);
    PairSearchStats stats;
    EXPECT_TRUE(find_strip_overlaps(roads, crossings, &stats).empty());
    // 900 segments make 404,550 pairs, so the limit below is about 20,000 tests.
    double all_pairs = stats.segments * (stats.segments - 1) / 2.0;
    EXPECT_LT(stats.pairs_tested, 0.05 * all_pairs);
    // Shows that the counter was filled at all; 0 would pass the limit above.
    EXPECT_GT(stats.pairs_tested, 0u);
}

// ---------------------------------------------------------------------------------------------

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Nothing is said about which crossings come out, only that the calls return and their numbers are
// finite. The crossings are passed on to the junction, overlap and graph steps, where a bad
// parameter could surface as a bad arm.
TEST(GeomIntersectOddDocuments, NoCrashNoNaN) {
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
    };
    const Vec2 far{1e8, 1e8};
    const Case cases[] = {
        {"two-point road of zero length", {road(1, {{5, 5}, {5, 5}}), road(2, {{0, 5}, {10, 5}})}},
        {"repeated points",
         {road(1, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {20, 5}}),
          road(2, {{10, -5}, {10, 0}, {10, 0}, {10, 5}})}},
        {"road doubling back on itself",
         {road(1, {{0, 0}, {10, 0}, {0, 0}, {10, 0}}), road(2, {{5, -5}, {5, 5}})}},
        {"closed road of three points",
         {road(1, {{0, 0}, {10, 0}, {5, 8}}, 7, true), road(2, {{5, -5}, {5, 5}})}},
        {"closed road of two points", {road(1, {{0, 0}, {10, 0}}, 7, true)}},
        {"coordinates of 1e8 m",
         {road(1, {far, far + Vec2{50, 0}, far + Vec2{50, 50}}),
          road(2, {far + Vec2{25, -10}, far + Vec2{25, 60}}),
          road(3, {far + Vec2{0, 3}, far + Vec2{50, 3}})}},
        {"coordinates far beyond the millimetre grid",
         {road(1, {{-1e300, 0}, {1e300, 0}}), road(2, {{0, -1e300}, {0, 1e300}}),
          road(3, {{-1e300, 1}, {1e300, 1}})}},
        {"every road at one point",
         {road(1, {{3, 3}, {3, 3}}), road(2, {{3, 3}, {3, 3}, {3, 3}}),
          road(3, {{3, 3}, {3, 3}, {3, 3}}, 7, true)}},
        {"roads sharing an id",
         {road(4, {{0, 0}, {10, 0}}), road(4, {{5, -5}, {5, 5}}), road(4, {{0, 1}, {10, 1}})}},
        {"no width, and a huge width",
         {road(1, {{0, 0}, {10, 0}}, 0), road(2, {{0, 1}, {10, 1}}, 0),
          road(3, {{0, 50}, {10, 50}}, 1e300)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Crossing> crossings = find_crossings(c.roads);
        for (const Crossing &x : crossings) {
            EXPECT_TRUE(finite(x.point) && std::isfinite(x.t_a) && std::isfinite(x.t_b));
            if (x.overlap) {
                EXPECT_TRUE(finite(x.overlap->first) && finite(x.overlap->second));
            }
        }
        for (const JunctionPoint &j : merge_crossing_points(crossings))
            EXPECT_TRUE(finite(j.point));
        for (const StripOverlap &o : find_strip_overlaps(c.roads, crossings))
            EXPECT_TRUE(finite(o.point) && std::isfinite(o.distance));
        // Id 99 belongs to no road in the table, so none is ignored as the stored version of this
        // one.
        for (const Crossing &x : crossings_with_road(c.roads, road(99, {{0, 0}, {10, 10}})))
            EXPECT_TRUE(finite(x.point) && std::isfinite(x.t_a) && std::isfinite(x.t_b));
        for (const GraphNode &n : build_road_graph(c.roads, crossings)) {
            EXPECT_TRUE(finite(n.point));
            for (const GraphArm &a : n.arms)
                EXPECT_TRUE(finite(a.direction) && std::isfinite(a.angle) &&
                            std::isfinite(a.free_length) && std::isfinite(a.width));
        }
    }
}

} // namespace
} // namespace velbase::geom
