// The whole scene of road networks that are not grids: 45 rings crossed by 16 radials and twice
// that, 80 long roads all crossing, and 1,000 and 2,000 curved random roads, on flat land with
// markings. Each build timed whole and by stage, the sizes taken in turns.
// Usage: bench_road_shapes [runs] (3 when not given).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/road_shapes.h"
#include "bench/timing.h"
#include "velbase/scene/build.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// One road network with its best times so far. The times start at 1e300 so that the first
// measurement always replaces them.
struct Network {
    Network(const char *n, MapDoc d) : name(n), doc(std::move(d)) {}
    const char *name;
    MapDoc doc;
    double build = 1e300;
    double markings = 1e300;
    std::vector<BuildStageTime> stages;
};

// Builds the scene once and folds the times into the network's best. The scene is declared outside
// the timed lambda, so freeing it is not counted.
void measure(Network &s) {
    std::vector<BuildStageTime> stages;
    SceneBuild scene;
    const double t = bench::best_seconds(1, [&] {
        scene = build_scene(s.doc, std::nullopt, {0, &stages});
    });
    // The markings minimum is kept apart from the whole build's, so it may come from another round
    // and be lower than the markings line in the printed stages. It stays 1e300 if no stage has
    // this name.
    for (const BuildStageTime &st : stages)
        if (st.stage == "road markings")
            s.markings = std::min(s.markings, st.seconds);
    // Stages are replaced only together with the build time, so the printed list belongs to the
    // fastest build.
    if (t < s.build) {
        s.build = t;
        s.stages = stages;
    }
}

std::size_t points_of(const MapDoc &doc) {
    std::size_t n = 0;
    for (const Polyline &p : doc.polylines)
        n += p.points.size();
    return n;
}

} // namespace

int main(int argc, char **argv) {
    // Text that is not a number reads as 0 and is raised to 1, so each network is measured at
    // least once.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<Network> shapes;
    shapes.emplace_back("ring_radial", bench::ring_radial(45, 16));
    shapes.emplace_back("ring_radial twice", bench::ring_radial(90, 32));
    shapes.emplace_back("long_crossing", bench::long_crossing(40));
    shapes.emplace_back("organic_1000", bench::organic(1000));
    shapes.emplace_back("organic_2000", bench::organic(2000));
    // Rounds are the outer loop, so a slow spell of the machine is spread over the networks and
    // disturbs the doubling ratios less.
    for (int round = 0; round < runs; ++round)
        for (Network &s : shapes)
            measure(s);
    std::printf("threads: %u\n", build_thread_count({}));
    for (const Network &s : shapes) {
        std::printf("%s: %zu roads, %zu points: build_scene %.1f ms, markings %.1f ms\n", s.name,
                    s.doc.polylines.size(), points_of(s.doc), s.build * 1e3, s.markings * 1e3);
        for (const BuildStageTime &st : s.stages)
            std::printf("    %-28s %8.1f ms\n", std::string(st.stage).c_str(), st.seconds * 1e3);
    }
    // Bound by position to the order of the emplace_back calls above; adding a network before
    // these means shifting the indices.
    const Network &ring = shapes[0], &ring2 = shapes[1], &cross = shapes[2], &org = shapes[3],
                  &org2 = shapes[4];
    bench::goal("build_scene_ring_radial", ring.build * 1e3, "ms", "<", 500);
    bench::goal("build_scene_long_crossing", cross.build * 1e3, "ms", "<", 500);
    bench::goal("build_scene_organic_1000", org.build * 1e3, "ms", "<", 1000);
    bench::goal("markings_ring_radial", ring.markings * 1e3, "ms", "<", 100);
    // Twice the rings and twice the radials give four times the crossings, 45 x 16 = 720 against
    // 90 x 32 = 2880, so the limit is 4 plus 15 %. The organic pair only doubles its roads, hence
    // 2 plus 15 %.
    bench::goal("ring_radial_doubling", ring2.build / ring.build, "x", "<=", 4.6);
    bench::goal("organic_doubling", org2.build / org.build, "x", "<=", 2.3);
    return 0;
}
