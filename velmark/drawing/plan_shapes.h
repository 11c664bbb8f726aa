// The plan's filled shapes: polygons and ring outlines, label points, and the building and
// water layers with their drafts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// Shapes (outer ring, then holes; world points) filled in one colour, without an outline.
void paint_polygon(paint::Painter &painter, const PlanTransform &view,
                   const std::vector<velbase::Shape> &shapes, paint::Colour fill);
void paint_ring_outlines(paint::Painter &painter, const PlanTransform &view,
                         const std::vector<velbase::Shape> &shapes, paint::Stroke stroke);

// The fills of the ground pieces, in the order given as (id, polygons): kept in the plan's cache
// and worked out again only for pieces whose polygons changed.
using GroundPieceRef = std::pair<std::uint64_t, const std::vector<velbase::Shape> *>;
const std::vector<GroundPlanShape> &ground_fills(const PlanState &plan,
                                                 const std::vector<GroundPieceRef> &pieces);

// Triangle corners in world metres, filled in one colour.
void paint_fill(paint::Painter &painter, const PlanTransform &view,
                const std::vector<velbase::Vec2> &fill, paint::Colour colour);

// The middle of the widest inside span over a few horizontal scan lines; none when no line
// crosses the rings.
std::optional<velbase::Vec2> label_point(const velbase::Shape &rings);

void paint_buildings(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                     const velbase::MapDoc &doc, ui::PlanTool tool,
                     std::span<const std::uint64_t> buildings_on_roads);
void paint_building_draft(paint::Painter &painter, const PlanTransform &view,
                          const PlanState &plan);
void paint_waters(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                  const velbase::MapDoc &doc);
void paint_water_draft(paint::Painter &painter, const PlanTransform &view, const PlanState &plan);

// A draft's points with the tool cursor after them when there is one.
std::vector<velbase::Vec2> draft_with_cursor(const std::vector<velbase::Vec2> &draft,
                                             const PlanState &plan);

} // namespace velmark::viewport2d
