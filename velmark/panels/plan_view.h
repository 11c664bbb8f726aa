// The plan panel of every frame: the selection check, framing, pan and zoom, the tools and the
// painting over the state objects it shows, and the toolkit layer that places its region.
#pragma once

#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/intersections.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/view3d/rebuild.h"

namespace velmark::viewport2d {

// The state objects the plan panel reads and writes.
struct PlanPanelState {
    PlanState &plan;
    editor::Editor &editor;
    const ui::Layout &layout;
    const intersections::Intersections &intersections;
    const rebuild::Rebuild &rebuild;
};

// One frame of the plan panel after the toolkit has placed the region: checks the selection,
// frames on request, then (unless a modal window waits) pans, zooms and runs the tools, and
// always paints. Gives the pointer shape to show.
PlanCursor plan_panel_frame(const PlanPanelState &state, const PlanRegion &region,
                            app::InputRecord &input, bool modal_open, paint::Painter &painter);

// The content of the "plan_view" region, once per frame, inside the region's window.
// `modal_open`: a file dialog, prompt or material picker waits for an answer.
void plan_view_panel(const PlanPanelState &state, app::InputRecord &input, bool modal_open);

} // namespace velmark::viewport2d

namespace velmark::ground_ui {

// The ground-split overlay at the plan rectangle's top-right corner, drawn after the plan;
// while a modal window waits its buttons choose nothing.
void ground_split_popup(const viewport2d::ScreenRect &plan, editor::Editor &editor,
                        bool modal_open);

} // namespace velmark::ground_ui
