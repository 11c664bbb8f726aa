// Storey outlines, wall edges and their keys, shape cleaning, net areas, insets and the
// same-shape test between floors; and the assembly of whole buildings into mesh buckets.
#include "velbase/generate/buildings/building.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/roof.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/storeymesh.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Points closer than this are one point.
constexpr double kSamePoint = 1e-6;
// Edges shorter than this have no direction for the spike test.
constexpr double kZeroVector = 1e-9;
// A turn back whose sideways part is at most this fraction of |a||b| is a spike.
constexpr double kSpikeSlack = 0.001;
// A straight-through point bends the path by less than this cross product (m2).
constexpr double kStraightCross = 1e-7;
// Footprints and stored shapes under this area are unusable.
constexpr double kLeastShapeArea = 1.0;
// Two areas this close count as the same.
constexpr double kSameArea = 0.01;
// The polygon operations run on a grid that ends here; a footprint reaching past it could
// not be cut or united, so it has no outline.
constexpr double kMaxPlanCoord = 1e9;
// A turn smaller than this fraction of the edge lengths' product is no side of the line.
constexpr double kCrossingSlack = 1e-12;
// A notice names at most this many self-crossing buildings.
constexpr std::size_t kNamedCrossings = 5;

using IndexedPoint = std::pair<std::size_t, Vec2>;

// Both coordinates must pass, and an infinity fails just as NaN does, so a point that passes is
// finite and within the grid on both axes.
bool usable(const Vec2 &p) {
    return std::abs(p.x) <= kMaxPlanCoord && std::abs(p.y) <= kMaxPlanCoord; // false for NaN
}

// Shoelace sum over the closed ring: positive for counterclockwise with y up, negative for
// clockwise, 0 for an empty list. For (0,0), (2,0), (2,1), (0,1) the terms are 0, 2, 2 and 0, so
// the area is 4 / 2 = 2.
double signed_area_of(const std::vector<IndexedPoint> &pts) {
    double sum = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2 &a = pts[i].second;
        const Vec2 &b = pts[(i + 1) % pts.size()].second;
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

// Pairs each point with its place in the stored contour. The place survives dropping and
// reversing, which is what lets wall edges be keyed by the stored points after cleaning.
std::vector<IndexedPoint> indexed(const Contour &points) {
    std::vector<IndexedPoint> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        out.emplace_back(i, points[i]);
    }
    return out;
}

Contour plain(const std::vector<IndexedPoint> &pts) {
    Contour out;
    out.reserve(pts.size());
    for (const IndexedPoint &p : pts) {
        out.push_back(p.second);
    }
    return out;
}

// Keeps each point farther than 1e-6 from the last kept one, then drops closing duplicates.
std::vector<IndexedPoint> drop_duplicates(const std::vector<IndexedPoint> &pts) {
    std::vector<IndexedPoint> kept;
    kept.reserve(pts.size());
    for (const IndexedPoint &p : pts) {
        // The distance is taken to the last kept point, not to the previous input point. A chain
        // of points 0.6e-6 apart is therefore thinned, not swallowed whole: the second goes, but
        // the third lies 1.2e-6 from the first and stays.
        if (kept.empty() || length(p.second - kept.back().second) > kSamePoint) {
            kept.push_back(p);
        }
    }
    // The ring closes from its last point to its first, so a stored closing point would make an
    // edge of no length. Points are taken off the back so that the first one keeps its index.
    while (kept.size() >= 2 && length(kept.back().second - kept.front().second) <= kSamePoint) {
        kept.pop_back();
    }
    return kept;
}

// Removes, while more than `keep` points remain, the first point in ring order that
// `drop(a, b)` picks (a = v - p and b = s - v), scanning again after each removal. Only the
// neighbours of a removed point change, so the new scan resumes just before it, which gives
// the same result as starting over from the first point without the quadratic cost.
template <class Drop>
std::vector<IndexedPoint> prune(const std::vector<IndexedPoint> &pts, std::size_t keep, Drop drop) {
    std::size_t n = pts.size();
    if (n <= keep) {
        return pts;
    }
    // The ring is a doubly linked list over the array, so a removal relinks two neighbours and
    // leaves the indexes of the other points alone.
    std::vector<std::size_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    std::vector<bool> alive(n, true);
    // `head` is the first living point, where a scan starts and ends; `cur` is the point under
    // test.
    std::size_t count = n, head = 0, cur = 0;
    while (count > keep) {
        Vec2 v = pts[cur].second;
        Vec2 a = v - pts[prev[cur]].second;
        Vec2 b = pts[next[cur]].second - v;
        if (drop(a, b)) {
            alive[cur] = false;
            --count;
            std::size_t p = prev[cur], s = next[cur];
            next[p] = s;
            prev[s] = p;
            // With the first point gone its successor starts the ring. It also has a new
            // predecessor, so it is the earliest point whose test could now come out differently.
            if (cur == head) {
                head = s;
                cur = head;
            } else if (s == head) {
                cur = head; // the first point lost its predecessor
            } else {
                // The predecessor has a new successor, so it must be tested again. The points
                // between `head` and it kept both neighbours and would pass as before.
                cur = p;
            }
            continue;
        }
        if (next[cur] == head) {
            break; // a whole scan without a removal
        }
        cur = next[cur];
    }
    std::vector<IndexedPoint> out;
    out.reserve(count);
    // Reading by array index gives the survivors in their original order, whichever order they
    // were removed in.
    for (std::size_t i = 0; i < n; ++i) {
        if (alive[i]) {
            out.push_back(pts[i]);
        }
    }
    return out;
}

// True when the path turns back on itself almost exactly, or when either edge has no length to
// speak of. With a = (10, 0) and b = (-5, 0.004) the cross product is 0.04, under 0.001 * 10 * 5 =
// 0.05, so it is a spike; with 0.006 it is 0.06 and the point stays. The dot test is needed
// because a path running straight on has a tiny cross product too.
bool is_spike(Vec2 a, Vec2 b) {
    double la = length(a), lb = length(b);
    if (la < kZeroVector || lb < kZeroVector) {
        return true;
    }
    return dot(a, b) < 0 && kSpikeSlack * la * lb >= std::abs(cross(a, b));
}

// The limit is an absolute cross product, so it tightens with longer edges: two 1 m edges with
// 1e-8 of sideways drift count as straight, with 1e-6 they do not. The dot test leaves turns back
// to `is_spike`.
bool is_straight_through(Vec2 a, Vec2 b) {
    return std::abs(cross(a, b)) < kStraightCross && dot(a, b) > 0;
}

// Pruning stops at three points, so a ring that is nothing but spikes still comes back as three,
// and a list that starts shorter comes back unchanged. Callers have to check the count, and the
// area where it matters.
std::vector<IndexedPoint> despike(const std::vector<IndexedPoint> &pts) {
    return prune(pts, 3, is_spike);
}

// True for an empty contour as well, so this says nothing about whether there are enough points
// for a ring.
bool contour_usable(const Contour &c) {
    return std::all_of(c.begin(), c.end(), usable);
}

// Walks the storeys from `first` up while they match; `own` picks which area the overlap is
// compared with.
template <class Same>
std::vector<std::size_t> floors_matching(const Building &b, const ShapeList &reference,
                                         std::size_t first, Same same) {
    // The reference stays the same for the whole walk, so its area is worked out once.
    double ref_area = net_area(reference);
    std::vector<std::size_t> out;
    for (std::size_t g = first; g < b.stories; ++g) {
        ShapeList outline = storey_outline(b, g);
        double area = net_area(outline);
        double overlap = intersection_area(outline, reference);
        // Equal areas alone could belong to shapes in different places, so the overlap must agree
        // as well. The negated comparison makes a NaN area end the walk. The first mismatch ends
        // it too: from storey 2, with 2, 3 and 5 alike and 4 different, the result is 2 and 3.
        if (!(std::abs(area - ref_area) < kSameArea) || !same(overlap, area, ref_area)) {
            break;
        }
        out.push_back(g);
    }
    return out;
}

} // namespace

// [SECTION] Storey frame

double storey_climb(const Building &b, std::size_t storey) {
    return storey == 0 ? b.ground_height : b.storey_height;
}

// Height of the storey's floor above the building's own ground. With a ground storey of 4 and
// upper storeys of 3, storey 1 starts at 4 and storey 3 at 4 + 2 * 3 = 10. Storey 0 has to return
// early because `storey - 1` would wrap round on the unsigned type.
double storey_floor(const Building &b, std::size_t storey) {
    if (storey == 0) {
        return 0;
    }
    return b.ground_height + static_cast<double>(storey - 1) * b.storey_height;
}

// Null means the storey has no plan stored. The pointer leads into `b.floors`, so resizing that
// vector, as `ensure_floor_plans` may, leaves it dangling.
const FloorPlan *floor_plan(const Building &b, std::size_t storey) {
    return storey < b.floors.size() ? &b.floors[storey] : nullptr;
}

void ensure_floor_plans(Building &b) {
    // The list is only ever lengthened here; plans for storeys above the present count are kept.
    if (b.floors.size() < b.stories) {
        b.floors.resize(b.stories);
    }
}

// [SECTION] Outlines and wall edges

std::vector<WallEdge> footprint_wall_edges(const std::vector<Vec2> &points) {
    if (!contour_usable(points)) {
        return {};
    }
    std::vector<IndexedPoint> kept = drop_duplicates(indexed(points));
    if (kept.size() < 3) {
        return {};
    }
    double area = signed_area_of(kept);
    // Written as a negated comparison so that a NaN area is refused along with a small one. A bow
    // tie whose lobes cancel has an area near zero and gives no edges either.
    if (!(std::abs(area) >= kLeastShapeArea)) {
        return {};
    }
    bool reversed = area < 0;
    // Edges are handed out counterclockwise whichever way the footprint was drawn; the indexes
    // travel with their points, so the keys can still refer to the drawn order.
    if (reversed) {
        std::reverse(kept.begin(), kept.end());
    }
    std::vector<WallEdge> edges;
    edges.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const IndexedPoint &s = kept[i];
        const IndexedPoint &e = kept[(i + 1) % kept.size()];
        // The key is the index of the point where the edge starts in drawn order. In a reversed
        // ring of points 3, 2, 1, 0 the first edge runs from 3 to 2, but it was drawn from 2 to 3,
        // so its key is 2, the index of its end.
        edges.push_back({s.second, e.second, reversed ? e.first : s.first, reversed});
    }
    return edges;
}

std::vector<std::pair<std::size_t, Vec2>> despike_outline(const Contour &points) {
    return despike(indexed(points));
}

// A storey with its own footprint answers from that alone: if nothing in it survives, the result
// is empty and not the building's outline. Other storeys get the building's cleaned ring as a
// single shape without holes.
ShapeList storey_outline(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (plan && plan->footprint) {
        ShapeList out;
        for (const Shape &shape : *plan->footprint) {
            Shape kept;
            for (const Contour &contour : shape) {
                if (!contour_usable(contour)) {
                    continue; // no operation could use it
                }
                Contour c = plain(despike(indexed(contour)));
                if (c.size() >= 3) {
                    kept.push_back(std::move(c));
                }
            }
            if (!kept.empty()) {
                out.push_back(std::move(kept));
            }
        }
        return out;
    }
    if (!contour_usable(b.points)) {
        return {};
    }
    if (auto ring = clean_polygon(b.points)) {
        return {{std::move(*ring)}};
    }
    return {};
}

std::vector<WallEdge> storey_wall_edges(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan || !plan->footprint) {
        return footprint_wall_edges(b.points);
    }
    std::vector<WallEdge> edges;
    // Keys run on through the contours of the footprint: after a first contour of 4 stored points
    // the second one's keys start at 4. Points removed as spikes leave gaps, so the remaining
    // edges keep their numbers.
    std::uint64_t base = 0;
    for (const Shape &shape : *plan->footprint) {
        for (const Contour &contour : shape) {
            if (contour_usable(contour)) {
                std::vector<IndexedPoint> kept = despike(indexed(contour));
                if (kept.size() > 2) {
                    for (std::size_t i = 0; i < kept.size(); ++i) {
                        const IndexedPoint &s = kept[i];
                        const IndexedPoint &e = kept[(i + 1) % kept.size()];
                        // The winding is used as stored, so no edge is marked reversed and the
                        // start point's index serves as the key directly.
                        edges.push_back({s.second, e.second, base + s.first, false});
                    }
                }
            }
            // keys count the stored points, whether or not the contour made edges
            base += contour.size();
        }
    }
    return edges;
}

// [SECTION] Self-crossing footprints

namespace {

// The footprint's points without repeats, in drawn order; empty when one is unusable. Unlike
// `clean_polygon` this keeps rings whose lobes cancel in area, as a bow tie's do.
Contour footprint_ring(const std::vector<Vec2> &points) {
    return contour_usable(points) ? plain(drop_duplicates(indexed(points))) : Contour{};
}

// True when two edges that are not neighbours cut clean through one another. Rings that merely
// touch themselves, at a corner or along a line, do not count, since a side of zero makes the
// product zero. A triangle cannot cross itself, hence the early return.
bool ring_crosses_itself(const Contour &r) {
    std::size_t n = r.size();
    if (n < 4) {
        return false;
    }
    struct Span {
        double lo, hi;
        std::size_t edge;
    };
    std::vector<Span> spans;
    spans.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = r[i], b = r[(i + 1) % n];
        spans.push_back({std::min(a.x, b.x), std::max(a.x, b.x), i});
    }
    // The sweep below relies on this order: once an edge starts to the right of the current one's
    // end, so do the edges after it.
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return total_less(a.lo, b.lo); });
    // the side of c from a -> b, zero within the rounding of the products
    auto side = [](Vec2 a, Vec2 b, Vec2 c) {
        double v = cross(b - a, c - a);
        double scale = length(b - a) * length(c - a);
        // The tolerance grows with the edge lengths, so rounding on long edges is not mistaken for
        // a point lying off the line.
        return std::abs(v) <= kCrossingSlack * scale ? 0 : (v > 0 ? 1 : -1);
    };
    // a sweep along x: only edges whose x ranges overlap are compared
    for (std::size_t s = 0; s < n; ++s) {
        std::size_t i = spans[s].edge;
        Vec2 a = r[i], b = r[(i + 1) % n];
        for (std::size_t t = s + 1; t < n && spans[t].lo <= spans[s].hi; ++t) {
            std::size_t j = spans[t].edge;
            std::size_t gap = i > j ? i - j : j - i;
            // Neighbouring edges share a corner and cannot cross properly. A gap of n - 1 is the
            // first edge against the last, which meet where the ring closes.
            if (gap == 1 || gap == n - 1) {
                continue;
            }
            Vec2 c = r[j], d = r[(j + 1) % n];
            // Each edge must have the other's ends on opposite sides. In the bow tie (0,0), (2,2),
            // (2,0), (0,2) edges 0 and 2 do: from edge 0 the cross products are -4 and 4, from
            // edge 2 they are 4 and -4.
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) {
                return true;
            }
        }
    }
    return false;
}

// The ring cut into loops where it passes through one of its points again, as the union
// leaves the lobes of a figure eight joined at the crossing.
std::vector<Contour> split_at_repeats(const Contour &ring) {
    std::vector<Contour> loops;
    std::vector<Vec2> path;
    std::map<std::pair<double, double>, std::size_t> seen; // point -> its place on the path
    for (Vec2 p : ring) {
        // Points match by exact coordinates, with no tolerance.
        auto [at, fresh] = seen.emplace(std::pair{p.x, p.y}, path.size());
        if (fresh) {
            path.push_back(p);
            continue;
        }
        std::size_t from = at->second;
        Contour loop(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
        // The loop's points leave the path, so their recorded places must go as well, or a later
        // visit would look up a place that no longer exists. The repeated point itself stays,
        // because the path goes on from it. For A X B C X D the second X cuts off the loop X B C,
        // and A X D remains.
        for (std::size_t k = from + 1; k < path.size(); ++k) {
            seen.erase({path[k].x, path[k].y});
        }
        path.resize(from + 1);
        loops.push_back(std::move(loop));
    }
    loops.push_back(std::move(path));
    return loops;
}

} // namespace

bool outline_crosses_itself(const std::vector<Vec2> &points) {
    return ring_crosses_itself(footprint_ring(points));
}

// Gives the simple rings a footprint is built from: the cleaned ring itself when it does not
// cross, otherwise the lobes of its union. The result is empty when nothing usable is left, so
// callers must allow for that.
std::vector<Contour> footprint_pieces(const std::vector<Vec2> &points) {
    Contour ring = footprint_ring(points);
    if (!ring_crosses_itself(ring)) {
        // An unusable footprint also arrives here, since its ring is empty and cannot cross, so
        // the points are checked again before cleaning.
        std::optional<Contour> clean =
            contour_usable(points) ? clean_polygon(points) : std::nullopt;
        return clean ? std::vector<Contour>{std::move(*clean)} : std::vector<Contour>{};
    }
    std::vector<Contour> pieces;
    for (const Shape &s : union_in_one_pass(ShapeList{Shape{ring}})) {
        if (s.empty()) {
            continue;
        }
        // Only the outer contour of each united shape is taken; a hole enclosed by the crossing
        // path is not carried into the pieces.
        for (const Contour &loop : split_at_repeats(s.front())) {
            if (std::optional<Contour> piece = clean_polygon(loop)) {
                pieces.push_back(std::move(*piece));
            }
        }
    }
    return pieces;
}

// No value means that no outline crosses itself. Seven affected buildings numbered 1 to 7 are
// named as "#1, #2, #3, #4, #5 and 2 more".
std::optional<std::string> self_crossing_notice(const std::vector<Building> &buildings) {
    std::vector<std::uint64_t> ids;
    for (const Building &b : buildings) {
        if (outline_crosses_itself(b.points)) {
            ids.push_back(b.id);
        }
    }
    if (ids.empty()) {
        return std::nullopt;
    }
    std::string names;
    for (std::size_t k = 0; k < ids.size() && k < kNamedCrossings; ++k) {
        names += fmt::format("{}#{}", k == 0 ? "" : ", ", ids[k]);
    }
    if (ids.size() > kNamedCrossings) {
        names += fmt::format(" and {} more", ids.size() - kNamedCrossings);
    }
    if (ids.size() == 1) {
        return fmt::format(
            "The outline of building {} crosses itself: only its simple parts are built", names);
    }
    return fmt::format(
        "The outlines of buildings {} cross themselves: only their simple parts are built", names);
}

// Contour 0 of a shape is its outer ring and the later ones are holes. The result has outer rings
// counterclockwise, holes clockwise, and no shape whose net area is under 1 m2.
ShapeList clean_shapes(ShapeList shapes) {
    ShapeList out;
    for (Shape &shape : shapes) {
        Shape cleaned;
        bool outer_lost = false;
        for (std::size_t c = 0; c < shape.size() && !outer_lost; ++c) {
            std::vector<IndexedPoint> pts;
            if (contour_usable(shape[c])) {
                pts = drop_duplicates(indexed(shape[c]));
                pts = despike(pts);
                // This runs after the spikes are gone because taking one out can leave a neighbour
                // lying on a straight line.
                pts = prune(pts, 3, is_straight_through);
            }
            if (pts.size() < 3) {
                // Holes mean nothing without their outer ring, so losing contour 0 drops the whole
                // shape, while losing a later contour costs just that hole.
                outer_lost = c == 0;
                continue;
            }
            Contour ring = plain(pts);
            double area = signed_area(ring);
            if ((c == 0 && area < 0) || (c > 0 && area > 0)) {
                std::reverse(ring.begin(), ring.end());
            }
            cleaned.push_back(std::move(ring));
        }
        if (!outer_lost && net_shape_area(cleaned) >= kLeastShapeArea) {
            out.push_back(std::move(cleaned));
        }
    }
    return out;
}

// [SECTION] Areas

double net_shape_area(const Shape &shape) {
    return shape_area(shape);
}

// Shapes are summed one by one, so ground covered by two of them counts twice.
double net_area(const ShapeList &shapes) {
    double sum = 0;
    for (const Shape &s : shapes) {
        sum += net_shape_area(s);
    }
    return sum;
}

// The limit applies to each shape by itself: many slivers are all dropped even if together they
// would reach it. A shape exactly at the limit stays.
ShapeList shapes_with_area_at_least(ShapeList shapes, double least) {
    ShapeList out;
    for (Shape &s : shapes) {
        if (net_shape_area(s) >= least) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

bool shape_contains(const Shape &shape, Vec2 p) {
    return inside_shape_even_odd(shape, p);
}

bool shapes_contain(const ShapeList &shapes, Vec2 p) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const Shape &s) { return shape_contains(s, p); });
}

// [SECTION] Growing and shrinking

ShapeList inset_outline(ShapeList shapes, double distance) {
    // The bands have to be made before the next line, which moves `shapes` away.
    ShapeList bands = contour_bands(shapes, distance);
    return subtract_shapes(std::move(shapes), union_shapes(std::move(bands)));
}

// [SECTION] Same shape between floors

std::vector<std::size_t> floors_sharing_shape(const Building &b, const ShapeList &reference,
                                              std::size_t first) {
    // The overlap must equal the storey's own area. With a reference of 100, a storey of 99.995
    // and an overlap of 99.988 the difference is 0.007 and the storey matches; the opening test
    // below would see 0.012 and refuse it.
    return floors_matching(b, reference, first, [](double overlap, double own, double) {
        return std::abs(overlap - own) < kSameArea;
    });
}

std::vector<std::size_t> floors_sharing_opening_shape(const Building &b, const ShapeList &reference,
                                                      std::size_t first) {
    return floors_matching(b, reference, first, [](double overlap, double, double ref) {
        return std::abs(overlap - ref) < kSameArea;
    });
}

} // namespace velbase::geom

// [SECTION] Building mesh assembly

namespace velbase::geom {

namespace {

// The front door panel and the window panels of an automatic facade stand off the wall.
constexpr double kDoorOut = 0.04;
constexpr double kWindowOut = 0.03;
// Roof heights: a flat cap sits this high; a terrace's pitched roof stays under the storey.
constexpr double kFlatCapAbove = 0.02;
constexpr double kTerraceHeadroom = 0.4;
constexpr double kLeastTerraceRoof = 0.3;
constexpr double kTerraceParapet = 0.9;

// The seven buckets every building looks up.
struct BuildingSlots {
    // Slots are positions in the bucket list, not references, so they stay good when the list
    // grows.
    WallSlots walls;
    std::size_t roof = 0;
    std::size_t plaster = 0;
    std::size_t concrete = 0;
};

SurfaceKind wall_kind(BuildingStyle style) {
    switch (style) {
    case BuildingStyle::Brick:
        return SurfaceKind::Brick;
    case BuildingStyle::Concrete:
        return SurfaceKind::Concrete;
    case BuildingStyle::Plaster:
        return SurfaceKind::Plaster;
    case BuildingStyle::Glass:
        return SurfaceKind::CurtainWall;
    }
    // Reached only by a value outside the enumeration.
    return SurfaceKind::Brick;
}

BuildingSlots look_up_slots(BucketList &buckets, const Building &b, double top) {
    BuildingSlots s;
    WallStyle look = b.wall_look.style;
    // The two-tone accent is of the plaster kind, so a plaster building takes wood for its main
    // walls and the two tones remain different kinds. The trim style below settles the same clash
    // the other way round: the walls stay plaster and the accent becomes wood.
    SurfaceKind main = b.style == BuildingStyle::Plaster && look == WallStyle::TwoTone
                           ? SurfaceKind::Wood
                           : wall_kind(b.style);
    s.walls.main = building_bucket(buckets, main, b.materials.walls, top);
    switch (look) {
    case WallStyle::Plain:
        // The same slot twice, so whatever is written to the accent ends up with the main wall.
        s.walls.accent = s.walls.main;
        break;
    case WallStyle::TwoTone:
        s.walls.accent = building_bucket(buckets, SurfaceKind::Plaster, b.wall_look.upper, top);
        break;
    case WallStyle::Trim:
        s.walls.accent = building_bucket(
            buckets, b.style == BuildingStyle::Plaster ? SurfaceKind::Wood : SurfaceKind::Plaster,
            b.wall_look.upper, top);
        break;
    case WallStyle::GlassTop:
        s.walls.accent = building_bucket(buckets, SurfaceKind::Window, b.wall_look.upper, top);
        break;
    }
    s.walls.window = building_bucket(buckets, SurfaceKind::Window, b.materials.windows, top);
    s.walls.door = building_bucket(buckets, SurfaceKind::Door, b.materials.door, top);
    s.roof = building_bucket(buckets, SurfaceKind::Roof, b.materials.roof, top);
    s.plaster = building_bucket(buckets, SurfaceKind::Plaster, std::nullopt, top);
    s.concrete = building_bucket(buckets, SurfaceKind::Concrete, std::nullopt, top);
    return s;
}

// The quad [x0, x1] x [y0, y1] along a + u * x, `out` in front along n, facing `normal`.
void push_edge_quad(MeshPart &part, Vec2 a, Vec2 u, Vec2 n, double out, double x0, double x1,
                    double y0, double y1, Vec2 normal) {
    Vec2 p0 = a + u * x0 + n * out, p1 = a + u * x1 + n * out;
    push_face_quad(part, at3(p0, y0), at3(p1, y0), at3(p1, y1), at3(p0, y1),
                   {static_cast<float>(normal.x), 0, static_cast<float>(normal.y)});
}

ShapeList oriented(const ShapeList &shapes) {
    ShapeList out;
    for (const Shape &s : shapes) {
        out.push_back(fix_orientation(s));
    }
    return out;
}

// What one building's walls share between its edges.
struct WallPlan {
    // Held by reference, so the building must outlive the plan.
    const Building &b;
    BuildingSlots slots;
    std::size_t built = 0; // storeys 0 .. built - 1
    double top = 0;
    // One entry per built storey, which is why the code can index it by storey without a check.
    std::vector<std::vector<RoomLook>> looks;
    // True while no built storey has a room with a wall look; then one plaster surface can serve
    // the whole inside of an edge.
    bool plain_inside = true;
};

// An automatic storey set of one edge of the cleaned ring: faces, inside, door and windows.
void build_automatic_edge(BucketList &buckets, const WallPlan &w, Vec2 a, Vec2 c, bool door) {
    const Building &b = w.b;
    Vec2 d = c - a;
    double length = std::hypot(d.x, d.y);
    // The direction is found by dividing by the length, so an edge without a usable length is
    // skipped here.
    if (!(length >= 1e-6) || !std::isfinite(length) || w.built == 0) {
        return;
    }
    // `n` is `u` turned a quarter clockwise, which points outward on a counterclockwise ring: the
    // edge from (0,0) to (4,0) has the building at y > 0 and n = (0, -1).
    Vec2 u = d * (1 / length), n{u.y, -u.x};
    FaceFrame outer{a, u, n, length};
    // A plain wall is one face from the ground to the top. Other styles go storey by storey,
    // because the face is given that storey's floor and height.
    if (b.wall_look.style == WallStyle::Plain) {
        push_wall_face(buckets, w.slots.walls.main, w.slots.walls.accent, b.wall_look, 0,
                       b.ground_height, outer, {0, length, 0, w.top});
    } else {
        for (std::size_t s = 0; s < w.built; ++s) {
            double y = storey_floor(b, s), h = storey_climb(b, s);
            push_wall_face(buckets, w.slots.walls.main, w.slots.walls.accent, b.wall_look, y, h,
                           outer, {0, length, y, y + h});
        }
    }
    // The inside of the walls is built only when the building has floor plans.
    if (!b.floors.empty()) {
        if (w.plain_inside) {
            // one quad over every storey, split from c at the floor to a at the top
            MeshPart &part = buckets[w.slots.plaster].mesh;
            Vec3f inward{static_cast<float>(-n.x), 0, static_cast<float>(-n.y)};
            push_face_triangle(part, at3(c, 0), at3(a, 0), at3(a, w.top), inward);
            push_face_triangle(part, at3(c, 0), at3(a, w.top), at3(c, w.top), inward);
        } else {
            FaceFrame inner{c, u, n, length};
            for (std::size_t s = 0; s < w.built; ++s) {
                double y = storey_floor(b, s), h = storey_climb(b, s);
                std::vector<JunctionInterval> ivs =
                    wall_junctions(b, s, a, c, std::nullopt, w.looks[s]);
                dress_wall_faces(buckets, ivs, inner, {0, length, y, y + h}, y, h, w.top);
            }
        }
    }
    if (door) {
        // The door stands in the middle of the edge and starts at the ground.
        push_edge_quad(buckets[w.slots.walls.door].mesh, a, u, n, kDoorOut,
                       length / 2 - kDoorWidth / 2, length / 2 + kDoorWidth / 2, 0,
                       front_door_height(b), n);
    }
    FacadeStyle style = facade_style(b.style);
    // The starts depend only on the edge and the style, so windows line up above one another from
    // storey to storey.
    std::vector<double> starts = window_starts(length, style);
    for (std::size_t s = 0; s < w.built; ++s) {
        double y = storey_floor(b, s), h = storey_climb(b, s);
        for (double left : starts) {
            // The door takes up space on the ground storey alone; the window above it is kept.
            if (door && s == 0 && !window_clear_of_door(left, style.width, length / 2)) {
                continue;
            }
            // The height is a share of the storey, so a taller ground storey gets taller windows.
            // With y = 4, a sill of 0.9, a share of 0.5 and h = 3 the panel runs from 4.9 to 6.4.
            push_edge_quad(buckets[w.slots.walls.window].mesh, a, u, n, kWindowOut, left,
                           left + style.width, y + style.sill, y + style.sill + style.share * h, n);
        }
    }
}

// The flat roof of a terrace or storey: the default when the storey's plan names none.
Roof terrace_roof(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (plan && plan->roof) {
        return *plan->roof;
    }
    Roof r;
    r.shape = RoofShape::Flat;
    r.pitch = 30;
    r.parapet = kTerraceParapet;
    return r;
}

void append_roof(BucketList &buckets, std::size_t slot,
                 std::optional<std::pair<MeshPart, MeshPart>> parts) {
    // `parts` is dereferenced without a test, so callers must already know that it holds a value.
    append_sound(buckets[slot].mesh, std::move(parts->first));
    append_sound(buckets[slot].mesh, std::move(parts->second));
}

void build_terraces(BucketList &buckets, const WallPlan &w) {
    const Building &b = w.b;
    // The last built storey is left out: nothing stands on it, and its roof belongs to
    // `build_top_roof`.
    for (std::size_t r = 0; r + 1 < w.built; ++r) {
        ShapeList above = storey_outline(b, r + 1);
        // What the next storey leaves uncovered. A 100 m2 storey under a 60 m2 one lying within it
        // exposes 40 m2; two equal outlines expose nothing, and strips under 1 m2 are ignored.
        ShapeList exposed = oriented(shapes_with_area_at_least(
            subtract_shapes(storey_outline(b, r), above), kLeastShapeArea));
        if (exposed.empty()) {
            continue;
        }
        double h = storey_climb(b, r), t = storey_floor(b, r) + h;
        Roof roof = terrace_roof(b, r);
        std::size_t slot = roof.material
                               ? building_bucket(buckets, SurfaceKind::Roof, roof.material, w.top)
                               : w.slots.roof;
        // A slab 0.2 thick with its upper face at the top of the storey, drawn in by 0.02 so that
        // its sides do not lie in the planes of the outer walls.
        append_sound(buckets[w.slots.concrete].mesh,
                     prism_mesh(inset_outline(exposed, 0.02), t - 0.2, t));
        Roof flat_foot = roof;
        // A terrace borders the walls of the storey above, and an overhang would run into them.
        flat_foot.overhang = 0;
        for (const Shape &shape : exposed) {
            std::optional<std::pair<MeshPart, MeshPart>> parts;
            if (roof.shape != RoofShape::Flat) {
                // The roof may rise to 0.4 below the height of the storey it tops, but is always
                // allowed 0.3: h = 3 gives 2.6, while h = 0.5 would give 0.1 and is raised to 0.3.
                parts = build_roof(shape, flat_foot, t,
                                   std::max(h - kTerraceHeadroom, kLeastTerraceRoof));
            }
            if (parts) {
                append_roof(buckets, slot, std::move(parts));
            } else {
                // Taken for flat roofs and also when no pitched roof could be made for the shape.
                // The small lift keeps the cap out of the plane of the slab's top.
                append_sound(buckets[slot].mesh, flat_caps({shape}, t + kFlatCapAbove));
            }
        }
        if (roof.shape == RoofShape::Flat && roof.parapet > 0 && std::isfinite(roof.parapet)) {
            build_parapet(buckets[w.slots.walls.main].mesh, exposed, above, t, roof.parapet);
        }
    }
}

void build_top_roof(BucketList &buckets, const WallPlan &w, const Contour &ring, bool own_outline) {
    const Building &b = w.b;
    // Relies on `build_one`, which has already returned for a building without storeys and calls
    // this only when it is not cut away; so `w.top` is the top of this storey.
    std::size_t q = b.stories - 1;
    double top = w.top;
    ShapeList outline = storey_outline(b, q);
    if (!b.floors.empty()) {
        ShapeList slab = own_outline ? inset_outline(outline, 0.02) : outline;
        append_sound(buckets[w.slots.concrete].mesh, prism_mesh(slab, top - 0.2, top));
    }
    const FloorPlan *plan = floor_plan(b, q);
    // A top storey with its own footprint may consist of several shapes, and each gets its own
    // roof. Otherwise the building's cleaned ring carries a single one. Both fall back to a flat
    // cap if no roof can be made.
    if (plan && plan->footprint) {
        for (const Shape &shape : oriented(outline)) {
            auto parts = build_roof(shape, b.roof, top, std::nullopt);
            if (parts) {
                append_roof(buckets, w.slots.roof, std::move(parts));
            } else {
                append_sound(buckets[w.slots.roof].mesh, flat_caps({shape}, top + kFlatCapAbove));
            }
        }
    } else if (auto parts = build_roof(ring, b.roof, top, std::nullopt)) {
        append_roof(buckets, w.slots.roof, std::move(parts));
    } else {
        append_sound(buckets[w.slots.roof].mesh, flat_caps(outline, top + kFlatCapAbove));
    }
    const Roof &roof = b.roof;
    // A parapet stands only on a flat roof that does not project past the walls. The negated
    // comparison lets a NaN overhang count as none.
    if (roof.shape == RoofShape::Flat && roof.parapet > 0 && std::isfinite(roof.parapet) &&
        !(roof.overhang >= 1e-6)) {
        build_parapet(buckets[w.slots.walls.main].mesh, oriented(outline), {}, top, roof.parapet);
    }
}

// The first storey below s whose rooms, room looks and interior walls are those of s: its
// outline, walls, voids and room labels are the same. Storeys mostly repeat their plan, and
// these cost polygon operations.
std::optional<std::size_t> same_plan_below(const Building &b, std::size_t s) {
    // A storey without a plan has no twin. Heights are not compared, so a caller that copies
    // anything depending on the height must check that itself, as `build_one` does for interior
    // walls.
    const FloorPlan *plan = floor_plan(b, s);
    for (std::size_t t = 0; plan && t < s; ++t) {
        const FloorPlan *other = floor_plan(b, t);
        if (other && other->footprint == plan->footprint && other->walls == plan->walls &&
            other->voids == plan->voids && other->rooms == plan->rooms) {
            return t;
        }
    }
    return std::nullopt;
}

bool usable_heights(const Building &b) {
    // storeys are positive and finite; anything else would only build NaN
    return std::isfinite(b.ground_height) && b.ground_height > 0 &&
           std::isfinite(b.storey_height) && b.storey_height > 0;
}

void build_one(BucketList &buckets, const Building &b, const Contour &ring,
               std::optional<CutAway> cut_away) {
    // The pieces of a self-crossing building keep its id, so a cut applies to all of them.
    bool cut = cut_away && cut_away->building == b.id;
    std::size_t built = b.stories;
    if (cut && b.stories > 0) {
        // The named storey is the highest one built: of 5 storeys, cutting at 2 builds min(4, 2) +
        // 1 = 3. A number past the top is clamped and builds all 5, though the top roof is still
        // left off.
        built = std::min<std::size_t>(b.stories - 1, cut_away->storey) + 1;
    }
    if (built == 0) {
        return; // no storey to stand walls or a roof on
    }
    std::size_t last = built - 1;
    // This is the top of the last built storey: with heights of 4 and 3 and three storeys built, 4
    // + 2 * 3 = 10. A single storey gives just the ground height.
    double top = b.ground_height + static_cast<double>(last) * b.storey_height;
    WallPlan w{b, look_up_slots(buckets, b, top), built, top, {}, true};

    bool own_outline = false, any_custom = false;
    // These two flags choose how the outer walls are built below. Storeys above a cut are not
    // looked at.
    for (std::size_t s = 0; s < built && s < b.floors.size(); ++s) {
        own_outline = own_outline || b.floors[s].footprint.has_value();
        any_custom = any_custom || b.floors[s].custom;
    }
    std::vector<double> ring_lengths;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        Vec2 d = ring[(i + 1) % ring.size()] - ring[i];
        ring_lengths.push_back(std::hypot(d.x, d.y));
    }
    std::optional<std::size_t> door = door_edge_of(ring_lengths);
    std::vector<ShapeList> rooms(built);
    std::vector<std::vector<InteriorWallGroup>> inner(built);
    if (!b.floors.empty()) {
        for (std::size_t s = 0; s < built; ++s) {
            // A twin always lies below, so its rooms and looks are already in place to be copied.
            std::optional<std::size_t> twin = same_plan_below(b, s);
            if (twin) {
                rooms[s] = rooms[*twin];
                w.looks.push_back(w.looks[*twin]);
            } else {
                if (storey_needs_rooms(b, s)) {
                    rooms[s] = room_shapes(b, s);
                }
                w.looks.push_back(rooms_with_wall_look(b, s, rooms[s]));
            }
            w.plain_inside = w.plain_inside && w.looks.back().empty();
            // Interior walls depend on the storey's height as well as its plan. Storey 1 over a
            // taller ground storey with the same plan reuses the rooms but builds its own walls.
            // This comes after the looks are stored, because building the walls reads
            // `w.looks[s]`.
            if (twin && storey_climb(b, *twin) == storey_climb(b, s)) {
                inner[s] = inner[*twin];
            } else {
                inner[s] = build_interior_walls(b, s, w.looks[s]);
            }
        }
    }
    // Without floor plans the loop above did not run; this provides an empty list for each storey,
    // as later code expects.
    w.looks.resize(built);

    if (own_outline) {
        for (std::size_t s = 0; s < built; ++s) {
            std::vector<WallEdge> edges = storey_wall_edges(b, s);
            std::vector<double> lengths = edge_lengths(edges);
            // Storeys with their own outline have edges of their own, so the door's edge is chosen
            // anew from each storey's lengths.
            std::optional<std::size_t> own_door = door_edge_of(lengths);
            for (std::size_t i = 0; i < edges.size(); ++i) {
                build_outer_wall_edge(buckets, w.slots.walls, b, b.wall_look, w.looks, s, edges[i],
                                      own_door && *own_door == i, lengths[i] / 2, top);
            }
        }
    } else if (any_custom) {
        // These edges carry the keys of the drawn points, which the cleaned ring does not have.
        std::vector<WallEdge> edges = footprint_wall_edges(b.points);
        std::vector<double> lengths = edge_lengths(edges);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            for (std::size_t s = 0; s < built; ++s) {
                build_outer_wall_edge(buckets, w.slots.walls, b, b.wall_look, w.looks, s, edges[i],
                                      door && *door == i, lengths[i] / 2, top);
            }
        }
    } else {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            build_automatic_edge(buckets, w, ring[i], ring[(i + 1) % ring.size()],
                                 door && *door == i);
        }
    }
    if (!b.floors.empty()) {
        StoreySlots slots{w.slots.concrete, w.slots.walls.window, w.slots.walls.door,
                          w.slots.plaster};
        for (std::size_t s = 0; s < built; ++s) {
            build_storey_contents(buckets, slots, b, s, top, own_outline, rooms[s], inner[s]);
        }
    }
    // If no built storey has its own footprint, the outlines are all the same and there is nothing
    // to expose.
    if (own_outline && built >= 2) {
        build_terraces(buckets, w);
    }
    // A cut building stays open at the top, so that the last built storey can be seen from above.
    if (!cut) {
        build_top_roof(buckets, w, ring, own_outline);
    }
}

} // namespace

std::vector<MeshBucket> build_building_parts(const Building &b, double ground_level,
                                             std::optional<CutAway> cut_away) {
    std::vector<MeshBucket> buckets;
    std::vector<Contour> pieces = footprint_pieces(b.points);
    if (pieces.empty() || !usable_heights(b)) {
        return buckets;
    }
    // A crossing footprint can also come down to a single piece; it still takes the other branch,
    // since its own points cannot serve as an outline.
    if (pieces.size() == 1 && !outline_crosses_itself(b.points)) {
        build_one(buckets, b, pieces.front(), cut_away);
    } else {
        // a footprint that crosses itself stands as its simple parts, each a building
        for (Contour &piece : pieces) {
            Building part = b;
            // The copy needs the piece as its points because the storey outlines and wall edges
            // are read from the building, not from the ring passed alongside. A footprint that
            // does not cross keeps its drawn points, so its edge keys still refer to them.
            part.points = piece;
            build_one(buckets, part, piece, cut_away);
        }
    }
    auto g = static_cast<float>(ground_level);
    // Everything above is built with the ground at height 0, and the level is added once at the
    // end. NaN differs from 0, so the finite test is what keeps it out of the positions.
    if (g != 0 && std::isfinite(g)) {
        for (MeshBucket &bucket : buckets) {
            for (Vec3f &p : bucket.mesh.positions) {
                p[1] += g;
            }
        }
    }
    return buckets;
}

// Groups buckets with the same material key across all the buildings, in order of first
// appearance. Lists {A, B} and {B, C} give the runs A (0,0), B (0,1) (1,0) and C (1,1), each pair
// being a list and a place in it. A run starts with one piece, so `pieces[0]` always exists.
std::vector<BuildingKeyRun> building_key_runs(std::span<const BuildingParts *const> parts) {
    std::vector<BuildingKeyRun> out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const BuildingParts &list = *parts[k];
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto same = std::find_if(out.begin(), out.end(), [&](const BuildingKeyRun &r) {
                return same_material_key(parts[r.pieces[0].first]->at(r.pieces[0].second),
                                         list[i]);
            });
            if (same == out.end()) {
                out.push_back({{{k, i}}});
            } else {
                same->pieces.push_back({k, i});
            }
        }
    }
    return out;
}

MeshBucket join_building_run(std::span<const BuildingParts *const> parts,
                             const BuildingKeyRun &run) {
    // The run must have at least one piece. Kind, material and fit are taken from the first, while
    // the height becomes the greatest of them all.
    const MeshBucket &first = parts[run.pieces[0].first]->at(run.pieces[0].second);
    MeshBucket out;
    out.kind = first.kind;
    out.material = first.material;
    out.fit = first.fit;
    out.height = first.height;
    // A first pass counts the sizes, so the joined arrays are allocated once.
    std::size_t vertices = 0, indices = 0;
    for (auto [k, i] : run.pieces) {
        const MeshBucket &b = parts[k]->at(i);
        vertices += b.mesh.positions.size();
        indices += b.mesh.indices.size();
        out.height = std::max(out.height, b.height);
    }
    MeshPart &m = out.mesh;
    m.positions.reserve(vertices);
    m.normals.reserve(vertices);
    m.uvs.reserve(vertices);
    m.indices.reserve(indices);
    for (auto [k, i] : run.pieces) {
        const MeshPart &from = parts[k]->at(i).mesh;
        // Taken before the positions are appended: indices count from the start of their own part
        // and have to be shifted by the vertices already there. After a first part of 4 vertices,
        // index 0 of the second becomes 4.
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), from.positions.begin(), from.positions.end());
        m.normals.insert(m.normals.end(), from.normals.begin(), from.normals.end());
        m.uvs.insert(m.uvs.end(), from.uvs.begin(), from.uvs.end());
        for (std::uint32_t v : from.indices) {
            m.indices.push_back(v + base);
        }
    }
    return out;
}

std::vector<MeshBucket> build_buildings(const std::vector<Building> &buildings,
                                        const GroundLevelFn &ground_level,
                                        std::optional<CutAway> cut_away) {
    std::vector<BuildingParts> made;
    made.reserve(buildings.size());
    for (const Building &b : buildings) {
        // Without a ground level function the buildings stand at 0.
        made.push_back(build_building_parts(b, ground_level ? ground_level(b) : 0.0, cut_away));
    }
    // The pointers lead into `made`, so they are collected only once it is complete and no longer
    // changes.
    std::vector<const BuildingParts *> parts;
    for (const BuildingParts &p : made) {
        parts.push_back(&p);
    }
    std::vector<MeshBucket> out;
    for (const BuildingKeyRun &run : building_key_runs(parts)) {
        MeshBucket b = join_building_run(parts, run);
        // Buckets may have been looked up for a building and never filled; those without triangles
        // are left out.
        if (!b.mesh.indices.empty()) {
            out.push_back(std::move(b));
        }
    }
    return out;
}

} // namespace velbase::geom
