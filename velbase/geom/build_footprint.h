// The road network footprint: every road's items after the roundabout cuts, the merged outline
// of everything at ground level, and the road surfaces grouped by what they are made of.
#pragma once

#include <optional>
#include <vector>

#include "velbase/doc.h"
#include "velbase/geom/build_junctions.h"
#include "velbase/geom/elevation.h"
#include "velbase/geom/mesh.h"
#include "velbase/geom/mod.h"

namespace velbase::geom {

// Items of one key merged for meshing.
struct SurfaceGroup {
    ShapeList shapes;
    std::optional<SlopedPath> slope;
    std::optional<MaterialId> material;
    double height = 0;
    double level_height = 0;
    SurfaceKind kind = SurfaceKind::Road;
    bool operator==(const SurfaceGroup &) const = default;
};

// One list per road in document order, then the roundabout items when there are any.
RoadItemLists road_pieces(const MapDoc &doc);
// The union of every shape of every flat item at grade.
ShapeList collect_road_footprints(const RoadItemLists &lists);
// The union of one list's flat items at grade, as `collect_road_footprints` takes it.
ShapeList list_footprint(const std::vector<FootprintItem> &list);
// The merged at-grade footprint, then each building's cleaned outline on its own.
ShapeList road_footprint_polygons(const MapDoc &doc);
// Ascending by height + level height; differently coloured twins and lanes against nearby
// footpaths and edges are cut so that no two groups cover one place.
std::vector<SurfaceGroup> group_road_pieces(const RoadItemLists &lists);

} // namespace velbase::geom
