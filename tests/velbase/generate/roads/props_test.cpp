// Roadside props: stations and heights along the road, driving surfaces kept clear, the cap
// with its count of props left out, and the prop shapes.
#include "tests/velbase/maps.h"
#include "velbase/generate/roads/props.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Builds small maps of straight, ramped, crossing and ring roads and checks where props land,
// which stations are dropped, and what solids the placed props become. Each placement test passes
// its map through place(), which strokes the roads into footprints and hands both to
// place_roadside_props; xs() then reduces the result to x coordinates for comparison. The street
// used most is 11 m wide, so its footpaths end 5.5 m from the centre line and its lanes 3.5 m from
// it. The shape tests skip placement and give hand-made props to street_prop_shapes.
const std::vector<Strip> kStreet = {{StripKind::Footpath, 2.0, 0.35, {}},
                                    {StripKind::LaneForward, 3.5, 0.2, {}},
                                    {StripKind::LaneBackward, 3.5, 0.2, {}},
                                    {StripKind::Footpath, 2.0, 0.35, {}}};

Polyline road(std::uint64_t id, std::vector<Vec2> points, std::vector<Strip> strips,
              std::vector<RoadsideProp> props) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = std::move(strips);
    p.profile.props = std::move(props);
    return p;
}

// One footprint list is pushed per polyline, in document order, so footprints[i] belongs to
// d.polylines[i]. The union test relies on the same pairing when it passes its own lists.
PropPlacement place(const MapDoc &d) {
    std::vector<std::vector<FootprintItem>> footprints;
    for (const Polyline &p : d.polylines)
        footprints.push_back(stroke_roads(p));
    return place_roadside_props(d, footprints);
}

// Keeps the order of placement, so a comparison with a literal list checks the order of the props
// as well as their stations.
std::vector<double> xs(const std::vector<PlacedProp> &props) {
    std::vector<double> out;
    for (const PlacedProp &p : props)
        out.push_back(p.x);
    return out;
}

// With a spacing of 30 on a 100 m road the stations are 15, 45 and 75; the next would be 105, past
// the end. Two rows of three make the six props.
TEST(RoadsideProps, LampsOnBothFootpathsOfAStreet) {
    MapDoc d = map_of(
        {road(7, {{0, 0}, {100, 0}}, kStreet,
              {{Side::Left, PropKind::Lamp, 30, -0.7}, {Side::Right, PropKind::Lamp, 30, -0.7}})});
    PropPlacement r = place(d);
    ASSERT_EQ(r.props.size(), 6u);
    EXPECT_EQ(r.left_out, 0u);
    for (std::size_t i = 0; i < 6; ++i) {
        const PlacedProp &p = r.props[i];
        double side = i < 3 ? -1 : 1; // Left first: the cross-section's order
        EXPECT_DOUBLE_EQ(p.x, 15 + 30 * (i % 3)) << i;
        EXPECT_DOUBLE_EQ(p.y, side * 4.8) << i; // 0.7 inside the outer footpath edge
        EXPECT_DOUBLE_EQ(p.base_height, 0.35) << i;
        // The left row stands at y = -4.8 and faces (0, 1), the right row at y = 4.8 and faces (0,
        // -1).
        EXPECT_EQ(p.facing, (Vec2{0, -side})) << i; // across towards the road
        EXPECT_EQ(p.road_id, 7u);
        // Indices 0 to 2 come from the first prop entry of the profile and 3 to 5 from the second,
        // so i / 3 gives 0 and then 1.
        EXPECT_EQ(p.prop_index, i / 3);
        EXPECT_FALSE(p.on_road);
    }
}

// The first station lies half a spacing in and the rest follow at full spacings up to and
// including the end. Spacings below 1.5, and NaN, act as 1.5: on 5 m that gives 0.75, 2.25 and
// 3.75, with 5.25 past the end. With a spacing of 10, a 4.9 m road ends before the first station
// at 5, while a 15 m road still takes the one at 15.
TEST(RoadsideProps, StationsFromHalfASpacing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double spacing, length;
        std::vector<double> x;
    } cases[] = {
        {"spacing 1.0 is 1.5 from 0.75", 1.0, 5, {0.75, 2.25, 3.75}},
        {"a spacing far below a metre is 1.5", 1e-12, 3, {0.75, 2.25}},
        {"zero spacing", 0, 3, {0.75, 2.25}},
        {"negative spacing", -4, 3, {0.75, 2.25}},
        {"NaN spacing", nan, 3, {0.75, 2.25}},
        {"a line shorter than half a spacing has none", 10, 4.9, {}},
        {"a station exactly at the end is placed", 10, 15, {5, 15}},
    };
    for (const Case &c : cases) {
        // no strips: the props stand on the centre line moved by the inset
        MapDoc d = map_of({road(1, {{0, 0}, {c.length, 0}}, {},
                                {{Side::Right, PropKind::Bollard, c.spacing, 2}})});
        PropPlacement r = place(d);
        // The comparison is exact; the expected stations are sums of quarters and halves, which a
        // double holds without rounding.
        EXPECT_EQ(xs(r.props), c.x) << c.name;
        for (const PlacedProp &p : r.props) {
            EXPECT_DOUBLE_EQ(p.y, 2) << c.name;
            EXPECT_DOUBLE_EQ(p.base_height, 0) << c.name;
        }
    }
}

// A spacing of 40 on a 40 m road leaves one station, at 20, so the count tells directly whether
// the level allows props. In the 0.5 m cut the base is -0.5 + 0.35 = -0.15.
TEST(RoadsideProps, LevelsOfThePiece) {
    struct Case {
        const char *name;
        Level level;
        std::size_t count;
        double first_height;
        bool on_road;
    } cases[] = {
        {"in a 5 m tunnel none", level::Tunnel{5}, 0, 0, false},
        {"in a 0.5 m cut they stand", level::Tunnel{0.5}, 1, -0.5 + 0.35, true},
        {"on a 6 m bridge at 6 plus the footpath, with the road", level::Bridge{6}, 1, 6.35, true},
    };
    for (const Case &c : cases) {
        Polyline p = road(1, {{0, 0}, {40, 0}}, kStreet, {{Side::Left, PropKind::Tree, 40, -0.7}});
        p.profile.level = c.level;
        PropPlacement r = place(map_of({p}));
        ASSERT_EQ(r.props.size(), c.count) << c.name;
        // The tunnel case has no props, so r.props[0] may only be read when a prop is expected.
        if (c.count) {
            EXPECT_DOUBLE_EQ(r.props[0].base_height, c.first_height) << c.name;
            EXPECT_EQ(r.props[0].on_road, c.on_road) << c.name;
        }
    }
}

TEST(RoadsideProps, RampPropsRiseAndEachPieceStartsAfresh) {
    // at grade, then a 6 m bridge: the ramp climbs 6 % over the last 100 m before it
    Polyline p =
        road(3, {{0, 0}, {200, 0}, {260, 0}}, kStreet, {{Side::Right, PropKind::Lamp, 50, -0.7}});
    // There is one override slot per segment: the first stays empty and uses the road's own
    // profile, the second covers x from 200 to 260.
    p.overrides.resize(2);
    // Copying the whole profile keeps the strips and the lamps on the bridge, since an override
    // replaces the profile rather than just its level.
    p.overrides[1] = p.profile;
    p.overrides[1]->level = level::Bridge{6};
    PropPlacement r = place(map_of({p}));
    // pieces [0, 100] level, [100, 200] ramp, [200, 260] bridge: stations 25, 75 on each
    EXPECT_EQ(xs(r.props), (std::vector<double>{25, 75, 125, 175, 225}));
    ASSERT_EQ(r.props.size(), 5u);
    // Station 125 lies 25 m up the ramp, so its base is 1.5 + 0.35 = 1.85; station 175 lies 75 m
    // up, at 4.5 + 0.35 = 4.85.
    EXPECT_NEAR(r.props[2].base_height, 0.06 * 25 + 0.35, 1e-6);
    EXPECT_NEAR(r.props[3].base_height, 0.06 * 75 + 0.35, 1e-6);
    // A prop on the ramp is not marked on_road although its base is raised; the one on the level
    // bridge deck is.
    EXPECT_FALSE(r.props[3].on_road);
    EXPECT_TRUE(r.props[4].on_road);
    EXPECT_EQ(r.props[4].first_segment, 1u);
}

// A closed road round the origin.
Polyline ring_road(double radius, std::vector<Strip> strips) {
    // The first point is not repeated at the end, because closed joins the last point back to it.
    // Points 0 and 32 fall on the x axis, so a road along that axis meets the ring at its corners,
    // at x = 30 and x = -30.
    std::vector<Vec2> pts;
    for (int i = 0; i < 64; ++i) {
        double a = i * 2 * 3.141592653589793 / 64;
        pts.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    Polyline p = road(9, std::move(pts), std::move(strips), {});
    p.closed = true;
    return p;
}

// A station is dropped when it falls on a lane at its own level. The 7 m lanes crossing at x = 45
// cover 41.5 to 48.5 and take station 45 of 15, 45 and 75. An inset of -4 puts lamps at 5.5 - 4 =
// 1.5 m from the centre line, within the road's own lane.
TEST(RoadsideProps, DrivingSurfacesStayClear) {
    const std::vector<Strip> lanes = {{StripKind::LaneBoth, 7, 0, {}}};
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<double> x;
    } cases[] = {
        {"a crossing road's lanes at x 45 take that station",
         {road(1, {{0, 0}, {100, 0}}, kStreet, {{Side::Right, PropKind::Lamp, 30, -0.7}}),
          road(2, {{45, -20}, {45, 20}}, lanes, {})},
         {15, 75}},
        {"a crossing road 6 m up leaves it",
         {road(1, {{0, 0}, {100, 0}}, kStreet, {{Side::Right, PropKind::Lamp, 30, -0.7}}),
          [&] {
              Polyline b = road(2, {{45, -20}, {45, 20}}, lanes, {});
              b.profile.level = level::Bridge{6};
              return b;
          }()},
         {15, 45, 75}},
        {"a ring road's lanes are skipped, the island inside them is not",
         {road(1, {{-100, 0}, {100, 0}}, {}, {{Side::Right, PropKind::Bollard, 5, 0}}),
          ring_road(30, lanes)},
         [] {
             std::vector<double> x;
             // The road starts at x = -100 and its first station is 2.5 m along, hence -97.5. The
             // ring's lanes cover distances 26.5 to 33.5 from the origin, so the stations at 27.5
             // and 32.5 go on both sides, while 22.5 on the island and 37.5 outside stay.
             for (double s = -97.5; s < 100; s += 5)
                 if (std::abs(std::abs(s) - 30) > 3.5)
                     x.push_back(s);
             return x;
         }()},
        {"an inset onto the road's own lanes skips every station",
         {road(1, {{0, 0}, {100, 0}}, kStreet, {{Side::Right, PropKind::Lamp, 30, -4}})},
         {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xs(place(map_of(c.roads)).props), c.x) << c.name;
}

// Stations a metre and a half apart over crossing, overlapping and ring roads, many on a lane
// edge or just beside one: what stays is every station outside the union of the lanes, that
// union made and tested point by point as plainly as it reads.
TEST(RoadsideProps, DrivingSurfacesAreTheUnionOfTheLanes) {
    const std::vector<Strip> lanes = {{StripKind::LaneBoth, 7, 0, {}}};
    // On the two street roads these insets put props 4.8, 3.5, 3.5001 and 6 m from the centre
    // line, with the lane ending at 3.5. On the roads made of a 7 m lane alone the first three
    // fall on the lane itself, and the last stands 0.5 m beside it.
    const std::vector<RoadsideProp> along = {
        {Side::Right, PropKind::Lamp, 1.5, -0.7}, // on the footpath
        {Side::Left, PropKind::Tree, 1.5, -2.0},  // on the lane's edge
        {Side::Right, PropKind::Bollard, 1.5, -2.0 + 1e-4},
        {Side::Left, PropKind::Bollard, 1.5, 0.5}, // beside the road
    };
    MapDoc d = map_of({road(1, {{-60, 0}, {60, 0}}, kStreet, along),
                       road(2, {{45, -40}, {45, 40}}, lanes, along),
                       road(3, {{-50, -45}, {40, 35}}, kStreet, along),
                       road(4, {{-20, 3}, {20, 5}}, lanes, along), ring_road(30, lanes)});
    // ring_road makes a road without props, so the last polyline gets its rows here.
    d.polylines.back().profile.props = along;

    // none holds an empty list for each polyline, keeping the sizes matched while offering no
    // driving surface to avoid.
    std::vector<std::vector<FootprintItem>> footprints, none(d.polylines.size());
    ShapeList driving;
    // Gathers only flat Road items, the surfaces that should block a prop; footpaths are left out
    // so that props may stand on them.
    for (const Polyline &p : d.polylines) {
        footprints.push_back(stroke_roads(p));
        for (const FootprintItem &item : footprints.back())
            if (!item.slope && item.kind == SurfaceKind::Road)
                driving.insert(driving.end(), item.shapes.begin(), item.shapes.end());
    }
    const ShapeList united = union_shapes(driving);
    ASSERT_GT(united.size(), 0u);
    auto on_a_lane = [&](const PlacedProp &p) {
        for (const Shape &shape : united) {
            bool in = false;
            // Each ring that contains the point flips the answer, so a point within the outline
            // and also within a hole counts as outside. That keeps the island of the ring road
            // free.
            for (const Ring &ring : shape)
                in = in != inside_even_odd(ring, Vec2{p.x, p.y});
            if (in)
                return true;
        }
        return false;
    };
    // Placed against the empty footprints, this gives every station in placement order. There are
    // roughly 1,460 of them, well below the cap, so the cap cannot disturb the comparison.
    const PropPlacement every = place_roadside_props(d, none);
    std::vector<PlacedProp> want;
    for (const PlacedProp &p : every.props)
        if (!on_a_lane(p))
            want.push_back(p);
    // Guards against an empty comparison: without many dropped and many kept stations, a placement
    // that kept or dropped everything could pass.
    ASSERT_GT(every.props.size(), want.size() + 100) << "many stations lie on lanes";
    ASSERT_GT(want.size(), 300u);
    const PropPlacement got = place_roadside_props(d, footprints);
    // Whole props are compared, in order, so skipping a station must change nothing about the
    // props around it.
    EXPECT_EQ(got.props, want);
}

TEST(RoadsideProps, TheCapIsKeptAndWhatItLeftOutIsCounted) {
    // 21,000 stations on the first road, 10 on the second
    MapDoc d =
        map_of({road(1, {{0, 0}, {31500, 0}}, {}, {{Side::Left, PropKind::Bollard, 1.5, 0}}),
                road(2, {{0, 50}, {15, 50}}, {}, {{Side::Left, PropKind::Bollard, 1.5, 0}})});
    PropPlacement r = place(d);
    ASSERT_EQ(r.props.size(), max_roadside_props);
    // 21,000 + 10 stations less the 20,000 kept leaves 1,010: the count goes on through the second
    // road after the cap is reached.
    EXPECT_EQ(r.left_out, 1010u);
    // Props are kept in station order, so the last is number 19999 counted from zero, at 0.75 +
    // 29998.5 = 29999.25, still on the first road.
    EXPECT_DOUBLE_EQ(r.props.back().x, 0.75 + 1.5 * 19999);
    EXPECT_EQ(r.props.back().road_id, 1u);
}

// These inputs may yield no props or some; the test fixes only that whatever is placed has finite
// coordinates and that the number stays bounded.
TEST(RoadsideProps, BadRoadsPlaceNothingUnsound) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        Polyline road;
    } cases[] = {
        {"every point at one place",
         road(1, {{3, 3}, {3, 3}, {3, 3}}, kStreet, {{Side::Left, PropKind::Lamp, 10, 0}})},
        {"an infinite inset",
         road(1, {{0, 0}, {50, 0}}, kStreet, {{Side::Left, PropKind::Lamp, 10, inf}})},
        {"a NaN inset",
         road(1, {{0, 0}, {50, 0}}, kStreet,
              {{Side::Left, PropKind::Lamp, 10, std::numeric_limits<double>::quiet_NaN()}})},
        {"an infinite spacing",
         road(1, {{0, 0}, {50, 0}}, kStreet, {{Side::Left, PropKind::Tree, inf, 0}})},
    };
    for (const Case &c : cases) {
        PropPlacement r = place(map_of({c.road}));
        for (const PlacedProp &p : r.props)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.base_height))
                << c.name;
        // At the least spacing of 1.5 a 50 m road has 33 stations, from 0.75 to 48.75, so 34 is a
        // bound that the tightest spacing still meets.
        EXPECT_LE(r.props.size(), 34u) << c.name;
    }
}

// Returns 0 for a kind with no bucket, so a missing solid shows up as a wrong count.
std::size_t triangles_of(const std::vector<MeshBucket> &b, SurfaceKind kind) {
    for (const MeshBucket &m : b)
        if (m.kind == kind)
            return m.mesh.indices.size() / 3;
    return 0;
}

TEST(StreetPropShapes, EachKindItsSolids) {
    struct Case {
        PropKind kind;
        std::vector<std::pair<SurfaceKind, std::size_t>> triangles;
        float top;
    } cases[] = {
        {PropKind::Lamp, {{SurfaceKind::Metal, 18 + 12}, {SurfaceKind::LampLight, 12}}, 2 + 6},
        {PropKind::Tree, {{SurfaceKind::Trunk, 18}, {SurfaceKind::Leaves, 16}}, 2 + 5.6f},
        {PropKind::Bollard, {{SurfaceKind::Concrete, 24}}, 2 + 0.9f},
    };
    for (const Case &c : cases) {
        PlacedProp p;
        p.x = 10;
        p.y = -4.8;
        p.facing = {0, 1};
        p.base_height = 2;
        p.kind = c.kind;
        // Plan y becomes z in the mesh and height becomes its y, which is why the checks read v[1]
        // for the top and v[2] for the position across the road.
        std::vector<MeshBucket> b = street_prop_shapes({p});
        ASSERT_EQ(b.size(), c.triangles.size());
        float top = -1e9f;
        for (const MeshBucket &m : b) {
            // The positions already include the base height of 2, as the expected tops show, so
            // the buckets must not be fitted to the ground again.
            EXPECT_EQ(m.fit, GroundFit::Absolute);
            EXPECT_FALSE(m.material);
            for (const Vec3f &v : m.mesh.positions)
                top = std::max(top, v[1]);
            for (const Vec3f &n : m.mesh.normals)
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);
        }
        EXPECT_FLOAT_EQ(top, c.top);
        for (auto [kind, count] : c.triangles)
            EXPECT_EQ(triangles_of(b, kind), count) << surface_kind_name(kind);
        if (c.kind == PropKind::Lamp) {
            // the head hangs 1.7 m out over the road
            const MeshBucket &light = b[1];
            float z = 0;
            for (const Vec3f &v : light.mesh.positions)
                z += v[2];
            // The prop stands at z = -4.8 and faces +z, so the mean z of the light's vertices is
            // -4.8 + 1.7 = -3.1.
            EXPECT_NEAR(z / light.mesh.positions.size(), -4.8 + 1.7, 1e-5);
        }
    }
    EXPECT_TRUE(street_prop_shapes({}).empty());
}

// Mesh positions are floats, whose largest value is about 3.4e38, so 1e300 cannot be held, and a
// NaN facing leaves no direction to build along. Such a prop must leave no bucket at all, not an
// empty one.
TEST(StreetPropShapes, PropsBeyondFloatRangeGiveNoTriangles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double x, base_height;
        Vec2 facing;
    } cases[] = {
        {"standing 1e300 up", 0, 1e300, {1, 0}},
        {"at x 1e300", 1e300, 0, {1, 0}},
        {"a NaN facing", 0, 0, {nan, 0}},
    };
    for (const Case &c : cases) {
        PlacedProp p;
        p.x = c.x;
        p.base_height = c.base_height;
        p.facing = c.facing;
        p.kind = PropKind::Lamp;
        EXPECT_TRUE(street_prop_shapes({p}).empty()) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
