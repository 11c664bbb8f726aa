// Generated land for the benchmarks: rolling hills near the origin, lakes and rivers spread
// over 5 km, and attached grounds over the blocks of a street grid (bench/street_grid.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/street_grid.h"
#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"

namespace bench {

using namespace velbase;

constexpr int kReliefSide = 10; // 10 x 10 chunks of terrain
constexpr int kWaters = 50;     // half lakes, half rivers
constexpr int kGrounds = 200;   // attached squares over the street grid, of all five kinds

// Hills of up to 8 m over a 640 m square near the origin.
inline void add_relief(MapDoc &doc) {
    for (int row = 0; row < kReliefSide * chunk_side; ++row)
        for (int col = 0; col < kReliefSide * chunk_side; ++col)
            set_terrain_sample(doc.terrain, col, row,
                               static_cast<std::int16_t>(400 + 400 * std::sin(col * 0.06) *
                                                                   std::cos(row * 0.045)));
}

// Octagonal lakes of 30 m radius and three-point rivers 8 m wide, spread over 5 km.
inline void add_waters(MapDoc &doc) {
    for (int w = 0; w < kWaters; ++w) {
        double cx = std::fmod(w * 977.0, 5000.0), cy = std::fmod(w * 613.0 + 140, 5000.0);
        Water water;
        water.id = doc.next_id++;
        water.level = 1;
        if (w % 2 == 0) {
            std::vector<Vec2> ring;
            for (int i = 0; i < 8; ++i)
                ring.push_back(
                    {cx + 30 * std::cos(i * 0.785398), cy + 30 * std::sin(i * 0.785398)});
            water.shape = water_shape::Lake{ring};
        } else {
            water.shape = water_shape::River{
                {{cx, cy}, {cx + 70, cy + 40}, {cx + 150, cy + 20}}, 8, {2, 1.5, 1}};
        }
        doc.waters.push_back(std::move(water));
    }
}

} // namespace bench
