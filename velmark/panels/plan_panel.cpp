// The plan panel's toolkit layer: the region's rectangle, hover and drag, the painter on the
// region's draw list, the pointer shape and the ground-split overlay; everything else is
// decided in plan_panel_frame and the ground tool's functions.
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "velmark/paint/imgui_painter.h"
#include "velmark/panels/plan_view.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/tools/ground_ui.h"

namespace velmark::ground_ui {

void ground_split_popup(const viewport2d::ScreenRect &plan, editor::Editor &editor,
                        bool modal_open) {
    constexpr float padding = 4;
    const std::size_t count = ground_split_choices.size();
    // Three choices, for example, take three button widths, two gaps and 8 pixels of padding. The
    // count is unsigned, so the list must hold at least one entry or count - 1 wraps round.
    const ImVec2 size(float(count) * ground_split_button_width +
                          float(count - 1) * ground_split_button_gap + 2 * padding,
                      ground_split_button_height + 2 * padding);
    const paint::Pt anchor = ground_split_anchor(plan);
    // a child of the plan's window, so that clicks on the plan never raise the plan over it
    ImGui::SetCursorScreenPos({anchor.x - size.x, anchor.y});
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, ground_split_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {padding, padding});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ground_split_button_gap, 0});
    // A child window would otherwise use its own background colour. BeginChild reads the colour,
    // so it is popped straight after, while the style variables stay until the buttons are laid
    // out.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    const bool shown =
        ImGui::BeginChild("ground_split_tool", size, true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    if (shown) {
        // Taken before the buttons move the cursor; the painter needs this corner to draw over
        // their hit areas.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        std::optional<std::size_t> hovered, clicked;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                ImGui::SameLine();
            // The buttons share one label, so the index is what keeps their ids apart.
            ImGui::PushID(int(i));
            if (ImGui::InvisibleButton("policy",
                                       {ground_split_button_width, ground_split_button_height}))
                clicked = i;
            if (ImGui::IsItemHovered()) {
                hovered = i;
                const std::string_view hover = ground_split_choices[i].hover;
                // A string_view need not end in a null character, so the length is passed along.
                ImGui::SetTooltip("%.*s", int(hover.size()), hover.data());
            }
            ImGui::PopID();
        }
        // Under a modal the buttons still show, but a click is dropped. Choosing comes before
        // painting, so a policy changed here is drawn in the same frame.
        if (clicked && !modal_open)
            choose_ground_split(editor, ground_split_choices[*clicked].policy);
        paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
        ground_split_buttons(painter, {origin.x, origin.y}, editor.history.ground_split, hovered);
    }
    // EndChild is due even when BeginChild gave false, hence its place outside the branch.
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
}

} // namespace velmark::ground_ui

namespace velmark::viewport2d {

namespace {

// Arrow sets nothing because the toolkit goes back to the arrow at the start of each frame.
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
    // Without the flag, the region's own button would end the hover as soon as a press made it
    // active, in the middle of a drag.
    bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // one region over the whole panel senses presses of every button and holds the drag
    ImGui::InvisibleButton("plan_region", {std::max(size.x, 1.0f), std::max(size.y, 1.0f)},
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    // IsItemActive speaks of the last item, so no other item may come between the button and this
    // line. The rectangle keeps the real size: a panel 0 wide gets a 1 pixel button, which the
    // toolkit needs, but an empty rectangle.
    PlanRegion region{
        {min.x, min.y, min.x + size.x, min.y + size.y}, hovered, ImGui::IsItemActive()};
    paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
    PlanCursor cursor = plan_panel_frame(state, region, input, modal_open, painter);
    if (!modal_open)
        show_cursor(cursor);
    // Runs after plan_panel_frame, so the transform is built from the plan state as that call left
    // it.
    if (!modal_open && region.hovered && input.pointer) {
        paint::Pt at{float(input.pointer->first), float(input.pointer->second)};
        PlanTooltipTarget target =
            plan_tooltip_target(state.intersections, plan_transform(state.plan, region.rect), at);
        if (auto text = plan_tooltip_text(state.intersections, target))
            ImGui::SetTooltip("%s", text->c_str());
    }
    // Comes last because it moves the layout cursor, from which the region's rectangle was
    // measured.
    ground_ui::ground_split_popup(region.rect, state.editor, modal_open);
}

} // namespace velmark::viewport2d
