// The grounds layer of the plan: every ground filled in its material or kind colour, outlines,
// numbered badges on the pieces of a split ground, and with the Select tool a "+" badge in
// every empty region closed in by roads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/geometry/mod.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// The label point of a region that no ground and no building takes.
struct EmptyAreaMarker {
    std::uint64_t region = 0; // index in the ground regions
    double x = 0, y = 0;
    bool operator==(const EmptyAreaMarker &) const = default;
};

// Ground kind colours, opaque, in the order of velbase::GroundKind.
paint::Colour ground_kind_colour(velbase::GroundKind kind);

// Markers in region order: a region is empty when its label point lies in no ground piece of
// the last build and in no building.
std::vector<EmptyAreaMarker>
empty_area_markers(const velbase::geom::ShapeList &regions,
                   const std::vector<velbase::geom::GroundSurface> &pieces,
                   const velbase::MapDoc &doc);

// The first marker, in region order, within 13 points of the plan point.
std::optional<velbase::Vec2>
ground_marker_at(const velbase::MapDoc &doc, const velbase::geom::ShapeList &regions,
                 const std::vector<velbase::geom::GroundSurface> &pieces, const PlanTransform &view,
                 velbase::Vec2 p);

// The pieces of the last build, then the document's grounds that the build has not shown yet.
void paint_grounds(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                   const velbase::MapDoc &doc, const velbase::geom::ShapeList &regions,
                   const std::vector<velbase::geom::GroundSurface> &pieces, bool select_tool);

} // namespace velmark::viewport2d
