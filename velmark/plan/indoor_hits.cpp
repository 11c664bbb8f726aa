// The interior's picks and snaps: every query looks at one storey's floor plan and finds nothing
// on a storey the building has no plan for.
#include "velmark/plan/indoor_hits.h"

#include <algorithm>
#include <cmath>

#include "velbase/document/query.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/geometry/plane.h"
#include "velbase/geometry/util.h"

namespace velmark::indoor_hits {

using velbase::Building;
using velbase::FloorPlan;
using velbase::Vec2;

namespace {

// Walls are picked a little beyond the pick tolerance: they are drawn this much wider.
constexpr double kWallReach = 0.25;
// Corners, wall ends and the outer wall catch a drawn point within 10 screen points.
constexpr double kSnapPoints = 10.0;
// The interior grid is never coarser than this.
constexpr double kCoarsestGrid = 0.5;
// With Shift held, a wall or area line is turned to a multiple of this angle, counted from the
// last drawn point.
constexpr double kAngleLockDegrees = 15.0;
// Furniture stands against a wall this close to it, its back this far off the face.
constexpr double kFurnitureReach = 0.45;
constexpr double kFurnitureGap = 0.01;
// Half the thickness on each side of the wall's line: furniture is measured from the line, so this
// much is added to reach the face.
constexpr double kInteriorHalfThickness = 0.075;
constexpr double kOuterHalfThickness = 0.05;
// An opening keeps this much wall at each end and under the ceiling, and is never narrower or
// lower than the least size.
constexpr double kOpeningMargin = 0.05;
// Applies to the width as asked for and to the height after it is trimmed under the ceiling.
constexpr double kLeastOpening = 0.2;
constexpr double kOpeningPlaces = 20.0; // centres on multiples of 0.05 m
// Sizes made of decimal steps do not add up exactly in binary: a fit that holds to this much
// is a fit, so that two doors can touch and a window can fill the wall up to its margin.
constexpr double kFitSlack = 1e-9;

// Null when the storey has no plan; callers test it before reading walls, openings or stairs.
const FloorPlan *plan_of(const Building &b, std::size_t storey) {
    return velbase::geom::floor_plan(b, storey);
}

// The nearest of the candidates within `bound`; a later one wins only when strictly nearer.
struct Nearest {
    explicit Nearest(double within) : bound(within) {}
    double bound = 0;
    std::optional<double> best;
    // True when the candidate became the best, which is the caller's cue to store what belongs to
    // it. The bound itself still counts as within.
    bool offer(double d) {
        // Both tests are negated so that a NaN distance is refused instead of slipping in as the
        // best.
        if (!(d <= bound) || (best && !(d < *best)))
            return false;
        best = d;
        return true;
    }
};

std::optional<double> grid_step_of(double grid_step, bool snap) {
    // A plan grid of 2 becomes 0.5 indoors, while a finer one such as 0.1 is kept.
    double step = std::min(grid_step, kCoarsestGrid);
    // A step of zero or less means no grid, which also keeps to_step from dividing by zero.
    if (snap && step > 0)
        return step;
    return std::nullopt;
}

double to_step(double v, double step) {
    // With a step of 0.25, 1.13 is 4.52 steps, rounds to 5 and gives 1.25.
    return velbase::round_half_away(v / step) * step;
}

void add_corners(std::vector<Vec2> &out, const Building &b, std::size_t storey) {
    // Starts are enough: in a closed outline each edge's end is the start of the next one.
    for (const velbase::geom::WallEdge &e : velbase::geom::storey_wall_edges(b, storey))
        out.push_back(e.start);
}

bool inside_corners(const velbase::Ring &corners, Vec2 p) {
    return velbase::inside_even_odd(corners, p);
}

} // namespace

// Puts interior and outer walls into one list. Kind 0 carries the wall's index in the plan and
// kind 1 the outline edge's key, so `key` has no meaning without `kind`. Interior walls come
// first, which decides ties in wall_span_at and the search order in opening_at.
std::vector<WallSpan> storey_wall_spans(const Building &b, std::size_t storey) {
    std::vector<WallSpan> spans;
    const FloorPlan *plan = plan_of(b, storey);
    if (!plan)
        return spans;
    for (std::size_t i = 0; i < plan->walls.size(); ++i) {
        const velbase::InteriorWall &w = plan->walls[i];
        spans.push_back({0, i, w.a, w.b, velbase::distance(w.a, w.b)});
    }
    for (const velbase::geom::WallEdge &e : velbase::geom::storey_wall_edges(b, storey)) {
        // an opening's `at` runs along the edge's key, whichever way the outline goes
        Vec2 start = e.reversed ? e.end : e.start;
        Vec2 end = e.reversed ? e.start : e.end;
        spans.push_back({1, e.key, start, end, velbase::distance(start, end)});
    }
    return spans;
}

std::optional<SpanHit> wall_span_at(const Building &b, std::size_t storey, Vec2 p,
                                    double tolerance) {
    std::optional<SpanHit> hit;
    Nearest nearest{tolerance + kWallReach};
    for (const WallSpan &span : storey_wall_spans(b, storey)) {
        velbase::SegmentProjection pr = velbase::project_onto_segment(p, span.start, span.end);
        // The projection gives a fraction of the span; times its length it becomes the distance
        // from the span's start, the measure an opening's `at` uses. A quarter of the way along a
        // 4 m wall is 1.0.
        if (nearest.offer(pr.dist))
            hit = SpanHit{span, pr.t * span.length, pr.dist};
    }
    return hit;
}

std::vector<velbase::Opening>
outer_openings_of_edge(const std::vector<velbase::OuterOpening> &outer, std::uint64_t edge) {
    // The order of the full list is kept, but positions are counted within this edge alone. An
    // index into the result is therefore not an index into the plan's outer openings.
    std::vector<velbase::Opening> out;
    for (const velbase::OuterOpening &o : outer)
        if (o.edge == edge)
            out.push_back(o.opening);
    return out;
}

// Gives the first opening that matches in span order, not the nearest one. Its index counts within
// the wall or the outline edge that the reference names.
std::optional<viewport2d::OpeningRef> opening_at(const Building &b, std::size_t storey, Vec2 p,
                                                 double tolerance) {
    const FloorPlan *plan = plan_of(b, storey);
    if (!plan)
        return std::nullopt;
    for (const WallSpan &span : storey_wall_spans(b, storey)) {
        velbase::SegmentProjection pr = velbase::project_onto_segment(p, span.start, span.end);
        if (!(pr.dist <= tolerance + kWallReach))
            continue;
        // The lookup needs no range test, since the kind 0 keys were made from this same plan's
        // walls.
        std::vector<velbase::Opening> openings =
            span.kind == 0 ? plan->walls[span.key].openings
                           : outer_openings_of_edge(plan->outer, span.key);
        double s = pr.t * span.length;
        for (std::size_t i = 0; i < openings.size(); ++i) {
            const velbase::Opening &o = openings[i];
            // Along the wall just the pick tolerance is added, without the extra reach used across
            // it. An opening 0.9 wide at 2.0 with a tolerance of 0.1 is hit from 1.45 to 2.55.
            if (o.at - o.width / 2 - tolerance <= s && s <= o.at + o.width / 2 + tolerance)
                return viewport2d::OpeningRef{std::uint8_t(span.kind), span.key, i};
        }
    }
    return std::nullopt;
}

// Looks at interior walls alone, so the index can be used directly in the plan's wall list. Of two
// walls equally near, the earlier one is kept.
std::optional<std::size_t> wall_at(const Building &b, std::size_t storey, Vec2 p,
                                   double tolerance) {
    const FloorPlan *plan = plan_of(b, storey);
    if (!plan)
        return std::nullopt;
    std::optional<std::size_t> found;
    Nearest nearest{tolerance + kWallReach};
    for (std::size_t i = 0; i < plan->walls.size(); ++i) {
        const velbase::InteriorWall &w = plan->walls[i];
        if (nearest.offer(velbase::project_onto_segment(p, w.a, w.b).dist))
            found = i;
    }
    return found;
}

std::optional<std::uint8_t> wall_end_at(Vec2 a, Vec2 b, Vec2 p, double scale) {
    // The reach is fixed on screen, so it shrinks in the plan as the view zooms in: at 50 points
    // per metre it is 0.2 m.
    double r = kSnapPoints / scale;
    // The first end is tested first and wins on a wall so short that both ends are in reach.
    if (velbase::distance(a, p) <= r)
        return 0;
    if (velbase::distance(b, p) <= r)
        return 1;
    return std::nullopt;
}

std::optional<velbase::InteriorWall> clone_wall(const std::vector<FloorPlan> &floors,
                                                std::size_t storey, std::size_t wall) {
    if (storey >= floors.size() || wall >= floors[storey].walls.size())
        return std::nullopt;
    // Returned by value, so the caller's wall does not follow later changes to the floor.
    return floors[storey].walls[wall];
}

std::optional<std::size_t> column_at(const std::vector<FloorPlan> &floors, std::size_t storey,
                                     Vec2 p) {
    if (storey >= floors.size())
        return std::nullopt;
    const std::vector<velbase::Column> &columns = floors[storey].columns;
    // Searched from the back, so where columns overlap the one later in the list is found. The
    // decrement inside the test lets the unsigned index stop at zero and copes with an empty list.
    for (std::size_t i = columns.size(); i-- > 0;)
        if (velbase::geom::column_contains(columns[i], p))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> furniture_at(const std::vector<FloorPlan> &floors, std::size_t storey,
                                        Vec2 p) {
    if (storey >= floors.size())
        return std::nullopt;
    const std::vector<velbase::Furniture> &items = floors[storey].furniture;
    // Backwards as for columns: the later of two overlapping items wins.
    for (std::size_t i = items.size(); i-- > 0;)
        if (inside_corners(velbase::geom::item_rectangle(items[i]), p))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> stairs_at(const Building &b, std::size_t storey, Vec2 p) {
    const FloorPlan *plan = plan_of(b, storey);
    if (!plan)
        return std::nullopt;
    double climb = storey_height_of(b, storey);
    // The steps are laid out anew from the storey's climb and tested one by one, so a point counts
    // when it lies on a step and not merely near the flight. Here the earlier flight wins.
    for (std::size_t i = 0; i < plan->stairs.size(); ++i)
        for (const velbase::geom::StairStep &step :
             velbase::geom::lay_out_stairs(plan->stairs[i], climb))
            if (inside_corners({step.corners.begin(), step.corners.end()}, p))
                return i;
    return std::nullopt;
}

std::optional<Vec2> point_in_rooms(std::optional<Vec2> p, const Building &b, std::size_t storey) {
    // Passes on a missing point as missing, so a caller can hand in an optional position as it is.
    if (!p || !plan_of(b, storey))
        return std::nullopt;
    // The point comes back unmoved; this is a filter, not a snap.
    for (const velbase::geom::Room &room : velbase::geom::room_polygons(b, storey))
        if (velbase::inside_shape_even_odd(room.polygon, *p))
            return p;
    return std::nullopt;
}

// Tries targets in a fixed order: corners and wall ends, then the outer wall's line, then the
// grid, then the bare pointer. The result's second value is 0 for a corner or wall end and 3 for
// all the rest. Without a plan the grid and the pointer still apply.
WallSnap snap_wall_point(double grid_step, bool snap, const Building &b, std::size_t storey,
                         Vec2 pointer, double scale, std::optional<WallEndFilter> filter) {
    const double r = kSnapPoints / scale;
    if (const FloorPlan *plan = plan_of(b, storey)) {
        // corners of this storey, of the one below and of the one above, then the wall ends
        std::vector<Vec2> points;
        add_corners(points, b, storey);
        // Keeps the unsigned storey number from wrapping round on the lowest storey.
        if (storey > 0)
            add_corners(points, b, storey - 1);
        if (storey + 1 < b.stories)
            add_corners(points, b, storey + 1);
        for (std::size_t i = 0; i < plan->walls.size(); ++i)
            for (std::uint8_t end = 0; end < 2; ++end)
                if (!filter || filter->wall != i || filter->end != end)
                    points.push_back(end == 0 ? plan->walls[i].a : plan->walls[i].b);
        std::optional<Vec2> found;
        Nearest nearest{r};
        for (Vec2 q : points)
            if (nearest.offer(velbase::distance(q, pointer)))
                found = q;
        // Has to be settled before the edges are looked at: a corner lies on its edge, so the
        // edge's nearest point is never farther away and would win nearly every time.
        if (found)
            return {*found, 0};

        Nearest on_edge{r};
        for (const velbase::geom::WallEdge &e : velbase::geom::storey_wall_edges(b, storey)) {
            Vec2 d = e.end - e.start;
            // An edge of almost no length (under about 0.03 mm) has no usable direction, and its
            // corner was already tried above.
            if (velbase::dot(d, d) < 1e-9)
                continue;
            velbase::SegmentProjection pr = velbase::project_onto_segment(pointer, e.start, e.end);
            if (on_edge.offer(pr.dist))
                found = e.start + d * pr.t;
        }
        if (found)
            return {*found, 3};
    }
    if (std::optional<double> step = grid_step_of(grid_step, snap))
        return {{to_step(pointer.x, *step), to_step(pointer.y, *step)}, 3};
    return {pointer, 3};
}

WallSnap interior_cursor(const viewport2d::PlanState &plan, const Building &b, Vec2 pointer,
                         bool shift) {
    // Outside the interior view the pointer passes through without any snap.
    if (!plan.interior)
        return {pointer, 3};
    const viewport2d::InteriorState &in = *plan.interior;
    WallSnap snapped =
        snap_wall_point(plan.grid_step, plan.snap, b, in.storey, pointer, plan.scale);
    bool draws = in.tool.kind == viewport2d::InteriorToolKind::Wall ||
                 in.tool.kind == viewport2d::InteriorToolKind::Area;
    // The angle lock needs a point to measure from, so the first point of a wall or area snaps
    // normally even with Shift held.
    if (!shift || !draws || in.drawn_points.empty())
        return snapped;
    // the lock measures from the pointer, not from the point it snapped to
    Vec2 last = in.drawn_points.back();
    // A zero distance has no direction to lock.
    if (velbase::distance(last, pointer) == 0)
        return {pointer, 3};
    // The locked point replaces the snapped one, so corners and walls do not pull while Shift is
    // held. The grid step is passed along, or none when snapping is off.
    return {velbase::snap_direction(last, pointer, kAngleLockDegrees,
                                    grid_step_of(plan.grid_step, plan.snap)),
            3};
}

velbase::Furniture snap_furniture_to_wall(const Building &b, std::size_t storey,
                                          velbase::Furniture item, Vec2 pointer,
                                          bool wall_snapping) {
    // The fallback for each early return below: the item sits at the pointer and keeps its own
    // angle.
    item.at = pointer;
    const FloorPlan *plan = plan_of(b, storey);
    if (!wall_snapping || !plan)
        return item;
    struct Line {
        Vec2 start, end;
        double half = 0;
    };
    std::vector<Line> lines;
    for (const velbase::InteriorWall &w : plan->walls)
        lines.push_back({w.a, w.b, kInteriorHalfThickness});
    for (const velbase::geom::WallEdge &e : velbase::geom::storey_wall_edges(b, storey))
        lines.push_back({e.start, e.end, kOuterHalfThickness});

    std::optional<double> best;
    Vec2 foot{0, 0}, normal{0, 0};
    double half = 0;
    for (const Line &l : lines) {
        Vec2 d = l.end - l.start;
        double len2 = velbase::dot(d, d);
        // Skipped because the normal below is divided by this length.
        if (len2 < 1e-12)
            continue;
        velbase::SegmentProjection pr = velbase::project_onto_segment(pointer, l.start, l.end);
        // The reach is not tested here, since it depends on the item; the nearest line is found
        // first and judged afterwards. Equal distances keep the earlier line, so interior walls
        // win over outer ones.
        if (best && !(pr.dist < *best))
            continue;
        best = pr.dist;
        foot = l.start + d * pr.t;
        // The unit normal on the left of the line's direction; `side` may flip it later.
        normal = Vec2{-d.y, d.x} * (1.0 / std::sqrt(len2));
        half = l.half;
    }
    // The pointer marks the item's middle, so half its depth is added: an item 0.6 deep is caught
    // up to 0.75 from the wall's line.
    if (!best || *best > kFurnitureReach + item.depth / 2)
        return item;
    // a pointer right on the line stands the item on the left side
    double side = *best > 1e-6 && velbase::dot(pointer - foot, normal) < 0 ? -1.0 : 1.0;
    // Points from the wall towards the side the pointer is on.
    Vec2 m = normal * side;
    // The angle that turns the direction (0, 1) into m: m = (0, 1) gives 0 and m = (1, 0) gives
    // -90°, which puts the item's back to the wall.
    item.angle = std::atan2(-m.x, m.y);
    // From the line out: half the wall, half the item, then the gap. An item 0.6 deep at an
    // interior wall stands 0.075 + 0.3 + 0.01 = 0.385 off the line.
    item.at = foot + m * (half + item.depth / 2 + kFurnitureGap);
    return item;
}

double storey_height_of(const Building &b, std::size_t storey) {
    return velbase::geom::storey_climb(b, storey);
}

// Fits an opening at the wished place or gives none. The centre may shift and the height may
// shrink, but the width and sill are taken as given or refused.
std::optional<velbase::Opening> opening_on_wall(const Building &b, std::size_t storey,
                                                const WallSpan &span, double along,
                                                velbase::OpeningKind kind, double width,
                                                double height, double sill) {
    const FloorPlan *plan = plan_of(b, storey);
    if (!plan || (span.kind == 0 && span.key >= plan->walls.size()))
        return std::nullopt;
    const double L = span.length, w = width, s = sill;
    const double half = w / 2;
    const double lo = half + kOpeningMargin;
    // On a wall too short for the width, the upper limit would fall below the lower one, which
    // std::clamp does not allow. The max keeps the call valid, and the fit test below then refuses
    // the opening.
    double at = std::clamp(along, lo, std::max(lo, L - half - kOpeningMargin));
    // 1.23 becomes 1.25. Rounding can carry the centre past the clamped limits, so the margins are
    // tested after it and not before.
    at = velbase::round_half_away(at * kOpeningPlaces) / kOpeningPlaces;
    // written so that a NaN anywhere fails the fit
    if (!(at - half >= kOpeningMargin - kFitSlack && s >= 0 && w >= kLeastOpening &&
          L - kOpeningMargin + kFitSlack >= half + at))
        return std::nullopt;
    const double H = storey_height_of(b, storey);
    // The height gives way to the ceiling: with a storey of 2.5 and a sill of 0.9, a wished height
    // of 2.0 becomes 1.55. A high sill can leave less than the least size, which is refused next.
    const double h = std::min(height, H - s - kOpeningMargin);
    if (!(h >= kLeastOpening && H - kOpeningMargin + kFitSlack >= s + h))
        return std::nullopt;
    // Needs the openings of this wall alone, since `at` values on different walls cannot be
    // compared.
    std::vector<velbase::Opening> existing = span.kind == 0
                                                 ? plan->walls[span.key].openings
                                                 : outer_openings_of_edge(plan->outer, span.key);
    for (const velbase::Opening &o : existing) {
        // Clear means wholly before or wholly after the other opening; touching is allowed. Next
        // to one 1.0 wide at 2.0, which ends at 2.5, a new one 0.8 wide fits at 2.9. All openings
        // already on the wall in `b` count, so one being moved would block itself if it were still
        // listed there.
        bool clear = at + half <= o.at - o.width / 2 + kFitSlack ||
                     at - half >= o.at + o.width / 2 - kFitSlack;
        if (!clear)
            return std::nullopt;
    }
    // Carries the rounded centre and the trimmed height, which may differ from what was asked for.
    return velbase::Opening{kind, at, w, h, s};
}

} // namespace velmark::indoor_hits
