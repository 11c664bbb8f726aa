// The plan view's state object and the rules that keep it sound: the defaults, framing, the
// reset for a new map, the selection checked against the document, the layer and snap
// filters, pan and zoom, and the tooltip's target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/plan_hits.h"

namespace velmark::viewport2d {

inline constexpr double min_scale = 0.5; // screen points per metre
inline constexpr double max_scale = 500;
inline constexpr double frame_margin = 0.85; // share of the plan area the framed roads fill
inline constexpr double zoom_rate = 0.002;   // per point of wheel scroll

PlanState default_plan_state();

// The whole state back to its defaults except the user's settings: snapping, the view
// toggles, the layers, the scenery tool state, the new-road settings and the sculpt brush.
void reset_plan_state(PlanState &plan);

// Centres the view on the roads' points grown by half their widest cross-section and scales it
// so they fill the plan area; without a road point, puts the view back to its default. Touches
// nothing but the view. Gives whether some road had a point.
bool frame_view(PlanState &plan, ScreenRect rect, const std::vector<velbase::Polyline> &roads);
// Framing for a map just made current: frames, or resets the state when no road has a point.
void frame_plan_view(PlanState &plan, ScreenRect rect, const std::vector<velbase::Polyline> &roads);

// A new map drops everything that points into the old one and asks for a fresh framing.
void reset_for_new_document(PlanState &plan);

// A new selection of other items drops the roads and what is picked inside them: the vertex,
// the segment, the cross-section pick, and the ground.
void drop_road_picks(PlanState &plan);

// Drops selection entries, picks and hovers that no longer match the document, and lets the
// primary building or water follow a selection of exactly one building or water.
void validate_selection(PlanState &plan, const velbase::MapDoc &doc);

// The level filter the tools hand to the road hit test: every level, ground only (0), or
// everything but tunnels (>= 0). A bridge of height 0 or a tunnel of depth 0 is ground.
bool road_layer_filter(PlanLayers layers, double level_height);
LevelFilter layer_filter(PlanLayers layers);

// Snap filters of a vertex drag, true rejecting the candidate: the dragged vertex itself, and
// the two segments that run from and to it.
bool same_vertex(RoadIndex dragged, std::uint64_t road, std::size_t index);
velbase::SnapFilter skip_dragged_vertex(RoadIndex dragged);
velbase::SnapFilter skip_dragged_segments(RoadIndex dragged);

PlanTransform plan_transform(const PlanState &plan, ScreenRect rect);

// The plan region as the toolkit reports it this frame.
struct PlanRegion {
    ScreenRect rect;
    bool hovered = false; // the pointer is over the plan
    bool dragged = false; // a press that began on the plan is still held
};

// The pointer over the plan: the pan's hands, or the select tool's pointing hand and move shape.
enum class PlanCursor : std::uint8_t { Arrow, OpenHand, Grabbing, Pointing, Move };

struct PlanNavigation {
    bool panned = false;
    PlanCursor cursor = PlanCursor::Arrow;
};

// The wheel scroll of the frame in points; a wheel reports lines.
double wheel_points(const app::InputRecord &input);
// Zooms by exp(d * 0.002) within the scale limits, keeping the world point under `pointer`.
void zoom_at(PlanState &plan, ScreenRect rect, paint::Pt pointer, double d);
// Pan, wheel zoom and F: the view moves before the tools see the frame.
PlanNavigation navigate_plan(PlanState &plan, const PlanRegion &region,
                             const app::InputRecord &input, ui::PlanTool tool, bool space,
                             const std::vector<velbase::Polyline> &roads);

// What the plan's tooltip names this frame: the first junction point within 9 points of the
// pointer, else the first strip overlap within 9 points; neither when nothing is that near.
struct PlanTooltipTarget {
    std::optional<std::size_t> junction; // index into the junction points
    std::optional<std::size_t> overlap;  // index into the strip overlaps
    bool operator==(const PlanTooltipTarget &) const = default;
};
inline constexpr double tooltip_reach_px = 9;
PlanTooltipTarget plan_tooltip_target(const intersections::Intersections &intersections,
                                      const PlanTransform &transform, paint::Pt pointer);

} // namespace velmark::viewport2d
