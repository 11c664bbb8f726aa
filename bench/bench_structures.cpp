// The structure generators on the generated street grid of 1,000 roads with bridges, tunnels,
// roads under the bridges' ramps and roadside props, with the road markings and the clearance
// checks: each generator timed alone and all of them one after the other. The road chain they read
// (pieces, groups, footprint) is built outside the timing.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/doc.h"
#include "velbase/generate/roads/bridge.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/generate/roads/cutting.h"
#include "velbase/generate/roads/markings.h"
#include "velbase/generate/roads/props.h"
#include "velbase/generate/roads/ramps.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr int kRoads = 1000;
constexpr int kRounds = 5;

// What the structure generators read besides the document.
struct RoadChain {
    RoadItemLists pieces;
    std::vector<FootprintItem> groups;
    ShapeList at_grade;
};

// One timed generator; `run` returns the triangles (or pieces) it made, so nothing is optimised
// away and the output shows what was built.
struct Generator {
    std::string name;
    std::function<std::size_t()> run;
};

std::size_t triangle_count(const std::vector<MeshBucket> &buckets) {
    std::size_t n = 0;
    for (const MeshBucket &b : buckets)
        n += b.mesh.indices.size() / 3;
    return n;
}

// Every structure generator of the scene build, in its order; markings read the cut footprint
// lists as the scene hands them over.
std::vector<Generator> structure_generators(const MapDoc &doc, const RoadChain &chain) {
    return {
        {"cuttings and tunnels",
         [&] { return triangle_count(build_cuttings_and_tunnels(doc).buckets); }},
        {"ramps and underpasses",
         [&] {
             RampSurfaces r = ramp_surfaces(doc, chain.groups);
             return triangle_count(r.buckets) + r.underpasses.size();
         }},
        {"bridges", [&] { return triangle_count(build_bridges(doc, chain.at_grade, nullptr)); }},
        {"roadside props",
         [&] {
             PropPlacement placed = place_roadside_props(doc, chain.pieces);
             return triangle_count(street_prop_shapes(placed.props));
         }},
        {"road markings", [&] { return triangle_count(build_road_markings(doc, chain.pieces)); }},
        {"clearance checks",
         [&] { return find_low_clearances(doc).size() + find_bridges_in_hills(doc).size(); }},
    };
}

} // namespace

int main() {
    const MapDoc doc = bench::structures_grid(kRoads);
    RoadChain chain;
    chain.pieces = road_pieces(doc);
    chain.groups = group_road_pieces(chain.pieces);
    chain.at_grade = collect_road_footprints(chain.pieces);

    const std::vector<Generator> generators = structure_generators(doc, chain);
    std::vector<double> alone(generators.size(), 1e300);
    std::vector<std::size_t> made(generators.size(), 0);
    double together = 1e300;
    // alone and together taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < generators.size(); ++i)
            alone[i] =
                std::min(alone[i], bench::best_seconds(1, [&] { made[i] = generators[i].run(); }));
        together = std::min(together, bench::best_seconds(1, [&] {
                                for (const Generator &g : generators)
                                    g.run();
                            }));
    }
    std::printf("%d roads (%zu in the map):\n", kRoads, doc.polylines.size());
    for (std::size_t i = 0; i < generators.size(); ++i)
        std::printf("  %-22s %8.2f ms  (%zu made)\n", generators[i].name.c_str(), alone[i] * 1e3,
                    made[i]);
    std::printf("  %-22s %8.2f ms\n", "all together", together * 1e3);

    bench::goal("structures_1000", together * 1e3, "ms", "<", 400);
    return 0;
}
