// Roofs: the eave outline, the faces of gable and hip roofs as planes over pieces of it, their
// surface, underside and eave walls, the parapets of flat roofs and terraces, and the face
// outlines for the plan view.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One face of a pitched roof: its plan extent and its height above the roof's foot,
// c + a * x + b * y.
struct RoofFace {
    Shape shape;
    double c = 0;
    double a = 0;
    double b = 0;
    bool operator==(const RoofFace &) const = default;
};

// An edge line: the unit left normal (inward for a counterclockwise contour) and
// normal . start, so that normal . p - offset is the distance inside.
struct EdgePlane {
    Vec2 normal;
    double offset = 0;
    bool operator==(const EdgePlane &) const = default;
};

// The contour grown outward by the overhang; the contour itself when that does not grow it.
Contour offset_roof_outline(const Contour &contour, double overhang);

std::vector<EdgePlane> roof_edge_planes(const Contour &contour);

// The faces over the eave: two for a gable, one per hull edge for a hip, none when flat. A
// cap scales every face down so that the highest point reaches it.
std::vector<RoofFace> solve_roof(const Contour &contour, const Roof &roof,
                                 std::optional<double> cap);

// The roof surface, then its underside with the eave walls; none for a flat roof without
// overhang.
std::optional<std::pair<MeshPart, MeshPart>> build_roof(const Contour &contour, const Roof &roof,
                                                        double base, std::optional<double> cap);
// The same over a footprint with holes: the faces come from its outer contour, the holes stay
// open (narrowed by the overhang) and get eave walls of their own.
std::optional<std::pair<MeshPart, MeshPart>> build_roof(const Shape &footprint, const Roof &roof,
                                                        double base, std::optional<double> cap);

// Walls 0.15 thick on the inner side of every contour edge, except along the excluded shapes.
void build_parapet(MeshPart &part, const ShapeList &shapes, const ShapeList &excluded, double base,
                   double height);

// The contours of the faces of the building's roof, each face's outer contour first.
std::vector<Contour> roof_plan_lines(const Building &b);

} // namespace velbase::geom
