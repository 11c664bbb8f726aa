#include "velmark/plan_paint.h"

namespace velmark::viewport2d {

void paint_plan_view(paint::Painter &painter, const PlanTransform &t, const PlanState &,
                     const editor::Editor &, ui::PlanTool, const intersections::Intersections &,
                     const rebuild::Rebuild &, const PlanRoads &) {
    painter.rect({t.rect.x0, t.rect.y0}, {t.rect.x1, t.rect.y1}, 0, 0xff1b1512, {});
}

} // namespace velmark::viewport2d
