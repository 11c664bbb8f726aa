// Generated street grids for the benchmarks: square grids of 10-point roads with a footpath
// each side, one road in 16 bridged over its middle and one crossing in 7 a roundabout, and
// ground squares over their blocks.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench/mapgen.h"
#include "velbase/document/doc.h"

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

constexpr int kTunnelEvery = 16;  // one road in 16, half-way between the bridged ones, dips
constexpr int kTunnelOffset = 8;  // into a tunnel over its middle
constexpr double kUnderRamp = 60; // a short road crosses each west ramp this far in, 3.6 m up

// The street grid with structures along it: the bridged roads as before, tunnels on others,
// lamps both sides and trees on one side of every road, and an at-grade road under the west
// ramp of every bridge.
inline MapDoc structures_grid(int roads) {
    MapDoc doc = street_grid(roads);
    const std::vector<RoadsideProp> props = {{Side::Left, PropKind::Lamp, 40, -0.7},
                                             {Side::Right, PropKind::Lamp, 40, -0.7},
                                             {Side::Right, PropKind::Tree, 45, 2}};
    std::vector<Polyline> under;
    for (std::size_t r = 0; r < doc.polylines.size(); ++r) {
        Polyline &p = doc.polylines[r];
        p.profile.props = props;
        for (std::optional<Profile> &o : p.overrides)
            if (o)
                o->props = props;
        if (static_cast<int>(r) % kTunnelEvery == kTunnelOffset) {
            Profile sunk = p.profile;
            sunk.level = level::Tunnel{7};
            p.overrides.assign(kPointsPerRoad - 1, std::nullopt);
            p.overrides[4] = sunk;
        }
        if (static_cast<int>(r) % kBridgeEvery == 0) {
            // the bridged roads run east, their west ramp from the road's start up to point 4
            Vec2 a = p.points.front();
            Polyline q;
            q.profile = street();
            q.points = {{a.x + kUnderRamp, a.y - 30}, {a.x + kUnderRamp, a.y + 30}};
            under.push_back(std::move(q));
        }
    }
    for (Polyline &q : under) {
        q.id = doc.next_id++;
        doc.polylines.push_back(std::move(q));
    }
    return doc;
}

constexpr int kFlyoverEvery = 16; // one east road in 16 is crossed by a raised road

// The street grid with raised roads: every 16th east road (clear of the grid's own bridges) has a
// straight 10-point road on an 8 m deck crossing it diagonally inside its cell, clear of the north
// roads, so that each flyover passes over one road.
inline MapDoc street_grid_with_flyovers(int roads) {
    MapDoc doc = street_grid(roads);
    const int per_side = static_cast<int>(std::ceil(std::sqrt(roads / 2.0)));
    const double cell = kBlock * (kPointsPerRoad - 1);
    Profile deck = street();
    deck.level = level::Bridge{8};
    for (int k = 1; 2 * k < roads; k += kFlyoverEvery) {
        const double u0 = (k % per_side) * cell, v = (k / per_side) * cell;
        Polyline p;
        p.id = doc.next_id++;
        p.profile = deck;
        p.ramps = false;
        for (int i = 0; i < kPointsPerRoad; ++i) {
            double f = static_cast<double>(i) / (kPointsPerRoad - 1);
            p.points.push_back({u0 + 20 + f * (cell - 40), v - 60 + f * 120});
        }
        doc.polylines.push_back(std::move(p));
    }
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

// Houses of three storeys in the blocks of `street_grid(roads)`, four to a block, from the first
// block on.
inline void add_block_houses(MapDoc &doc, int roads, int count) {
    const double cell = kBlock * (kPointsPerRoad - 1);
    const int per_side = static_cast<int>(std::ceil(std::sqrt(roads / 2.0)));
    for (int b = 0; b < count; ++b) {
        const int block = b / 4, corner = b % 4;
        const double x = (block % per_side) * cell + 30 + (corner % 2) * 120;
        const double y = (block / per_side) * cell + 30 + (corner / 2) * 120;
        doc.buildings.push_back(three_storey_building(doc.next_id++, x, y, b % 4));
    }
}

} // namespace bench
