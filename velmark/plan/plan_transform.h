// World metres to plan screen points and back. The y axis is not flipped.
#pragma once

#include "velbase/geometry/plane.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// (world - centre) * scale in double, then to float, plus the rectangle's middle in float.
inline paint::Pt to_screen(const PlanTransform &t, velbase::Vec2 p) {
    float mx = (t.rect.x0 + t.rect.x1) * 0.5f, my = (t.rect.y0 + t.rect.y1) * 0.5f;
    return {float((p.x - t.centre.x) * t.scale) + mx, float((p.y - t.centre.y) * t.scale) + my};
}

inline velbase::Vec2 to_world(const PlanTransform &t, paint::Pt p) {
    float mx = (t.rect.x0 + t.rect.x1) * 0.5f, my = (t.rect.y0 + t.rect.y1) * 0.5f;
    return {t.centre.x + (double(p.x) - double(mx)) / t.scale,
            t.centre.y + (double(p.y) - double(my)) / t.scale};
}

} // namespace velmark::viewport2d
