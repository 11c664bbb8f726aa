// Cuttings and tunnels: tube lamps and sizes, which pieces get a cut, a tube, portals and mouth
// faces, and sunk roads that must not break the mesh.
#include "tests/velbase/mesh_checks.h"
#include "velbase/generate/roads/cutting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

std::size_t triangles(const MeshPart &m) {
    return m.indices.size() / 3;
}

// The centres of the boxes of a part, each 12 triangles of 3 unshared vertices.
std::vector<Vec3f> box_centres(const MeshPart &m) {
    std::vector<Vec3f> out;
    for (std::size_t b = 0; b + 36 <= m.positions.size(); b += 36) {
        float lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::numeric_limits<float>::infinity();
            hi[c] = -lo[c];
        }
        for (std::size_t v = b; v < b + 36; ++v)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], m.positions[v][c]);
                hi[c] = std::max(hi[c], m.positions[v][c]);
            }
        out.push_back({(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2});
    }
    return out;
}

// Lowest and highest value of one coordinate over a part.
std::pair<float, float> extent(const MeshPart &m, int c) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const Vec3f &p : m.positions) {
        lo = std::min(lo, p[c]);
        hi = std::max(hi, p[c]);
    }
    return {lo, hi};
}

// Lanes of `width` in total on a straight road along x.
Polyline straight_road(std::vector<Vec2> points, double width) {
    Polyline p;
    p.id = 1;
    p.points = std::move(points);
    p.profile.strips = {{StripKind::LaneForward, width / 2, 0, {}},
                        {StripKind::LaneBackward, width / 2, 0, {}}};
    return p;
}

const MeshBucket *find(const CutsAndTunnels &c, SurfaceKind kind, GroundFit fit) {
    for (const MeshBucket &b : c.buckets)
        if (b.kind == kind && b.fit == fit)
            return &b;
    return nullptr;
}

struct Tube {
    MeshPart tube, lamps, mouths;
};

Tube straight_tube(double s0, double length, double half_width) {
    Tube t;
    auto floor = [](double) { return -6.0; };
    auto ceiling = [](double, double, double) { return -1.5; };
    tunnel_tube({t.tube, t.lamps, t.mouths}, {{0, 0}, {length, 0}}, s0, half_width, floor, ceiling,
                true, false);
    return t;
}

TEST(TunnelTube, LampsStandOnWholeTensOfDistance) {
    struct Case {
        const char *name;
        double s0, length;
        std::vector<float> lamp_x; // distance minus s0
    } cases[] = {
        {"from 0, 25 long: at 0, 10 and 20", 0, 25, {0, 10, 20}},
        {"from 3 to 28: at 10 and 20 only", 3, 25, {7, 17}},
        {"a lamp exactly at the far end is not placed", 0, 20, {0, 10}},
    };
    for (const Case &c : cases) {
        Tube t = straight_tube(c.s0, c.length, 2);
        std::vector<Vec3f> centres = box_centres(t.lamps);
        ASSERT_EQ(centres.size(), c.lamp_x.size()) << c.name;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            EXPECT_NEAR(centres[i][0], c.lamp_x[i], 1e-4) << c.name;
            EXPECT_NEAR(centres[i][1], -1.5 - 0.08, 1e-5) << c.name;
            EXPECT_NEAR(centres[i][2], 0, 1e-5) << c.name;
        }
    }
}

TEST(TunnelTube, LampWidthFollowsTheTubeUpToALimit) {
    struct Case {
        double half_width, lamp_width;
    } cases[] = {{2, 1.4}, {7, 2.4}};
    for (const Case &c : cases) {
        auto [lo, hi] = extent(straight_tube(0, 25, c.half_width).lamps, 2);
        EXPECT_NEAR(hi - lo, c.lamp_width, 1e-5) << c.half_width;
    }
}

TEST(TunnelTube, WallsCeilingAndMouth) {
    Tube t = straight_tube(0, 25, 3);
    EXPECT_EQ(triangles(t.tube), 6u); // two walls and the ceiling on one segment
    auto [ylo, yhi] = extent(t.tube, 1);
    EXPECT_FLOAT_EQ(ylo, -6 - 1.4f);
    EXPECT_FLOAT_EQ(yhi, -1.5f);
    auto [zlo, zhi] = extent(t.tube, 2);
    EXPECT_FLOAT_EQ(zlo, -3);
    EXPECT_FLOAT_EQ(zhi, 3);
    ASSERT_EQ(triangles(t.mouths), 2u); // asked for at the start only
    for (std::size_t v = 0; v < t.mouths.positions.size(); ++v) {
        EXPECT_FLOAT_EQ(t.mouths.positions[v][0], 0);
        EXPECT_EQ(t.mouths.normals[v], (Vec3f{1, 0, 0}));
    }
}

TEST(TunnelTube, PathsThatCannotHoldATubeBuildNothing) {
    struct Case {
        const char *name;
        std::vector<Vec2> path;
    } cases[] = {
        {"one point", {{0, 0}}},
        {"two points closer than a millimetre", {{0, 0}, {0.0005, 0}}},
        {"a point lost by the offset", {{0, 0}, {10, 0}, {10.0005, 0}, {20, 0}}},
    };
    for (const Case &c : cases) {
        Tube t;
        tunnel_tube(
            {t.tube, t.lamps, t.mouths}, c.path, 0, 3, [](double) { return -6.0; },
            [](double, double, double) { return -1.5; }, true, true);
        EXPECT_TRUE(t.tube.indices.empty() && t.lamps.indices.empty() && t.mouths.indices.empty())
            << c.name;
    }
}

// A road along x, 8 m wide: its middle segment at `level`, ramps as given.
MapDoc sunk_road(Level level, bool ramps, std::vector<Vec2> points) {
    MapDoc d = empty_map_document();
    Polyline p = straight_road(std::move(points), 8);
    p.ramps = ramps;
    std::size_t n = p.points.size() - 1;
    p.overrides.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        if (n == 1 || (k > 0 && k + 1 < n) || !ramps) {
            p.overrides[k] = p.profile;
            p.overrides[k]->level = level;
        }
    d.polylines.push_back(std::move(p));
    return d;
}

TEST(CuttingsAndTunnels, WhichStructureEachSunkRoadGets) {
    const std::vector<Vec2> hill{{0, 0}, {200, 0}, {300, 0}, {500, 0}};
    struct Case {
        const char *name;
        MapDoc doc;
        std::size_t walls, frames, tube, mouths, outlines;
    } cases[] = {
        {"a road on the ground has no structure", sunk_road(level::Ground{}, true, hill), 0, 0, 0,
         0, 0},
        {"a 6 m tunnel without ramps: one tube with a mouth at each end",
         sunk_road(level::Tunnel{6}, false, {{0, 0}, {100, 0}, {130, 0}}), 0, 0, 12, 4, 0},
        {"a 3 m tunnel is only an open cut, closed by a wall at each end of the road",
         sunk_road(level::Tunnel{3}, false, {{0, 0}, {100, 0}}), 4 + 2 * 2, 0, 0, 0, 1},
        // ramps down to 8 m and up again: a cut with a portal on each side of the hill, the
        // tube running on through the level middle without a face at the joints
        {"through a hill: cut, portal, tube, portal, cut", sunk_road(level::Tunnel{8}, true, hill),
         2 * (4 + 6), 2 * 36, 3 * 6, 0, 2},
    };
    for (const Case &c : cases) {
        CutsAndTunnels r = build_cuttings_and_tunnels(c.doc);
        auto count = [&](SurfaceKind k, GroundFit f) {
            const MeshBucket *b = find(r, k, f);
            return b ? triangles(b->mesh) : 0;
        };
        EXPECT_EQ(count(SurfaceKind::TunnelMouth, GroundFit::SplitRoad), c.mouths) << c.name;
        EXPECT_EQ(count(SurfaceKind::Concrete, GroundFit::SplitRoad), c.tube) << c.name;
        EXPECT_EQ(r.cut_outlines.size(), c.outlines) << c.name;
        std::size_t ground = 0;
        for (const MeshBucket &b : r.buckets)
            if (b.fit == GroundFit::SplitGround)
                ground += triangles(b.mesh);
        EXPECT_EQ(ground, c.walls + c.frames) << c.name;
        expect_sound(r.buckets);
    }
}

TEST(CuttingsAndTunnels, RoadThroughAHillCutsThenTunnels) {
    CutsAndTunnels r = build_cuttings_and_tunnels(
        sunk_road(level::Tunnel{8}, true, {{0, 0}, {200, 0}, {300, 0}, {500, 0}}));
    // The ramp starts 8 / 0.06 m before the tunnel segment; the cut runs from 0.02 m down to
    // 5 m deep, the tube from there on.
    const double ramp_start = 200 - 8 / 0.06;
    const double cut_start = ramp_start + 0.02 / 0.06, portal = ramp_start + 5 / 0.06;
    ASSERT_EQ(r.buckets.size(), 4u);
    EXPECT_EQ(r.buckets[0].kind, SurfaceKind::Concrete);
    EXPECT_EQ(r.buckets[0].fit, GroundFit::SplitGround);
    EXPECT_EQ(r.buckets[1].fit, GroundFit::SplitGround);
    EXPECT_EQ(r.buckets[3].kind, SurfaceKind::LampLight);

    auto [tube_x0, tube_x1] = extent(r.buckets[2].mesh, 0);
    EXPECT_NEAR(tube_x0, portal, 1e-3);
    EXPECT_NEAR(tube_x1, 500 - portal, 1e-3);
    auto [tube_y0, tube_y1] = extent(r.buckets[2].mesh, 1);
    EXPECT_NEAR(tube_y0, -8 - 1.4, 1e-4);
    EXPECT_NEAR(tube_y1, -5 + 4.5, 1e-4); // at the portals, where the tube begins 5 m deep

    // The first cut: its outline stands 0.05 m outside the 8 m road, from the cut start to the
    // portal; its walls from 0.6 m under the road to 0.03 m under the ground.
    ASSERT_EQ(r.cut_outlines.size(), 2u);
    double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
    for (const Shape &s : r.cut_outlines)
        for (const Vec2 &p : s.front())
            if (p.x < 250) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                z0 = std::min(z0, p.y), z1 = std::max(z1, p.y);
            }
    EXPECT_NEAR(x0, cut_start, 1e-6);
    EXPECT_NEAR(x1, portal, 1e-6);
    EXPECT_NEAR(z0, -4.05, 1e-9);
    EXPECT_NEAR(z1, 4.05, 1e-9);
    auto [wall_y0, wall_y1] = extent(r.buckets[0].mesh, 1);
    EXPECT_NEAR(wall_y0, -5 - 0.6, 1e-4);
    EXPECT_FLOAT_EQ(wall_y1, -0.03f);

    // Portal pillars and the lintel stand 0.3 m into each cut from its deep end.
    std::set<long> frame_x;
    for (const Vec3f &c : box_centres(r.buckets[1].mesh))
        frame_x.insert(std::lround(c[0] * 1000));
    EXPECT_EQ(frame_x, (std::set<long>{std::lround((portal - 0.3) * 1000),
                                       std::lround((500 - portal + 0.3) * 1000)}));

    // Lamps every 10 m of distance along each tube stretch, from its own start.
    std::vector<Vec3f> lamps = box_centres(r.buckets[3].mesh);
    ASSERT_FALSE(lamps.empty());
    EXPECT_NEAR(lamps.front()[0], ramp_start + 90, 1e-3);
}

TEST(CuttingsAndTunnels, BadRoadsGiveSoundMeshesOrNone) {
    struct Case {
        const char *name;
        MapDoc doc;
    } cases[] = {
        {"every point at one place", sunk_road(level::Tunnel{8}, true, {{5, 5}, {5, 5}, {5, 5}})},
        {"a tunnel far deeper than its road is long",
         sunk_road(level::Tunnel{1e6}, true, {{0, 0}, {5, 0}, {10, 0}, {15, 0}})},
        {"a depth beyond float range", sunk_road(level::Tunnel{1e300}, false, {{0, 0}, {30, 0}})},
        {"a tunnel on a road of two close points",
         sunk_road(level::Tunnel{9}, false, {{0, 0}, {1e-7, 0}})},
    };
    for (const Case &c : cases) {
        CutsAndTunnels r = build_cuttings_and_tunnels(c.doc);
        expect_sound(r.buckets);
        for (const Shape &s : r.cut_outlines)
            for (const Ring &ring : s)
                for (const Vec2 &p : ring)
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
