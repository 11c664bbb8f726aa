// The plan's tool dispatcher and its drawing tools: road, building, erase and pan, with the
// snapping of drawn points. The tools are plain state machines over the plan state, the editor
// and the frame's input record; none of them calls the GUI toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::tools {

inline constexpr double angle_step_degrees = 15;
// Drafted points closer than this to the point before them are one point.
inline constexpr double merge_distance = 0.001;

// Snap marker kinds: those of the map snap, and "free" for a point taken as it is or locked.
namespace snap_kind {
inline constexpr std::uint8_t vertex = 0;
inline constexpr std::uint8_t on_road = 1;
inline constexpr std::uint8_t grid = 2;
inline constexpr std::uint8_t free = 3;
} // namespace snap_kind

// The per-frame housekeeping, then exactly one tool.
void run_plan_tool(viewport2d::PlanState &plan, editor::Editor &editor, ui::PlanTool tool,
                   const app::InputRecord &input, const ToolFrame &frame,
                   const SelectInputs &select = {});

// The pointer in world metres, while it is over the plan.
std::optional<velbase::Vec2> world_pointer(const app::InputRecord &input, const ToolFrame &frame);

// Clicks of the primary button made on the plan this frame, each with its count, in order.
std::vector<int> plan_clicks(const app::InputRecord &input, const ToolFrame &frame);

// ---- Snapping of drawn points ----

struct SnappedPoint {
    velbase::Vec2 point;
    std::uint8_t kind = snap_kind::free;
    bool operator==(const SnappedPoint &) const = default;
};

// Snapping is on and Alt does not hold it back.
bool snapping_applies(const viewport2d::PlanState &plan, Modifiers mods);
// The map snap: a road vertex, else a point on a road, within the snap radius, else the grid.
SnappedPoint snap_plan_point(const velbase::MapDoc &doc, const viewport2d::PlanState &plan,
                             velbase::Vec2 pointer, Modifiers mods, double scale);
// The direction from `from` locked to 15-degree steps, the length rounded to the grid when
// snapping applies.
SnappedPoint angle_locked_point(const viewport2d::PlanState &plan, velbase::Vec2 from,
                                velbase::Vec2 pointer, Modifiers mods);
// The point square to the last side a -> b, its distance from b rounded to the grid when
// snapping applies.
SnappedPoint right_angle_point(const viewport2d::PlanState &plan, velbase::Vec2 a, velbase::Vec2 b,
                               velbase::Vec2 pointer, Modifiers mods);

// Consecutive points closer than `merge_distance` to the last one kept are dropped.
std::vector<velbase::Vec2> merge_close_points(const std::vector<velbase::Vec2> &points);

// ---- Road tool ----

// The road the road tool makes of these points with the new-road settings (id not yet taken).
velbase::Polyline new_road(const viewport2d::NewRoadSettings &settings,
                           std::vector<velbase::Vec2> points);
void road_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                     const app::InputRecord &input, const ToolFrame &frame,
                     std::optional<velbase::Vec2> pointer);
// "Add polyline" of the draft; the draft is empty afterwards in every case.
void finish_road_draft(viewport2d::PlanState &plan, editor::Editor &editor);

// ---- Building tool ----

void building_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                         const app::InputRecord &input, const ToolFrame &frame,
                         std::optional<velbase::Vec2> pointer);
// "Add building" of the draft, which it selects; the draft is empty afterwards in every case.
void add_building(viewport2d::PlanState &plan, editor::Editor &editor);
// "Delete building" / "Delete water"; the selection is left alone, and a dug bed stays dug.
void delete_building(editor::Editor &editor, std::uint64_t id);
void delete_water(editor::Editor &editor, std::uint64_t id);

// ---- Erase tool ----

void erase_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                      const app::InputRecord &input, const ToolFrame &frame,
                      std::optional<velbase::Vec2> pointer);

} // namespace velmark::tools
