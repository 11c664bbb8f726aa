// Floor openings: cutting them into a storey's floor (and into the shared floors above),
// picking and removing them, the inside-the-floor test for drawn areas, and the railing
// lines round them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

// Cuts the drawn area, trimmed to the floor, into storey s, merging it with the openings it
// overlaps. Appends the missing floor plans first, even when it then refuses; a refusal is
// the sentence the user sees.
std::optional<std::string> cut_floor_opening(Building &b, std::size_t storey,
                                             const std::vector<Vec2> &points);

// Cuts storey s and the floors directly above that share its shape; the number of storeys
// cut, or the refusal of storey s.
Result<std::size_t> cut_floor_opening_shared(Building &b, std::size_t storey,
                                             const std::vector<Vec2> &points);

// Removes the void and its identical copies on the unbroken run of floors around s.
void remove_void(Building &b, std::size_t storey, std::size_t index);

// The first void of storey s that holds the point.
std::optional<std::size_t> void_at(const Building &b, std::size_t storey, Vec2 p);

// Whether the drawn area lies wholly inside the storey's floor (shrunk by 0.05).
bool area_inside_floor(const Building &b, std::size_t storey, const std::vector<Vec2> &points);

// The storey's voids trimmed to its outline: one wholly on the floor as stored, one partly
// outside cut down to its pieces on the floor (of at least 0.3 m2), one wholly outside gone.
std::vector<Ring> floor_openings_on_storey(const Building &b, std::size_t storey);

// Stores the trimmed voids, after a change of the storey's shape.
void clip_floor_openings(Building &b, std::size_t storey);

// The edges of the storey's voids moved 0.04 onto the floor, leaving out short ones and those
// along the outline.
std::vector<RailingLine> void_railing_lines(const Building &b, std::size_t storey);

} // namespace velbase::geom
