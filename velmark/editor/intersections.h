// The junction bookkeeping: where the roads cross, meet or overlap, kept current with the roads
// and junction styles of the edited map, and recomputed only when either of them changes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/graph.h"
#include "velbase/generate/roads/intersect.h"
#include "velmark/editor/editor.h"

namespace velmark::intersections {

// A merged crossing point without the indices of the crossings it was merged from.
struct JunctionPoint {
    std::optional<std::pair<velbase::Vec2, velbase::Vec2>> overlap;
    std::vector<std::uint64_t> roads; // ascending, without repeats
    velbase::Vec2 point;
    velbase::geom::CrossingKind kind = velbase::geom::CrossingKind::Cross;
    bool operator==(const JunctionPoint &) const = default;
};

// Every list empty at start; `polylines` and `junctions` are the copies the lists were made from.
struct Intersections {
    std::vector<velbase::Polyline> polylines;
    std::vector<velbase::JunctionStyle> junctions;
    std::vector<velbase::geom::Crossing> crossings;
    std::vector<JunctionPoint> junction_points;
    std::vector<velbase::geom::StripOverlap> strip_overlaps;
    velbase::geom::RoadGraph graph;
    std::vector<velbase::geom::RoundaboutRecord> junction_nodes;
    float ms = 0; // how long the last computation took
};

// Drops each point's crossing indices and keeps the rest, in order.
std::vector<JunctionPoint>
collect_merged_crossings(std::vector<velbase::geom::JunctionPoint> merged);

// Roads and styles equal to the copies, floats compared bit for bit: a NaN that stays in a road
// equals itself, so it does not make every frame look like an edit.
bool roads_unchanged(const std::vector<velbase::Polyline> &doc,
                     const std::vector<velbase::Polyline> &copy);
bool junction_styles_unchanged(const std::vector<velbase::JunctionStyle> &doc,
                               const std::vector<velbase::JunctionStyle> &copy);

// The per-frame step: recomputes every list when the document's roads or junction styles differ
// from the copies, else does nothing. Gives whether it recomputed.
bool update_intersections(Intersections &state, const editor::Editor &editor);

} // namespace velmark::intersections
