// The main window's regions.
#include "velmark/editor/layout.h"

#include <algorithm>

namespace velmark::ui {

float default_plan_width(float available_width) {
    // A width of 1000 gives 420; 400 would give 168 and is raised to 200.
    return std::max(min_plan_width, 0.42f * available_width);
}

Regions layout_regions(Area window, float menu_height, float status_height, float plan_width) {
    Regions r;
    // What is still free; each region cuts its strip off and clamps it to this. In a window 1000
    // wide with a plan width of 420, tools end at 56, the inspector starts at 680, the plan ends
    // at 476 and the 3D view gets 476 to 680.
    Area rest = window;
    r.menu = {rest.x0, rest.y0, rest.x1, std::min(rest.y0 + menu_height, rest.y1)};
    rest.y0 = r.menu.y1;
    r.status = {rest.x0, std::max(rest.y1 - status_height, rest.y0), rest.x1, rest.y1};
    rest.y1 = r.status.y0;
    r.tools = {rest.x0, rest.y0, std::min(rest.x0 + tools_width, rest.x1), rest.y1};
    rest.x0 = r.tools.x1;
    r.inspector = {std::max(rest.x1 - inspector_width, rest.x0), rest.y0, rest.x1, rest.y1};
    rest.x1 = r.inspector.x0;
    r.plan = {rest.x0, rest.y0, std::min(rest.x0 + plan_width, rest.x1), rest.y1};
    rest.x0 = r.plan.x1;
    r.view3d = rest;
    return r;
}

} // namespace velmark::ui
