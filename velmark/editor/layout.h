// The `Layout` state object with the plan tool it holds, and the regions of the main window: the
// rectangles the GUI pass places its windows in, worked out without the toolkit.
#pragma once

#include <cstdint>

namespace velmark::ui {

enum class PlanTool : std::uint8_t { Select, Road, Building, Erase, Terrain, Scenery, Water, Pan };
inline constexpr int tool_count = 8;

struct Layout {
    PlanTool tool = PlanTool::Road;
};

// A rectangle in GUI points: left, top, right, bottom.
struct Area {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool operator==(const Area &) const = default;
};

inline constexpr float tools_width = 56;
inline constexpr float inspector_width = 320;
inline constexpr float min_plan_width = 200;
inline constexpr float min_bar_height = 20;

// The plan view's width until the user drags its edge.
float default_plan_width(float available_width);

struct Regions {
    Area menu, status, tools, inspector, plan, view3d;
};
// The six regions of a window of that size, each taking its space from what the earlier ones
// left: menu (top), status (bottom), tools (left), inspector (right), plan (left of what
// remains); the 3D view has the rest, which may be empty but never negative.
Regions layout_regions(Area window, float menu_height, float status_height, float plan_width);

} // namespace velmark::ui
