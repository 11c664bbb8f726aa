// Facades: the automatic door and windows of a storey by building style, turning storeys
// custom with those openings, and the exterior wall of one storey along one outline edge.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/walls.h"

namespace velbase::geom {

// The window row of a building style: width, spacing of window starts, height as a share of
// the storey height, and sill above the storey's base.
struct FacadeStyle {
    double width = 0;
    double bay = 0;
    double share = 0;
    double sill = 0;
};

FacadeStyle facade_style(BuildingStyle style);

// The front door: 1.6 m wide, max(min(ground_height - 0.3, 2.5), 0.5) high.
inline constexpr double kDoorWidth = 1.6;
double front_door_height(const Building &b);

// Of the lengths at least 4 m, the longest, the last of equals; none without one.
std::optional<std::size_t> door_edge_of(const std::vector<double> &lengths);

// The lengths of the edges, in order.
std::vector<double> edge_lengths(const std::vector<WallEdge> &edges);

// The starts along an edge of length L of the centred row of windows of width w.
std::vector<double> window_starts(double length, const FacadeStyle &style);

// Whether a window from `left`, `width` wide, keeps clear of a door centred at `centre`.
bool window_clear_of_door(double left, double width, double centre);

// The automatic facade of a storey: per edge the door (ground floor, door edge), then the
// windows along it, `at` in the stored direction of the edge.
std::vector<OuterOpening> facade_openings(const Building &b, const std::vector<WallEdge> &edges,
                                          std::size_t storey);

// Every storey gets a floor plan and each automatic one becomes custom with its facade.
void make_floors_custom(Building &b);

// The spans of the storey's openings on the edge, in stored order.
std::vector<OpeningSpan> openings_on_edge(const std::vector<OuterOpening> &outer,
                                          const WallEdge &edge, double length, double height);

// The buckets an exterior wall writes into.
struct WallSlots {
    std::size_t main = 0;
    std::size_t accent = 0;
    std::size_t window = 0;
    std::size_t door = 0;
};

// The exterior wall of one storey along one edge: outer faces, inner faces, and the openings
// of a custom storey or the panels of an automatic one. An edge of no length builds nothing.
void build_outer_wall_edge(BucketList &buckets, const WallSlots &slots, const Building &b,
                           const WallLook &look, const std::vector<std::vector<RoomLook>> &rooms,
                           std::size_t storey, const WallEdge &edge, bool door_edge,
                           double door_centre, double bucket_height);

} // namespace velbase::geom
