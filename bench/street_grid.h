// Generated street grids for the benchmarks: square grids of 10-point roads with a footpath
// each side, one road in 16 bridged over its middle and one crossing in 7 a roundabout, and
// ground squares over their blocks.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "velbase/doc.h"

namespace bench {

using namespace velbase;

constexpr double kBlock = 25;       // metres between the points of a road
constexpr int kPointsPerRoad = 10;  // so a road spans 9 blocks
constexpr int kBridgeEvery = 16;    // one road in 16 carries a bridge over its middle
constexpr int kRoundaboutEvery = 7; // one grid crossing in 7 is a roundabout

inline Profile street() {
    Profile p;
    p.strips = {{StripKind::Footpath, 1.8, 0.15, {}},
                {StripKind::LaneForward, 3.5, 0, {}},
                {StripKind::LaneBackward, 3.5, 0, {}},
                {StripKind::Footpath, 1.8, 0.15, {}}};
    return p;
}

// Half the roads run east, half north, each 10 points a block apart, on a square grid of
// road-long cells; the points wobble a little so that no road is perfectly straight.
inline MapDoc street_grid(int roads) {
    MapDoc doc = empty_map_document();
    const int per_side = static_cast<int>(std::ceil(std::sqrt(roads / 2.0)));
    const double cell = kBlock * (kPointsPerRoad - 1);
    std::uint64_t id = 1;
    for (int r = 0; r < roads; ++r) {
        const bool east = r % 2 == 0;
        const int k = r / 2;
        const double u0 = (k % per_side) * cell, v = (k / per_side) * cell;
        Polyline p;
        p.id = id++;
        p.profile = street();
        for (int i = 0; i < kPointsPerRoad; ++i) {
            double u = u0 + i * kBlock, w = v + (i % 2) * 0.4;
            p.points.push_back(east ? Vec2{u, w} : Vec2{w, u});
        }
        if (r % kBridgeEvery == 0) {
            Profile deck = p.profile;
            deck.level = level::Bridge{6};
            deck.edges = {{Side::Left, EdgeKind::Rail, 1, 0.3, {}},
                          {Side::Right, EdgeKind::Rail, 1, 0.3, {}}};
            p.overrides.assign(kPointsPerRoad - 1, std::nullopt);
            p.overrides[4] = deck;
        }
        doc.polylines.push_back(std::move(p));
        if (r % kRoundaboutEvery == 0)
            doc.junctions.push_back({{u0, v}, junction::Roundabout{8, 7, 0.3}});
    }
    doc.next_id = id;
    return doc;
}

// Attached squares of 120 m, each over one block of the grid and reaching into its roads, of
// all five kinds in turn.
inline void add_block_grounds(MapDoc &doc, int count) {
    const double cell = kBlock * (kPointsPerRoad - 1);
    for (int g = 0; g < count; ++g) {
        double cx = ((g * 7) % 20 + 0.5) * cell, cy = ((g * 3 + g / 20) % 20 + 0.5) * cell;
        Ground ground;
        ground.id = doc.next_id++;
        ground.kind = static_cast<GroundKind>(g % 5);
        ground.attached = true;
        ground.area = {
            {{{cx - 60, cy - 60}, {cx + 60, cy - 60}, {cx + 60, cy + 60}, {cx - 60, cy + 60}}}};
        doc.grounds.push_back(std::move(ground));
    }
}

} // namespace bench
