// Plan hit tests. Lists are visited so that the item drawn on top wins: the last road,
// building or water first, and among equals the strictly nearer candidate only replaces.
#include "velmark/plan/plan_hits.h"

#include <algorithm>
#include <cmath>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/land/grade.h"
#include "velbase/generate/land/water.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/util.h"

namespace velmark::viewport2d {

using velbase::Vec2;

namespace {

// Distance from the point to the box; 0 inside.
double box_distance(Vec2 p, Vec2 lo, Vec2 hi) {
    // With `lo` not above `hi`, at most one outer term is positive, so the result is the gap on
    // this axis. For a box from 0 to 10, x = 13 gives 3 and x = 4 gives 0.
    double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
    double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
    return std::hypot(dx, dy);
}

// Keeps the first candidate within the tolerance, then only strictly nearer ones.
template <class T> struct Nearest {
    explicit Nearest(double tol) : tolerance(tol) {}
    double tolerance;
    std::optional<T> best;
    double best_d = 0;
    void offer(const T &item, double d) {
        // The negated test also refuses a NaN distance; a distance equal to the tolerance is
        // accepted.
        if (!(d <= tolerance))
            return;
        if (!best || velbase::total_less(d, best_d)) {
            best = item;
            best_d = d;
        }
    }
};

// A road's nearest hit with the two sort keys that `RoadHit` does not carry: the level of the
// segment hit and the road's index.
struct RankedHit {
    RoadHit hit;
    double level = 0;
    std::size_t order = 0;
};

// Each ring that holds the point flips the result, so the order of the rings does not matter. A
// point in an outer ring and in a hole within it flips twice and ends outside.
bool inside_coord_polygon(const velbase::CoordPolygon &polygon, Vec2 p) {
    bool in = false;
    for (const velbase::CoordRing &ring : polygon)
        in ^= velbase::inside_even_odd(ring, p.x, p.y, [](const velbase::Coord &c) {
            return std::pair{c[0], c[1]};
        });
    return in;
}

// The result points into `doc.buildings` and is valid only while that list is unchanged; null when
// no building has the id.
const velbase::Building *find_building(const velbase::MapDoc &doc, std::uint64_t id) {
    for (const velbase::Building &b : doc.buildings)
        if (b.id == id)
            return &b;
    return nullptr;
}

const velbase::Water *find_water(const velbase::MapDoc &doc, std::uint64_t id) {
    for (const velbase::Water &w : doc.waters)
        if (w.id == id)
            return &w;
    return nullptr;
}

// Returns a reference into `w`, so `w` must outlive it. A shape that is not a lake must be a
// river, or `std::get` throws.
const std::vector<Vec2> &water_points(const velbase::Water &w) {
    if (const auto *lake = std::get_if<velbase::water_shape::Lake>(&w.shape))
        return lake->points;
    return std::get<velbase::water_shape::River>(w.shape).points;
}

// Strictly to the left of the line through a and b, seen from a towards b.
bool left_of(Vec2 a, Vec2 b, Vec2 p) {
    return velbase::cross(b - a, p - a) > 0;
}

// True when the ends of each segment lie on different sides of the other's line. A point exactly
// on a line counts as not left of it, so segments lying along one line do not cross.
bool segments_cross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    return left_of(a, b, c) != left_of(a, b, d) && left_of(c, d, a) != left_of(c, d, b);
}

// The point test, with the box's edges included, catches a road that lies wholly inside. The edge
// test catches one that passes through without a point inside, such as (-5, 5) to (15, 5) across a
// box from (0, 0) to (10, 10). `lo` must not exceed `hi`, or the point test matches nothing.
bool road_touches_box(const velbase::Polyline &road, Vec2 lo, Vec2 hi) {
    for (const Vec2 &q : road.points)
        if (lo.x <= q.x && q.x <= hi.x && lo.y <= q.y && q.y <= hi.y)
            return true;
    const Vec2 corners[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    for (std::size_t i = 0; i + 1 < road.points.size(); ++i)
        for (int e = 0; e < 4; ++e)
            if (segments_cross(road.points[i], road.points[i + 1], corners[e],
                               corners[(e + 1) % 4]))
                return true;
    return false;
}

} // namespace

// Skips roads by their bounding box, keeps the nearest pickable segment of each remaining road,
// then sorts those hits from top to bottom. A road therefore appears at most once per entry in
// `roads`.
std::vector<RoadHit> roads_at_point(const PlanRoads &roads, Vec2 p, double tolerance,
                                    const LevelFilter &level_ok) {
    std::vector<RankedHit> hits;
    for (auto r = roads.roads.rbegin(); r != roads.roads.rend(); ++r) {
        // far from every segment's reach: no segment can be hit (with a hair of slack, so
        // that rounding never skips a road the exact test would reach)
        double reach = r->reach + tolerance;
        if (box_distance(p, r->box_min, r->box_max) > reach + std::abs(reach) * 1e-9 + 1e-9)
            continue;
        std::optional<velbase::geom::RoadSegmentHit> best;
        for (std::size_t s = 0; s < r->segment_levels.size(); ++s) {
            auto h = velbase::geom::road_segment_distance(*r->road, s, p, level_ok, tolerance);
            // Only a strictly nearer segment replaces the best, so at a point shared by two
            // equally near segments the earlier one is kept.
            if (h && (!best || velbase::total_less(h->distance, best->distance)))
                best = h;
        }
        if (best)
            hits.push_back({{best->foot, best->road_id, best->segment, best->distance},
                            best->level_offset,
                            r->index});
    }
    // The level is that of the road's nearest segment, not of its highest one. Hits with level and
    // index (0, 4), (6, 1) and (0, 2) come out with indices 1, 4, 2.
    std::sort(hits.begin(), hits.end(), [](const RankedHit &a, const RankedHit &b) {
        if (a.level != b.level)
            return velbase::total_less(b.level, a.level);
        return a.order > b.order;
    });
    std::vector<RoadHit> out;
    out.reserve(hits.size());
    for (const RankedHit &h : hits)
        out.push_back(h.hit);
    return out;
}

std::vector<RoadHit> roads_at_point(const velbase::MapDoc &doc, Vec2 p, double tolerance,
                                    const LevelFilter &level_ok) {
    // The temporary road list lives until the call returns, and the hits hold plain values, so
    // nothing in the result refers to it.
    return roads_at_point(plan_roads(doc), p, tolerance, level_ok);
}

// Only the road's points and the straight pieces between them are tested; its width plays no part.
std::vector<std::uint64_t> box_select_roads(const PlanRoads &roads, Vec2 min, Vec2 max) {
    std::vector<std::uint64_t> ids;
    for (const PlanRoad &r : roads.roads)
        if (road_touches_box(*r.road, min, max))
            ids.push_back(r.road->id);
    return ids;
}

std::vector<std::uint64_t> box_select_roads(const velbase::MapDoc &doc, Vec2 min, Vec2 max) {
    return box_select_roads(plan_roads(doc), min, max);
}

// Tests the cleaned outline where there is one. The raw points are used only when cleaning gives
// nothing and the outline crosses itself; other outlines that fail cleaning cannot be hit.
std::optional<std::uint64_t> building_at(const velbase::MapDoc &doc, Vec2 p) {
    for (auto b = doc.buildings.rbegin(); b != doc.buildings.rend(); ++b) {
        std::optional<velbase::geom::Contour> outline = velbase::geom::clean_polygon(b->points);
        if (outline && velbase::inside_even_odd(*outline, p))
            return b->id;
        // a loaded outline that crosses itself stays pickable, so that it can be mended
        if (!outline && velbase::geom::outline_crosses_itself(b->points) &&
            velbase::inside_even_odd(b->points, p))
            return b->id;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> water_at(const velbase::MapDoc &doc, Vec2 p) {
    for (auto w = doc.waters.rbegin(); w != doc.waters.rend(); ++w)
        if (velbase::geom::water_contains(*w, p))
            return w->id;
    return std::nullopt;
}

// All built pieces are tried before the document's own areas, so a piece wins even over a ground
// later in the document. Both lists are walked from the end, so the later entry wins within each.
std::optional<std::uint64_t> ground_at(const velbase::MapDoc &doc,
                                       const std::vector<velbase::geom::GroundSurface> &pieces,
                                       Vec2 p) {
    for (auto g = pieces.rbegin(); g != pieces.rend(); ++g)
        for (const velbase::Shape &shape : g->polygons)
            if (velbase::inside_shape_even_odd(shape, p))
                return g->id;
    for (auto g = doc.grounds.rbegin(); g != doc.grounds.rend(); ++g)
        for (const velbase::CoordPolygon &polygon : g->area)
            if (inside_coord_polygon(polygon, p))
                return g->id;
    return std::nullopt;
}

std::optional<Vec2> snap_to_building_point(const velbase::MapDoc &doc, Vec2 p, double tolerance) {
    // One search runs over the corners of all buildings, so where two buildings share a corner
    // position the earlier building's corner is kept.
    Nearest<Vec2> n{tolerance};
    for (const velbase::Building &b : doc.buildings)
        for (const Vec2 &c : b.points)
            n.offer(c, velbase::distance(c, p));
    return n.best;
}

std::optional<std::size_t> nearest_vertex(const std::vector<Vec2> &points, Vec2 p,
                                          double tolerance) {
    Nearest<std::size_t> n{tolerance};
    for (std::size_t i = 0; i < points.size(); ++i)
        n.offer(i, velbase::distance(points[i], p));
    return n.best;
}

// None means either that no building has the id or that no corner is within the radius. The index
// counts into the building's stored `points`, not into a cleaned outline.
std::optional<std::size_t> nearest_building_corner(const velbase::MapDoc &doc,
                                                   std::uint64_t building, Vec2 p, double radius) {
    const velbase::Building *b = find_building(doc, building);
    return b ? nearest_vertex(b->points, p, radius) : std::nullopt;
}

// The index counts into the list that `water_points` picks for the shape, so an edit through it
// must change that same list.
std::optional<std::size_t> nearest_water_point(const velbase::MapDoc &doc, std::uint64_t water,
                                               Vec2 p, double radius) {
    const velbase::Water *w = find_water(doc, water);
    return w ? nearest_vertex(water_points(*w), p, radius) : std::nullopt;
}

std::optional<Vec2> nearest_crossing(const std::vector<intersections::JunctionPoint> &points,
                                     Vec2 p, double tolerance) {
    Nearest<Vec2> n{tolerance};
    for (const intersections::JunctionPoint &j : points)
        n.offer(j.point, velbase::distance(j.point, p));
    return n.best;
}

std::optional<velbase::geom::PlacedProp>
nearest_placed_prop(const std::vector<velbase::geom::PlacedProp> &props, std::uint64_t road,
                    std::size_t segment, Vec2 p, double tolerance) {
    Nearest<velbase::geom::PlacedProp> n{tolerance};
    // The run includes both its ends: a prop running from segment 2 to 4 is a candidate for 2, 3
    // and 4. The filter comes before the distance test, so a nearer prop of another road cannot
    // hide a match.
    for (const velbase::geom::PlacedProp &prop : props)
        if (prop.road_id == road && prop.first_segment <= segment && segment <= prop.last_segment)
            n.offer(prop, velbase::distance({prop.x, prop.y}, p));
    return n.best;
}

} // namespace velmark::viewport2d
