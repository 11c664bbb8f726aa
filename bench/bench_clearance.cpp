// Clearance check speed on generated street grids of 1,000 and 2,000 roads with flyovers,
// measured side by side, and the time of the road markings on the 1,000-road grid.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/generate/roads/markings.h"
#include "velbase/generate/roads/stroke.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// This thread's own processor time, in seconds: on a machine shared with other work, a longer
// call is more often pre-empted, which wall-clock time would count against the larger map.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const int sizes[] = {1000, 2000};
    std::vector<MapDoc> maps;
    for (int n : sizes)
        maps.push_back(bench::street_grid_with_flyovers(n));

    std::size_t sink = 0, found[2] = {0, 0};
    std::vector<double> clearance_runs[2];
    PairSearchStats stats[2];
    // the sizes taken in turns, so that a busy moment of the machine hits them alike; the median
    // run of each, since the fastest runs of the smaller map are the ones its data stayed cached
    for (int round = 0; round < 60; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
            double t0 = cpu_now();
            found[i] = find_low_clearances(maps[i], &stats[i]).size();
            clearance_runs[i].push_back(cpu_now() - t0);
        }
    }
    const double clearance_s[2] = {median(clearance_runs[0]), median(clearance_runs[1])};

    // markings from the cut footprint lists, as the scene build hands them over
    RoadItemLists lists;
    for (const Polyline &road : maps[0].polylines)
        lists.push_back(stroke_roads(road));
    cut_roundabouts(lists, junction_specs(maps[0]));
    double markings_s = bench::best_seconds(3, [&] {
        for (const MeshBucket &b : build_road_markings(maps[0], lists))
            sink += b.mesh.indices.size();
    });

    for (std::size_t i = 0; i < maps.size(); ++i)
        std::printf("%d roads (%zu with flyovers): clearance check %.2f ms, %zu pass-overs, "
                    "%llu segments, %llu box pairs tested\n",
                    sizes[i], maps[i].polylines.size(), clearance_s[i] * 1e3, found[i],
                    static_cast<unsigned long long>(stats[i].segments),
                    static_cast<unsigned long long>(stats[i].pairs_tested));
    std::printf("markings on %d roads: %.1f ms (%zu indices)\n", sizes[0], markings_s * 1e3, sink);
    bench::goal("clearance_doubling", clearance_s[1] / clearance_s[0], "x", "<=", 2.3);
    return 0;
}
