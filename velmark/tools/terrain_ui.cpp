// The sculpt tool's stroke: start, a dab a frame while the button is held, end or cancel.
#include "velmark/tools/terrain_ui.h"

#include <algorithm>
#include <utility>

#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/plan/plan_input.h"

namespace velmark::terrain_ui {

using velbase::BrushMode;
using viewport2d::PlanState;

// The plan's brush byte and the terrain's brush mode number the modes alike.
static_assert(int(viewport2d::BrushMode::Raise) == int(BrushMode::Raise) &&
              int(viewport2d::BrushMode::Lower) == int(BrushMode::Lower) &&
              int(viewport2d::BrushMode::Smooth) == int(BrushMode::Smooth) &&
              int(viewport2d::BrushMode::Flatten) == int(BrushMode::Flatten));

BrushMode stroke_mode(viewport2d::BrushMode brush, bool shift) {
    auto mode = static_cast<BrushMode>(brush);
    if (shift && mode == BrushMode::Raise)
        return BrushMode::Lower;
    if (shift && mode == BrushMode::Lower)
        return BrushMode::Raise;
    return mode;
}

double dab_strength(BrushMode mode, double time_step, double strength) {
    if (mode == BrushMode::Smooth || mode == BrushMode::Flatten)
        return std::min(1.5 * time_step * strength, 1.0); // a blend: never past the target
    return time_step * strength;
}

void finish_terrain_stroke(PlanState &plan, editor::Editor &editor) {
    std::uint8_t mode = std::exchange(plan.stroke.mode, viewport2d::no_stroke);
    if (mode == viewport2d::no_stroke)
        return;
    velbase::prune_flat_chunks(editor.doc.terrain);
    // The heights are in the document already; a stroke that changed nothing records nothing.
    auto command = velbase::terrain_stroke_command(
        editor.doc, plan.stroke.start, velbase::brush_undo_label(static_cast<BrushMode>(mode)));
    plan.stroke.start.clear();
    if (command)
        velbase::push_undo(editor.history, std::move(command), editor.doc, plan.stroke.revisions);
}

void cancel_terrain_stroke(PlanState &plan, editor::Editor &editor) {
    if (plan.stroke.mode == viewport2d::no_stroke)
        return;
    velbase::cancel_terrain_stroke(editor.doc.terrain, plan.stroke.start);
    velbase::mark_changed(editor.history, velbase::land_parts);
    plan.stroke.start.clear();
    plan.stroke.mode = viewport2d::no_stroke;
}

void terrain_brush_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                         const tools::ToolFrame &frame, std::optional<velbase::Vec2> pointer) {
    plan.cursor = pointer;
    viewport2d::TerrainStrokeInput in =
        viewport2d::read_terrain_stroke_input(input, frame.frame_time);
    // Space or a pan of the view ends the stroke: the press belongs to the pan.
    if (frame.pan) {
        finish_terrain_stroke(plan, editor);
        return;
    }
    if (in.escape && plan.stroke.mode != viewport2d::no_stroke) {
        cancel_terrain_stroke(plan, editor);
        return;
    }
    bool started = false;
    if (in.pressed && frame.hovered && plan.stroke.mode == viewport2d::no_stroke && plan.cursor) {
        BrushMode mode = stroke_mode(plan.brush.mode, in.shift);
        plan.stroke.mode = static_cast<std::uint8_t>(mode);
        plan.stroke.target =
            velbase::terrain_height(editor.doc.terrain, plan.cursor->x, plan.cursor->y);
        plan.stroke.start.clear();
        plan.stroke.revisions = editor.history.revisions;
        started = true;
    }
    if (plan.stroke.mode == viewport2d::no_stroke)
        return;
    // A press released within its own frame still paints once. The frame loop polls without
    // waiting, so a held button keeps sculpting with the pointer still.
    if ((in.held || started) && plan.cursor) {
        auto mode = static_cast<BrushMode>(plan.stroke.mode);
        velbase::apply_terrain_brush(
            editor.doc.terrain, mode, plan.cursor->x, plan.cursor->y, plan.brush.radius,
            dab_strength(mode, in.dt, plan.brush.strength), plan.stroke.target, plan.stroke.start);
        velbase::mark_changed(editor.history, velbase::land_parts);
    }
    if (!in.held)
        finish_terrain_stroke(plan, editor);
}

} // namespace velmark::terrain_ui
