// Road strokes: band ends and offsets, closed roads, runs joined by discs, sloped pieces joined
// on the bisector, surface kinds, and odd roads that must stroke without a NaN.
#include "velbase/generate/roads/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Strokes small roads into footprint items and checks the extent, area, kind and order of what
// comes out, then tests the joint half-plane and the simple-ring test by themselves. The stroke
// tests build a profile with strip() and section(), wrap it with road_through(), and measure the
// items from stroke_roads with bounds() and area(). Item order matters in these tests, because
// expected lists are matched by index: piece by piece along the road, strips before edges, with a
// disc between the pieces it joins. The ring tests compare ring_is_simple with a plain check of
// each pair of edges.
struct Box {
    // Starts inside out, so the first point sets all four sides; without points the low sides stay
    // above the high ones, and a check against finite bounds fails.
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
};

// Takes in the rings of holes too, which changes nothing as a hole lies within its outline.
Box bounds(const ShapeList &shapes) {
    Box b;
    for (const Shape &s : shapes) {
        for (const Contour &ring : s) {
            for (const Vec2 &p : ring) {
                b.x0 = std::min(b.x0, p.x);
                b.y0 = std::min(b.y0, p.y);
                b.x1 = std::max(b.x1, p.x);
                b.y1 = std::max(b.y1, p.y);
            }
        }
    }
    return b;
}

// Adds the shapes one by one, so ground covered by two shapes counts twice. Comparing the sum with
// the area of a union therefore shows any overlap.
double area(const ShapeList &shapes) {
    double a = 0;
    for (const Shape &s : shapes)
        a += shape_area(s);
    return a;
}

// Overlap between items counts twice here as well, so a sum equal to the road's own area means
// that the pieces tile it.
double area(const std::vector<FootprintItem> &items) {
    double a = 0;
    for (const FootprintItem &item : items)
        a += area(item.shapes);
    return a;
}

// Height 0 and no material, so strips made here with equal width and kind are identical and runs
// differ only by what a test changes.
Strip strip(double width, StripKind kind = StripKind::LaneBoth) {
    return {kind, width, 0.0, std::nullopt};
}

Profile section(std::vector<Strip> strips, Level level = level::Ground{}) {
    Profile p;
    p.strips = std::move(strips);
    p.level = level;
    return p;
}

// Gives an open road with round joins unless told otherwise; tests set closed, overrides and ramps
// afterwards.
Polyline road_through(std::vector<Vec2> points, Profile profile, Join join = Join::Round) {
    Polyline r;
    r.id = 1;
    r.points = std::move(points);
    r.profile = std::move(profile);
    r.join = join;
    return r;
}

// The area a round end adds: half of the 0.2 rad polygon of a disc of radius r, twice.
double round_ends_area(double r) {
    // Steps of at most 0.2 rad make ceil(31.4) = 32 corners. For r = 3.5 the polygon's area is 0.5
    // * 32 * 12.25 * sin(2 pi / 32), about 38.24, slightly less than the 38.48 of a true disc.
    double steps = std::ceil(2 * std::numbers::pi / 0.2);
    return 0.5 * steps * r * r * std::sin(2 * std::numbers::pi / steps);
}

TEST(GeomStrokeRoads, SingleStripEndsFollowTheJoin) {
    struct Case {
        Join join;
        double x0, x1, area;
    };
    const Case cases[] = {
        {Join::Round, -3.5, 103.5, 700 + round_ends_area(3.5)},
        {Join::Miter, 0, 100, 700},
        {Join::Bevel, 0, 100, 700},
    };
    for (const Case &c : cases) {
        std::vector<FootprintItem> items =
            stroke_roads(road_through({{0, 0}, {100, 0}}, section({strip(7)}), c.join));
        ASSERT_EQ(items.size(), 1u) << int(c.join);
        Box b = bounds(items[0].shapes);
        EXPECT_NEAR(b.x0, c.x0, 0.01) << int(c.join);
        EXPECT_NEAR(b.x1, c.x1, 0.01) << int(c.join);
        EXPECT_NEAR(b.y0, -3.5, 0.01) << int(c.join);
        EXPECT_NEAR(b.y1, 3.5, 0.01) << int(c.join);
        EXPECT_NEAR(area(items[0].shapes), c.area, 0.3) << int(c.join);
        EXPECT_FALSE(items[0].slope.has_value());
        EXPECT_EQ(items[0].kind, SurfaceKind::Road);
    }
}

// Strips are laid from left to right about the centre of the whole section: 3 + 4 = 7 m wide
// starts at y = -3.5, so the lane ends at -0.5 and the footpath at 3.5. Edges stand outside the
// strips, the 0.3 m wall from -3.5 out to -3.8.
TEST(GeomStrokeRoads, StripsAndEdgesLieAcrossTheRoad) {
    Profile p = section({{StripKind::LaneForward, 3, 0, 1001}, {StripKind::Footpath, 4, 0.15, {}}},
                        level::Bridge{5});
    p.edges = {{Side::Left, EdgeKind::Wall, 1.2, 0.3, 1002},
               {Side::Right, EdgeKind::Rail, 0.9, 0.3, {}}};
    std::vector<FootprintItem> items =
        stroke_roads(road_through({{0, 0}, {50, 0}}, p, Join::Miter));

    struct Want {
        const char *name;
        double y0, y1;
        SurfaceKind kind;
        std::optional<MaterialId> material;
        double height;
    };
    // the road runs along +x, so its normal (-dy, dx) and its right side are +y
    const Want want[] = {
        {"3 m lane centred 2 m left", -3.5, -0.5, SurfaceKind::Road, 1001, 0},
        {"4 m footpath centred 1.5 m right", -0.5, 3.5, SurfaceKind::Footpath, {}, 0.15},
        {"left wall centred 3.65 m left", -3.8, -3.5, SurfaceKind::EdgeWall, 1002, 1.2},
        {"right rail centred 3.65 m right", 3.5, 3.8, SurfaceKind::Rail, {}, 0.9},
    };
    // Strips come first in the order of the section, then edges in the order of the profile, so
    // item i can be matched with want[i].
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i) {
        Box b = bounds(items[i].shapes);
        EXPECT_NEAR(b.y0, want[i].y0, 1e-3) << want[i].name;
        EXPECT_NEAR(b.y1, want[i].y1, 1e-3) << want[i].name;
        EXPECT_NEAR(b.x0, 0, 1e-3) << want[i].name;
        EXPECT_NEAR(b.x1, 50, 1e-3) << want[i].name;
        EXPECT_EQ(items[i].kind, want[i].kind) << want[i].name;
        EXPECT_EQ(items[i].material, want[i].material) << want[i].name;
        EXPECT_EQ(items[i].height, want[i].height) << want[i].name;
        // The bridge height goes into level_height and leaves height alone, which stays relative
        // to the deck. The road has no other level to climb from, so the whole of it lies at 5.
        EXPECT_EQ(items[i].level_height, 5) << want[i].name;
    }
}

// Neighbouring strips of a gently bending road share their boundary: together they cover the
// road with one outline, no sliver left between a strip's chord and its neighbour's mitre.
TEST(GeomStrokeRoads, NeighbouringStripsMeetWithoutSlivers) {
    // The shapes turn sharply enough for joins to matter, yet gently enough that no band folds:
    // the section is 10.6 m wide, so on the bend of radius 20 the inner edge still has a radius of
    // 14.7.
    std::vector<Vec2> zigzag, bend, circle;
    for (int i = 0; i < 10; ++i) {
        zigzag.push_back({25.0 * i, (i % 2) * 0.4});
        bend.push_back({20 * std::sin(0.05 * i), 20 * (1 - std::cos(0.05 * i))});
    }
    // The circle's last corner is one step short of the first; the closed flag supplies the
    // segment between them.
    for (int i = 0; i < 80; ++i) {
        const double a = 2 * std::numbers::pi * i / 80;
        circle.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    const Profile street = section(
        {strip(1.8, StripKind::Footpath), strip(3.5), strip(3.5), strip(1.8, StripKind::Footpath)});
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        Join join;
        bool closed = false; // a closed road covers a ring, round one hole
    };
    const Case cases[] = {
        {"zigzag, round joins", zigzag, Join::Round},
        {"zigzag, bevel joins", zigzag, Join::Bevel},
        {"zigzag, mitre joins", zigzag, Join::Miter},
        {"bend turning left, round joins", bend, Join::Round},
        {"bend turning right, round joins", {bend.rbegin(), bend.rend()}, Join::Round},
        {"closed circle counterclockwise, round joins", circle, Join::Round, true},
        {"closed circle clockwise, bevel joins",
         {circle.rbegin(), circle.rend()},
         Join::Bevel,
         true},
        {"closed circle counterclockwise, mitre joins", circle, Join::Miter, true},
    };
    for (const Case &c : cases) {
        Polyline road = road_through(c.points, street, c.join);
        road.closed = c.closed;
        std::vector<FootprintItem> items = stroke_roads(road);
        ASSERT_EQ(items.size(), 4u) << c.name;
        ShapeList all;
        for (const FootprintItem &item : items)
            all.insert(all.end(), item.shapes.begin(), item.shapes.end());
        // A gap between two strips would split the union into several shapes or leave an extra
        // hole in it. One shape with one ring, or two for a closed road, rules out both.
        ShapeList united = union_shapes(all);
        ASSERT_EQ(united.size(), 1u) << c.name;
        EXPECT_EQ(united[0].size(), c.closed ? 2u : 1u) << c.name << ": holes between the strips";
        // nor do the strips overlap (the union rounds their corners to the 0.1 mm grid)
        EXPECT_NEAR(area(united), area(items), 0.05) << c.name;
    }
}

// Both lane directions become Road, and Median and Verge both become Grass. A Solid strip becomes
// Wall while a wall on the edge becomes EdgeWall, so the two can be told apart downstream.
TEST(GeomStrokeRoads, SurfaceKindsOfStripsAndEdges) {
    Profile p = section({strip(1, StripKind::LaneForward), strip(1, StripKind::LaneBackward),
                         strip(1, StripKind::Median), strip(1, StripKind::Footpath),
                         strip(1, StripKind::Verge), strip(1, StripKind::Shoulder),
                         strip(1, StripKind::Solid)});
    p.edges = {{Side::Left, EdgeKind::Wall, 1, 0.2, {}},
               {Side::Left, EdgeKind::Fence, 1, 0.2, {}},
               {Side::Right, EdgeKind::Rail, 1, 0.2, {}}};
    const SurfaceKind want[] = {SurfaceKind::Road,     SurfaceKind::Road,     SurfaceKind::Grass,
                                SurfaceKind::Footpath, SurfaceKind::Grass,    SurfaceKind::Gravel,
                                SurfaceKind::Wall,     SurfaceKind::EdgeWall, SurfaceKind::Fence,
                                SurfaceKind::Rail};
    std::vector<FootprintItem> items = stroke_roads(road_through({{0, 0}, {20, 5}}, p));
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].kind, want[i]) << i;
}

// A 2 m band along a 20 m square reaches 1 m to either side, from -1 to 21. It must come out as
// one shape with an outline and a hole, not as an open band that ends at the first point.
TEST(GeomStrokeRoads, ClosedRoadGivesRingBands) {
    for (Join join : {Join::Miter, Join::Bevel, Join::Round}) {
        Polyline r = road_through({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, section({strip(2)}), join);
        r.closed = true;
        std::vector<FootprintItem> items = stroke_roads(r);
        ASSERT_EQ(items.size(), 1u) << int(join);
        ASSERT_EQ(items[0].shapes.size(), 1u) << int(join);
        EXPECT_EQ(items[0].shapes[0].size(), 2u) << "outline and hole, join " << int(join);
        Box b = bounds(items[0].shapes);
        EXPECT_NEAR(b.x0, -1, 1e-3) << int(join);
        EXPECT_NEAR(b.x1, 21, 1e-3) << int(join);
        // Only mitred corners stay square, giving 22 * 22 - 18 * 18 = 160; the other joins cut or
        // round the corners, so their area is not compared.
        if (join == Join::Miter) {
            EXPECT_NEAR(area(items[0].shapes), 22 * 22 - 18 * 18, 1e-3);
        }
    }
}

TEST(GeomStrokeRoads, StripsWithoutWidthMakeNothing) {
    Profile p = section({strip(0), strip(3)});
    p.edges = {{Side::Left, EdgeKind::Wall, 1, 0, {}}};
    struct Case {
        const char *name;
        Profile profile;
        std::size_t items;
    };
    const Case cases[] = {
        {"zero-width strip beside a lane, wall without thickness", p, 1},
        {"only a zero-width strip", section({strip(0)}), 0},
        {"no strips", section({}), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stroke_roads(road_through({{0, 0}, {10, 0}}, c.profile)).size(), c.items)
            << c.name;
        // stroked by runs, the zero-width strip makes no disc either
        Polyline r = road_through({{0, 0}, {10, 0}, {20, 0}}, c.profile);
        Profile other = c.profile;
        // The fence has no thickness, so it adds no item, but it makes the two profiles differ and
        // so splits the road into two runs.
        other.edges.push_back({Side::Right, EdgeKind::Fence, 1, 0, {}});
        r.overrides = {std::nullopt, other};
        // Two runs give twice the items of one. With a single strip a disc would normally join the
        // runs, so an extra item here would be a disc of zero radius.
        EXPECT_EQ(stroke_roads(r).size(), 2 * c.items) << c.name;
    }
}

// What one item should be, by its kind, box along x and level.
struct ItemWant {
    SurfaceKind kind;
    double x0, x1;
    // The height of a level piece; a sloped one has 0 here, because its heights are carried by its
    // slope.
    double level_height;
    bool sloped;
};

// ASSERT_EQ returns from this function only, so a wrong count keeps the loop from reading past the
// shorter list, but the calling test goes on.
void expect_items(const std::vector<FootprintItem> &items, const std::vector<ItemWant> &want,
                  const std::string &name) {
    ASSERT_EQ(items.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        Box b = bounds(items[i].shapes);
        EXPECT_EQ(items[i].kind, want[i].kind) << name << " item " << i;
        EXPECT_NEAR(b.x0, want[i].x0, 0.01) << name << " item " << i;
        EXPECT_NEAR(b.x1, want[i].x1, 0.01) << name << " item " << i;
        EXPECT_NEAR(items[i].level_height, want[i].level_height, 1e-7) << name << " item " << i;
        EXPECT_EQ(items[i].slope.has_value(), want[i].sloped) << name << " item " << i;
    }
}

// Runs are stretches of a road with one profile. With a single strip, a disc as wide as the road
// fills the seam: 7 m wide at x = 100 spans 96.5 to 103.5, and the item follows the run before it.
// With several strips there is no disc, and the ends of the road stay flat at 0 and 300 as well.
TEST(GeomStrokeRoads, RunsJoinedByDiscs) {
    const Profile lane = section({strip(7)});
    // Adds only a wall, so the seams with plain lanes come from a difference in edges while strips
    // and level agree.
    Profile walled = lane;
    walled.edges = {{Side::Right, EdgeKind::Wall, 1, 0.5, {}}};
    const Profile two = section({strip(3.5), strip(3.5)});
    Profile two_walled = two;
    two_walled.edges = walled.edges;
    // Two metres narrower than the lane, so the size of a disc shows which side it was taken from:
    // 97.5 to 102.5 is the 5 m deck.
    const Profile narrow_deck = section({strip(5)}, level::Bridge{6});

    struct Case {
        const char *name;
        Profile own, middle;
        bool ramps;
        std::vector<ItemWant> want;
    };
    const Case cases[] = {
        {"one strip: discs at both seams",
         lane,
         walled,
         true,
         {{SurfaceKind::Road, -3.5, 100, 0, false},
          {SurfaceKind::Road, 96.5, 103.5, 0, false},
          {SurfaceKind::Road, 100, 200, 0, false},
          {SurfaceKind::EdgeWall, 100, 200, 0, false},
          {SurfaceKind::Road, 196.5, 203.5, 0, false},
          {SurfaceKind::Road, 200, 303.5, 0, false}}},
        {"two strips: nothing joins the runs",
         two,
         two_walled,
         true,
         {{SurfaceKind::Road, 0, 100, 0, false},
          {SurfaceKind::Road, 0, 100, 0, false},
          {SurfaceKind::Road, 100, 200, 0, false},
          {SurfaceKind::Road, 100, 200, 0, false},
          {SurfaceKind::EdgeWall, 100, 200, 0, false},
          {SurfaceKind::Road, 200, 300, 0, false},
          {SurfaceKind::Road, 200, 300, 0, false}}},
        // no ramps: a staircase, stroked by runs; the narrower deck gives both discs and
        // their level
        {"narrow deck without ramps",
         lane,
         narrow_deck,
         false,
         {{SurfaceKind::Road, -3.5, 100, 0, false},
          {SurfaceKind::Road, 97.5, 102.5, 6, false},
          {SurfaceKind::Road, 100, 200, 6, false},
          {SurfaceKind::Road, 197.5, 202.5, 6, false},
          {SurfaceKind::Road, 200, 303.5, 0, false}}},
    };
    for (const Case &c : cases) {
        Polyline r = road_through({{0, 0}, {100, 0}, {200, 0}, {300, 0}}, c.own);
        r.overrides = {std::nullopt, c.middle, std::nullopt};
        // Without ramps the deck's level begins straight at the seam, so no piece is sloped and
        // the pieces at 0 and 6 m meet in a step.
        r.ramps = c.ramps;
        std::vector<FootprintItem> items = stroke_roads(r);
        expect_items(items, c.want, c.name);
        for (const FootprintItem &item : items) {
            // Picks out discs by their form, one ring of 32 corners, which is the count that 0.2
            // rad steps give for a full turn. Their box must then be as high as it is wide, since
            // the expected items check the extent along x only.
            if (item.shapes.size() == 1 && item.shapes[0].size() == 1 &&
                item.shapes[0][0].size() == 32) {
                Box b = bounds(item.shapes);
                EXPECT_NEAR(b.y1 - b.y0, b.x1 - b.x0, 1e-9) << c.name << ": a disc";
            }
        }
    }
}

// Segment 1 runs along +y at x = 20, so its left side is towards +x and the fence lies from 22 to
// 22.2. The other three segments form one run from (20, 20) round to (20, 0), whose box is -2 to
// 20 by -2 to 22. The discs sit at those two corners.
TEST(GeomStrokeRoads, ClosedRoadRunsJoinAcrossTheSeam) {
    Polyline r = road_through({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, section({strip(4)}));
    r.closed = true;
    Profile walled = r.profile;
    walled.edges = {{Side::Left, EdgeKind::Fence, 1, 0.2, {}}};
    r.overrides = {std::nullopt, walled, std::nullopt, std::nullopt};
    std::vector<FootprintItem> items = stroke_roads(r);
    // the runs start at the fenced segment; the last run wraps past the first point and is
    // joined back to the first by a disc
    struct Want {
        SurfaceKind kind;
        Box box;
    };
    const Want want[] = {
        {SurfaceKind::Road, {18, 0, 22, 20}},  {SurfaceKind::Fence, {22, 0, 22.2, 20}},
        {SurfaceKind::Road, {18, 18, 22, 22}}, {SurfaceKind::Road, {-2, -2, 20, 22}},
        {SurfaceKind::Road, {18, -2, 22, 2}},
    };
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i) {
        Box b = bounds(items[i].shapes);
        EXPECT_EQ(items[i].kind, want[i].kind) << i;
        EXPECT_NEAR(b.x0, want[i].box.x0, 0.01) << i;
        EXPECT_NEAR(b.y0, want[i].box.y0, 0.01) << i;
        EXPECT_NEAR(b.x1, want[i].box.x1, 0.01) << i;
        EXPECT_NEAR(b.y1, want[i].box.y1, 0.01) << i;
    }
}

// Ramps climb 6 %, so a 6 m bridge needs 6 / 0.06 = 100 m and its ramp spans 100 to 200. Pieces
// that differ only in level are lengthened past the joint and cut on the line that halves its
// angle, so they meet edge to edge; pieces with different strips get a disc instead. In the tunnel
// case the 4 m bridge asks for 66.7 m of ramp before x = 250, so the ramp down, begun at 150,
// stops at 183.3 after falling 2 m, and the road stays at -2 until 200.
TEST(GeomStrokeRoads, SlopedPiecesJoinOnTheBisector) {
    const Profile lane = section({strip(7)});
    const Profile deck = section({strip(7)}, level::Bridge{6});
    const Profile narrow_deck = section({strip(5)}, level::Bridge{6});
    const Profile tunnel_lane = section({strip(7)}, level::Tunnel{3});
    const Profile bridge_lane = section({strip(7)}, level::Bridge{4});
    // Half of the 7 m lane: the first and last pieces keep the round ends of the road while the
    // joints between pieces get none.
    const double cap = 3.5; // round ends of the road itself

    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::vector<std::optional<Profile>> overrides;
        std::vector<ItemWant> want;
        // Only the case without discs or uncut bands can be checked this way, because overlapping
        // items would count twice. Its area is 450 * 7 plus the two round ends.
        double area; // of every item together; 0 when not checked
    };
    const Case cases[] = {
        // ramp and deck share their strips: the bands reach 15 m into each other and are
        // cut at the joints, so they tile the road without a disc
        {"bridge deck differing only in level",
         {{0, 0}, {200, 0}, {250, 0}, {450, 0}},
         {std::nullopt, deck, std::nullopt},
         {{SurfaceKind::Road, -cap, 100, 0, false},
          {SurfaceKind::Road, 100, 200, 0, true},
          {SurfaceKind::Road, 200, 250, 6, false},
          {SurfaceKind::Road, 250, 350, 0, true},
          {SurfaceKind::Road, 350, 450 + cap, 0, false}},
         450 * 7 + round_ends_area(cap)},
        // the deck's strip differs: discs of the narrower deck join ramp and deck
        {"narrower deck",
         {{0, 0}, {200, 0}, {250, 0}, {450, 0}},
         {std::nullopt, narrow_deck, std::nullopt},
         {{SurfaceKind::Road, -cap, 100, 0, false},
          {SurfaceKind::Road, 100, 200, 0, true},
          {SurfaceKind::Road, 197.5, 202.5, 6, false},
          {SurfaceKind::Road, 200, 250, 6, false},
          {SurfaceKind::Road, 247.5, 252.5, 6, false},
          {SurfaceKind::Road, 250, 350, 0, true},
          {SurfaceKind::Road, 350, 450 + cap, 0, false}},
         0},
        // neither side of a seam around the tunnel is sloped: discs there, at the level of
        // the piece before; the bridge and its ramp down share strips and are cut instead
        {"tunnel straight into a bridge",
         {{0, 0}, {200, 0}, {250, 0}, {300, 0}, {500, 0}},
         {std::nullopt, tunnel_lane, bridge_lane, std::nullopt},
         {{SurfaceKind::Road, -cap, 150, 0, false},
          {SurfaceKind::Road, 150, 250 - 4 / 0.06, 0, true},
          {SurfaceKind::Road, 250 - 4 / 0.06, 200, -2, false},
          {SurfaceKind::Road, 196.5, 203.5, -2, false},
          {SurfaceKind::Road, 200, 250, -3, false},
          {SurfaceKind::Road, 246.5, 253.5, -3, false},
          {SurfaceKind::Road, 250, 300, 4, false},
          {SurfaceKind::Road, 300, 300 + 4 / 0.06, 0, true},
          {SurfaceKind::Road, 300 + 4 / 0.06, 500 + cap, 0, false}},
         0},
        // the road turns straight back after the deck: no bisector there, so the deck's and
        // the ramp's extensions past the turn stay uncut
        {"turning straight back after the deck",
         {{0, 0}, {200, 0}, {250, 0}, {50, 0}},
         {std::nullopt, deck, std::nullopt},
         {{SurfaceKind::Road, -cap, 100, 0, false},
          {SurfaceKind::Road, 100, 200, 0, true},
          {SurfaceKind::Road, 200, 265, 6, false},
          {SurfaceKind::Road, 150, 265, 0, true},
          {SurfaceKind::Road, 50 - cap, 150, 0, false}},
         0},
    };
    for (const Case &c : cases) {
        Polyline r = road_through(c.points, lane);
        r.overrides = c.overrides;
        std::vector<FootprintItem> items = stroke_roads(r);
        expect_items(items, c.want, c.name);
        // Extensions left uncut at the four joints would each add area, so a sum close to the
        // road's own area shows that the cuts were made.
        if (c.area > 0) {
            EXPECT_NEAR(area(items), c.area, 0.5) << c.name;
        }
    }
}

// Five pieces of two items each make ten: the level approach holds items 0 and 1, the ramp up
// items 2 and 3.
TEST(GeomStrokeRoads, SlopedItemsCarryTheirPiece) {
    Polyline r = road_through({{0, 0}, {200, 0}, {250, 0}, {450, 0}}, section({strip(7)}));
    Profile deck = section({strip(7)}, level::Bridge{6});
    deck.edges = {{Side::Left, EdgeKind::Rail, 1, 0.3, {}}};
    Profile ramp = r.profile;
    ramp.edges = deck.edges;
    // The road gets the deck's rail too, so the sections differ in level alone. With different
    // edges the pieces would be joined by discs and the bands not cut.
    r.profile = ramp;
    r.overrides = {std::nullopt, deck, std::nullopt};
    std::vector<FootprintItem> items = stroke_roads(r);
    // lane and rail per piece, the rail band cut on the bisector like the lane
    ASSERT_EQ(items.size(), 10u);
    // The ramp's centre line as it is before the bands are lengthened: the stored path ends at the
    // joint even though the band was drawn past it.
    const SlopedPath up{{{100, 0}, {200, 0}}, 0, 6};
    for (std::size_t i : {2u, 3u}) {
        ASSERT_TRUE(items[i].slope.has_value()) << i;
        EXPECT_EQ(items[i].slope->path, up.path) << i;
        EXPECT_NEAR(items[i].slope->start_height, 0, 1e-7) << i;
        EXPECT_NEAR(items[i].slope->end_height, 6, 1e-7) << i;
        Box b = bounds(items[i].shapes);
        // Both lane and rail must stop at x = 200; a band left uncut would reach 15 m further, to
        // 215.
        EXPECT_NEAR(b.x1, 200, 0.01) << i;
    }
    EXPECT_EQ(items[3].kind, SurfaceKind::Rail);
}

// Takes the first ring of a shape as its outline and the rest as holes. The loop stops at the
// first hole that contains the point, and a shape without rings covers nothing.
bool covers(const ShapeList &shapes, Vec2 p) {
    for (const Shape &s : shapes) {
        bool in = !s.empty() && inside_even_odd(s[0], p);
        for (std::size_t h = 1; in && h < s.size(); ++h)
            in = !inside_even_odd(s[h], p);
        if (in)
            return true;
    }
    return false;
}

// The bisector cut takes only what lies near the joint: a ramp that curls back past its own
// end, or meets its deck almost straight back, keeps its band away from the joint.
TEST(GeomStrokeRoads, JointCutsStayNearTheJoint) {
    // on_ramp is a point within the ramp's band that falls on the deck's side of the bisector, so
    // it survives only while the cut stays local.
    struct Case {
        const char *name;
        std::vector<Vec2> points; // the last segment is a 6 m deck
        Vec2 on_ramp;
    };
    const Case cases[] = {
        {"ramp curling back past its end",
         {{-100, 0}, {40, 0}, {40, 30}, {10, 30}, {-40, 30}},
         {5, 0}},
        {"deck leaving almost straight back", {{-100, 0}, {100, 0}, {0, 2}}, {20, 2}},
    };
    for (const Case &c : cases) {
        Polyline r = road_through(c.points, section({strip(7)}));
        // One slot per segment of the open road; the last becomes the deck, so the joint is at the
        // last point but one.
        r.overrides.assign(c.points.size() - 1, std::nullopt);
        r.overrides.back() = section({strip(7)}, level::Bridge{6});
        std::vector<FootprintItem> items = stroke_roads(r);
        // Three items are the level approach, the ramp and the deck, with no disc as the strips
        // agree; items[1] is therefore the ramp.
        ASSERT_EQ(items.size(), 3u) << c.name;
        ASSERT_TRUE(items[1].slope.has_value()) << c.name;
        EXPECT_TRUE(covers(items[1].shapes, c.on_ramp)) << c.name;
    }
}

// The line runs through the shared point, square to the sum of the two unit directions. East then
// north gives (1, 1) at (10, 0): the point (12, 2) lies 4 along it and is inside going forward,
// (8, -2) lies -4 along it and is outside, and Backward swaps them. Directions that cancel out
// leave no line, so straight back gives nothing.
TEST(GeomJointHalfPlane, CoversOneSideOfTheBisector) {
    // The paths share the point (10, 0), as the end of before and the start of after, which is
    // where the bisector passes.
    const std::vector<Vec2> east{{0, 0}, {10, 0}};
    const std::vector<Vec2> north{{10, 0}, {10, 10}};
    const std::vector<Vec2> west{{10, 0}, {0, 0}};
    struct Case {
        const char *name;
        std::vector<Vec2> before, after;
        JointDirection direction;
        // When false, inside and outside are not read, so they are left as default points.
        bool exists;
        Vec2 inside, outside;
    };
    const Case cases[] = {
        {"right angle, forward", east, north, JointDirection::Forward, true, {12, 2}, {8, -2}},
        {"right angle, backward", east, north, JointDirection::Backward, true, {8, -2}, {12, 2}},
        {"straight on, forward",
         east,
         {{10, 0}, {20, 0}},
         JointDirection::Forward,
         true,
         {10.5, 9000},
         {9.5, 0}},
        {"straight back", east, west, JointDirection::Forward, false, {}, {}},
        {"before has one point", {{10, 0}}, north, JointDirection::Forward, false, {}, {}},
        {"after starts with no length",
         east,
         {{10, 0}, {10, 1e-10}, {10, 5}},
         JointDirection::Forward,
         false,
         {},
         {}},
    };
    for (const Case &c : cases) {
        std::optional<Shape> h = joint_half_plane(c.before, c.after, c.direction);
        ASSERT_EQ(h.has_value(), c.exists) << c.name;
        // After the check of existence an absent half-plane is the expected result, and there is
        // no ring to look into.
        if (!h)
            continue;
        ASSERT_EQ(h->size(), 1u) << c.name;
        // The half-plane is a large but finite quadrilateral, so it can be used to clip like other
        // shapes. The straight-on case asks it to reach 9000 m to the side.
        EXPECT_EQ((*h)[0].size(), 4u) << c.name;
        // A positive area fixes the winding of the corners, in both directions of the cut.
        EXPECT_GT(signed_area((*h)[0]), 0) << c.name;
        EXPECT_TRUE(inside_even_odd((*h)[0], c.inside)) << c.name;
        EXPECT_FALSE(inside_even_odd((*h)[0], c.outside)) << c.name;
    }
}

// Roads the loader accepts but that are odd: no crash, no empty item, no NaN.
TEST(GeomStrokeRoads, OddRoadsStrokeFinite) {
    const Profile lane = section({strip(7)});
    const Profile two = section({strip(3), strip(4)});
    // Builds the road flat or with its middle segment on a 6 m bridge. Raising it sends the same
    // odd points through ramps, joints and cuts as well as the plain stroke.
    auto with = [](std::vector<Vec2> pts, bool closed, const Profile &p, bool raised) {
        Polyline r = road_through(std::move(pts), p);
        r.closed = closed;
        // Closed is set above, before the segments are counted; a road of fewer than two points
        // has no segment to raise.
        if (raised && r.points.size() > 1) {
            Profile deck = p;
            deck.level = level::Bridge{6};
            r.overrides.assign(segment_count(r), std::nullopt);
            // Integer division picks the middle: index 1 of three segments, index 0 when there is
            // just one.
            r.overrides[r.overrides.size() / 2] = deck;
        }
        return r;
    };
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        bool closed;
    };
    const Case cases[] = {
        {"two points at one place", {{5, 5}, {5, 5}}, false},
        {"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}}, false},
        {"doubles back", {{0, 0}, {100, 0}, {0, 0}, {100, 0}}, false},
        {"closed of three points", {{0, 0}, {10, 0}, {0, 10}}, true},
        {"closed of two points", {{0, 0}, {10, 0}}, true},
        {"coordinates of 1e8 m",
         {{1e8, 1e8}, {1e8 + 300, 1e8}, {1e8 + 300, 1e8 + 50}, {1e8 + 600, 1e8 + 50}},
         false},
        {"every point at one place", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}, false},
        {"segment of 1e9 m", {{0, 0}, {1e9, 0}, {1e9 + 10, 5}}, false},
    };
    for (const Case &c : cases) {
        // One strip and several strips take different ways at seams, discs or none, so each odd
        // road is tried with both.
        for (const Profile *p : {&lane, &two}) {
            for (bool raised : {false, true}) {
                std::string name = std::string(c.name) + (p == &two ? ", two strips" : "") +
                                   (raised ? ", raised" : "");
                // A road may give no items at all and pass; the checks hold for whatever items
                // there are.
                for (const FootprintItem &item :
                     stroke_roads(with(c.points, c.closed, *p, raised))) {
                    EXPECT_FALSE(item.shapes.empty()) << name;
                    EXPECT_TRUE(std::isfinite(item.level_height)) << name;
                    for (const Shape &s : item.shapes)
                        for (const Contour &ring : s)
                            for (const Vec2 &q : ring)
                                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << name;
                }
            }
        }
    }
}

// Each pair of edges tested on its own, for comparison. Edges whose boxes lie apart share no
// point, whatever the rounded sides of nearly collinear ones say.
bool every_pair_apart(const Contour &ring) {
    // The sign of the turn from p through q to r: 1, -1, or 0 when the three are in line. A NaN
    // also gives 0, since both comparisons are false.
    auto side = [](Vec2 p, Vec2 q, Vec2 r) {
        double v = cross(q - p, r - p);
        return (v > 0) - (v < 0);
    };
    // Only tells whether r lies in the box of pq, so it is meaningful just when side has already
    // found the three points in line.
    auto within = [](Vec2 p, Vec2 q, Vec2 r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    auto meet = [&](Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
        // Must come before the side tests: for edges nearly in line but far apart, rounding can
        // give differing signs and report a meeting that the boxes rule out.
        if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
            std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
            return false;
        int o1 = side(a, b, c), o2 = side(a, b, d), o3 = side(c, d, a), o4 = side(c, d, b);
        // Each edge has the ends of the other on different sides. A 0 against a 1 also differs, so
        // an end that rests on the other edge is caught here too.
        if (o1 != o2 && o3 != o4)
            return true;
        // Handles edges in line with one another, where all the signs are 0 and only the extents
        // can tell whether they share a point.
        return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) ||
               (o3 == 0 && within(c, d, a)) || (o4 == 0 && within(c, d, b));
    };
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
            if (!(i == 0 && j == n - 1) &&
                meet(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n]))
                return false;
    return true;
}

// Touching counts as not simple, just as crossing does. When the ring doubles back, the
// overlapping edges 0 and 1 are neighbours and are not compared; it is found because edge 2 starts
// at (1, 0), which lies on edge 0. For the NaN corner the expected value comes from the plain
// test, so only agreement is asked for.
TEST(GeomRingIsSimple, CrossingsTouchesAndNeighbours) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Contour ring;
        bool simple;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"a corner touching an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
        {"a repeated corner", {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {-2, 0}, {-2, -2}}, false},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"doubling back along itself", {{0, 0}, {3, 0}, {1, 0}, {1, 1}}, false},
        {"a NaN corner",
         {{0, 0}, {1, 0}, {nan, 1}, {0, 1}},
         every_pair_apart({{0, 0}, {1, 0}, {nan, 1}, {0, 1}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ring_is_simple(c.ring), c.simple);
        EXPECT_EQ(ring_is_simple(c.ring), every_pair_apart(c.ring));
    }
}

TEST(GeomRingIsSimple, LongRingsMeetFarAlongThemselves) {
    // rings of a thousand corners and more, where the edges that meet lie far apart in the ring
    auto arc = [](int n, double r, double turn) {
        // The angle stops one step short of the full turn, so with turn = 1 the last corner does
        // not repeat the first; a smaller turn leaves a gap.
        Contour ring;
        for (int i = 0; i < n; ++i) {
            const double a = turn * 2 * std::numbers::pi * i / n;
            ring.push_back({r * std::cos(a), r * std::sin(a)});
        }
        return ring;
    };
    Contour round = arc(3000, 500, 1);
    Contour pushed = round; // one corner pushed across to the far side
    // Corner 10 starts near (500, 10). At (-600, 3) it lies beyond the far side, so its two edges
    // cross edges about 1,500 places further on in the ring.
    pushed[10] = {-600, 3};
    Contour touching = round; // one corner laid on the far side's edge
    // The middle of edge 0, which starts at (500, 0), while corner 1500 belongs at (-500, 0): the
    // two edges reaching over to it touch an edge half the ring away.
    touching[1500] = (round[0] + round[1]) * 0.5;
    // An arc of 97 % of the turn leaves a gap of about 75 m between the ends at radius 400, far
    // more than the band's 4 m of width.
    Contour band = arc(1200, 400, 0.97); // a thin band bent almost round
    Contour inner = arc(1200, 396, 0.97);
    // The inner side is added backwards, so the ring goes out along the outer arc and returns
    // along the inner one without crossing itself.
    band.insert(band.end(), inner.rbegin(), inner.rend());
    Contour squeezed = band; // a corner of its inner side pushed out through the outer one
    // The second half of the ring is the inner side, so index 1800 is on it. Scaling by 1.02 takes
    // its radius from 396 to 403.92, past the outer side at 400.
    squeezed[1200 + 600] = squeezed[1200 + 600] * 1.02;
    Contour closed = band; // its ends brought together until they touch
    // The last corner is the inner arc's first, at (396, 0); moved onto band[0] at (400, 0) it
    // leaves a closing edge of no length. The edge before that one then touches edge 0, and those
    // two are not neighbours.
    closed.back() = band[0];
    const struct {
        const char *name;
        const Contour &ring;
        bool simple;
    } cases[] = {{"circle", round, true},
                 {"a corner across the ring", pushed, false},
                 {"a corner on the far edge", touching, false},
                 {"a band bent almost round", band, true},
                 {"a band crossing itself", squeezed, false},
                 {"a band whose ends touch", closed, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ring_is_simple(c.ring), c.simple);
        // Checks the expected value against the plain test as well, so a mistake in the table is
        // not taken for one in ring_is_simple.
        EXPECT_EQ(ring_is_simple(c.ring), every_pair_apart(c.ring));
    }
}

TEST(GeomRingIsSimple, AgreesWithThePairByPairTest) {
    // bands along straight and wobbly lines at many angles, where nearly collinear edges make
    // the rounded side tests decide, and random rings that cross themselves often
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    int not_simple = 0;
    for (int t = 0; t < 3000; ++t) {
        Contour ring;
        // One ring in three has 4 to 14 random corners in a 20 m square, where crossings are
        // frequent. The other two thirds are bands, one kind wobbling by 0.4 m and the other
        // straight.
        if (t % 3 == 0) {
            for (int i = 0, n = 4 + t % 11; i < n; ++i)
                ring.push_back({10 * u(rng), 10 * u(rng)});
        } else {
            // Angles from -3.2 to 3.2 cover a little more than the full turn, so the bands point
            // in all directions.
            const double a = 3.2 * u(rng), wobble = t % 3 == 1 ? 0.4 : 0;
            // Starts up to 3 km from the origin make the coordinates large beside the band's
            // width, which brings out rounding in the side tests.
            const Vec2 o{3000 * u(rng), 3000 * u(rng)};
            std::vector<Vec2> line;
            for (int i = 0; i < 2 + t % 15; ++i) {
                double s = 25.0 * i, w = wobble * (i % 2);
                // Turns the local point, s along and w across, by the angle a and moves it to o.
                // With no wobble the points lie on one line except for rounding.
                line.push_back({o.x + s * std::cos(a) - w * std::sin(a),
                                o.y + s * std::sin(a) + w * std::cos(a)});
            }
            // Maps the random value from -1 to 1 onto a half width from 1 to 5 m.
            const double half = 1 + 2 * (u(rng) + 1);
            ring = offset_polyline(line, half, false);
            std::vector<Vec2> right = offset_polyline(line, -half, false);
            // The right side goes in backwards, so the two offsets join into one closed outline,
            // as with the band bent almost round.
            ring.insert(ring.end(), right.rbegin(), right.rend());
        }
        bool want = every_pair_apart(ring);
        not_simple += !want;
        // Stops at the first ring on which the two disagree instead of reporting up to 3,000 of
        // them.
        ASSERT_EQ(ring_is_simple(ring), want) << "ring " << t;
    }
    EXPECT_GT(not_simple, 100); // the comparison saw both answers
}

} // namespace
} // namespace velbase::geom
