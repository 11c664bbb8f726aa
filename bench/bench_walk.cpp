// Walk mode on the generated street grid of 1,000 roads with 300 houses: the collision world's
// build from the scene's buckets, and one physics step at running speed in a long frame (the
// most sub-steps a frame can take) from walkers spread over the whole map.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/scene_map.h"
#include "bench/timing.h"
#include "velbase/scene/build.h"
#include "velbase/scene/walk.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr int kRoads = 1000;
constexpr int kSide = 24;           // walkers on a 24 x 24 lattice over the map
constexpr int kStepsPerWalker = 40; // each a 0.05 s frame at 7 m/s: four sub-steps

std::vector<MeshBucket> scene_buckets(const MapDoc &doc) {
    SceneBuild s = build_scene(doc, std::nullopt);
    std::vector<MeshBucket> all;
    for (auto *list :
         {&s.buckets, &s.terrain_buckets, &s.marking_buckets, &s.prop_buckets, &s.building_buckets})
        for (MeshBucket &b : *list)
            all.push_back(std::move(b));
    return all;
}

// Walkers standing on whatever is highest below 60 m on a lattice over the street grid.
std::vector<Walker> walkers_over(const WalkWorld &world, double extent) {
    std::vector<Walker> out;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            float x = float((i + 0.5) * extent / kSide), z = float((j + 0.5) * extent / kSide);
            if (auto h = ground_height_below(world, x, z, 60))
                out.push_back({{x, *h, z}, 0, true});
        }
    return out;
}

} // namespace

int main() {
    const MapDoc doc = bench::scene_map(kRoads);
    const std::vector<MeshBucket> buckets = scene_buckets(doc);
    // Each build goes into a fresh world; the one before is dropped off the clock.
    WalkWorld world;
    double build = 1e300;
    for (int run = 0; run < 5; ++run) {
        world = {};
        auto t0 = std::chrono::steady_clock::now();
        WalkWorld fresh = build_walk_world(buckets);
        build = std::min(
            build, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        world = std::move(fresh);
    }
    std::size_t listed = 0;
    for (const auto &[cell, list] : world.cells)
        listed += list.size();

    const int per_side = static_cast<int>(std::ceil(std::sqrt(kRoads / 2.0)));
    const double extent = per_side * bench::kBlock * (bench::kPointsPerRoad - 1);
    std::vector<Walker> walkers = walkers_over(world, extent);
    // Each walker runs its own way, so that walls, kerbs and steps are met from every side.
    double slowest = 0, total = 0;
    std::size_t steps = 0;
    for (int round = 0; round < 3; ++round) {
        double round_total = 0, round_slowest = 0;
        for (std::size_t k = 0; k < walkers.size(); ++k) {
            Walker w = walkers[k];
            const Vec2f v = walk_velocity(1, 0, float(k) * 0.7f, true);
            auto t0 = std::chrono::steady_clock::now();
            for (int s = 0; s < kStepsPerWalker; ++s)
                walk_move(world, w, v, s % 10 == 0, walk_max_time_step);
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            round_total += t;
            round_slowest = std::max(round_slowest, t / kStepsPerWalker);
        }
        if (round == 0 || round_total < total) {
            total = round_total;
            slowest = round_slowest;
        }
        steps = walkers.size() * kStepsPerWalker;
    }
    std::printf("%zu triangles (%zu in the large list), %zu cells holding %zu entries; %zu walkers "
                "of %d steps: mean %.1f us a step, slowest walker %.1f us a step\n",
                world.triangles.size(), world.large.size(), world.cells.size(), listed,
                walkers.size(), kStepsPerWalker, total / double(steps) * 1e6, slowest * 1e6);
    bench::goal("walk_world_build_1000", build * 1e3, "ms", "<", 300);
    bench::goal("walk_step_1000", slowest * 1e3, "ms", "<", 1);
    return 0;
}
