// Plan-geometry toolkit shared by the generators: outline cleaning, areas, stroking and
// offsetting of polylines, and union, intersection and difference of polygons with holes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/geometry/plane.h"

namespace velbase::geom {

// A closed ring; the last point joins the first and is not repeated.
using Contour = std::vector<Vec2>;
// Shape (velbase/doc.h): outer contour first, then its holes.
using ShapeList = std::vector<Shape>;

// The outline without near-duplicate points, counterclockwise; none when it holds fewer than
// three points or less than 1 square metre.
std::optional<Contour> clean_polygon(const std::vector<Vec2> &points);

// Signed shoelace area of a ring, positive when counterclockwise.
double signed_area(const Contour &ring);

// Outer area minus the hole areas, whatever their windings.
double shape_area(const Shape &shape);

// The box over every point of every ring of the shapes, holes included.
PlaneBox shapes_box(const ShapeList &shapes);

// The band of total `width` around the line. Round joins and caps step by 0.2 rad; mitre joins
// are cut where the corner is sharper than pi/3; Miter and Bevel always get flat ends.
ShapeList stroke_polyline(const std::vector<Vec2> &points, bool closed, double width, Join join,
                          bool round_start, bool round_end);

// The line moved sideways by `distance` towards the edge normals (-dy, dx), one point per
// cleaned input point.
std::vector<Vec2> offset_polyline(const std::vector<Vec2> &points, double distance, bool closed);

// The offset point of each vertex in [first, last) of already cleaned points.
std::vector<Vec2> offset_polyline_points(const std::vector<Vec2> &points, bool closed,
                                         double distance, std::size_t first, std::size_t last);

// Non-zero union of every shape of the list; lists of zero or one shape come back unchanged.
ShapeList union_shapes(ShapeList shapes);
// The same in one sweep, never split in halves and never passed by: every outline of the
// result then depends only on the shapes that meet it, whatever else the list holds.
ShapeList union_in_one_pass(const ShapeList &shapes);

// A intersected with B (empty when either is empty).
ShapeList intersect_shapes(ShapeList a, const ShapeList &b);

// A minus B (A unchanged when either is empty).
ShapeList subtract_shapes(ShapeList a, const ShapeList &b);

// The shapes grown by `distance`: outer contours move out, holes shrink.
ShapeList offset_shapes(ShapeList shapes, double distance);

// The band of total width 2 * `distance` along every contour of the shapes (mitre joins), not
// united: what growing adds to a shape and shrinking takes from it.
ShapeList contour_bands(const ShapeList &shapes, double distance);

} // namespace velbase::geom
