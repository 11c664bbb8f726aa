// The tools column's table, looks and toolkit layer.
#include "velmark/shell/ui_tools.h"

#include <algorithm>

#include <imgui.h>

#include "velmark/paint/imgui_painter.h"
#include "velmark/kit/widgets.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_status.h"
#include "velmark/shell/ui_theme.h"

namespace velmark::ui {

namespace {

using paint::IconKind;
using paint::Pt;

const ToolInfo tools[tool_count] = {
    {"Select", "V", IconKind::Pointer,
     "Click things to edit them. Drag a corner to reshape, drag a body to move, drag a box to "
     "select several."},
    {"Road", "P", IconKind::Road,
     "Click points to draw a road or wall. Enter or double-click to finish."},
    {"Building", "B", IconKind::Building,
     "Click the corners of a building. Click the first corner again to finish."},
    {"Erase", "E", IconKind::Eraser, "Click a road, building or water to delete it."},
    {"Sculpt terrain", "T", IconKind::Terrain,
     "Press and drag to raise the land. Shift lowers it."},
    {"Scenery", "S", IconKind::Tree,
     "Paint trees, bushes and rocks over the land with a brush. Shift erases."},
    {"Lake or river", "W", IconKind::Water,
     "Click the corners of a lake, or the points of a river. The bed is dug into the land."},
    {"Pan", "H", IconKind::Move,
     "Drag to move the view. (The middle mouse button does this in any tool.)"},
};

constexpr paint::Colour current_fill = colour::bytes(0x1A, 0x26, 0x3C, 0x3C);
constexpr paint::Colour hover_fill = colour::opaque(0x282E3C);
constexpr float button_rounding = 9;
constexpr float icon_inset = 9;

} // namespace

const ToolInfo &tool_info(PlanTool tool) {
    return tools[std::size_t(tool)];
}

void paint_tool_button(paint::Painter &p, Pt min, PlanTool tool, bool current, bool hovered) {
    Pt max{min.x + tool_button_size, min.y + tool_button_size};
    paint::Colour icon = colour::weak_text;
    if (current) {
        p.rect(min, max, button_rounding, current_fill, {1.0f, colour::accent});
        p.rect({min.x - 6, min.y + 9}, {min.x - 3, max.y - 9}, 2, colour::accent, {});
        icon = colour::white;
    } else if (hovered) {
        p.rect(min, max, button_rounding, hover_fill, {});
        icon = colour::text;
    }
    paint::paint_icon(p, {min.x + icon_inset, min.y + icon_inset},
                      {max.x - icon_inset, max.y - icon_inset}, tool_info(tool).icon, icon);
}

void choose_tool(Layout &layout, viewport2d::PlanState &plan, PlanTool tool) {
    layout.tool = tool;
    plan.interior.reset();
}

namespace {

void tool_tooltip(const ToolInfo &info) {
    ImGui::SetNextWindowSize(ImVec2(tooltip_width, 0));
    ImGui::BeginTooltip();
    ImGui::PushFont(fonts().bold_title);
    ImGui::PushStyleColor(ImGuiCol_Text, paint::to_straight(colour::white));
    ImGui::TextUnformatted(info.name);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::SameLine();
    widgets::show_badge(colour::accent, info.key);
    ImGui::PushStyleColor(ImGuiCol_Text, paint::to_straight(colour::weak_text));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(info.hover);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::EndTooltip();
}

} // namespace

void tools_column(app::App &app) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
    float left = ImGui::GetWindowPos().x;
    float width = ImGui::GetWindowWidth();
    float content_x = ImGui::GetCursorPosX();
    float avail = ImGui::GetContentRegionAvail().x;
    paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
    for (std::size_t i = 0; i < column_order.size(); ++i) {
        if (std::find(group_starts.begin(), group_starts.end(), i) != group_starts.end()) {
            // The item spacing below the last button is the space of 4 above the line.
            float y = ImGui::GetCursorScreenPos().y;
            painter.line({left + 8, y}, {left + width - 8, y}, {1.0f, colour::border});
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 6);
        }
        PlanTool tool = column_order[i];
        ImGui::SetCursorPosX(content_x + std::max(0.f, (avail - tool_button_size) / 2));
        ImGui::PushID(int(tool));
        ImVec2 at = ImGui::GetCursorScreenPos();
        bool clicked = ImGui::InvisibleButton("tool", ImVec2(tool_button_size, tool_button_size));
        bool hovered = ImGui::IsItemHovered();
        paint_tool_button(painter, {at.x, at.y}, tool, app.layout.tool == tool, hovered);
        if (hovered)
            tool_tooltip(tool_info(tool));
        if (clicked)
            choose_tool(app.layout, app.plan, tool);
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

} // namespace velmark::ui
