// Wall pieces and looks: openings as spans along a wall, the solid pieces round them, the
// bands of a wall look, outer and inner faces, the room looks a wall faces, and the interior
// walls of a storey built from them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// [SECTION] Buckets

// Every building of one build writes into this one list.
using BucketList = std::vector<MeshBucket>;

// The first bucket of the kind and material (none matching none only), its height raised to
// `height`; a new bucket at the end when there is none.
std::size_t building_bucket(BucketList &buckets, SurfaceKind kind,
                            std::optional<MaterialId> material, double height);

// [SECTION] Spans and pieces

// One opening as it cuts a wall: along the wall from its start, heights above the storey's
// base.
struct OpeningSpan {
    double start = 0;
    double end = 0;
    double bottom = 0;
    double top = 0;
    OpeningKind kind = OpeningKind::Door;
    bool operator==(const OpeningSpan &) const = default;
};

// The span of one opening on a wall of length L in a storey of height H; none when it is
// 0.05 or less wide or high once clipped to the wall, or not a finite opening.
std::optional<OpeningSpan> opening_span(const Opening &opening, double length, double height);

// The spans of the openings that cut the wall, in stored order.
std::vector<OpeningSpan> interior_openings_on_piece(const std::vector<Opening> &openings,
                                                    double length, double height);

// Sorted by start, stable, in the total order of floats.
void sort_spans(std::vector<OpeningSpan> &spans);

// A solid rectangle of wall face: along the wall, and heights in the caller's frame.
struct WallPiece {
    double x0 = 0;
    double x1 = 0;
    double y0 = 0;
    double y1 = 0;
    bool operator==(const WallPiece &) const = default;
};

// The solid pieces of a wall from `bottom` to `top` round spans sorted by start.
std::vector<WallPiece> solid_wall_pieces(double length, double bottom, double top,
                                         const std::vector<OpeningSpan> &spans);

// [SECTION] Looks and faces

// A horizontal stripe of a look, above the storey's base.
struct WallBand {
    double lo = 0;
    double hi = 0;
    bool accent = false;
    bool operator==(const WallBand &) const = default;
};

std::vector<WallBand> wall_look_bands(const WallLook &look, double height);

// Where a face is drawn: points origin + direction * x; `length` for inner faces only.
struct FaceFrame {
    Vec2 origin;
    Vec2 direction;
    Vec2 normal;
    double length = 0;
};

// The outer face of a piece (heights absolute) on the wall line, banded by the look.
void push_wall_face(BucketList &buckets, std::size_t main, std::size_t accent, const WallLook &look,
                    double base, double height, const FaceFrame &frame, const WallPiece &piece);

// A room of a storey with a non-default wall look.
struct RoomLook {
    Shape polygon;
    WallLook look;
    bool operator==(const RoomLook &) const = default;
};

// Each room polygon takes the look of the first label with a non-default look placed in it.
std::vector<RoomLook> rooms_with_wall_look(const Building &b, std::size_t storey);

// The same over the storey's `room_shapes`, worked out already.
std::vector<RoomLook> rooms_with_wall_look(const Building &b, std::size_t storey,
                                           const ShapeList &rooms);

// Whether any room label of the storey asks for a wall look.
bool storey_has_wall_looks(const Building &b, std::size_t storey);

// A stretch of wall between two cut positions with the looks on its two sides.
struct JunctionInterval {
    WallLook left;
    double from = 0;
    double to = 0;
    WallLook right;
    bool operator==(const JunctionInterval &) const = default;
};

// The intervals of the wall from a to b, cut where interior walls meet it.
std::vector<JunctionInterval> wall_junctions(const Building &b, std::size_t storey, Vec2 a, Vec2 c,
                                             std::optional<std::size_t> skip,
                                             const std::vector<RoomLook> &looks);

// The surface kind and material of a band of a look on an inner face.
std::pair<SurfaceKind, std::optional<MaterialId>> inner_band_key(const WallLook &look, bool accent);

// The inner faces of a piece (heights absolute), each interval in its left look, facing
// against the frame's normal; the frame's origin is the wall's end point.
void dress_wall_faces(BucketList &buckets, const std::vector<JunctionInterval> &intervals,
                      const FaceFrame &frame, const WallPiece &piece, double base, double height,
                      double bucket_height);

// [SECTION] Interior walls

// One band of interior wall: heights above the storey's base, its key and plan footprint.
struct InteriorWallGroup {
    double bottom = 0;
    double top = 0;
    SurfaceKind kind = SurfaceKind::Plaster;
    std::optional<MaterialId> material;
    ShapeList shapes;
    bool operator==(const InteriorWallGroup &) const = default;
};

// The interior walls of a storey as half-thickness footprints grouped by band and look.
std::vector<InteriorWallGroup> build_interior_walls(const Building &b, std::size_t storey);

// The same with the storey's room looks worked out already.
std::vector<InteriorWallGroup> build_interior_walls(const Building &b, std::size_t storey,
                                                    const std::vector<RoomLook> &looks);

} // namespace velbase::geom
