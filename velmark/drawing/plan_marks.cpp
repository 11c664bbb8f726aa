/*
 * Draws the editing marks that lie over the plan, reading the tool's state from PlanState without
 * changing it. World positions go through to_screen first, and the sizes of handles, rings and
 * snap marks are then added in screen units, so these keep their size at any zoom; the brush
 * circles are multiplied by view.scale instead. A mark whose state is absent or empty is left out,
 * so the caller need not test for it.
 */
#include "velmark/drawing/plan_marks.h"

#include "velmark/paint/icons.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/drawing/plan_road_paint.h"
#include "velmark/drawing/plan_shapes.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;
using velbase::Vec2;

void paint_handle(paint::Painter &painter, Pt at, float half, Colour fill) {
    painter.rect({at.x - half, at.y - half}, {at.x + half, at.y + half}, 1, fill,
                 {1.8f, colour::selected});
}

void paint_selected_vertices(paint::Painter &painter, const PlanTransform &view,
                             const PlanState &plan, const velbase::MapDoc &doc) {
    for (std::uint64_t id : plan.roads)
        for (const velbase::Polyline &road : doc.polylines) {
            if (road.id != id)
                continue;
            for (std::size_t i = 0; i < road.points.size(); ++i) {
                // The road id and the index must both match, so vertex 2 of one selected road is
                // not lit when vertex 2 of another is picked.
                bool picked = plan.vertex == RoadIndex{id, i};
                paint_handle(painter, to_screen(view, road.points[i]), picked ? 5.5f : 4.5f,
                             picked ? colour::mark : colour::vertex);
            }
            // The first road with this id ends the search, and an id that matches no road draws
            // nothing.
            break;
        }
}

void paint_road_draft(paint::Painter &painter, const PlanTransform &view, const PlanState &plan) {
    if (plan.road_draft.empty())
        return;
    std::vector<Vec2> points = draft_with_cursor(plan.road_draft, plan);
    // The fill has to follow the casing, and the dashed line both of them, since later shapes
    // cover earlier ones.
    paint_thick_polyline(painter, view, points, plan.new_road.width, 3, colour::draft_casing);
    paint_thick_polyline(painter, view, points, plan.new_road.width, 0, colour::draft_fill);
    if (points.size() > 1)
        painter.dashed_polyline(screen_points(view, points), {1.2f, colour::mark}, 6, 5);
    for (Vec2 q : plan.road_draft)
        painter.circle(to_screen(view, q), 4.5f, colour::mark, {});
}

void paint_crossing_preview(paint::Painter &painter, const PlanTransform &view,
                            const PlanState &plan) {
    for (Vec2 q : plan.crossing_preview) {
        Pt at = to_screen(view, q);
        painter.circle(at, 8.5f, 0, {2.0f, colour::mark});
        painter.circle(at, 2.5f, colour::mark, {});
    }
}

void paint_snap_marker(paint::Painter &painter, const PlanTransform &view, const PlanState &plan) {
    if (!plan.snap_marker || plan.snap_marker->kind == no_snap)
        return;
    const Pt p = to_screen(view, plan.snap_marker->point);
    const paint::Stroke stroke{1.6f, colour::mark};
    switch (plan.snap_marker->kind) {
    case 0: // a road vertex
        painter.rect({p.x - 7, p.y - 7}, {p.x + 7, p.y + 7}, 2, 0, stroke);
        break;
    case 1: { // a point on a road
        Pt diamond[4] = {
            {p.x, p.y - 7.5f}, {p.x + 7.5f, p.y}, {p.x, p.y + 7.5f}, {p.x - 7.5f, p.y}};
        painter.polyline(diamond, true, stroke);
        break;
    }
    default: // the grid, or free
        painter.line({p.x - 7, p.y}, {p.x + 7, p.y}, stroke);
        painter.line({p.x, p.y - 7}, {p.x, p.y + 7}, stroke);
        break;
    }
}

void paint_brush_cursor(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                        bool stroke_running) {
    if (!plan.cursor)
        return;
    // An alpha of 102 out of 255 leaves the inner circle at 40 percent.
    constexpr std::uint8_t inner_alpha = 102;
    Colour c = stroke_running ? colour::brush_stroke : colour::brush_idle;
    Pt at = to_screen(view, *plan.cursor);
    // The radius is in world units: 20 at a scale of 3 gives an outer circle of 60 and an inner
    // one of 30.
    float r = float(plan.brush.radius * view.scale);
    painter.circle(at, r, 0, {1.5f, c});
    painter.circle(at, r / 2, 0, {1.0f, paint::at_alpha(c, inner_alpha)});
}

// The box is already in screen coordinates, so no view is needed to place it.
void paint_selection_box(paint::Painter &painter, const PlanState &plan) {
    if (!plan.box_rect)
        return;
    const ScreenRect &b = *plan.box_rect;
    painter.rect({b.x0, b.y0}, {b.x1, b.y1}, 0, colour::box_fill, {1.0f, colour::selected});
}

} // namespace velmark::viewport2d
