// The plant and rock models: triangle counts per kind, bucket order, heights on the ground,
// scaling and turning, and normals that light properly.
#include "velbase/generate/land/plants.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

Scenery item(SceneryKind kind, Vec2 at = {0, 0}, double size = 1, double angle = 0) {
    return {kind, at, size, angle};
}

// The same height is returned for any position, which lets a test pass NaN as the ground.
std::vector<MeshBucket> meshes(const std::vector<Scenery> &items, double ground = 0) {
    return scenery_meshes(items, [ground](double, double) { return ground; });
}

std::size_t triangles(const MeshBucket &b) {
    return b.mesh.indices.size() / 3;
}

// The list is kept by hand: a kind added to the enum is not covered by the tests that loop over it
// until it is added here.
constexpr SceneryKind kAllKinds[] = {
    SceneryKind::RoundTree, SceneryKind::Pine,    SceneryKind::Birch, SceneryKind::Palm,
    SceneryKind::Bush,      SceneryKind::Flowers, SceneryKind::Grass, SceneryKind::Rock,
    SceneryKind::Boulders,  SceneryKind::Log};

TEST(SceneryMeshes, EachKindGivesItsBucketsAndTriangleCounts) {
    // Parts are listed in the order the buckets must come out, which is why birch has its leaves
    // before its bark. Boulders are two stones of 24 triangles, 48 together.
    struct Part {
        SurfaceKind kind;
        std::size_t triangles;
    };
    struct Case {
        const char *name;
        SceneryKind kind;
        std::vector<Part> parts;
    } cases[] = {
        {"round tree",
         SceneryKind::RoundTree,
         {{SurfaceKind::Trunk, 18}, {SurfaceKind::Leaves, 40}}},
        {"pine", SceneryKind::Pine, {{SurfaceKind::Trunk, 18}, {SurfaceKind::Needles, 24}}},
        {"birch", SceneryKind::Birch, {{SurfaceKind::Leaves, 14}, {SurfaceKind::Bark, 18}}},
        {"palm", SceneryKind::Palm, {{SurfaceKind::Trunk, 18}, {SurfaceKind::Leaves, 66}}},
        {"bush", SceneryKind::Bush, {{SurfaceKind::Leaves, 40}}},
        {"flowers", SceneryKind::Flowers, {{SurfaceKind::Leaves, 12}, {SurfaceKind::Flowers, 45}}},
        {"grass", SceneryKind::Grass, {{SurfaceKind::Leaves, 12}}},
        {"rock", SceneryKind::Rock, {{SurfaceKind::Rock, 24}}},
        {"boulders", SceneryKind::Boulders, {{SurfaceKind::Rock, 48}}},
        {"log", SceneryKind::Log, {{SurfaceKind::Trunk, 24}}},
    };
    for (const Case &c : cases) {
        // Place, size, turn and ground are all away from their defaults, so the counts are shown
        // not to rest on a plain item at the origin.
        std::vector<MeshBucket> buckets = meshes({item(c.kind, {3, 4}, 1.3, 0.7)}, 2);
        // Fatal, because the loop below indexes the expected parts by bucket.
        ASSERT_EQ(buckets.size(), c.parts.size()) << c.name;
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            EXPECT_EQ(buckets[i].kind, c.parts[i].kind) << c.name;
            EXPECT_EQ(triangles(buckets[i]), c.parts[i].triangles) << c.name;
            EXPECT_EQ(buckets[i].material, std::nullopt) << c.name;
            // The ground is at 2 here, yet the bucket height stays 0: the vertices already hold
            // their final heights, and the absolute fit goes with that.
            EXPECT_EQ(buckets[i].height, 0) << c.name;
            EXPECT_EQ(buckets[i].fit, GroundFit::Absolute) << c.name;
        }
    }
}

TEST(SceneryMeshes, NoItemsNoBuckets) {
    EXPECT_TRUE(meshes({}).empty());
}

TEST(SceneryMeshes, KindsShareBucketsInSurfaceKindOrder) {
    std::vector<Scenery> all;
    // The growing list sets the place, so the items stand at x = 0, 10, 20 and on to 90.
    for (SceneryKind k : kAllKinds)
        all.push_back(item(k, {static_cast<double>(all.size()) * 10, 0}));
    std::vector<MeshBucket> buckets = meshes(all);
    std::vector<SurfaceKind> kinds;
    for (const MeshBucket &b : buckets)
        kinds.push_back(b.kind);
    // Ten kinds share six buckets. The order is written out in full so that a change to it shows
    // up here.
    EXPECT_EQ(kinds, (std::vector<SurfaceKind>{SurfaceKind::Trunk, SurfaceKind::Leaves,
                                               SurfaceKind::Needles, SurfaceKind::Bark,
                                               SurfaceKind::Rock, SurfaceKind::Flowers}));
    // round tree, pine, palm and log trunks
    EXPECT_EQ(triangles(buckets[0]), 18u + 18 + 18 + 24);
}

// Every normal is finite and of unit length, every vertex finite, every triangle wound with
// its normal: for all kinds at odd sizes and turns on sloping ground.
TEST(SceneryMeshes, NormalsAreUnitAndTrianglesFaceThem) {
    // Three sizes of ten kinds make 30 items. Size 0.3 stands at (5.1, -1.5) turned by -0.37, and
    // size 3.7 at (62.9, -18.5) turned by 6.77, more than a full turn. Kinds of equal size share a
    // place, which does no harm because the checks look at one triangle at a time.
    std::vector<Scenery> items;
    for (SceneryKind k : kAllKinds)
        for (double size : {0.3, 1.0, 3.7})
            items.push_back(item(k, {size * 17, -size * 5}, size, size * 2.1 - 1));
    std::vector<MeshBucket> buckets =
        scenery_meshes(items, [](double x, double y) { return 0.3 * x - 0.1 * y + 12; });
    ASSERT_FALSE(buckets.empty());
    for (const MeshBucket &b : buckets) {
        const MeshPart &m = b.mesh;
        // Normals are read by vertex index below, so the two lists must be equally long.
        ASSERT_EQ(m.normals.size(), m.positions.size());
        for (const Vec3f &n : m.normals) {
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            ASSERT_NEAR(len, 1.0f, 1e-5f) << surface_kind_name(b.kind);
        }
        for (const Vec3f &p : m.positions)
            for (float v : p)
                ASSERT_TRUE(std::isfinite(v));
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const Vec3f &a = m.positions[m.indices[i]], &q = m.positions[m.indices[i + 1]],
                        &r = m.positions[m.indices[i + 2]];
            // The first corner's normal stands for the triangle in the winding check.
            const Vec3f &n = m.normals[m.indices[i]];
            float u[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
            float v[3] = {r[0] - a[0], r[1] - a[1], r[2] - a[2]};
            // The cross product of two edges dotted with the normal: positive when the corners run
            // counter-clockwise as seen from the side the normal points to. Its size is twice the
            // area times the cosine between the two directions.
            float facing = (u[1] * v[2] - u[2] * v[1]) * n[0] + (u[2] * v[0] - u[0] * v[2]) * n[1] +
                           (u[0] * v[1] - u[1] * v[0]) * n[2];
            // The small negative margin leaves room for float rounding on thin triangles, whose
            // product is close to zero. A triangle with no area passes as well.
            ASSERT_GE(facing, -1e-4f) << surface_kind_name(b.kind) << " triangle " << i / 3;
        }
    }
}

TEST(SceneryMeshes, CrownUndersidesFaceOutwardAndDown) {
    struct Case {
        const char *name;
        SceneryKind kind;
        float underside_top; // the hanging cone reaches no higher
    } cases[] = {{"round tree", SceneryKind::RoundTree, 1.9f}, {"bush", SceneryKind::Bush, 0.1f}};
    for (const Case &c : cases) {
        // A bush has leaves alone, so they are bucket 0; a round tree has its trunk first and its
        // leaves in bucket 1.
        MeshPart leaves = meshes({item(c.kind)})[c.kind == SceneryKind::Bush ? 0 : 1].mesh;
        std::size_t down = 0;
        // Vertices are taken in threes without going through the indices. This relies on each leaf
        // triangle having three consecutive vertices of its own, with none shared between
        // neighbours.
        for (std::size_t v = 0; v < leaves.positions.size(); v += 3) {
            // Triangles that face up or sideways belong to the upper crown, and the first corner's
            // normal decides.
            if (leaves.normals[v][1] >= 0)
                continue;
            ++down;
            for (std::size_t j = v; j < v + 3; ++j) {
                // The item has size 1 and stands at the origin on ground 0, so y is directly the
                // height above its foot.
                EXPECT_LE(leaves.positions[j][1], c.underside_top + 1e-6f) << c.name;
                // outward: the normal points away from the axis through the origin
                float out = leaves.normals[j][0] * leaves.positions[j][0] +
                            leaves.normals[j][2] * leaves.positions[j][2];
                EXPECT_GE(out, 0) << c.name;
            }
        }
        // Of the 40 leaf triangles 8 must face down. The count also keeps the test from passing
        // when no underside is found.
        EXPECT_EQ(down, 8u) << c.name;
    }
}

TEST(SceneryMeshes, ItemStandsOnTheGroundAtItsOwnPosition) {
    int calls = 0;
    // The counter is captured by reference because the lookup has to be counted across the whole
    // call.
    HeightFn slope = [&calls](double x, double) {
        ++calls;
        return 0.5 * x;
    };
    std::vector<MeshBucket> buckets = scenery_meshes({item(SceneryKind::Boulders, {10, 0})}, slope);
    // One lookup per item, not per stone or vertex: the height at the item's own position carries
    // all its parts.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(buckets.size(), 1u);
    // the second stone, 1.2 m further along the slope, still stands at 5 m
    float lowest = 1e9f, lowest_far = 1e9f;
    // At x = 10 the ground is 5 m. A lookup of its own at x = 11.2 would put the second stone at
    // 5.6 m. Vertices past 11.5 pick out that stone, and if there were none, lowest_far would stay
    // at 1e9 and fail the check.
    for (const Vec3f &p : buckets[0].mesh.positions) {
        lowest = std::min(lowest, p[1]);
        if (p[0] > 11.5f)
            lowest_far = std::min(lowest_far, p[1]);
    }
    EXPECT_EQ(lowest, 5.0f);
    EXPECT_EQ(lowest_far, 5.0f);
}

// Doubling the size doubles every length from the item's foot; the angle moves only the
// offset sub-parts, palm fronds and logs.
TEST(SceneryMeshes, SizeScalesAndAngleTurnsOnlyWhatIsOffset) {
    struct Case {
        SceneryKind kind;
        bool turns;
    } cases[] = {{SceneryKind::RoundTree, false}, {SceneryKind::Pine, false},
                 {SceneryKind::Birch, false},     {SceneryKind::Palm, true},
                 {SceneryKind::Bush, false},      {SceneryKind::Flowers, true},
                 {SceneryKind::Grass, true},      {SceneryKind::Rock, false},
                 {SceneryKind::Boulders, true},   {SceneryKind::Log, true}};
    // A foot away from the origin and ground above zero reveal a scaling that is done about the
    // origin instead of the foot.
    const Vec2 at{4, -2};
    const double g = 3;
    for (const Case &c : cases) {
        auto name = static_cast<int>(c.kind);
        std::vector<MeshBucket> one = meshes({item(c.kind, at, 1, 0.4)}, g);
        std::vector<MeshBucket> two = meshes({item(c.kind, at, 2, 0.4)}, g);
        ASSERT_EQ(one.size(), two.size()) << name;
        for (std::size_t b = 0; b < one.size(); ++b) {
            const auto &p1 = one[b].mesh.positions, &p2 = two[b].mesh.positions;
            ASSERT_EQ(p1.size(), p2.size()) << name;
            for (std::size_t v = 0; v < p1.size(); ++v) {
                // With the foot at x = 4, a vertex at 4.5 for size 1 must lie at 5 for size 2.
                // Plan y is the mesh's z, so the third coordinate is measured from at.y.
                EXPECT_NEAR(p2[v][0] - at.x, 2 * (p1[v][0] - at.x), 1e-4) << name;
                EXPECT_NEAR(p2[v][1] - g, 2 * (p1[v][1] - g), 1e-4) << name;
                EXPECT_NEAR(p2[v][2] - at.y, 2 * (p1[v][2] - at.y), 1e-4) << name;
            }
        }
        std::vector<MeshBucket> turned = meshes({item(c.kind, at, 1, 1.9)}, g);
        // The comparison is exact, so for a kind that does not turn the angle must not alter even
        // the last bit of a coordinate.
        EXPECT_EQ(turned != one, c.turns) << name;
    }
}

TEST(SceneryMeshes, ItemsWithoutFiniteValuesAddNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With a single item per case, an empty result means that the item is dropped whole and leaves
    // no empty bucket behind. 1e300 is a finite double but lies far beyond the largest float,
    // about 3.4e38, so testing the input for finiteness is not enough. The infinite angle is tried
    // on a log, one of the kinds that turn.
    struct Case {
        const char *name;
        Scenery item;
        double ground;
    } cases[] = {
        {"ground NaN", item(SceneryKind::Palm), nan},
        {"size NaN", item(SceneryKind::Palm, {0, 0}, nan), 0},
        {"size past 32-bit floats", item(SceneryKind::Palm, {0, 0}, 1e300), 0},
        {"angle infinite", item(SceneryKind::Log, {0, 0}, 1, inf), 0},
        {"position infinite", item(SceneryKind::Rock, {inf, 0}), 0},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(meshes({c.item}, c.ground).empty()) << c.name;
}

} // namespace
} // namespace velbase::geom
