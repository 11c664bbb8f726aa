// The sculpt tool: a brush stroke changes the terrain live with every dab and becomes one undo
// step when it ends; Escape puts every touched sample back.
#pragma once

#include <optional>

#include "velbase/document/terrain.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::terrain_ui {

// The mode a stroke starts in: Shift swaps raising and lowering.
velbase::BrushMode stroke_mode(viewport2d::BrushMode brush, bool shift);
// The strength of one dab over a time step (already capped): metres for raising and lowering,
// a blend factor of at most 1 for smoothing and flattening.
double dab_strength(velbase::BrushMode mode, double time_step, double strength);

// Once per frame while the sculpt tool is active.
void terrain_brush_input(viewport2d::PlanState &plan, editor::Editor &editor,
                         const app::InputRecord &input, const tools::ToolFrame &frame,
                         std::optional<velbase::Vec2> pointer);
// Ends the running stroke, if any, as one undo step labelled by its mode.
void finish_terrain_stroke(viewport2d::PlanState &plan, editor::Editor &editor);
// Drops the running stroke without an undo step, the touched samples restored.
void cancel_terrain_stroke(viewport2d::PlanState &plan, editor::Editor &editor);

} // namespace velmark::terrain_ui
