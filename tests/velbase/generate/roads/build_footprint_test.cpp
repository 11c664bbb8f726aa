// The road network footprint: what takes part in the merged outline, how items group by key and
// cut each other, small whole maps whose areas and groups are worked out by hand, and odd
// documents that must go through without a NaN.
#include "tests/velbase/maps.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/roads/build_footprint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

constexpr double pi = std::numbers::pi;

// Adds up shape by shape, so ground covered by two shapes counts twice. The result is the covered
// area only if the shapes do not overlap, as after a union.
double area(const ShapeList &shapes) {
    double a = 0;
    for (const Shape &s : shapes)
        a += shape_area(s);
    return a;
}

// The area of the polygon that circle_polygon makes of a circle.
double circle_area(double r) {
    // The number of sides grows with the radius between two limits: r = 17 gives 6 * 17 = 102
    // sides, r = 15 gives 90, and r = 7.6 and r = 8 are both held at 48.
    double n = std::clamp(std::ceil(6 * r), 48.0, 192.0);
    return 0.5 * n * r * r * std::sin(2 * pi / n);
}

// The part of the band |y| <= a that lies inside the circle of radius r about the origin.
double band_in_circle(double r, double a) {
    // The value is for one side of the y axis, which is what one arm of a junction covers from the
    // centre to the circle. For r = 15 and a = 3.5 it is 51.05 + 52.99 = 104.04, a little under 7
    // * 15. It needs 0 <= a <= r, or the root and the arcsine are undefined.
    return a * std::sqrt(r * r - a * a) + r * r * std::asin(a / r);
}

// One shape of one ring, walked counterclockwise when y points up. The corners must be given low
// before high to keep that direction.
ShapeList rect(double x0, double y0, double x1, double y1) {
    return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}};
}

// `level` is the height of the road's level and `height` that of the item above it. They are kept
// apart because grouping compares both, while the order of the groups goes by their sum.
FootprintItem item(ShapeList shapes, SurfaceKind kind = SurfaceKind::Road, double level = 0,
                   double height = 0, std::optional<MaterialId> material = std::nullopt) {
    FootprintItem i;
    i.shapes = std::move(shapes);
    i.kind = kind;
    i.level_height = level;
    i.height = height;
    i.material = material;
    return i;
}

FootprintItem sloped(FootprintItem i, double end_height) {
    // The path is the same for all callers, so two sloped items differ in their end height alone.
    // The level height stays as it was, and a sloped item at level 0 is still no flat item at
    // grade.
    i.slope = SlopedPath{{{0, 0}, {10, 0}}, 0, end_height};
    return i;
}

Strip strip(StripKind kind, double width, double height = 0) {
    return {kind, width, height, {}};
}

Polyline road(std::uint64_t id, std::vector<Vec2> points, std::vector<Strip> strips) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = std::move(strips);
    p.join = Join::Miter;
    return p;
}

TEST(GeomRoadFootprint, DocumentWithoutRoads) {
    // The shed of 0.5 by 0.5 m is left out for its size, so the outline with buildings has just
    // the house's 10 * 10 = 100. The road lists and what is made from them know nothing of
    // buildings and stay empty.
    MapDoc doc = empty_map_document();
    Building house, shed;
    house.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    shed.points = {{20, 0}, {20.5, 0}, {20.5, 0.5}, {20, 0.5}}; // under 1 square metre
    doc.buildings = {house, shed};
    RoadItemLists lists = road_pieces(doc);
    EXPECT_TRUE(lists.empty());
    EXPECT_TRUE(collect_road_footprints(lists).empty());
    EXPECT_TRUE(group_road_pieces(lists).empty());
    ShapeList outlines = road_footprint_polygons(doc);
    ASSERT_EQ(outlines.size(), 1u);
    ASSERT_EQ(outlines[0].size(), 1u);
    EXPECT_EQ(area(outlines), 100);
}

TEST(GeomRoadFootprint, OnlyFlatItemsAtGradeTakePart) {
    struct Case {
        const char *name;
        FootprintItem item;
        double area;
    };
    // The limit of 3 m applies both up and down and is not itself included: 2.9 and -2.9 take
    // part, 3 does not.
    const Case cases[] = {
        {"at grade", item(rect(0, 0, 10, 10)), 100},
        {"raised road at level 2.9", item(rect(0, 0, 10, 10), SurfaceKind::Road, 2.9), 100},
        {"a footpath at level -2.9", item(rect(0, 0, 10, 10), SurfaceKind::Footpath, -2.9), 100},
        {"bridge at level 6", item(rect(0, 0, 10, 10), SurfaceKind::Road, 6), 0},
        {"tunnel at level -5", item(rect(0, 0, 10, 10), SurfaceKind::Road, -5), 0},
        {"level exactly 3", item(rect(0, 0, 10, 10), SurfaceKind::Road, 3), 0},
        {"ramp piece", sloped(item(rect(0, 0, 10, 10)), 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // a second, overlapping item shows the union: 50 more square metres, not 100
        RoadItemLists lists{{c.item}, {item(rect(5, 0, 15, 10))}};
        // The second item covers 100 and shares 50 with the first. An item that takes part gives
        // 100 + 100 - 50 = 150, one that does not leaves 100.
        EXPECT_NEAR(area(collect_road_footprints(lists)), 100 + c.area - c.area / 2, 1e-6);
    }
}

// `sloped` comes last with a default so that the many flat groups in the tables can leave it out.
struct Group {
    SurfaceKind kind;
    double height;
    double level;
    std::optional<MaterialId> material;
    double area;
    bool sloped = false;
};

void expect_groups(const std::vector<FootprintItem> &got, const std::vector<Group> &want,
                   double tolerance = 1e-6) {
    // The loop indexes both lists, so it must not run when their sizes differ. The assertion
    // leaves this helper only; the caller goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].height, want[i].height);
        EXPECT_EQ(got[i].level_height, want[i].level);
        EXPECT_EQ(got[i].material, want[i].material);
        EXPECT_EQ(got[i].slope.has_value(), want[i].sloped);
        EXPECT_NEAR(area(got[i].shapes), want[i].area, tolerance);
    }
}

TEST(GeomGroupRoadPieces, KeysOrderAndCuts) {
    using K = SurfaceKind;
    // The two squares share the strip from x = 5 to 10, so the overlap is 50 and the union 150.
    // Most expected areas below follow from this: a group that loses the overlap is left with 50.
    const ShapeList a = rect(0, 0, 10, 10), b = rect(5, 0, 15, 10);
    struct Case {
        const char *name;
        RoadItemLists lists;
        std::vector<Group> want;
    };
    // Groups are listed by height plus level, and equal sums keep the order in which the groups
    // first appeared. In the case cut by twin and lanes, the first footpath has 100 - 50 for the
    // twin and - 5 * 2 for the lanes not yet removed with it, so 40; the twin has 100 - 10 * 2 =
    // 80; the lanes keep their 15 * 2 = 30.
    const Case cases[] = {
        {"one key over two roads: one merged group",
         {{item(a)}, {item(b)}},
         {{K::Road, 0, 0, {}, 150}}},
        {"items without shapes are dropped", {{item({}), item(a)}}, {{K::Road, 0, 0, {}, 100}}},
        {"a height of -0 is the height 0",
         {{item(a, K::Road, 0, 0)}, {item(b, K::Road, 0, -0.0)}},
         {{K::Road, 0, 0, {}, 150}}},
        {"kinds apart; grass under the lanes loses the overlap",
         {{item(a, K::Grass), item(b)}},
         {{K::Grass, 0, 0, {}, 50}, {K::Road, 0, 0, {}, 100}}},
        {"ascending by height plus level, equal sums in creation order",
         {{item(a, K::Wall, 0, 1), item(b, K::Wall, 0.25, 0.25), item(a, K::Wall, 0, 0.5)}},
         {{K::Wall, 0.25, 0.25, {}, 100}, {K::Wall, 0.5, 0, {}, 100}, {K::Wall, 1, 0, {}, 100}}},
        {"slopes apart by their end height",
         {{sloped(item(a), 1), sloped(item(b), 1), sloped(item(b), 2)}},
         {{K::Road, 0, 0, {}, 150, true}, {K::Road, 0, 0, {}, 100, true}}},
        {"two materials of one surface: the later keeps the overlap",
         {{item(a, K::Road, 0, 0, 1001)}, {item(b)}},
         {{K::Road, 0, 0, 1001, 50}, {K::Road, 0, 0, {}, 100}}},
        {"two material ids of one surface",
         {{item(a, K::Road, 0, 0, 1002), item(b, K::Road, 0, 0, 1001)}},
         {{K::Road, 0, 0, 1002, 50}, {K::Road, 0, 0, 1001, 100}}},
        {"materials on different heights do not cut",
         {{item(a, K::Road, 0, 0, 1001), item(b, K::Road, 0, 0.1)}},
         {{K::Road, 0, 0, 1001, 100}, {K::Road, 0.1, 0, {}, 100}}},
        {"a footpath under lanes 2 m higher loses the overlap",
         {{item(a, K::Footpath), item(b, K::Road, 2)}},
         {{K::Footpath, 0, 0, {}, 50}, {K::Road, 0, 2, {}, 100}}},
        {"a footpath under lanes 3 m higher keeps it",
         {{item(a, K::Footpath), item(b, K::Road, 3)}},
         {{K::Footpath, 0, 0, {}, 100}, {K::Road, 0, 3, {}, 100}}},
        {"a rail beside lanes at grade loses the overlap",
         {{item(a, K::Rail, 0, 1), item(b)}},
         {{K::Road, 0, 0, {}, 100}, {K::Rail, 1, 0, {}, 50}}},
        {"walls, concrete and sloped footpaths are not cut",
         {{item(a, K::Wall, 0, 1), item(a, K::Concrete, 0, 0.3), sloped(item(a, K::Footpath), 1),
           item(b)}},
         {{K::Footpath, 0, 0, {}, 100, true},
          {K::Road, 0, 0, {}, 100},
          {K::Concrete, 0.3, 0, {}, 100},
          {K::Wall, 1, 0, {}, 100}}},
        {"a footpath cut by its twin and by lanes",
         {{item(a, K::Footpath, 0, 0, 1001), item(b, K::Footpath), item(rect(0, 0, 15, 2))}},
         {{K::Footpath, 0, 0, 1001, 40}, {K::Footpath, 0, 0, {}, 80}, {K::Road, 0, 0, {}, 30}}},
        {"a footpath cut by lanes elsewhere is still merged",
         {{item(a, K::Footpath), item(b, K::Footpath), item(rect(100, 0, 110, 2))}},
         {{K::Footpath, 0, 0, {}, 150}, {K::Road, 0, 0, {}, 20}}},
        {"a footpath of no lanes' level is merged alone",
         {{item(a, K::Footpath), item(b, K::Footpath), item(rect(0, 0, 15, 2), K::Road, 3)}},
         {{K::Footpath, 0, 0, {}, 150}, {K::Road, 0, 3, {}, 30}}},
        {"sloped lanes do not cut",
         {{item(a, K::Footpath), sloped(item(b), 1)}},
         {{K::Footpath, 0, 0, {}, 100}, {K::Road, 0, 0, {}, 100, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_groups(group_road_pieces(c.lists), c.want);
    }
}

// Small maps worked out by hand: 7 m single-lane roads with flat ends unless said otherwise.
TEST(GeomRoadFootprint, SmallWholeMaps) {
    using K = SurfaceKind;
    const std::vector<Strip> lane{strip(StripKind::LaneBoth, 7)};

    // a T: 100 m along x, 40 m up from its middle, of which 3.5 m lie on the first road
    MapDoc t = map_of({road(1, {{-50, 0}, {50, 0}}, lane), road(2, {{0, 0}, {0, 40}}, lane)});

    // an X of two 100 m roads with a pinned roundabout of island 8 and ring 7: the ring, the
    // kerb band to 17 m, the island edge from 7.6 m and the grass island; the arms are cut at
    // 14.95 m, inside the ring, and cut the kerb band where they pass it
    MapDoc x = map_of({road(1, {{-50, 0}, {50, 0}}, lane), road(2, {{0, -50}, {0, 50}}, lane)});
    // The pin is set a little off the crossing at (0, 0) and must still be taken for it, since the
    // expected areas are those of circles and arms about one centre.
    x.junctions = {{{0.5, 0.5}, junction::Roundabout{8, 7, 0.3}}};
    // Each arm is 50 m long and 7 m wide, 350 square metres, less what lies within the ring's
    // outer radius of 8 + 7 = 15.
    const double arms_outside_15 = 4 * (350 - band_in_circle(15, 3.5));
    // The piece of each arm between the radii 15 and 17 is where lanes run through the kerb band,
    // which has to give way to them.
    const double arms_in_kerb = 4 * (band_in_circle(17, 3.5) - band_in_circle(15, 3.5));

    // a road with a 6 m bridge over its middle 20 m, without ramps, over a road at grade; the
    // runs are joined by 32-point discs of radius 3.5 at the level of the run before each joint,
    // half of each disc lying on that run
    Polyline over = road(2, {{-50, 0}, {-10, 0}, {10, 0}, {50, 0}}, lane);
    // With ramps the segments beside the bridge would be sloped and drop out of the footprint.
    // Without them they stay flat at grade and count in full.
    over.ramps = false;
    over.overrides = {std::nullopt, over.profile, std::nullopt};
    // The override starts as a copy of the road's own profile, so the deck keeps its lane and only
    // its level is changed.
    over.overrides[1]->level = level::Bridge{6};
    MapDoc bridge = map_of({road(1, {{0, -50}, {0, 50}}, lane), over});
    // Half the triangles of a 32-sided disc: 98 * sin(2 pi / 32) = 19.12 square metres. One such
    // half is added at grade, past the joint at x = -10, and one at level 6, past the joint at x =
    // 10.
    const double half_disc = 0.5 * 16 * 3.5 * 3.5 * std::sin(2 * pi / 32);

    // a divided road: two 3.5 m lanes either side of a 2 m raised median
    MapDoc median =
        map_of({road(1, {{0, 0}, {100, 0}},
                     {strip(StripKind::LaneForward, 3.5), strip(StripKind::Median, 2, 0.2),
                      strip(StripKind::LaneBackward, 3.5)})});

    struct Case {
        const char *name;
        MapDoc doc;
        std::size_t lists;
        double footprint;
        std::vector<Group> groups;
        double tolerance;
    };
    // The T has 100 * 7 = 700 and 40 * 7 = 280, less the 7 * 3.5 = 24.5 that both roads cover, so
    // 955.5. The bridge case has 700 for the road below, two runs of 40 * 7 = 280 beside the deck,
    // and a deck of 20 * 7 = 140. The median road is 3.5 + 2 + 3.5 = 9 m wide over 100 m. The
    // roundabout makes a list of its own, which is why two roads give three.
    const Case cases[] = {
        {"a T junction", t, 2, 955.5, {{K::Road, 0, 0, {}, 955.5}}, 1e-3},
        {"an X with a pinned roundabout",
         x,
         3,
         circle_area(17) + 4 * (350 - band_in_circle(17, 3.5)),
         {{K::Road, 0, 0, {}, circle_area(15) - circle_area(8) + arms_outside_15},
          {K::Concrete, 0.3, 0, {}, circle_area(8) - circle_area(7.6)},
          {K::Grass, 0.3, 0, {}, circle_area(7.6)},
          {K::Footpath, 0.35, 0, {}, circle_area(17) - circle_area(15) - arms_in_kerb}},
         0.5},
        {"a bridge over a road",
         bridge,
         2,
         700 + 2 * 280 + half_disc,
         {{K::Road, 0, 0, {}, 700 + 2 * 280 + half_disc}, {K::Road, 0, 6, {}, 140 + half_disc}},
         1e-3},
        {"a divided road with a median",
         median,
         1,
         900,
         {{K::Road, 0, 0, {}, 700}, {K::Grass, 0.2, 0, {}, 200}},
         1e-3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoadItemLists lists = road_pieces(c.doc);
        EXPECT_EQ(lists.size(), c.lists);
        EXPECT_NEAR(area(collect_road_footprints(lists)), c.footprint, c.tolerance);
        // The maps hold no buildings, so the outline made straight from the document must cover
        // the same area as the one made from the lists.
        EXPECT_NEAR(area(road_footprint_polygons(c.doc)), c.footprint, c.tolerance);
        expect_groups(group_road_pieces(lists), c.groups, c.tolerance);
    }
}

// Gives a bare ring, not a shape, because the join works on single rings.
Contour square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(GeomJoinAlongSharedRun, WhichRingsJoinAndHow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Contour a, b;
        // The corners are compared one by one, so the starting corner matters too: the joined ring
        // starts where the shared run ends in `a`, goes round the rest of `a` and then along `b`.
        // For the two squares that is (1, 1), the end of the edge from (1, 0) that `b` walks the
        // other way.
        std::optional<Contour> joined;
    };
    // A join needs exactly one shared run of at least one edge, walked in opposite directions by
    // two rings of three or more corners. Touching at a corner, a second run, a corner that comes
    // twice or a NaN must give no result, so the caller is left with both rings as they were.
    const Case cases[] = {
        {"two squares sharing an edge", square(0, 0, 1, 1), square(1, 0, 2, 1),
         Contour{{1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        {"a run of two edges, wrapping round a's start",
         {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}},
         {{0, 0}, {0, 2}, {1, 1}, {0.5, 3}, {-1, 3}, {-1, 0}},
         Contour{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0.5, 3}, {-1, 3}, {-1, 0}}},
        {"apart", square(0, 0, 1, 1), square(3, 0, 4, 1), std::nullopt},
        {"touching at a corner only", square(0, 0, 1, 1), square(1, 1, 2, 2), std::nullopt},
        {"an edge walked the same way",
         square(0, 0, 1, 1),
         {{0, 0}, {1, 0}, {0, -1}},
         std::nullopt},
        {"two runs",
         {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
         {{3, 0}, {0, 0}, {1, 1}, {0, 3}, {3, 3}, {2, 1}},
         std::nullopt},
        {"a corner twice in b",
         square(0, 0, 1, 1),
         {{1, 0}, {2, 0}, {1, 0}, {2, 1}, {1, 1}},
         std::nullopt},
        {"a NaN corner", square(0, 0, 1, 1), {{1, 0}, {2, nan}, {2, 1}, {1, 1}}, std::nullopt},
        {"too few corners", square(0, 0, 1, 1), {{1, 0}, {1, 1}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Contour> got = join_along_shared_run(c.a, c.b);
        EXPECT_EQ(got, c.joined);
        if (got) {
            // the joined ring covers what the two did, under the union's own rule
            ShapeList both = union_shapes({{c.a}, {c.b}}), one = union_in_one_pass({{*got}});
            EXPECT_NEAR(area(one), area(both), 1e-9);
            // Equal areas alone would not prove equal shapes. What either one has beyond the other
            // must also add up to nothing.
            EXPECT_NEAR(area(subtract_shapes(one, both)) + area(subtract_shapes(both, one)), 0,
                        1e-9);
        }
    }
}

TEST(GeomJoinNeighbouringShapes, RingsWalkedBackCancel) {
    // rings of one centre, each the next one's hole: merged, they are the outer disc
    auto circle = [](double r) { return circle_polygon(3, -2, r)[0]; };
    // The same corners in reverse order, so each edge has an exact partner running the other way
    // and can cancel. The circles of 15, 8 and 7.6 m each occur once forwards and once backwards
    // below, which leaves the one of 17.
    auto hole = [&](double r) {
        Contour c = circle(r);
        std::reverse(c.begin(), c.end());
        return c;
    };
    ShapeList merged = join_neighbouring_shapes(
        {{circle(15), hole(8)}, {circle(17), hole(15)}, {circle(8), hole(7.6)}, {circle(7.6)}});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], Shape{circle(17)});

    // the polygon operations' own rings: a ring and the island edge inside it share the island's
    // circle on their grid, which cancels
    ShapeList cut =
        join_neighbouring_shapes({disc_or_ring(3, -2, 8, 15)[0], disc_or_ring(3, -2, 7.6, 8)[0]});
    ASSERT_EQ(cut.size(), 1u);
    // One ring for the outside at 15 m and one for the hole at 7.6 m. A third would mean that the
    // circle at 8 m had not cancelled.
    EXPECT_EQ(cut[0].size(), 2u);
    EXPECT_NEAR(area(cut), area(disc_or_ring(3, -2, 7.6, 15)), 1e-3);

    // a shape and the same rings walked back wind nowhere together
    Contour back = square(0, 0, 2, 2);
    std::reverse(back.begin(), back.end());
    EXPECT_TRUE(join_neighbouring_shapes({{square(0, 0, 2, 2)}, {back}}).empty());
    // shapes of two rings and more keep any ring that nothing cancels
    ShapeList kept = join_neighbouring_shapes({{square(0, 0, 4, 4), back}, {square(0, 0, 2, 2)}});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], Shape{square(0, 0, 4, 4)});
}

// The per-road union joins neighbouring strips first; it must cover what the union of the raw
// strips covers, and the merged outline must be the one the raw per-road unions give.
TEST(GeomRoadFootprint, JoinedStripsGiveTheSameFootprint) {
    // The strips add up to 10.6 m, and neighbours share their long edges, which is what the join
    // ahead of the union works on.
    const std::vector<Strip> street{
        strip(StripKind::Footpath, 1.8, 0.15), strip(StripKind::LaneForward, 3.5),
        strip(StripKind::LaneBackward, 3.5), strip(StripKind::Footpath, 1.8, 0.15)};
    std::vector<Polyline> roads;
    std::vector<JunctionStyle> styles;
    std::uint64_t id = 1;
    for (int k = 0; k < 4; ++k) {
        // Each pair of roads runs along y = v and x = v in steps of 30 m, with every second point
        // moved sideways by 0.4 or 0.3 m. The points with even index are not moved, so the pair
        // still meets at (v, v) for as far as its 150 m reach, while the bends give strips whose
        // joints are not straight.
        const double v = 60.0 * k;
        std::vector<Vec2> east, north;
        for (int i = 0; i < 6; ++i) {
            east.push_back({30.0 * i, v + 0.4 * (i % 2)});
            north.push_back({v + 0.3 * (i % 2), 30.0 * i});
        }
        roads.push_back(road(id++, east, street));
        roads.push_back(road(id++, north, street));
        styles.push_back({{v, v}, junction::Roundabout{6, 6, 0.3}});
    }
    Polyline bridged = road(id++, {{-20, -20}, {40, 40}, {100, 100}, {160, 160}}, street);
    // The middle segment from (40, 40) to (100, 100) is raised to 6 m, so this road adds to its
    // list items that must be left out of the footprint.
    bridged.overrides = {std::nullopt, bridged.profile, std::nullopt};
    bridged.overrides[1]->level = level::Bridge{6};
    roads.push_back(bridged);
    const RoadItemLists lists = road_pieces(map_of(roads, styles));

    ShapeList plain_all;
    for (const std::vector<FootprintItem> &list : lists) {
        SCOPED_TRACE("list " + std::to_string(&list - lists.data()));
        ShapeList raw;
        // Repeats the rule for taking part by hand, flat and less than 3 m from grade, so that the
        // raw union has the same input as the function under test.
        for (const FootprintItem &i : list)
            if (!i.slope && std::abs(i.level_height) < 3)
                raw.insert(raw.end(), i.shapes.begin(), i.shapes.end());
        ShapeList plain = union_shapes(raw), joined = list_footprint(list);
        EXPECT_NEAR(area(joined), area(plain), 1e-6);
        EXPECT_NEAR(area(subtract_shapes(joined, plain)) + area(subtract_shapes(plain, joined)), 0,
                    1e-6);
        plain_all.insert(plain_all.end(), plain.begin(), plain.end());
    }
    // Compared exactly and not by area: joining strips early must not move a single point of the
    // merged outline.
    EXPECT_EQ(collect_road_footprints(lists), union_shapes(plain_all));
}

// A network large enough to be united by tiles: nested ring streets crossed by radial ones.
// Its regions must be those of the whole union, and its groups must still share the footprint
// out without overlapping.
TEST(GeomRoadFootprint, ALargeNetworkTakenByTilesKeepsItsRegionsAndGroups) {
    const std::vector<Strip> street{
        strip(StripKind::Footpath, 1.8, 0.15), strip(StripKind::LaneForward, 3.5),
        strip(StripKind::LaneBackward, 3.5), strip(StripKind::Footpath, 1.8, 0.15)};
    std::vector<Polyline> roads;
    std::uint64_t id = 1;
    // Rings stand 35 m apart up to a radius of 490 m.
    const int rings = 14, radials = 7;
    for (int k = 1; k <= rings; ++k) {
        std::vector<Vec2> points;
        const double r = 35.0 * k;
        for (int i = 0; i < 320; ++i)
            points.push_back({r * std::cos(2 * pi * i / 320), r * std::sin(2 * pi * i / 320)});
        Polyline ring = road(id++, points, street);
        // The ring's points stop one step short of a full turn, so the street has to be marked
        // closed to get its last segment.
        ring.closed = true;
        roads.push_back(ring);
    }
    for (int i = 0; i < radials; ++i) {
        // The radials run from 20 m, inside the first ring at 35, to 510 m, beyond the last one at
        // 490. They therefore cross all the rings, and none of them reaches the centre to divide
        // the innermost region.
        const double a = 2 * pi * (i + 0.3) / radials, r = 35.0 * rings + 20;
        roads.push_back(
            road(id++, {{20 * std::cos(a), 20 * std::sin(a)}, {r * std::cos(a), r * std::sin(a)}},
                 street));
    }
    const RoadItemLists lists = road_pieces(map_of(roads));
    ShapeList each;
    for (const std::vector<FootprintItem> &list : lists) {
        ShapeList one = list_footprint(list);
        each.insert(each.end(), one.begin(), one.end());
    }
    // The total length of all edges, with the one from the last corner back to the first, is the
    // measure for the tolerance: a shift of each edge by up to 1e-4 m changes the area by at most
    // about that shift times the length.
    double outline = 0;
    std::size_t points = 0;
    for (const Shape &s : each)
        for (const Contour &c : s) {
            points += c.size();
            for (std::size_t i = 0; i < c.size(); ++i)
                outline += distance(c[i], c[(i + 1) % c.size()]);
        }
    // Without this the test could pass on a network too small for the tiles and show nothing about
    // them.
    ASSERT_GE(points, 8000u); // from there on the network is taken by tiles
    const double rounding = 1e-4 * outline; // each edge may bend at a tile line by a grid step

    const ShapeList whole = union_shapes(each), tiled = collect_road_footprints(lists);
    EXPECT_NEAR(area(tiled), area(whole), rounding);
    const ShapeList regions = enclosed_regions(tiled), whole_regions = enclosed_regions(whole);
    ASSERT_EQ(regions.size(), whole_regions.size());
    // Between 14 rings there are 13 gaps, each cut into 7 by the radials, and the inside of the
    // first ring adds one: 13 * 7 + 1 = 92.
    EXPECT_EQ(regions.size(), std::size_t(rings - 1) * radials + 1);
    std::vector<double> got, want;
    for (const Shape &r : regions)
        got.push_back(shape_area(r));
    for (const Shape &r : whole_regions)
        want.push_back(shape_area(r));
    // The two unions may list their regions in a different order, so the areas are sorted before
    // they are compared in pairs.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], rounding) << "region " << i;

    // lanes win over footpaths: the groups share the footprint out
    double groups = 0;
    for (const FootprintItem &g : group_road_pieces(lists))
        groups += area(g.shapes);
    // Holds only if no ground is in two groups: an overlap would count twice and push the sum
    // above the area of the whole union.
    EXPECT_NEAR(groups, area(whole), rounding);
}

// Documents the loader accepts but that are odd: no crash, no hang, no NaN anywhere.
TEST(GeomRoadFootprintOddDocuments, NoCrashNoNaN) {
    const std::vector<Strip> divided{
        strip(StripKind::Footpath, 2, 0.15), strip(StripKind::LaneForward, 3.5),
        strip(StripKind::Median, 2, 0.2), strip(StripKind::LaneBackward, 3.5)};
    const Vec2 far{1e8, 1e8};
    auto closed = [](Polyline p) {
        p.closed = true;
        return p;
    };
    auto with_bridge = [](Polyline p) {
        p.overrides.assign(segment_count(p), std::nullopt);
        // A road without segments has no middle to raise, and indexing its empty overrides would
        // be out of bounds. Otherwise the raised segment is the one at half the count, so index 1
        // of 3 and index 1 of 2.
        if (!p.overrides.empty()) {
            p.overrides[p.overrides.size() / 2] = p.profile;
            p.overrides[p.overrides.size() / 2]->level = level::Bridge{6};
        }
        return p;
    };
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        // Used by the cases that leave it out. The first case replaces it with sizes of 1e300,
        // whose squares overflow a double, so the build has to cope with that before any area or
        // corner is made.
        junction::Roundabout pinned{3, 7, 0.3};
    };
    const Case cases[] = {
        {"a roundabout of enormous sizes",
         {road(1, {{-50, 0}, {50, 0}}, divided), road(2, {{0, -50}, {0, 50}}, divided)},
         {1e300, 1e300, 1e300}},
        {"a two-point road of zero length",
         {road(1, {{5, 5}, {5, 5}}, divided), road(2, {{0, 5}, {10, 5}}, divided)}},
        {"repeated points",
         {road(1, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 5}}, divided),
          with_bridge(road(2, {{10, -5}, {10, 0}, {10, 0}, {10, 5}}, divided))}},
        {"a road doubling back on itself",
         {with_bridge(road(1, {{-10, 0}, {10, 0}, {-10, 0}, {10, 0}}, divided)),
          road(2, {{0, -5}, {0, 5}}, divided)}},
        {"a closed road of three points",
         {closed(with_bridge(road(1, {{-10, -10}, {10, -10}, {0, 10}}, divided))),
          road(2, {{0, -20}, {0, 20}}, divided)}},
        {"coordinates of 1e8 m",
         {road(1, {far + Vec2{-50, 0}, far + Vec2{50, 0}}, divided),
          with_bridge(road(2, {far + Vec2{0, -50}, far, far + Vec2{0, 50}}, divided))}},
        {"every road at one point",
         {road(1, {{0, 0}, {0, 0}}, divided), road(2, {{0, 0}, {0, 0}, {0, 0}}, divided),
          closed(road(3, {{0, 0}, {0, 0}, {0, 0}}, divided))}},
        {"a segment of 1e9 m",
         {with_bridge(road(1, {{-1e9, 0}, {0, 0}, {1e9, 0}}, divided)),
          road(2, {{0, -50}, {0, 50}}, divided)}},
    };
    auto finite_shapes = [](const ShapeList &shapes) {
        for (const Shape &s : shapes)
            for (const Contour &ring : s)
                for (const Vec2 &p : ring)
                    if (!std::isfinite(p.x) || !std::isfinite(p.y))
                        return false;
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapDoc doc = map_of(c.roads);
        // The roundabout is pinned to the first point of the first road, whether or not another
        // road passes there.
        doc.junctions = {{c.roads[0].points[0], c.pinned}};
        Building b;
        // Two corners are repeated, which gives edges of zero length in an outline that is
        // otherwise a triangle of 50 square metres.
        b.points = {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}};
        doc.buildings = {b};
        RoadItemLists lists = road_pieces(doc);
        for (const std::vector<FootprintItem> &list : lists)
            for (const FootprintItem &i : list)
                EXPECT_TRUE(finite_shapes(i.shapes) && std::isfinite(i.level_height));
        EXPECT_TRUE(finite_shapes(collect_road_footprints(lists)));
        EXPECT_TRUE(finite_shapes(road_footprint_polygons(doc)));
        // The sum is finite only if both heights are, so one check covers the two.
        for (const FootprintItem &g : group_road_pieces(lists))
            EXPECT_TRUE(finite_shapes(g.shapes) && std::isfinite(g.height + g.level_height));
    }
}

} // namespace
} // namespace velbase::geom
