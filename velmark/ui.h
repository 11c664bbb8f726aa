// The main window's GUI pass: the `Layout` state object, the regions of the window and the 3D
// view's rectangle, and the pass itself. Shortcuts, menus, the status bar, the tools column and
// the theme have their own headers (ui_*.h).
#pragma once

#include <cstdint>

#include "velmark/app/input.h"
#include "velmark/view3d.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

enum class PlanTool : std::uint8_t { Select, Road, Building, Erase, Terrain, Scenery, Water, Pan };
inline constexpr int tool_count = 8;

struct Layout {
    PlanTool tool = PlanTool::Road;
};

// [SECTION] Regions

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

// The camera's viewport in physical pixels from the 3D view's area in points, `scale` pixels
// a point, inside a window of `width` x `height` pixels; never empty.
view3d::Viewport viewport_from_area(const Area &area, float scale, int width, int height);

// A file dialog or prompt is open, or a material picker waits: the File menu, the inspector
// and the shortcuts are off, and the plan view is told.
bool modal_open(const app::App &app);

// The prompts' fixed geometry, so that a click lands on a button wherever the text wraps.
inline constexpr float prompt_width = 480;
inline constexpr float prompt_height = 140;
inline constexpr float prompt_button_width = 140;
inline constexpr float prompt_button_height = 26;
inline constexpr float prompt_padding = 12;

inline constexpr const char *help_line =
    "3D: hold right mouse + WASD move · Q/E down/up · Shift faster · Wheel zoom · F frame";

// The GUI pass of one frame. Needs a GUI frame in progress.
void layout_system(app::App &app, app::InputRecord &input);

} // namespace velmark::ui
