// The junction bookkeeping: where the roads cross, meet or overlap, kept current with the roads
// and junction styles of the edited map, and recomputed only when their revision moves.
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

// Every list empty at start, as for the empty map a new history stands for.
struct Intersections {
    std::uint64_t roads_revision = 0; // of the roads and junction styles the lists were made from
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

// The per-frame step: recomputes every list when the revision of the document's roads (and
// junction styles) is not the one they were made from, else does nothing. Gives whether it
// recomputed.
bool update_intersections(Intersections &state, const editor::Editor &editor);

} // namespace velmark::intersections
