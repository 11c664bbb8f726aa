// The ear clipper's reflex index: a triangle query finds every live point a plain scan finds,
// through inserts, removals and repacking, with points repeated (equal codes) and not, for
// large triangles and small ones; once packed, it meets them in z order.
#include "velbase/geometry/earcut_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom::earcut_internal {
namespace {

TEST(EarcutIndex, TriangleQueriesFindWhatAPlainScanFinds) {
    struct Case {
        const char *name;
        int grid; // coordinates on a grid this coarse repeat points; 0: all distinct
        int points;
    };
    for (const Case &c : {Case{"repeated points", 12, 3000}, Case{"distinct points", 0, 3000}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0, 100);
        auto coord = [&] { return c.grid > 0 ? static_cast<double>(rng() % c.grid) * 8 : u(rng); };
        std::vector<double> xs, ys;
        for (int i = 0; i < c.points; ++i) {
            xs.push_back(coord());
            ys.push_back(coord());
        }
        ZIndex index;
        index.init(0, 0, 100, 100);
        std::vector<char> live(xs.size(), 0);
        auto id_of = [&](std::size_t i) { return static_cast<std::uint32_t>(i); };
        for (std::size_t i = 0; i < xs.size(); i += 2) {
            index.insert(id_of(i), xs[i], ys[i]);
            live[i] = 1;
        }
        index.flush();
        for (int round = 0; round < 40; ++round) {
            // enough changes to repack the tree now and then, and to leave some pending
            for (int k = 0; k < 300; ++k) {
                std::size_t i = rng() % xs.size();
                if (rng() % 2) {
                    index.insert(id_of(i), xs[i], ys[i]);
                    live[i] = 1;
                } else {
                    index.remove(id_of(i));
                    live[i] = 0;
                }
            }
            for (int q = 0; q < 40; ++q) {
                // large triangles, and small ones like the ears of a fine ring, which look at
                // only a short run of the tree's leaves
                double t[6];
                double cx = u(rng), cy = u(rng), size = q % 2 ? 100 : (q % 4 ? 1 : 6);
                for (int k = 0; k < 6; k += 2) {
                    t[k] = q % 2 ? u(rng) : cx + (u(rng) / 100 - 0.5) * size;
                    t[k + 1] = q % 2 ? u(rng) : cy + (u(rng) / 100 - 0.5) * size;
                }
                if (orient(t[0], t[1], t[2], t[3], t[4], t[5]) < 0) {
                    std::swap(t[2], t[4]);
                    std::swap(t[3], t[5]);
                }
                auto in = [&](double x, double y) {
                    return orient(t[0], t[1], t[2], t[3], x, y) >= 0 &&
                           orient(t[2], t[3], t[4], t[5], x, y) >= 0 &&
                           orient(t[4], t[5], t[0], t[1], x, y) >= 0;
                };
                std::multiset<std::uint32_t> found, plain;
                index.visit_triangle(t[0], t[1], t[2], t[3], t[4], t[5],
                                     [&](std::uint32_t id, double x, double y) {
                                         EXPECT_TRUE(live[id]);
                                         EXPECT_EQ(x, xs[id]);
                                         EXPECT_EQ(y, ys[id]);
                                         if (in(x, y)) {
                                             found.insert(id);
                                         }
                                         return true;
                                     });
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    if (live[i] && in(xs[i], ys[i])) {
                        plain.insert(id_of(i));
                    }
                }
                ASSERT_EQ(found, plain) << "round " << round << " query " << q;
            }
            // Once packed, a query over everything meets the points along the z-order curve.
            index.flush();
            auto z = [](double x, double y) {
                auto q = [](double v) {
                    return static_cast<std::uint32_t>(std::floor(v * ((1u << 30) - 1) / 100));
                };
                return spread_bits(q(x)) | spread_bits(q(y)) << 1;
            };
            std::vector<std::uint64_t> codes;
            index.visit_triangle(-10, -10, 300, -10, -10, 300,
                                 [&](std::uint32_t, double x, double y) {
                                     codes.push_back(z(x, y));
                                     return true;
                                 });
            EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << "round " << round;
            // and so does a small one: the first point it finds in a triangle is the first
            // along the curve, whichever part of the tree it starts from
            for (int q = 0; q < 40; ++q) {
                double x = u(rng), y = u(rng), d = q % 2 ? 0.7 : 5;
                std::vector<std::uint64_t> seen;
                index.visit_triangle(x, y, x + d, y, x, y + d,
                                     [&](std::uint32_t, double px, double py) {
                                         seen.push_back(z(px, py));
                                         return true;
                                     });
                EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "round " << round;
            }
            std::size_t live_count = 0;
            for (char l : live) {
                live_count += l != 0;
            }
            EXPECT_EQ(index.size(), live_count);
            EXPECT_EQ(codes.size(), live_count);
        }
    }
}

} // namespace
} // namespace velbase::geom::earcut_internal
