// One frame of the plan panel without the toolkit: the selection check, framing, pan, zoom,
// the tools and the painting, in that order, so that a test drives it with input records.
#include "velmark/panels/plan_view.h"

#include <algorithm>
#include <cmath>

#include "velbase/document/query.h"
#include "velbase/edit/commands.h"
#include "velmark/plan/plan_input.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/tools.h"

namespace velmark::viewport2d {

PlanCursor plan_panel_frame(const PlanPanelState &state, const PlanRegion &region,
                            app::InputRecord &input, bool modal_open, paint::Painter &painter) {
    PlanState &plan = state.plan;
    bool space = space_held(input);
    validate_selection(plan, state.editor.doc);
    if (plan.frame_request) {
        frame_plan_view(plan, region.rect, state.editor.doc.polylines);
        plan.frame_request = false;
    }
    PlanNavigation nav;
    if (!modal_open) {
        nav = navigate_plan(plan, region, input, state.layout.tool, space,
                            state.editor.doc.polylines);
        tools::run_plan_tool(plan, state.editor, state.layout.tool, input,
                             {plan_transform(plan, region.rect),
                              region.hovered,
                              {shift_held(input), alt_held(input), ctrl_held(input)},
                              space || nav.panned,
                              input.frame_time},
                             {&state.intersections.junction_points, &state.rebuild});
    }
    if (nav.cursor == PlanCursor::Arrow && plan.pointer_shape == SelectPointer::Hand)
        nav.cursor = PlanCursor::Pointing;
    else if (nav.cursor == PlanCursor::Arrow && plan.pointer_shape == SelectPointer::Move)
        nav.cursor = PlanCursor::Move;
    // after the tools, so a road made this frame is drawn and picked from the same list
    PlanRoads roads = plan_roads(state.editor.doc);
    paint_plan_view(painter, plan_transform(plan, region.rect), plan, state.editor,
                    state.layout.tool, state.intersections, state.rebuild, roads);
    return nav.cursor;
}

} // namespace velmark::viewport2d
