// The select tool: picking, box selection, the drags that move roads, vertices, buildings,
// corners and water points (written live, recorded as one step when released), the clipboard
// keys, deleting, inserting road points and entering a building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/props.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::tools {

// Once per frame while the select tool is active.
void select_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                       const app::InputRecord &input, const ToolFrame &frame,
                       std::optional<velbase::Vec2> pointer, const SelectInputs &select);
// Takes a pending drag back: the document gets what it held before the drag, with no step.
void cancel_drag(viewport2d::PlanState &plan, editor::Editor &editor);
// Records the pending drag as one step (a box selects); the slot is idle afterwards.
void finish_drag(viewport2d::PlanState &plan, editor::Editor &editor,
                 const viewport2d::PlanTransform &view, std::optional<paint::Pt> pointer);
// Delete on a road: the picked element, else the vertex, else the segment, else the roads.
void delete_road_part(viewport2d::PlanState &plan, editor::Editor &editor);

// The strip, edge item or roadside prop of the segment under the click.
std::optional<viewport2d::CrossSectionPick>
pick_cross_section_element(const velbase::MapDoc &doc,
                           const std::vector<velbase::geom::PlacedProp> &props, double scale,
                           velbase::Vec2 click, std::uint64_t road, std::size_t segment);

// "[" and "]": the previous or next segment of the one selected road, wrapping.
void step_segment(viewport2d::PlanState &plan, const velbase::MapDoc &doc, int step);
// Ctrl+A.
void select_everything(viewport2d::PlanState &plan, const velbase::MapDoc &doc);

// Snapshots of the selected items as they are now, in document order.
viewport2d::SavedShapes clone_selected_roads(const velbase::MapDoc &doc,
                                             const std::set<std::uint64_t> &ids);
viewport2d::SavedShapes clone_selected_buildings(const velbase::MapDoc &doc,
                                                 const std::set<std::uint64_t> &ids);
std::vector<velbase::Water> clone_selected_waters(const velbase::MapDoc &doc,
                                                  const std::set<std::uint64_t> &ids);
// Items with a point inside the box, bounds included.
std::vector<std::uint64_t> box_select_buildings(const velbase::MapDoc &doc, velbase::Vec2 min,
                                                velbase::Vec2 max);
std::vector<std::uint64_t> box_select_waters(const velbase::MapDoc &doc, velbase::Vec2 min,
                                             velbase::Vec2 max);

} // namespace velmark::tools
