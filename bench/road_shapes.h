// Road networks that are not grids, for the benchmarks and the tests: nested ring roads crossed
// by radial ones, long straight roads all crossing at a shallow angle, and curved roads from a
// seeded random walk. Each on flat land with the street grid's two-lane cross-section.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "bench/street_grid.h"
#include "velbase/document/doc.h"

namespace bench {

using namespace velbase;

constexpr double kRingGap = 30;      // metres between neighbouring rings
constexpr double kShapeSpacing = 20; // metres between the points of rings and radials

inline Polyline shape_road(std::uint64_t id, std::vector<Vec2> points, bool closed = false) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.closed = closed;
    p.profile = street();
    return p;
}

// `rings` closed rings round the origin, radii 30 m apart from 30 m, and `radials` straight
// roads from the centre out to the outer ring, points about 20 m apart on both.
inline MapDoc ring_radial(int rings, int radials) {
    MapDoc doc = empty_map_document();
    std::uint64_t id = 1;
    const double two_pi = 2 * std::numbers::pi;
    for (int k = 1; k <= rings; ++k) {
        const double r = kRingGap * k;
        const int n = std::max(8, static_cast<int>(std::ceil(two_pi * r / kShapeSpacing)));
        std::vector<Vec2> points;
        for (int i = 0; i < n; ++i)
            points.push_back({r * std::cos(two_pi * i / n), r * std::sin(two_pi * i / n)});
        doc.polylines.push_back(shape_road(id++, std::move(points), true));
    }
    const double outer = kRingGap * rings;
    const int steps = static_cast<int>(std::ceil(outer / kShapeSpacing));
    for (int j = 0; j < radials; ++j) {
        // a half step turned, so that no radial runs through a ring's point
        const double a = two_pi * (j + 0.5) / radials;
        std::vector<Vec2> points;
        for (int i = 0; i <= steps; ++i) {
            const double r = outer * i / steps;
            points.push_back({r * std::cos(a), r * std::sin(a)});
        }
        doc.polylines.push_back(shape_road(id++, std::move(points)));
    }
    doc.next_id = id;
    return doc;
}

constexpr double kLongRoad = 1200;    // metres
constexpr double kLongSpacing = 25;   // metres between a long road's points
constexpr double kParallelGap = 15;   // metres between neighbouring roads of one direction
constexpr double kCrossingAngle = 30; // degrees between the two directions

// `per_direction` straight roads east and as many 30 degrees north of east, each 1.2 km long
// and centred on its crossings, so that every road of one direction crosses every road of the
// other.
inline MapDoc long_crossing(int per_direction) {
    MapDoc doc = empty_map_document();
    std::uint64_t id = 1;
    const double a = kCrossingAngle * std::numbers::pi / 180;
    const double s = std::sin(a), c = std::cos(a);
    const Vec2 dirs[2] = {{1, 0}, {c, s}};
    const int segments = static_cast<int>(std::round(kLongRoad / kLongSpacing));
    for (int d = 0; d < 2; ++d) {
        const Vec2 u = dirs[d], n{-u.y, u.x};
        for (int k = 0; k < per_direction; ++k) {
            const double off = (k - 0.5 * (per_direction - 1)) * kParallelGap;
            // along the road, where the middle of its crossings with the other direction lies
            const double mid = d == 0 ? off * c / s : -off * c / s;
            std::vector<Vec2> points;
            for (int i = 0; i <= segments; ++i) {
                const double t = mid - kLongRoad / 2 + kLongRoad * i / segments;
                points.push_back({n.x * off + u.x * t, n.y * off + u.y * t});
            }
            doc.polylines.push_back(shape_road(id++, std::move(points)));
        }
    }
    doc.next_id = id;
    return doc;
}

constexpr double kOrganicSide = 3000; // metres, for 1,000 roads
constexpr std::uint64_t kOrganicSeed = 20261228;

// `roads` curved roads of 3 to 12 points in a square of side 3 km * sqrt(roads / 1000): each
// starts at a random point and walks 30 to 80 m a step, turning gently, kept inside the square.
inline MapDoc organic(int roads, std::uint64_t seed = kOrganicSeed) {
    MapDoc doc = empty_map_document();
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double side = kOrganicSide * std::sqrt(roads / 1000.0);
    const double two_pi = 2 * std::numbers::pi, max_turn = 0.35; // radians a step
    std::uint64_t id = 1;
    for (int r = 0; r < roads; ++r) {
        const int n = 3 + static_cast<int>(unit(rng) * 10);
        Vec2 p{unit(rng) * side, unit(rng) * side};
        double heading = unit(rng) * two_pi, bend = (unit(rng) - 0.5) * max_turn;
        std::vector<Vec2> points{p};
        for (int i = 1; i < std::min(n, 12); ++i) {
            bend = std::clamp(bend + (unit(rng) - 0.5) * 0.2, -max_turn, max_turn);
            heading += bend;
            const double step = 30 + 50 * unit(rng);
            Vec2 q{p.x + step * std::cos(heading), p.y + step * std::sin(heading)};
            if (q.x < 0 || q.x > side || q.y < 0 || q.y > side) {
                heading += std::numbers::pi / 2; // turned back towards the inside
                q = {std::clamp(p.x + step * std::cos(heading), 0.0, side),
                     std::clamp(p.y + step * std::sin(heading), 0.0, side)};
            }
            points.push_back(q);
            p = q;
        }
        doc.polylines.push_back(shape_road(id++, std::move(points)));
    }
    doc.next_id = id;
    return doc;
}

} // namespace bench
