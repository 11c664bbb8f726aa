// Sculpt brush speed: whole strokes of 200 dabs of 20 m radius dragged along a line, per mode.
#include <algorithm>
#include <cstdio>

#include "bench/timing.h"
#include "velbase/document/terrain.h"

namespace {

using namespace velbase;

// Rolling land of a few chunks, so that every mode has heights to work on.
Terrain hills() {
    Terrain t;
    for (int row = -40; row < 80; ++row)
        for (int col = -40; col < 240; ++col)
            set_terrain_sample(t, col, row, static_cast<std::int16_t>((col * 37 + row * 53) % 700));
    return t;
}

// One stroke from (0, 40) to (400, 40): a dab every 2 m, then closed into its change list.
std::size_t stroke(Terrain t, BrushMode mode) {
    StrokeStartHeights start;
    double target = terrain_height(t, 0, 40);
    for (int i = 0; i < 200; ++i)
        apply_terrain_brush(t, mode, 2.0 * i, 40, 20, mode == BrushMode::Raise ? 0.05 : 0.3, target,
                            start);
    return close_terrain_stroke(t, start).size();
}

} // namespace

int main() {
    const Terrain land = hills();
    struct Mode {
        BrushMode mode;
        const char *name;
    } modes[] = {{BrushMode::Raise, "raise"},
                 {BrushMode::Lower, "lower"},
                 {BrushMode::Smooth, "smooth"},
                 {BrushMode::Flatten, "flatten"}};
    double worst_ms = 0;
    std::size_t sink = 0;
    for (const Mode &m : modes) {
        double s = bench::best_seconds(20, [&] { sink += stroke(land, m.mode); });
        std::printf("%s stroke, 200 dabs of radius 20 m: %.2f ms\n", m.name, s * 1e3);
        worst_ms = std::max(worst_ms, s * 1e3);
    }
    if (sink == 0)
        std::printf("(no sample changed)\n");
    // the sculpt tool dabs once per frame; a whole stroke in 50 ms leaves each dab far
    // below a frame
    bench::goal("brush_stroke_200_dabs", worst_ms, "ms", "<", 50);
}
