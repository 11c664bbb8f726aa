// The rooms of a storey, cut out of its floor by the interior walls, with their label
// points, and the floor finish patches laid in them.
#pragma once

#include <cstddef>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

struct Room {
    Shape polygon;
    double area = 0;
    Vec2 label; // inside the room, as far from its edges as a grid search finds
    bool operator==(const Room &) const = default;
};

// The floor minus the interior walls (0.15 thick, reaching 0.075 past their ends) and the
// voids; pieces under 0.6 m2 are not rooms.
std::vector<Room> room_polygons(const Building &b, std::size_t storey);

// The same rooms without their label points, which cost the most to find.
ShapeList room_shapes(const Building &b, std::size_t storey);

// The shapes to cover with one surface kind.
struct FinishPatch {
    SurfaceKind kind = SurfaceKind::Parquet;
    ShapeList shapes;
    bool operator==(const FinishPatch &) const = default;
};

// The rooms labelled wood, tile or carpet, without the steps of the storey's stairs and the
// holes of the stairs below; one patch per surface kind, in the order the kinds first occur.
std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey);

// The same over the storey's `room_shapes`, worked out already.
std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey,
                                             const ShapeList &rooms);

// The same with the `stair_hole`s of the stairs below as well, in their order.
std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey,
                                             const ShapeList &rooms, const ShapeList &holes_below);

} // namespace velbase::geom
