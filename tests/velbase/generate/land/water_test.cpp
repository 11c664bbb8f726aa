// Water surfaces of lakes and rivers, the point-on-water test and roads split into bridges
// where they cross water.
#include "velbase/generate/land/water.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// The points go in unchecked, so a test can pass two points, or none at all, to get a lake that
// has no surface.
Water lake(std::vector<Vec2> points, double level = 1) {
    Water w;
    w.shape = water_shape::Lake{std::move(points)};
    w.level = level;
    return w;
}

Water river(std::vector<Vec2> points, double width) {
    // The count has to be read before `points` is moved into the shape below. One level per point
    // is what a river needs to get a mesh, and 0.5 has an exact float value, so mesh heights can
    // be compared without a tolerance.
    std::vector<double> levels(points.size(), 0.5);
    Water w;
    w.shape = water_shape::River{std::move(points), width, std::move(levels)};
    return w;
}

// Two results of this helper differ in their level alone. A split road's overrides can therefore
// be compared whole: a bridge segment must keep the road's strips and change nothing but the
// level.
Profile street(Level level = level::Ground{}) {
    Profile p;
    p.strips = {{StripKind::LaneBoth, 7.0, 0.0, std::nullopt}};
    p.level = level;
    return p;
}

Polyline road(std::vector<Vec2> points) {
    Polyline r;
    r.id = 3;
    r.points = std::move(points);
    r.profile = street();
    return r;
}

std::size_t triangles(const MeshPart &m) {
    return m.indices.size() / 3;
}

// Every normal is up and every triangle faces up.
void expect_upward(const MeshPart &m, const char *name) {
    for (const Vec3f &n : m.normals)
        ASSERT_EQ(n, (Vec3f{0, 1, 0})) << name;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3f &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                    &c = m.positions[m.indices[i + 2]];
        // This is the y part of the cross product (b - a) x (c - a), positive when the triangle
        // faces up. With a at the origin, b at z = 1 and c at x = 1 it gives 1 * 1 - 0 = 1. Zero
        // passes too, so triangles without area are let through.
        float up = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
        ASSERT_GE(up, 0) << name << " triangle " << i / 3;
        for (const Vec3f *v : {&a, &b, &c})
            for (float x : *v)
                ASSERT_TRUE(std::isfinite(x)) << name;
    }
}

// Measures in plan: a mesh vertex has its height in the middle, so its x and z are the x and y of
// the map. A line of fewer than two points has no segment and gives 1e300.
double distance_to_line(Vec3f v, const std::vector<Vec2> &line) {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, project_onto_segment({v[0], v[2]}, line[i], line[i + 1]).dist);
    return best;
}

// The river counts add up per part: two triangles for each segment, 12 for each round cap, and 6 +
// 2 where two segments meet. The straight river thus has 2 + 24 = 26 and the turning one 4 + 6 + 2
// + 24 = 36.
TEST(WaterMesh, TriangleCountsOfLakesAndRivers) {
    struct Case {
        const char *name;
        std::vector<Water> waters;
        std::size_t triangles; // 0: no bucket at all
    } cases[] = {
        {"no water", {}, 0},
        {"a two-point lake", {lake({{0, 0}, {5, 5}})}, 0},
        {"a square lake", {lake({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, 2},
        {"a straight river 4 m wide: two quad triangles and two caps of 12",
         {river({{0, 0}, {20, 0}}, 4)},
         26},
        {"a river turning 90 degrees: a round join of 6 and two closing triangles",
         {river({{0, 0}, {20, 0}, {20, 20}}, 4)},
         4 + 6 + 2 + 24},
        {"a river with a wrong number of levels", {}, 0},
    };
    // The last case is filled in here because its river has to be damaged after it is built: the
    // helper gives two levels for two points, and removing one leaves a count that no longer
    // matches.
    cases[5].waters.push_back(river({{0, 0}, {20, 0}}, 4));
    std::get<water_shape::River>(cases[5].waters[0].shape).levels.pop_back();
    for (Case &c : cases) {
        MapDoc d;
        d.waters = c.waters;
        std::vector<MeshBucket> b = water_meshes(d);
        // Water without a surface must leave no bucket behind, not an empty one, so these cases
        // end before the bucket is looked at.
        if (c.triangles == 0) {
            EXPECT_TRUE(b.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(b.size(), 1u) << c.name;
        EXPECT_EQ(b[0].kind, SurfaceKind::Water) << c.name;
        EXPECT_EQ(b[0].fit, GroundFit::Absolute) << c.name;
        EXPECT_FALSE(b[0].material.has_value()) << c.name;
        EXPECT_EQ(triangles(b[0].mesh), c.triangles) << c.name;
        expect_upward(b[0].mesh, c.name);
    }
}

TEST(WaterMesh, RiverJointsMeetAtTheirMitre) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        double mitre; // distance of the mitre point from the joint
    } cases[] = {
        {"a 90 degree turn to the plus side", {{0, 0}, {20, 0}, {20, 20}}, 2 * std::sqrt(2.0)},
        {"a 90 degree turn to the minus side", {{0, 0}, {20, 0}, {20, -20}}, 2 * std::sqrt(2.0)},
        {"a hairpin keeps its mitre within 5 half widths", {{0, 0}, {20, 0}, {0, 0.2}}, 10},
    };
    for (const Case &c : cases) {
        MeshPart m;
        water_mesh(river(c.points, 4), m);
        Vec2 joint = c.points[1];
        for (const Vec3f &v : m.positions) {
            // This bound also fixes the side of the mitre. At the turn in (20, 0) the inner point
            // (18, 2) is 2 m from both segments and passes, while a sharp outer corner at (22, -2)
            // would be 2.83 m from the line and fail.
            EXPECT_LE(distance_to_line(v, c.points), 2 + 1e-4) << c.name;
            EXPECT_EQ(v[1], 0.5f) << c.name;
        }
        // One vertex at the right distance is enough, since the order of the vertices is not part
        // of what is tested.
        bool at_mitre = false;
        for (const Vec3f &v : m.positions)
            at_mitre |= std::abs(std::hypot(v[0] - joint.x, v[2] - joint.y) - c.mitre) < 1e-4;
        EXPECT_TRUE(at_mitre) << c.name;
        expect_upward(m, c.name);
    }
}

TEST(PointInWater, EvenOddLakesAndRiverBands) {
    // The first lake's ring goes from (0, 0) to (3, 3) and closes along the same line, so that
    // link is crossed twice or not at all and changes no result. To the right of (1, 5) the
    // outline is crossed at x = 3, 7 and 10, an odd count and so wet; to the right of (5, 5) it is
    // crossed at 7 and 10, so dry.
    std::vector<Water> waters = {
        // an outline that runs round a square and then round an inner square: a lake with a hole
        lake({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}}),
        river({{100, 0}, {120, 0}}, 4),
        river({{200, 0}}, 50),
        lake({}),
    };
    struct Case {
        const char *name;
        Vec2 p;
        bool wet;
    } cases[] = {
        {"inside the lake", {1, 5}, true},
        {"in the lake's hole", {5, 5}, false},
        {"outside the lake", {11, 5}, false},
        {"on the lake's left edge: the crossing rule counts it", {0, 5}, true},
        {"on its right edge: not", {10, 5}, false},
        {"exactly half the width from the river", {110, 2}, true},
        {"just beyond it", {110, 2.001}, false},
        {"beyond the river's end, within its width", {121, 0}, true},
        {"a river of one point never holds water", {200, 0}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(point_in_water(waters, c.p), c.wet) << c.name;
    EXPECT_FALSE(point_in_water({}, {1, 5}));
}

// A 100 m road along x; each case gives the rivers crossing it at right angles.
TEST(RoadsOverWater, CrossingsBecomeBridges) {
    // The expected points work out as follows: a run goes from the first wet place to the first
    // dry one in steps of 0.5 m and is widened by 8 m at both ends. The 10 m river at x = 50 is
    // wet from 45 to 55 inclusive, so its bridge goes from 45 - 8 = 37 to 55.5 + 8 = 63.5. Ends
    // past the road are cut to it.
    auto across = [](double x, double width) { return river({{x, -50}, {x, 50}}, width); };
    Profile bridge = street(level::Bridge{3.5});
    struct Case {
        const char *name;
        std::vector<Water> waters;
        std::vector<double> xs;                        // the new points along x
        std::vector<std::optional<Profile>> overrides; // per new segment
    } cases[] = {
        {"a 10 m river in the middle: ground, bridge, ground",
         {across(50, 10)},
         {0, 37, 63.5, 100},
         {std::nullopt, bridge, std::nullopt}},
        {"within 1 m of the end: the bridge runs to the end point",
         {across(95, 10)},
         {0, 82, 100},
         {std::nullopt, bridge}},
        {"at the start: the bridge starts at the start point",
         {across(5, 10)},
         {0, 18.5, 100},
         {bridge, std::nullopt}},
        {"widened runs 0.5 m apart are one bridge",
         {across(30, 2), across(49, 2)},
         {0, 21, 58.5, 100},
         {std::nullopt, bridge, std::nullopt}},
        {"widened runs 1.5 m apart are two bridges",
         {across(30, 2), across(50, 2)},
         {0, 21, 39.5, 41, 59.5, 100},
         {std::nullopt, bridge, std::nullopt, bridge, std::nullopt}},
    };
    for (const Case &c : cases) {
        MapDoc d;
        d.polylines.push_back(road({{0, 0}, {100, 0}}));
        auto out = split_roads_over_water(d, c.waters);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].before, d.polylines[0]) << c.name;
        const Polyline &after = out[0].after;
        EXPECT_EQ(after.id, 3u) << c.name;
        // Has to stop the case on a mismatch, since the loop below indexes the new points by the
        // expected count.
        ASSERT_EQ(after.points.size(), c.xs.size()) << c.name;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(after.points[i].x, c.xs[i], 1e-9) << c.name << " point " << i;
            EXPECT_EQ(after.points[i].y, 0) << c.name;
        }
        // There is one override per segment, so one fewer than there are points. Ground segments
        // must hold no override at all, not a copy of the road's own profile.
        EXPECT_EQ(after.overrides, c.overrides) << c.name;
    }
}

// Four of these roads would meet the river if they counted: the raised one, the tunnel, the closed
// one, whose long sides cross it at y = -5 and y = 5, and the single point in its middle. Since a
// replacement is returned per changed road, the result must be empty.
TEST(RoadsOverWater, RoadsThatStayAsTheyAre) {
    std::vector<Water> waters = {river({{50, -50}, {50, 50}}, 10)};
    Polyline on_bridge = road({{0, 0}, {100, 0}});
    on_bridge.profile = street(level::Bridge{6});
    Polyline in_tunnel = road({{0, 0}, {100, 0}});
    // The tunnel is set on the segment while the bridge above is set on the road's own profile, so
    // both places a level can come from are covered.
    in_tunnel.overrides = {street(level::Tunnel{8})};
    Polyline closed = road({{0, -5}, {100, -5}, {100, 5}, {0, 5}});
    closed.closed = true;
    Polyline dry = road({{0, 100}, {100, 100}});
    Polyline one_point = road({{50, 0}});
    MapDoc d;
    d.polylines = {on_bridge, in_tunnel, closed, dry, one_point};
    EXPECT_TRUE(split_roads_over_water(d, waters).empty());
}

TEST(RoadsOverWater, UnsplitSegmentsDropOverridesEqualToTheRoadsOwn) {
    Polyline r = road({{0, 0}, {100, 0}, {100, 100}});
    r.overrides = {street(), std::nullopt}; // the same as the road's own cross-section
    MapDoc d;
    d.polylines.push_back(r);
    auto out = split_roads_over_water(d, {river({{50, -50}, {50, 50}}, 10)});
    // The first segment is cut in three and the second stays whole, which makes four overrides.
    // The pieces left at grade had an override equal to the road's profile, and it must come back
    // as none, while `before` still holds it.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].before.overrides, r.overrides);
    EXPECT_EQ(out[0].after.overrides,
              (std::vector<std::optional<Profile>>{std::nullopt, street(level::Bridge{3.5}),
                                                   std::nullopt, std::nullopt}));
}

TEST(RoadsOverWater, LakeCrossedByARoadGetsItsBridge) {
    MapDoc d;
    d.waters.push_back(lake({{40, -30}, {70, -30}, {70, 30}, {40, 30}}));
    // The point at 60 lies inside the bridged run from 40 - 8 = 32 to 70 + 8 = 78. It must survive
    // the split, so the bridge is made of two segments and both need the override.
    d.polylines.push_back(road({{0, 0}, {60, 0}, {120, 0}}));
    auto out = split_roads_over_water(d, d.waters);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].after.points,
              (std::vector<Vec2>{{0, 0}, {32, 0}, {60, 0}, {78, 0}, {120, 0}}));
    Profile bridge = street(level::Bridge{3.5});
    EXPECT_EQ(out[0].after.overrides,
              (std::vector<std::optional<Profile>>{std::nullopt, bridge, bridge, std::nullopt}));
    for (const Vec2 &p : {Vec2{45, 0}, Vec2{65, 0}})
        EXPECT_TRUE(point_in_water(d.waters, p));
}

TEST(RoadsOverWater, ATunnelAndItsRampsUnderALakeGetNoBridge) {
    // 8 m deep from 300 to 400: the ramps fall from 166.7 and rise to 533.3
    Polyline tunnel = road({{0, 0}, {300, 0}, {400, 0}, {700, 0}});
    // The ramp lengths come from a slope of 6 in 100: 8 / 0.06 = 133.3 m on either side of the
    // tunnel. The lake over the ramp's foot would give a bridge from 112 to 188, but it has to end
    // at 166.7, where the road starts to go down.
    tunnel.overrides = {std::nullopt, street(level::Tunnel{8}), std::nullopt};
    struct Case {
        const char *name;
        Water water;
        std::vector<Vec2> points; // none: the road stays as it is
    } cases[] = {
        {"a lake over the tunnel and its ramps",
         lake({{200, -30}, {500, -30}, {500, 30}, {200, 30}}),
         {}},
        {"a lake over a ramp's foot",
         lake({{120, -30}, {180, -30}, {180, 30}, {120, 30}}),
         {{0, 0}, {112, 0}, {166 + 2.0 / 3, 0}, {300, 0}, {400, 0}, {700, 0}}},
        {"a lake beyond the ramps",
         lake({{40, -30}, {70, -30}, {70, 30}, {40, 30}}),
         {{0, 0}, {32, 0}, {78, 0}, {300, 0}, {400, 0}, {700, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapDoc d;
        d.polylines = {tunnel};
        auto out = split_roads_over_water(d, {c.water});
        if (c.points.empty()) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].after.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i)
            EXPECT_NEAR(out[0].after.points[i].x, c.points[i].x, 1e-6) << "point " << i;
    }
}

// Odd but accepted waters and roads build without a crash, a hang or a NaN.
TEST(WaterBadInput, OddWatersAndRoadsStayFinite) {
    struct Case {
        const char *name;
        std::vector<Water> waters;
        Polyline road;
    } cases[] = {
        {"a lake of three collinear points",
         {lake({{0, 0}, {5, 0}, {10, 0}})},
         road({{-10, 0}, {20, 0}})},
        {"a river of two points", {river({{0, 0}, {10, 0}}, 3)}, road({{5, -10}, {5, 10}})},
        {"a river of two equal points", {river({{4, 4}, {4, 4}}, 3)}, road({{0, 4}, {9, 4}})},
        {"a segment of 1e8 m over a lake",
         {lake({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}})},
         road({{-5e7, 0}, {5e7, 0}})},
        {"a segment of 1e8 m along a 1e8 m river",
         {river({{-5e7, 1}, {5e7, 1}}, 4)},
         road({{-5e7, 0}, {5e7, 0}})},
    };
    for (const Case &c : cases) {
        MapDoc d;
        d.waters = c.waters;
        // The road shares the document with the water, so the mesh and the split are both tried on
        // the same odd input. Nothing is asked about how many bridges come out, only that the
        // coordinates stay finite.
        d.polylines.push_back(c.road);
        for (const MeshBucket &b : water_meshes(d))
            expect_upward(b.mesh, c.name);
        auto out = split_roads_over_water(d, d.waters);
        for (const RoadReplacement &r : out)
            for (const Vec2 &p : r.after.points)
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
