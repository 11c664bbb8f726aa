// Hip roof speed: the roof surface, underside and eave walls over detailed footprints of 2,000
// and 4,000 points, wavy rings with shallow bays, as traced outlines of old town blocks are.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "bench/timing.h"
#include "velbase/generate/buildings/roof.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// A ring of about 60 m with a bay every few points, so the eave is not its own hull.
Contour wavy_footprint(int n) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * i / n;
        double r = 60 + 1.5 * std::sin(37 * a) + 0.6 * std::sin(211 * a);
        c.push_back({r * std::cos(a) * 1.4, r * std::sin(a)});
    }
    return c;
}

} // namespace

int main() {
    Roof hip{RoofShape::Hip, 30, 0.4, false, 0, std::nullopt};
    Contour c2000 = wavy_footprint(2000), c4000 = wavy_footprint(4000);
    std::size_t sink = 0;
    auto build = [&](const Contour &c) {
        auto parts = build_roof(c, hip, 6, std::nullopt);
        sink += parts ? parts->first.indices.size() + parts->second.indices.size() : 0;
    };
    // taken in turns, so that a busy moment of the machine hits both alike
    double s2000 = 1e300, s4000 = 1e300;
    for (int round = 0; round < 5; ++round) {
        s2000 = std::min(s2000, bench::best_seconds(1, [&] { build(c2000); }));
        s4000 = std::min(s4000, bench::best_seconds(1, [&] { build(c4000); }));
    }
    std::printf("hip roof over 2000 points: %.2f ms\n", s2000 * 1e3);
    std::printf("hip roof over 4000 points: %.2f ms\n", s4000 * 1e3);
    std::printf("(checksum %zu)\n", sink);
    bench::goal("hip_roof_2000", s2000 * 1e3, "ms", "<", 30);
    bench::goal("hip_roof_doubling", s4000 / s2000, "x", "<=", 2.3);
    return 0;
}
