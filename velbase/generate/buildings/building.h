// Storey outlines and their wall edges, the cleaning every stored storey shape goes through,
// net areas, growing and shrinking of shape lists, and the same-shape test between floors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// [SECTION] Storey frame

// The height of storey s: `ground_height` for the ground floor, `storey_height` above. Its
// stairs climb this much.
double storey_climb(const Building &b, std::size_t storey);

// The floor of storey s: 0, then ground_height + (s - 1) * storey_height.
double storey_floor(const Building &b, std::size_t storey);

// The plan of storey s when the building holds one.
const FloorPlan *floor_plan(const Building &b, std::size_t storey);

// Appends empty plans until there is one per storey; a longer list is left alone.
void ensure_floor_plans(Building &b);

// [SECTION] Outlines and wall edges

// One edge of a storey outline; `key` is what an outer opening's `edge` refers to, and on a
// `reversed` edge a stored position p lies at length - p from `start`.
struct WallEdge {
    Vec2 start;
    Vec2 end;
    std::uint64_t key = 0;
    bool reversed = false;
    bool operator==(const WallEdge &) const = default;
};

// The cleaned counterclockwise ring of a footprint as edges keyed by their stored start
// index; empty when the footprint is unusable.
std::vector<WallEdge> footprint_wall_edges(const std::vector<Vec2> &points);

// The storey's own shape with its spikes removed, else the cleaned building footprint.
ShapeList storey_outline(const Building &b, std::size_t storey);

// The exterior wall edges of a storey, in ring order per contour.
std::vector<WallEdge> storey_wall_edges(const Building &b, std::size_t storey);

// The points of a contour that survive the spike removal, each with its stored index.
std::vector<std::pair<std::size_t, Vec2>> despike_outline(const Contour &points);

// The cleaning of every storey shape that is stored: duplicates, spikes and straight-through
// points gone, outer rings counterclockwise and holes clockwise, shapes under 1 m2 dropped.
ShapeList clean_shapes(ShapeList shapes);

// [SECTION] Self-crossing footprints

// What an edit that would make a footprint cross itself is refused with.
inline constexpr const char *outline_crosses_itself_text = "The outline crosses itself";

// Whether two edges of the footprint's cleaned ring cross, bar neighbours at their corner.
bool outline_crosses_itself(const std::vector<Vec2> &points);

// The simple rings a footprint is built from, counterclockwise: its cleaned ring, or for one
// that crosses itself the outer contours of its union, split at the crossings; none when the
// footprint is unusable.
std::vector<Contour> footprint_pieces(const std::vector<Vec2> &points);

// The notice naming the buildings whose footprint crosses itself; none when no footprint does.
std::optional<std::string> self_crossing_notice(const std::vector<Building> &buildings);

// [SECTION] Areas

// Outer area minus the hole areas, whichever way the contours run; 0 without contours.
double net_shape_area(const Shape &shape);

// The sum of `net_shape_area` over the list.
double net_area(const ShapeList &shapes);

// The shapes whose net area is at least `least`, in order.
ShapeList shapes_with_area_at_least(ShapeList shapes, double least);

// `intersection_area` is that of velbase/generate/grounds/ground.h.

// Even-odd over every contour of the shape; a list holds a point when one of its shapes does.
bool shape_contains(const Shape &shape, Vec2 p);
bool shapes_contain(const ShapeList &shapes, Vec2 p);

// [SECTION] Growing and shrinking

// The shapes shrunk inward by `distance`, holes growing: the shapes minus the bands 2 *
// distance wide along every contour. Mitres at sharp corners are cut, so the inset stays
// within twice the distance of the outline.
ShapeList inset_outline(ShapeList shapes, double distance);

// `offset_shapes` of velbase/geometry/mod.h grows them the same way.

// [SECTION] Same shape between floors

// The unbroken run of storeys from `first` upward whose outline matches `reference` (net
// areas within 0.01 m2, and the overlap within 0.01 m2 of the storey's own area).
std::vector<std::size_t> floors_sharing_shape(const Building &b, const ShapeList &reference,
                                              std::size_t first);

// The same, with the overlap compared to the reference's area.
std::vector<std::size_t> floors_sharing_opening_shape(const Building &b, const ShapeList &reference,
                                                      std::size_t first);

// [SECTION] Building mesh assembly

// The height a building stands at; 0 without terrain.
using GroundLevelFn = std::function<double(const Building &)>;

// The building open in the interior editor: built up to this storey, without its roof.
struct CutAway {
    std::uint64_t building = 0;
    std::size_t storey = 0;
    bool operator==(const CutAway &) const = default;
};

// Every building's walls, storeys, terraces and roof in shared buckets keyed by surface kind
// and material, each lifted to its ground level; only buckets with triangles, in the order
// they were first used.
std::vector<MeshBucket> build_buildings(const std::vector<Building> &buildings,
                                        const GroundLevelFn &ground_level,
                                        std::optional<CutAway> cut_away);

// One building's buckets in the order it first used them, lifted to its ground level: what
// `build_buildings` joins, so that a building can be built again alone.
using BuildingParts = std::vector<MeshBucket>;
BuildingParts build_building_parts(const Building &b, double ground_level,
                                   std::optional<CutAway> cut_away);
// The buckets of one material key across the buildings: (building, bucket) in building order.
struct BuildingKeyRun {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    bool operator==(const BuildingKeyRun &) const = default;
};
// The keys in the order the buildings first use them.
std::vector<BuildingKeyRun> building_key_runs(std::span<const BuildingParts *const> parts);
// One run's pieces appended into one bucket, the highest height kept.
MeshBucket join_building_run(std::span<const BuildingParts *const> parts,
                             const BuildingKeyRun &run);

} // namespace velbase::geom
