// Outline cleaning, areas, our own polyline stroker and the boolean operations, which run on
// Clipper's integer grid.
#include "velbase/geom/mod.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include <polyclipping/clipper.hpp>

#include "velbase/util.h"

namespace velbase::geom {

namespace {

// --- The one conversion between plan metres and Clipper's integer grid. ---
//
// 1e4 units per metre: a 0.1 mm grid. Coordinates that are not finite or lie beyond 1e9 m
// (1e13 units, far inside Clipper's 4.6e18 range, so it never throws on range) are refused
// here: the shape holding one is left out of the operation, and a stroke whose band would
// reach one is empty.
constexpr double kScale = 1e4;
constexpr double kMaxCoord = 1e9;

bool representable(const Vec2 &p) {
    return std::abs(p.x) <= kMaxCoord && std::abs(p.y) <= kMaxCoord; // false for NaN too
}

ClipperLib::IntPoint to_grid(const Vec2 &p) {
    return {saturate_i64(round_half_away(p.x * kScale)),
            saturate_i64(round_half_away(p.y * kScale))};
}

Vec2 from_grid(const ClipperLib::IntPoint &p) {
    return {static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale};
}

// Appends the rings of one shape; false (and nothing appended) when a point is refused.
bool add_rings(const std::vector<Contour> &rings, ClipperLib::Paths &out) {
    for (const Contour &ring : rings) {
        if (!std::all_of(ring.begin(), ring.end(), representable)) {
            return false;
        }
    }
    for (const Contour &ring : rings) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        for (const Vec2 &p : ring) {
            path.push_back(to_grid(p));
        }
        out.push_back(std::move(path));
    }
    return true;
}

ClipperLib::Paths shape_paths(const ShapeList &shapes) {
    ClipperLib::Paths paths;
    for (const Shape &shape : shapes) {
        add_rings(shape, paths);
    }
    return paths;
}

Contour contour_from(const ClipperLib::Path &path) {
    Contour ring;
    ring.reserve(path.size());
    for (const ClipperLib::IntPoint &p : path) {
        ring.push_back(from_grid(p));
    }
    return ring;
}

using ClipperLib::cInt;

struct GridBox {
    cInt x0 = std::numeric_limits<cInt>::max(), y0 = std::numeric_limits<cInt>::max();
    cInt x1 = std::numeric_limits<cInt>::min(), y1 = std::numeric_limits<cInt>::min();
    void add(const ClipperLib::IntPoint &p) {
        x0 = std::min(x0, p.X);
        y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X);
        y1 = std::max(y1, p.Y);
    }
    void add(const GridBox &b) {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    bool meets(const GridBox &b) const {
        return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1;
    }
    bool holds(double px, double py) const {
        return px >= static_cast<double>(x0) && px <= static_cast<double>(x1) &&
               py >= static_cast<double>(y0) && py <= static_cast<double>(y1);
    }
};

GridBox box_of(const ClipperLib::Path &ring) {
    GridBox b;
    for (const ClipperLib::IntPoint &p : ring) {
        b.add(p);
    }
    return b;
}

struct GridShape {
    ClipperLib::Path outer;
    ClipperLib::Paths holes;
    GridBox box; // of the outer ring
};

// An outer node with its holes, then the islands inside those holes, each a shape of its own.
void collect_grid_outer(const ClipperLib::PolyNode &outer, std::vector<GridShape> &out) {
    GridShape shape{outer.Contour, {}, box_of(outer.Contour)};
    for (const ClipperLib::PolyNode *hole : outer.Childs) {
        shape.holes.push_back(hole->Contour);
    }
    out.push_back(std::move(shape));
    for (const ClipperLib::PolyNode *hole : outer.Childs) {
        for (const ClipperLib::PolyNode *island : hole->Childs) {
            collect_grid_outer(*island, out);
        }
    }
}

Shape to_shape(const GridShape &g) {
    Shape shape;
    shape.reserve(1 + g.holes.size());
    shape.push_back(contour_from(g.outer));
    for (const ClipperLib::Path &hole : g.holes) {
        shape.push_back(contour_from(hole));
    }
    return shape;
}

// Runs one overlay under the non-zero rule with the default options.
ShapeList overlay(ClipperLib::ClipType type, const ClipperLib::Paths &subject,
                  const ClipperLib::Paths &clip) {
    ShapeList out;
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        if (!clip.empty()) {
            clipper.AddPaths(clip, ClipperLib::ptClip, true);
        }
        ClipperLib::PolyTree tree;
        if (!clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
            return {};
        }
        std::vector<GridShape> shapes;
        for (const ClipperLib::PolyNode *outer : tree.Childs) {
            collect_grid_outer(*outer, shapes);
        }
        out.reserve(shapes.size());
        for (const GridShape &g : shapes) {
            out.push_back(to_shape(g));
        }
    } catch (const std::exception &) {
        // Clipper reports broken input by throwing; the geometry reports no error.
        return {};
    }
    return out;
}

// --- Large unions, half by half. ---
//
// Clipper sweeps the plane keeping the edges that cross the sweep line in a list, and pays for
// that list at every vertex: for shapes spread over an area that grows as n^1.5. From
// kSplitUnionFrom vertices on, the shapes are therefore split into two halves along the longer
// side of their box, each half is united on its own (the same way, down to kUnionLeaf
// vertices), and the two results are united. A shape, or a hole, whose box misses the other
// half's box cannot change in that last step: it is passed by, and the holes are given back
// afterwards to the united shape around them. What goes through Clipper is then only the band
// along the cut, which keeps the whole near n log n.
constexpr std::size_t kSplitUnionFrom = 8000;
constexpr std::size_t kUnionLeaf = 2000;

bool inside_ring(const ClipperLib::Path &ring, double px, double py) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        double ax = static_cast<double>(ring[i].X), ay = static_cast<double>(ring[i].Y);
        double bx = static_cast<double>(ring[j].X), by = static_cast<double>(ring[j].Y);
        if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) {
            in = !in;
        }
    }
    return in;
}

// A point a quarter unit off the middle of the ring's longest edge, on its left: for a hole
// (clockwise) that is just inside the shape around it.
std::optional<std::pair<double, double>> beside_longest_edge(const ClipperLib::Path &ring) {
    double best = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const ClipperLib::IntPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
        double len = std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
        if (len > best) {
            best = len;
            at = i;
        }
    }
    if (best < 2) {
        return std::nullopt;
    }
    const ClipperLib::IntPoint &a = ring[at], &b = ring[(at + 1) % ring.size()];
    double dx = static_cast<double>(b.X - a.X) / best, dy = static_cast<double>(b.Y - a.Y) / best;
    return std::pair{(static_cast<double>(a.X) + static_cast<double>(b.X)) / 2 - 0.25 * dy,
                     (static_cast<double>(a.Y) + static_cast<double>(b.Y)) / 2 + 0.25 * dx};
}

// The non-zero union of the rings, as shapes; none when Clipper gives up.
std::optional<std::vector<GridShape>> unite(const ClipperLib::Paths &rings) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    if (!clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero)) {
        return std::nullopt;
    }
    std::vector<GridShape> out;
    for (const ClipperLib::PolyNode *outer : tree.Childs) {
        collect_grid_outer(*outer, out);
    }
    return out;
}

// Unites the two unions a and b, passing by what the other side's box does not reach.
std::optional<std::vector<GridShape>> merge(std::vector<GridShape> a, std::vector<GridShape> b) {
    GridBox box_a, box_b;
    for (const GridShape &s : a) {
        box_a.add(s.box);
    }
    for (const GridShape &s : b) {
        box_b.add(s.box);
    }
    struct Held {
        std::pair<double, double> at; // inside the shape that held the holes
        ClipperLib::Paths holes;
    };
    std::vector<GridShape> out;
    std::vector<Held> held;
    ClipperLib::Paths rings;
    auto sort_side = [&](std::vector<GridShape> &side, const GridBox &other) -> bool {
        for (GridShape &s : side) {
            if (!s.box.meets(other)) {
                out.push_back(std::move(s));
                continue;
            }
            ClipperLib::Paths kept, passed;
            for (ClipperLib::Path &hole : s.holes) {
                (box_of(hole).meets(other) ? kept : passed).push_back(std::move(hole));
            }
            if (!passed.empty()) {
                auto at = beside_longest_edge(passed.front());
                if (!at) {
                    return false;
                }
                held.push_back({*at, std::move(passed)});
            }
            rings.push_back(std::move(s.outer));
            std::move(kept.begin(), kept.end(), std::back_inserter(rings));
        }
        return true;
    };
    if (!sort_side(a, box_b) || !sort_side(b, box_a)) {
        return std::nullopt;
    }
    auto united = unite(rings);
    if (!united) {
        return std::nullopt;
    }
    std::vector<double> areas;
    for (const GridShape &u : *united) {
        areas.push_back(std::abs(ClipperLib::Area(u.outer)));
    }
    // The holes belong to the innermost united outer ring around the shape that held them.
    for (Held &h : held) {
        auto [px, py] = h.at;
        std::size_t owner = united->size();
        for (std::size_t u = 0; u < united->size(); ++u) {
            if ((*united)[u].box.holds(px, py) &&
                (owner == united->size() || areas[u] < areas[owner]) &&
                inside_ring((*united)[u].outer, px, py)) {
                owner = u;
            }
        }
        if (owner == united->size()) {
            return std::nullopt;
        }
        std::move(h.holes.begin(), h.holes.end(), std::back_inserter((*united)[owner].holes));
    }
    std::move(united->begin(), united->end(), std::back_inserter(out));
    return out;
}

struct Input {
    const ClipperLib::Paths *rings;
    GridBox box;
    std::size_t vertices;
};

std::optional<std::vector<GridShape>> unite_halves(std::vector<Input> inputs,
                                                   std::size_t vertices) {
    if (vertices <= kUnionLeaf || inputs.size() < 2) {
        ClipperLib::Paths rings;
        for (const Input &in : inputs) {
            rings.insert(rings.end(), in.rings->begin(), in.rings->end());
        }
        return unite(rings);
    }
    GridBox all;
    for (const Input &in : inputs) {
        all.add(in.box);
    }
    bool by_x = all.x1 - all.x0 >= all.y1 - all.y0;
    auto centre = [by_x](const Input &in) {
        return by_x ? in.box.x0 / 2 + in.box.x1 / 2 : in.box.y0 / 2 + in.box.y1 / 2;
    };
    auto mid = inputs.begin() + static_cast<std::ptrdiff_t>(inputs.size() / 2);
    std::nth_element(inputs.begin(), mid, inputs.end(),
                     [&](const Input &p, const Input &q) { return centre(p) < centre(q); });
    std::vector<Input> second(mid, inputs.end());
    inputs.erase(mid, inputs.end());
    std::size_t first_vertices = 0;
    for (const Input &in : inputs) {
        first_vertices += in.vertices;
    }
    auto a = unite_halves(std::move(inputs), first_vertices);
    auto b = unite_halves(std::move(second), vertices - first_vertices);
    if (!a || !b) {
        return std::nullopt;
    }
    return merge(std::move(*a), std::move(*b));
}

// Whether every outer ring turns one way and every hole the other, each hole within its
// outer's box. Only then is the union of the halves' unions the union of all: where windings of
// both signs meet, the non-zero rule over the whole list may cancel them.
bool wound_alike(const std::vector<ClipperLib::Paths> &shapes) {
    int sense = 0;
    for (const ClipperLib::Paths &rings : shapes) {
        if (rings.empty()) {
            continue;
        }
        double outer = ClipperLib::Area(rings.front());
        int s = (outer > 0) - (outer < 0);
        if (s == 0 || (sense != 0 && s != sense)) {
            return false;
        }
        sense = s;
        GridBox box = box_of(rings.front());
        for (std::size_t h = 1; h < rings.size(); ++h) {
            double area = ClipperLib::Area(rings[h]);
            GridBox hb = box_of(rings[h]);
            if ((area > 0) - (area < 0) == s || hb.x0 < box.x0 || hb.y0 < box.y0 ||
                hb.x1 > box.x1 || hb.y1 > box.y1) {
                return false;
            }
        }
    }
    return true;
}

std::optional<ShapeList> split_union(const std::vector<ClipperLib::Paths> &shapes,
                                     std::size_t vertices) {
    std::vector<Input> inputs;
    for (const ClipperLib::Paths &rings : shapes) {
        Input in{&rings, {}, 0};
        for (const ClipperLib::Path &ring : rings) {
            in.box.add(box_of(ring));
            in.vertices += ring.size();
        }
        if (in.vertices > 0) {
            inputs.push_back(in);
        }
    }
    auto united = unite_halves(std::move(inputs), vertices);
    if (!united) {
        return std::nullopt;
    }
    ShapeList out;
    out.reserve(united->size());
    for (const GridShape &u : *united) {
        out.push_back(to_shape(u));
    }
    return out;
}

double dist(const Vec2 &a, const Vec2 &b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Keeps a point unless it lies closer than `tol` to the last kept one.
std::vector<Vec2> drop_close(const std::vector<Vec2> &points, double tol) {
    std::vector<Vec2> kept;
    kept.reserve(points.size());
    for (const Vec2 &p : points) {
        if (kept.empty() || !(dist(kept.back(), p) < tol)) {
            kept.push_back(p);
        }
    }
    return kept;
}

// --- Our own stroker: one quad per segment, one wedge per corner and a half disc per round
// end; Clipper unions the pieces, which also merges the band's own overlaps. ---

constexpr double kArcStep = 0.2;
// Sharper than pi/3 between the two segments the mitre is cut; the cut sits where the tip of
// a corner of exactly pi/3 would be, twice the half width from the vertex.
constexpr double kMiterCutFactor = 2.0;
constexpr double kMiterLimitDot = -0.5; // cos(2 pi / 3): the turn at a corner of pi/3

Vec2 add(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 sub(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 scale(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}
double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
Vec2 rotate(Vec2 v, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
Vec2 right_of(Vec2 dir) {
    return {dir.y, -dir.x};
}
Vec2 left_of(Vec2 dir) {
    return {-dir.y, dir.x};
}

class Stroker {
  public:
    explicit Stroker(double half_width) : hw_(half_width) {}

    void segment(Vec2 a, Vec2 b, Vec2 dir) {
        Vec2 off = scale(left_of(dir), hw_);
        piece({add(a, off), sub(a, off), sub(b, off), add(b, off)});
    }

    // The corner at v between the directions d0 (in) and d1 (out).
    void corner(Vec2 v, Vec2 d0, Vec2 d1, Join join) {
        double turn = cross(d0, d1);
        double along = dot(d0, d1);
        if (turn == 0 && along > 0) {
            return; // straight on: the quads meet exactly
        }
        // The outer side is right of a left turn; a reversal is taken as a left turn of pi.
        bool left_turn = turn >= 0;
        Vec2 n0 = left_turn ? right_of(d0) : left_of(d0);
        Vec2 n1 = left_turn ? right_of(d1) : left_of(d1);
        Vec2 p0 = add(v, scale(n0, hw_));
        Vec2 p1 = add(v, scale(n1, hw_));
        Contour wedge{v};
        switch (join) {
        case Join::Round:
            arc(wedge, v, n0, std::atan2(std::abs(turn), along), left_turn ? 1.0 : -1.0);
            break;
        case Join::Miter:
            wedge.push_back(p0);
            if (along >= kMiterLimitDot) {
                wedge.push_back(add(v, scale(add(n0, n1), hw_ / (1 + dot(n0, n1)))));
            } else {
                Vec2 mid = add(n0, n1);
                double len = std::hypot(mid.x, mid.y);
                Vec2 m = len > 1e-12 ? scale(mid, 1 / len) : d0;
                double s = (kMiterCutFactor * hw_ - hw_ * dot(n0, m)) / dot(d0, m);
                wedge.push_back(add(p0, scale(d0, s)));
                wedge.push_back(sub(p1, scale(d1, s)));
            }
            break;
        case Join::Bevel:
            wedge.push_back(p0);
            break;
        }
        wedge.push_back(p1);
        piece(std::move(wedge));
    }

    // A half disc behind `at`, facing away along -dir.
    void round_cap(Vec2 at, Vec2 dir) {
        Contour cap;
        arc(cap, at, left_of(dir), std::numbers::pi, 1.0);
        cap.push_back(add(at, scale(right_of(dir), hw_)));
        piece(std::move(cap));
    }

    bool refused() const { return refused_; }
    const ClipperLib::Paths &paths() const { return paths_; }

  private:
    // Points from n0 (included) turning by `angle` in 0.2 rad steps; the end is left to the
    // caller.
    void arc(Contour &out, Vec2 centre, Vec2 n0, double angle, double sign) {
        out.push_back(add(centre, scale(n0, hw_)));
        for (double a = kArcStep; a < angle - 1e-9; a += kArcStep) {
            out.push_back(add(centre, scale(rotate(n0, sign * a), hw_)));
        }
    }

    void piece(Contour poly) {
        if (signed_area(poly) < 0) {
            std::reverse(poly.begin(), poly.end());
        }
        if (!add_rings({poly}, paths_)) {
            refused_ = true;
        }
    }

    double hw_;
    bool refused_ = false;
    ClipperLib::Paths paths_;
};

} // namespace

double signed_area(const Contour &ring) {
    std::size_t n = ring.size();
    if (n < 3) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 &a = ring[i];
        const Vec2 &b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

std::optional<Contour> clean_polygon(const std::vector<Vec2> &points) {
    if (points.empty()) {
        return std::nullopt;
    }
    Contour ring;
    ring.reserve(points.size());
    for (const Vec2 &p : points) {
        if (ring.empty() || dist(ring.back(), p) > 1e-6) {
            ring.push_back(p);
        }
    }
    while (ring.size() > 2 && dist(ring.back(), ring.front()) <= 1e-6) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        return std::nullopt;
    }
    double area = signed_area(ring);
    if (!std::isfinite(area) || std::abs(area) < 1.0) {
        return std::nullopt;
    }
    if (area < 0) {
        std::reverse(ring.begin(), ring.end());
    }
    return ring;
}

double shape_area(const Shape &shape) {
    if (shape.empty()) {
        return 0;
    }
    double area = std::abs(signed_area(shape.front()));
    for (std::size_t i = 1; i < shape.size(); ++i) {
        area -= std::abs(signed_area(shape[i]));
    }
    return area;
}

ShapeList stroke_polyline(const std::vector<Vec2> &points, bool closed, double width, Join join,
                          bool round_start, bool round_end) {
    std::vector<Vec2> pts = drop_close(points, 0.001);
    if (closed) {
        if (pts.size() < 2) {
            return {};
        }
        if (pts.back() == pts.front()) {
            pts.pop_back();
        }
    }
    if (pts.size() < 2 || !(width > 0) || !std::isfinite(width)) {
        return {};
    }
    auto finite = [](const Vec2 &p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!std::all_of(pts.begin(), pts.end(), finite)) {
        return {}; // refused
    }
    if (join != Join::Round) {
        round_start = false;
        round_end = false;
    }

    struct Seg {
        Vec2 a, b, dir;
    };
    std::vector<Seg> segs;
    std::size_t n = pts.size();
    std::size_t count = closed ? n : n - 1;
    for (std::size_t i = 0; i < count; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        double len = dist(a, b);
        if (!std::isfinite(len)) {
            return {}; // refused: the band would leave the representable range anyway
        }
        if (len > 0) {
            segs.push_back({a, b, scale(sub(b, a), 1 / len)});
        }
    }
    if (segs.empty()) {
        return {};
    }

    Stroker stroker(width / 2);
    for (const Seg &s : segs) {
        stroker.segment(s.a, s.b, s.dir);
    }
    for (std::size_t i = 1; i < segs.size(); ++i) {
        stroker.corner(segs[i].a, segs[i - 1].dir, segs[i].dir, join);
    }
    if (closed) {
        stroker.corner(segs.front().a, segs.back().dir, segs.front().dir, join);
    } else {
        if (round_start) {
            stroker.round_cap(segs.front().a, segs.front().dir);
        }
        if (round_end) {
            Vec2 back = scale(segs.back().dir, -1);
            stroker.round_cap(segs.back().b, back);
        }
    }
    if (stroker.refused()) {
        return {};
    }
    return overlay(ClipperLib::ctUnion, stroker.paths(), {});
}

std::vector<Vec2> offset_polyline_points(const std::vector<Vec2> &points, bool closed,
                                         double distance, std::size_t first, std::size_t last) {
    std::size_t n = points.size();
    last = std::min(last, n);
    std::vector<Vec2> out;
    if (first >= last) {
        return out;
    }
    out.reserve(last - first);
    // A zero-length edge has no normal; it then leaves the other edge's normal in charge.
    auto normal = [](Vec2 from, Vec2 to) {
        double dx = to.x - from.x, dy = to.y - from.y;
        double len = std::hypot(dx, dy);
        return len > 0 ? Vec2{-dy / len, dx / len} : Vec2{0, 0};
    };
    for (std::size_t i = first; i < last; ++i) {
        bool has_in = i > 0 || closed;
        bool has_out = i + 1 < n || closed;
        Vec2 dir{0, 0};
        if (has_in && has_out) {
            Vec2 nin = normal(points[(i + n - 1) % n], points[i]);
            Vec2 nout = normal(points[i], points[(i + 1) % n]);
            double c = 1 + dot(nin, nout);
            dir = c < 1e-9 ? nout : scale(add(nin, nout), std::min(2 / c, 9.0) * 0.5);
        } else if (has_out) {
            dir = normal(points[i], points[i + 1]);
        } else if (has_in) {
            dir = normal(points[i - 1], points[i]);
        }
        out.push_back(add(points[i], scale(dir, distance)));
    }
    return out;
}

std::vector<Vec2> offset_polyline(const std::vector<Vec2> &points, double distance, bool closed) {
    if (points.empty()) {
        return {};
    }
    std::vector<Vec2> pts = drop_close(points, 0.001);
    if (pts.size() < 2) {
        return pts;
    }
    if (closed) {
        if (pts.back() == pts.front()) {
            pts.pop_back();
        }
        if (pts.size() < 2) {
            return pts;
        }
    }
    return offset_polyline_points(pts, closed, distance, 0, pts.size());
}

ShapeList union_shapes(ShapeList shapes) {
    if (shapes.size() <= 1) {
        return shapes;
    }
    std::vector<ClipperLib::Paths> per_shape;
    std::size_t vertices = 0;
    for (const Shape &shape : shapes) {
        ClipperLib::Paths paths;
        if (add_rings(shape, paths)) {
            for (const ClipperLib::Path &ring : paths) {
                vertices += ring.size();
            }
            per_shape.push_back(std::move(paths));
        }
    }
    if (vertices >= kSplitUnionFrom && wound_alike(per_shape)) {
        try {
            if (auto split = split_union(per_shape, vertices)) {
                return std::move(*split);
            }
        } catch (const std::exception &) {
            // fall through to the single pass, which has its own guard
        }
    }
    ClipperLib::Paths all;
    for (ClipperLib::Paths &paths : per_shape) {
        std::move(paths.begin(), paths.end(), std::back_inserter(all));
    }
    return overlay(ClipperLib::ctUnion, all, {});
}

ShapeList intersect_shapes(ShapeList a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return {};
    }
    return overlay(ClipperLib::ctIntersection, shape_paths(a), shape_paths(b));
}

ShapeList subtract_shapes(ShapeList a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return a;
    }
    return overlay(ClipperLib::ctDifference, shape_paths(a), shape_paths(b));
}

ShapeList offset_shapes(ShapeList shapes, double distance) {
    ShapeList bands;
    for (const Shape &shape : shapes) {
        for (const Contour &ring : shape) {
            if (ring.empty()) {
                continue;
            }
            Contour line = ring;
            line.push_back(ring.front());
            // Stroked as a closed line so that the first corner gets its mitre as well; an
            // open line would leave a notch there.
            ShapeList band = stroke_polyline(line, true, 2 * distance, Join::Miter, false, false);
            std::move(band.begin(), band.end(), std::back_inserter(bands));
        }
    }
    std::move(bands.begin(), bands.end(), std::back_inserter(shapes));
    return union_shapes(std::move(shapes));
}

} // namespace velbase::geom
