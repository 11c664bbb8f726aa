// The checks that warn without changing anything: roads passing over others with little room
// beneath, and raised decks that the graded land reaches; plus the box pair search they use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/land/grade.h"
#include "velbase/generate/roads/intersect.h"

namespace velbase::geom {

// Room a road needs beneath another, metres.
inline constexpr double kRequiredRoom = 4.5;

// One place where a road passes over another; `room` is from the upper deck's underside to the
// top of the lower road's highest strip.
struct LowClearance {
    std::uint64_t upper_road = 0;
    std::uint64_t upper_segment = 0;
    std::uint64_t lower_road = 0;
    std::uint64_t lower_segment = 0;
    Vec2 point;
    double room = 0;
    bool operator==(const LowClearance &) const = default;
};

// One level raised piece that the graded land comes up to; `rise` is ground minus underside.
struct BridgeInHill {
    Vec2 point;
    std::uint64_t road_id = 0;
    std::uint64_t segment = 0;
    double rise = 0;
    bool operator==(const BridgeInHill &) const = default;
};

// A plan box for the pair search, closed on every side.
struct PairBox {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
};

// Every pass-over of roads at different levels, tightest first (ties in road and segment
// order). `grading`, when given, is the document's grading index, made once for several uses.
std::vector<LowClearance> find_low_clearances(const MapDoc &doc, PairSearchStats *stats = nullptr,
                                              const GradingIndex *grading = nullptr);
// What the status line and the inspector warn about.
bool is_too_low(const LowClearance &c);
// At most one record per level raised piece, in road and piece order; empty on flat terrain.
std::vector<BridgeInHill> find_bridges_in_hills(const MapDoc &doc,
                                                const GradingIndex *grading = nullptr);
// Every pair (i, j), i < j, of boxes that overlap or touch, ascending; a box with a NaN side
// overlaps nothing.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
overlapping_box_pairs(const std::vector<PairBox> &boxes, PairSearchStats *stats = nullptr);

} // namespace velbase::geom
