// Slab cover: every point the rings wind around counterclockwise lies in exactly one triangle,
// every other point in none, however the rings touch or cross.
#include "tests/velbase/shapes.h"
#include "velbase/geometry/slab_fill.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// How often the rings wind around p, counterclockwise counted positive.
int winding_at(const Shape &rings, Vec2 p) {
    // Sums a ray from p towards +x: an edge going up to the right of p adds one, an edge going
    // down there takes one off. For p (1, 1), the edge (4, 0) to (4, 4) has side 12 and counts,
    // while (0, 4) to (0, 0) goes down with side 4 and does not.
    int w = 0;
    for (const Ring &r : rings) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            Vec2 a = r[i], b = r[(i + 1) % r.size()];
            double side = cross(b - a, p - a);
            // The height test is closed at one end and open at the other, so a corner level with p
            // counts for just one of two edges climbing through it, and a level edge for none.
            if (a.y <= p.y && b.y > p.y && side > 0) {
                ++w;
            } else if (b.y <= p.y && a.y > p.y && side < 0) {
                --w;
            }
        }
    }
    return w;
}

// Needs the corners in counterclockwise order: a clockwise or flat triangle holds no point here,
// and a point on an edge gives a zero product and is out.
bool strictly_inside(Vec2 a, Vec2 b, Vec2 c, Vec2 p) {
    return cross(b - a, p - a) > 0 && cross(c - b, p - b) > 0 && cross(a - c, p - c) > 0;
}

TEST(SlabFill, CoversWhatTheRingsWindAroundOnce) {
    struct Case {
        const char *name;
        Shape rings;
    };
    const Case cases[] = {
        {"square", {rect(0, 0, 4, 4)}},
        {"square with a hole", {rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))}},
        {"hole touching the outline at two corners",
         {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{0, 0}, {3, 5}, {6, 6}, {3, 1}}}},
        {"outline pinched into two lobes", {{{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}}}},
        {"bow tie: only the counterclockwise lobe", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}},
        {"star: its middle once", {pentagram(10)}},
        {"two overlapping outlines", {rect(0, 0, 4, 4), rect(2, 1, 7, 3)}},
        {"hole in a notch of the outline, touching it at every corner",
         {{{-31.25, 15},
           {-16.9531, -0.25},
           {-31.25, -0.25},
           {-31.25, -31.25},
           {-3.3269, -10.0962},
           {1, -12.5},
           {15, 0},
           {15, 5},
           {8.175, 6.4757},
           {20.75, 20.75},
           {6.9165, 6.7478},
           {8.175, 6.4757},
           {2.4702, 0},
           {0, 0},
           {6.7778, 6.7778}},
          {{0.25, 0}, {0, 0}, {6.7778, 6.7778}, {6.9165, 6.7478}}}},
    };
    for (const Case &c : cases) {
        std::vector<Vec2> points{{99, 99}}; // appended after what is there
        std::vector<std::uint32_t> indices;
        append_slab_triangles(c.rings, points, indices);
        ASSERT_EQ(indices.size() % 3, 0u) << c.name;
        ASSERT_FALSE(indices.empty()) << c.name;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const Ring &r : c.rings) {
            for (Vec2 p : r) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        }
        for (std::size_t t = 0; t < indices.size(); t += 3) {
            // Index 0 is the point (99, 99) put in beforehand; a triangle using it would show that
            // the new indices were not moved on past the points already there.
            ASSERT_GT(indices[t], 0u) << c.name;
            Vec2 a = points[indices[t]], b = points[indices[t + 1]], d = points[indices[t + 2]];
            EXPECT_GT(cross(b - a, d - a), 0) << c.name << ": triangle " << t / 3;
        }
        // Samples on a grid set off by an odd amount, so that none lies on an edge.
        int wrong = 0;
        for (int i = 0; i <= 80; ++i) {
            for (int j = 0; j <= 80; ++j) {
                // Dividing by 80.5 keeps the last sample inside the box: i = 80 gives 80.0137 /
                // 80.5, about 0.994 of the width.
                Vec2 p{x0 + (x1 - x0) * (i + 0.0137) / 80.5, y0 + (y1 - y0) * (j + 0.0291) / 80.5};
                int in = 0;
                for (std::size_t t = 0; t < indices.size(); t += 3) {
                    in += strictly_inside(points[indices[t]], points[indices[t + 1]],
                                          points[indices[t + 2]], p);
                }
                // Where two outlines overlap the winding is 2 and one triangle is still wanted; in
                // a clockwise lobe it is -1 and none is. Two triangles over one sample are as
                // wrong as a gap.
                wrong += in != (winding_at(c.rings, p) > 0 ? 1 : 0);
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(SlabFill, AddsNothingWithoutArea) {
    // No rings, corners on a level or a sloping line, and a corner whose height is NaN.
    const Shape cases[] = {
        {},
        {{{0, 0}, {5, 0}, {9, 0}}},
        {{{0, 0}, {1, 1}, {2, 2}}},
        {{{0, 0}, {1, 0}, {1, std::nan("")}}},
    };
    for (const Shape &rings : cases) {
        std::vector<Vec2> points;
        std::vector<std::uint32_t> indices;
        append_slab_triangles(rings, points, indices);
        EXPECT_TRUE(indices.empty());
    }
}

} // namespace
} // namespace velbase::geom
