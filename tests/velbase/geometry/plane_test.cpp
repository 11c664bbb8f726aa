// The shared point operations: segment projection and the even-odd inside rule.
#include "velbase/geometry/plane.h"

#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velbase {
namespace {

TEST(PlaneProjection, ClampsToTheSegmentAndMeasuresTheGap) {
    struct Case {
        const char *name;
        Vec2 p, a, b;
        double dist, t;
    } cases[] = {
        {"beside the middle", {5, 3}, {0, 0}, {10, 0}, 3, 0.5},
        {"before the start", {-4, 3}, {0, 0}, {10, 0}, 5, 0},
        {"past the end", {13, -4}, {0, 0}, {10, 0}, 5, 1},
        {"on the segment", {2.5, 0}, {0, 0}, {10, 0}, 0, 0.25},
        {"zero-length segment measures to its point", {3, 4}, {0, 0}, {0, 0}, 5, 0},
        {"shorter than 1e-12 m measures to its start", {3, 4}, {0, 0}, {1e-13, 0}, 5, 0},
    };
    for (const Case &c : cases) {
        SegmentProjection got = project_onto_segment(c.p, c.a, c.b);
        EXPECT_DOUBLE_EQ(got.dist, c.dist) << c.name;
        EXPECT_DOUBLE_EQ(got.t, c.t) << c.name;
    }
}

TEST(PlaneInside, EvenOddOverEveryEdge) {
    // A square with a square notch cut into its top edge, and a self-overlapping ring whose
    // doubly covered middle counts as outside.
    Ring notched{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
    Ring doubled{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char *name;
        const Ring *ring;
        Vec2 p;
        bool inside;
    } cases[] = {
        {"inside", &notched, {2, 5}, true},          {"in the notch", &notched, {5, 8}, false},
        {"below the notch", &notched, {5, 2}, true}, {"outside", &notched, {12, 5}, false},
        {"twice covered", &doubled, {5, 5}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inside_even_odd(*c.ring, c.p), c.inside) << c.name;
    EXPECT_FALSE(inside_even_odd(Ring{}, Vec2{0, 0}));
}

// The cover test as its shapes one by one give it: each shape's box, then its even-odd rule.
bool covered_by_any(const std::vector<Shape> &shapes, Vec2 p) {
    for (const Shape &s : shapes) {
        PlaneBox b;
        for (const Ring &r : s)
            b.add(r);
        if (!(p.x < b.lo.x || p.x > b.hi.x || p.y < b.lo.y || p.y > b.hi.y) &&
            inside_shape_even_odd(s, p))
            return true;
    }
    return false;
}

TEST(PlaneInside, TheCoverByBandsAnswersAsEachShapeDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto square = [](double x0, double y0, double x1, double y1) {
        return Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    // a street grid's footprint: one outline with a hole for every block
    Shape grid{square(0, 0, 500, 500)};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            grid.push_back(square(50 * i + 5, 50 * j + 5, 50 * i + 45, 50 * j + 45));
    // a wavy ring of many corners, rings crossing each other, and a ring with a NaN corner
    Ring wave;
    for (int k = 0; k < 400; ++k) {
        const double a = 2 * std::numbers::pi * k / 400, r = 200 + 30 * std::sin(9 * a);
        wave.push_back({250 + r * std::cos(a), 250 + r * std::sin(a)});
    }
    const std::vector<Shape> grid_alone{grid};
    const std::vector<Shape> crossing{{wave}, {square(100, 100, 400, 130)}, grid};
    const std::vector<Shape> flat{{{{0, 0}, {600, 0}, {600, 0}}}, grid};
    const std::vector<Shape> with_nan{{{{0, 0}, {nan, 10}, {5, 5}}}, {wave}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> any(-20, 520);
    std::uniform_int_distribution<int> lattice(-4, 104);
    for (const auto *shapes : {&grid_alone, &crossing, &flat, &with_nan}) {
        const EvenOddCover cover(*shapes);
        for (int k = 0; k < 20000; ++k) {
            // points anywhere, and on the grid's corners and edges
            const Vec2 p =
                k % 2 ? Vec2{any(rng), any(rng)} : Vec2{5.0 * lattice(rng), 5.0 * lattice(rng)};
            ASSERT_EQ(cover.covers(p), covered_by_any(*shapes, p)) << p.x << ", " << p.y;
        }
        EXPECT_FALSE(cover.covers({nan, 3}));
    }
}

} // namespace
// The ordered set answers as trying every box does: random boxes, narrow and wide, some
// touching the probe only at a side, one with a NaN side that meets nothing.
TEST(PlaneBoxSet, AnswersAsTryingEveryBoxDoes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(-100, 100), size(0, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<PlaneBox> boxes;
    for (int i = 0; i < 200; ++i) {
        const Vec2 lo{at(rng), at(rng)};
        const double w = i % 50 == 0 ? 80 : size(rng); // a few wide ones
        boxes.push_back({lo, {lo.x + w, lo.y + size(rng)}});
    }
    boxes.push_back({{nan, 0}, {1, 1}});
    const BoxSet set(boxes);
    for (int i = 0; i < 2000; ++i) {
        const Vec2 lo{at(rng), at(rng)};
        PlaneBox probe{lo, {lo.x + size(rng), lo.y + size(rng)}};
        if (i % 10 == 0) // touching a box's right side exactly
            probe = {{boxes[i % 200].hi.x, boxes[i % 200].lo.y},
                     {boxes[i % 200].hi.x + 1, boxes[i % 200].hi.y}};
        bool any = false;
        for (const PlaneBox &b : boxes)
            any = any || b.overlaps(probe);
        EXPECT_EQ(set.meets(probe), any) << i;
    }
    EXPECT_FALSE(BoxSet(std::vector<PlaneBox>{{{nan, 0}, {1, 1}}}).meets({{0, 0}, {1, 1}}));
}

} // namespace velbase
