// Drawing the whole plan view once per frame, after the tools have run.
#pragma once

#include "velmark/editor.h"
#include "velmark/intersections.h"
#include "velmark/paint/painter.h"
#include "velmark/plan_roads.h"
#include "velmark/plan_state.h"
#include "velmark/rebuild.h"
#include "velmark/ui.h"

namespace velmark::viewport2d {

// Reads the document and the state objects and changes neither.
void paint_plan_view(paint::Painter &painter, const PlanTransform &transform, const PlanState &plan,
                     const editor::Editor &editor, ui::PlanTool tool,
                     const intersections::Intersections &intersections,
                     const rebuild::Rebuild &rebuild, const PlanRoads &roads);

} // namespace velmark::viewport2d
