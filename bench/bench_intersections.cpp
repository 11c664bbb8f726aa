// Junction bookkeeping speed on the generated street grid of 1,000 roads: the frame after a
// one-point edit, which recomputes everything, and an idle frame, which only compares revisions.
#include <cstdio>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velmark/editor/intersections.h"

using velmark::intersections::Intersections;
using velmark::intersections::update_intersections;

int main() {
    velmark::editor::Editor editor;
    velmark::editor::set_document(editor, bench::street_grid(1000));
    Intersections state;
    update_intersections(state, editor);

    std::size_t recomputed = 0;
    double nudge = 0.25;
    const double edit_s = bench::best_seconds(7, [&] {
        // each run moves the same point back or forth, so every run sees a real edit
        editor.doc.polylines[500].points[4].x += nudge;
        velbase::mark_changed(editor.history, velbase::road_parts);
        nudge = -nudge;
        recomputed += update_intersections(state, editor);
    });
    const double idle_s =
        bench::best_seconds(7, [&] { recomputed += update_intersections(state, editor); });

    std::printf("1000 roads: %zu crossings, %zu junction points, %zu strip overlaps, %zu nodes, "
                "%zu junction records\n",
                state.crossings.size(), state.junction_points.size(), state.strip_overlaps.size(),
                state.graph.size(), state.junction_nodes.size());
    std::printf("  after a one-point edit %.2f ms (stored %.2f ms), idle frame %.3f ms, "
                "%zu recomputes of 7 edits\n",
                edit_s * 1e3, static_cast<double>(state.ms), idle_s * 1e3, recomputed);

    bench::goal("junctions_1000", edit_s * 1e3, "ms", "<", 100);
    return 0;
}
