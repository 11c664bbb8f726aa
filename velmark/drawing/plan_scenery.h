// The scenery layer of the plan: every piece near the view as a disc in its kind's colour,
// the picked piece's ring and the scenery brush.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// Past this many pieces in view each is a dot, so a dense map still paints in time.
inline constexpr std::size_t scenery_full_discs = 12000;

// The plan disc's colour of a kind, opaque.
paint::Colour scenery_colour(velbase::SceneryKind kind);

// The pieces whose screen point lies inside the rectangle, edges included, in list order.
std::vector<std::pair<paint::Pt, velbase::Scenery>>
scenery_in_view(const std::vector<velbase::Scenery> &items, const PlanTransform &view,
                const ScreenRect &rect);

void paint_scenery(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                   const velbase::MapDoc &doc, bool tool_active);

} // namespace velmark::viewport2d
