// Storey outlines, wall edges and their keys, shape cleaning, net areas, insets and the
// same-shape test between floors.
#include "velbase/geom/building.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

using IndexedPoint = std::pair<std::size_t, Vec2>;

bool usable(const Vec2 &p) {
    return std::abs(p.x) <= kMaxPlanCoord && std::abs(p.y) <= kMaxPlanCoord; // false for NaN
}

double signed_area_of(const std::vector<IndexedPoint> &pts) {
    double sum = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2 &a = pts[i].second;
        const Vec2 &b = pts[(i + 1) % pts.size()].second;
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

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
        if (kept.empty() || length(p.second - kept.back().second) > kSamePoint) {
            kept.push_back(p);
        }
    }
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
    std::vector<std::size_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    std::vector<bool> alive(n, true);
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
            if (cur == head) {
                head = s;
                cur = head;
            } else if (s == head) {
                cur = head; // the first point lost its predecessor
            } else {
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
    for (std::size_t i = 0; i < n; ++i) {
        if (alive[i]) {
            out.push_back(pts[i]);
        }
    }
    return out;
}

bool is_spike(Vec2 a, Vec2 b) {
    double la = length(a), lb = length(b);
    if (la < kZeroVector || lb < kZeroVector) {
        return true;
    }
    return dot(a, b) < 0 && kSpikeSlack * la * lb >= std::abs(cross(a, b));
}

bool is_straight_through(Vec2 a, Vec2 b) {
    return std::abs(cross(a, b)) < kStraightCross && dot(a, b) > 0;
}

std::vector<IndexedPoint> despike(const std::vector<IndexedPoint> &pts) {
    return prune(pts, 3, is_spike);
}

bool contour_usable(const Contour &c) {
    return std::all_of(c.begin(), c.end(), usable);
}

// Walks the storeys from `first` up while they match; `own` picks which area the overlap is
// compared with.
template <class Same>
std::vector<std::size_t> floors_matching(const Building &b, const ShapeList &reference,
                                         std::size_t first, Same same) {
    double ref_area = net_area(reference);
    std::vector<std::size_t> out;
    for (std::size_t g = first; g < b.stories; ++g) {
        ShapeList outline = storey_outline(b, g);
        double area = net_area(outline);
        double overlap = intersection_area(outline, reference);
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

double storey_floor(const Building &b, std::size_t storey) {
    if (storey == 0) {
        return 0;
    }
    return b.ground_height + static_cast<double>(storey - 1) * b.storey_height;
}

const FloorPlan *floor_plan(const Building &b, std::size_t storey) {
    return storey < b.floors.size() ? &b.floors[storey] : nullptr;
}

void ensure_floor_plans(Building &b) {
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
    if (!(std::abs(area) >= kLeastShapeArea)) {
        return {};
    }
    bool reversed = area < 0;
    if (reversed) {
        std::reverse(kept.begin(), kept.end());
    }
    std::vector<WallEdge> edges;
    edges.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const IndexedPoint &s = kept[i];
        const IndexedPoint &e = kept[(i + 1) % kept.size()];
        edges.push_back({s.second, e.second, reversed ? e.first : s.first, reversed});
    }
    return edges;
}

std::vector<std::pair<std::size_t, Vec2>> despike_outline(const Contour &points) {
    return despike(indexed(points));
}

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
    std::uint64_t base = 0;
    for (const Shape &shape : *plan->footprint) {
        for (const Contour &contour : shape) {
            if (contour_usable(contour)) {
                std::vector<IndexedPoint> kept = despike(indexed(contour));
                if (kept.size() > 2) {
                    for (std::size_t i = 0; i < kept.size(); ++i) {
                        const IndexedPoint &s = kept[i];
                        const IndexedPoint &e = kept[(i + 1) % kept.size()];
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
                pts = prune(pts, 3, is_straight_through);
            }
            if (pts.size() < 3) {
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

double net_area(const ShapeList &shapes) {
    double sum = 0;
    for (const Shape &s : shapes) {
        sum += net_shape_area(s);
    }
    return sum;
}

ShapeList shapes_with_area_at_least(ShapeList shapes, double least) {
    ShapeList out;
    for (Shape &s : shapes) {
        if (net_shape_area(s) >= least) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

double intersection_area(const ShapeList &a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return 0;
    }
    return net_area(intersect_shapes(a, b));
}

bool shape_contains(const Shape &shape, Vec2 p) {
    bool in = false;
    for (const Contour &c : shape) {
        in ^= inside_even_odd(c, p);
    }
    return in;
}

bool shapes_contain(const ShapeList &shapes, Vec2 p) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const Shape &s) { return shape_contains(s, p); });
}

// [SECTION] Growing and shrinking

ShapeList inset_outline(ShapeList shapes, double distance) {
    ShapeList bands;
    for (const Shape &shape : shapes) {
        for (const Contour &ring : shape) {
            if (ring.empty()) {
                continue;
            }
            Contour line = ring;
            line.push_back(ring.front());
            ShapeList band = stroke_polyline(line, true, 2 * distance, Join::Miter, false, false);
            std::move(band.begin(), band.end(), std::back_inserter(bands));
        }
    }
    return subtract_shapes(std::move(shapes), union_shapes(std::move(bands)));
}

// [SECTION] Same shape between floors

std::vector<std::size_t> floors_sharing_shape(const Building &b, const ShapeList &reference,
                                              std::size_t first) {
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
