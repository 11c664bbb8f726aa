// The plan panel's toolkit layer: the region's rectangle, hover and drag, the painter on the
// region's draw list and the pointer shape; everything else is decided in plan_panel_frame.
#include <imgui.h>

#include <algorithm>

#include "velmark/paint/imgui_painter.h"
#include "velmark/panels/plan_view.h"
#include "velmark/plan/plan_paint.h"

namespace velmark::viewport2d {

namespace {

void show_cursor(PlanCursor cursor) {
    switch (cursor) {
    case PlanCursor::OpenHand:
    case PlanCursor::Pointing:
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        break;
    case PlanCursor::Grabbing: // the toolkit has no closed hand
    case PlanCursor::Move:
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        break;
    case PlanCursor::Arrow:
        break;
    }
}

} // namespace

void plan_view_panel(const PlanPanelState &state, app::InputRecord &input, bool modal_open) {
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // one region over the whole panel senses presses of every button and holds the drag
    ImGui::InvisibleButton("plan_region", {std::max(size.x, 1.0f), std::max(size.y, 1.0f)},
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    PlanRegion region{
        {min.x, min.y, min.x + size.x, min.y + size.y}, hovered, ImGui::IsItemActive()};
    paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
    PlanCursor cursor = plan_panel_frame(state, region, input, modal_open, painter);
    if (!modal_open)
        show_cursor(cursor);
    if (!modal_open && region.hovered && input.pointer) {
        paint::Pt at{float(input.pointer->first), float(input.pointer->second)};
        PlanTooltipTarget target =
            plan_tooltip_target(state.intersections, plan_transform(state.plan, region.rect), at);
        if (auto text = plan_tooltip_text(state.intersections, target))
            ImGui::SetTooltip("%s", text->c_str());
    }
}

} // namespace velmark::viewport2d
