// The junction bookkeeping: the crossing search, merged points, strip overlaps, road graph and
// junction records, made afresh whenever the roads' revision moves.
#include "velmark/editor/intersections.h"

#include <chrono>
#include <cstdint>

namespace velmark::intersections {

using namespace velbase;

// Takes the list by value so that the overlap and road lists can be moved out instead of copied.
std::vector<JunctionPoint> collect_merged_crossings(std::vector<geom::JunctionPoint> merged) {
    std::vector<JunctionPoint> points;
    points.reserve(merged.size());
    for (geom::JunctionPoint &m : merged)
        points.push_back({std::move(m.overlap), std::move(m.roads), m.point, m.kind});
    return points;
}

bool update_intersections(Intersections &state, const editor::Editor &editor) {
    const MapDoc &doc = editor.doc;
    // A fresh state and a history both at revision 0 match, so the empty lists stand.
    if (state.roads_revision == editor.history.revisions.roads)
        return false;
    const auto started = std::chrono::steady_clock::now();
    // The order matters: the merging, overlaps and graph all read the crossings, and the junction
    // nodes read the graph.
    state.crossings = geom::find_crossings(doc.polylines);
    state.junction_points = collect_merged_crossings(geom::merge_crossing_points(state.crossings));
    state.strip_overlaps = geom::find_strip_overlaps(doc.polylines, state.crossings);
    state.graph = geom::build_road_graph(doc.polylines, state.crossings);
    state.junction_nodes = geom::select_junction_nodes(state.graph, doc);
    // Recorded only after every list is made, so a computation ended by an exception is tried
    // again on the next call.
    state.roads_revision = editor.history.revisions.roads;
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    state.ms = static_cast<float>(took.count());
    return true;
}

} // namespace velmark::intersections
