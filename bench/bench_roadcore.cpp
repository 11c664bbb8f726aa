// Road network core speed on generated street grids of 500, 1000 and 2000 roads of 10 points
// with a few bridges and roundabouts: every stage of the road chain that exists, one by one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "velbase/doc.h"
#include "velbase/geom/elevation.h"
#include "velbase/geom/graph.h"
#include "velbase/geom/intersect.h"
#include "velbase/geom/stroke.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr double kBlock = 60;          // street spacing, metres
constexpr double kStep = kBlock / 3.0; // point spacing: a road of 10 points runs three blocks

// Streets every 60 m both ways, each street a chain of roads joined end to end, inner points
// shifted along the street by up to 0.3 m; every 25th road carries a 6.5 m bridge over three
// segments and every 40th street crossing is a roundabout.
MapDoc street_grid(int roads) {
    MapDoc doc = empty_map_document();
    int per_street = std::max(1, static_cast<int>(std::ceil(std::sqrt(roads / 6.0))));
    Profile street;
    street.strips = {{StripKind::Footpath, 2, 0.15, {}},
                     {StripKind::LaneForward, 3.5, 0, {}},
                     {StripKind::LaneBackward, 3.5, 0, {}},
                     {StripKind::Footpath, 2, 0.15, {}}};
    std::uint64_t id = 1;
    for (int line = 0; id <= static_cast<std::uint64_t>(roads); ++line) {
        bool across = line % 2 == 1;
        double offset = (line / 2) * kBlock;
        for (int k = 0; k < per_street && id <= static_cast<std::uint64_t>(roads); ++k) {
            Polyline p;
            p.id = id++;
            p.profile = street;
            for (int i = 0; i < 10; ++i) {
                double along = (k * 9 + i) * kStep;
                if (i != 0 && i != 9)
                    along += 0.3 * std::sin(along * 0.7 + offset);
                p.points.push_back(across ? Vec2{offset, along} : Vec2{along, offset});
            }
            if (p.id % 25 == 0) {
                p.overrides.assign(9, std::nullopt);
                for (int s = 3; s < 6; ++s) {
                    p.overrides[s] = street;
                    p.overrides[s]->level = level::Bridge{6.5};
                }
            }
            doc.polylines.push_back(std::move(p));
        }
    }
    for (int n = 0; n * 40 < roads; ++n) {
        double x = ((n * 7) % per_street) * 3 * kBlock, y = ((n * 3) % per_street) * 3 * kBlock;
        doc.junctions.push_back({{x, y}, junction::Roundabout{8, 7, 0.3}});
    }
    doc.next_id = id;
    return doc;
}

struct Stages {
    double profiles = 0, strokes = 0, crossings = 0, junctions = 0, overlaps = 0, graph = 0;
    PairSearchStats overlap_stats;
    std::size_t crossing_count = 0, overlap_count = 0, node_count = 0, checksum = 0;
};

Stages time_stages(const MapDoc &doc, int runs) {
    Stages st;
    const std::vector<Polyline> &roads = doc.polylines;
    std::size_t sink = 0;
    st.profiles = bench::best_seconds(runs, [&] {
        for (const Polyline &r : roads)
            sink += road_vertical_profile(r).profile_points.size();
    });
    st.strokes = bench::best_seconds(runs, [&] {
        for (const Polyline &r : roads)
            sink += stroke_roads(r).size();
    });
    std::vector<Crossing> crossings;
    st.crossings = bench::best_seconds(runs, [&] { crossings = find_crossings(roads); });
    st.junctions =
        bench::best_seconds(runs, [&] { sink += merge_crossing_points(crossings).size(); });
    std::vector<StripOverlap> overlaps;
    st.overlaps = bench::best_seconds(
        runs, [&] { overlaps = find_strip_overlaps(roads, crossings, &st.overlap_stats); });
    RoadGraph graph;
    st.graph = bench::best_seconds(runs, [&] { graph = build_road_graph(roads, crossings); });
    st.crossing_count = crossings.size();
    st.overlap_count = overlaps.size();
    st.node_count = graph.size();
    st.checksum = sink;
    return st;
}

} // namespace

int main() {
    double overlap_share_1000 = 100;
    std::size_t checksum = 0;
    for (int n : {500, 1000, 2000}) {
        MapDoc doc = street_grid(n);
        Stages st = time_stages(doc, 5);
        double segments = static_cast<double>(st.overlap_stats.segments);
        double share = 100.0 * static_cast<double>(st.overlap_stats.pairs_tested) /
                       (segments * (segments - 1) / 2);
        checksum += st.checksum;
        if (n == 1000)
            overlap_share_1000 = share;
        std::printf("%d roads (%zu crossings, %zu nodes, %zu strip overlaps):\n", n,
                    st.crossing_count, st.node_count, st.overlap_count);
        std::printf("  vertical profiles %.2f ms, strokes %.2f ms\n", st.profiles * 1e3,
                    st.strokes * 1e3);
        std::printf("  crossings %.2f ms, junction points %.2f ms, strip overlaps %.2f ms, road "
                    "graph %.2f ms\n",
                    st.crossings * 1e3, st.junctions * 1e3, st.overlaps * 1e3, st.graph * 1e3);
        std::printf("  overlap search tested %llu of %.0f segment pairs (%.3f %%)\n",
                    static_cast<unsigned long long>(st.overlap_stats.pairs_tested),
                    segments * (segments - 1) / 2, share);
    }
    std::printf("(checksum %zu)\n", checksum);
    bench::goal("overlap_pairs_tested", overlap_share_1000, "%", "<", 5);
    return 0;
}
