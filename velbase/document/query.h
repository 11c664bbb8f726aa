// Document queries the tools, panels and commands share: junction pinning, segment overrides,
// the simple cross-section, runs of equal cross-sections, snapping, road bounds and presets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase {

// The simple view of a road's cross-section that the road panels edit.
struct SimpleCrossSection {
    double width = 0;  // sum of the strip widths
    double height = 0; // largest strip height, never below 0
    Join join = Join::Round;
    bool solid = false; // at least one strip, every one Solid
    bool operator==(const SimpleCrossSection &) const = default;
};

// A run of consecutive segments that share one effective cross-section.
struct ProfileRun {
    std::vector<Vec2> points;
    const Profile *profile = nullptr; // the road's own profile or one of its override entries
    std::uint64_t first_segment = 0;
    std::uint64_t last_segment = 0;
};

enum class SnapKind : std::uint8_t { Vertex, OnSegment, Grid, Free };

struct SnapResult {
    double x = 0;
    double y = 0;
    SnapKind kind = SnapKind::Free;
    bool operator==(const SnapResult &) const = default;
};

// Given a road id and a point (or segment) index; true excludes that candidate.
using SnapFilter = std::function<bool(std::uint64_t road, std::size_t index)>;

// Removes every style anchored within 2 m of (x, y), then anchors `kind` there unless it is
// none or Auto.
void set_junction_style_at(MapDoc &doc, double x, double y,
                           const std::optional<JunctionKind> &kind);

// Stores one segment's override, keeping the list empty or one entry per segment; a value
// equal to the road's own profile is stored as none.
void set_segment_override(Polyline &road, std::size_t segment, std::optional<Profile> value);

// Width positive and finite, height finite and not negative: a view the loader would accept.
bool simple_cross_section_acceptable(const SimpleCrossSection &simple);

// Applies a simple view to a copy of the segment's effective profile and stores it as the
// segment's override. A view that is not acceptable changes nothing.
void set_segment_cross_section(Polyline &road, std::size_t segment,
                               const SimpleCrossSection &simple);

SimpleCrossSection simple_cross_section(const Polyline &road);

// Writes a simple view back into the strips; edges, props and level stay. A view that is not
// acceptable changes nothing; gives whether the view was accepted.
bool set_simple_cross_section(Profile &profile, const SimpleCrossSection &simple);

// The road's segments grouped into runs of equal effective profiles; a loop starts at a
// boundary so that no run is cut at its seam. The runs point into `road`.
std::vector<ProfileRun> segment_profile_runs(const Polyline &road);

// Snaps a plan position to a road vertex, else a road segment, within `radius`, else to the
// grid when a step is given.
SnapResult snap_point(const MapDoc &doc, double x, double y, double radius,
                      std::optional<double> grid_step, const SnapFilter &exclude_vertex,
                      const SnapFilter &exclude_segment);

// Snaps the direction from `from` to `to` to multiples of `step_degrees`, and the length to
// multiples of `length_step` when one is given.
Vec2 snap_direction(Vec2 from, Vec2 to, double step_degrees, std::optional<double> length_step);

// Every point of every road, in document order, with half the road's widest cross-section.
std::vector<std::pair<Vec2, double>> road_point_radii(const MapDoc &doc);

// The plan box (minimum corner, maximum corner) of the road network; none without road points.
std::optional<std::pair<Vec2, Vec2>> sphere_bounds(const MapDoc &doc);

// Preset cross-sections offered by the road editor.
// The map moved by the offset: every point of its roads, junction styles, buildings with their
// floor plans, waters, grounds, scenery and terrain. The offset must be a whole number of
// terrain samples (2 m) on both axes, so that the terrain moves as it is.
void move_map(MapDoc &doc, Vec2 offset);

Profile street_profile(Dir first);
Profile divided_road_profile(Dir first, std::uint32_t lanes_per_side);
Profile walled_lane_profile();
Profile tree_lined_road_profile();

} // namespace velbase
