// Drawing the whole plan view once per frame, after the tools have run: background, relief,
// grid, grounds, roads, warnings, buildings, waters, junctions, the tool marks and the hint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "velbase/generate/roads/clearance.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/intersections.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/plan_roads.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/view3d/rebuild.h"

namespace velmark::viewport2d {

// The warnings of the last build that the plan shows as badges.
struct PlanWarnings {
    std::span<const velbase::geom::LowClearance> low_clearances;
    std::span<const velbase::geom::BridgeInHill> bridges_in_hills;
};

// Reads the document and the state objects and changes neither.
void paint_plan_view(paint::Painter &painter, const PlanTransform &transform, const PlanState &plan,
                     const editor::Editor &editor, ui::PlanTool tool,
                     const intersections::Intersections &intersections,
                     const rebuild::Rebuild &rebuild, const PlanRoads &roads,
                     const PlanWarnings &warnings = {});

// The grid step drawn: `grid_step` times 10 until a step spans at least 8 points; none when the
// step or the scale is not a positive finite number, or no such step exists.
std::optional<double> visible_grid_step(double grid_step, double scale);
void paint_grid(paint::Painter &painter, const PlanTransform &view, double grid_step);

// Chevrons pointing uphill along the sloped pieces of roads with per-segment cross-sections.
void paint_ramp_arrows(paint::Painter &painter, const PlanTransform &view,
                       const velbase::MapDoc &doc);
// Badges of low clearances and bridges in a hill near the plan rectangle.
void paint_warning_badges(paint::Painter &painter, const PlanTransform &view,
                          const PlanWarnings &warnings);

void paint_roundabouts(paint::Painter &painter, const PlanTransform &view,
                       const intersections::Intersections &intersections, velbase::Traffic traffic);
void paint_strip_overlaps(paint::Painter &painter, const PlanTransform &view,
                          const intersections::Intersections &intersections);
void paint_junction_points(paint::Painter &painter, const PlanTransform &view,
                           const PlanState &plan,
                           const intersections::Intersections &intersections);
void paint_junction_arms(paint::Painter &painter, const PlanTransform &view,
                         const intersections::Intersections &intersections);

// "Crossing of #3 × #7" and the meeting-point and overlap texts.
std::string crossing_label(const intersections::JunctionPoint &point);
std::string strip_overlap_label(const velbase::geom::StripOverlap &overlap);
// The tooltip's text for what lies under the pointer; none for nothing.
std::optional<std::string> plan_tooltip_text(const intersections::Intersections &intersections,
                                             const PlanTooltipTarget &target);

// The hint line of an outdoor tool.
std::string plan_hint(ui::PlanTool tool, bool has_draft, SceneryMode scenery);
// The hint line of the active interior tool, by whether points are being drawn.
std::string interior_hint(const InteriorState &interior);
void paint_caption_and_hint(paint::Painter &painter, const PlanTransform &view,
                            const std::string &hint);

} // namespace velmark::viewport2d
