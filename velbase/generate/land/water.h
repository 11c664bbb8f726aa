// Lakes and rivers as flat water surfaces, the point-on-water test, and the roads that cross
// water split so that the crossing becomes a bridge.
#pragma once

#include <cstddef>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// A road before and after its split; both carry the same id.
struct RoadReplacement {
    Polyline before;
    Polyline after;
    bool operator==(const RoadReplacement &) const = default;
};

// One water bucket holding every water of the map, or nothing when none gives a triangle.
std::vector<MeshBucket> water_meshes(const MapDoc &doc);
// Appends the water's upward faces: a lake's outline at its level, a river's ribbon.
void water_mesh(const Water &water, MeshPart &part);
// A fan of upward triangles from angle `start` over `sweep` (radians), 15 degrees at most each.
void water_round_join(MeshPart &part, Vec2 centre, double height, double radius, double start,
                      double sweep);
// Unit directions of segments [first, last) (point i to i + 1); a segment shorter than 1e-12
// is divided by 1e-12 instead.
std::vector<Vec2> segment_directions(const std::vector<Vec2> &points, std::size_t first,
                                     std::size_t last);
// Inside a lake's outline (even-odd), or within half a river's width of its centre line.
bool water_contains(const Water &w, Vec2 p);
bool point_in_water(const std::vector<Water> &waters, Vec2 p);
// The replacement of every road that gets a bridge over the waters; the document is unchanged.
std::vector<RoadReplacement> split_roads_over_water(const MapDoc &doc,
                                                    const std::vector<Water> &waters);

} // namespace velbase::geom
