// Junction records and roundabout cuts: circle point counts, discs and rings, which junctions
// become roundabouts and how large, and what the cut leaves of the road items around them.
#include "tests/velbase/maps.h"
#include "velbase/generate/roads/build_junctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

constexpr double pi = std::numbers::pi;

// Adds the shapes up one by one, so a region covered by two shapes would count twice. For a ring,
// the tests below rely on shape_area taking the hole off the outer contour.
double area(const ShapeList &shapes) {
    double a = 0;
    for (const Shape &s : shapes)
        a += shape_area(s);
    return a;
}

// The area of the n-point polygon that circle_polygon makes of a circle.
double circle_area(double r) {
    // Six points per metre of radius, held between 48 and 192: a radius of 12 gives 72 points,
    // while 5 gives 30 and is raised to 48. These bounds have to match circle_polygon, because the
    // expected areas are those of the polygon, not of the true circle.
    double n = std::clamp(std::ceil(6 * r), 48.0, 192.0);
    // The polygon is n triangles from the centre, each with two sides of length r and an angle of
    // 2 pi / n between them.
    return 0.5 * n * r * r * std::sin(2 * pi / n);
}

// One strip that carries both directions, so the road has no median and does not count towards an
// automatic roundabout.
Profile lanes(double width, double lane_height = 0) {
    Profile p;
    p.strips = {{StripKind::LaneBoth, width, lane_height, {}}};
    return p;
}

// A dual carriageway: two lanes either side of a 2 m median.
Profile divided(double width, double lane_height = 0) {
    Profile p;
    // The median takes 2 m of the total and the lanes share the rest: a width of 20 gives 9 + 2 +
    // 9, and a width of 4 gives 1 + 2 + 1. The width must be above 2 for the lanes to have any.
    double lane = (width - 2) / 2;
    p.strips = {{StripKind::LaneForward, lane, lane_height, {}},
                {StripKind::Median, 2, 0.2, {}},
                {StripKind::LaneBackward, lane, lane_height, {}}};
    return p;
}

// The caller picks the id and nothing here checks that it is unique; some cases below give two
// roads the same id on purpose.
Polyline road(std::uint64_t id, std::vector<Vec2> points, Profile profile) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile = std::move(profile);
    p.join = Join::Miter;
    return p;
}

// Two roads crossing at the origin, 100 m long each, the first east-west.
MapDoc x_junction(Profile a, Profile b, std::vector<JunctionStyle> styles = {}) {
    // Neither road has a point at the origin. The crossing lies inside both segments, so the four
    // arms exist only once the junction graph has found the intersection.
    return map_of(
        {road(1, {{-50, 0}, {50, 0}}, std::move(a)), road(2, {{0, -50}, {0, 50}}, std::move(b))},
        std::move(styles));
}

JunctionStyle pinned(Vec2 at, JunctionKind kind) {
    return {at, kind};
}

TEST(GeomCirclePolygon, PointCountsAndPlacement) {
    struct Case {
        const char *name;
        double r;
        std::size_t points;
    };
    // The counts follow from six times the radius: 20 gives exactly 120, 20.01 gives 120.06 and so
    // 121, and 40 gives 240, which is cut to 192. A radius of zero or less still yields a full 48
    // points.
    const Case cases[] = {
        {"radius 5: the lower bound", 5, 48},
        {"radius 20: six points a metre", 20, 120},
        {"radius 20.01 rounds the count up", 20.01, 121},
        {"radius 40: the upper bound", 40, 192},
        {"radius 1e300", 1e300, 192},
        {"radius 0", 0, 48},
        {"negative radius", -3, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shape s = circle_polygon(10, -4, c.r);
        ASSERT_EQ(s.size(), 1u);
        const Contour &ring = s[0];
        ASSERT_EQ(ring.size(), c.points);
        // A negative radius is expected to act as zero, which puts all the points on the centre.
        const double r = std::max(c.r, 0.0);
        // The ring starts at angle 0, due east of the centre. The comparison is exact, so the
        // first point may not carry any rounding from the sine and cosine.
        EXPECT_EQ(ring[0], (Vec2{10 + r, -4}));
        for (const Vec2 &p : ring) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            // At a radius of 1e300 an absolute tolerance of 1e-9 means nothing, as neighbouring
            // doubles are far wider apart; there the test asks for finite points alone.
            if (r < 1e100) {
                EXPECT_NEAR(std::hypot(p.x - 10, p.y + 4), r, 1e-9);
            }
        }
        // A ring of radius 0 has no area and so no direction, and the square of 1e300 overflows to
        // infinity. Both are left out.
        if (r > 0 && r < 1e100) {
            // A positive signed area fixes the winding of the ring. The tolerance of the next
            // check grows with the square of the radius, as the area does.
            EXPECT_GT(signed_area(ring), 0);
            EXPECT_NEAR(signed_area(ring), circle_area(r), 1e-9 * r * r);
        }
    }
}

TEST(GeomDiscOrRing, DiscsAndRings) {
    struct Case {
        const char *name;
        double inner, outer;
        std::size_t contours;
        double area;
    };
    // An inner radius of zero or less must give the plain disc with one contour, not a ring with
    // an empty or inverted hole. The ring's area is the 72-point polygon of radius 12 less the
    // 48-point polygon of radius 5.
    const Case cases[] = {
        {"inner 0: the full disc", 0, 12, 1, circle_area(12)},
        {"inner below 0: the full disc", -1, 12, 1, circle_area(12)},
        {"inner 5, outer 12: a ring with one hole", 5, 12, 2, circle_area(12) - circle_area(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShapeList got = disc_or_ring(3, 4, c.inner, c.outer);
        // A ring is one shape with two contours, the outer one and its hole, not two shapes.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), c.contours);
        EXPECT_NEAR(area(got), c.area, 1e-3);
    }
}

// Each roundabout makes its circles once for all its surfaces: they must come out as made one by
// one.
TEST(GeomCutRoundabouts, RoundaboutItemsAsDiscOrRingMakesThem) {
    // The fields are centre, island radius, ring width, island height, lane height and arm count.
    // The island radii of 8, 1 and 0.3 are chosen for the edge ring: the first two leave a grass
    // disc inside it, the last leaves none.
    const std::vector<RoundaboutRecord> records = {{{10, -4}, 8, 7, 0.3, 0.2, 4},
                                                   {{-300.5, 12.25}, 1, 5, 0.5, 0, 3},
                                                   {{0, 0}, 0.3, 6, 0.3, 0, 3}};
    std::vector<FootprintItem> items = roundabout_items(records);
    std::vector<ShapeList> want;
    for (const RoundaboutRecord &r : records) {
        const double x = r.centre.x, y = r.centre.y, outer = r.island_r + r.ring_w;
        // The island's edge is 0.4 m wide, or the whole radius if the island is smaller. Radius 8
        // gives an inner edge at 7.6, radius 1 gives 0.6, and radius 0.3 gives 0, which turns the
        // edge into a full disc.
        const double e = r.island_r - std::min(r.island_r, 0.4);
        // The order is part of the expectation: carriageway, footpath 2 m wide, edge, then grass,
        // with the records one after another in a single flat list.
        want.push_back(disc_or_ring(x, y, r.island_r, outer));
        want.push_back(disc_or_ring(x, y, outer, outer + 2));
        want.push_back(disc_or_ring(x, y, e, r.island_r));
        // Grass is expected only when more than 5 cm of radius is left for it, so the three
        // records give 4, 4 and 3 items.
        if (e > 0.05)
            want.push_back({circle_polygon(x, y, e)});
    }
    ASSERT_EQ(items.size(), want.size());
    // The shapes are compared for exact equality, so shared circles must not differ from
    // separately made ones even by rounding.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].shapes, want[i]) << "item " << i;
}

// ---------------------------------------------------------------------------------------------

void expect_records(const std::vector<RoundaboutRecord> &got,
                    const std::vector<RoundaboutRecord> &want) {
    // The order of the records counts too. A fatal failure here leaves this helper only, and the
    // calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        // The centre and island radius may come out of a calculation and get a small tolerance.
        // The other fields are expected to arrive unchanged and are compared exactly.
        EXPECT_NEAR(got[i].centre.x, want[i].centre.x, 1e-12);
        EXPECT_NEAR(got[i].centre.y, want[i].centre.y, 1e-12);
        EXPECT_NEAR(got[i].island_r, want[i].island_r, 1e-12);
        EXPECT_EQ(got[i].ring_w, want[i].ring_w);
        EXPECT_EQ(got[i].island_h, want[i].island_h);
        EXPECT_EQ(got[i].lane_height, want[i].lane_height);
        EXPECT_EQ(got[i].arm_count, want[i].arm_count);
    }
}

TEST(GeomJunctionSpecs, WhichJunctionsBecomeRoundabouts) {
    // four 20 m arms a quarter turn apart: (20 + 20) * 0.25 / sin(pi / 4) + 1 - 7
    const double x_island = 40 * 0.25 / std::sin(pi / 4) + 1 - 7;
    const RoundaboutRecord auto_x{{0, 0}, x_island, 7, 0.3, 0, 4};
    Polyline lane_heights = road(2, {{0, -50}, {0, 50}}, divided(20, 0.25));
    // The override's lane height of 0.6 must not show up: the case that uses this road expects
    // 0.25, the height in the road's own profile.
    lane_heights.overrides = {divided(20, 0.6)};
    Polyline westward = road(1, {{50, 0}, {-50, 0}}, divided(20));
    Polyline bridge_0 = road(2, {{0, -50}, {0, 50}}, divided(20));
    bridge_0.overrides = {bridge_0.profile};
    // A bridge of height 0 lies at grade yet must still rule out a roundabout, so the kind of
    // level has to decide and not its height. The level sits in the override of the segment, while
    // the road's own profile stays as it was.
    bridge_0.overrides[0]->level = level::Bridge{0};
    // Copied after the override has been set, so the tunnel has one to change.
    Polyline tunnel = bridge_0;
    tunnel.overrides[0]->level = level::Tunnel{2};
    tunnel.ramps = false;
    // Shares id 2 with a road of the crossing but lies 500 m away. It can affect the junction at
    // the origin only through a lookup by id.
    Polyline raised_twin = road(2, {{500, 500}, {600, 500}}, divided(20));
    raised_twin.profile.level = level::Bridge{6};
    Polyline lane_twin = road(2, {{500, 500}, {600, 500}}, divided(20, 0.4));
    // Island radius 10, ring width 6 and island height 0.5. The pinned cases expect these three
    // values back unchanged, with the lane height taken from the roads.
    const junction::Roundabout small{10, 6, 0.5};
    // The second road starts in the middle of the first, which makes three arms. Just one of the
    // two roads has a median, so without a style no roundabout arises here.
    const MapDoc t_junction = map_of(
        {road(1, {{-50, 0}, {50, 0}}, divided(20)), road(2, {{0, 0}, {0, 40}}, lanes(7, 0.15))});
    auto t_with = [&](std::vector<JunctionStyle> styles) {
        MapDoc d = t_junction;
        d.junctions = std::move(styles);
        return d;
    };
    struct Case {
        const char *name;
        MapDoc doc;
        std::vector<RoundaboutRecord> want;
    };
    // For the narrow arms the formula gives 8 * 0.25 / 0.7071 + 1 - 7, about -3.2, and the least
    // radius of 2 takes over. Styles count up to and including 2 m from the junction: (1, 1) is
    // 1.41 m away and applies, 2.5 m does not. The nearest style decides alone, so a nearer Merge
    // hides a Roundabout behind it.
    const Case cases[] = {
        {"no medians and no styles: none, whatever the junction",
         x_junction(lanes(20), lanes(20)),
         {}},
        {"X of two dual carriageways with 20 m arms",
         x_junction(divided(20), divided(20)),
         {auto_x}},
        {"the same X with one road drawn westward",
         map_of({westward, lane_heights}),
         {{{0, 0}, x_island, 7, 0.3, 0.25, 4}}},
        {"narrow arms: the island keeps its least radius",
         x_junction(divided(4), divided(4)),
         {{{0, 0}, 2, 7, 0.3, 0, 4}}},
        {"only one median road at a T: none", t_junction, {}},
        {"a Roundabout style within 2 m of the T",
         t_with({pinned({1, 1}, small)}),
         {{{0, 0}, 10, 6, 0.5, 0.15, 3}}},
        {"a Roundabout style exactly 2 m away",
         t_with({pinned({0, 2}, small)}),
         {{{0, 0}, 10, 6, 0.5, 0.15, 3}}},
        {"a Roundabout style 2.5 m away is ignored", t_with({pinned({2.5, 0}, small)}), {}},
        {"the nearer of two styles wins",
         t_with({pinned({1.5, 0}, junction::Merge{}), pinned({0, 1}, small)}),
         {{{0, 0}, 10, 6, 0.5, 0.15, 3}}},
        {"on equal distances the earlier style wins",
         t_with({pinned({1, 0}, junction::Merge{}), pinned({-1, 0}, small)}),
         {}},
        {"a Merge style prevents the automatic roundabout",
         x_junction(divided(20), divided(20), {pinned({0.5, 0}, junction::Merge{})}),
         {}},
        {"an Auto style keeps the automatic rule",
         x_junction(divided(20), divided(20), {pinned({0.5, 0}, junction::Auto{})}),
         {auto_x}},
        // the graph measures the later of two roads sharing an id, the records read the first
        {"the first road with an arm's id is on a bridge: none",
         map_of({raised_twin, road(1, {{-50, 0}, {50, 0}}, divided(20)),
                 road(2, {{0, -50}, {0, 50}}, divided(20))}),
         {}},
        {"lane heights of the first road with an arm's id",
         map_of({lane_twin, road(1, {{-50, 0}, {50, 0}}, divided(20)),
                 road(2, {{0, -50}, {0, 50}}, divided(20))}),
         {{{0, 0}, x_island, 7, 0.3, 0.4, 4}}},
        {"an arm on a bridge of height 0: none, even when pinned",
         map_of({road(1, {{-50, 0}, {50, 0}}, divided(20)), bridge_0}, {pinned({0, 0}, small)}),
         {}},
        {"an arm in a tunnel: none, even when pinned",
         map_of({road(1, {{-50, 0}, {50, 0}}, divided(20)), tunnel}, {pinned({0, 0}, small)}),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_records(junction_specs(c.doc), c.want);
    }
}

// Builds an arm by hand, with the angle in radians and a unit direction derived from it. This
// allows nodes that no drawn roads would readily give, such as arms 0.05 rad apart.
GraphArm arm(std::uint64_t road, double angle, double width, bool median = true) {
    GraphArm a;
    a.road = road;
    a.angle = angle;
    a.direction = {std::cos(angle), std::sin(angle)};
    a.width = width;
    a.median = median;
    return a;
}

TEST(GeomJunctionNodeSpec, ArmPairsAndMedianRoads) {
    // Gives the nodes below three known road ids. The style lies at (100, 100), so a node at the
    // origin follows the automatic rule and a node placed on the style is pinned.
    const MapDoc doc =
        map_of({road(1, {{-50, 0}, {50, 0}}, divided(20)),
                road(2, {{0, -50}, {0, 50}}, divided(20)), road(3, {{0, 0}, {50, 50}}, lanes(7))},
               {pinned({100, 100}, junction::Roundabout{4, 5, 0.2})});
    struct Case {
        const char *name;
        GraphNode node;
        std::optional<double> island_r;
        std::uint64_t median_roads;
    };
    // The widest demand of the arm pairs sets the island: in the first case 10 / sin(1.546) is
    // just above the 10 of the opposite pair. In the second, without the cap at pi, the sine of
    // half the gap would be about 0.045 and the island would grow to some 216 m instead of 4.
    const Case cases[] = {
        // 0 -> 0.05 is passed over; 0.05 -> pi and pi -> 0 give about 11 each
        {"two arms within 0.1 rad are not a pair",
         {{arm(1, 0, 20), arm(2, 0.05, 20), arm(1, pi, 20)}, {0, 0}},
         20 * 0.5 / std::sin((pi - 0.05) / 2) + 1 - 7,
         2},
        // only the pair of the last and first arm is left, its gap of 2 pi - 0.09 capped at pi
        {"a gap above pi counts as pi",
         {{arm(1, 0, 20), arm(2, 0.05, 20), arm(1, 0.09, 20)}, {0, 0}},
         40 * 0.25 + 1 - 7,
         2},
        {"arms of one road only: no automatic roundabout",
         {{arm(1, 0, 20), arm(1, pi / 2, 20), arm(1, pi, 20)}, {0, 0}},
         std::nullopt,
         1},
        {"two median roads but two arms: none",
         {{arm(1, 0, 20), arm(2, pi, 20)}, {0, 0}},
         std::nullopt,
         2},
        {"arms of unknown roads are passed over",
         {{arm(1, 0, 20), arm(2, 2, 20), arm(99, 4, 20)}, {0, 0}},
         40 * 0.25 / std::sin(1) + 1 - 7,
         3},
        {"a pinned roundabout needs two arms", {{arm(1, 0, 20)}, {100, 100}}, std::nullopt, 1},
        {"a pinned roundabout of two arms",
         {{arm(1, 0, 20), arm(3, 2, 7, false)}, {100, 100}},
         4,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number counts different road ids among the arms with a median. Two arms of road 1
        // count once, the arm without a median not at all, and the unknown road 99 does count.
        EXPECT_EQ(sorted_arm_ids(c.node), c.median_roads);
        std::optional<RoundaboutRecord> got = junction_node_spec(c.node, doc);
        // Fatal on a mismatch, because the expected radius is read below whenever a record came
        // back.
        ASSERT_EQ(got.has_value(), c.island_r.has_value());
        if (got) {
            EXPECT_NEAR(got->island_r, *c.island_r, 1e-12);
            // All arms of the node are counted, including those whose road is unknown or whose
            // pair was too narrow to use.
            EXPECT_EQ(got->arm_count, c.node.arms.size());
            EXPECT_EQ(got->centre, c.node.point);
        }
    }
}

// ---------------------------------------------------------------------------------------------

FootprintItem square_item(double half, double level_height, bool sloped = false) {
    FootprintItem item;
    // One shape with one counter-clockwise contour, a square around the origin with sides of twice
    // the given half.
    item.shapes = {{{{-half, -half}, {half, -half}, {half, half}, {-half, half}}}};
    item.level_height = level_height;
    if (sloped)
        item.slope = SlopedPath{{{-half, 0}, {half, 0}}, 0, 1};
    return item;
}

TEST(GeomCutRoundabouts, OnlyFlatItemsAtGradeAreCut) {
    const RoundaboutRecord rec{{0, 0}, 8, 7, 0.3, 0.1, 4};
    const double square = 40 * 40;
    // The hole is 5 cm smaller in radius than the roundabout's outer edge, so the cut road still
    // reaches a little under the new ring. With a radius of 14.95 about 702 of the 1600 square
    // metres go.
    const double cut = square - circle_area(8 + 7 - 0.05);
    struct Case {
        const char *name;
        FootprintItem item;
        double area;
    };
    // The limit is a level height of 3: 2.9 is cut, as is -2.9, and 3 itself is not. A sloped item
    // is left whole even though its level height is 0.
    const Case cases[] = {
        {"a road at grade", square_item(20, 0), cut},
        {"a raised road at level 2.9", square_item(20, 2.9), cut},
        {"a sunken road at level -2.9", square_item(20, -2.9), cut},
        {"a bridge deck at level 6", square_item(20, 6), square},
        {"a road at level 3", square_item(20, 3), square},
        {"a ramp piece", square_item(20, 0, true), square},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoadItemLists lists{{c.item}};
        cut_roundabouts(lists, {rec});
        // The roundabout's own surfaces come as an extra list at the end, so the road's list keeps
        // its index.
        ASSERT_EQ(lists.size(), 2u);
        ASSERT_EQ(lists[0].size(), 1u);
        EXPECT_NEAR(area(lists[0][0].shapes), c.area, 1e-3);
        EXPECT_EQ(lists[0][0].level_height, c.item.level_height);
    }

    // Without records nothing may change, and no list may be added either; the empty second list
    // has to survive as well.
    RoadItemLists untouched{{square_item(20, 0)}, {}};
    const RoadItemLists before = untouched;
    cut_roundabouts(untouched, {});
    EXPECT_EQ(untouched, before);

    // an item clear of every circle keeps its shape; one inside a circle loses it all
    RoadItemLists far{{square_item(1, 0)}};
    // Replaces the outer contour with a 1 m square far outside the cutting circle, hence the
    // expected area of 1.
    far[0][0].shapes[0][0] = {{100, 100}, {101, 100}, {101, 101}, {100, 101}};
    FootprintItem inside = square_item(1, 0);
    far[0].push_back(inside);
    cut_roundabouts(far, {rec});
    EXPECT_NEAR(area(far[0][0].shapes), 1, 1e-12);
    // An item that is cut away entirely stays in its list with no shapes, so the items after it do
    // not move up.
    EXPECT_TRUE(far[0][1].shapes.empty());
}

TEST(GeomCutRoundabouts, RoundaboutItems) {
    struct Part {
        double inner, outer;
        double height;
        SurfaceKind kind;
    };
    struct Case {
        const char *name;
        RoundaboutRecord rec;
        std::vector<Part> parts;
    };
    // For the 8 m island the road runs from 8 to 8 + 7 = 15 and the footpath 2 m further. The road
    // takes the record's lane height and both island surfaces take its island height, while the
    // footpath is at 0.35 in all three cases.
    const Case cases[] = {
        {"island of 8 m",
         {{5, 5}, 8, 7, 0.3, 0.1, 4},
         {{8, 15, 0.1, SurfaceKind::Road},
          {15, 17, 0.35, SurfaceKind::Footpath},
          {7.6, 8, 0.3, SurfaceKind::Concrete},
          {0, 7.6, 0.3, SurfaceKind::Grass}}},
        {"island of 1 m: edge ring from 0.6 and a grass island",
         {{5, 5}, 1, 7, 0.3, 0, 3},
         {{1, 8, 0, SurfaceKind::Road},
          {8, 10, 0.35, SurfaceKind::Footpath},
          {0.6, 1, 0.3, SurfaceKind::Concrete},
          {0, 0.6, 0.3, SurfaceKind::Grass}}},
        {"island of 0.3 m: a full disc edge and no grass",
         {{5, 5}, 0.3, 7, 0.5, 0, 3},
         {{0.3, 7.3, 0, SurfaceKind::Road},
          {7.3, 9.3, 0.35, SurfaceKind::Footpath},
          {0, 0.3, 0.5, SurfaceKind::Concrete}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from two empty lists, so the roundabout's items must land at index 2 even when
        // there is nothing to cut.
        RoadItemLists lists(2);
        cut_roundabouts(lists, {c.rec});
        ASSERT_EQ(lists.size(), 3u);
        const std::vector<FootprintItem> &own = lists[2];
        ASSERT_EQ(own.size(), c.parts.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            const Part &p = c.parts[i];
            EXPECT_EQ(own[i].kind, p.kind);
            EXPECT_EQ(own[i].height, p.height);
            // The surfaces lie at grade, with their rise held in the height alone.
            EXPECT_EQ(own[i].level_height, 0);
            EXPECT_FALSE(own[i].slope || own[i].material);
            ASSERT_EQ(own[i].shapes.size(), 1u);
            // A part that starts at the centre is a disc with one contour; the others need a
            // second contour for the hole.
            EXPECT_EQ(own[i].shapes[0].size(), p.inner > 0 ? 2u : 1u);
            // the boolean operations work on a 0.1 mm grid
            EXPECT_NEAR(area(own[i].shapes), circle_area(p.outer) - circle_area(p.inner), 1e-2);
        }
    }
}

// Documents the loader accepts but that are odd, each with medians and a pinned roundabout so
// that every step runs: no crash, no NaN.
TEST(GeomJunctionsOddDocuments, NoCrashNoNaN) {
    // Doubles near 1e8 are about 1.5e-8 apart, so the 50 m offsets stay exact. On a 0.1 mm grid
    // such a coordinate becomes 1e12, more than 32 bits can hold.
    const Vec2 far{1e8, 1e8};
    auto closed = [](Polyline p) {
        p.closed = true;
        return p;
    };
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
    };
    // These cover segments without length or direction, overlapping segments and very large
    // coordinates, the inputs where normalising, intersecting or rounding to a grid could yield
    // NaN or overflow.
    const Case cases[] = {
        {"two-point road of zero length",
         {road(1, {{5, 5}, {5, 5}}, divided(20)), road(2, {{0, 5}, {10, 5}}, divided(20))}},
        {"repeated points",
         {road(1, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 5}}, divided(20)),
          road(2, {{10, -5}, {10, 0}, {10, 0}, {10, 5}}, divided(20))}},
        {"a road doubling back on itself",
         {road(1, {{-10, 0}, {10, 0}, {-10, 0}, {10, 0}}, divided(20)),
          road(2, {{0, -5}, {0, 5}}, divided(20))}},
        {"a closed road of three points",
         {closed(road(1, {{-10, -10}, {10, -10}, {0, 10}}, divided(20))),
          road(2, {{0, -20}, {0, 20}}, divided(20))}},
        {"coordinates of 1e8 m",
         {road(1, {far + Vec2{-50, 0}, far + Vec2{50, 0}}, divided(20)),
          road(2, {far + Vec2{0, -50}, far + Vec2{0, 50}}, divided(20))}},
        {"every road at one point",
         {road(1, {{0, 0}, {0, 0}}, divided(20)), road(2, {{0, 0}, {0, 0}, {0, 0}}, divided(20)),
          closed(road(3, {{0, 0}, {0, 0}, {0, 0}}, divided(20)))}},
        {"a segment of 1e9 m",
         {road(1, {{-1e9, 0}, {1e9, 0}}, divided(20)), road(2, {{0, -50}, {0, 50}}, divided(20))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built first, then gets a style on the first point of each road. Where a
        // junction lies within reach of one, a roundabout is asked for whatever the medians say.
        MapDoc doc = map_of(c.roads);
        for (const Polyline &r : c.roads)
            doc.junctions.push_back(pinned(r.points[0], junction::Roundabout{3, 7, 0.3}));
        // The records are taken from the whole document before the roads are stroked and cut. How
        // many there are is not checked, since a degenerate road may well give no junction.
        std::vector<RoundaboutRecord> records = junction_specs(doc);
        RoadItemLists lists;
        for (const Polyline &r : doc.polylines)
            lists.push_back(stroke_roads(r));
        cut_roundabouts(lists, records);
        for (const RoundaboutRecord &r : records)
            EXPECT_TRUE(std::isfinite(r.centre.x) && std::isfinite(r.centre.y) &&
                        std::isfinite(r.island_r) && std::isfinite(r.lane_height));
        // Runs after the cut and so covers both the trimmed road items and the surfaces added for
        // the roundabouts.
        for (const std::vector<FootprintItem> &list : lists)
            for (const FootprintItem &item : list)
                for (const Shape &s : item.shapes)
                    for (const Contour &ring : s)
                        for (const Vec2 &p : ring)
                            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

} // namespace
} // namespace velbase::geom
