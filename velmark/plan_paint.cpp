#include "velmark/plan_paint.h"

namespace velmark::viewport2d {

namespace {
paint::Pt screen_of(const PlanTransform &t, velbase::Vec2 p) {
    return {float((p.x - t.centre.x) * t.scale) + (t.rect.x0 + t.rect.x1) * 0.5f,
            float((p.y - t.centre.y) * t.scale) + (t.rect.y0 + t.rect.y1) * 0.5f};
}
} // namespace

// Until the full painter lands: the background, the roads' centre lines and the road draft.
void paint_plan_view(paint::Painter &painter, const PlanTransform &t, const PlanState &plan,
                     const editor::Editor &, ui::PlanTool, const intersections::Intersections &,
                     const rebuild::Rebuild &, const PlanRoads &roads) {
    painter.rect({t.rect.x0, t.rect.y0}, {t.rect.x1, t.rect.y1}, 0, 0xff1b1512, {});
    for (const PlanRoad &r : roads.roads)
        for (std::size_t i = 0; i + 1 < r.road->points.size(); ++i)
            painter.line(screen_of(t, r.road->points[i]), screen_of(t, r.road->points[i + 1]),
                         {6, 0xffb8b8b8});
    for (std::size_t i = 0; i + 1 < plan.road_draft.size(); ++i)
        painter.line(screen_of(t, plan.road_draft[i]), screen_of(t, plan.road_draft[i + 1]),
                     {2, 0xff60d0ff});
}

} // namespace velmark::viewport2d
