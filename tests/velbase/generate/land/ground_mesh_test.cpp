// The ground surface mesh: the plane around the terrain, the flat and steep chunk triangles and
// the open cuts left out.
#include "velbase/generate/land/ground_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/document/terrain.h"

namespace velbase::geom {
namespace {

Grid level_grid(float h) {
    Grid g;
    g.fill(h);
    return g;
}

// Rising along x at the given angle.
Grid sloped_grid(double degrees) {
    // Nodes stand two metres apart, so column l lies at x = 2l and gets the height 2l *
    // tan(angle), the same in each row k. At 35 degrees neighbouring columns differ by 2 * 0.700 =
    // 1.40 m.
    Grid g;
    double rise = std::tan(degrees * std::numbers::pi / 180);
    for (int k = 0; k < grid_side; ++k)
        for (int l = 0; l < grid_side; ++l)
            g[k * grid_side + l] = static_cast<float>(2 * l * rise);
    return g;
}

// A single outer ring with no holes, starting at (x0, y0) and running along x first.
Shape square(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// Half the cross product in x and z, so heights do not count. The absolute value makes the winding
// irrelevant, and overlapping triangles are counted twice, so the sum betrays an overlap as well
// as a gap.
double plan_area(const MeshPart &m) {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3f &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                    &c = m.positions[m.indices[i + 2]];
        // Widening to double before subtracting keeps float rounding out of areas near 4e6 that
        // are compared to within 1e-3.
        sum += 0.5 * std::abs((double(b[0]) - a[0]) * (double(c[2]) - a[2]) -
                              (double(b[2]) - a[2]) * (double(c[0]) - a[0]));
    }
    return sum;
}

// Every normal finite and of unit length, every position finite: what the export accepts.
void expect_exportable(const MeshPart &m, const char *name) {
    for (const Vec3f &n : m.normals) {
        double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        // A fatal check here ends this helper but not the calling test, which goes on to its next
        // part.
        ASSERT_NEAR(len, 1.0, 1e-5) << name;
    }
    for (const Vec3f &p : m.positions)
        for (float v : p)
            ASSERT_TRUE(std::isfinite(v)) << name;
}

TEST(GroundMesh, PlaneChunksAndCuts) {
    // The plane spans -1000 to 1000 on both axes, 4e6 square metres. A chunk takes its 64 x 64 =
    // 4096 out of it and brings 32 x 32 cells of two triangles, 2048. Cells are kept or dropped
    // whole by their centre: the first cell's is (1, 1), which the cut from 0.5 to 1.5 covers
    // (2048 - 2 = 2046) and the cut from 0.1 to 0.5 does not. In the ring case the full 100 x 100
    // goes, though the ring's own hole is 60 x 60.
    struct Case {
        const char *name;
        ChunkGrids grids;
        ShapeList cuts;
        double plane_area;
        std::size_t flat, steep;
    } cases[] = {
        {"no chunks and no cuts: the 2 km square", {}, {}, 4e6, 0, 0},
        {"a cut on flat land leaves its hole", {}, {square(10, 10, 30, 20)}, 4e6 - 200, 0, 0},
        {"a level chunk: 2048 flat triangles",
         {{{0, 0}, level_grid(1.5f)}},
         {},
         4e6 - 4096,
         2048,
         0},
        {"a cut over a cell centre drops that cell",
         {{{0, 0}, level_grid(0)}},
         {square(0.5, 0.5, 1.5, 1.5)},
         4e6 - 4096,
         2046,
         0},
        {"a cut missing the cell centre keeps the cell",
         {{{0, 0}, level_grid(0)}},
         {square(0.1, 0.1, 0.5, 0.5)},
         4e6 - 4096,
         2048,
         0},
        {"35 degrees is steep", {{{0, 0}, sloped_grid(35)}}, {}, 4e6 - 4096, 0, 2048},
        {"34 degrees is flat", {{{0, 0}, sloped_grid(34)}}, {}, 4e6 - 4096, 2048, 0},
        {"a closed ring of cuts leaves no plane inside it",
         {},
         {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{20, 20}, {20, 80}, {80, 80}, {80, 20}}}},
         4e6 - 1e4,
         0,
         0},
    };
    for (const Case &c : cases) {
        GroundSurfaceParts parts = ground_surface_mesh(c.grids, c.cuts);
        EXPECT_NEAR(plan_area(parts.plane), c.plane_area, 1e-3) << c.name;
        for (const Vec3f &p : parts.plane.positions) {
            // The plane lies as far below zero as the chunk vertices lie below their grid, 0.03 m.
            EXPECT_EQ(p[1], -0.03f) << c.name;
            EXPECT_LE(std::abs(p[0]), 1000.0f) << c.name;
            EXPECT_LE(std::abs(p[2]), 1000.0f) << c.name;
        }
        EXPECT_EQ(parts.flat.indices.size() / 3, c.flat) << c.name;
        EXPECT_EQ(parts.steep.indices.size() / 3, c.steep) << c.name;
        // Both parts carry the vertices of all chunks and differ in their indices, so a dropped
        // cell or an empty part still leaves the vertex count at 1089 per chunk.
        std::size_t vertices = c.grids.size() * grid_values;
        EXPECT_EQ(parts.flat.positions.size(), vertices) << c.name;
        EXPECT_EQ(parts.steep.positions.size(), vertices) << c.name;
        expect_exportable(parts.plane, c.name);
        expect_exportable(parts.flat, c.name);
        expect_exportable(parts.steep, c.name);
    }
}

// The keys go in out of order, and the mesh must list them by x and then by y: (-1, 5), (0, 1),
// (1, 0).
TEST(GroundMesh, ChunkVerticesStandJustBelowTheGridInKeyOrder) {
    ChunkGrids grids;
    grids[{1, 0}] = level_grid(3);
    grids[{0, 1}] = level_grid(2);
    grids[{-1, 5}] = level_grid(1);
    GroundSurfaceParts parts = ground_surface_mesh(grids, {});
    // Within a chunk the vertices run along x first, 33 to a row. Chunk (-1, 5) starts at x = -64,
    // z = 320, so vertex 1 * 33 + 2 is one row down and two columns along, at (-60, 322). The last
    // vertex of chunk (1, 0) is its far corner, (128, 64).
    struct Expect {
        std::size_t vertex;
        Vec3f position;
    } expects[] = {
        {0, {-64, 1 - 0.03f, 320}},
        {1 * 33 + 2, {-64 + 4, 1 - 0.03f, 320 + 2}},
        {grid_values, {0, 2 - 0.03f, 64}},
        {2 * grid_values + grid_values - 1, {128, 3 - 0.03f, 64}},
    };
    for (const Expect &e : expects) {
        EXPECT_EQ(parts.flat.positions[e.vertex], e.position) << e.vertex;
        EXPECT_EQ(parts.steep.positions[e.vertex], e.position) << e.vertex;
        // Texture coordinates are the plan position in metres.
        EXPECT_EQ(parts.flat.uvs[e.vertex], (Vec2f{e.position[0], e.position[2]})) << e.vertex;
    }
    // a level chunk with no neighbour slopes down to 0 at its border, and its normal says so
    const Vec3f &edge = parts.flat.normals[grid_side - 1]; // (0, 320): no chunk east of it
    // Eastward the height falls from 1 to 0, a slope of (0 - 1) * 0.25 = -0.25, and the normal
    // leans the opposite way, towards positive x.
    EXPECT_GT(edge[0], 0);
}

// Every vertex's normal leans by the slope that the facet lookup measures two metres each side,
// across chunk borders, missing neighbours and the chunks whose nodes leave the index range.
TEST(GroundMesh, NormalsFollowTheGridLookupEverywhere) {
    // The seed shifts the sine, so chunks differ and a border that reads the wrong neighbour gives
    // a wrong normal. The period of 7 does not divide the row length of 33, so the steps also vary
    // from row to row.
    auto bumpy = [](int seed) {
        Grid g;
        for (int i = 0; i < grid_values; ++i)
            g[i] = static_cast<float>(std::sin(0.37 * i + seed) * 3 + (i % 7) * 0.25);
        return g;
    };
    ChunkGrids grids;
    int seed = 0;
    // The first three keys share borders and (3, 3) stands alone. The last column of chunk 2^26 -
    // 1 is node 32 * (2^26 - 1) + 32 = 2^31, one past the largest 32-bit index, and the negative
    // keys reach or pass the lower end.
    for (ChunkKey k : std::vector<ChunkKey>{{0, 0},
                                            {1, 0},
                                            {0, 1},
                                            {3, 3},
                                            {(1 << 26) - 2, 0},
                                            {(1 << 26) - 1, 0},
                                            {-(1 << 26), 5},
                                            {5, -(1 << 26) - 1}})
        grids[k] = bumpy(seed++);
    GroundSurfaceParts parts = ground_surface_mesh(grids, {});
    ASSERT_EQ(parts.flat.normals.size(), grids.size() * grid_values);
    // With the normals of both parts equal, the loop below needs to compare those of one part.
    ASSERT_EQ(parts.steep.normals, parts.flat.normals);
    for (const MeshPart *part : {&parts.flat, &parts.steep})
        for (std::uint32_t i : part->indices)
            ASSERT_LT(i, part->positions.size());
    EXPECT_FALSE(parts.flat.indices.empty());
    EXPECT_FALSE(parts.steep.indices.empty());
    std::vector<ChunkKey> keys;
    for (const auto &kv : grids)
        keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end());
    for (std::size_t v = 0; v < parts.flat.positions.size(); ++v) {
        // the vertex's plan position, as the mesh computes it in 64 bits
        std::size_t at = v % grid_values;
        ChunkKey k = keys[v / grid_values];
        // The stored float position would be too coarse here: near 2^32 m floats lie hundreds of
        // metres apart, while the lookup needs steps of two.
        double x = 2.0 * (32.0 * k.x + static_cast<double>(at % grid_side));
        double z = 2.0 * (32.0 * k.y + static_cast<double>(at / grid_side));
        // The two samples are four metres apart, hence the factor 0.25.
        double gx =
            (sample_graded_grid(grids, x + 2, z) - sample_graded_grid(grids, x - 2, z)) * 0.25;
        double gz =
            (sample_graded_grid(grids, x, z + 2) - sample_graded_grid(grids, x, z - 2)) * 0.25;
        double len = std::sqrt(gx * gx + 1 + gz * gz);
        Vec3f want{static_cast<float>(-gx / len), static_cast<float>(1 / len),
                   static_cast<float>(-gz / len)};
        // The comparison is exact, so the mesh must form the slope in doubles and round once at
        // the end, as done here.
        ASSERT_EQ(parts.flat.normals[v], want) << k.x << ", " << k.y << " vertex " << at;
    }
}

TEST(GroundMesh, PlaneGrowsToCoverAMapBeyondOneKilometre) {
    MapDoc d;
    Polyline far;
    far.points = {{0, 0}, {4000, -2500}};
    d.polylines.push_back(far);
    set_terrain_sample(d.terrain, 3200, 10, 100); // a chunk at x = 6400
    std::optional<PlanBox> box = map_content_box(d);
    ASSERT_TRUE(box);
    // Column 3200 is x = 6400, the start of a chunk that ends at 6464, and row 10 falls in the
    // chunk from z = 0 to 64. The polyline supplies the -2500.
    EXPECT_EQ(*box, (PlanBox{0, -2500, 6464, 64}));
    ChunkGrids grids = terrain_height_grids(d.terrain);
    GroundSurfaceParts parts = ground_surface_mesh(grids, {}, box);
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    for (const Vec3f &p : parts.plane.positions) {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        z0 = std::min(z0, p[2]);
        z1 = std::max(z1, p[2]);
    }
    // The box grows by 100 m and is joined with the usual square: 6464 + 100 = 6564 and -2500 -
    // 100 = -2600, while -1000 and 1000 remain where the box stays inside them.
    EXPECT_EQ(x0, -1000);
    EXPECT_EQ(x1, 6564);
    EXPECT_EQ(z0, -2600);
    EXPECT_EQ(z1, 1000);
    EXPECT_NEAR(plan_area(parts.plane), 7564.0 * 3600 - 4096, 1);
    EXPECT_FALSE(map_content_box(MapDoc{}).has_value());
}

TEST(GroundMeshBadInput, ChunksAtTheCornersOfTheKeyRange) {
    MapDoc d;
    for (std::int32_t col : {INT32_MIN, INT32_MAX})
        for (std::int32_t row : {INT32_MIN, INT32_MAX})
            set_terrain_sample(d.terrain, col, row, 500);
    auto surface = terrain_surface(d);
    ASSERT_TRUE(surface);
    GroundSurfaceParts parts = ground_surface_mesh(surface->ground, {}, map_content_box(d));
    // The expected count comes from the surface itself, so the test does not fix how many chunks
    // four corner samples produce.
    EXPECT_EQ(parts.flat.positions.size(), surface->ground.size() * grid_values);
    EXPECT_FALSE(parts.plane.indices.empty());
    expect_exportable(parts.plane, "plane");
    expect_exportable(parts.flat, "flat");
    expect_exportable(parts.steep, "steep");
}

} // namespace
} // namespace velbase::geom
