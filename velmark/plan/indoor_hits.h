// What lies under the pointer on the storey being edited, and where a drawn point lands: walls,
// wall ends, openings, stairs, columns, furniture and rooms; the wall spans openings sit on; the
// snapping of wall points and of furniture against the nearest wall.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/interior_state.h"
#include "velmark/editor/plan_state.h"

namespace velmark::indoor_hits {

// The pick tolerance of the select and erase tools: 4 screen points.
inline double pick_tolerance(double scale) {
    return 4.0 / scale;
}

// One wall of a storey as a straight piece: kind 0 an interior wall (key its index), 1 an outer
// wall (key the outline edge's key). An opening's `at` is measured from `start`.
struct WallSpan {
    std::uint64_t kind = 0;
    std::uint64_t key = 0;
    velbase::Vec2 start{0, 0};
    velbase::Vec2 end{0, 0};
    double length = 0;
    bool operator==(const WallSpan &) const = default;
};

// A span under the pointer: the position along it (metres from `start`) and the distance.
struct SpanHit {
    WallSpan span;
    double along = 0;
    double distance = 0;
    bool operator==(const SpanHit &) const = default;
};

// The interior walls in order, then the outline edges in `storey_wall_edges` order.
std::vector<WallSpan> storey_wall_spans(const velbase::Building &b, std::size_t storey);
// The nearest span within tolerance + 0.25 m; ties go to the earlier span.
std::optional<SpanHit> wall_span_at(const velbase::Building &b, std::size_t storey,
                                    velbase::Vec2 p, double tolerance);
// The openings of one outline edge, in list order.
std::vector<velbase::Opening> outer_openings_of_edge(const std::vector<velbase::OuterOpening> &outer,
                                                     std::uint64_t edge);
// The opening under the point on the first span within reach that has one.
std::optional<viewport2d::OpeningRef> opening_at(const velbase::Building &b, std::size_t storey,
                                                 velbase::Vec2 p, double tolerance);
// The nearest interior wall within tolerance + 0.25 m; ties go to the earlier wall.
std::optional<std::size_t> wall_at(const velbase::Building &b, std::size_t storey, velbase::Vec2 p,
                                   double tolerance);
inline std::optional<std::size_t> storey_wall_at(const velbase::Building &b, std::size_t storey,
                                                 velbase::Vec2 p, double tolerance) {
    return wall_at(b, storey, p, tolerance);
}
// 0 when within 10 screen points of `a` (tested first), 1 of `b`, else none.
std::optional<std::uint8_t> wall_end_at(velbase::Vec2 a, velbase::Vec2 b, velbase::Vec2 p,
                                        double scale);
std::optional<velbase::InteriorWall> clone_wall(const std::vector<velbase::FloorPlan> &floors,
                                                std::size_t storey, std::size_t wall);
// The last column or furniture item that holds the point (the one drawn on top).
std::optional<std::size_t> column_at(const std::vector<velbase::FloorPlan> &floors,
                                     std::size_t storey, velbase::Vec2 p);
std::optional<std::size_t> furniture_at(const std::vector<velbase::FloorPlan> &floors,
                                        std::size_t storey, velbase::Vec2 p);
// The first stair one of whose laid-out steps holds the point.
std::optional<std::size_t> stairs_at(const velbase::Building &b, std::size_t storey,
                                     velbase::Vec2 p);
// The point itself when it lies inside one of the storey's rooms.
std::optional<velbase::Vec2> point_in_rooms(std::optional<velbase::Vec2> p,
                                            const velbase::Building &b, std::size_t storey);

// The end of one wall that a wall point must not snap to: the end being dragged.
struct WallEndFilter {
    std::size_t wall = 0;
    std::uint8_t end = 0;
};
// A snapped point: kind 0 on a corner or wall end, 3 anywhere else.
struct WallSnap {
    velbase::Vec2 point{0, 0};
    std::uint8_t kind = 3;
    bool operator==(const WallSnap &) const = default;
};
WallSnap snap_wall_point(double grid_step, bool snap, const velbase::Building &b,
                         std::size_t storey, velbase::Vec2 pointer, double scale,
                         std::optional<WallEndFilter> filter = std::nullopt);
// The interior cursor: `snap_wall_point` without a filter, then the Shift 15-degree lock from the
// last drawn point for the wall and area tools.
WallSnap interior_cursor(const viewport2d::PlanState &plan, const velbase::Building &b,
                         velbase::Vec2 pointer, bool shift);
// The item placed at the pointer, turned and pushed against the nearest wall when one is near
// and wall snapping is on.
velbase::Furniture snap_furniture_to_wall(const velbase::Building &b, std::size_t storey,
                                          velbase::Furniture item, velbase::Vec2 pointer,
                                          bool wall_snapping);

// The storey's height: the ground floor's own, else the building's storey height.
double storey_height_of(const velbase::Building &b, std::size_t storey);

// The opening of a kind and size that would sit on the span at `along`, centred on a multiple of
// 0.05 m, its height cut to fit under the ceiling; none when it runs off the wall, does not fit
// under the ceiling or overlaps an opening already there. Shared by the opening tool and the
// painter's preview.
std::optional<velbase::Opening> opening_on_wall(const velbase::Building &b, std::size_t storey,
                                                const WallSpan &span, double along,
                                                velbase::OpeningKind kind, double width,
                                                double height, double sill);

} // namespace velmark::indoor_hits
