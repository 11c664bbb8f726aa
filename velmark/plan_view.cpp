// One frame of the plan panel without the toolkit: the selection check, framing, pan, zoom,
// the tools and the painting, in that order, so that a test drives it with input records.
#include <algorithm>
#include <cmath>

#include "velbase/document/query.h"
#include "velbase/edit/commands.h"
#include "velmark/app/app.h"
#include "velmark/plan_input.h"
#include "velmark/plan_paint.h"
#include "velmark/plan_transform.h"
#include "velmark/tools.h"
#include "velmark/viewport2d.h"

namespace velmark::viewport2d {

namespace {

// A wheel notch scrolls this many points, as a touchpad would for the same turn.
constexpr double wheel_points_per_line = 40;

paint::Pt rect_middle(ScreenRect r) {
    return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

// Empty when the frame has no pointer position, in which case the wheel is ignored, since a zoom
// needs a point to hold still.
std::optional<paint::Pt> pointer_of(const app::InputRecord &input) {
    if (!input.pointer)
        return std::nullopt;
    return paint::Pt{float(input.pointer->first), float(input.pointer->second)};
}

} // namespace

// Brings both kinds of scroll to one unit: 3 lines count as 120 points, and a pixel scroll of 120
// counts the same.
double wheel_points(const app::InputRecord &input) {
    return input.wheel_in_pixels ? input.wheel : input.wheel * wheel_points_per_line;
}

// The scale grows by a factor rather than a step, so scrolling by d and then by -d returns to the
// old scale, apart from rounding, unless a limit was hit between.
void zoom_at(PlanState &plan, ScreenRect rect, paint::Pt pointer, double d) {
    if (d == 0 || !std::isfinite(d))
        return;
    double old_scale = plan.scale;
    double new_scale = std::clamp(old_scale * std::exp(d * zoom_rate), min_scale, max_scale);
    if (new_scale == old_scale)
        return; // at a limit: the view stays exactly where it was
    paint::Pt m = rect_middle(rect);
    // The offset is taken from the rectangle's middle because that is where the centre is drawn.
    // With the pointer exactly there both offsets are 0 and only the scale changes.
    double ox = double(pointer.x) - m.x, oy = double(pointer.y) - m.y;
    plan.centre = {plan.centre.x + ox / old_scale - ox / new_scale,
                   plan.centre.y + oy / old_scale - oy / new_scale};
    plan.scale = new_scale;
}

PlanNavigation navigate_plan(PlanState &plan, const PlanRegion &region,
                             const app::InputRecord &input, ui::PlanTool tool, bool space,
                             const std::vector<velbase::Polyline> &roads) {
    PlanNavigation nav;
    bool hand_tool = tool == ui::PlanTool::Pan || space;
    // The drag must have begun on the plan, so a button pressed elsewhere and moved over it does
    // not pan.
    bool panning = region.dragged && (pointer_button_state(input, middle_button) ||
                                      (pointer_button_state(input, primary_button) && hand_tool));
    if (panning) {
        // Motion is in screen points and the centre in metres, hence the division. It uses the
        // scale from before this frame's zoom.
        plan.centre = {plan.centre.x - input.motion.first / plan.scale,
                       plan.centre.y - input.motion.second / plan.scale};
        nav.panned = true;
        nav.cursor = PlanCursor::Grabbing;
    } else if (hand_tool && region.hovered) {
        nav.cursor = PlanCursor::OpenHand;
    }
    std::optional<paint::Pt> pointer = pointer_of(input);
    // Here hover does count: a wheel turned over another panel must not zoom the plan.
    if (region.hovered && pointer)
        zoom_at(plan, region.rect, *pointer, wheel_points(input));
    if (region.hovered && app::key_pressed(input, app::key::F))
        frame_view(plan, region.rect, roads); // the view only: the selection and edits stay
    return nav;
}

// At most one of the two indices is set, as the search returns at its first hit. The indices are
// only good for the lists they were found in.
PlanTooltipTarget plan_tooltip_target(const intersections::Intersections &intersections,
                                      const PlanTransform &transform, paint::Pt pointer) {
    auto near = [&](velbase::Vec2 world) {
        paint::Pt s = to_screen(transform, world);
        return std::hypot(double(s.x) - pointer.x, double(s.y) - pointer.y) <= tooltip_reach_px;
    };
    const auto &points = intersections.junction_points;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (near(points[i].point))
            return {i, std::nullopt};
    const auto &overlaps = intersections.strip_overlaps;
    for (std::size_t i = 0; i < overlaps.size(); ++i)
        if (near(overlaps[i].point))
            return {std::nullopt, i};
    return {};
}

// Runs one panel frame from checked state to painting. While a modal is open the selection check,
// a requested framing and the painting still happen, but no navigation or tool sees the input, and
// the cursor stays the arrow.
PlanCursor plan_panel_frame(app::App &app, const PlanRegion &region, app::InputRecord &input,
                            bool modal_open, paint::Painter &painter) {
    PlanState &plan = app.plan;
    bool space = space_held(input);
    // Done before anything else reads the selection, so the tools do not start from ids or indices
    // that the last edit removed.
    validate_selection(plan, app.editor.doc);
    // Framing needs the panel's rectangle, so a new map only leaves a request that is met here.
    // The flag is cleared after the call, because framing may replace the whole state.
    if (plan.frame_request) {
        frame_plan_view(plan, region.rect, app.editor.doc.polylines);
        plan.frame_request = false;
    }
    PlanNavigation nav;
    if (!modal_open) {
        // The view moves before the tools run, and the transform they get is made afterwards, so a
        // click lands on the world point the user sees.
        nav = navigate_plan(plan, region, input, app.layout.tool, space, app.editor.doc.polylines);
        tools::run_plan_tool(plan, app.editor, app.layout.tool, input,
                             {plan_transform(plan, region.rect),
                              region.hovered,
                              {shift_held(input), alt_held(input), ctrl_held(input)},
                              space || nav.panned,
                              input.frame_time},
                             {&app.intersections.junction_points, &app.rebuild});
    }
    // after the tools, so a road made this frame is drawn and picked from the same list
    PlanRoads roads = plan_roads(app.editor.doc);
    // The transform is made anew rather than reused from the tools' call, so the painting shows
    // the view as it stands at the end of the frame.
    paint_plan_view(painter, plan_transform(plan, region.rect), plan, app.editor, app.layout.tool,
                    app.intersections, app.rebuild, roads);
    return nav.cursor;
}

} // namespace velmark::viewport2d
