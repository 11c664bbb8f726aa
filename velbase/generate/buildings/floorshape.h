// Floor shape operations: adding areas to a storey's floor and cutting them away (on one
// storey or with the floors above that share its shape), copying a storey's shape to others,
// putting a storey back on the building's outline, and storing a shape with the storey's
// exterior openings carried onto the new outline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

// Adds the drawn area to storey s (or cuts it away); a refusal is the sentence the user sees
// and leaves the building as it was, apart from floor plans appended up to the storey count.
std::optional<std::string> change_floor_area(Building &b, std::size_t storey, bool cut,
                                             const std::vector<Vec2> &points);

// The same on storey s and the unbroken run of floors above that had its shape; the number
// of storeys changed.
Result<std::size_t> change_floor_area_shared(Building &b, std::size_t storey, bool cut,
                                             const std::vector<Vec2> &points);

// Gives each target storey the shape of storey s, or the building's outline when s follows
// it.
void copy_floor_shape(Building &b, std::size_t storey, const std::vector<std::size_t> &targets);

// Puts storey s back on the building's outline.
void reset_floor_shape(Building &b, std::size_t storey);

// Stores the cleaned shape on storey s (none when it is the building's outline), turns every
// storey custom, and carries the storey's exterior openings onto the new edges, adding the
// automatic windows on stretches of wall that are new.
void set_floor_shape(Building &b, std::size_t storey, ShapeList shapes);

} // namespace velbase::geom
