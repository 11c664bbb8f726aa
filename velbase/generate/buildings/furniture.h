// Furniture models: the boxes of each kind in the item's own frame, scaled by its width and
// depth but never in height, and their placement on a storey floor.
#pragma once

#include <functional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// One box of a model: x along the width, y up from the floor, z along the depth (-z is the
// back); the item's centre on the floor is the origin.
struct FurniturePart {
    double x0 = 0, x1 = 0;
    double y0 = 0, y1 = 0;
    double z0 = 0, z1 = 0;
    SurfaceKind kind = SurfaceKind::Wood;
    bool operator==(const FurniturePart &) const = default;
};

// The model height of a kind.
double furniture_height(FurnitureKind kind);

// The boxes of the item's model; width and depth under 0.1 (or NaN) are built as 0.1.
std::vector<FurniturePart> furniture_parts(const Furniture &item);

// Appends four wooden legs of `size` square flush with the corners, from the floor to `top`.
void furniture_leg_parts(std::vector<FurniturePart> &parts, double x0, double z0, double x1,
                         double z1, double size, double top);

// One part placed in the scene: its centre (x, height, plan y), half sizes along the width, up
// and along the depth, and the width direction.
struct PlacedBox {
    Vec3f centre{};
    Vec3f half_sizes{};
    Vec2f direction{};
    SurfaceKind kind = SurfaceKind::Wood;
    bool operator==(const PlacedBox &) const = default;
};

// The item's parts turned by its angle and set on the floor at height `floor`.
std::vector<PlacedBox> place_furniture(const Furniture &item, double floor);

// Pushes the placed boxes, in order, into the part that `part_for` gives for each kind.
void push_furniture(const Furniture &item, double floor,
                    const std::function<MeshPart &(SurfaceKind)> &part_for);

} // namespace velbase::geom
