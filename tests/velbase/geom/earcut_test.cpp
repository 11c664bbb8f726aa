// Ear clipping: exact cover of polygons with holes, degenerate rings, touching holes, refusals.
#include "velbase/geom/earcut.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/geom/shapes.h"
#include "velbase/geom/mod.h"

namespace velbase::geom {
namespace {

using Flat = FlatRings;
// Point v of the result sits at coords[2 * v] and coords[2 * v + 1]. The triangle lists index
// points by that numbering, ring after ring, so a list can only be read against the flattening of
// the same shape.
Flat flatten(const Shape &rings) {
    return flatten_rings(rings);
}

// Casts a ray from q towards larger x and flips the answer at each edge it meets, so neither the
// winding nor the order of the rings matters. For q = (5, 5) in a square from 0 to 10 with a hole
// from 4 to 6, the ray meets the sides x = 6 and x = 10: two flips, so outside. An empty ring is
// skipped, because the loop condition fails before the wrapped value of j is used.
bool inside_even_odd(const Shape &rings, Vec2 q) {
    bool in = false;
    for (const Contour &ring : rings) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Vec2 &a = ring[i], &b = ring[j];
            // A corner exactly at the height of q counts as not above it. A ray through a corner
            // where the outline carries on upwards therefore flips once, not twice. The first test
            // also guards the division: it fails for horizontal edges, whose b.y - a.y is zero.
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
    // Flattens the shape again instead of taking the caller's copy, so tris must come from earcut
    // run on this very shape, with its rings and points in the same order.
    Flat f = flatten(rings);
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // statement or case.
    ASSERT_EQ(tris.size() % 3, 0u) << name;
    double sum = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        ASSERT_LT(tris[t + 2] * 2 + 1, f.coords.size()) << name;
        Vec2 a{f.coords[2 * tris[t]], f.coords[2 * tris[t] + 1]};
        Vec2 b{f.coords[2 * tris[t + 1]], f.coords[2 * tris[t + 1] + 1]};
        Vec2 c{f.coords[2 * tris[t + 2]], f.coords[2 * tris[t + 2] + 1]};
        // Half the cross product of two sides, positive for a counterclockwise triangle: (0, 0),
        // (2, 0), (2, 2) gives (2 * 2 - 0 * 2) / 2 = 2, and swapping two of the corners gives -2.
        double area = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        // Strictly greater, so a triangle folded flat onto a line fails just as a clockwise one
        // does.
        EXPECT_GT(area, 0) << name << " triangle " << t / 3;
        sum += area;
        Vec2 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        // This skips the centroid test alone: the sliver's sign has been checked and its area
        // added to the sum by now.
        if (area < 1e-9) {
            continue; // a sliver along an edge split in line: its centroid is on the boundary
        }
        EXPECT_TRUE(inside_even_odd(rings, centroid))
            << name << " triangle " << t / 3 << " at " << centroid.x << ", " << centroid.y;
    }
    double expected = shape_area(rings);
    // A gap lowers the sum and an overlap raises it. The allowance grows with the shape: for a 10
    // by 10 square with a 2 by 2 hole, area 96, it is 0.000096.
    EXPECT_NEAR(sum, expected, 1e-6 * expected) << name;
}

// A base bar of height 1 with `teeth` prongs of height 2 and gaps between them.
Contour comb(int teeth) {
    // Prongs and gaps are both one unit wide and a prong stands at either end, so six teeth take 6
    // + 5 = 11 units.
    int w = 2 * teeth - 1;
    Contour c{{0, 0}, {static_cast<double>(w), 0}};
    // Walks the top from right to left, which keeps the ring counterclockwise after the bottom
    // edge. Two teeth give w = 3: the prong from 3 to 2, the gap from 2 to 1, then the prong from
    // 1 to 0, eight points in all.
    for (int x = w; x > 0; x -= 2) {
        c.push_back({static_cast<double>(x), 3});
        c.push_back({static_cast<double>(x - 1), 3});
        // The leftmost prong has no gap after it. Without this test x = 1 would add (0, 1) and
        // (-1, 1), the second of them outside the bar; instead the ring closes from (0, 3)
        // straight down to (0, 0).
        if (x > 1) {
            c.push_back({static_cast<double>(x - 1), 1});
            c.push_back({static_cast<double>(x - 2), 1});
        }
    }
    return c;
}

// Runs each shape through earcut, checks the cover, and compares the number of triangles where the
// table gives one.
TEST(Earcut, CoversAwkwardPolygons) {
    struct Case {
        const char *name;
        Shape rings;
        // Zero means that the count is not checked, only the cover.
        std::size_t triangles;
    };
    // A polygon with n corners and h holes takes n + 2h - 2 triangles, so a square with a square
    // hole takes 8 + 2 - 2 = 8. Repeated points, points in line and the tip of a flat spike are
    // not counted as corners: the ten points around the 3 by 2 rectangle must still give 2
    // triangles.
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
        // Has to stay an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(tris.has_value()) << c.name;
        expect_cover(c.rings, *tris, c.name);
        if (c.triangles != 0) {
            EXPECT_EQ(tris->size() / 3, c.triangles) << c.name;
        }
    }
}

// Teeth standing on a bar whose top runs in line between them once the teeth are cut off.
Contour sawtooth(int teeth) {
    // Goes along the top from left to right and back along the bottom, so this ring is clockwise,
    // unlike comb. Ten teeth make 22 points, and the ten valleys all lie at y = 0.5.
    Contour c;
    for (int i = 0; i < teeth; ++i) {
        c.push_back({static_cast<double>(i), 0.5});
        c.push_back({i + 0.5, 10.0});
    }
    // The last tooth runs down to the bottom corner of the bar, not to a valley at 0.5.
    c.push_back({static_cast<double>(teeth), 0});
    c.push_back({0, 0});
    return c;
}

// A mesh cracks where a corner of one triangle lies inside an edge of another.
void expect_no_t_junctions(const Flat &f, const std::vector<std::uint32_t> &tris,
                           const std::string &name) {
    auto pt = [&](std::uint32_t v) { return Vec2{f.coords[2 * v], f.coords[2 * v + 1]}; };
    for (std::size_t t = 0; t < tris.size(); ++t) {
        // Steps to the next corner within the same triangle and wraps at its end: t = 4 pairs with
        // 3 + 2 = 5, and t = 5 with 3 + 0 = 3. Each t thus stands for one directed edge.
        Vec2 a = pt(tris[t]), b = pt(tris[t - t % 3 + (t + 1) % 3]);
        // Compares each edge with the corners of all triangles, so the work grows with the square
        // of the list's length; that suits the small shapes of these tables.
        for (std::uint32_t v : tris) {
            Vec2 p = pt(v);
            // Zero when p lies on the line through a and b. It is compared exactly, so a corner
            // that is off the line by mere rounding is not reported.
            double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            double along = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
            double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            // Both bounds on the projection are strict, so corners shared at the ends of an edge
            // pass. On the edge (0, 0) - (4, 0), whose squared length is 16, the point (2, 0)
            // projects to 8 and fails, while (4, 0) projects to 16 and passes.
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
    // These shapes have several corners on one line, where a long triangle edge could run past the
    // corners of its neighbours. The valleys of the sawtooth, for example, could be spanned by a
    // single edge at y = 0.5.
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
        // The cover check cannot notice such a crack: areas and centroids come out the same
        // whether or not the neighbours share the corner.
        expect_no_t_junctions(f, *tris, c.name);
    }
}

// Expects an empty optional both for malformed input and for rings that cross or lie where they
// should not.
TEST(Earcut, RefusesWhatItCannotCoverExactly) {
    struct Case {
        const char *name;
        // Raw numbers in place of a Shape, because a list of whole points could not express an odd
        // count of coordinates.
        std::vector<double> coords;
        // Counted in points, not in coordinates: an outline of four points fills eight numbers,
        // and the hole after it starts at 4.
        std::vector<std::size_t> holes;
    };
    const double nan = std::nan("");
    // Two overlapping circles traced as one ring: its corners are slivers, but it really crosses.
    std::vector<double> circles;
    // The second circle follows the first in the same ring. The radii are 10 and the centres 10
    // apart, so the circles cross at x = 5, far from the points where one is joined to the other.
    for (double cx : {0.0, 10.0}) {
        for (int i = 0; i < 200; ++i) {
            double a = 2 * std::numbers::pi * i / 200;
            circles.push_back(cx + 10 * std::cos(a));
            circles.push_back(10 * std::sin(a));
        }
    }
    // The bow tie is uneven on purpose of its area: its edges cross at (0.8, 0.8), and the unequal
    // loops leave a signed area of -6. With equal loops the sum would be zero, as it is for a ring
    // without area, which is not refused.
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
        // An empty optional is a refusal. It differs from an optional holding an empty list, the
        // answer for rings without area.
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
    // In the first outline the ring leaves (10.8892, 38.6510), visits two points 0.0001 apart and
    // returns to it. That loop is about 0.084 wide and has an area near 0.000004, well under the
    // 0.001 allowed below.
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
            // Coordinates of corner k of the current triangle, with k from 0 to 2.
            auto x = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k]]; };
            auto y = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k] + 1]; };
            double area = ((x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0))) / 2;
            // The slivers earn no exemption here: even next to a crossing, a triangle that is flat
            // or turned clockwise fails.
            EXPECT_GT(area, 0) << c.name << " triangle " << t / 3;
            sum += area;
        }
        // The allowance is a fixed 0.001, not the millionth of the area that expect_cover grants,
        // and no centroid is tested, because a crossed sliver has no clear inside and may be
        // missed or covered twice.
        EXPECT_NEAR(sum, shape_area(c.rings), 1e-3) << c.name;
    }
}

// Having nothing to cover counts as success: the optional must hold a value, and the list in it
// must be empty.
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
    };
    for (const Case &c : cases) {
        auto tris = earcut(c.coords, {});
        ASSERT_TRUE(tris.has_value()) << c.name;
        EXPECT_TRUE(tris->empty()) << c.name;
    }
}

// A star-shaped ring around (cx, cy): radii in [r0, r1] at evenly spaced angles.
Contour star(std::mt19937 &rng, double cx, double cy, double r0, double r1, int n) {
    // The angles rise steadily, so the ring is counterclockwise. With n of at least 3 neighbouring
    // corners are at most 120 degrees apart as seen from the centre, and positive radii, however
    // uneven, cannot make it cross itself.
    std::uniform_real_distribution<double> radius(r0, r1);
    Contour ring;
    for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * i / n;
        // One draw per corner, so changing n also shifts the random sequence for whatever is drawn
        // afterwards.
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
    // A cell's centre lies half a cell in from its edge: a grid of 4 has cells of 20 and centres
    // at -30, -10, 10 and 30.
    for (int i = 0; i < hole_grid; ++i) {
        for (int j = 0; j < hole_grid; ++j) {
            double cx = -span / 2 + (i + 0.5) * cell, cy = -span / 2 + (j + 0.5) * cell;
            // Outline corners are at least 60 out, but with 20 of them an edge can dip to 60 *
            // cos(9 degrees), about 59.3, so 58 keeps holes clear of it. In a grid of 4 the corner
            // cells fail, 42.4 + 20 = 62.4, while the cell at (30, 10) passes with 51.6. A grid of
            // 2 has no cell that passes, 28.3 + 40, and yields an outline without holes. The coin
            // drops about half of the cells that fit.
            if (std::hypot(cx, cy) + cell > 58 || coin(rng)) {
                continue;
            }
            // A radius of at most 0.45 of the cell leaves at least a tenth of a cell between
            // neighbouring holes, so they never touch.
            rings.push_back(star(rng, cx, cy, cell * 0.15, cell * 0.45, hole_points(rng)));
        }
    }
    for (Contour &ring : rings) {
        // Each ring draws its own coin, so a hole may turn the same way as its outline or the
        // other way.
        if (coin(rng)) {
            std::reverse(ring.begin(), ring.end());
        }
        if (coin(rng)) {
            // The inserted value is an element of the vector being grown; std::vector::insert has
            // to cope with that, so no copy is needed first.
            ring.insert(ring.begin() + 1, ring[1]); // a repeated point
        }
        if (coin(rng)) {
            // Copies, because the insertion below moves the elements. The two points still differ
            // after a repeat, which doubles ring[1] and not ring[0]. The midpoint is rounded and
            // can lie off the edge by the last bits of a double.
            Vec2 a = ring[0], b = ring[1];
            ring.insert(ring.begin() + 1, Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
    }
    return rings;
}

TEST(Earcut, RandomPolygonsWithHolesAreCoveredExactly) {
    // The fixed seed repeats the same shapes on each run with one standard library; another
    // library's distributions may draw differently. An added or removed draw changes the shapes
    // after it.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 60; ++round) {
        // The outline grows from 20 points to 610, and the hole grid cycles through 2 to 8. Fewer
        // than 20 outline points would break the clearance that random_polygon keeps between holes
        // and outline.
        Shape rings = random_polygon(rng, 20 + round * 10, 2 + round % 7);
        Flat f = flatten(rings);
        auto tris = earcut(f.coords, f.hole_starts);
        std::string name = "round " + std::to_string(round);
        ASSERT_TRUE(tris.has_value()) << name;
        expect_cover(rings, *tris, name);
        // No triangle covers a point of a hole.
        for (std::size_t h = 1; h < rings.size(); ++h) {
            // Averages the ring's points; a repeated point weighs twice and shifts the result
            // slightly.
            Vec2 c{0, 0};
            for (const Vec2 &p : rings[h]) {
                c.x += p.x / static_cast<double>(rings[h].size());
                c.y += p.y / static_cast<double>(rings[h].size());
            }
            for (std::size_t t = 0; t < tris->size(); t += 3) {
                auto pt = [&](std::size_t k) {
                    return Vec2{f.coords[2 * (*tris)[t + k]], f.coords[2 * (*tris)[t + k] + 1]};
                };
                // Wrapped as a shape of one ring so that the same point test serves for a
                // triangle.
                Shape tri{{pt(0), pt(1), pt(2)}};
                // Adds to the centroid test of expect_cover, which would pass a triangle that
                // reaches across a hole while its own centroid lies outside it.
                ASSERT_FALSE(inside_even_odd(tri, c)) << name << " hole " << h;
            }
        }
    }
}

// Checks the total area and the exact number of triangles at a size where comparing each centroid
// with each edge would take about ten thousand million steps.
TEST(Earcut, LargeRingWithManyHoles) {
    std::mt19937 rng(7);
    Shape rings;
    rings.push_back(star(rng, 0, 0, 950, 1000, 100000));
    // 200 holes on every other cell of a 20 x 20 grid of 60 m cells
    for (int i = 0; i < 20; ++i) {
        // Starting at i % 2 staggers the rows like a chessboard, ten holes in each of 20 rows.
        // Nearest centres are about 85 apart and radii at most 25, so holes stay separate; the
        // farthest hole reaches about 831 from the centre, inside the outline's 950.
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
    // Signed: positive where triangles overlap or spill over, negative where part of the shape is
    // missed.
    double area_error;
    // Holes count as well as the outline, since slivers can lie along either.
    double length;
};
// Only measures and asserts nothing, so each caller sets its own bound. The triangle areas are
// summed with their signs, and a clockwise triangle would lower the sum.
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
            // The modulo adds the closing edge from the last point back to the first; a repeated
            // point adds nothing.
            const Vec2 &a = ring[i], &b = ring[(i + 1) % ring.size()];
            length += std::hypot(b.x - a.x, b.y - a.y);
        }
    }
    return {sum - shape_area(shape), length};
}

// Every shape the polygon operations give is covered. The boolean package rounds to a 0.1 mm
// grid, so the cover may miss or overlap slivers of up to one grid step along the rings.
void expect_covered(const ShapeList &shapes, const std::string &name) {
    // An empty list passes, as an operation may leave nothing to cover. After a refused shape the
    // rest of the list is not looked at.
    for (const Shape &shape : shapes) {
        Flat f = flatten(shape);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << name;
        CoverError e = cover_error(shape, *tris);
        // The first term allows for rounding in large areas, the second for a strip one grid step
        // wide along the rings. For a 10 by 10 square they are 0.0001 and 0.004, so for small
        // shapes the length decides.
        EXPECT_LE(std::abs(e.area_error), 1e-6 * shape_area(shape) + 1e-4 * e.length) << name;
    }
}

TEST(Earcut, CoversTheResultsOfThePolygonOperations) {
    // A sharp corner of a long road line, whose band's union leaves a thin slit.
    expect_covered(stroke_polyline({{0, 491.984375}, {0.390625, 0}, {-192, 1.5}}, false, 2.5,
                                   Join::Round, true, false),
                   "three-point line with a slit");

    std::mt19937 rng(5);
    // The join numbers are cast to Join further down, so 0 to 2 must stay valid values of that
    // enumeration.
    std::uniform_int_distribution<int> points(3, 6), grid(-32768, 32767), join(0, 2);
    std::uniform_real_distribution<double> width(0.5, 12);
    std::bernoulli_distribution coin(0.5);
    for (int i = 0; i < 20000; ++i) {
        // Road lines on the grids of the editor's snapping, 25 cm or 1/64 m, up to 8 km out.
        double unit = coin(rng) ? 0.25 : 1.0 / 64;
        std::vector<Vec2> line;
        for (int k = points(rng); k > 0; --k) {
            // Both units are powers of two, so the products are exact in a double and the line's
            // points lie precisely on the grid. The reach is 8192 at a unit of 0.25 and 512 at
            // 1/64.
            line.push_back({grid(rng) * unit, grid(rng) * unit});
        }
        // C++ leaves open the order in which these arguments draw from rng, so another compiler
        // may build different bands from the same seed.
        ShapeList band = stroke_polyline(line, false, width(rng), static_cast<Join>(join(rng)),
                                         coin(rng), coin(rng));
        // The index names the failing band. Its shape depends on all the draws before it, so
        // replaying it means running the loop up to that point.
        expect_covered(band, "band " + std::to_string(i));
    }

    std::uniform_real_distribution<double> centre(-30, 30), offset(-5, 5);
    std::uniform_int_distribution<int> shapes(1, 5), corners(3, 12);
    // Captures the generator by reference, so successive calls continue one sequence and return
    // different lists. The stars in a list may overlap one another.
    auto stars = [&] {
        ShapeList list;
        for (int k = shapes(rng); k > 0; --k) {
            Contour ring = star(rng, centre(rng), centre(rng), 2, 25, corners(rng));
            for (Vec2 &p : ring) {
                // Snapping to 1/64 moves a coordinate by at most 1/128, about 0.008, and makes
                // shared coordinates between the stars far more likely than raw random values
                // would.
                p = {std::round(p.x * 64) / 64, std::round(p.y * 64) / 64};
            }
            list.push_back({ring});
        }
        return list;
    };
    for (int i = 0; i < 2000; ++i) {
        // Declared in this order, a is always drawn before b.
        ShapeList a = stars(), b = stars();
        std::string name = "shapes " + std::to_string(i);
        expect_covered(union_shapes(a), name + " united");
        expect_covered(intersect_shapes(a, b), name + " intersected");
        expect_covered(subtract_shapes(a, b), name + " subtracted");
        // The distance runs from -5 to 5, so both signs are tried.
        expect_covered(offset_shapes(a, offset(rng)), name + " offset");
    }
}

// Rings the polygon operations return touching themselves and each other at points.
TEST(Earcut, CoversRingsThatTouchThemselves) {
    struct Case {
        const char *name;
        Shape rings;
        // A known value to hold shape_area against, because the other checks take their expected
        // area from that function.
        double area;
    };
    // In the first ring the edge from (0, 0) to (5.9468, 5.9468) passes exactly through the
    // corners at 2.8435, 4.0934 and 4.9383 on the diagonal. Triangles along it must meet at those
    // corners, or the T-junction check fails.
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
        // Corners that touch an edge from the other side are the risk in these rings: the
        // triangles on both sides have to be split at the same points.
        expect_no_t_junctions(f, *tris, c.name);
    }
}

// Results of the polygon operations whose edges run along each other, or through each other's
// corners, to within the rounding: the grid's 0.1 mm, or the doubles' own.
TEST(Earcut, CoversRingsThatRunAlongThemselvesWithinTheRounding) {
    struct Case {
        const char *name;
        Shape rings;
        double area;
    };
    // The corridor of the first case is 22 m long and about 0.00005 wide, an area near 0.0011. The
    // millionth of the area that expect_cover allows would be 0.00003 for this shape, so the loop
    // below applies its own checks.
    const Case cases[] = {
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
    };
    for (const Case &c : cases) {
        Flat f = flatten(c.rings);
        auto tris = earcut(f.coords, f.hole_starts);
        ASSERT_TRUE(tris.has_value()) << c.name;
        EXPECT_NEAR(shape_area(c.rings), c.area, 1e-9) << c.name;
        for (std::size_t t = 0; t < tris->size(); t += 3) {
            auto x = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k]]; };
            auto y = [&](std::size_t k) { return f.coords[2 * (*tris)[t + k] + 1]; };
            // Twice the signed area; the halving is left out because just the sign matters. No
            // tolerance is given, even for the last case, whose whole area is below 0.24.
            EXPECT_GT((x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0)), 0)
                << c.name << " triangle " << t / 3;
        }
        // the sliver between edges half a grid step apart is left out or covered twice
        CoverError e = cover_error(c.rings, *tris);
        // Bounded by the length of the rings alone, with no term for the area: one grid step of
        // width along the edges is the whole allowance.
        EXPECT_LE(std::abs(e.area_error), 1e-4 * e.length) << c.name;
        expect_no_t_junctions(f, *tris, c.name);
    }
}

} // namespace
} // namespace velbase::geom
