// Scenery placement for the plan view's brush: footprints and the spacing rule with its
// spatial hash, the seeded scatter of one dab, picking, the items under an erasing brush, and
// the test that keeps scenery off roads, buildings and water.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// The footprint radius at size 1, in metres.
double scenery_footprint_radius(SceneryKind kind);
// Round trees, pines, birches and palms; the rest are small items.
bool scenery_is_tree(SceneryKind kind);

// Scenery records bucketed in cells of 6 m, each cell's list in insertion order. Built by
// the caller for one stroke.
struct SceneryGrid {
    std::unordered_map<std::uint64_t, std::vector<Scenery>> cells;
};

// The cell of a plan point: floor(x / 6), floor(y / 6), saturated to 32 bits, NaN giving 0.
std::pair<std::int32_t, std::int32_t> scenery_cell(Vec2 p);
void scenery_grid_insert(SceneryGrid &grid, const Scenery &item);
// True when an item in the candidate's cell or its 8 neighbours stands closer than the
// spacing rule allows; an item exactly at the limit does not block.
bool scenery_grid_blocked(const SceneryGrid &grid, const Scenery &candidate);

// The settings of one paint dab.
struct SceneryBrush {
    std::vector<SceneryKind> kinds;
    double radius = 0;
    double density = 0; // used clamped to 0 .. 1
    double variety = 0; // used clamped to 0 .. 1
    bool operator==(const SceneryBrush &) const = default;
};

// One xorshift64 step (13, 7, 17) of a non-zero state; gives the new state.
std::uint64_t scenery_random_step(std::uint64_t &state);
// A uniform number in [0, 1) from a state: its top 53 bits.
double scenery_random_unit(std::uint64_t state);
// How many tries a dab makes: 1 to 600.
std::uint32_t scenery_dab_tries(const SceneryBrush &brush);

// Answers whether a plan point is already taken (by a road, a building, water, ...).
using ScenerySpotTaken = std::function<bool(double, double)>;

// The items one dab places around the centre, in the order placed; each is inserted into the
// grid at once. The state moves on five steps per try, kept or not. A brush without kinds,
// with a radius of 0 or less or not finite, or a centre not finite places nothing and leaves
// the state alone.
std::vector<Scenery> scatter_scenery(const SceneryBrush &brush, double x, double y,
                                     std::uint64_t &state, SceneryGrid &grid,
                                     const ScenerySpotTaken &taken);

// The index of the nearest item within its footprint (at least 0.5 m) of the point; at equal
// distances the earlier item.
std::optional<std::size_t> scenery_at(const std::vector<Scenery> &items, double x, double y);
// Ascending indices of the items within the radius whose kind passes the filter (none: all).
std::vector<std::size_t> scenery_in_brush(const std::vector<Scenery> &items, double x, double y,
                                          double radius,
                                          const std::optional<std::vector<SceneryKind>> &kinds);
// True when the point lies in none of the blocking shapes (even-odd over all their rings)
// and on none of the document's waters.
bool scenery_spot_free(const MapDoc &doc, const ShapeList &blocking, double x, double y);

} // namespace velbase::geom
