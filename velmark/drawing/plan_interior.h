// The entered storey over the dimmed map: floor, rooms, floor openings, neighbouring storeys,
// walls with their doors and windows, stairs, columns, furniture, the tool's preview, labels
// and the header.
#pragma once

#include <array>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// Draws nothing without an entered building, when the building is gone or when the storey has
// no outline.
void paint_interior(paint::Painter &painter, const PlanTransform &t, const PlanState &plan,
                    const std::vector<velbase::Building> &buildings);
void paint_stairs_plan(paint::Painter &painter, const PlanTransform &t, const velbase::Stair &stair,
                       double storey_height, paint::Colour colour);
void paint_furniture(paint::Painter &painter, const PlanTransform &t, const velbase::Furniture &item,
                     paint::Colour colour, bool emphasised);
// The 11 points centre + radius (cos a u + sin a v) for a = i (pi/2) / 10.
std::array<paint::Pt, 11> quarter_arc_points(paint::Pt centre, paint::Pt u, paint::Pt v, float radius);

} // namespace velmark::viewport2d
