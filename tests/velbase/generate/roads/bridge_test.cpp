// Bridges: where piers stand and how wide their caps are, which stretches get railings and
// how their posts run, a bridge over a river on dug terrain, and degenerate roads.
#include "velbase/generate/roads/bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/maps.h"
#include "tests/velbase/mesh_checks.h"
#include "tests/velbase/shapes.h"
#include "velbase/generate/land/water.h"
#include "velbase/generate/roads/build_footprint.h"

namespace velbase::geom {
namespace {

// The vertices are not shared between triangles: a pier takes 90 and a cap box 36. pier_stations
// relies on these fixed sizes to cut the mesh into its parts.
constexpr std::size_t kCylinderVertices = 10 * 3 * 3; // a pier: 10 sides, 3 triangles each
constexpr std::size_t kBoxVertices = 12 * 3;

// Lanes of `width` in all on a road whose every segment has `level`, or, when `raised` is
// given, only that segment.
Polyline road(std::vector<Vec2> points, double width, Level level,
              std::optional<std::size_t> raised = std::nullopt) {
    // The width is split over two equal lanes, so a width of 0 still gives two strips, both
    // without any extent. `raised` has to be the index of a segment, which is less than the number
    // of points minus one.
    Polyline p;
    p.id = 1;
    p.points = std::move(points);
    p.profile.strips = {{StripKind::LaneForward, width / 2, 0, {}},
                        {StripKind::LaneBackward, width / 2, 0, {}}};
    if (raised) {
        // The deck is a copy of the full profile because an override stands in for all of it on
        // its segment. The other segments keep the road's own profile at its default level, which
        // leaves them free to become ramps.
        Profile deck = p.profile;
        deck.level = level;
        p.overrides.assign(p.points.size() - 1, std::nullopt);
        p.overrides[*raised] = deck;
    } else {
        p.profile.level = level;
    }
    return p;
}

// The pointer goes into the caller's vector, so that vector must outlive it and stay unchanged. A
// null result means that the build made no such part, which several tests expect.
const MeshBucket *find(const std::vector<MeshBucket> &buckets, SurfaceKind kind, GroundFit fit) {
    for (const MeshBucket &b : buckets)
        if (b.kind == kind && b.fit == fit)
            return &b;
    return nullptr;
}

struct Extent {
    float lo[3], hi[3];
};

// Covers the vertices from `from` up to but not including `to`. An empty range keeps the starting
// values, with the low end at plus infinity and the high end at minus infinity.
Extent extent(const std::vector<Vec3f> &v, std::size_t from, std::size_t to) {
    Extent e;
    for (int c = 0; c < 3; ++c) {
        e.lo[c] = std::numeric_limits<float>::infinity();
        e.hi[c] = -e.lo[c];
    }
    for (std::size_t i = from; i < to; ++i)
        for (int c = 0; c < 3; ++c) {
            e.lo[c] = std::min(e.lo[c], v[i][c]);
            e.hi[c] = std::max(e.hi[c], v[i][c]);
        }
    return e;
}

// One pier station of a deck along x: its piers' plan centres and height range, and its cap.
struct PierStation {
    std::vector<Vec2> piers;
    // With two piers at a station these hold the range of the last one read. The caps' two sizes
    // below are taken along z and x, so they are right for decks that run along x.
    float bottom = 0, top = 0;
    Vec2 cap_centre;
    float cap_across = 0, cap_along = 0;
};

// The pier part holds, per station, `per_station` cylinders and then one cap box.
std::vector<PierStation> pier_stations(const MeshBucket *b, std::size_t per_station) {
    std::vector<PierStation> out;
    if (!b)
        return out;
    const auto &v = b->mesh.positions;
    // One pier per station makes blocks of 90 + 36 = 126 vertices, two make blocks of 2 * 90 + 36
    // = 216.
    std::size_t block = per_station * kCylinderVertices + kBoxVertices;
    for (std::size_t s = 0; s + block <= v.size(); s += block) {
        PierStation st;
        for (std::size_t k = 0; k < per_station; ++k) {
            Extent e = extent(v, s + k * kCylinderVertices, s + (k + 1) * kCylinderVertices);
            // The middle of the bounding box is the pier's centre because a regular shape of ten
            // sides, an even number, looks the same when turned half way round.
            st.piers.push_back({(e.lo[0] + e.hi[0]) / 2.0, (e.lo[2] + e.hi[2]) / 2.0});
            st.bottom = e.lo[1];
            st.top = e.hi[1];
        }
        Extent cap = extent(v, s + per_station * kCylinderVertices, s + block);
        st.cap_centre = {(cap.lo[0] + cap.hi[0]) / 2.0, (cap.lo[2] + cap.hi[2]) / 2.0};
        st.cap_across = cap.hi[2] - cap.lo[2];
        st.cap_along = cap.hi[0] - cap.lo[0];
        out.push_back(st);
    }
    // Vertices left over mean that the stations were read with the wrong number of piers, in which
    // case the centres above are worthless.
    EXPECT_EQ(v.size() % block, 0u);
    return out;
}

TEST(Bridges, PierStationsShiftsAndCaps) {
    // OwnRoad takes the footprint from the case's own road. None and Given are handled alike, as
    // None goes with an empty list.
    enum class Footprint { None, Given, OwnRoad };
    struct Case {
        const char *name;
        Polyline road;
        Footprint footprint;
        ShapeList at_grade;
        std::vector<double> stations_x; // where the caps stand, in order
        std::vector<double> offsets;    // of the piers across the road at each station
        // The cap is 0.6 m narrower than the deck but no less than 2 m: 7 gives 6.4 and 7.5 gives
        // 6.9, while a 2 m deck would give 1.4 and is held at 2.
        double cap_across;
        // The deck's height less 0.6 and 0.35 m, so 5 - 0.95 = 4.05. At 1.5 m only 0.55 m would be
        // left, too little for a pier.
        float pier_top;
    };
    // A station that is blocked tries 2 m on, 2 m back, 4 m on and so forth. With the road below
    // from 19 to 23 the middle station at 20 fails, 22 fails and 18 holds; with it from 17.5 to 23
    // the first free place is 24. The middle comes before the two ends in the lists because that
    // is the order in the mesh. The 2.5 m bridge has 1.55 m of room, so what keeps its piers away
    // is its own footprint, not its height.
    const Case cases[] = {
        {"a 7 m deck stands on one pier 1 m in from each end",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{5}),
         Footprint::None,
         {},
         {1, 19},
         {0},
         6.4,
         4.05f},
        {"a 7.5 m deck stands on two piers at 1.875 m with a 6.9 m cap",
         road({{0, 0}, {20, 0}}, 7.5, level::Bridge{5}),
         Footprint::None,
         {},
         {1, 19},
         {-1.875, 1.875},
         6.9,
         4.05f},
        {"a narrow deck keeps a 2 m cap",
         road({{0, 0}, {20, 0}}, 2, level::Bridge{5}),
         Footprint::None,
         {},
         {1, 19},
         {0},
         2,
         4.05f},
        {"a 50 m deck between its ramps gets piers at its thirds only",
         road({{0, 0}, {100, 0}, {150, 0}, {250, 0}}, 7, level::Bridge{5}, 1),
         Footprint::None,
         {},
         {100 + 50.0 / 3, 100 + 100.0 / 3},
         {0},
         6.4,
         4.05f},
        {"a deck 1.5 m up has no room for piers",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{1.5}),
         Footprint::None,
         {},
         {},
         {0},
         0,
         0},
        {"a station on a road below moves 2 m on",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{5}),
         Footprint::Given,
         {{rect(0, -10, 1.5, 10)}},
         {3, 19},
         {0},
         6.4,
         4.05f},
        {"then 2 m back",
         road({{0, 0}, {40, 0}}, 7, level::Bridge{5}),
         Footprint::Given,
         {{rect(19, -10, 23, 10)}},
         {18, 1, 39},
         {0},
         6.4,
         4.05f},
        {"then 4 m on",
         road({{0, 0}, {40, 0}}, 7, level::Bridge{5}),
         Footprint::Given,
         {{rect(17.5, -10, 23, 10)}},
         {24, 1, 39},
         {0},
         6.4,
         4.05f},
        {"a station whose every shift lies on a road below gets nothing",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{5}),
         Footprint::Given,
         {{rect(-10, -10, 30, 10)}},
         {},
         {0},
         0,
         0},
        {"a pier point in a hole of the footprint stands",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{5}),
         Footprint::Given,
         {{rect(-10, -10, 30, 10), reversed(rect(0.5, -1, 1.5, 1))}},
         {1},
         {0},
         6.4,
         4.05f},
        {"a bridge under 3 m lies in its own at-grade footprint",
         road({{0, 0}, {20, 0}}, 7, level::Bridge{2.5}),
         Footprint::OwnRoad,
         {},
         {},
         {0},
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapDoc doc = map_of({c.road});
        ShapeList at_grade = c.footprint == Footprint::OwnRoad
                                 ? collect_road_footprints(road_pieces(doc))
                                 : c.at_grade;
        // With an empty footprint the case would no longer show that a low bridge blocks its own
        // piers, so it must not go on.
        if (c.footprint == Footprint::OwnRoad) {
            ASSERT_FALSE(at_grade.empty());
        }
        std::vector<MeshBucket> buckets = build_bridges(doc, at_grade, nullptr);
        expect_sound(buckets);
        const MeshBucket *piers = find(buckets, SurfaceKind::Concrete, GroundFit::DrapeRoad);
        // The number of offsets is the number of piers per station. Cases that expect no stations
        // still list one offset, so that a pier built by mistake is read in blocks of the right
        // size.
        std::vector<PierStation> got = pier_stations(piers, c.offsets.size());
        ASSERT_EQ(got.size(), c.stations_x.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].cap_centre.x, c.stations_x[i], 1e-4);
            EXPECT_NEAR(got[i].cap_centre.y, 0, 1e-4);
            EXPECT_NEAR(got[i].cap_across, c.cap_across, 1e-4);
            EXPECT_NEAR(got[i].cap_along, 1.4, 1e-4);
            for (std::size_t k = 0; k < c.offsets.size(); ++k) {
                EXPECT_NEAR(got[i].piers[k].x, c.stations_x[i], 1e-4);
                EXPECT_NEAR(got[i].piers[k].y, c.offsets[k], 1e-4);
            }
            // No terrain is given to the build, so the piers go down to height 0.
            EXPECT_FLOAT_EQ(got[i].bottom, 0);
            EXPECT_FLOAT_EQ(got[i].top, c.pier_top);
        }
        // every raised level piece here has its railings, with or without piers
        EXPECT_NE(find(buckets, SurfaceKind::Metal, GroundFit::DrapeRoad), nullptr);
    }
}

std::size_t triangles(const MeshBucket *b) {
    return b ? b->mesh.indices.size() / 3 : 0;
}

// Per side: a post of 12 triangles at every point, two rails of 8 between neighbours.
constexpr std::size_t railing_triangles(std::size_t posts) {
    // For 9 posts this gives 2 * (12 * 9 + 16 * 8) = 472 triangles, and for 5 posts 2 * (60 + 64)
    // = 248.
    return 2 * (12 * posts + 16 * (posts - 1));
}

TEST(Bridges, RailingsRunAlongTheRaisedStretch) {
    struct Case {
        const char *name;
        Polyline road;
        bool edge_item;
        double kerb;
        std::size_t level_triangles;
        bool sloped;
        // The ends lie 0.05 m beyond the first and last post's centre, half a post. The ramp
        // climbs 5 m at 6 in 100, so it starts at 100 - 83.33 = 16.67; it is 0.3 m up after 5 m
        // more, at 21.67, and the post there reaches back to 21.62.
        float x_lo, x_hi, y_lo; // of the railing part named by `sloped`
    };
    const Case cases[] = {
        {"posts every 2.5 m along a 20 m deck", road({{0, 0}, {20, 0}}, 7, level::Bridge{5}), false,
         0, railing_triangles(9), false, -0.05f, 20.05f, 5},
        {"posts stand on the kerbs", road({{0, 0}, {20, 0}}, 7, level::Bridge{5}), false, 0.15,
         railing_triangles(9), false, -0.05f, 20.05f, 5.15f},
        {"a point within 1 mm of the one before keeps the run",
         road({{0, 0}, {10, 0}, {10.0005, 0}, {20, 0}}, 7, level::Bridge{5}), false, 0,
         railing_triangles(9), false, -0.05f, 20.05f, 5},
        {"a point within 1 mm of the end gives its post to the end",
         road({{0, 0}, {10, 0}, {10.0005, 0}}, 7, level::Bridge{5}), false, 0, railing_triangles(5),
         false, -0.05f, 10.0505f, 5},
        {"an edge item takes the railing's place", road({{0, 0}, {20, 0}}, 7, level::Bridge{5}),
         true, 0, 0, false, 0, 0, 0},
        {"a rising ramp gets its railing from 0.3 m up",
         road({{0, 0}, {100, 0}, {120, 0}}, 7, level::Bridge{5}, 1), false, 0, railing_triangles(9),
         true, 100 - 5 / 0.06 + 5 - 0.05f, 100.05f, 0.3f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Polyline r = c.road;
        auto edit = [&](Profile &p) {
            // The strip has no width, so the deck stays 7 m wide and the railing keeps its place
            // across the road. Its height alone lifts the edge the posts stand on.
            p.strips.push_back({StripKind::Footpath, 0, c.kerb, {}});
            if (c.edge_item)
                p.edges = {{Side::Left, EdgeKind::Rail, 1, 0.3, {}}};
        };
        // Overrides carry a profile of their own, so the change must be made to them as well, or
        // the raised segment would keep its plain edges.
        edit(r.profile);
        for (auto &o : r.overrides)
            if (o)
                edit(*o);
        std::vector<MeshBucket> buckets = build_bridges(map_of({r}), {}, nullptr);
        expect_sound(buckets);
        const MeshBucket *level = find(buckets, SurfaceKind::Metal, GroundFit::DrapeRoad);
        const MeshBucket *sloped = find(buckets, SurfaceKind::Metal, GroundFit::DrapeGround);
        EXPECT_EQ(triangles(level), c.level_triangles);
        EXPECT_EQ(sloped != nullptr, c.sloped);
        const MeshBucket *part = c.sloped ? sloped : level;
        // The case with the edge item has no railing mesh to measure, and its zero extents are
        // placeholders that must not be compared.
        if (!part || part->mesh.positions.empty())
            continue;
        Extent e = extent(part->mesh.positions, 0, part->mesh.positions.size());
        EXPECT_NEAR(e.lo[0], c.x_lo, 1e-3);
        EXPECT_NEAR(e.hi[0], c.x_hi, 1e-3);
        EXPECT_NEAR(e.lo[1], c.y_lo, 1e-4);
        // the railing stands 3.4 m out from the centre line of a 7 m road
        EXPECT_NEAR(e.hi[2], 3.4 + 0.06, 1e-4);
    }
}

// A river 10 m wide across a road on terrain 1 m high: the road is split so it bridges the
// water, and the deck stands on a pier down in the dug bed.
TEST(Bridges, BridgeOverARiver) {
    MapDoc doc = empty_map_document();
    for (std::int32_t col = -100; col <= 100; ++col)
        for (std::int32_t row = -40; row <= 40; ++row)
            set_terrain_sample(doc.terrain, col, row, 100);
    std::vector<Vec2> river = {{50, -60}, {50, 60}};
    std::vector<double> levels = river_levels(doc.terrain, river);
    replay_terrain_changes(doc.terrain, dig_river_bed(doc.terrain, river, 10, levels, 2), true);
    Water w;
    w.id = 2;
    w.shape = water_shape::River{river, 10, levels};
    w.level = levels.front();
    w.depth = 2;
    doc.waters.push_back(w);
    doc.polylines.push_back(road({{-100, 0}, {200, 0}}, 7, level::Ground{}));
    // There is one road in the document, so the replacement can be written straight to index 0.
    for (const RoadReplacement &r : split_roads_over_water(doc, doc.waters))
        doc.polylines[0] = r.after;

    // the deck's middle, over the water
    const Polyline &split = doc.polylines[0];
    std::optional<double> middle;
    // There is an override per segment, so the point after s exists. The river is 10 m wide at x =
    // 50, which gives a bridge from 37 to 63.5 with its middle at 50.25, and that is why half a
    // metre of tolerance is allowed below.
    for (std::size_t s = 0; s < split.overrides.size(); ++s)
        if (split.overrides[s] && std::holds_alternative<level::Bridge>(split.overrides[s]->level))
            middle = (split.points[s].x + split.points[s + 1].x) / 2;
    ASSERT_TRUE(middle);
    EXPECT_NEAR(*middle, 50, 0.5);

    std::optional<TerrainSurface> surface = terrain_surface(doc);
    ASSERT_TRUE(surface);
    std::vector<MeshBucket> buckets =
        build_bridges(doc, collect_road_footprints(road_pieces(doc)), &*surface);
    expect_sound(buckets);
    std::vector<PierStation> piers =
        pier_stations(find(buckets, SurfaceKind::Concrete, GroundFit::DrapeRoad), 1);
    ASSERT_EQ(piers.size(), 1u);
    EXPECT_NEAR(piers[0].cap_centre.x, *middle, 1e-3);
    // the pier reaches from the river bed, below the road grid, up to under the deck
    EXPECT_LT(piers[0].bottom, -0.5f);
    EXPECT_FLOAT_EQ(piers[0].top, 3.5f - 0.6f - 0.35f);
    EXPECT_NE(find(buckets, SurfaceKind::Metal, GroundFit::DrapeRoad), nullptr);
    // The sloped railing part proves that the split road also got its ramps on either side of the
    // bridge.
    EXPECT_NE(find(buckets, SurfaceKind::Metal, GroundFit::DrapeGround), nullptr);
}

// A 40 m deck 5 m up over land 0.5 m high with a hump under its middle: the pier there stands
// on the hump, measured from the road grid, until the hump reaches within 1 m of the underside.
TEST(Bridges, PiersOnTerrainNeedAMetreOfRoom) {
    struct Case {
        const char *name;
        std::int16_t hump_cm;
        std::vector<double> stations_x;
    };
    const Case cases[] = {
        {"a hump 3 m high leaves room", 300, {20, 1, 39}},
        {"a hump 5.2 m high leaves less than 1 m", 520, {1, 39}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapDoc doc = map_of({road({{0, 0}, {40, 0}}, 7, level::Bridge{5})});
        // Samples are 2 m apart, so the hump covers x from 16 to 24. The middle station at 20 and
        // its shifts to 22, 18, 24 and 16 all stand on it, so moving the station cannot save it
        // when the hump is too high.
        for (std::int32_t col = -20; col <= 40; ++col)
            for (std::int32_t row = -10; row <= 10; ++row)
                set_terrain_sample(doc.terrain, col, row,
                                   col >= 8 && col <= 12 && row >= -5 && row <= 5 ? c.hump_cm : 50);
        std::optional<TerrainSurface> surface = terrain_surface(doc);
        ASSERT_TRUE(surface);
        std::vector<MeshBucket> buckets = build_bridges(doc, {}, &*surface);
        expect_sound(buckets);
        std::vector<PierStation> got =
            pier_stations(find(buckets, SurfaceKind::Concrete, GroundFit::DrapeRoad), 1);
        // The middle station comes first in the mesh, as in the lists above, so the two results
        // are compared in order.
        ASSERT_EQ(got.size(), c.stations_x.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            Vec2 e = got[i].piers[0];
            EXPECT_NEAR(e.x, c.stations_x[i], 1e-4);
            double g = graded_ground_height(surface->index, e.x, e.y);
            double r = road_surface_height_at(surface->index, e.x, e.y);
            // The heights of this part are offsets from the road grid, so the foot is the ground
            // height less the grid height at the same place.
            EXPECT_NEAR(got[i].bottom, g - r, 1e-4);
            EXPECT_FLOAT_EQ(got[i].top, 4.05f);
        }
    }
}

TEST(Bridges, DegenerateRoadsGiveBoundedSoundGeometry) {
    struct Case {
        const char *name;
        Polyline road;
        std::size_t most_triangles;
    };
    // The long bridge's limit is what matters here. Posts every 2.5 m over 1e6 m would be 400001
    // on each side, about 22.4 million triangles, so the build has to limit itself to stay under
    // one million. Far out at 1e30 the 3.5 m half width is lost when added to x, and the mesh must
    // still pass the checks.
    const Case cases[] = {
        {"a bridge of zero length", road({{5, 5}, {5, 5}}, 7, level::Bridge{5}), 0},
        {"a road with every point at one place",
         road({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 7, level::Bridge{5}, 1), 0},
        {"a bridge without strips", road({{0, 0}, {20, 0}}, 0, level::Bridge{5}), 1000},
        {"a bridge a thousand kilometres long", road({{0, 0}, {1e6, 0}}, 7, level::Bridge{5}),
         1000000},
        {"a raised road far out", road({{1e30, 0}, {1e30, 20}}, 7, level::Bridge{5}), 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MeshBucket> buckets = build_bridges(map_of({c.road}), {}, nullptr);
        expect_sound(buckets);
        std::size_t n = 0;
        for (const MeshBucket &b : buckets)
            n += triangles(&b);
        EXPECT_LE(n, c.most_triangles);
    }
}

// A build given the one before it takes what it can from it and gives what a build from nothing
// gives: the same buckets, or word that they are the ones before.
TEST(Bridges, AKeptBuildGivesWhatABuildFromNothingGives) {
    // The road helper gives the same id to all its roads, and this map needs four that can be told
    // apart.
    auto with_id = [](Polyline p, std::uint64_t id) {
        p.id = id;
        return p;
    };
    MapDoc base;
    base.polylines = {with_id(road({{0, 0}, {60, 0}}, 7, level::Bridge{6}), 1),
                      with_id(road({{0, 40}, {30, 40}, {60, 45}}, 12, level::Bridge{5}), 2),
                      with_id(road({{0, 80}, {40, 80}, {80, 80}}, 7, level::Bridge{4}, 1), 3),
                      with_id(road({{30, -40}, {30, 120}}, 7, level::Ground{}), 4)};
    // Taken once from the unchanged map and handed to each case, so an edit to a road does not
    // change the footprint. That is why moving the road at grade leaves the bridges as they were:
    // nothing they are built from is different.
    const ShapeList footprint = collect_road_footprints(road_pieces(base));
    struct Case {
        const char *name;
        // A plain function pointer is enough because none of the edits captures anything.
        void (*edit)(MapDoc &, ShapeList &);
        bool as_before;
    };
    const Case cases[] = {
        {"a road at grade moved", [](MapDoc &d, ShapeList &) { d.polylines[3].points[0].x += 3; },
         true},
        {"nothing changed", [](MapDoc &, ShapeList &) {}, true},
        {"a raised road moved", [](MapDoc &d, ShapeList &) { d.polylines[1].points[1].y += 2; },
         false},
        {"a raised road gone",
         [](MapDoc &d, ShapeList &) { d.polylines.erase(d.polylines.begin()); }, false},
        {"a road raised anew",
         [](MapDoc &d, ShapeList &) { d.polylines[3].profile.level = level::Bridge{5}; }, false},
        {"the roads swapped",
         [](MapDoc &d, ShapeList &) { std::swap(d.polylines[0], d.polylines[1]); }, false},
        {"ground under a pier", [](MapDoc &, ShapeList &f) { f.push_back({rect(-5, -8, 65, 8)}); },
         false},
    };
    for (const Case &c : cases) {
        const BridgeBuild first = build_bridges_kept(base, footprint, nullptr, 3);
        // These point into `first`, which therefore has to stay alive and unchanged until the
        // second build is done.
        std::vector<const MeshBucket *> before;
        for (const MeshBucket &b : first.buckets)
            before.push_back(&b);
        MapDoc doc = base;
        ShapeList at_grade = footprint;
        c.edit(doc, at_grade);
        const BridgeBuild kept =
            build_bridges_kept(doc, at_grade, nullptr, 3, &first.layout, before);
        const std::vector<MeshBucket> whole = build_bridges(doc, at_grade, nullptr);
        EXPECT_EQ(kept.as_before, c.as_before) << c.name;
        // When the build says that nothing changed, its own buckets are not read and the earlier
        // ones stand in for them. Either way the comparison is with a full build, so a wrong claim
        // of no change fails here as well.
        EXPECT_TRUE((kept.as_before ? first.buckets : kept.buckets) == whole) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
