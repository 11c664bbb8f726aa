// Cuttings, tunnels and roadside props on a generated street grid of 1,000 and 2,000 roads of
// 10 points (the larger one reaches the prop cap): one road in 8 dips into a tunnel under its
// middle, every road carries lamps on both sides and trees on one. The footprint the props keep off
// is built outside the timing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "velbase/doc.h"
#include "velbase/geom/cutting.h"
#include "velbase/geom/props.h"
#include "velbase/geom/stroke.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr double kBlock = 25;      // metres between the points of a road
constexpr int kPointsPerRoad = 10; // so a road spans 9 blocks
constexpr int kTunnelEvery = 8;    // one road in 8 runs through a tunnel at its middle

Profile street() {
    Profile p;
    p.strips = {{StripKind::Footpath, 1.8, 0.15, {}},
                {StripKind::LaneForward, 3.5, 0, {}},
                {StripKind::LaneBackward, 3.5, 0, {}},
                {StripKind::Footpath, 1.8, 0.15, {}}};
    p.props = {{Side::Left, PropKind::Lamp, 40, -0.7},
               {Side::Right, PropKind::Lamp, 40, -0.7},
               {Side::Right, PropKind::Tree, 45, 2}};
    return p;
}

// Half the roads run east, half north, on a square grid of road-long cells; the points wobble a
// little so that no road is perfectly straight.
MapDoc street_grid(int roads) {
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
        if (r % kTunnelEvery == 0) {
            Profile sunk = p.profile;
            sunk.level = level::Tunnel{7};
            p.overrides.assign(kPointsPerRoad - 1, std::nullopt);
            p.overrides[4] = sunk;
        }
        doc.polylines.push_back(std::move(p));
    }
    doc.next_id = id;
    return doc;
}

struct Sizes {
    std::size_t triangles = 0, props = 0, left_out = 0;
};

std::size_t triangle_count(const std::vector<MeshBucket> &buckets) {
    std::size_t n = 0;
    for (const MeshBucket &b : buckets)
        n += b.mesh.indices.size() / 3;
    return n;
}

} // namespace

int main() {
    const int sizes[] = {1000, 2000};
    std::vector<MapDoc> maps;
    std::vector<std::vector<std::vector<FootprintItem>>> footprints;
    for (int n : sizes) {
        maps.push_back(street_grid(n));
        std::vector<std::vector<FootprintItem>> f;
        for (const Polyline &road : maps.back().polylines)
            f.push_back(stroke_roads(road));
        footprints.push_back(std::move(f));
    }

    double cut_s[2] = {1e300, 1e300}, place_s[2] = {1e300, 1e300}, shape_s[2] = {1e300, 1e300};
    Sizes got[2];
    // the sizes taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
            CutsAndTunnels cuts;
            cut_s[i] = std::min(cut_s[i], bench::best_seconds(1, [&] {
                                    cuts = build_cuttings_and_tunnels(maps[i]);
                                }));
            PropPlacement placed;
            place_s[i] = std::min(place_s[i], bench::best_seconds(1, [&] {
                                      placed = place_roadside_props(maps[i], footprints[i]);
                                  }));
            // the result is freed outside the timing
            std::vector<MeshBucket> shapes;
            shape_s[i] = std::min(shape_s[i], bench::best_seconds(1, [&] {
                                      shapes = street_prop_shapes(placed.props);
                                  }));
            got[i] = {triangle_count(cuts.buckets) + triangle_count(shapes), placed.props.size(),
                      placed.left_out};
        }
    }
    for (std::size_t i = 0; i < maps.size(); ++i)
        std::printf("%d roads: cuttings and tunnels %.2f ms, prop placement %.2f ms (%zu placed, "
                    "%zu left out), prop shapes %.2f ms; %zu triangles\n",
                    sizes[i], cut_s[i] * 1e3, place_s[i] * 1e3, got[i].props, got[i].left_out,
                    shape_s[i] * 1e3, got[i].triangles);

    // these two generators' share of the structures built for 1,000 roads, which all together
    // must stay under 400 ms
    bench::goal("cuttings_1000", cut_s[0] * 1e3, "ms", "<", 400);
    bench::goal("props_1000", (place_s[0] + shape_s[0]) * 1e3, "ms", "<", 400);
    return 0;
}
