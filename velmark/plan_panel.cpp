// The plan panel's toolkit layer: the region's rectangle and hover, then the painting.
#include <imgui.h>

#include "velbase/commands.h"
#include "velbase/query.h"
#include "velmark/app/app.h"
#include "velmark/paint/imgui_painter.h"
#include "velmark/plan_paint.h"
#include "velmark/plan_transform.h"
#include "velmark/viewport2d.h"

namespace velmark::viewport2d {

namespace {

// Stands in for the tool dispatcher: clicks add road points, Enter or a double click makes
// the road, Escape drops it.
void stand_in_tools(app::App &app, app::InputRecord &input, const PlanTransform &t, bool hovered) {
    auto &plan = app.plan;
    if (app.layout.tool != ui::PlanTool::Road)
        return;
    // Escape is handled before the clicks, so a click in the same frame already starts the next
    // draft.
    if (app::key_pressed(input, app::key::Escape))
        plan.road_draft.clear();
    bool finish = app::key_pressed(input, app::key::Enter) || app::double_clicked(input, 0);
    // Only first clicks add a point. The second click of a double click finishes the road without
    // placing the same point twice.
    if (hovered)
        for (const app::Click &c : input.clicks)
            if (c.button == 0 && c.count == 1)
                plan.road_draft.push_back(to_world(t, {float(c.x), float(c.y)}));
    // Finishing with fewer than two points does nothing and keeps the draft, so the user can go on
    // clicking.
    if (!finish || plan.road_draft.size() < 2)
        return;
    velbase::Polyline road;
    road.points = std::move(plan.road_draft);
    road.profile = velbase::street_profile(velbase::Dir::Forward);
    // A moved-from vector has no promised content, so it is emptied explicitly before the next
    // road is drawn into it.
    plan.road_draft.clear();
    auto command = velbase::add_polyline_command(app.editor.doc, std::move(road));
    // There are three outcomes: an error is shown as a message, an empty command changes nothing,
    // and a real one is applied and put into the history.
    if (!command)
        files::set_message(app.files, command.error(), true);
    else if (*command)
        velbase::apply_and_push(app.editor.history, std::move(*command), app.editor.doc);
}

} // namespace

void plan_view_panel(app::App &app, app::InputRecord &input, bool modal_open) {
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    PlanTransform t{{min.x, min.y, min.x + size.x, min.y + size.y}, app.plan.centre,
                    app.plan.scale};
    bool hovered = ImGui::IsWindowHovered();
    if (!modal_open)
        stand_in_tools(app, input, t, hovered);
    // Built after the tools, since the entries point into the road list that a new road may
    // reallocate.
    PlanRoads roads = plan_roads(app.editor.doc);
    paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
    paint_plan_view(painter, t, app.plan, app.editor, app.layout.tool, app.intersections,
                    app.rebuild, roads);
}

} // namespace velmark::viewport2d
