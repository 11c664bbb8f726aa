// Stairs: the steps and landings of a stair record, its guards, the hole it cuts in the floor
// above and the guards round that hole; the fit test, equal copies on other floors, spreading
// and removal; and the post-and-rail railing mesh.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One step or landing, in walking order from the bottom; `top` is above the stair's floor.
struct StairStep {
    std::array<Vec2, 4> corners;
    double top = 0;
    Vec2 direction; // of its flight; of the leaving flight for a landing
    bool landing = false;
    bool operator==(const StairStep &) const = default;
};

// One guard segment; its thickness lies on the `normal` side, its top above the floor it
// stands on.
struct StairGuard {
    Vec2 a;
    Vec2 b;
    Vec2 normal;
    double top_a = 0;
    double top_b = 0;
    bool operator==(const StairGuard &) const = default;
};

// The riser count for a climb: max(2, ceil(climb / 0.18)), at most 1000.
std::size_t stair_riser_count(double climb);

// What a stair over a climb it cannot take is refused with, and what the builder notes.
inline constexpr const char *stair_without_climb_text = "A stair needs a storey height to climb";
inline constexpr const char *stair_too_tall_text =
    "A stair has at most 1000 risers: this storey is too tall for one";

// Why no stair should stand on a storey of this height: none, no climb, or more than 1000
// risers (which `lay_out_stairs` caps, giving steeper steps).
std::optional<std::string> stair_climb_problem(double climb);

// One line per stair of the building that is left out or built capped, naming the building,
// the floor and the reason, in storey order.
std::vector<std::string> stairs_left_out(const Building &b);

// The steps and landings, n - 1 records for n risers. Empty for a climb that is not a
// positive number or a stair whose place, direction or width is not finite.
std::vector<StairStep> lay_out_stairs(const Stair &stair, double climb);

// One four-corner shape per record, landings included.
ShapeList step_quads(const std::vector<StairStep> &steps);

// The records under which the head room below the floor at `height` is under 2.1 m.
ShapeList stair_hole_steps(const std::vector<StairStep> &steps, double height);

// The hole the stair cuts in the floor above: the united `stair_hole_steps`.
ShapeList stair_hole(const Stair &stair, double climb);

// The guards along the flights and the open sides of the landings.
std::vector<StairGuard> stair_railings(const Stair &stair, double climb);

// The guards round the hole in the floor above, 0.9 high, the arrival side left open.
std::vector<StairGuard> stair_hole_edges(const Stair &stair, double climb);

// The same from the stair's `lay_out_stairs` and `stair_hole`, worked out already.
std::vector<StairGuard> stair_hole_edges(const std::vector<StairStep> &steps,
                                         const ShapeList &hole);

// Whether the stair may stand on storey s: not on the top storey, every corner on the floor,
// clear of the floor openings and of the other stairs (all but `skip`).
bool stairs_fit(const Building &b, std::size_t storey, const Stair &stair,
                std::optional<std::size_t> skip);

// (storey, index) of the first equal stair on s and on each floor of the unbroken run of
// floors around it that holds one, by storey.
std::vector<std::pair<std::size_t, std::size_t>>
matching_stairs(const Building &b, std::size_t storey, const Stair &stair);

// Keeps copies of the stair on the floors from s - floors_below to s + floors_above (never on
// the top storey) and on no others of its run; returns the storeys where a copy was wanted
// but did not fit, ascending.
std::vector<std::size_t> spread_stairs(Building &b, std::size_t storey, const Stair &stair,
                                       std::size_t floors_above, std::size_t floors_below);

// Removes the stair and its copies on the floors around it.
void remove_stair_copies(Building &b, std::size_t storey, const Stair &stair);

// A plan segment for a railing.
using RailingLine = std::pair<Vec2, Vec2>;

// Rails, posts and balusters along the segments, standing on the floor at height `floor`.
MeshPart railing_mesh(const std::vector<RailingLine> &segments, double floor);

} // namespace velbase::geom
