// The grounds layer of the plan: the empty regions that roads close in, with their "+" badges.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/geometry/mod.h"
#include "velmark/editor/plan_state.h"

namespace velmark::viewport2d {

struct EmptyAreaMarker {
    std::uint64_t region = 0;
    double x = 0, y = 0;
    bool operator==(const EmptyAreaMarker &) const = default;
};

// The label point of every region that no ground piece and no building covers, in region order.
std::vector<EmptyAreaMarker> empty_area_markers(const velbase::geom::ShapeList &regions,
                                                const std::vector<velbase::geom::GroundSurface> &pieces,
                                                const velbase::MapDoc &doc);
// The first marker within the badge's pick radius of the point.
std::optional<velbase::Vec2> ground_marker_at(const velbase::MapDoc &doc,
                                              const velbase::geom::ShapeList &regions,
                                              const std::vector<velbase::geom::GroundSurface> &pieces,
                                              const PlanTransform &view, velbase::Vec2 p);

} // namespace velmark::viewport2d
