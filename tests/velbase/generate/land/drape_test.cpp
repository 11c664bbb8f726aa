// Cutting buckets along the 2 m grid lines and diagonals, and draping them on the grids.
#include "velbase/generate/land/drape.h"

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Checks how meshes are cut along the 2 m grid and then laid on the ground heights. Small buckets
// are built by hand, three vertices to a triangle with none shared, and handed to split_at_grid or
// drape_on_ground, which change them in place; the result is compared with a copy or with figures
// taken beforehand. Two measures carry the cutting tests: the plan area, which a cut must keep,
// and a facet test, which fails if a triangle still crosses a line. Height is y, and the plan is x
// and z.
MeshBucket bucket_of(std::vector<Vec3f> positions, std::vector<Vec3f> normals) {
    MeshBucket b;
    b.mesh.positions = positions;
    b.mesh.normals = normals;
    for (const Vec3f &p : positions)
        b.mesh.uvs.push_back({p[0], p[2]});
    for (std::uint32_t i = 0; i < positions.size(); ++i)
        b.mesh.indices.push_back(i);
    b.material = 1004;
    b.height = 0.2;
    b.fit = GroundFit::SplitRoad;
    b.kind = SurfaceKind::Footpath;
    return b;
}

MeshBucket up_triangle(Vec3f a, Vec3f b, Vec3f c) {
    return bucket_of({a, b, c}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
}

// The area is summed as an absolute value per triangle, so a piece whose winding got flipped still
// adds to the total instead of cancelling another. Heights play no part.
double plan_area(const MeshPart &m) {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3f &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                    &c = m.positions[m.indices[i + 2]];
        sum += 0.5 * std::abs((double(b[0]) - a[0]) * (double(c[2]) - a[2]) -
                              (double(b[2]) - a[2]) * (double(c[0]) - a[0]));
    }
    return sum;
}

// Whether every triangle lies within one 2 m cell, on one side of its diagonal, but for `slack`.
bool on_single_facets(const MeshPart &m, double slack = 1e-4) {
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        // The centroid picks the cell, because a corner may lie exactly on a line and so belong to
        // either side of it.
        double cx = 0, cz = 0;
        for (int k = 0; k < 3; ++k) {
            cx += m.positions[m.indices[i + k]][0] / 3.0;
            cz += m.positions[m.indices[i + k]][2] / 3.0;
        }
        double col = std::floor(cx / 2), row = std::floor(cz / 2);
        // Diagonals run along x - z = 2n. A centroid at (2.5, 1.4) is in column 1, row 0, and its
        // x - z of 1.1 gives band 0, so every corner must keep x - z between 0 and 2.
        double diag = std::floor((cx - cz) / 2);
        for (int k = 0; k < 3; ++k) {
            const Vec3f &p = m.positions[m.indices[i + k]];
            if (p[0] < 2 * col - slack || p[0] > 2 * col + 2 + slack || p[2] < 2 * row - slack ||
                p[2] > 2 * row + 2 + slack || p[0] - p[2] < 2 * diag - slack ||
                p[0] - p[2] > 2 * diag + 2 + slack)
                return false;
        }
    }
    return true;
}

TEST(GridSplit, CutsOnlyWhereATriangleCrossesALine) {
    struct Case {
        const char *name;
        MeshBucket bucket;
        std::size_t triangles;
    } cases[] = {
        {"within one cell and one side of its diagonal",
         up_triangle({0.2f, 0, 0.1f}, {1.8f, 0, 0.1f}, {1.9f, 0, 1.5f}), 1},
        {"a vertex within 1e-7 of x = 2 makes no sliver",
         bucket_of({{2.00000005f, 0, 1}, {3, 0, 1.2f}, {3, 0, 1.8f}},
                   {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}),
         1},
        {"crossing x = 2 once: a triangle and a quad",
         up_triangle({1.5f, 0, 1.2f}, {2.5f, 0, 1.2f}, {2.5f, 0, 1.9f}), 3},
        {"no triangles", bucket_of({}, {}), 0},
    };
    // Taken by reference, so the buckets in the table stay split and the check after the loop can
    // look at the third one.
    for (Case &c : cases) {
        MeshBucket before = c.bucket;
        split_at_grid(c.bucket, 2);
        EXPECT_EQ(c.bucket.mesh.indices.size() / 3, c.triangles) << c.name;
        EXPECT_NEAR(plan_area(c.bucket.mesh), plan_area(before.mesh), 1e-5) << c.name;
        EXPECT_EQ(c.bucket.material, before.material) << c.name;
        EXPECT_EQ(c.bucket.height, before.height) << c.name;
        EXPECT_EQ(c.bucket.fit, before.fit) << c.name;
        EXPECT_EQ(c.bucket.kind, before.kind) << c.name;
        // A triangle that needs no cut must keep its positions bit for bit, not merely come out
        // close to them.
        if (c.triangles == 1) {
            EXPECT_EQ(c.bucket.mesh.positions, before.mesh.positions) << c.name;
        }
    }
    // the part at x >= 2 comes first
    MeshBucket b = cases[2].bucket;
    for (int k = 0; k < 3; ++k)
        EXPECT_GE(b.mesh.positions[b.mesh.indices[k]][0], 2.0f);
    // The last triangle is the tip holding the corner at x = 1.5, so it reaches the line x = 2 at
    // most.
    EXPECT_LE(b.mesh.positions[b.mesh.indices.back()][0], 2.0f);
}

TEST(GridSplit, CutsLieOnOneFacetAndAreShared) {
    // a quad of two triangles whose shared diagonal crosses many lines
    Vec3f a{0.3f, 1, 0.7f}, b{17.1f, 1, -3.3f}, c{21.9f, 2, 13.4f}, d{-2.6f, 2, 9.1f};
    MeshBucket q = bucket_of({a, b, c, a, c, d}, std::vector<Vec3f>(6, {0, 1, 0}));
    double area = plan_area(q.mesh);
    split_at_grid(q, 2);
    EXPECT_NEAR(plan_area(q.mesh), area, 1e-3);
    EXPECT_TRUE(on_single_facets(q.mesh));
    // the cut points on the shared edge a-c are identical from both sides
    auto on_ac = [&](const Vec3f &p) {
        return project_onto_segment({p[0], p[2]}, {a[0], a[2]}, {c[0], c[2]}).dist < 1e-5;
    };
    // Cuts one triangle by itself and collects its distinct vertices along a-c. The floats are
    // compared exactly, height included, since the smallest difference would leave a crack between
    // neighbours.
    auto cuts_on_ac = [&](Vec3f p, Vec3f q, Vec3f r) {
        MeshBucket t = up_triangle(p, q, r);
        split_at_grid(t, 2);
        std::set<std::tuple<float, float, float>> out;
        for (const Vec3f &v : t.mesh.positions)
            if (on_ac(v))
                out.insert({v[0], v[1], v[2]});
        return out;
    };
    auto first = cuts_on_ac(a, b, c);
    // From (0.3, 0.7) to (21.9, 13.4) the edge crosses 10 lines of x, 6 of z and 5 diagonals: 21
    // cuts besides its two ends.
    EXPECT_GT(first.size(), 10u);
    // The first triangle runs this edge from c to a and the second from a to c, so a cut point may
    // not depend on the direction of the edge.
    EXPECT_EQ(first, cuts_on_ac(a, c, d));
}

TEST(GridSplit, BlendedNormalsStayUnitAndMissingUvsReadZero) {
    MeshBucket b = bucket_of({{0.5f, 0, 0.5f}, {7.5f, 0, 0.5f}, {7.5f, 0, 6.5f}},
                             {{0, 1, 0}, {0.6f, 0.8f, 0}, {0, 0.8f, 0.6f}});
    // Only the first vertex keeps its uv; the other two have none to read.
    b.mesh.uvs.resize(1);
    split_at_grid(b, 2);
    // Without a cut the loops below would see just the three given normals and prove nothing about
    // blending.
    ASSERT_GT(b.mesh.indices.size(), 3u);
    // Plain blending shortens a normal: halfway between (0, 1, 0) and (0.6, 0.8, 0) lies (0.3,
    // 0.9, 0), of length 0.95, so blended normals have to be scaled back to 1.
    for (const Vec3f &n : b.mesh.normals)
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
    // Picks out the corner at (7.5, 6.5), one of those without a uv. No cut point falls this close
    // to it.
    for (std::size_t i = 0; i < b.mesh.positions.size(); ++i)
        if (b.mesh.positions[i][0] > 7.4f && b.mesh.positions[i][2] > 6.4f) {
            EXPECT_EQ(b.mesh.uvs[i], (Vec2f{0, 0}));
        }
}

// Neither length nor bounding box decides. The diagonal sliver spans 14 km both ways, more than
// the 9 km triangle, yet covers only 42,000 square metres against 40.5 million, and it must still
// be cut.
TEST(GridSplit, LongThinTrianglesAreCutWholeButHugeOnesAreNot) {
    struct Case {
        const char *name;
        MeshBucket bucket;
        bool cut;
    } cases[] = {
        {"100,000 km long: left whole", up_triangle({-5e7f, 0, 0}, {5e7f, 0, 0}, {5e7f, 0, 7}),
         false},
        {"20 km long along x", up_triangle({0, 0, 0}, {20000, 0, 0}, {20000, 0, 8}), true},
        {"20 km long on the diagonal", up_triangle({0, 0, 0}, {14000, 0, 14000}, {14006, 0, 14000}),
         true},
        {"9 km wide both ways: left whole", up_triangle({0, 0, 0}, {9000, 0, 0}, {9000, 0, 9000}),
         false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double area = plan_area(c.bucket.mesh);
        split_at_grid(c.bucket, 2);
        EXPECT_EQ(c.bucket.mesh.indices.size() > 3, c.cut);
        // a float's step is 2 mm at 20 km
        EXPECT_EQ(on_single_facets(c.bucket.mesh, 4e-3), c.cut);
        // The tolerance grows with the area, as rounding does at such coordinates.
        EXPECT_NEAR(plan_area(c.bucket.mesh), area, 1e-3 * area);
    }
}

// The ground rises 1 in 1 along x, so its upward normal is (-r, r, 0). Faces lying flat take that
// normal or its opposite, while one with a normal y of 0.49 already counts as a wall and keeps its
// own.
TEST(Drape, LiftsOntoTheGridAndTurnsLyingFacesToTheSlope) {
    ChunkGrids grids;
    Grid g{};
    for (int k = 0; k < grid_side; ++k)
        for (int l = 0; l < grid_side; ++l)
            g[k * grid_side + l] = static_cast<float>(2 * l); // rises 1 in 1 along x
    grids[{0, 0}] = g;
    const float r = static_cast<float>(std::sqrt(0.5));
    struct Case {
        const char *name;
        Vec3f normal;
        Vec3f expected;
    } cases[] = {
        {"a lying face", {0, 1, 0}, {-r, r, 0}},
        {"a downward face", {0, -1, 0}, {r, -r, 0}},
        {"a wall", {0.8f, 0.49f, 0.3f}, {0.8f, 0.49f, 0.3f}},
    };
    for (const Case &c : cases) {
        MeshBucket b = bucket_of({{10, 0.5f, 10}, {11, 0.5f, 10}, {11, 0.5f, 11}},
                                 {c.normal, c.normal, c.normal});
        MeshBucket before = b;
        drape_on_ground(b, grids);
        // The ground is 10 m high at x = 10 and the vertex lies 0.5 above it. The bucket's own
        // height of 0.2 is not added.
        EXPECT_EQ(b.mesh.positions[0][1], 10.5f) << c.name;
        EXPECT_EQ(b.mesh.positions[1][1], 11.5f) << c.name;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(b.mesh.normals[k][i], c.expected[i], 1e-6) << c.name;
            EXPECT_EQ(b.mesh.positions[k][0], before.mesh.positions[k][0]) << c.name;
        }
        EXPECT_EQ(b.mesh.uvs, before.mesh.uvs) << c.name;
    }
    // A bucket without vertices must come through unchanged.
    MeshBucket empty;
    drape_on_ground(empty, grids);
    EXPECT_EQ(empty, MeshBucket{});
}

} // namespace
} // namespace velbase::geom
