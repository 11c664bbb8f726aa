// The walk collision world (left-out kinds, the cell hash and `large`), the walker's movement
// (speeds, frame cap, steps, gravity, jumps, ceilings, push-out, the fall back to the start),
// wild inputs, and where a walk starts.
#include "velbase/scene/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "tests/velbase/shapes.h"
#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"

using namespace velbase;
using geom::MeshBucket;
using geom::MeshPart;
using geom::SurfaceKind;

namespace {

// Both constants are fed in as time steps and velocities, and the first also as a feet height, a
// triangle corner and a normal. It compares false with everything, itself included, so a plain
// range check does not catch it.
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A solid block over x0..x1, z0..z1 from `bottom` to `top`: floors, ledges and ceilings.
void push_block(MeshPart &part, float x0, float z0, float x1, float z1, float bottom, float top) {
    // The box is given as its middle and its half sizes, so two opposite corners are halved both
    // ways: the ledge from x 2 to 6 becomes middle 4 and half size 2, and a floor from -1 to 0
    // becomes middle -0.5 and half size 0.5.
    geom::push_box(part, {(x0 + x1) / 2, (bottom + top) / 2, (z0 + z1) / 2},
                   {(x1 - x0) / 2, (top - bottom) / 2, (z1 - z0) / 2}, {1, 0});
}

// The part is taken by value, so a caller can move its mesh in or keep it and build a second world
// from the same one. The default kind is one that collides, so tests that do not care about kinds
// always get solid ground.
MeshBucket bucket(MeshPart part, SurfaceKind kind = SurfaceKind::Road) {
    MeshBucket b;
    b.mesh = std::move(part);
    b.kind = kind;
    return b;
}

// A floor at 0 and a block from x = 2 to 6 with its top at `height`.
WalkWorld ledge_world(float height) {
    // The ledge stands on a floor that reaches well past it on both sides, so a walker can come up
    // against its face at x = 2 or walk off its far side at x = 6 and still have ground to land
    // on.
    MeshPart part;
    push_block(part, -20, -20, 20, 20, -1, 0);
    push_block(part, 2, -20, 6, 20, 0, height);
    return build_walk_world({bucket(std::move(part))});
}

WalkWorld floor_world() {
    MeshPart part;
    push_block(part, -50, -50, 50, 50, -1, 0);
    return build_walk_world({bucket(std::move(part))});
}

// The 0 is the vertical speed and the flag says the walker is on the ground. The height given
// should match a real surface, otherwise the first move starts from a state the walker could not
// have reached.
Walker standing_at(Vec3f feet) {
    return Walker{feet, 0, true};
}

} // namespace

TEST(WalkWorld, SeeThroughKindsAreLeftOutAndSolidOnesCollide) {
    struct Case {
        SurfaceKind kind;
        bool collides;
    } cases[] = {
        {SurfaceKind::Road, true},      {SurfaceKind::Wall, true},
        {SurfaceKind::Roof, true},      {SurfaceKind::Grass, true},
        {SurfaceKind::Water, false},    {SurfaceKind::Leaves, false},
        {SurfaceKind::LaneLine, false}, {SurfaceKind::Door, false},
        {SurfaceKind::Flowers, false},  {SurfaceKind::TunnelMouth, false},
    };
    // The probe looks down from a height of 5 over the middle of a block whose top is at 1. A
    // left-out kind must give no ground at all, not a height of 0, and the triangle count shows it
    // was never stored: 12 is two for each of the six faces.
    for (const Case &c : cases) {
        MeshPart part;
        push_block(part, 0, 0, 2, 2, 0, 1);
        WalkWorld world = build_walk_world({bucket(std::move(part), c.kind)});
        std::optional<float> h = ground_height_below(world, 1, 1, 5);
        EXPECT_EQ(h, c.collides ? std::optional<float>(1.0f) : std::nullopt)
            << geom::surface_kind_name(c.kind);
        EXPECT_EQ(world.triangles.size(), c.collides ? 12u : 0u);
    }
}

TEST(WalkWorld, TrianglesTakeBucketOrderAndTheFirstCornersNormal) {
    // All four normals are set by hand and do not follow the corners' winding. The first triple
    // starts at vertex 2, so it must carry that vertex's (1, 0, 0), although its three corners lie
    // flat in y = 0 and a computed normal would be vertical.
    MeshPart part;
    part.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 2, 5}};
    part.normals = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    part.uvs.resize(4);
    // a reversed triple first, then a left-over pair that is ignored
    part.indices = {2, 1, 0, 3, 0, 1, 3, 2};
    WalkWorld world = build_walk_world({bucket(part)});
    ASSERT_EQ(world.triangles.size(), 2u);
    const WalkTriangle &t = world.triangles[0];
    EXPECT_EQ(t.a, (Vec3f{0, 0, 1}));
    EXPECT_EQ(t.c, (Vec3f{0, 0, 0}));
    EXPECT_EQ(t.normal, (Vec3f{1, 0, 0}));
    EXPECT_EQ(world.triangles[1].normal, (Vec3f{0, 0, 1}));
    // The second triple is vertices 3, 0 and 1, so the box runs from the origin to vertex 3 at (5,
    // 2, 5). The eight indices make two triples, and the last two must not start a third.
    EXPECT_EQ(world.triangles[1].min, (Vec3f{0, 0, 0}));
    EXPECT_EQ(world.triangles[1].max, (Vec3f{5, 2, 5}));
}

// A triangle with a corner past its bucket's vertices is skipped and the rest keep their
// order, whether the bucket is small or big enough to be shared out in stretches, and the
// cells list the kept triangles as a bucket without the broken ones would.
TEST(WalkWorld, BrokenTrianglesAreSkippedAndTheRestKeepTheirPlaces) {
    struct Case {
        const char *name;
        // Triangle k is broken when k modulo broken_every is 1, so the very first triangle stays
        // whole. In the small bucket that is k = 1, 4, up to 37: 13 broken and 27 kept.
        int triangles, broken_every;
    } cases[] = {
        {"a small bucket", 40, 3},
        {"a big bucket", 120000, 7},
        {"a big bucket broken once", 120000, 100001},
    };
    for (const Case &c : cases) {
        MeshPart broken, clean;
        for (int k = 0; k < c.triangles; ++k) {
            // Triangles stand 300 to a row, 1.3 apart along x and 2.1 along z, but each is 5 long
            // and 3 deep. Neighbours therefore overlap and cells list several of them, which makes
            // the order inside a list matter.
            float x = float(k % 300) * 1.3f, z = float(k / 300) * 2.1f;
            geom::push_triangle(broken, {x, 0, z}, {x + 5, 1, z}, {x, 2, z + 3}, {0, 1, 0});
            if (k % c.broken_every == 1) {
                // Only one index of the triple just pushed is spoilt; its vertices stay in the
                // mesh. Counting back by k modulo 3 picks the corner, so with every seventh
                // broken, k = 1, 8 and 15 hit the middle, first and last one. The value is far
                // above the vertex count of these buckets, so it cannot point at a real vertex by
                // chance.
                broken.indices[broken.indices.size() - 1 - std::size_t(k % 3)] =
                    std::uint32_t(1u << 30) + std::uint32_t(k);
                continue;
            }
            geom::push_triangle(clean, {x, 0, z}, {x + 5, 1, z}, {x, 2, z + 3}, {0, 1, 0});
        }
        MeshPart tail;
        // This whole triangle sits in a bucket of its own after the broken one. It must end up
        // directly behind the last kept triangle, with no gap left where the skipped ones were
        // counted.
        geom::push_triangle(tail, {1, 5, 1}, {2, 5, 1}, {1, 5, 2}, {0, 1, 0});
        WalkWorld got = build_walk_world({bucket(broken), bucket(tail)});
        WalkWorld want = build_walk_world({bucket(clean), bucket(tail)});
        ASSERT_EQ(got.triangles.size(), want.triangles.size()) << c.name;
        // With nothing skipped the count would be exactly c.triangles plus the one tail triangle,
        // so staying below that proves the damage took effect and the comparison with the clean
        // world means something.
        ASSERT_LT(got.triangles.size(), std::size_t(c.triangles) + 1) << c.name;
        for (std::size_t i = 0; i < want.triangles.size(); ++i) {
            ASSERT_EQ(got.triangles[i].a, want.triangles[i].a) << c.name << " " << i;
            ASSERT_EQ(got.triangles[i].c, want.triangles[i].c) << c.name << " " << i;
        }
        EXPECT_EQ(got.triangles.back().a, (Vec3f{1, 5, 1})) << c.name;
        ASSERT_EQ(got.cells.size(), want.cells.size()) << c.name;
        // The lists hold triangle indices, so equal lists also mean that indices count kept
        // triangles only. An index taken from the position in the broken bucket would be off by
        // one for each triangle skipped before it.
        for (const auto &[cell, list] : want.cells)
            EXPECT_EQ(got.cells.list(cell), list)
                << c.name << " " << cell.column << "," << cell.row;
    }
}

TEST(WalkWorld, BoxesGoIntoTheirFourMetreCellsOrIntoLarge) {
    struct Case {
        const char *name;
        float x0, z0, x1, z1;
        // A cell is the coordinate divided by 4 and rounded down, so -0.5 falls in column -1 and
        // -4.5 in row -2; rounding towards zero would give 0 and -1. An empty list here means that
        // only the number of cells is checked, or that the triangle belongs in large.
        std::vector<WalkCell> cells; // column by column, row by row within
        bool large;
    } cases[] = {
        {"inside one cell", 0.5f, 0.5f, 3.5f, 3.5f, {{0, 0}}, false},
        {"over a column border", 3, 1, 5, 2, {{0, 0}, {1, 0}}, false},
        {"below zero floors down",
         -0.5f,
         -4.5f,
         0.5f,
         -3.5f,
         {{-1, -2}, {-1, -1}, {0, -2}, {0, -1}},
         false},
        {"16 x 16 cells still listed", 0.5f, 0.5f, 63.5f, 63.5f, {}, false},
        {"17 x 16 cells go to large", 0.5f, 0.5f, 64.5f, 63.5f, {}, true},
    };
    for (const Case &c : cases) {
        MeshPart part;
        // The triangle fills only half of its box, yet the cells come from the box. In the 16 x 16
        // case the cell at column 0, row 15 is not touched by the triangle and still has to be
        // among the 256.
        geom::push_triangle(part, {c.x0, 0, c.z0}, {c.x1, 0, c.z0}, {c.x1, 0, c.z1}, {0, 1, 0});
        WalkWorld world = build_walk_world({bucket(std::move(part))});
        EXPECT_EQ(world.large.size(), c.large ? 1u : 0u) << c.name;
        if (c.large) {
            EXPECT_TRUE(world.cells.empty()) << c.name;
            continue;
        }
        if (!c.cells.empty()) {
            EXPECT_EQ(world.cells.size(), c.cells.size()) << c.name;
            for (const WalkCell &cell : c.cells)
                EXPECT_EQ(world.cells.count(cell), 1u)
                    << c.name << " " << cell.column << "," << cell.row;
        } else {
            // From 0.5 to 63.5 covers cells 0 to 15 on both axes, which is 256 cells. Moving one
            // end to 64.5 adds column 16, and those 272 cells are too many, so that triangle goes
            // into large and into no cell.
            EXPECT_EQ(world.cells.size(), 256u) << c.name;
        }
    }
}

// Triangles near the origin list alike whether the world is small enough to count on a dense
// grid or a far-off triangle spreads it so wide that the cells are filled one by one.
TEST(WalkWorld, CellListsAreTheSameOnANarrowAndAWideWorld) {
    MeshPart near;
    push_block(near, -10, -6, 9, 7, -1, 0);
    push_block(near, 2, -3, 3.5f, 15, 0, 3);
    for (int i = 0; i < 12; ++i)
        geom::push_triangle(near, {i * 1.7f - 9, 0, -5}, {i * 1.7f - 6, 0, -5},
                            {i * 1.7f - 7, 2, 3}, {0, 0, 1});
    MeshPart far;
    // Floats of this size are 32 apart, so adding 1 changes nothing and the triangle shrinks to a
    // single point in a single cell. That is why the wide world has exactly one more triangle and
    // one more cell, about 1e8 cells out on both axes.
    geom::push_triangle(far, {4e8f, 0, 4e8f}, {4e8f + 1, 0, 4e8f}, {4e8f, 0, 4e8f + 1}, {0, 1, 0});
    WalkWorld narrow = build_walk_world({bucket(near)});
    // The far bucket comes last, so the triangles near the origin keep the same indices in both
    // worlds and their lists can be compared directly.
    WalkWorld wide = build_walk_world({bucket(near), bucket(far)});
    ASSERT_FALSE(narrow.cells.empty());
    ASSERT_EQ(wide.triangles.size(), narrow.triangles.size() + 1);
    EXPECT_EQ(wide.cells.size(), narrow.cells.size() + 1);
    for (const auto &[cell, list] : narrow.cells) {
        // The map-style find and the list lookup are two ways to the same data, so both are
        // checked against the narrow world for every cell in use.
        auto it = wide.cells.find(cell);
        ASSERT_NE(it, wide.cells.end()) << cell.column << "," << cell.row;
        EXPECT_EQ(it->second, list) << cell.column << "," << cell.row;
        EXPECT_EQ(wide.cells.list(cell), list) << cell.column << "," << cell.row;
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "build order";
    }
    EXPECT_EQ(wide.large, narrow.large);
    // cells just past each side of the ones in use, and far off, hold nothing in either world
    std::int32_t c_lo = INT32_MAX, c_hi = INT32_MIN, r_lo = INT32_MAX, r_hi = INT32_MIN;
    // The extent is taken from the narrow world alone. The wide world's extra cell is so far away
    // that the cells just outside these limits must be empty there as well.
    for (const auto &[cell, list] : narrow.cells) {
        c_lo = std::min(c_lo, cell.column), c_hi = std::max(c_hi, cell.column);
        r_lo = std::min(r_lo, cell.row), r_hi = std::max(r_hi, cell.row);
    }
    // Besides the direct neighbours, the probes include keys at both ends of the 32-bit range,
    // where working out an offset from the lowest column could overflow. A lookup there must still
    // report an empty cell.
    const WalkCell outside[] = {{c_lo - 1, r_lo}, {c_hi + 1, r_lo},     {c_lo, r_lo - 1},
                                {c_lo, r_hi + 1}, {c_hi + 1, r_hi + 1}, {INT32_MIN, INT32_MIN},
                                {INT32_MAX, 0}};
    for (const WalkCell &cell : outside)
        for (const WalkWorld *world : {&narrow, &wide}) {
            EXPECT_EQ(world->cells.count(cell), 0u) << cell.column << "," << cell.row;
            EXPECT_TRUE(world->cells.list(cell).empty()) << cell.column << "," << cell.row;
            EXPECT_EQ(world->cells.find(cell), world->cells.end());
        }
}

// Buckets of scattered triangles, some spanning many cells and some too many, share out over
// the threads, whether as many small buckets or as one bucket cut into several stretches:
// every list still equals the one filled cell by cell.
TEST(WalkWorld, ManyBucketsListAlikeOnTheDenseGridAndCellByCell) {
    struct Case {
        const char *name;
        int buckets, triangles;
    } cases[] = {
        {"many small buckets", 11, 300},
        {"one bucket over several threads", 1, 150000},
    };
    for (const Case &c : cases) {
        // The generator restarts from the same seed in each case, and its arithmetic wraps at 32
        // bits. Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is
        // at least 0 and always below 1.
        std::uint32_t seed = 7;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        std::vector<MeshBucket> buckets;
        // This counts the triangles that should survive: with eleven buckets, the fifth is water
        // and is left out, so 10 times 300 gives 3000. The single-bucket case has no fifth bucket
        // and keeps all 150000.
        std::size_t solid = 0;
        for (int b = 0; b < c.buckets; ++b) {
            MeshPart part;
            for (int k = 0; k < c.triangles; ++k) {
                float x = next() * 400 - 200, z = next() * 300 - 100;
                // Every fiftieth triangle is 90 m long both ways, at least 23 by 23 cells, so it
                // has to go into large. The others stay under 12 m and cover at most 4 by 4 cells,
                // so they are listed in cells.
                float size = k % 50 == 0 ? 90 : next() * 12;
                // C++ leaves open in which order the three corners draw their numbers, so the
                // exact triangles may differ between compilers. The checks hold anyway, because
                // both worlds are built from the same finished buckets.
                geom::push_triangle(part, {x, next() * 5, z},
                                    {x + size, next() * 5, z + next() * 3},
                                    {x + next() * 3, next() * 5, z + size}, {0, 1, 0});
            }
            SurfaceKind kind = b == 4 ? SurfaceKind::Water : SurfaceKind::Road;
            solid += kind == SurfaceKind::Road ? std::size_t(c.triangles) : 0;
            buckets.push_back(bucket(std::move(part), kind));
        }
        WalkWorld dense = build_walk_world(buckets);
        MeshPart far;
        geom::push_triangle(far, {4e8f, 0, 4e8f}, {4e8f + 1, 0, 4e8f}, {4e8f, 0, 4e8f + 1},
                            {0, 1, 0});
        // The far triangle is added after the dense world is built, and as the last bucket.
        // Earlier indices stay as they were, so large and the cell lists must match without any
        // renumbering.
        buckets.push_back(bucket(std::move(far)));
        WalkWorld by_cell = build_walk_world(buckets);
        ASSERT_EQ(dense.triangles.size(), solid) << c.name;
        ASSERT_EQ(by_cell.triangles.size(), dense.triangles.size() + 1) << c.name;
        EXPECT_FALSE(dense.large.empty()) << c.name;
        EXPECT_TRUE(std::is_sorted(dense.large.begin(), dense.large.end())) << c.name;
        EXPECT_EQ(by_cell.large, dense.large) << c.name;
        ASSERT_EQ(by_cell.cells.size(), dense.cells.size() + 1) << c.name;
        for (const auto &[cell, list] : dense.cells) {
            auto it = by_cell.cells.find(cell);
            ASSERT_NE(it, by_cell.cells.end()) << c.name << " " << cell.column << "," << cell.row;
            EXPECT_EQ(it->second, list) << c.name << " " << cell.column << "," << cell.row;
        }
        for (std::size_t i = 0; i < dense.triangles.size(); ++i) {
            EXPECT_EQ(by_cell.triangles[i].a, dense.triangles[i].a) << c.name;
            EXPECT_EQ(by_cell.triangles[i].max, dense.triangles[i].max) << c.name;
        }
    }
}

TEST(WalkWorld, AHugeGroundTriangleIsFoundFromAnywhere) {
    MeshPart part;
    geom::push_triangle(part, {-5000, 2, -5000}, {5000, 2, -5000}, {0, 2, 5000}, {0, 1, 0});
    WalkWorld world = build_walk_world({bucket(std::move(part))});
    EXPECT_EQ(world.large.size(), 1u);
    EXPECT_TRUE(world.cells.empty());
    // The triangle narrows from 10000 m wide at z = -5000 to a point at z = 5000. At z = 3000 it
    // reaches 1000 m to each side, so x = 500 is still inside. Looking down from 1.9 must find
    // nothing, since the surface at 2 is above the probe.
    for (Vec2f p : {Vec2f{0, 0}, Vec2f{-3000, -4000}, Vec2f{500, 3000}}) {
        EXPECT_EQ(ground_height_below(world, p[0], p[1], 10), std::optional<float>(2.0f));
        EXPECT_EQ(ground_height_below(world, p[0], p[1], 1.9f), std::nullopt);
    }
}

TEST(WalkMove, KeysWalkAndRunAtTheirSpeedsAndSlowFramesAreCapped) {
    struct Case {
        const char *name;
        float forward, right, yaw;
        bool run;
        float frame;
        int frames;
        // Twenty frames of 0.05 s make one second, so the expected distance equals the speed. A
        // 0.2 s frame counts as 0.05 s, so twenty of them also cover 3.4 m and not 13.6 m.
        Vec2f moved; // after the frames, (x, z)
    } cases[] = {
        {"W walks 3.4 m/s along -z", 1, 0, 0, false, 0.05f, 20, {0, -3.4f}},
        {"Shift+W runs 7.0 m/s", 1, 0, 0, true, 0.05f, 20, {0, -7.0f}},
        {"W+D is not faster",
         1,
         1,
         0,
         false,
         0.05f,
         20,
         {3.4f / std::numbers::sqrt2_v<float>, -3.4f / std::numbers::sqrt2_v<float>}},
        {"S+A backs away diagonally",
         -1,
         -1,
         0,
         false,
         0.05f,
         20,
         {-3.4f / std::numbers::sqrt2_v<float>, 3.4f / std::numbers::sqrt2_v<float>}},
        {"turned a quarter, W walks along -x",
         1,
         0,
         std::numbers::pi_v<float> / 2,
         false,
         0.05f,
         20,
         {-3.4f, 0}},
        {"no keys stays put", 0, 0, 0, false, 0.05f, 20, {0, 0}},
        {"frames of 0.2 s move as far as 0.05 s", 1, 0, 0, false, 0.2f, 20, {0, -3.4f}},
        {"zero frames move nothing", 1, 0, 0, true, 0, 20, {0, 0}},
    };
    WalkWorld world = floor_world();
    for (const Case &c : cases) {
        // Starting away from the origin shows that movement is added to the position. The
        // tolerance below allows for the rounding of twenty small additions, while height and
        // vertical speed must stay exactly 0 on flat ground.
        Walker w = standing_at({1, 0, 2});
        Vec2f v = walk_velocity(c.forward, c.right, c.yaw, c.run);
        for (int i = 0; i < c.frames; ++i)
            EXPECT_TRUE(walk_frame(world, w, {1, 0, 2}, v, false, c.frame)) << c.name;
        EXPECT_NEAR(w.feet[0] - 1, c.moved[0], 1e-4) << c.name;
        EXPECT_NEAR(w.feet[2] - 2, c.moved[1], 1e-4) << c.name;
        EXPECT_EQ(w.feet[1], 0.0f) << c.name;
        EXPECT_EQ(w.vertical_speed, 0.0f) << c.name;
    }
}

TEST(WalkMove, LedgesUpToStepHeightAreClimbedAndHigherOnesStop) {
    struct Case {
        const char *name;
        float height;
        float start_x, start_y, vx;
        // A free walker covers 3.4 m in the second simulated, from 0.5 to 3.9 or from 5 to 8.4. A
        // stopped one may come no closer than the body radius of 0.3 to the face at x = 2, hence
        // 1.7; the lower bound only asks that it got near.
        float x_low, x_high, y;
    } cases[] = {
        {"0.3 m ledge climbed", 0.3f, 0.5f, 0, 3.4f, 3.9f - 1e-4f, 3.9f + 1e-4f, 0.3f},
        {"0.45 m ledge climbed", 0.45f, 0.5f, 0, 3.4f, 3.9f - 1e-4f, 3.9f + 1e-4f, 0.45f},
        {"0.5 m ledge stops the walker at its face", 0.5f, 0.5f, 0, 3.4f, 1.6f, 1.7f + 1e-4f, 0},
        {"1 m wall stops the walker at its face", 1, 0.5f, 0, 3.4f, 1.6f, 1.7f + 1e-4f, 0},
        {"walking off a 0.45 m ledge follows the ground down", 0.45f, 5, 0.45f, 3.4f, 8.4f - 1e-4f,
         8.4f + 1e-4f, 0},
    };
    for (const Case &c : cases) {
        WalkWorld world = ledge_world(c.height);
        Walker w = standing_at({c.start_x, c.start_y, 0});
        // The walker must be on the ground after every frame, not just at the end. When it leaves
        // the 0.45 m ledge at x = 6 it therefore has to be set down on the floor in the same move,
        // without a moment of falling.
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(walk_move(world, w, {c.vx, 0}, false, 0.05f)) << c.name << " frame " << i;
        EXPECT_GE(w.feet[0], c.x_low) << c.name;
        EXPECT_LE(w.feet[0], c.x_high) << c.name;
        EXPECT_FLOAT_EQ(w.feet[1], c.y) << c.name;
        EXPECT_FLOAT_EQ(w.feet[2], 0) << c.name;
    }
}

TEST(WalkMove, GravityJumpsAndCeilings) {
    struct Case {
        const char *name;
        bool floor;
        std::optional<float> ceiling;
        bool jump; // on the first frame only
        float dt;
        int frames;
        // Gravity of 16 m/s² changes the speed first, and the new speed then moves the feet. A
        // jump frame of 0.05 s gives 5 - 0.8 = 4.2 and a rise of 0.21; ten falling frames add up
        // to 0.05 * 0.8 * 55 = 2.2 m. Swapping the two steps would change these numbers.
        float y, vertical_speed;
        bool grounded;
    } cases[] = {
        {"standing on a floor stays put", true, {}, false, 0.05f, 10, 0, 0, true},
        {"no floor falls without end", false, {}, false, 0.05f, 10, -2.2f, -8, false},
        {"a jump rises at 5 m/s less gravity", true, {}, true, 0.05f, 1, 0.21f, 4.2f, false},
        {"a jump lands again", true, {}, true, 0.05f, 20, 0, 0, true},
        {"a ceiling 1.7 m up stops the rise in the first frame", true, 1.7f, true, 1.0f / 60, 1,
         (5 - 16.0f / 60) / 60, 0, false},
        {"a ceiling 3 m up is not reached in the first frame", true, 3.0f, true, 1.0f / 60, 1,
         (5 - 16.0f / 60) / 60, 5 - 16.0f / 60, false},
        {"a ceiling 1.7 m up stops a jump for good", true, 1.7f, true, 1.0f / 60, 60, 0, 0, true},
        {"a zero time step changes nothing", true, {}, false, 0, 3, 0, 0, true},
    };
    for (const Case &c : cases) {
        MeshPart part;
        if (c.floor)
            push_block(part, -10, -10, 10, 10, -1, 0);
        if (c.ceiling)
            push_block(part, -10, -10, 10, 10, *c.ceiling, *c.ceiling + 1);
        WalkWorld world = build_walk_world({bucket(std::move(part))});
        // Without a floor the walker starts in the air. The test calls walk_move directly, which
        // takes no start point, so a fall here is never turned into a return to the start.
        Walker w{{1, 0, 1}, 0, c.floor};
        for (int i = 0; i < c.frames; ++i)
            walk_move(world, w, {0, 0}, c.jump && i == 0, c.dt);
        EXPECT_NEAR(w.feet[1], c.y, 1e-4) << c.name;
        EXPECT_NEAR(w.vertical_speed, c.vertical_speed, 1e-4) << c.name;
        EXPECT_EQ(w.grounded, c.grounded) << c.name;
        EXPECT_EQ(w.feet[0], 1.0f) << c.name;
    }
}

// A wall 2 m high along the ground-plane segment a to b, the walker 0.2 m to its left: one pass
// pushes it out to the body radius exactly, however many cells under the body list the wall.
TEST(WalkMove, AWallPushesOutOnceWhateverCellsListIt) {
    struct Case {
        const char *name;
        Vec2f a, b, anchor;
        // The lowest number of cells in use around the walker that the case needs to be a real
        // test. It is 0 for the long wall, which is in large and in no cell.
        std::size_t cells_under_body;
    } cases[] = {
        {"inside one cell", {1, 5}, {1, 7.5f}, {1, 6}, 1},
        {"across a row border", {1, 2}, {1, 6}, {1, 4}, 2},
        {"at a corner of four cells", {2, 3}, {6, 5}, {4, 4}, 4},
        {"a long wall from large, across a border", {-600, 4}, {600, 4}, {0, 4}, 0},
    };
    for (const Case &c : cases) {
        float dx = c.b[0] - c.a[0], dz = c.b[1] - c.a[1];
        float len = std::hypot(dx, dz);
        // The segment's direction turned by a quarter, scaled to length 1. For the wall from (1,
        // 5) to (1, 7.5) it is (-1, 0), so the walker starts at x = 0.8 and must end at 0.7.
        Vec2f left{-dz / len, dx / len};
        MeshPart part;
        Vec3f mid{(c.a[0] + c.b[0]) / 2, 2, (c.a[1] + c.b[1]) / 2};
        geom::push_triangle(part, {c.a[0], 0, c.a[1]}, {c.b[0], 0, c.b[1]}, mid,
                            {left[0], 0, left[1]});
        WalkWorld world = build_walk_world({bucket(std::move(part), SurfaceKind::Wall)});

        Walker w{{c.anchor[0] + 0.2f * left[0], 0, c.anchor[1] + 0.2f * left[1]}, 0, false};
        std::size_t listed = 0;
        for (int col = -1; col <= 2; ++col)
            for (int row = -1; row <= 2; ++row)
                listed += world.cells.count({col, row});
        EXPECT_GE(listed, c.cells_under_body) << c.name;

        // With a zero time step and no velocity, only the push-out can move the walker. The
        // missing 0.1 m must be applied once; counting the wall again for a second cell would
        // leave the walker 0.4 m away.
        walk_move(world, w, {0, 0}, false, 0);
        EXPECT_NEAR(w.feet[0], c.anchor[0] + 0.3f * left[0], 1e-4) << c.name;
        EXPECT_NEAR(w.feet[2], c.anchor[1] + 0.3f * left[1], 1e-4) << c.name;
    }
}

TEST(WalkMove, PushOutOfOneTriangle) {
    // The fields are the three corners, the normal, and the lowest and highest corner of the box.
    // The wall stands in the plane x = 0, 2 m along z and 2 m high, and faces +x.
    WalkTriangle wall{{0, 0, -1}, {0, 0, 1}, {0, 2, 0}, {1, 0, 0}, {0, 0, -1}, {0, 2, 1}};
    WalkTriangle low = wall;
    // The corner and the box are lowered together, so the triangle still agrees with its own
    // bounds. Its top is then exactly at the step height, which counts as something to step over
    // and not as a wall.
    low.c[1] = low.max[1] = 0.45f;
    WalkTriangle ramp = wall;
    ramp.normal = {0.8f, 0.6f, 0};
    WalkTriangle flat_normal = wall;
    flat_normal.normal = {0, 0.5f, 0};
    struct Case {
        const char *name;
        const WalkTriangle *t;
        Vec3f feet;
        // The push fills the distance up to the radius of 0.3: 0.1 away gives 0.2, and 0.25 away
        // on the far side gives -0.05. Exactly on the face there is no direction to push in, so
        // the normal supplies one and the push is 0.31, slightly more than the radius.
        Vec2f push;
    } cases[] = {
        {"0.1 m from the face: pushed to the radius", &wall, {0.1f, 0, 0}, {0.2f, 0}},
        {"on the far side: pushed the other way", &wall, {-0.25f, 0, 0}, {-0.05f, 0}},
        {"beside the end: pushed from the corner", &wall, {0, 0, 1.1f}, {0, 0.2f}},
        {"0.3 m away: nothing", &wall, {0.3f, 0, 0}, {0, 0}},
        {"on the face: pushed along the normal", &wall, {0, 0, 0.5f}, {0.31f, 0}},
        {"on the face of a wall with no horizontal normal: nothing",
         &flat_normal,
         {0, 0, 0.5f},
         {0, 0}},
        {"no higher than step height: nothing", &low, {0.1f, 0, 0}, {0, 0}},
        {"a ramp normal of y 0.6: nothing", &ramp, {0.1f, 0, 0}, {0, 0}},
        {"wholly above the head: nothing", &wall, {0.1f, -1.75f, 0}, {0, 0}},
        {"reaching into the head: pushed", &wall, {0.1f, 0.2f, 0}, {0.2f, 0}},
    };
    for (const Case &c : cases) {
        // The push starts at (1, 1) and not at zero to show that the function adds to it. Pushes
        // from several triangles can then be summed, and a case without contact must leave the
        // value alone.
        Vec2f push{1, 1};
        push_out_of_triangle(c.feet, *c.t, push);
        EXPECT_NEAR(push[0] - 1, c.push[0], 1e-6) << c.name;
        EXPECT_NEAR(push[1] - 1, c.push[1], 1e-6) << c.name;
    }
}

TEST(WalkFrame, AFallBelowTheWorldEndsBackAtTheStart) {
    struct Case {
        const char *name;
        float y;
        bool reset;
    } cases[] = {
        {"passing -200 goes back", -199.9f, true},
        {"above -200 keeps falling", -150, false},
        {"not a number goes back", not_a_number, true},
    };
    WalkWorld empty;
    const Vec3f start{5, 3, 7};
    for (const Case &c : cases) {
        Walker w{{1, c.y, 2}, -10, false};
        // One frame takes the speed from -10 to -10.8 and the feet down by 0.54, so -199.9 ends
        // just past -200 while -150 stays far above it. The result is false even after a reset,
        // because the start point hangs in an empty world.
        EXPECT_FALSE(walk_frame(empty, w, start, {0, 0}, false, 0.05f)) << c.name;
        if (c.reset) {
            EXPECT_EQ(w.feet, start) << c.name;
            EXPECT_EQ(w.vertical_speed, 0.0f) << c.name;
        } else {
            EXPECT_NEAR(w.feet[1], c.y - 10.8f * 0.05f, 1e-4) << c.name;
        }
    }
}

TEST(WalkMove, WildInputStaysFiniteAndBounded) {
    MeshPart part;
    push_block(part, -10, -10, 10, 10, -1, 0);
    geom::push_triangle(part, {not_a_number, 0, 0}, {1, 1, 1}, {2, 0, 2}, {1, 0, 0});
    // These corners are close to the largest float, so the difference between two of them
    // overflows to infinity. The walker's own position must stay finite even when such a triangle
    // covers the place where it stands.
    geom::push_triangle(part, {-3e38f, 0, -3e38f}, {3e38f, 5, -3e38f}, {0, 1, 3e38f}, {1, 0, 0});
    geom::push_triangle(part, {-3e38f, 1, -3e38f}, {3e38f, 1, -3e38f}, {0, 1, 3e38f}, {0, 1, 0});
    // a normal that is not a number, stored as given
    std::size_t first = part.positions.size();
    geom::push_triangle(part, {0, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 0});
    // The loop relies on positions and normals growing together, so the vertex count taken before
    // the push is also the index of the first new normal.
    for (std::size_t i = first; i < part.normals.size(); ++i)
        part.normals[i] = {not_a_number, 0, not_a_number};
    std::vector<WalkWorld> worlds;
    worlds.push_back(build_walk_world({bucket(part)}));
    // A world with no buckets has no ground, so the same inputs are also run on a walker that
    // keeps falling.
    worlds.push_back(build_walk_world(std::vector<geom::MeshBucket>{}));
    struct Case {
        const char *name;
        Vec2f velocity;
        float dt;
    } cases[] = {
        {"time step not a number", {3.4f, 0}, not_a_number},
        {"negative time step", {3.4f, 0}, -1},
        {"huge time step", {3.4f, 0}, 1e30f},
        {"infinite time step", {3.4f, 0}, infinity},
        {"velocity not a number", {not_a_number, 1}, 0.05f},
        {"infinite velocity", {infinity, -infinity}, 0.05f},
        {"huge velocity", {3e38f, 3e38f}, 0.05f},
    };
    for (const WalkWorld &world : worlds)
        for (const Case &c : cases) {
            Walker w = standing_at({0.5f, 0, 0.5f});
            // A jump is asked for on frames 0, 7, 14, 21 and 28, so the bad values meet the walker
            // both on the ground and in the air.
            for (int i = 0; i < 30; ++i)
                walk_frame(world, w, {0.5f, 0, 0.5f}, c.velocity, i % 7 == 0, c.dt);
            for (float f : w.feet)
                EXPECT_TRUE(std::isfinite(f)) << c.name;
            EXPECT_TRUE(std::isfinite(w.vertical_speed)) << c.name;
            // EXPECT_EQ takes its arguments by reference, so the flag is read after walk_move has
            // run. This checks that the returned value equals the grounded state the move has just
            // left behind.
            EXPECT_EQ(w.grounded, walk_move(world, w, {0, 0}, false, 0.05f)) << c.name;
        }
}

TEST(WalkStart, StartsInTheChosenStoreyLiftedWithItsBuildingOrAtTheOrbitTarget) {
    Building house;
    // The outline's middle is (7, 5), where the starts in this building stand. Heights add 0.3 to
    // the floor: 0.3 on the ground floor, 4 + 0.3 on storey 1, and 4 + 3 + 0.3 = 7.3 on storey 2.
    house.id = 7;
    house.points = geom::rect(2, 2, 12, 8);
    house.ground_height = 4;
    house.storey_height = 3;
    Building shed;
    shed.id = 9;
    shed.points = {{20, 1}};
    // This building has an id but no outline, so there is no place in it to stand. Selecting it
    // must give the same start as an id that does not exist.
    Building bare;
    bare.id = 11;
    Polyline road;
    road.id = 3;
    road.points = {{0, 0}, {10, 0}};

    struct Case {
        const char *name;
        bool roads, terrain;
        // An open interior wins over the selection: in the case with storey 2 of building 7,
        // building 9 is selected as well and has no effect.
        std::optional<WalkStartStorey> interior;
        std::optional<std::uint64_t> selected;
        Vec3f start;
    } cases[] = {
        {"selected building: its ground floor", true, false, {}, 7, {7, 0.3f, 5}},
        {"interior on storey 2", true, false, WalkStartStorey{7, 2}, 9, {7, 7.3f, 5}},
        {"interior on storey 1", true, false, WalkStartStorey{7, 1}, {}, {7, 4.3f, 5}},
        {"on terrain the ground floor is lifted", true, true, {}, 7, {7, 2.3f, 5}},
        {"on terrain storey 2 is lifted", true, true, WalkStartStorey{7, 2}, {}, {7, 9.3f, 5}},
        {"one footprint point is enough", true, false, {}, 9, {20, 0.3f, 1}},
        {"roads and no selection: the orbit target", true, false, {}, {}, {15, 0.8f, 16}},
        {"orbit target on terrain", true, true, {}, {}, {15, 2.8f, 16}},
        {"buildings only: the first building", false, false, {}, {}, {7, 0.3f, 5}},
        {"a selected id that is gone: the orbit target", true, false, {}, 99, {15, 0.8f, 16}},
        {"no footprint point: the orbit target", true, false, {}, 11, {15, 0.8f, 16}},
    };
    for (const Case &c : cases) {
        MapDoc doc;
        // The order matters for the case without roads, which expects the start in the first
        // building of the list.
        doc.buildings = {house, shed, bare};
        if (c.roads)
            doc.polylines = {road};
        // All samples are 200 cm, which lifts every start on terrain by 2 m: 0.3 becomes 2.3 in
        // the house, and 0.8 becomes 2.8 at the orbit target.
        if (c.terrain)
            for (int col = 0; col <= 10; ++col)
                for (int row = 0; row <= 10; ++row)
                    set_terrain_sample(doc.terrain, col, row, 200);
        // The storey is chosen first and then turned into a point. The pair (15, 16) is the orbit
        // target, used as the x and z of the start when no building can be used.
        Vec3f p = walk_start_point(doc, walk_start_storey(doc, c.interior, c.selected), {15, 16});
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(p[d], c.start[d], 1e-5) << c.name << " axis " << d;
    }
}
