// The tools column: eight painted square buttons in three groups, one per plan tool.
#pragma once

#include <array>
#include <cstdint>

#include "velmark/editor/plan_state.h"
#include "velmark/paint/icons.h"
#include "velmark/paint/painter.h"
#include "velmark/shell/ui.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

struct ToolInfo {
    const char *name;
    const char *key;
    paint::IconKind icon;
    const char *hover;
};
// In tool order.
const ToolInfo &tool_info(PlanTool tool);

// The buttons top to bottom, in three groups: Select, Pan; Road, Building, Lake or river;
// Sculpt terrain, Scenery, Erase. A line parts the groups before the positions in
// `group_starts`.
inline constexpr std::array<PlanTool, tool_count> column_order{
    PlanTool::Select, PlanTool::Pan,     PlanTool::Road,    PlanTool::Building,
    PlanTool::Water,  PlanTool::Terrain, PlanTool::Scenery, PlanTool::Erase};
inline constexpr std::array<std::size_t, 2> group_starts{2, 5};

inline constexpr float tool_button_size = 42;
inline constexpr float tooltip_width = 230;

// One button's look: the current tool, another one under the pointer, or any other.
void paint_tool_button(paint::Painter &painter, paint::Pt min, PlanTool tool, bool current,
                       bool hovered);

// A click on a tool's button: it becomes the tool and the plan leaves the building's interior.
void choose_tool(Layout &layout, viewport2d::PlanState &plan, PlanTool tool);

// The column's content, inside the "tools" region.
void tools_column(app::App &app);

} // namespace velmark::ui
