// Road network core speed on generated street grids of 500, 1000 and 2000 roads of 10 points,
// with a few bridges and roundabouts: each stage of the road chain timed over the whole map, and
// the whole chain from profiles to the grouped footprint.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/generate/roads/graph.h"
#include "velbase/generate/roads/intersect.h"
#include "velbase/generate/roads/stroke.h"

using namespace velbase;
using namespace velbase::geom;
using bench::street_grid;

namespace {

// Profiles and pieces of every road.
std::size_t profile_stage(const MapDoc &doc) {
    std::size_t n = 0;
    for (const Polyline &road : doc.polylines) {
        VerticalProfile vp = road_vertical_profile(road);
        n += split_spans_at_grade_breaks(road, vp).size();
    }
    return n;
}

// Footprint items of every road.
std::size_t stroke_stage(const MapDoc &doc) {
    std::size_t n = 0;
    for (const Polyline &road : doc.polylines)
        n += stroke_roads(road).size();
    return n;
}

// The junction stages on one map: crossings, junction points, strip overlaps, road graph.
struct JunctionTimes {
    double crossings = 1e300, junctions = 1e300, overlaps = 1e300, graph = 1e300;
    PairSearchStats overlap_stats;
    std::size_t crossing_count = 0, node_count = 0, overlap_count = 0;
};

void time_junction_stages(const MapDoc &doc, JunctionTimes &t, std::size_t &sink) {
    const std::vector<Polyline> &roads = doc.polylines;
    std::vector<Crossing> crossings;
    t.crossings =
        std::min(t.crossings, bench::best_seconds(1, [&] { crossings = find_crossings(roads); }));
    t.junctions =
        std::min(t.junctions,
                 bench::best_seconds(1, [&] { sink += merge_crossing_points(crossings).size(); }));
    std::vector<StripOverlap> overlaps;
    t.overlaps = std::min(t.overlaps, bench::best_seconds(1, [&] {
                              overlaps = find_strip_overlaps(roads, crossings, &t.overlap_stats);
                          }));
    RoadGraph graph;
    t.graph = std::min(t.graph,
                       bench::best_seconds(1, [&] { graph = build_road_graph(roads, crossings); }));
    t.crossing_count = crossings.size();
    t.node_count = graph.size();
    t.overlap_count = overlaps.size();
}

// The footprint stages on one map: roundabout records, the cuts, the merged outline and the
// surface groups, each timed on the results of the stages before it.
struct FootprintTimes {
    double specs = 1e300, cuts = 1e300, outline = 1e300, groups = 1e300;
    std::size_t roundabouts = 0, group_count = 0;
};

void time_footprint_stages(const MapDoc &doc, FootprintTimes &t, std::size_t &sink) {
    RoadItemLists strokes;
    for (const Polyline &road : doc.polylines)
        strokes.push_back(stroke_roads(road));
    std::vector<RoundaboutRecord> records;
    t.specs = std::min(t.specs, bench::best_seconds(1, [&] { records = junction_specs(doc); }));
    RoadItemLists lists;
    t.cuts = std::min(t.cuts, bench::best_seconds(1, [&] {
                          lists = strokes;
                          cut_roundabouts(lists, records);
                      }));
    t.outline = std::min(
        t.outline, bench::best_seconds(1, [&] { sink += collect_road_footprints(lists).size(); }));
    std::vector<FootprintItem> groups;
    t.groups =
        std::min(t.groups, bench::best_seconds(1, [&] { groups = group_road_pieces(lists); }));
    t.roundabouts = records.size();
    t.group_count = groups.size();
}

// The whole chain as the scene build runs it: profiles and pieces, strokes, crossings, the road
// graph, roundabout records and cuts, the merged outline and the surface groups.
std::size_t whole_chain(const MapDoc &doc) {
    std::size_t n = profile_stage(doc);
    RoadItemLists lists;
    lists.reserve(doc.polylines.size() + 1);
    for (const Polyline &road : doc.polylines)
        lists.push_back(stroke_roads(road));
    std::vector<Crossing> crossings = find_crossings(doc.polylines);
    RoadGraph graph = build_road_graph(doc.polylines, crossings);
    cut_roundabouts(lists, select_junction_nodes(graph, doc));
    n += collect_road_footprints(lists).size();
    n += group_road_pieces(lists).size();
    return n;
}

// Share of all segment pairs, in per cent, that the strip-overlap search tested.
double tested_share(const PairSearchStats &s) {
    double n = static_cast<double>(s.segments);
    return n < 2 ? 0 : 100.0 * static_cast<double>(s.pairs_tested) / (n * (n - 1) / 2);
}

} // namespace

int main() {
    const int sizes[] = {500, 1000, 2000};
    std::vector<MapDoc> maps;
    for (int n : sizes)
        maps.push_back(street_grid(n));

    std::size_t sink = 0;
    double profile_s[3], stroke_s[3];
    JunctionTimes junction_t[3];
    FootprintTimes footprint_t[3];
    double chain_s[3];
    std::fill(std::begin(chain_s), std::end(chain_s), 1e300);
    std::fill(std::begin(profile_s), std::end(profile_s), 1e300);
    std::fill(std::begin(stroke_s), std::end(stroke_s), 1e300);
    // the sizes taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
            profile_s[i] = std::min(
                profile_s[i], bench::best_seconds(1, [&] { sink += profile_stage(maps[i]); }));
            stroke_s[i] = std::min(stroke_s[i],
                                   bench::best_seconds(1, [&] { sink += stroke_stage(maps[i]); }));
            time_junction_stages(maps[i], junction_t[i], sink);
            time_footprint_stages(maps[i], footprint_t[i], sink);
            chain_s[i] =
                std::min(chain_s[i], bench::best_seconds(1, [&] { sink += whole_chain(maps[i]); }));
        }
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        std::printf("%d roads: profiles and pieces %.2f ms, strokes %.1f ms\n", sizes[i],
                    profile_s[i] * 1e3, stroke_s[i] * 1e3);
        const JunctionTimes &t = junction_t[i];
        std::printf("  crossings %.2f ms (%zu), junction points %.2f ms, strip overlaps %.2f ms "
                    "(%zu), road graph %.2f ms (%zu nodes)\n",
                    t.crossings * 1e3, t.crossing_count, t.junctions * 1e3, t.overlaps * 1e3,
                    t.overlap_count, t.graph * 1e3, t.node_count);
        std::printf("  strip-overlap search tested %llu segment pairs, %.3f %% of all\n",
                    static_cast<unsigned long long>(t.overlap_stats.pairs_tested),
                    tested_share(t.overlap_stats));
        const FootprintTimes &f = footprint_t[i];
        std::printf("  roundabout records %.2f ms (%zu), cuts %.2f ms, merged outline %.1f ms, "
                    "surface groups %.1f ms (%zu)\n",
                    f.specs * 1e3, f.roundabouts, f.cuts * 1e3, f.outline * 1e3, f.groups * 1e3,
                    f.group_count);
        std::printf("  whole chain %.1f ms\n", chain_s[i] * 1e3);
    }
    std::printf("(checksum %zu)\n", sink);

    // every road is profiled and stroked on its own, so twice the roads is twice the work
    bench::goal("profile_doubling", profile_s[2] / profile_s[1], "x", "<=", 2.3);
    bench::goal("stroke_doubling", stroke_s[2] / stroke_s[1], "x", "<=", 2.3);
    bench::goal("road_core_1000", chain_s[1] * 1e3, "ms", "<", 250);
    bench::goal("road_core_doubling", chain_s[2] / chain_s[1], "x", "<=", 2.3);
    bench::goal("overlap_pairs_tested", tested_share(junction_t[1].overlap_stats), "%", "<", 5);
    return 0;
}
