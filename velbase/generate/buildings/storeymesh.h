// The contents of one storey in the building mesh: the slab with its openings and the holes
// of the stairs below, railings and guards, floor finishes, columns, furniture, stairs,
// interior walls and the panels of their doors and windows.
#pragma once

#include <cstddef>

#include "velbase/document/doc.h"
#include "velbase/generate/buildings/walls.h"

namespace velbase::geom {

// The building's buckets a storey writes into besides those it looks up itself.
struct StoreySlots {
    std::size_t concrete = 0;
    std::size_t window = 0;
    std::size_t door = 0;
    std::size_t plaster = 0;
};

// Appends storey s of the building; every bucket it looks up is raised to `top`. With
// `own_outline` the slab keeps 0.02 inside the outline. `rooms` (`room_shapes`, or empty
// when no label asks for a finish or a look) and `inner_walls` (`build_interior_walls`) are
// worked out once by the caller, which shares them between storeys of the same plan.
void build_storey_contents(BucketList &buckets, const StoreySlots &slots, const Building &b,
                           std::size_t storey, double top, bool own_outline, const ShapeList &rooms,
                           const std::vector<InteriorWallGroup> &inner_walls);

// Whether the storey needs its room shapes: a label asks for a floor finish or a wall look.
bool storey_needs_rooms(const Building &b, std::size_t storey);

} // namespace velbase::geom
