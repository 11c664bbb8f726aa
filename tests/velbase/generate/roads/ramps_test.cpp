// Ramp surfaces: a flyover whose west ramp a second road passes under, with the room test at
// its limit, the crossing roads that are not at grade, ramps into tunnels, and degenerate roads.
#include "velbase/generate/roads/ramps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/mesh_checks.h"

namespace velbase::geom {
namespace {

Polyline road(std::uint64_t id, std::vector<Vec2> points, double width, Level level,
              std::optional<std::size_t> only_segment = std::nullopt) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = {{StripKind::LaneForward, width / 2, 0, {}},
                        {StripKind::LaneBackward, width / 2, 0, {}}};
    if (only_segment) {
        Profile other = p.profile;
        other.level = level;
        p.overrides.assign(p.points.size() - 1, std::nullopt);
        p.overrides[*only_segment] = other;
    } else {
        p.profile.level = level;
    }
    return p;
}

// A flyover along x, 7.2 m wide: a 6 m bridge over [0, 20], its west ramp rising at 6 % from
// x = -100 to 0, so the ramp stands 0.06 * (x + 100) high.
Polyline flyover(Level deck = level::Bridge{6}) {
    return road(1, {{-200, 0}, {0, 0}, {20, 0}, {220, 0}}, 7.2, deck, 1);
}

// A 7 m road along y at x, from y0 to y1, at grade unless told.
Polyline crossing(double x, double y0, double y1, Level level = level::Ground{},
                  std::optional<std::size_t> only_segment = std::nullopt) {
    return road(2, {{x, y0}, {x, y1}}, 7, level, only_segment);
}

// The crossing's band is 3.55 m to either side, so its west edge sets the least room.
constexpr double kBandHalf = 3.55;
double crossing_for_room(double room) {
    return room / 0.06 - 100 + kBandHalf;
}

RampSurfaces surfaces_of(const MapDoc &doc) {
    return ramp_surfaces(doc, group_road_pieces(road_pieces(doc)));
}

struct Bounds {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    void add(double x, double y) {
        lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    }
};

Bounds plan_bounds(const ShapeList &shapes) {
    Bounds b;
    for (const Shape &s : shapes)
        for (const Ring &r : s)
            for (Vec2 p : r)
                b.add(p.x, p.y);
    return b;
}

Bounds plan_bounds(const MeshPart &m) {
    Bounds b;
    for (const Vec3f &p : m.positions)
        b.add(p[0], p[2]);
    return b;
}

const MeshBucket *find(const RampSurfaces &r, SurfaceKind kind) {
    for (const MeshBucket &b : r.buckets)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

TEST(RampSurfaces, RoadsUnderAFlyoverRamp) {
    struct Tube {
        double y0, y1; // the stretch of the crossing road the tube covers
    };
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        bool underpass;
        std::optional<Tube> tube;
        double band_y0 = 0, band_y1 = 0;
    };
    const double x = -40; // the ramp stands 3.6 m high here
    const Case cases[] = {
        // samples every 0.25 m from y = -50: the first inside the 3.6 m half width is at -3.5,
        // the first outside after them at 3.75
        {"a road passing under the ramp gets a tube and a record",
         {flyover(), crossing(x, -50, 50)},
         true,
         Tube{-3.5, 3.75},
         -50,
         50},
        {"2.4 m of room is enough",
         {flyover(), crossing(crossing_for_room(2.4), -50, 50)},
         true,
         Tube{-3.5, 3.75},
         -50,
         50},
        {"2.39 m is not", {flyover(), crossing(crossing_for_room(2.39), -50, 50)}, false, {}},
        {"a stretch still inside at the road's end ends there",
         {flyover(), crossing(x, -50, 0)},
         true,
         Tube{-3.5, 0},
         -50,
         0},
        {"a crossing road on a bridge is ignored",
         {flyover(), crossing(x, -50, 50, level::Bridge{1})},
         false,
         {}},
        {"a crossing road in a tunnel is ignored",
         {flyover(), crossing(x, -50, 50, level::Tunnel{1})},
         false,
         {}},
        {"a crossing road on a slope is ignored",
         {flyover(), road(2, {{x, -150}, {x, -50}, {x, 50}}, 7, level::Bridge{6}, 0)},
         false,
         {}},
        {"a ramp going down into a tunnel is ignored",
         {flyover(level::Tunnel{6}), crossing(x, -50, 50)},
         false,
         {}},
        {"a map without slopes has nothing",
         {flyover(level::Ground{}), crossing(x, -50, 50)},
         false,
         {}},
        {"a bridge of zero length",
         {road(1, {{5, 5}, {5, 5}}, 7, level::Bridge{6}), crossing(x, -50, 50)},
         false,
         {}},
        {"a road with every point at one place",
         {flyover(), road(2, {{x, 5}, {x, 5}, {x, 5}}, 7, level::Ground{})},
         false,
         {}},
        {"a road far beyond any map beside them",
         {flyover(), crossing(x, -50, 50), road(3, {{1e30, 0}, {1e30, 100}}, 7, level::Ground{})},
         true,
         Tube{-3.5, 3.75},
         -50,
         50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapDoc doc = empty_map_document();
        doc.polylines = c.roads;
        RampSurfaces got = surfaces_of(doc);
        expect_sound(got.buckets);
        ASSERT_EQ(got.underpasses.size(), c.underpass ? 1u : 0u);
        const MeshBucket *tube = find(got, SurfaceKind::Concrete);
        ASSERT_EQ(tube != nullptr, c.tube.has_value());
        EXPECT_EQ(find(got, SurfaceKind::TunnelMouth), nullptr);
        if (!c.underpass)
            continue;

        const RampUnderpass &u = got.underpasses[0];
        EXPECT_NEAR(u.slope.start_height, 0, 1e-6);
        EXPECT_NEAR(u.slope.end_height, 6, 1e-6);
        // the scene finds the ramp's surface groups by this slope, exactly
        std::vector<FootprintItem> groups = group_road_pieces(road_pieces(doc));
        EXPECT_TRUE(std::any_of(groups.begin(), groups.end(),
                                [&](const FootprintItem &g) { return g.slope == u.slope; }));
        ASSERT_GE(u.slope.path.size(), 2u);
        EXPECT_NEAR(u.slope.path.front().x, -100, 1e-9);
        EXPECT_NEAR(u.slope.path.back().x, 0, 1e-9);
        // the whole at-grade piece of the crossing road, 0.1 wider than its strips
        double cx = c.roads[1].points[0].x;
        Bounds band = plan_bounds(u.shapes);
        EXPECT_NEAR(band.lo[0], cx - kBandHalf, 1e-6);
        EXPECT_NEAR(band.hi[0], cx + kBandHalf, 1e-6);
        EXPECT_NEAR(band.lo[1], c.band_y0, 1e-6);
        EXPECT_NEAR(band.hi[1], c.band_y1, 1e-6);

        Bounds t = plan_bounds(tube->mesh);
        EXPECT_NEAR(t.lo[0], cx - 3.5, 1e-4);
        EXPECT_NEAR(t.hi[0], cx + 3.5, 1e-4);
        EXPECT_NEAR(t.lo[1], c.tube->y0, 1e-4);
        EXPECT_NEAR(t.hi[1], c.tube->y1, 1e-4);
        EXPECT_EQ(tube->fit, GroundFit::SplitGround);
        // the ceiling follows the ramp less 0.45, kept between 2 and 4.5, over a floor at 0
        float top = -HUGE_VALF, bottom = HUGE_VALF;
        for (const Vec3f &p : tube->mesh.positions) {
            top = std::max(top, p[1]);
            bottom = std::min(bottom, p[1]);
        }
        EXPECT_NEAR(top, std::clamp(0.06 * (cx + 3.5 + 100) - 0.45, 2.0, 4.5), 1e-4);
        EXPECT_NEAR(bottom, -1.4, 1e-5);
    }
}

// A crossing road that merely clips the ramp's corner between two samples is recorded but gets
// no tube.
TEST(RampSurfaces, ACornerBetweenSamplesIsRecordedWithoutATube) {
    MapDoc doc = empty_map_document();
    // its last 0.25 m sample lies 2 cm outside the ramp's south edge; its end, 2 cm inside, is
    // the only sample in
    doc.polylines = {flyover(), crossing(-40, -13.62, -3.58)};
    RampSurfaces got = surfaces_of(doc);
    ASSERT_EQ(got.underpasses.size(), 1u);
    EXPECT_TRUE(got.buckets.empty());
}

// Flyovers in a column 300 m apart, each ramp crossed by a short road of its own and all of them
// by one long road, so that the ramps meet pieces filed under many cells and one too long for
// any: every ramp finds both, in road order, and the result is the same on any number of threads.
TEST(RampSurfaces, EveryRampOfAColumnFindsTheRoadsUnderItOnAnyNumberOfThreads) {
    constexpr int flyovers = 30;
    MapDoc doc = empty_map_document();
    std::uint64_t id = 1;
    for (int k = 0; k < flyovers; ++k) {
        const double y = 300.0 * k;
        doc.polylines.push_back(
            road(id++, {{-200, y}, {0, y}, {20, y}, {220, y}}, 7.2, level::Bridge{6}, 1));
        doc.polylines.push_back(road(id++, {{-40, y - 50}, {-40, y + 50}}, 7, level::Ground{}));
    }
    doc.polylines.push_back(
        road(id++, {{-20, -100}, {-20, 300.0 * flyovers + 100}}, 7, level::Ground{}));
    const std::vector<FootprintItem> groups = group_road_pieces(road_pieces(doc));
    const RampSurfaces one = ramp_surfaces(doc, groups, 1);
    ASSERT_EQ(one.underpasses.size(), std::size_t(flyovers));
    for (int k = 0; k < flyovers; ++k) {
        SCOPED_TRACE(k);
        const RampUnderpass &u = one.underpasses[k];
        EXPECT_NEAR(u.slope.path.front().y, 300.0 * k, 1e-9);
        Bounds band = plan_bounds(u.shapes);
        EXPECT_NEAR(band.lo[0], -40 - kBandHalf, 1e-6);
        EXPECT_NEAR(band.hi[0], -20 + kBandHalf, 1e-6);
    }
    const MeshBucket *tube = find(one, SurfaceKind::Concrete);
    ASSERT_NE(tube, nullptr);
    for (unsigned threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        const RampSurfaces many = ramp_surfaces(doc, groups, threads);
        EXPECT_EQ(many.underpasses, one.underpasses);
        ASSERT_EQ(many.buckets.size(), one.buckets.size());
        for (std::size_t b = 0; b < one.buckets.size(); ++b) {
            EXPECT_EQ(many.buckets[b].kind, one.buckets[b].kind);
            EXPECT_EQ(many.buckets[b].mesh.positions, one.buckets[b].mesh.positions);
            EXPECT_EQ(many.buckets[b].mesh.indices, one.buckets[b].mesh.indices);
        }
    }
}

} // namespace
} // namespace velbase::geom
