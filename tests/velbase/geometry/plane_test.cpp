// The shared point operations: segment projection and the even-odd inside rule.
#include "velbase/geometry/plane.h"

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

} // namespace
} // namespace velbase
