/*
 * Paints back to front: the background over the plan's rectangle, then the lines between each
 * road's points, then the draft on top. Points go through the view transform but line widths do
 * not scale with it. A road or draft with fewer than two points draws no line.
 */
#include "velmark/plan_paint.h"

#include "velmark/plan_transform.h"

namespace velmark::viewport2d {

// Until the full painter lands: the background, the roads' centre lines and the road draft.
void paint_plan_view(paint::Painter &painter, const PlanTransform &t, const PlanState &plan,
                     const editor::Editor &, ui::PlanTool, const intersections::Intersections &,
                     const rebuild::Rebuild &, const PlanRoads &roads) {
    painter.rect({t.rect.x0, t.rect.y0}, {t.rect.x1, t.rect.y1}, 0, 0xff1b1512, {});
    for (const PlanRoad &r : roads.roads)
        for (std::size_t i = 0; i + 1 < r.road->points.size(); ++i)
            painter.line(to_screen(t, r.road->points[i]), to_screen(t, r.road->points[i + 1]),
                         {6, 0xffb8b8b8});
    for (std::size_t i = 0; i + 1 < plan.road_draft.size(); ++i)
        painter.line(to_screen(t, plan.road_draft[i]), to_screen(t, plan.road_draft[i + 1]),
                     {2, 0xff60d0ff});
}

} // namespace velmark::viewport2d
