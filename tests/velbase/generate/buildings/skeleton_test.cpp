// The straight skeleton of convex rings against the nearest-line rule it stands for: random
// hulls, regular rings whose edges all collapse at once, and rings with a tiny edge.
#include "velbase/generate/buildings/skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"

namespace velbase::geom {
namespace {

// The counterclockwise hull of the points, collinear ones dropped.
Contour hull_of(std::vector<Vec2> pts) {
    // The hull is built by one sweep in order of x, with ties in order of y. Without the sort the
    // turn test below would mean nothing.
    std::sort(pts.begin(), pts.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](Vec2 o, Vec2 a, Vec2 b) { return cross(a - o, b - o); };
    Contour h;
    // The first pass runs left to right and gives the lower chain; the points are then reversed
    // and the second pass gives the upper one. Together they run counterclockwise.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t start = h.size();
        for (Vec2 p : pts) {
            // The start index keeps the second pass from removing points of the first. A turn of 0
            // is dropped as well, which removes collinear points and duplicates.
            while (h.size() >= start + 2 && turn(h[h.size() - 2], h.back(), p) <= 0) {
                h.pop_back();
            }
            h.push_back(p);
        }
        // The last point of a chain is the first of the next, so it is taken off to avoid a
        // double. This needs at least one input point.
        h.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    return h;
}

// The signed distance to the line through edge i, positive on the left, which is the inside of a
// counterclockwise ring. The edge must not have zero length.
double distance_inside(const Contour &ring, std::size_t i, Vec2 p) {
    Vec2 a = ring[i], d = ring[(i + 1) % ring.size()] - a;
    return cross(d, p - a) / length(d);
}

TEST(Skeleton, EachRegionIsWhereItsEdgeIsNearest) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-50, 50);
    std::uniform_int_distribution<int> count(3, 60);
    std::vector<std::pair<const char *, Contour>> rings{
        {"square", rect(0, 0, 8, 8)},
        {"rectangle", rect(0, 0, 10, 6)},
        {"triangle", {{0, 0}, {10, 0}, {3, 7}}},
        {"tiny edge", {{0, 0}, {10, 0}, {10, 6}, {5, 6.00001}, {4.99999, 6.00001}, {0, 6}}},
    };
    for (int n : {5, 6, 12, 64}) {
        Contour regular;
        for (int i = 0; i < n; ++i) {
            double a = 2 * std::numbers::pi * i / n;
            regular.push_back({20 * std::cos(a), 20 * std::sin(a)});
        }
        rings.emplace_back("regular", regular);
    }
    for (int k = 0; k < 60; ++k) {
        std::vector<Vec2> pts(static_cast<std::size_t>(count(rng)));
        for (Vec2 &p : pts) {
            p = {coord(rng), coord(rng)};
        }
        Contour h = hull_of(pts);
        if (h.size() >= 3) {
            rings.emplace_back("random hull", h);
        }
    }
    for (const auto &[name, ring] : rings) {
        std::vector<Contour> regions = convex_skeleton_faces(ring);
        // Region i belongs to edge i, and the checks below rely on that pairing.
        ASSERT_EQ(regions.size(), ring.size()) << name;
        double total = 0;
        double size = 0;
        for (Vec2 p : ring) {
            // The largest coordinate scales the tolerances: errors in a distance grow with it,
            // errors in an area with its square.
            size = std::max({size, std::abs(p.x), std::abs(p.y)});
        }
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const Contour &r = regions[i];
            // An edge may end up with an empty region, which adds nothing to the total.
            if (r.size() < 3) {
                continue;
            }
            double area = signed_area(r);
            EXPECT_GE(area, -1e-9 * size * size) << name << " region " << i;
            total += area;
            // the region's corners and its middle are nearest to its own edge's line
            Vec2 mid{0, 0};
            for (Vec2 p : r) {
                mid = mid + p * (1.0 / static_cast<double>(r.size()));
            }
            std::vector<Vec2> probes = r;
            probes.push_back(mid);
            for (Vec2 p : probes) {
                double own = distance_inside(ring, i, p);
                for (std::size_t j = 0; j < ring.size(); ++j) {
                    // Corners shared by regions are equally far from several edges, hence the
                    // tolerance. On the 8 x 8 square the bottom region ends at (4, 4), which is 4
                    // from all four lines.
                    EXPECT_LE(own, distance_inside(ring, j, p) + 1e-7 * size)
                        << name << " region " << i << " against edge " << j;
                }
            }
        }
        // Being nearest does not rule out gaps, as regions that are too small would pass too. Only
        // the sum shows that they fill the ring.
        EXPECT_NEAR(total, signed_area(ring), 1e-9 * size * size) << name;
    }
}

} // namespace
} // namespace velbase::geom
