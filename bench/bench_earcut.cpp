// Ear clipping speed on its hardest shapes: a long spiral band, where ears only appear at the
// ends, and a square with a grid of many square holes, each bridged into the outline.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "velbase/geometry/earcut.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// A band 1 m wide along a spiral, `vertices` points in all (half on each side).
FlatRings spiral_band(std::size_t vertices) {
    std::size_t n = vertices / 2;
    Ring outer, inner;
    for (std::size_t i = 0; i < n; ++i) {
        double a = static_cast<double>(i) * 0.05, r = 10 + a * 3;
        outer.push_back({r * std::cos(a), r * std::sin(a)});
        inner.push_back({(r + 1) * std::cos(a), (r + 1) * std::sin(a)});
    }
    Ring ring = outer;
    ring.insert(ring.end(), inner.rbegin(), inner.rend());
    return flatten_rings({ring});
}

// A square of side 3k with k x k unit square holes, one in the middle of every 3 m cell.
FlatRings square_with_holes(std::size_t k) {
    double side = 3.0 * static_cast<double>(k);
    std::vector<Ring> rings{{{0, 0}, {side, 0}, {side, side}, {0, side}}};
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            double x = 3.0 * static_cast<double>(i) + 1, y = 3.0 * static_cast<double>(j) + 1;
            rings.push_back({{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}});
        }
    }
    return flatten_rings(rings);
}

} // namespace

int main() {
    std::size_t sink = 0;
    bool ok = true;
    auto triangulate = [&](const FlatRings &f) {
        auto t = earcut(f.coords, f.hole_starts);
        ok = ok && t.has_value();
        sink += t ? t->size() : 0;
    };

    FlatRings spiral20k = spiral_band(20000), spiral40k = spiral_band(40000);
    // n and 2n taken in turns, so that a busy moment of the machine hits both alike
    double s20k = 1e300, s40k = 1e300;
    for (int round = 0; round < 5; ++round) {
        s20k = std::min(s20k, bench::best_seconds(1, [&] { triangulate(spiral20k); }));
        s40k = std::min(s40k, bench::best_seconds(1, [&] { triangulate(spiral40k); }));
    }
    std::printf("spiral band of 20000 vertices: %.1f ms\n", s20k * 1e3);
    std::printf("spiral band of 40000 vertices: %.1f ms\n", s40k * 1e3);

    FlatRings holes = square_with_holes(300);
    double h90k = bench::best_seconds(3, [&] { triangulate(holes); });
    std::printf("square with 90000 square holes: %.1f ms\n", h90k * 1e3);
    std::printf("(checksum %zu%s)\n", sink, ok ? "" : ", a triangulation FAILED");

    bench::goal("earcut_spiral_20000", ok ? s20k * 1e3 : 1e9, "ms", "<", 100);
    bench::goal("earcut_holes_90000", ok ? h90k : 1e9, "s", "<", 1);
    bench::goal("earcut_spiral_doubling", s40k / s20k, "x", "<=", 2.3);
    return 0;
}
