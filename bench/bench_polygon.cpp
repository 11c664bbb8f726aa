// Polygon toolkit speed: stroking a long curving line (and twice as long), offsetting a long
// ring, and a union whose result has thousands of holes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/timing.h"
#include "velbase/geometry/mod.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// A gently curving line: a sine of 20 m amplitude, points 0.5 m apart.
std::vector<Vec2> sine_line(int points) {
    std::vector<Vec2> line;
    line.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        double x = i * 0.5;
        line.push_back({x, 20 * std::sin(x / 40)});
    }
    return line;
}

// A wavy outline of radius 1000 m with nine bulges of 60 m, each point jittered sideways by
// up to a tenth of the point spacing.
Shape wavy_ring(int points, std::mt19937 &rng) {
    double spacing = 2 * std::numbers::pi * 1000 / points;
    std::uniform_real_distribution<double> jitter(-0.1 * spacing, 0.1 * spacing);
    Shape shape(1);
    for (int i = 0; i < points; ++i) {
        double a = 2 * std::numbers::pi * i / points;
        double r = 1000 + 60 * std::sin(9 * a) + jitter(rng);
        shape[0].push_back({r * std::cos(a), r * std::sin(a)});
    }
    return shape;
}

// 24 x 24 copies of two small shapes found by fuzzing: a ring of 15 points that doubles back
// on itself many times (with an empty ring before it) and a shape of a two-point ring and an
// empty one. Their union has a few outers and thousands of holes.
ShapeList many_holes_case() {
    const Shape base[] = {
        {{{0.25, 0}, {2560, 0}}, {}},
        {{},
         {{0, 10},
          {0.75, 0},
          {645, 0},
          {12, 5},
          {-64, 6207.75},
          {64.5, 1},
          {5, 12.5},
          {15, 0},
          {8190, 0},
          {0, 0},
          {5, 0},
          {5, 5},
          {2.5, 2.5},
          {256, 2.5},
          {3136, 10}}},
    };
    const double step = 2734.1475;
    ShapeList shapes;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            for (const Shape &s : base) {
                Shape copy = s;
                for (Contour &ring : copy) {
                    for (Vec2 &p : ring) {
                        p = {p.x + i * step, p.y + j * step};
                    }
                }
                shapes.push_back(std::move(copy));
            }
        }
    }
    return shapes;
}

struct Counts {
    std::size_t shapes = 0, holes = 0;
    double area = 0;
};

Counts count(const ShapeList &list) {
    Counts c;
    c.shapes = list.size();
    for (const Shape &s : list) {
        c.holes += s.size() - 1;
        c.area += shape_area(s);
    }
    return c;
}

} // namespace

int main() {
    std::mt19937 rng(7);

    const std::vector<Vec2> line10k = sine_line(10000), line20k = sine_line(20000);
    Counts band10k, band20k;
    double stroke10k = 1e300, stroke20k = 1e300;
    // n and 2n taken in turns, so that a busy moment of the machine hits both alike
    for (int round = 0; round < 5; ++round) {
        stroke10k = std::min(stroke10k, bench::best_seconds(1, [&] {
                                 band10k = count(
                                     stroke_polyline(line10k, false, 8, Join::Round, true, true));
                             }));
        stroke20k = std::min(stroke20k, bench::best_seconds(1, [&] {
                                 band20k = count(
                                     stroke_polyline(line20k, false, 8, Join::Round, true, true));
                             }));
    }
    std::printf("stroking a 10000-point line: %.1f ms (%zu shapes, %zu holes, %.1f m2)\n",
                stroke10k * 1e3, band10k.shapes, band10k.holes, band10k.area);
    std::printf("stroking a 20000-point line: %.1f ms (%zu shapes, %zu holes, %.1f m2)\n",
                stroke20k * 1e3, band20k.shapes, band20k.holes, band20k.area);

    const ShapeList ring8k{wavy_ring(8000, rng)};
    Counts grown;
    double offset8k = bench::best_seconds(5, [&] { grown = count(offset_shapes(ring8k, 0.15)); });
    std::printf("offsetting an 8000-point ring by 0.15 m: %.1f ms (%zu shapes, %zu holes)\n",
                offset8k * 1e3, grown.shapes, grown.holes);

    const ShapeList holes_case = many_holes_case();
    Counts united;
    double union_holes = bench::best_seconds(3, [&] { united = count(union_shapes(holes_case)); });
    std::printf("union of 1152 fuzzed shapes: %.1f ms (%zu shapes, %zu holes, %.6g m2)\n",
                union_holes * 1e3, united.shapes, united.holes, united.area);

    // A band broken apart does not count as stroked.
    bool whole10k = band10k.shapes == 1 && band10k.holes == 0;
    bool whole20k = band20k.shapes == 1 && band20k.holes == 0;
    bench::goal("stroke_long_10000", whole10k ? stroke10k * 1e3 : 1e9, "ms", "<", 50);
    bench::goal("stroke_long_doubling", whole10k && whole20k ? stroke20k / stroke10k : 1e9, "x",
                "<=", 2.3);
    bench::goal("offset_ring_8000", grown.shapes == 1 ? offset8k * 1e3 : 1e9, "ms", "<", 100);
    bench::goal("union_polytree_case", union_holes * 1e3, "ms", "<", 1000);
    return 0;
}
