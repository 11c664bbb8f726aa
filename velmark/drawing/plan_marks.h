// The marks of the current tool over the plan: the selected roads' vertices, the road draft,
// the crossing preview, the snap marker, the sculpt brush and the selection box.
#pragma once

#include "velbase/document/doc.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// A corner handle of a selected item: a small square outlined in the selection colour.
void paint_handle(paint::Painter &painter, paint::Pt at, float half, paint::Colour fill);

void paint_selected_vertices(paint::Painter &painter, const PlanTransform &view,
                             const PlanState &plan, const velbase::MapDoc &doc);
void paint_road_draft(paint::Painter &painter, const PlanTransform &view, const PlanState &plan);
void paint_crossing_preview(paint::Painter &painter, const PlanTransform &view,
                            const PlanState &plan);
void paint_snap_marker(paint::Painter &painter, const PlanTransform &view, const PlanState &plan);
// `stroke_running`: a sculpt stroke is in progress.
void paint_brush_cursor(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                        bool stroke_running);
void paint_selection_box(paint::Painter &painter, const PlanState &plan);

} // namespace velmark::viewport2d
