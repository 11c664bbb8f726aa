// Ear clipping: exact cover of polygons with holes, degenerate rings, touching holes, refusals.
#include "velbase/geometry/earcut.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {
namespace {

using Flat = FlatRings;
Flat flatten(const Shape &rings) {
    return flatten_rings(rings);
}

bool inside_even_odd(const Shape &rings, Vec2 q) {
    bool in = false;
    for (const Contour &ring : rings) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Vec2 &a = ring[i], &b = ring[j];
            if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) {
                in = !in;
            }
        }
    }
    return in;
}

// The triangles are counterclockwise, cover exactly the shape's area, and each lies inside it.
void expect_cover(const Shape &rings, const std::vector<std::uint32_t> &tris,
                  const std::string &name) {
    Flat f = flatten(rings);
    ASSERT_EQ(tris.size() % 3, 0u) << name;
    double sum = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        ASSERT_LT(tris[t + 2] * 2 + 1, f.coords.size()) << name;
        Vec2 a{f.coords[2 * tris[t]], f.coords[2 * tris[t] + 1]};
        Vec2 b{f.coords[2 * tris[t + 1]], f.coords[2 * tris[t + 1] + 1]};
        Vec2 c{f.coords[2 * tris[t + 2]], f.coords[2 * tris[t + 2] + 1]};
        double area = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        EXPECT_GT(area, 0) << name << " triangle " << t / 3;
        sum += area;
        Vec2 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        if (area < 1e-9) {
            continue; // a sliver along an edge split in line: its centroid is on the boundary
        }
        EXPECT_TRUE(inside_even_odd(rings, centroid))
            << name << " triangle " << t / 3 << " at " << centroid.x << ", " << centroid.y;
    }
    double expected = shape_area(rings);
    EXPECT_NEAR(sum, expected, 1e-6 * expected) << name;
}

// A base bar of height 1 with `teeth` prongs of height 2 and gaps between them.
Contour comb(int teeth) {
    int w = 2 * teeth - 1;
    Contour c{{0, 0}, {static_cast<double>(w), 0}};
    for (int x = w; x > 0; x -= 2) {
        c.push_back({static_cast<double>(x), 3});
        c.push_back({static_cast<double>(x - 1), 3});
        if (x > 1) {
            c.push_back({static_cast<double>(x - 1), 1});
            c.push_back({static_cast<double>(x - 2), 1});
        }
    }
    return c;
}

TEST(Earcut, CoversAwkwardPolygons) {
    struct Case {
        const char *name;
        Shape rings;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"square counterclockwise", {rect(0, 0, 2, 2)}, 2},
        {"square clockwise", {reversed(rect(0, 0, 2, 2))}, 2},
        {"repeated and closing points",
         {{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}},
         2},
        {"points in line on every edge",
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
         2},
        {"spike out of an edge", {{{0, 0}, {2, 0}, {2, 5}, {2, 2}, {0, 2}}}, 2},
        {"comb with six teeth", {comb(6)}, 0},
        {"hole of either winding", {rect(0, 0, 10, 10), rect(4, 4, 6, 6)}, 8},
        {"hole given counterclockwise", {rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))}, 8},
        {"two holes side by side", {rect(0, 0, 10, 4), rect(1, 1, 3, 3), rect(6, 1, 8, 3)}, 0},
        {"hole touching the outline at a corner",
         {rect(0, 0, 10, 10), {{0, 0}, {3, 1}, {1, 3}}},
         0},
        {"hole touching the outline at its leftmost point",
         {rect(0, 0, 10, 10), {{0, 5}, {3, 4}, {3, 6}}},
         0},
        {"hole touching the outline inside an edge",
         {rect(0, 0, 10, 10), {{5, 0}, {7, 3}, {3, 3}}},
         0},
        {"holes touching each other", {rect(0, 0, 10, 10), rect(2, 2, 5, 5), rect(5, 5, 8, 8)}, 0},
        {"hole sharing an edge with another",
         {rect(0, 0, 10, 10), rect(2, 2, 5, 5), rect(5, 2, 8, 5)},
         0},
        {"hole with repeated points",
         {rect(0, 0, 10, 10), {{4, 4}, {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}},
         8},
    };
    for (const Case &c : cases) {
        Flat f = flatten(c.rings);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << c.name;
        expect_cover(c.rings, *tris, c.name);
        if (c.triangles != 0) {
            EXPECT_EQ(tris->size() / 3, c.triangles) << c.name;
        }
    }
}

// Teeth standing on a bar whose top runs in line between them once the teeth are cut off.
Contour sawtooth(int teeth) {
    Contour c;
    for (int i = 0; i < teeth; ++i) {
        c.push_back({static_cast<double>(i), 0.5});
        c.push_back({i + 0.5, 10.0});
    }
    c.push_back({static_cast<double>(teeth), 0});
    c.push_back({0, 0});
    return c;
}

// A mesh cracks where a corner of one triangle lies inside an edge of another.
void expect_no_t_junctions(const Flat &f, const std::vector<std::uint32_t> &tris,
                           const std::string &name) {
    auto pt = [&](std::uint32_t v) { return Vec2{f.coords[2 * v], f.coords[2 * v + 1]}; };
    for (std::size_t t = 0; t < tris.size(); ++t) {
        Vec2 a = pt(tris[t]), b = pt(tris[t - t % 3 + (t + 1) % 3]);
        for (std::uint32_t v : tris) {
            Vec2 p = pt(v);
            double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            double along = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
            double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            EXPECT_FALSE(side == 0 && along > 0 && along < length2)
                << name << ": corner " << p.x << ", " << p.y << " inside the edge " << a.x << ", "
                << a.y << " - " << b.x << ", " << b.y;
        }
    }
}

TEST(Earcut, LeavesNoTJunctions) {
    struct Case {
        const char *name;
        Shape rings;
    };
    const Case cases[] = {
        {"ten teeth on a bar", {sawtooth(10)}},
        {"comb with six teeth", {comb(6)}},
        {"hole with points in line on its edges",
         {rect(0, 0, 10, 10), {{3, 3}, {3, 5}, {3, 7}, {5, 7}, {7, 7}, {7, 5}, {7, 3}, {5, 3}}}},
        {"teeth on both sides of a bar",
         {{{0, 0},
           {1, -3},
           {2, 0},
           {3, -3},
           {4, 0},
           {5, -3},
           {6, 0},
           {6, 1},
           {5, 4},
           {4, 1},
           {3, 4},
           {2, 1},
           {1, 4},
           {0, 1}}}},
        {"staircase",
         {{{0, 0},
           {4, 0},
           {4, 1},
           {3, 1},
           {3, 2},
           {2, 2},
           {2, 3},
           {1, 3},
           {1, 4},
           {0, 4},
           {0, 3},
           {0, 2},
           {0, 1}}}},
    };
    for (const Case &c : cases) {
        Flat f = flatten(c.rings);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << c.name;
        expect_cover(c.rings, *tris, c.name);
        expect_no_t_junctions(f, *tris, c.name);
    }
}

TEST(Earcut, RefusesWhatItCannotCoverExactly) {
    struct Case {
        const char *name;
        std::vector<double> coords;
        std::vector<std::size_t> holes;
    };
    const double nan = std::nan("");
    // Two overlapping circles traced as one ring: its corners are slivers, but it really crosses.
    std::vector<double> circles;
    for (double cx : {0.0, 10.0}) {
        for (int i = 0; i < 200; ++i) {
            double a = 2 * std::numbers::pi * i / 200;
            circles.push_back(cx + 10 * std::cos(a));
            circles.push_back(10 * std::sin(a));
        }
    }
    const Case cases[] = {
        {"odd coordinate count", {0, 0, 1, 0, 1}, {}},
        {"not a number", {0, 0, 1, 0, nan, 1}, {}},
        {"infinite", {0, 0, 1, 0, INFINITY, 1}, {}},
        {"hole start past the end", {0, 0, 1, 0, 1, 1}, {4}},
        {"hole starts descending", {0, 0, 9, 0, 9, 9, 1, 1, 2, 1, 2, 2}, {4, 3}},
        {"hole outside the outline", {0, 0, 2, 0, 2, 2, 0, 2, 5, 0, 6, 0, 6, 1}, {4}},
        {"hole crossing the outline", {0, 0, 4, 0, 4, 4, 0, 4, 3, 1, 6, 1, 6, 3, 3, 3}, {4}},
        {"uneven bow tie", {0, 0, 4, 4, 4, 0, 0, 1}, {}},
        {"a ring of fine arcs crossing itself", circles, {}},
        {"hole touching the outline at a corner and crossing it",
         {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 6, 1, 6, 3},
         {4}},
        {"ring pinched into a lobe turned the other way", {0, 0, 4, 0, 2, 2, 0, 5, 4, 5, 2, 2}, {}},
        {"hole outside the outline along one of its edges",
         {0, 0, 4, 0, 4, 4, 0, 4, 1, 0, 3, 0, 3, -1},
         {4}},
        {"hole in a notch of the outline, touching it at every corner",
         {-31.25, 15,     -16.9531, -0.25,  -31.25, -0.25,  -31.25, -31.25, -3.3269, -10.0962,
          1,      -12.5,  15,       0,      15,     5,      8.175,  6.4757, 20.75,   20.75,
          6.9165, 6.7478, 8.175,    6.4757, 2.4702, 0,      0,      0,      6.7778,  6.7778,
          0.25,   0,      0,        0,      6.7778, 6.7778, 6.9165, 6.7478},
         {15}},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(earcut(c.coords, c.holes).has_value()) << c.name;
    }
}

// The boolean package rounds its outlines to a 0.1 mm grid and can leave a spike whose two sides
// cross within a sliver (the outlines below are such results, cut down). The polygon is still
// covered, but for the sliver.
TEST(Earcut, CoversOutlinesWithCrossingSlivers) {
    struct Case {
        const char *name;
        Shape rings;
    };
    const Case cases[] = {
        {"a loop of two corners lying over the outline",
         {{{8.3914, 49.8455},
           {10.8892, 38.6510},
           {10.8050, 39.8231},
           {10.8050, 39.8230},
           {10.8892, 38.6510},
           {28.9632, 8.2314},
           {32.3113, 36.7673}},
          {{20.1698, 39.3179}, {23.4757, 39.5555}, {22.0239, 37.6607}}}},
        {"a hole with such a loop",
         {{{-0.2163, 46.6606}, {19.2317, 0.8524}, {53.5464, 10.0871}},
          {{20.5690, 12.8967},
           {20.8649, 12.8274},
           {21.1429, 14.0150},
           {21.1429, 14.0151},
           {20.8649, 12.8274},
           {18.1268, 8.1347}}}},
        {"a hole that is a crossed sliver",
         {{{23.7950, 47.7714}, {-0.2696, 33.9831}, {46.6022, 12.1813}},
          {{17.7197, 34.1522}, {22.9841, 35.0420}, {22.8950, 32.1961}},
          {{1.5885, 35.0010}, {1.5885, 35.0009}, {1.9137, 33.7126}, {1.9138, 33.7120}}}},
        {"a crossed sliver hole next to another hole",
         {{{0.3153, 49.4185}, {22.1351, 0.8728}, {37.4754, 4.7501}},
          {{32.4912, 5.8653}, {33.0527, 4.1936}, {33.2094, 3.7270}},
          {{35.2080, 4.9175}, {35.2079, 4.9175}, {34.4931, 4.6774}, {34.4930, 4.6774}}}},
        {"a crossed sliver hole in a narrow outline",
         {{{46.9549, 2.1680}, {9.3294, 26.7716}, {37.1578, 6.4031}, {42.2989, 0.1582}},
          {{42.5454, 2.4890}, {41.8851, 2.6070}, {41.8850, 2.6070}, {42.5455, 2.4890}}}},
        {"a notch whose tip corners cross",
         {{{0, 0},
           {10, 0},
           {10, 10},
           {5.2, 10},
           {4.9999, 4},
           {5.0001, 4.0001},
           {4.8, 10},
           {0, 10}}}},
        {"a spike whose crossed tip leaves a loop turned clockwise",
         {{{1.6845, 0.4947},
           {1.9861, 0.4042},
           {1.986, 0.4037},
           {1.9869, 0.4039},
           {1.6845, 0.4947},
           {2.5, 0.7759},
           {2.5, 3},
           {1.0924, 3},
           {1.0924, 0.6723}}}},
    };
    for (const Case &c : cases) {
        Flat f = flatten(c.rings);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << c.name;
        double sum = 0;
        for (std::size_t t = 0; t < tris->size(); t += 3) {
            auto x = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k]]; };
            auto y = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k] + 1]; };
            double area = ((x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0))) / 2;
            EXPECT_GT(area, 0) << c.name << " triangle " << t / 3;
            sum += area;
        }
        EXPECT_NEAR(sum, shape_area(c.rings), 1e-3) << c.name;
    }
}

TEST(Earcut, RingsWithoutAreaGiveNoTriangles) {
    struct Case {
        const char *name;
        std::vector<double> coords;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"two points", {0, 0, 1, 1}},
        {"one point repeated", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"points in line", {0, 0, 1, 1, 2, 2, 3, 3}},
        // a result of the polygon operations: a spike 3.6 m long whose tip crosses itself
        {"outline under 0.1 mm wide crossing itself",
         {26.1052, 20.9449, 26.6003, 17.3622, 26.6019, 17.3611, 26.6006, 17.3602}},
    };
    for (const Case &c : cases) {
        auto tris = earcut(c.coords, {});
        ASSERT_TRUE(tris.has_value()) << c.name;
        EXPECT_TRUE(tris->empty()) << c.name;
    }
}

// A star-shaped ring around (cx, cy): radii in [r0, r1] at evenly spaced angles.
Contour star(std::mt19937 &rng, double cx, double cy, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1);
    Contour ring;
    for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * i / n;
        double r = radius(rng);
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

// Random star outlines with holes in separate cells well inside, random windings, some points
// repeated and some edges split in line.
Shape random_polygon(std::mt19937 &rng, int outer_points, int hole_grid) {
    std::bernoulli_distribution coin(0.5);
    std::uniform_int_distribution<int> hole_points(3, 12);
    Shape rings;
    rings.push_back(star(rng, 0, 0, 60, 100, outer_points));
    // Cells of a grid inside the radius-60 disc hold one hole each.
    double span = 80.0, cell = span / hole_grid;
    for (int i = 0; i < hole_grid; ++i) {
        for (int j = 0; j < hole_grid; ++j) {
            double cx = -span / 2 + (i + 0.5) * cell, cy = -span / 2 + (j + 0.5) * cell;
            if (std::hypot(cx, cy) + cell > 58 || coin(rng)) {
                continue;
            }
            rings.push_back(star(rng, cx, cy, cell * 0.15, cell * 0.45, hole_points(rng)));
        }
    }
    for (Contour &ring : rings) {
        if (coin(rng)) {
            std::reverse(ring.begin(), ring.end());
        }
        if (coin(rng)) {
            ring.insert(ring.begin() + 1, ring[1]); // a repeated point
        }
        if (coin(rng)) {
            Vec2 a = ring[0], b = ring[1];
            ring.insert(ring.begin() + 1, Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
    }
    return rings;
}

TEST(Earcut, RandomPolygonsWithHolesAreCoveredExactly) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 60; ++round) {
        Shape rings = random_polygon(rng, 20 + round * 10, 2 + round % 7);
        Flat f = flatten(rings);
        auto tris = earcut(f.coords, f.hole_starts);
        std::string name = "round " + std::to_string(round);
        ASSERT_TRUE(tris.has_value()) << name;
        expect_cover(rings, *tris, name);
        // No triangle covers a point of a hole.
        for (std::size_t h = 1; h < rings.size(); ++h) {
            Vec2 c{0, 0};
            for (const Vec2 &p : rings[h]) {
                c.x += p.x / static_cast<double>(rings[h].size());
                c.y += p.y / static_cast<double>(rings[h].size());
            }
            for (std::size_t t = 0; t < tris->size(); t += 3) {
                auto pt = [&](std::size_t k) {
                    return Vec2{f.coords[2 * (*tris)[t + k]], f.coords[2 * (*tris)[t + k] + 1]};
                };
                Shape tri{{pt(0), pt(1), pt(2)}};
                ASSERT_FALSE(inside_even_odd(tri, c)) << name << " hole " << h;
            }
        }
    }
}

TEST(Earcut, LargeRingWithManyHoles) {
    std::mt19937 rng(7);
    Shape rings;
    rings.push_back(star(rng, 0, 0, 950, 1000, 100000));
    // 200 holes on every other cell of a 20 x 20 grid of 60 m cells
    for (int i = 0; i < 20; ++i) {
        for (int j = i % 2; j < 20; j += 2) {
            rings.push_back(star(rng, -570 + 60.0 * i, -570 + 60.0 * j, 8, 25, 16));
        }
    }
    Flat f = flatten(rings);
    auto tris = earcut(f.coords, f.hole_starts);
    ASSERT_TRUE(tris.has_value());
    double sum = 0;
    for (std::size_t t = 0; t < tris->size(); t += 3) {
        double ax = f.coords[2 * (*tris)[t]], ay = f.coords[2 * (*tris)[t] + 1];
        double bx = f.coords[2 * (*tris)[t + 1]], by = f.coords[2 * (*tris)[t + 1] + 1];
        double cx = f.coords[2 * (*tris)[t + 2]], cy = f.coords[2 * (*tris)[t + 2] + 1];
        sum += ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    }
    EXPECT_NEAR(sum, shape_area(rings), 1e-6 * shape_area(rings));
    // One triangle per point, two more per hole, two fewer for the outline.
    EXPECT_EQ(tris->size() / 3, f.coords.size() / 2 + 2 * 200 - 2);
}

// The triangles' area less the shape's, and the length of the shape's rings.
struct CoverError {
    double area_error;
    double length;
};
CoverError cover_error(const Shape &shape, const std::vector<std::uint32_t> &tris) {
    Flat f = flatten(shape);
    double sum = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        auto x = [&](std::size_t k) { return f.coords[2 * tris[t + k]]; };
        auto y = [&](std::size_t k) { return f.coords[2 * tris[t + k] + 1]; };
        sum += ((x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0))) / 2;
    }
    double length = 0;
    for (const Contour &ring : shape) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec2 &a = ring[i], &b = ring[(i + 1) % ring.size()];
            length += std::hypot(b.x - a.x, b.y - a.y);
        }
    }
    return {sum - shape_area(shape), length};
}

// Every shape the polygon operations give is covered. The boolean package rounds to a 0.1 mm
// grid, so the cover may miss or overlap slivers of up to one grid step along the rings.
void expect_covered(const ShapeList &shapes, const std::string &name) {
    for (const Shape &shape : shapes) {
        Flat f = flatten(shape);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << name;
        CoverError e = cover_error(shape, *tris);
        EXPECT_LE(std::abs(e.area_error), 1e-6 * shape_area(shape) + 1e-4 * e.length) << name;
    }
}

TEST(Earcut, CoversTheResultsOfThePolygonOperations) {
    // A sharp corner of a long road line, whose band's union leaves a thin slit.
    expect_covered(stroke_polyline({{0, 491.984375}, {0.390625, 0}, {-192, 1.5}}, false, 2.5,
                                   Join::Round, true, false),
                   "three-point line with a slit");
    // A closed line stroked 2 mm wide: four holes that touch nowhere, the leftward ray of one
    // running through a corner of another.
    const double u = 1.0 / 64;
    const ShapeList thin = stroke_polyline(
        {{9 * u, 103 * u}, {103 * u, 4 * u}, {0, 0}, {30 * u, 0}, {-39 * u, 30 * u}, {0, 0}}, true,
        u / 8, Join::Bevel, false, false);
    ASSERT_EQ(thin.size(), 1u);
    EXPECT_EQ(thin[0].size(), 5u);
    expect_covered(thin, "a closed band 2 mm wide with four holes");

    std::mt19937 rng(5);
    std::uniform_int_distribution<int> points(3, 6), grid(-32768, 32767), join(0, 2);
    std::uniform_real_distribution<double> width(0.5, 12);
    std::bernoulli_distribution coin(0.5);
    for (int i = 0; i < 20000; ++i) {
        // Road lines on the grids of the editor's snapping, 25 cm or 1/64 m, up to 8 km out.
        double unit = coin(rng) ? 0.25 : 1.0 / 64;
        std::vector<Vec2> line;
        for (int k = points(rng); k > 0; --k) {
            line.push_back({grid(rng) * unit, grid(rng) * unit});
        }
        ShapeList band = stroke_polyline(line, false, width(rng), static_cast<Join>(join(rng)),
                                         coin(rng), coin(rng));
        expect_covered(band, "band " + std::to_string(i));
    }

    std::uniform_real_distribution<double> centre(-30, 30), offset(-5, 5);
    std::uniform_int_distribution<int> shapes(1, 5), corners(3, 12);
    auto stars = [&] {
        ShapeList list;
        for (int k = shapes(rng); k > 0; --k) {
            Contour ring = star(rng, centre(rng), centre(rng), 2, 25, corners(rng));
            for (Vec2 &p : ring) {
                p = {std::round(p.x * 64) / 64, std::round(p.y * 64) / 64};
            }
            list.push_back({ring});
        }
        return list;
    };
    for (int i = 0; i < 2000; ++i) {
        ShapeList a = stars(), b = stars();
        std::string name = "shapes " + std::to_string(i);
        expect_covered(union_shapes(a), name + " united");
        expect_covered(intersect_shapes(a, b), name + " intersected");
        expect_covered(subtract_shapes(a, b), name + " subtracted");
        expect_covered(offset_shapes(a, offset(rng)), name + " offset");
    }
}

// Rings the polygon operations return touching themselves and each other at points.
TEST(Earcut, CoversRingsThatTouchThemselves) {
    struct Case {
        const char *name;
        Shape rings;
        double area;
    };
    const Case cases[] = {
        {"lobe on a slit whose other side is one edge through three corners",
         {{{5.2683, 5.9849},
           {4.56, 5.3074},
           {4.9383, 4.9383},
           {4.0934, 4.0934},
           {3.7494, 4.532},
           {4.56, 5.3074},
           {3.7797, 6.0686},
           {1.7591, 6.1821},
           {0.9286, 3.2635},
           {2.8435, 2.8435},
           {0, 0},
           {0, -0.25},
           {7.3049, -0.25},
           {7.4221, -0.1506},
           {7.3039, 0},
           {0, 0},
           {5.9468, 5.9468}}},
         10.511822325},
        {"hole touching the outline at two corners and inside an edge",
         {{{16.083, 3.917},
           {4.0625, 15.9375},
           {-2.5, 12.5},
           {0, 6.1875},
           {0, 0},
           {2.4505, 0},
           {7.5, -12.75}},
          {{2.4505, 0}, {0, 6.1875}, {0, 10}, {10, 10}, {10, 0}}},
         166.960296875},
        {"outline through two points twice each",
         {{{8.3433, 1.3806},
           {3.1429, 5.7143},
           {2, 8},
           {8.5317, 1.4683},
           {8.3433, 1.3806},
           {10, 0},
           {8.5317, 1.4683},
           {10.75, 2.5},
           {7.5, 2.5},
           {5.7491, 8.1151},
           {1.1961, 9.6078},
           {-0.25, 12.5},
           {-2.5, 10},
           {0, -2.5}}},
         85.520867975},
        {"outline with lobes on repeated points and holes touching it and each other",
         {{{1.3504, 1.5868},
           {2.6667, 3.1333},
           {5, 5},
           {10, 0},
           {10, 5},
           {15, 5},
           {15, 15},
           {5, 15},
           {5, 10},
           {0, 10},
           {0, 15},
           {-2.3205, 5.7181},
           {-5.0632, 4.3753},
           {-2.8922, 3.4314},
           {-3.0333, 2.8667},
           {0, 1},
           {0, 0},
           {0.2083, 0},
           {-5, -5},
           {-3.0333, 2.8667},
           {-5.298, 4.2603},
           {-5.0632, 4.3753},
           {-6.5, 5},
           {-5.298, 4.2603},
           {-14, 0},
           {-12.5, -5},
           {1, -12.5},
           {15, -5},
           {10, 0},
           {5, 0}},
          {{6.4255, 10}, {10, 11.75}, {8.5106, 10}},
          {{0.4808, 1.3846},
           {0.9507, 1.7606},
           {0, 2.1739},
           {0, 6.8542},
           {5, 9.3021},
           {5, 5.875},
           {2.6667, 3.1333},
           {0.9507, 1.7606},
           {1.3504, 1.5868},
           {0.9701, 1.1399}},
          {{-2.8922, 3.4314},
           {-2.3205, 5.7181},
           {0, 6.8542},
           {0, 1},
           {0.1923, 1.1538},
           {0, 0},
           {0, 2.1739}}},
         389.39963008},
        {"hole running along two outline edges a rounding step off them",
         {{{-0.5504, 1.7883},
           {-1.25, 1.625},
           {-1.8889, 1.9444},
           {-2.5, 2.5},
           {-2.5, 12.75},
           {-13, 7.5},
           {-1.8889, 1.9444},
           {-1.4788, 1.5716},
           {-20, -2.75},
           {-0.2647, -0.2519},
           {-0.3802, 0.5729},
           {0, 0.2273},
           {0, 0},
           {0.25, 0},
           {1.9869, 0.4039},
           {0, 1},
           {2.5, 2.5},
           {2.5, 6.25},
           {1, 7.5},
           {-2.5, 12.5},
           {-1.9375, 11.6964}},
          {{-0.4731, 1.2366}, {-0.5504, 1.7883}, {0, 1.9167}, {0, 1}},
          {{1.023, 2.1554}, {2.5, 2.5}, {1.0577, 1.6346}},
          {{0, 0.2273},
           {0, 1.9167},
           {0.8871, 2.1237},
           {0.6707, 1.4024},
           {0, 1},
           {0.5046, 0.8486},
           {0.3066, 0.1887},
           {0.1491, 0.0917}}},
         99.527202725},
    };
    for (const Case &c : cases) {
        Flat f = flatten(c.rings);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << c.name;
        expect_cover(c.rings, *tris, c.name);
        EXPECT_NEAR(shape_area(c.rings), c.area, 1e-9) << c.name;
        // edges a rounding step apart are taken as one, which may miss a sliver along them
        CoverError e = cover_error(c.rings, *tris);
        EXPECT_LE(std::abs(e.area_error), 1e-6 * c.area + 1e-4 * e.length) << c.name;
        expect_no_t_junctions(f, *tris, c.name);
    }
}

// Rings from the flat form, for shapes too long to write point by point.
Shape unflatten(const std::vector<double> &coords, const std::vector<std::size_t> &starts) {
    Shape rings(starts.size() + 1);
    for (std::size_t v = 0, r = 0; 2 * v < coords.size(); ++v) {
        while (r < starts.size() && v >= starts[r]) {
            ++r;
        }
        rings[r].push_back({coords[2 * v], coords[2 * v + 1]});
    }
    return rings;
}

// A result whose rings the rounding left running along or a hair through each other: it is
// covered by counterclockwise triangles, without T-junctions, but for slivers along the rings
// (left out or covered twice).
struct RoundedCase {
    const char *name;
    Shape rings;
    double area;
};
void expect_rounded_cover(const RoundedCase &c) {
    Flat f = flatten(c.rings);
    auto tris = earcut(f.coords, f.hole_starts);
    ASSERT_TRUE(tris.has_value()) << c.name;
    EXPECT_NEAR(shape_area(c.rings), c.area, 1e-9) << c.name;
    for (std::size_t t = 0; t < tris->size(); t += 3) {
        auto x = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k]]; };
        auto y = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k] + 1]; };
        EXPECT_GT((x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0)), 0)
            << c.name << " triangle " << t / 3;
    }
    CoverError e = cover_error(c.rings, *tris);
    EXPECT_LE(std::abs(e.area_error), 1e-4 * e.length) << c.name;
    expect_no_t_junctions(f, *tris, c.name);
}

// Results of the polygon operations whose edges run along each other, or through each other's
// corners, to within the rounding: the grid's 0.1 mm, or the doubles' own.
TEST(Earcut, CoversRingsThatRunAlongThemselvesWithinTheRounding) {
    const RoundedCase cases[] = {
        {"lobe on a corridor 22 m long whose sides lie half a grid step apart",
         {{{-29.6158, 12.3031},
           {-7.6455, 5.48},
           {-8.8397, 2.8526},
           {-7.2034, 5.3427},
           {-30.25, 12.5},
           {-29.5873, 12.5},
           {-28.25, 21.75},
           {-31.25, 21.75},
           {-31.25, 1}}},
         31.7221992},
        {"outline touching itself, holes touching at three corners, a corner on its own edge",
         {{{0.25, 0},
           {1.9869, 0.4039},
           {0, 1},
           {2.5, 2.5},
           {2.5, 9.4},
           {1.907, 9.0798},
           {1.9718, 10},
           {2.5, 10},
           {2.5, 12.1875},
           {2.1643, 12.733},
           {0, 16.25},
           {0, 8.9286},
           {1, 7.5},
           {-13, 0},
           {-11.4165, 1.8851},
           {-20, -2.75},
           {-1.4788, 1.5716},
           {-1.8889, 1.9444},
           {-1.25, 1.625},
           {-1.4788, 1.5716},
           {-0.3933, 0.5848},
           {-1.3115, -0.3844},
           {-0.25, -0.25},
           {-0.25, 0},
           {2.5794, -3.5886},
           {3.8443, 0},
           {10, 0},
           {8.7793, 1.9836},
           {7.8727, 1.7727},
           {10, 0},
           {3.8443, 0},
           {4.1652, 0.9105},
           {2.5, 0.5233},
           {2.5, 0}},
          {{1.426, 2.2494}, {2.5, 2.5}, {1.3971, 1.8382}},
          {{-0.3933, 0.5848}, {0, 1}, {-1.25, 1.625}, {0, 1.9167}, {0, 0.2273}}},
         89.4734291},
        {"hole corner on a cut, in line with it but for the doubles' rounding",
         {{{-5.7839, -6.1606},
           {5.3075, -0.6149},
           {6.4374, -0.0499},
           {6.218, 0.765},
           {4.9571, 0.6862},
           {1.305, 0.4579},
           {0.9619, 0.8697},
           {12.682, 4.087},
           {13.9238, 4.4279},
           {13.8064, 5.4015},
           {12.5191, 5.4372},
           {3.5191, 5.6872},
           {3.5095, 5.6875},
           {-0.4249, 5.6875},
           {-6.1606, -5.7839}},
          {{0.4249, 4.3125}, {3.4917, 4.3125}, {7.8664, 4.191}, {-0.432, 1.913}, {-0.8294, 1.8039}},
          {{0.695, -0.9579},
           {1.0429, -0.9362},
           {1.6685, -0.8971},
           {-3.4627, -3.4627},
           {-1.1208, 1.2211},
           {-0.7782, 0.8099},
           {0.4718, -0.6901}}},
         71.45227031},
        {"corners a grid step beside an edge along an axis, others half a step off edges",
         {{{0.492, 0.1108},   {0.4549, 0.1418},
           {0.4701, 0.1549},  {0.3869, 0.2381},
           {0.5754, 0.3541},  {0.4533, 0.279},
           {0.3673, 0.4187},  {0.5126, 0.465},
           {0.3937, 0.6749},  {0.1563, 0.8507},
           {0.1563, 0.4687},  {0.3869, 0.2381},
           {0.3595, 0.2213},  {0.4549, 0.1418},
           {0.3921, 0.0876},  {0.1563, 0.0327},
           {0.1563, 0.0962},  {0.3595, 0.2213},
           {0.1563, 0.3906},  {0.1563, 0.4687},
           {0.1562, 0.4688},  {0.1563, 0.4688},
           {0.1206, 0.5045},  {0.1563, 0.7188},
           {0.0216, 0.6034},  {-0.1236, 0.7486},
           {-0.1216, 0.7344}, {-0.1266, 0.7389},
           {-0.0117, 0.5748}, {-0.0898, 0.5078},
           {-0.0693, 0.3614}, {0, 0.3944},
           {0, 0.1563},       {0.0156, 0.0625},
           {0.039, 0.0781},   {0.0625, 0.1563},
           {0.0787, 0.2532},  {0, 0.2897},
           {0, 0.3019},       {0.0916, 0.331},
           {0.1083, 0.4307},  {0.0966, 0.4404},
           {0.111, 0.4472},   {0.1206, 0.5044},
           {0.1562, 0.4688},  {0.111, 0.4472},
           {0.1083, 0.4307},  {0.1563, 0.3906},
           {0.1563, 0.3516},  {0.1902, 0.3624},
           {0.3595, 0.2213},  {0.2685, 0.1652},
           {0.1563, 0.2172},  {0.1563, 0.1563},
           {0.2102, 0.1293},  {0.1563, 0.0962},
           {0.0191, 0.0118},  {0.0156, 0},
           {0.0019, 0.0012},  {0.0191, 0.0118},
           {0.0093, 0.0057},  {0, 0.0142},
           {0, 0.0625},       {-0.0546, 0.006},
           {-0.0192, 0.003},  {-0.0237, 0.0358},
           {0, 0.0142},       {0, 0.0013},
           {0.0019, 0.0012},  {0, 0},
           {0.0729, 0},       {0.0811, -0.1227},
           {0.1082, -0.1571}, {0.2904, 0},
           {0.3921, 0.0876}},
          {{-0.0117, 0.5748}, {0, 0.5848}, {0, 0.625}, {0.0216, 0.6034}, {0, 0.5848}, {0, 0.5581}}},
         0.2355472},
        {"corners beside the pieces of an edge split at corners on it",
         unflatten({27.1991, 13.0301, 23.7889, 14.4995, 24.0781, 15.3042, 26.6283, 17.1601, 26.2629,
                    19.8037, 25.728,  19.8952, 26.1052, 20.9449, 29,      29,      28.2522, 28.8904,
                    25.194,  27.5377, 25.0714, 28.4243, 23.9346, 28.2577, 23.4461, 26.7646, 16.0405,
                    23.4891, 20.0167, 16.2822, 19.9716, 16.1443, 20.1306, 16.0759, 21.5652, 13.4755,
                    22.2196, 12.2894, 20.2186, 10.9093, 19.4579, 10.3847, 17.6879, 9.1641,  18.0415,
                    10.2448, 16.9822, 10.1402, 18.7839, 11.4514, 18.4748, 11.5691, 19.4812, 14.6453,
                    19.1122, 16.5146, 17.4064, 17.2497, 15.2052, 23.1196, 16.0405, 23.4891, 15.1122,
                    25.1716, 14.8834, 23.9775, 14.0628, 26.1659, 14.3393, 26.5725, 14.1969, 26.8306,
                    14.55,   26.8823, 15.5227, 28.3128, 15.75,   28.5,    15.4657, 27.0165, 16.9953,
                    27.2407, 16.648,  29,      15.99,   29,      15.5227, 28.3128, 14.0488, 27.099,
                    13,      29,      13.7921, 26.8876, 13.6202, 26.7461, 9.2654,  23.1597, 7.3505,
                    21.5827, 6.4774,  21.9589, 6.3657,  25.0485, 6.6484,  25.7243, 7.1152,  25.7928,
                    9.0672,  26.0788, 8.8688,  29,      8.0182,  29,      7.9648,  28.8722, 7.1152,
                    25.7928, 6.6484,  25.7243, 6.3429,  25.6796, 6.25,    28.25,   6.1344,  25.649,
                    0,       24.75,   5.288,   22.4714, 6.077,   24.3581, 5.9799,  22.1733, 6.4774,
                    21.9589, 6.5158,  20.8954, 5.9006,  20.3887, 5.9536,  21.582,  5.5433,  20.0945,
                    3.6378,  18.5253, 2.8388,  17.8672, 3.1847,  17.8028, 2.5,     17.5,    4.2552,
                    15.7448, 1.5118,  13.4412, 0.0104,  9.851,   0,       9.8592,  0,       12.1718,
                    -4.4199, 8.4604,  -4.5153, 8.017,   -5.0056, 7.9686,  -5.273,  7.744,   -5.3628,
                    7.9333,  -5.3758, 7.932,   -5.2851, 7.7339,  -9.5301, 4.1694,  -27,     -10.5,
                    -5.2335, 1.7662,  -5.0226, 1.6482,  -4.8456, 1.9848,  -3.1039, 2.9663,  -2.981,
                    2.6977,  -3.7237, 0.9217,  -3.2742, 0.6703,  -2.5444, 1.7435,  -2.981,  2.6977,
                    -2.9338, 2.8104,  -3.028,  3.0091,  -2.7961, 3.1398,  -2.2188, 4.5203,  -1.9151,
                    3.6362,  -2.7961, 3.1398,  -2.9338, 2.8104,  -2.4758, 1.8444,  -2.5444, 1.7435,
                    -2.4484, 1.5337,  -3.0273, 0.5322,  -1.6336, -0.2473, -2.4484, 1.5337,  -2.3825,
                    1.6477,  -2.4758, 1.8444,  -1.6944, 2.9936,  -1.9151, 3.6362,  -1.6879, 3.7643,
                    -2.1041, 4.7946,  -1.8349, 5.4382,  -0.2487, 6.5919,  -0.9819, 7.4781,  -0.5946,
                    8.4042,  0,       8.463,   0,       6.7727,  -0.2487, 6.5919,  0,       6.2913,
                    0,       5.7698,  -0.9038, 4.2062,  -1.6879, 3.7643,  -1.495,  3.2868,  -1.6944,
                    2.9936,  -1.6609, 2.8962,  -2.3825, 1.6477,  -1.4301, -0.3612, 1.5,     -2,
                    5.1416,  0.5115,  4.8259,  0.4583,  4.6647,  0.6531,  5.5207,  0.7729,  7.2013,
                    1.9319,  7.1158,  4.2975,  7.0189,  6.9782,  4.7684,  6.8974,  4.55,    6.3029,
                    7.1158,  4.2975,  7.1629,  2.9942,  4.3946,  0.9796,  3.148,   2.4863,  4.55,
                    6.3029,  3.8324,  6.8637,  3.8107,  6.863,   0.8892,  5.2166,  0.3008,  5.9277,
                    1.9421,  8.3413,  1.586,   8.6196,  2.1706,  8.6773,  6.7158,  15.3615, 6.7938,
                    13.2063, 6.8199,  12.482,  5.5447,  9.0106,  2.1706,  8.6773,  1.9421,  8.3413,
                    3.8239,  6.8704,  6.9589,  8.6371,  8.0631,  9.2593,  6.9404,  9.1484,  6.8199,
                    12.482,  6.7938,  13.2063, 7.0075,  12.9925, 7.5323,  14.4213, 6.7067,  15.6159,
                    6.6509,  17.158,  5.7644,  17.3229, 5.8378,  18.9764, 6.5734,  19.3017, 6.6509,
                    17.158,  8.4169,  16.8294, 9.2428,  19.0777, 9.5154,  19.4785, 9.4958,  19.7664,
                    9.7787,  20.5364, 9.5691,  20.6267, 9.4334,  20.6852, 9.2654,  23.1597, 13.6202,
                    26.7461, 13.8335, 26.7773, 14.0628, 26.1659, 11.4585, 22.336,  10.5,    22.5,
                    9.859,   20.7549, 14.674,  22.8847, 14.8834, 23.9775, 15.2052, 23.1196, 14.674,
                    22.8847, 13.885,  18.767,  17.4064, 17.2497, 18.25,   15,      13.3383, 15.9138,
                    13.885,  18.767,  10.1314, 20.3844, 9.5154,  19.4785, 9.7116,  16.5885, 13.3383,
                    15.9138, 12.9118, 13.6883, 14.7081, 13.004,  12.5474, 11.7864, 12.9118, 13.6883,
                    9.8288,  14.8629, 10.1122, 10.6888, 10.2488, 10.4911, 10.1301, 10.4242, 8.0631,
                    9.2593,  10.1949, 9.4699,  10.1301, 10.4242, 12.5474, 11.7864, 12.1403, 9.662,
                    10.1949, 9.4699,  10.4712, 5.4018,  9.2614,  4.5214,  9.4268,  3.4667,  7.2013,
                    1.9319,  7.75,    -13.25,  10.1139, -0.9135, 11.5,    -9.75,   11.4829, -9.4983,
                    11.5836, -9.4945, 14.2671, -1.2921, 10.7515, 1.4557,  12.5,    1.75,    10.7359,
                    1.503,   10.7384, 1.4659,  10.7515, 1.4557,  10.7393, 1.4536,  10.7384, 1.4659,
                    10.6978, 1.4977,  10.7359, 1.503,   10.6943, 2.1156,  11.1856, 4.6798,  19.4579,
                    10.3847, 20.3056, 10.4685, 20.896,  7.4768,  24.7975, 7.617,   23.7193, 9.5712,
                    21.1461, 10.5515, 23.0735, 10.7418, 22.2196, 12.2894, 21.5652, 13.4755, 23.276,
                    14.7205, 23.7889, 14.4995, 27.1991, 13.0301, 27.4555, 11.1746, 30.75,   11.5,
                    4.8268,  17.4973, 3.1847,  17.8028, 5.1511,  18.6726, 4.8268,  17.4973, 5.7644,
                    17.3229, 5.75,    17,      4.37,    15.8412, -0.5,    10.25,   0,       9.8592,
                    0,       9.8261,  -0.5946, 8.4042,  -1.5184, 8.313,   11.8505, 8.1495,  11.8541,
                    8.1685,  11.9048, 8.0952,  0,       6.2913,  0,       6.7727,  1,       7.5,
                    0.1774,  6.0768,  -2.5391, 5.8714,  -1,      7.5,     -0.9819, 7.4781,  -1.8349,
                    5.4382,  -2.244,  5.1408,  12.8136, 7.1864,  14.9306, 7.2625,  13.6327, 6.3673,
                    10.4712, 5.4018,  11.4622, 6.123,   11.658,  7.1449,  12.5397, 7.1766,  13.2713,
                    6.1181,  11.1856, 4.6798,  10.55,   4.2414,  -3.6345, 4.2883,  -3.132,  5.2441,
                    -2.6446, 5.7598,  -2.3944, 5.0314,  -3.5785, 4.1702,  0,       5.4853,  0,
                    4.7155,  -0.8487, 4.2372,  -3.6742, 4.2128,  -3.6356, 4.1286,  -3.7697, 4.0311,
                    -1.6609, 2.8962,  -1.4704, 3.2259,  -1.495,  3.2868,  -1.0962, 3.8732,  -1.4704,
                    3.2259,  -0.0227, -0.3578, -0.5147, -0.4406, 2.3559,  0.3298,  3.7747,  0.5285,
                    3.3331,  0.2071,  2.2434,  0.0236},
                   {252, 259, 264, 267, 271, 276, 279, 286, 291, 294, 297, 304}),
         484.286451115},
    };
    for (const RoundedCase &c : cases) {
        expect_rounded_cover(c);
    }
}

// Results of the polygon operations that the fuzzer found refused, cut down to the rings and
// corners that still were: a hole pinched round a lobe of the polygon that touches it at all
// three of its corners (the lobe lies inside the hole, so the hole must not be joined to it),
// and corners that the rounding left up to 1.1e-4 m beyond an edge they touch, so that their
// edges cross it.
TEST(Earcut, CoversLobesInsideHolesAndCornersRoundedPastAnEdge) {
    const RoundedCase cases[] = {
        {"hole pinched round a lobe, beside holes sharing an edge and a corner",
         {{{0.875, 23.915}, {-1.388, 25.9615}, {-10.9472, -11.125}, {31.7956, -32.2654}},
          {{0.0356, 6.4882}, {-0.1149, 9.8752}, {-1.25, 25.75}, {0.3467, 8.1969}},
          {{-0.125, 4.5313}, {-0.1386, 9.4946}, {0.0356, 6.4882}, {-0.125, 4.046}},
          {{-0.3415, 3.234}, {-0.125, 4.5313}, {-0.125, 4.046}},
          {{-0.0396, -0.1398},
           {-0.25, -0.25},
           {-0.0428, -0.1715},
           {-0.0396, -0.1398},
           {0, -0.1552},
           {-0.0438, -0.1813},
           {-0.25, -0.25},
           {-0.125, -0.125}}},
         921.683432765},
        {"hole pinched round a lobe, beside holes sharing an edge",
         {{{-17.1129, 31.8037}, {1.5424, -8.6176}, {31.7956, -32.2654}},
          {{0.1591, 4.4421}, {0.3905, 4.1265}, {0.3787, 3.9313}},
          {{-0.125, 4.5313}, {-0.0131, 4.4656}, {-0.125, 4.046}},
          {{-0.375, 3.2497}, {-0.125, 4.5313}, {-0.125, 4.046}},
          {{0, -0.1667},
           {-0.0088, -0.2061},
           {-0.25, -0.25},
           {-0.0237, -0.1315},
           {-0.0176, -0.1619},
           {-0.25, -0.25},
           {-0.0156, -0.1719},
           {-0.0176, -0.1619}}},
         390.73773059},
        {"hole corner 1.1e-4 m beyond the outline edge it touches",
         {{{19.5224, 11.17}, {12.9118, 13.6883}, {20.0932, -17.9953}, {28.25, 5.75}},
          {{14.5832, 13.0517}, {23, 0}, {23.796, -7.2162}}},
         196.23193193},
        {"corner 1e-4 m beyond the edge it touches, between two lobes of the ring",
         {{{18.9214, 17.4816}, {3.0991, -9.9137}, {0, 9.8261}, {2.9656, -9.6319}, {8, -20.25}}},
         149.783212305},
        {"corner 1e-4 m beyond the edge it touches, at the end of a slit",
         {{{2.9656, -9.6319},
           {8, -20.25},
           {5.5007, -14.0304},
           {3.0991, -9.9137},
           {3.8319, -9.8994}}},
         2.427678785},
    };
    for (const RoundedCase &c : cases) {
        expect_rounded_cover(c);
    }
}

} // namespace
} // namespace velbase::geom
