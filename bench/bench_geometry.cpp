// Plan geometry speed: the union of many overlapping road bands, stroking many polylines, and
// triangulating a large ring with holes, each also at twice the size to see how it scales.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/timing.h"
#include "velbase/geometry/earcut.h"
#include "velbase/geometry/mod.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// n straight road bands 8 m wide and 60 to 200 m long, at a density that does not change with n,
// so the overlaps grow in proportion to n.
ShapeList road_bands(int n, std::mt19937 &rng) {
    double side = 40.0 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> pos(0, side), len(60, 200), angle(0, std::numbers::pi);
    ShapeList bands;
    for (int i = 0; i < n; ++i) {
        double cx = pos(rng), cy = pos(rng), l = len(rng) / 2, a = angle(rng);
        double dx = std::cos(a), dy = std::sin(a), w = 4;
        bands.push_back({{{cx - l * dx + w * dy, cy - l * dy - w * dx},
                          {cx + l * dx + w * dy, cy + l * dy - w * dx},
                          {cx + l * dx - w * dy, cy + l * dy + w * dx},
                          {cx - l * dx - w * dy, cy - l * dy + w * dx}}});
    }
    return bands;
}

// Random walks of 8 points, 20 to 40 m per step, turning up to 60 degrees each time.
std::vector<std::vector<Vec2>> polylines(int n, std::mt19937 &rng) {
    std::uniform_real_distribution<double> pos(0, 5000), step(20, 40), turn(-1.05, 1.05),
        angle(0, 2 * std::numbers::pi);
    std::vector<std::vector<Vec2>> lines;
    for (int i = 0; i < n; ++i) {
        Vec2 p{pos(rng), pos(rng)};
        double a = angle(rng);
        std::vector<Vec2> line{p};
        for (int k = 1; k < 8; ++k) {
            a += turn(rng);
            double s = step(rng);
            p = {p.x + s * std::cos(a), p.y + s * std::sin(a)};
            line.push_back(p);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

Contour star(std::mt19937 &rng, double cx, double cy, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1);
    Contour ring;
    ring.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * i / n;
        double r = radius(rng);
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

using Flat = FlatRings;

// A wavy outline of `points` vertices, radius 1000 m with nine bulges of 60 m, each point
// jittered sideways by up to half the point spacing (so twice the points is the same outline,
// sampled twice as finely), with `holes` 16-gons on the cells of a 20 x 20 grid (every other
// cell for 200 holes, every cell for 400).
Flat ring_with_holes(int points, int holes, std::mt19937 &rng) {
    double spacing = 2 * std::numbers::pi * 1000 / points;
    std::uniform_real_distribution<double> jitter(-0.5 * spacing, 0.5 * spacing);
    Shape rings(1);
    for (int i = 0; i < points; ++i) {
        double a = 2 * std::numbers::pi * i / points;
        double r = 1000 + 60 * std::sin(9 * a) + jitter(rng);
        rings[0].push_back({r * std::cos(a), r * std::sin(a)});
    }
    int step = holes >= 400 ? 1 : 2;
    for (int i = 0; i < 20; ++i) {
        for (int j = step == 2 ? i % 2 : 0; j < 20; j += step) {
            rings.push_back(star(rng, -570 + 60.0 * i, -570 + 60.0 * j, 8, 25, 16));
        }
    }
    return flatten_rings(rings);
}

} // namespace

int main() {
    std::mt19937 rng(42);
    std::size_t sink = 0;

    ShapeList bands5k = road_bands(5000, rng), bands10k = road_bands(10000, rng);
    double union5k = 1e300, union10k = 1e300;
    for (int round = 0; round < 3; ++round) {
        union5k = std::min(union5k,
                           bench::best_seconds(1, [&] { sink += union_shapes(bands5k).size(); }));
        union10k = std::min(union10k,
                            bench::best_seconds(1, [&] { sink += union_shapes(bands10k).size(); }));
    }
    std::printf("union of 5000 road bands: %.1f ms\n", union5k * 1e3);
    std::printf("union of 10000 road bands: %.1f ms\n", union10k * 1e3);

    auto lines5k = polylines(5000, rng), lines10k = polylines(10000, rng);
    for (Join join : {Join::Round, Join::Miter, Join::Bevel}) {
        const char *name = join == Join::Round ? "round" : join == Join::Miter ? "mitre" : "bevel";
        auto stroke_all = [&](const std::vector<std::vector<Vec2>> &lines) {
            for (const auto &line : lines) {
                sink += stroke_polyline(line, false, 7, join, true, true).size();
            }
        };
        double s5k = bench::best_seconds(3, [&] { stroke_all(lines5k); });
        double s10k = bench::best_seconds(3, [&] { stroke_all(lines10k); });
        std::printf("stroking 5000 polylines, %s joins: %.1f ms (10000: %.1f ms)\n", name,
                    s5k * 1e3, s10k * 1e3);
    }

    Flat ring100k = ring_with_holes(100000, 200, rng), ring200k = ring_with_holes(200000, 400, rng);
    bool ok = true;
    auto triangulate = [&](const Flat &f) {
        auto t = earcut(f.coords, f.hole_starts);
        ok = ok && t.has_value();
        sink += t ? t->size() : 0;
    };
    // n and 2n taken in turns, so that a busy moment of the machine hits both alike
    double tri100k = 1e300, tri200k = 1e300;
    for (int round = 0; round < 7; ++round) {
        tri100k = std::min(tri100k, bench::best_seconds(1, [&] { triangulate(ring100k); }));
        tri200k = std::min(tri200k, bench::best_seconds(1, [&] { triangulate(ring200k); }));
    }
    std::printf("triangulating 100000 points with 200 holes: %.1f ms%s\n", tri100k * 1e3,
                ok ? "" : " (FAILED)");
    std::printf("triangulating 200000 points with 400 holes: %.1f ms\n", tri200k * 1e3);
    std::printf("(checksum %zu)\n", sink);

    bench::goal("union_doubling", union10k / union5k, "x", "<=", 2.3);
    bench::goal("triangulation_doubling", tri200k / tri100k, "x", "<=", 2.3);
    bench::goal("triangulation_100k", ok ? tri100k * 1e3 : 1e9, "ms", "<", 1000);
    return 0;
}
