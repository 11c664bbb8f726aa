// Road strokes: one road's footprint as flat plan patches, a band per strip and per edge item,
// joined where the cross-section changes by a disc or by bands cut on the joint's bisector.
#pragma once

#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One flat patch of the road footprint, or the patches of one key merged for meshing. `slope` is
// set on the patches of a sloped piece, with the piece's own path; `height` is what stands on the
// patch above `level_height`.
struct FootprintItem {
    ShapeList shapes;
    std::optional<SlopedPath> slope;
    std::optional<MaterialId> material;
    double height = 0;
    double level_height = 0;
    SurfaceKind kind = SurfaceKind::Road;
    bool operator==(const FootprintItem &) const = default;
};

// What every item made from one stretch shares.
struct ItemTemplate {
    double level_height = 0;
    std::optional<SlopedPath> slope;
};

// Which side of a joint a half-plane covers: past the joint, or before it.
enum class JointDirection : std::uint8_t { Forward, Backward };

SurfaceKind strip_surface_kind(StripKind kind);
SurfaceKind edge_surface_kind(EdgeKind kind);

// The road's footprint items, in the order they were made; no item has empty shapes.
std::vector<FootprintItem> stroke_roads(const Polyline &road);

// Whether no two edges of the ring share a point, bar neighbours at their common corner.
bool ring_is_simple(const Contour &ring);

// Appends one item per strip band made along `path`; strips lie across the road from its left
// (negative) side.
void split_strip_spans(const std::vector<Strip> &strips, const std::vector<Vec2> &path, bool closed,
                       Join join, bool round_start, bool round_end, ItemTemplate item,
                       std::vector<FootprintItem> &out);

// Appends one item per edge item, a band of its thickness just outside the strips.
void stroke_edge_items(const Profile &cross_section, const std::vector<Vec2> &path, bool closed,
                       Join join, ItemTemplate item, std::vector<FootprintItem> &out);

// The half-plane on one side of the bisector where `before` ends and `after` begins, as a
// rectangle reaching `reach` metres from the joint; none when either end has no direction or
// the road turns straight back.
std::optional<Shape> joint_half_plane(const std::vector<Vec2> &before,
                                      const std::vector<Vec2> &after, JointDirection direction,
                                      double reach = 10000);

} // namespace velbase::geom
