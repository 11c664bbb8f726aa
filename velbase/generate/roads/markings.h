// Road markings: centre, divider and edge lines, dashes and direction arrows laid out per road
// piece, cut where a road of at least the same width crosses, and the roundabouts' rings and
// circulating arrows; meshed as thin paint caps above their surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One painted line along a cross-section; `offset` is towards the normal (-dy, dx).
struct LineSpec {
    double offset = 0;
    double width = 0;
    double height = 0; // of the strip the paint lies on
    SurfaceKind paint = SurfaceKind::Paint;
    bool solid = false;
    bool operator==(const LineSpec &) const = default;
};

// A 3 m arrow on its axis from `tail` through `centre` to `tip`.
struct LaneArrow {
    Vec2 tail;
    Vec2 centre;
    Vec2 tip;
    Shape shape; // one contour of 7 points
    bool operator==(const LaneArrow &) const = default;
};

// A road that gets markings, with what the junction priority compares.
struct MarkedRoad {
    std::size_t index = 0; // in the document's roads and in the footprint lists
    Vec2 low;              // plan box grown by half the widest cross-section and 0.1 m
    Vec2 high;
    std::int64_t width = 0;         // widest cross-section, rounded to whole metres
    const Polyline *road = nullptr; // the document's road, to tell roads drawn one on another
};

// The lines of a cross-section in strip order.
std::vector<LineSpec> lane_line_plan(const Profile &cross_section);
// Dashes of 3 m every 6 m along the line, from its first point on, one quad per dash and
// segment.
ShapeList dash_quads(const std::vector<Vec2> &line, double width);
// The band of `width` along the line that a mitred stroke with flat ends gives, as one quad per
// segment between the mitre lines at its inner points; none when the quads would not tile the
// stroke exactly (sharp turns, segments under twice the width, or, unless `ring`, a line turning
// more than a quarter). On a `ring` the line ends where it starts and the two end quads overlap.
std::optional<ShapeList> line_quads(const std::vector<Vec2> &line, double width, bool ring);
// A solid line's paint: the quads line_quads lays along it, as marks, where they reach no quad
// but their neighbours; where the line comes back near itself (round a ring to its start) the
// quads that meet are united into shapes, so that no paint lies twice. The line stroked whole
// when the quads would not tile it.
struct SolidLinePaint {
    ShapeList marks;
    ShapeList shapes;
};
SolidLinePaint solid_line_paint(const std::vector<Vec2> &line, double width);
// Arrows at 12 m and every 40 m after, pointing along the line or, when `along` is false,
// against it.
std::vector<LaneArrow> direction_arrows(const std::vector<Vec2> &line, bool along);
// The caps at height y of dashes (4 points) and arrows (7 points, as direction_arrows lays them
// out), straight as two and three triangles facing up; other shapes are left out.
MeshPart mark_caps(const ShapeList &marks, double y);
// The same on the height callback, each triangle facing up along its own slope.
MeshPart mark_caps(const ShapeList &marks, const HeightFn &height);
// The roads of the first `lists` with at least two points, in document order.
std::vector<MarkedRoad> marked_roads(const MapDoc &doc, std::size_t lists);
// The lane surfaces of other roads, at least as wide and near, that cut the level markings of
// `roads[road]` lying on strips of `strip_height` at `level_height`.
ShapeList junction_line_choice(std::size_t road, const std::vector<MarkedRoad> &roads,
                               const RoadItemLists &lists, double strip_height,
                               double level_height);
// The marks less the surfaces, painting what subtract_shapes of them paints: marks whose box
// misses every surface come back as they are, marks the surfaces cover with room to spare are
// left out, and only the rest go through the polygon operations.
ShapeList subtract_from_marks(ShapeList marks, const ShapeList &surfaces);
// The marking buckets of the map from its roads' cut footprint lists (one per road in road
// order; a trailing list beyond the roads is not read): flat layers by height, then sloped.
std::vector<MeshBucket> build_road_markings(const MapDoc &doc, const RoadItemLists &lists);
// The same with the roundabouts `junction_specs` gives for the document, found already; roads
// painted and caps meshed through `for_each` when given, to the same buckets.
std::vector<MeshBucket> build_road_markings(const MapDoc &doc, const RoadItemLists &lists,
                                            const std::vector<RoundaboutRecord> &roundabouts,
                                            const ForEachIndex &for_each = {});

} // namespace velbase::geom
