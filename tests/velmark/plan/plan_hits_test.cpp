// The plan's hit tests: which roads lie under a point and in which order, the reach of a road,
// the items that contain a point, and the nearest-point searches with their tolerances and ties.
#include "velmark/plan/plan_hits.h"

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velbase/generate/land/grade.h"
#include "velmark/plan/viewport2d.h"

using namespace velmark::viewport2d;
using velbase::lane_road;
using velbase::Vec2;

namespace {

const LevelFilter any_level = [](double) { return true; };

// Keeps the order of the hits, so comparing the result checks the sorting as well as which roads
// were found.
std::vector<std::uint64_t> ids(const std::vector<RoadHit> &hits) {
    std::vector<std::uint64_t> out;
    for (const RoadHit &h : hits)
        out.push_back(h.road);
    return out;
}

velbase::Profile with_level(velbase::Profile p, velbase::Level level) {
    p.level = level;
    return p;
}

// The vector's order becomes the document order, which decides between roads on the same level.
velbase::MapDoc doc_of(std::vector<velbase::Polyline> roads) {
    velbase::MapDoc doc = velbase::empty_map_document();
    doc.polylines = std::move(roads);
    return doc;
}

} // namespace

TEST(RoadsAtPoint, TopmostFirstByLevelThenLaterRoad) {
    velbase::Polyline ground = lane_road(1, {{-20, 0}, {20, 0}});
    velbase::Polyline bridge = lane_road(2, {{0, -20}, {0, 20}});
    bridge.profile = with_level(bridge.profile, velbase::level::Bridge{5});
    velbase::Polyline over = lane_road(3, {{-20, 0.5}, {20, 0.5}}); // on top of road 1
    struct Case {
        const char *name;
        Vec2 at;
        std::vector<std::uint64_t> want;
    };
    // At (0.5, 0.1) the bridge is 0.5 away, road 3 is 0.4 and road 1 is 0.1, so the expected order
    // is the reverse of nearness: level decides first, then the later place in the document. At
    // (10, 0.2) the bridge is out of reach, and road 3 still precedes the nearer road 1.
    const Case cases[] = {
        {"bridge first although the ground road is nearer", {0.5, 0.1}, {2, 3, 1}},
        {"later ground road first", {10, 0.2}, {3, 1}},
        {"nothing in reach", {10, 9}, {}},
    };
    velbase::MapDoc doc = doc_of({ground, bridge, over});
    PlanRoads roads = plan_roads(doc);
    for (const Case &c : cases) {
        EXPECT_EQ(ids(roads_at_point(roads, c.at, 0.1, any_level)), c.want) << c.name;
        EXPECT_EQ(ids(roads_at_point(doc, c.at, 0.1, any_level)), c.want) << c.name;
    }
}

TEST(RoadsAtPoint, ReachIsHalfWidthThickestEdgeAndToleranceInclusive) {
    velbase::Polyline wall = lane_road(1, {{0, 0}, {10, 0}});
    wall.profile.strips = {{velbase::StripKind::Solid, 5, 1, {}}};
    wall.profile.edges = {{velbase::Side::Left, velbase::EdgeKind::Wall, 2, 0.3, {}},
                          {velbase::Side::Right, velbase::EdgeKind::Wall, 2, 0.1, {}}};
    velbase::MapDoc doc = doc_of({wall});
    struct Case {
        double y;
        bool hit;
    };
    // Half of the 5 m strip is 2.5, the thicker wall adds 0.3 and the tolerance 0.1, giving a
    // reach of 2.9. The side with the 0.1 wall would reach only 2.7 on its own, but both signs
    // must hit, since the thickest edge counts on either side.
    for (Case c : {Case{2.9, true}, Case{-2.9, true}, Case{2.95, false}}) {
        auto hits = roads_at_point(doc, {5, c.y}, 0.1, any_level);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.y;
        if (c.hit) {
            EXPECT_EQ(hits[0].foot, (Vec2{5, 0}));
            EXPECT_DOUBLE_EQ(hits[0].distance, std::abs(c.y));
            EXPECT_EQ(hits[0].segment, 0u);
        }
    }
}

TEST(RoadsAtPoint, FilteredSegmentGivesWayToAFartherReachableOne) {
    // a U whose near leg dips into a tunnel
    velbase::Polyline u = lane_road(1, {{0, 0}, {10, 0}, {10, 3}, {0, 3}});
    u.overrides = {with_level(u.profile, velbase::level::Tunnel{6}), std::nullopt, std::nullopt};
    velbase::MapDoc doc = doc_of({u});
    LevelFilter hide_tunnels = [](double h) {
        return road_layer_filter(PlanLayers::HideTunnels, h);
    };
    auto all = roads_at_point(doc, {5, 1.2}, 0.5, any_level);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].segment, 0u);
    // The level filter has to act on each segment before the nearest is chosen. Picking segment 0
    // first and then rejecting it would lose the whole road, although segment 2 is visible 1.8
    // away.
    auto shown = roads_at_point(doc, {5, 1.2}, 0.5, hide_tunnels);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].segment, 2u);
    EXPECT_EQ(shown[0].foot, (Vec2{5, 3}));
}

TEST(RoadsAtPoint, ZeroLengthSegmentActsAsItsStartAndClosedRoadsCloseTheLoop) {
    // The two points coincide, so there is no direction to project onto; the foot must still come
    // out as the start point.
    velbase::Polyline dot = lane_road(1, {{0, 0}, {0, 0}});
    velbase::Polyline ring = lane_road(2, {{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    ring.closed = true;
    velbase::MapDoc doc = doc_of({dot, ring});
    auto d = roads_at_point(doc, {1.8, 0}, 0.1, any_level);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].foot, (Vec2{0, 0}));
    // Segment 3 runs from the last point (20, 10) back to the first (20, 0), 0.5 from the query.
    auto r = roads_at_point(doc, {20.5, 5}, 0.1, any_level);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].segment, 3u); // the closing segment
}

TEST(BoxSelectRoads, PointsInsideOrSegmentsCrossingTheEdges) {
    velbase::Polyline long_road = lane_road(1, {{-100, 5}, {100, 5}});
    velbase::Polyline ring = lane_road(2, {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}});
    ring.closed = true;
    velbase::Polyline corner = lane_road(3, {{9, 9}, {30, 30}});
    velbase::MapDoc doc = doc_of({long_road, ring, corner});
    struct Case {
        const char *name;
        Vec2 lo, hi;
        std::vector<std::uint64_t> want;
    };
    // Road 1 has no point in the first box but crosses its sides at y = 5, and road 3 has (9, 9)
    // inside. The ring surrounds that box without touching it, so enclosing it does not count. In
    // the third case the ring's side at x = -50 passes through the box, but this selection leaves
    // out the closing segment, unlike roads_at_point.
    const Case cases[] = {
        {"inside a long segment's span and a closed road's area", {0, 0}, {10, 10}, {1, 3}},
        {"box clear of every line", {-10, 10}, {0, 20}, {}},
        {"only the closing segment crosses: not tested", {-60, -10}, {-40, 0}, {}},
        {"a point on the box edge counts", {50, 50}, {60, 60}, {2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(box_select_roads(doc, c.lo, c.hi), c.want) << c.name;
}

TEST(ContainingItems, LastItemWinsAndDegenerateOutlinesNeverHit) {
    velbase::MapDoc doc = velbase::empty_map_document();
    doc.buildings = {velbase::small_house(1, 0, 0), velbase::small_house(2, 4, 0)};
    velbase::Building sliver = velbase::small_house(3, 100, 0);
    sliver.points = {{100, 0}, {110, 0}, {110, 0.05}, {100, 0.05}}; // 0.5 m²
    velbase::Building line = velbase::small_house(4, 100, 0);
    line.points = {{100, 0}, {110, 0}, {100, 0}};
    doc.buildings.push_back(sliver);
    doc.buildings.push_back(line);
    EXPECT_EQ(building_at(doc, {5, 3}), 2u);
    EXPECT_EQ(building_at(doc, {1, 3}), 1u);
    // The point is inside the sliver, as 0.02 lies between 0 and 0.05, so it is the outline's tiny
    // area that rules it out.
    EXPECT_EQ(building_at(doc, {105, 0.02}), std::nullopt);
    EXPECT_EQ(building_at(doc, {20, 3}), std::nullopt);

    doc.waters = {velbase::square_lake(10, 0, 20)};
    velbase::Water river;
    river.id = 11;
    river.shape = velbase::water_shape::River{{{-5, 25}, {15, 25}}, 4, {0, 0}};
    doc.waters.push_back(river);
    // The river covers 2 m on either side of y = 25. (5, 26.5) is in both waters and the later one
    // wins; (5, 28) is 3 from the line, which leaves the lake; (-4, 23.1) is 1.9 from it, just
    // inside.
    EXPECT_EQ(water_at(doc, {5, 26.5}), 11u);
    EXPECT_EQ(water_at(doc, {5, 28}), 10u);
    EXPECT_EQ(water_at(doc, {-4, 23.1}), 11u);
    EXPECT_EQ(water_at(doc, {-4, 30}), std::nullopt);
}

TEST(ContainingItems, GroundPiecesBeforeDocumentGroundsAndHolesAreOutside) {
    velbase::MapDoc doc = velbase::empty_map_document();
    velbase::Ground g;
    g.id = 7;
    g.area = {{{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}}};
    doc.grounds = {g};
    velbase::geom::GroundSurface piece;
    piece.id = 8;
    piece.polygons = {{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}};
    EXPECT_EQ(ground_at(doc, {}, {2, 2}), 7u);
    // (2, 2) is in both surfaces, and the passed pieces are searched before the document's
    // grounds, so 8 replaces the 7 found without them.
    EXPECT_EQ(ground_at(doc, {piece}, {2, 2}), 8u);
    EXPECT_EQ(ground_at(doc, {piece}, {10, 10}), std::nullopt); // in the hole
    EXPECT_EQ(ground_at(doc, {piece}, {18, 10}), 7u);
}

TEST(NearestSearches, ToleranceInclusiveAndTiesToTheFirst) {
    const std::vector<Vec2> pts = {{0, 0}, {2, 0}, {1, 3}};
    struct Case {
        const char *name;
        Vec2 at;
        double tol;
        std::optional<std::size_t> want;
    };
    // (1, 0) is exactly 1 from the first two points, so a later point must be strictly nearer to
    // replace an earlier one. At (1.9, 0) index 1 is 0.1 away against 1.9 for index 0.
    const Case cases[] = {
        {"exactly at the tolerance", {0, 1}, 1, 0},
        {"just past it", {0, 1.01}, 1, std::nullopt},
        {"equal distances: the first", {1, 0}, 1, 0},
        {"strictly nearer wins", {1.9, 0}, 5, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearest_vertex(pts, c.at, c.tol), c.want) << c.name;

    velbase::MapDoc doc = velbase::empty_map_document();
    doc.buildings = {velbase::small_house(1, 0, 0), velbase::small_house(2, 8, 0)};
    doc.waters = {velbase::square_lake(5, 50, 50)};
    EXPECT_EQ(snap_to_building_point(doc, {8, 0.5}, 1), (Vec2{8, 0})); // two corners, first kept
    // (8, 3) is on the wall line where the houses meet but 3 from the nearest corner, and only
    // corners attract.
    EXPECT_EQ(snap_to_building_point(doc, {8, 3}, 1), std::nullopt);
    EXPECT_EQ(nearest_building_corner(doc, 2, {8.2, 6}, 1), 3u);
    EXPECT_EQ(nearest_building_corner(doc, 9, {8.2, 6}, 1), std::nullopt);
    EXPECT_EQ(nearest_water_point(doc, 5, {60, 59}, 1.5), 2u);
    EXPECT_EQ(nearest_water_point(doc, 1, {60, 59}, 1.5), std::nullopt);

    std::vector<velmark::intersections::JunctionPoint> junctions(2);
    junctions[0].point = {0, 0};
    junctions[1].point = {3, 0};
    // From (2, 0) the first junction is exactly at the tolerance but the second is only 1 away.
    // From (1.5, 0) both are 1.5 away and the first is kept.
    EXPECT_EQ(nearest_crossing(junctions, {2, 0}, 2), (Vec2{3, 0}));
    EXPECT_EQ(nearest_crossing(junctions, {1.5, 0}, 2), (Vec2{0, 0}));
}

TEST(NearestSearches, PlacedPropsOfTheRoadWhoseRunHoldsTheSegment) {
    std::vector<velbase::geom::PlacedProp> props(3);
    props[0] = {1, 0, {}, 0, 4, 0, 0, 2};   // road 4, segments 0-2
    props[1] = {0.5, 0, {}, 0, 5, 1, 0, 2}; // another road
    props[2] = {1.2, 0, {}, 0, 4, 2, 3, 5}; // road 4, segments 3-5
    // From the origin the props are 1, 0.5 and 1.2 away. The one at 0.5 is on another road. For
    // segment 4 the one at 1 is passed over because its run ends at segment 2, leaving the one at
    // 1.2, which a tolerance of 1 then excludes.
    EXPECT_EQ(nearest_placed_prop(props, 4, 1, {0, 0}, 2)->prop_index, 0u);
    EXPECT_EQ(nearest_placed_prop(props, 4, 4, {0, 0}, 2)->prop_index, 2u);
    EXPECT_EQ(nearest_placed_prop(props, 4, 4, {0, 0}, 1), std::nullopt);
    EXPECT_EQ(nearest_placed_prop(props, 4, 6, {0, 0}, 5), std::nullopt);
}

TEST(PickTolerances, PixelsBecomeMetresThroughTheScale) {
    struct Case {
        double px, scale, metres;
    };
    // The pixel size is divided by the scale in pixels per metre: 13 pixels at 0.5 pixels per
    // metre make 26 m, so the same tolerance covers more ground as the view zooms out.
    const Case cases[] = {{pick_px::road, 12, 0.25},
                          {pick_px::prop, 8, 1},
                          {pick_px::junction, 3, 3},
                          {pick_px::vertex, 20, 0.5},
                          {pick_px::marker, 0.5, 26}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(pick_metres(c.px, c.scale), c.metres);
}

TEST(PlanFilters, LayerFilterAndDragSnapFilters) {
    struct Case {
        PlanLayers layers;
        double level;
        bool want;
    };
    // GroundOnly takes exactly level 0, and -0.0 passes because it compares equal to 0.
    // HideTunnels drops the negative levels.
    const Case cases[] = {
        {PlanLayers::All, -6, true},          {PlanLayers::GroundOnly, 0, true},
        {PlanLayers::GroundOnly, -0.0, true}, {PlanLayers::GroundOnly, 5, false},
        {PlanLayers::GroundOnly, -6, false},  {PlanLayers::HideTunnels, 5, true},
        {PlanLayers::HideTunnels, 0, true},   {PlanLayers::HideTunnels, -6, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(road_layer_filter(c.layers, c.level), c.want) << int(c.layers) << " " << c.level;

    RoadIndex dragged{4, 2};
    auto vertex = skip_dragged_vertex(dragged);
    auto segments = skip_dragged_segments(dragged);
    EXPECT_TRUE(vertex(4, 2));
    EXPECT_FALSE(vertex(4, 1) || vertex(5, 2));
    EXPECT_TRUE(same_vertex(dragged, 4, 2));
    // Moving vertex 2 moves both segments that meet there, 1 and 2, so a snap to either would
    // chase the drag itself.
    EXPECT_TRUE(segments(4, 1) && segments(4, 2));
    EXPECT_FALSE(segments(4, 0) || segments(4, 3) || segments(5, 2));
    // Vertex 0 has no segment before it. Subtracting 1 from an unsigned 0 wraps to the largest
    // size_t, which must not count as a match.
    EXPECT_FALSE(skip_dragged_segments({4, 0})(4, std::size_t(-1)));
}

TEST(RoadsAtPoint, QuickRejectNeverLosesAHitOfTheExactTest) {
    velbase::Polyline walled = lane_road(1, {{0, 0}, {10, 0}, {10, 8}});
    walled.profile.edges = {{velbase::Side::Left, velbase::EdgeKind::Wall, 2, 0.7, {}}};
    velbase::Polyline widened = lane_road(2, {{-5, 4}, {3, 4}, {3, 12}});
    // Only the second segment is widened, so a reject bound taken from the road's own profile
    // would be too small.
    widened.overrides = {std::nullopt, lane_road(0, {}).profile};
    widened.overrides[1]->strips[0].width = 9;
    velbase::Polyline ring = lane_road(3, {{14, 0}, {18, 2}, {14, 4}});
    ring.closed = true;
    velbase::MapDoc doc = doc_of({walled, widened, ring});
    PlanRoads roads = plan_roads(doc);
    for (double x = -12; x <= 25; x += 0.25)
        for (double y = -6; y <= 18; y += 0.25) {
            // Roads are gathered here in document order while hits come topmost first, so the two
            // are compared as sets.
            std::set<std::uint64_t> want;
            for (const velbase::Polyline &road : doc.polylines)
                for (std::size_t s = 0; s < velbase::segment_count(road); ++s)
                    if (velbase::geom::road_segment_distance(road, s, {x, y}, any_level, 0.25))
                        want.insert(road.id);
            auto got = ids(roads_at_point(roads, {x, y}, 0.25, any_level));
            EXPECT_EQ(std::set<std::uint64_t>(got.begin(), got.end()), want) << x << " " << y;
        }
}

// The road list reads levels and reach off the runs; every segment must still get what its own
// cross-section gives, also where a closed road's first run starts past the closing point.
TEST(PlanRoadList, LevelsAndReachAgreeWithEachSegmentsCrossSection) {
    velbase::Profile bridge = with_level(lane_road(0, {}).profile, velbase::level::Bridge{6});
    velbase::Profile tunnel = with_level(lane_road(0, {}).profile, velbase::level::Tunnel{4});
    tunnel.strips[0].width = 11;
    tunnel.edges = {{velbase::Side::Right, velbase::EdgeKind::Wall, 2, 0.9, {}}};
    velbase::Polyline plain = lane_road(1, {{0, 0}, {10, 0}, {20, 0}});
    velbase::Polyline ramps = lane_road(2, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    ramps.overrides = {std::nullopt, bridge, bridge, tunnel};
    velbase::Polyline loop = lane_road(3, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    loop.closed = true;
    // Segments 3 and 0 are both tunnel, so their run crosses the closing point and its level must
    // land at both ends of the list.
    loop.overrides = {tunnel, std::nullopt, std::nullopt, tunnel};
    // A single point makes no segment, so the expected levels are empty and the reach is 0, yet
    // the road keeps its entry.
    velbase::Polyline dot = lane_road(4, {{5, 5}});
    velbase::MapDoc doc = doc_of({plain, ramps, loop, dot});
    PlanRoads roads = plan_roads(doc);
    ASSERT_EQ(roads.roads.size(), doc.polylines.size());
    for (const PlanRoad &r : roads.roads) {
        const velbase::Polyline &road = *r.road;
        std::vector<double> levels;
        double reach = 0;
        for (std::size_t s = 0; s < velbase::segment_count(road); ++s) {
            const velbase::Profile &cs = velbase::effective_profile(road, s);
            levels.push_back(velbase::level_offset(cs.level));
            reach = std::max(reach, profile_reach(cs));
        }
        EXPECT_EQ(r.segment_levels, levels) << "road " << road.id;
        EXPECT_EQ(r.reach, reach) << "road " << road.id;
    }
    // Tunnel{4} counts as -4; these figures do not depend on the level_offset call used above.
    EXPECT_EQ(roads.roads[2].segment_levels, (std::vector<double>{-4, 0, 0, -4}));
}
