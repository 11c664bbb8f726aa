// The road network footprint: every road's items after the roundabout cuts, the merged outline
// of everything at ground level, and the road surfaces grouped by what they are made of.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/threads.h"
#include "velbase/geometry/tiles.h"

namespace velbase::geom {

// One list per road in document order, then the roundabout items when there are any. The roads
// are stroked through `for_each` when given (each into its own list), else one after another.
RoadItemLists road_pieces(const MapDoc &doc, const ForEachIndex &for_each = {});
// The same with the roundabouts `junction_specs` gives for the document, found already.
RoadItemLists road_pieces(const MapDoc &doc, const std::vector<RoundaboutRecord> &roundabouts,
                          const ForEachIndex &for_each = {});
// The union of every shape of every flat item at grade.
ShapeList collect_road_footprints(const RoadItemLists &lists);
// The union of one list's flat items at grade, as `collect_road_footprints` takes it.
ShapeList list_footprint(const std::vector<FootprintItem> &list);
// The union of the lists' footprints, as `collect_road_footprints` takes it: by tiles for a
// large network, each tile met before with the same pieces taken from `memo` when given; the
// same on any number of threads.
ShapeList unite_list_footprints(const ShapeList &footprints, TileMemo *memo = nullptr,
                                unsigned threads = 1);
// The merged at-grade footprint, then each building's cleaned outline on its own.
ShapeList road_footprint_polygons(const MapDoc &doc);
// The items of one key merged into one item each for meshing, ascending by height + level
// height; differently coloured twins and lanes against nearby
// footpaths and edges are cut so that no two groups cover one place. The same on any number of
// threads.
std::vector<FootprintItem> group_road_pieces(const RoadItemLists &lists, TileMemo *memo = nullptr,
                                             unsigned threads = 1);

// Ring a and ring b joined where b walks back over one run of a's edges: off that run the joined
// ring winds as the two together, so a union under the non-zero rule covers with it exactly what
// it covered with both, with fewer edges. None unless they share exactly one such run, or when a
// corner is not finite or repeats in b.
std::optional<Contour> join_along_shared_run(const Contour &a, const Contour &b);
// Consecutive shapes of the list merged without changing any winding: one-ring shapes joined
// wherever `join_along_shared_run` allows, and rings that the next shape walks back dropped from
// both. A merged shape's rings come in no set order: it is meant for the polygon operations.
ShapeList join_neighbouring_shapes(ShapeList shapes);

} // namespace velbase::geom
