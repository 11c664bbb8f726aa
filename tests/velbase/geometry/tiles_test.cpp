// Unions and cuts taken tile by tile: the same region as the whole operation, whole shapes
// when joined back, and pieces whose seams a prism does not wall.
#include "velbase/geometry/tiles.h"

#include "tests/velbase/shapes.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

constexpr double kTile = 40;

double list_area(const ShapeList &shapes) {
    double a = 0;
    for (const Shape &s : shapes)
        a += shape_area(s);
    return a;
}

std::size_t hole_count(const ShapeList &shapes) {
    std::size_t n = 0;
    for (const Shape &s : shapes)
        n += s.size() - 1;
    return n;
}

Contour circle(double cx, double cy, double r, int n) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return c;
}

// Straight strips of width 4 from a to b.
Shape strip(Vec2 a, Vec2 b) {
    const double l = distance(a, b), nx = -(b.y - a.y) / l * 2, ny = (b.x - a.x) / l * 2;
    return {
        {{a.x + nx, a.y + ny}, {a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}, {b.x + nx, b.y + ny}}};
}

ShapeList random_strips(int n, double side, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, side), len(20, 120), ang(0, std::numbers::pi);
    ShapeList out;
    for (int i = 0; i < n; ++i) {
        const double cx = pos(rng), cy = pos(rng), l = len(rng) / 2, a = ang(rng);
        out.push_back(strip({cx - l * std::cos(a), cy - l * std::sin(a)},
                            {cx + l * std::cos(a), cy + l * std::sin(a)}));
    }
    return out;
}

// Ring roads round one centre crossed by radial ones: every ring encloses the next.
ShapeList rings_and_radials(int rings, int radials, bool crossed) {
    ShapeList out;
    for (int k = 1; k <= rings; ++k) {
        const double r = 30.0 * k;
        out.push_back({circle(0, 0, r + 2, 96), reversed(circle(0, 0, r - 2, 96))});
    }
    if (crossed)
        for (int i = 0; i < radials; ++i) {
            const double a = 2 * std::numbers::pi * (i + 0.31) / radials, r = 30.0 * rings;
            out.push_back(strip({0, 0}, {r * std::cos(a), r * std::sin(a)}));
        }
    return out;
}

// A street grid whose blocks each hold a square island of footpath.
ShapeList grid_with_islands(int side) {
    ShapeList out;
    const double span = 50.0 * side;
    for (int i = 0; i <= side; ++i) {
        out.push_back(strip({50.0 * i, -2}, {50.0 * i, span + 2}));
        out.push_back(strip({-2, 50.0 * i}, {span + 2, 50.0 * i}));
    }
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            out.push_back({rect(50.0 * i + 20, 50.0 * j + 20, 50.0 * i + 30, 50.0 * j + 30)});
    return out;
}

struct Case {
    const char *name;
    ShapeList shapes;
    // where windings of both signs cancel, what is left touches itself at corners, which may
    // come out as one ring or several
    bool generic = true;
};

std::vector<Case> cases() {
    ShapeList wound_back = random_strips(600, 900, 7);
    for (std::size_t i = 0; i < wound_back.size(); i += 5)
        wound_back[i][0] = reversed(wound_back[i][0]);
    return {
        {"random strips", random_strips(900, 900, 3)},
        {"sparse strips", random_strips(300, 2000, 5)},
        {"strips some wound the other way", wound_back, false},
        {"nested rings that touch nothing", rings_and_radials(12, 0, false)},
        {"nested rings crossed by radials", rings_and_radials(12, 9, true)},
        {"street grid with an island in every block", grid_with_islands(9)},
    };
}

double perimeter(const ShapeList &shapes) {
    double sum = 0;
    for (const Shape &s : shapes)
        for (const Contour &r : s)
            for (std::size_t i = 0; i < r.size(); ++i)
                sum += distance(r[i], r[(i + 1) % r.size()]);
    return sum;
}

// What the tile cuts may move: each edge bends at a tile line by less than the 0.1 mm grid.
double rounding(const ShapeList &shapes) {
    return 1e-4 * perimeter(shapes);
}

// The ring taken alone: a hole that belongs to another outline changes this area.
double alone_area(const Shape &s) {
    return list_area(intersect_shapes({s}, {{rect(-1e5, -1e5, 1e5, 1e5)}}));
}

TEST(TiledUnion, JoinsBackTheWholeUnionsShapesAndHoles) {
    for (const Case &c : cases()) {
        const ShapeList whole = union_shapes(c.shapes);
        const ShapeList tiled = unite_by_tiles(c.shapes, kTile, 0);
        const double area = list_area(whole), off = rounding(c.shapes);
        EXPECT_NEAR(list_area(tiled), area, off) << c.name;
        EXPECT_LT(list_area(subtract_shapes(tiled, whole)), off) << c.name;
        EXPECT_LT(list_area(subtract_shapes(whole, tiled)), off) << c.name;
        // the same outlines and holes, every hole in its own outline
        if (c.generic) {
            EXPECT_EQ(tiled.size(), whole.size()) << c.name;
            EXPECT_EQ(hole_count(tiled), hole_count(whole)) << c.name;
        }
        double misplaced = 0;
        for (const Shape &s : tiled)
            misplaced += std::abs(alone_area(s) - shape_area(s));
        EXPECT_LT(misplaced, off) << c.name;
    }
}

TEST(TiledUnion, CutsInTilesCoverWhatTheWholeCutCovers) {
    const ShapeList cut = random_strips(200, 900, 11);
    for (const Case &c : cases()) {
        for (const ShapeList *by : {&cut, static_cast<const ShapeList *>(nullptr)}) {
            const ShapeList whole = by ? subtract_shapes(c.shapes, *by) : union_shapes(c.shapes);
            const ShapeList pieces = subtract_in_tiles(c.shapes, by ? *by : ShapeList{}, kTile, 0);
            const double area = list_area(whole), off = rounding(c.shapes);
            EXPECT_NEAR(list_area(pieces), area, off) << c.name;
            EXPECT_LT(list_area(subtract_shapes(pieces, whole)), off) << c.name;
            EXPECT_LT(list_area(subtract_shapes(whole, pieces)), off) << c.name;
            // no piece reaches past its tile
            for (const Shape &s : pieces) {
                PlaneBox b;
                b.add(s.front());
                EXPECT_LE(b.hi.x - b.lo.x, kTile + 1e-6) << c.name;
                EXPECT_LE(b.hi.y - b.lo.y, kTile + 1e-6) << c.name;
            }
        }
    }
}

TEST(TiledUnion, SmallListsAndShapesOutOfReachTakeTheWholeUnion) {
    const ShapeList small = random_strips(20, 100, 1);
    EXPECT_EQ(unite_by_tiles(small, kTile, 1'000'000), union_shapes(small));
    ShapeList far = random_strips(50, 900, 2);
    far.push_back({rect(0, 0, 3e9, 4)}); // beyond what the tiles cut
    EXPECT_EQ(unite_by_tiles(far, kTile, 0), union_shapes(far));
}

// The walls of a prism: the area its vertical faces cover.
double wall_area(const MeshPart &m) {
    double sum = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3f a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                    c = m.positions[m.indices[t + 2]];
        const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (std::abs(ny) < 1e-9 * std::hypot(nx, nz))
            sum += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    }
    return sum;
}

TEST(TiledUnion, AShapeWhoseEdgeRoundsOntoATileLineIsStillCut) {
    // its lowest y divides by the tile to just under 3, while 3 tiles multiply back to that y:
    // a cut there left the shape as it was, again and again (found by the geometry fuzz target)
    const double tile = 7.1340376716363902;
    const Shape shape{{{-7.1340376716363902, 34.692266978621241},
                       {-9.4643088028107147, 34.510489104972493},
                       {-12.389327853878363, 33.687727707519343},
                       {-10.389482504867477, 24.944085612678013},
                       {-11.316402723512628, 25.040626996693174},
                       {-12.467889640568714, 23.554233080404593},
                       {-12.929176066714042, 22.714864225004661},
                       {-17.681018476061674, 23.187681922232088},
                       {-20.594900677479362, 21.412348356152055},
                       {-20.578526109709188, 21.402113014909169},
                       {-7.1340376716363902, 21.402113014909169}}};
    ASSERT_EQ(tile * 3, shape[0].back().y);
    ASSERT_LT(shape[0].back().y / tile, 3);
    const std::optional<ShapeList> pieces = split_into_tiles(shape, tile, 1 << 14);
    ASSERT_TRUE(pieces);
    EXPECT_GT(pieces->size(), 1u);
    EXPECT_NEAR(list_area(*pieces), shape_area(shape), 1e-9);
}

TEST(TiledUnion, APrismOfPiecesWallsOnlyTheOutline) {
    for (const Case &c : cases()) {
        if (!c.generic)
            continue;
        const ShapeList whole = union_shapes(c.shapes);
        const ShapeList pieces = subtract_in_tiles(c.shapes, {}, kTile, 0);
        ASSERT_GT(pieces.size(), whole.size()) << c.name;
        const MeshPart open = prism_mesh(pieces, 0, 1, SharedEdges::Open);
        const double outline = perimeter(whole);
        EXPECT_NEAR(wall_area(open), outline, 1e-5 * outline) << c.name;
        // walled, the seams stand inside the surface
        EXPECT_GT(wall_area(prism_mesh(pieces, 0, 1)), outline * 1.01) << c.name;
    }
}

TEST(TiledUnion, OnThreadsOrFromTheMemoTheTilesGiveTheOnePassResult) {
    // unions and cuts spread over threads, and taken again through the memo after shapes
    // went, came back twice and moved, give exactly what one pass gives
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const ShapeList &all = c.shapes;
        const ShapeList a(all.begin(), all.begin() + all.size() / 2),
            b(all.begin() + all.size() / 2, all.end());
        ShapeList edited(all.begin() + all.size() / 5, all.end());
        edited.push_back(all[all.size() / 2]);
        std::rotate(edited.begin(), edited.begin() + edited.size() / 3, edited.end());
        TileMemo memo;
        for (const ShapeList *shapes : {&all, static_cast<const ShapeList *>(&edited), &all}) {
            const ShapeList one = unite_by_tiles(*shapes, kTile, 0);
            EXPECT_EQ(unite_by_tiles(*shapes, kTile, 0, nullptr, 6), one);
            EXPECT_EQ(unite_by_tiles(*shapes, kTile, 0, &memo, 4), one);
            memo.sweep();
        }
        // the same pieces of A in a tile, first with nothing to cut and then cut by B
        EXPECT_EQ(subtract_in_tiles(a, {}, kTile, 0, &memo, 3), subtract_in_tiles(a, {}, kTile, 0));
        const ShapeList cut = subtract_in_tiles(a, b, kTile, 0);
        EXPECT_EQ(subtract_in_tiles(a, b, kTile, 0, nullptr, 5), cut);
        EXPECT_EQ(subtract_in_tiles(a, b, kTile, 0, &memo, 3), cut);
        EXPECT_EQ(subtract_in_tiles(a, b, kTile, 0, &memo, 2), cut);
    }
}

TEST(TiledUnion, APrismOnThreadsOrFromItsMemoIsTheOnePassPrism) {
    // the pieces meshed in runs on threads and joined, and meshed again from what the last
    // prism made after pieces went, came back twice and moved
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const ShapeList pieces = subtract_in_tiles(c.shapes, {}, kTile, 0);
        const MeshPart one = prism_mesh(pieces, 0.5, 1, SharedEdges::Open);
        EXPECT_EQ(prism_mesh(pieces, 0.5, 1, SharedEdges::Open, nullptr, 5), one);
        PrismMemo memo;
        auto first =
            std::make_shared<MeshPart>(prism_mesh(pieces, 0.5, 1, SharedEdges::Open, &memo, 4));
        EXPECT_EQ(*first, one);
        memo.hold(first);
        memo.sweep();
        ShapeList edited(pieces.begin() + pieces.size() / 3, pieces.end());
        edited.push_back(pieces[pieces.size() / 2]);
        edited.insert(edited.begin(), pieces.back());
        std::rotate(edited.begin(), edited.begin() + edited.size() / 4, edited.end());
        EXPECT_EQ(prism_mesh(edited, 0.5, 1, SharedEdges::Open, &memo, 3),
                  prism_mesh(edited, 0.5, 1, SharedEdges::Open));
    }
}

} // namespace
} // namespace velbase::geom
