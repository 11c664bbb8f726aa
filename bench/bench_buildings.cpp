// Building mesh speed: 500 and 1,000 generated three-storey buildings with interior walls,
// stairs, furniture and rooms under gable and hip roofs, built into one bucket list.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/timing.h"
#include "velbase/generate/buildings/building.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// Rectangles and L shapes 10 to 24 m across on a 40 m grid; every storey walled into rooms
// with a door each, a stair on the lower two, furniture, and labelled rooms.
std::vector<Building> town(int n, std::mt19937 &rng) {
    std::uniform_real_distribution<double> size(10, 24);
    std::vector<Building> out;
    int side = 1;
    while (side * side < n) {
        ++side;
    }
    for (int i = 0; i < n; ++i) {
        double x = 40.0 * (i % side), y = 40.0 * (i / side), w = size(rng), d = size(rng);
        Building b;
        b.id = static_cast<std::uint64_t>(i + 1);
        if (i % 3 == 0) {
            b.points = {{x, y},
                        {x + w, y},
                        {x + w, y + d / 2},
                        {x + w / 2, y + d / 2},
                        {x + w / 2, y + d},
                        {x, y + d}};
        } else {
            b.points = {{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}};
        }
        b.stories = 3;
        b.style = static_cast<BuildingStyle>(i % 4);
        b.roof = {i % 2 ? RoofShape::Gable : RoofShape::Hip, 30, 0.4, i % 4 == 1, 0, std::nullopt};
        ensure_floor_plans(b);
        for (std::size_t s = 0; s < 3; ++s) {
            FloorPlan &f = b.floors[s];
            f.walls = {{{x + 4, y}, {x + 4, y + d / 2}, {{OpeningKind::Door, 2, 0.9, 2.1, 0}}},
                       {{x, y + 4}, {x + 4, y + 4}, {{OpeningKind::Door, 2, 0.9, 2.1, 0}}}};
            f.rooms = {{{x + 2, y + 2}, "bath", FloorFinish::Tile, {}},
                       {{x + 2, y + 6},
                        "living",
                        FloorFinish::Wood,
                        {WallStyle::TwoTone, 0.5, std::nullopt, std::nullopt}}};
            f.furniture = {{FurnitureKind::Bed, {x + 7, y + 3}, 0, 1.6, 2},
                           {FurnitureKind::Table, {x + 7, y + 7}, 0.3, 1.2, 0.8},
                           {FurnitureKind::Chair, {x + 6, y + 8}, 0, 0.5, 0.5}};
            if (s < 2) {
                f.stairs = {{{x + 5, y + 1}, 0, 1, StairShape::Straight, false}};
            }
        }
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace

int main() {
    std::mt19937 rng(7);
    std::vector<Building> t500 = town(500, rng), t1000 = town(1000, rng);
    GroundLevelFn flat = [](const Building &) { return 0.0; };
    std::size_t sink = 0;
    auto build = [&](const std::vector<Building> &t) {
        for (const MeshBucket &b : build_buildings(t, flat, std::nullopt)) {
            sink += b.mesh.indices.size();
        }
    };
    // taken in turns, so that a busy moment of the machine hits both alike
    double s500 = 1e300, s1000 = 1e300;
    for (int round = 0; round < 5; ++round) {
        s500 = std::min(s500, bench::best_seconds(1, [&] { build(t500); }));
        s1000 = std::min(s1000, bench::best_seconds(1, [&] { build(t1000); }));
    }
    std::printf("500 buildings: %.1f ms\n", s500 * 1e3);
    std::printf("1000 buildings: %.1f ms\n", s1000 * 1e3);
    std::printf("(checksum %zu)\n", sink);
    bench::goal("buildings_500", s500 * 1e3, "ms", "<", 500);
    bench::goal("buildings_doubling", s1000 / s500, "x", "<=", 2.2);
    return 0;
}
