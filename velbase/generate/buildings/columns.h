// Free-standing columns: their outlines, the point test, the fit test, rows of columns and
// copies on other floors; and the fit test of a furniture item on a floor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// 4 corners of a square column turned by its angle, or 20 points round a round one from +x.
Contour column_outline(const Column &column);

// One shape whose only contour is the outline.
ShapeList column_shape(const Column &column);

// Inside the outline, or within half the size of the centre.
bool column_contains(const Column &column, Vec2 p);

// Whether the column may stand on storey s: size 0.15 to 3, on the floor or under the floor
// above, clear of the stairs, of the holes of the stairs below and of the other columns (all
// but `skip`).
bool column_fits(const Building &b, std::size_t storey, const Column &column,
                 std::optional<std::size_t> skip);

// (storey, index) of the first equal column on s and on each floor of its run, by storey.
std::vector<std::pair<std::size_t, std::size_t>>
matching_columns(const Building &b, std::size_t storey, const Column &column);

// Keeps copies of the column on the floors from s - floors_below to s + floors_above and on no
// others of its run; returns the storeys where a copy did not fit, ascending.
std::vector<std::size_t> spread_column(Building &b, std::size_t storey, const Column &column,
                                       std::size_t floors_above, std::size_t floors_below);

// Removes the column and its copies on the floors around it.
void remove_column_copies(Building &b, std::size_t storey, const Column &column);

// A row of equal columns from a to b, both ends included, about `spacing` apart (at least
// 0.3). Empty when an end is not a finite point or the row would hold more than 1000.
std::vector<Column> column_row_positions(const Column &tmpl, Vec2 a, Vec2 b, double spacing);

// What a row too long for its spacing is refused with.
inline constexpr const char *column_row_too_long_text =
    "A row holds at most 1000 columns: space them wider or draw a shorter row";

// Why `column_row_positions` would give no columns for the row: none, or too many of them.
std::optional<std::string> column_row_problem(Vec2 a, Vec2 b, double spacing);

// The n + 1 columns of a row of n intervals; square ones turned along the row.
std::vector<Column> row_columns(const Column &tmpl, Vec2 a, Vec2 b, std::size_t n, double row_angle,
                                double row_length);

// The four corners of the item's rectangle: centre `at`, `width` along (cos, sin) of its
// angle, `depth` across.
Contour item_rectangle(const Furniture &item);
// Whether the item's rectangle lies on the storey's floor, clear of its openings, stairs,
// the holes of the stairs below and its interior walls; never on a storey the building lacks.
bool item_fits_floor(const Building &b, std::size_t storey, const Furniture &item);

// One one-contour shape per floor opening.
ShapeList floor_opening_shapes(const std::vector<Ring> &voids);

// Whether the hole of any of the stairs, laid out for `climb`, overlaps the shapes by more
// than 0.01 m2.
bool stair_hole_overlaps(const std::vector<Stair> &stairs, double climb, const ShapeList &shapes);

} // namespace velbase::geom
