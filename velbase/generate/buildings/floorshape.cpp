// Adding, cutting, copying, resetting and storing storey shapes, with the exterior openings
// carried over to the new outline.
#include "velbase/generate/buildings/floorshape.h"

#include <algorithm>
#include <cmath>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/voids.h"

namespace velbase::geom {

namespace {

// Refusals handed back by change_floor_area; the storey keeps its shape when one is returned.
constexpr const char *kNoSuchFloor = "There is no such floor";
constexpr const char *kTooSmall = "That area is too small";
constexpr const char *kNoFloorLeft = "That would leave no floor";

constexpr double kLeastArea = 1.0;
// Area difference below which a storey's shape counts as the building's own outline.
constexpr double kSameArea = 0.01;
// How far an opening's centre may lie off a new edge, or past its ends, and still move on it.
constexpr double kOnEdge = 0.05;
// Shorter edges are skipped, since their length is a divisor.
constexpr double kZeroEdge = 1e-9;
// Bound on the sine of the angle between two edges.
constexpr double kParallel = 1e-6;

double len(Vec2 v) {
    return std::hypot(v.x, v.y);
}

ShapeList building_outline(const Building &b) {
    // A ring that clean_polygon rejects gives an empty list, which has no area in the comparisons
    // below.
    std::optional<Contour> ring = clean_polygon(b.points);
    return ring ? ShapeList{Shape{std::move(*ring)}} : ShapeList{};
}

// The point `at` along the edge, measured from its end when the edge is reversed.
Vec2 point_on(const WallEdge &e, double at) {
    Vec2 d = e.end - e.start;
    double l = len(d);
    if (!(l > 0)) {
        return e.start;
    }
    double from_start = e.reversed ? l - at : at;
    // d is not a unit vector, so the distance is divided by the length.
    return e.start + d * (from_start / l);
}

// The pointer leads into the given vector and holds while that vector is unchanged; null means no
// edge has the key.
const WallEdge *edge_by_key(const std::vector<WallEdge> &edges, std::uint64_t key) {
    for (const WallEdge &e : edges) {
        if (e.key == key) {
            return &e;
        }
    }
    return nullptr;
}

// Where an old opening lands on the new edges; none when it fits on none of them.
std::optional<OuterOpening> carry_opening(const OuterOpening &o, const WallEdge &old,
                                          const std::vector<WallEdge> &edges) {
    Vec2 od = old.end - old.start;
    double ol = len(od);
    if (!(ol > 0)) {
        return std::nullopt;
    }
    Vec2 ou = od * (1 / ol);
    // The position in the plan ties the old outline to the new one, so edge keys and directions
    // may differ between them.
    Vec2 p = point_on(old, o.opening.at);
    for (const WallEdge &n : edges) {
        Vec2 nd = n.end - n.start;
        double nl = len(nd);
        if (!(nl >= kZeroEdge)) {
            continue;
        }
        Vec2 nu = nd * (1 / nl);
        double t0 = dot(p - n.start, nu);
        double off = std::abs(cross(nu, p - n.start));
        // Dividing by nl leaves the sine, as ou is a unit vector. The absolute value accepts an
        // edge running the opposite way.
        bool parallel = std::abs(cross(nd, ou)) / nl < kParallel;
        if (!(t0 > -kOnEdge && off < kOnEdge && parallel && t0 < nl + kOnEdge)) {
            continue;
        }
        double t = std::clamp(t0, 0.0, nl), w = o.opening.width;
        if (t - w / 2 < -kOnEdge || t + w / 2 > nl + kOnEdge) {
            return std::nullopt; // no further edge is tried
        }
        // Pulls an opening that overhangs within the tolerance back onto the edge: width 1.2
        // centred at 0.57 moves to 0.6. The inner max keeps the bounds in order when the edge is
        // slightly shorter than the opening, as std::clamp requires.
        double at = std::clamp(t, w / 2, std::max(w / 2, nl - w / 2));
        OuterOpening moved = o;
        moved.edge = n.key;
        moved.opening.at = n.reversed ? nl - at : at;
        return moved;
    }
    return std::nullopt;
}

bool on_old_edge(Vec2 q, const std::vector<WallEdge> &old) {
    for (const WallEdge &e : old) {
        Vec2 d = e.end - e.start;
        double l = len(d);
        if (!(l >= kZeroEdge)) {
            continue;
        }
        Vec2 u = d * (1 / l);
        double t = dot(q - e.start, u);
        // The point may lie up to kOnEdge off the edge or past its ends; direction plays no part,
        // unlike in carry_opening.
        if (t > -kOnEdge && t < l + kOnEdge && std::abs(cross(u, q - e.start)) < kOnEdge) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> change_floor_area(Building &b, std::size_t s, bool cut,
                                             const std::vector<Vec2> &points) {
    ensure_floor_plans(b);
    if (s >= b.floors.size()) {
        return kNoSuchFloor;
    }
    Contour drawn = points;
    double area = drawn.size() >= 3 ? signed_area(drawn) : 0;
    // Fewer than three points have no area to measure. The negated comparison refuses a NaN area
    // as well.
    if (drawn.size() < 3 || !(std::abs(area) >= kLeastArea)) {
        return kTooSmall;
    }
    // Either drawing direction is accepted; the ring is turned to positive area before it is
    // combined with the outline.
    if (area < 0) {
        std::reverse(drawn.begin(), drawn.end());
    }
    ShapeList outline = storey_outline(b, s);
    ShapeList result;
    if (cut) {
        result = subtract_shapes(std::move(outline), ShapeList{Shape{std::move(drawn)}});
    } else {
        outline.push_back(Shape{std::move(drawn)});
        result = union_shapes(std::move(outline));
    }
    // Tested before the storey is touched, so this refusal needs no rollback.
    if (clean_shapes(result).empty()) {
        return kNoFloorLeft;
    }
    // The whole building is copied because set_floor_shape can turn every storey custom and
    // rewrites this one's openings. Restoring the footprint alone would not undo that.
    Building before = b;
    set_floor_shape(b, s, std::move(result));
    if (storey_outline(b, s).empty()) {
        b = std::move(before);
        return kNoFloorLeft;
    }
    return std::nullopt;
}

Result<std::size_t> change_floor_area_shared(Building &b, std::size_t s, bool cut,
                                             const std::vector<Vec2> &points) {
    ensure_floor_plans(b);
    std::vector<std::size_t> above;
    if (s < b.floors.size()) {
        // Must be gathered before the change, while the storeys above can still be matched against
        // the old outline.
        above = floors_sharing_shape(b, storey_outline(b, s), s + 1);
    }
    if (std::optional<std::string> refusal = change_floor_area(b, s, cut, points)) {
        return failure(std::move(*refusal));
    }
    copy_floor_shape(b, s, above);
    // Counts the storey itself along with those above.
    return above.size() + 1;
}

void copy_floor_shape(Building &b, std::size_t s, const std::vector<std::size_t> &targets) {
    ensure_floor_plans(b);
    ShapeList outline = storey_outline(b, s);
    const FloorPlan *plan = floor_plan(b, s);
    bool own = plan && plan->footprint.has_value();
    for (std::size_t t : targets) {
        if (t == s || t >= b.floors.size()) {
            continue;
        }
        // A source without its own footprint follows the building's outline, so its targets are
        // reset to follow it too instead of storing a copy.
        if (own) {
            set_floor_shape(b, t, outline);
        } else {
            reset_floor_shape(b, t);
        }
    }
}

void reset_floor_shape(Building &b, std::size_t s) {
    ensure_floor_plans(b);
    if (s >= b.floors.size() || !b.floors[s].footprint) {
        return;
    }
    // Goes through set_floor_shape so that the exterior openings move to the building's walls. The
    // reset after it makes sure no footprint remains, whatever the area comparison decided.
    set_floor_shape(b, s, building_outline(b));
    b.floors[s].footprint.reset();
}

void set_floor_shape(Building &b, std::size_t s, ShapeList shapes) {
    // Runs before the old openings are read, so that automatic windows are stored and can be
    // carried over.
    make_floors_custom(b);
    if (s >= b.floors.size()) {
        return;
    }
    // Edges and openings are taken before the footprint changes, because carrying needs the old
    // walls.
    std::vector<WallEdge> old_edges = storey_wall_edges(b, s);
    std::vector<OuterOpening> old_outer = b.floors[s].outer;

    ShapeList cleaned = clean_shapes(std::move(shapes));
    ShapeList outline = building_outline(b);
    double own_area = net_area(cleaned), outline_area = net_area(outline);
    // Equal area alone is not enough: a 10 by 10 square shifted by 1 has the outline's area of 100
    // but shares only 90 with it, so it stays a footprint of its own.
    if (std::abs(own_area - outline_area) < kSameArea &&
        std::abs(intersection_area(cleaned, outline) - outline_area) < kSameArea) {
        b.floors[s].footprint.reset();
    } else {
        b.floors[s].footprint = std::move(cleaned);
    }
    std::vector<WallEdge> new_edges = storey_wall_edges(b, s);

    std::vector<OuterOpening> outer;
    for (const OuterOpening &o : old_outer) {
        if (const WallEdge *old = edge_by_key(old_edges, o.edge)) {
            // An opening that fits no new edge is dropped here.
            if (std::optional<OuterOpening> moved = carry_opening(o, *old, new_edges)) {
                outer.push_back(*moved);
            }
        }
    }
    for (const OuterOpening &o : facade_openings(b, new_edges, s)) {
        // New walls gain windows but no door, so a storey's doors are just those carried over.
        if (o.opening.kind == OpeningKind::Door) {
            continue;
        }
        const WallEdge *edge = edge_by_key(new_edges, o.edge);
        // Where a wall stood before, the carried openings stand alone; otherwise a window removed
        // earlier would come back with each shape change.
        if (!edge || on_old_edge(point_on(*edge, o.opening.at), old_edges)) {
            continue;
        }
        bool overlaps = std::any_of(outer.begin(), outer.end(), [&](const OuterOpening &k) {
            // Both positions run in the same stored direction, as the edge is the same. Two
            // windows 1.2 wide overlap with centres 1.0 apart, but not 1.3 apart.
            return k.edge == o.edge &&
                   std::abs(k.opening.at - o.opening.at) < (k.opening.width + o.opening.width) / 2;
        });
        if (!overlaps) {
            outer.push_back(o);
        }
    }
    b.floors[s].outer = std::move(outer);
    // Follows the storing of the footprint, so the floor openings meet the new shape rather than
    // the old.
    clip_floor_openings(b, s);
}

} // namespace velbase::geom
