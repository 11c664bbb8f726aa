// The ground tool pieces the select tool uses: "Add ground" at a "+" badge.
#pragma once

#include "velbase/geometry/plane.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"

namespace velmark::ground_ui {

// "Add ground" of the plan's ground kind in the region around the point, which it selects;
// nothing where no region is or a ground already covers it.
void lay_ground(viewport2d::PlanState &plan, editor::Editor &editor, velbase::Vec2 p);

} // namespace velmark::ground_ui
