// libFuzzer target: the plan-geometry toolkit. The input bytes decode into an operation, its
// small shapes and parameters; every result is checked against areas that must hold.
//
// [SECTION] Decoding
// [SECTION] Measures
// [SECTION] Checks
// [SECTION] Operations
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <polyclipping/clipper.hpp>

#include "fuzz/check.h"
#include "velbase/geometry/earcut.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/tiles.h"
#include "velbase/geometry/util.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

// Bounds that keep every run short: the operations are fast on inputs of this size.
constexpr std::size_t kMaxShapes = 4;
constexpr std::size_t kMaxRings = 3;
constexpr std::size_t kMaxRingPoints = 24;
constexpr std::size_t kMaxLinePoints = 64;
constexpr std::size_t kMaxStarPoints = 32;
// Where the half-by-half union starts, and a little over it.
constexpr std::size_t kSplitUnionFrom = 8000;
constexpr std::size_t kMaxTiledVertices = 9000;

// The geometry's integer grid (1e4 units a metre) and its range (1e9 m).
constexpr double kGrid = 1e4;
constexpr double kMaxCoord = 1e9;
constexpr double kPi = 3.14159265358979323846;

// [SECTION] Decoding

struct Bytes {
    const std::uint8_t *p;
    std::size_t n;
    std::size_t i = 0;

    bool done() const { return i >= n; }
    std::uint8_t u8() { return i < n ? p[i++] : 0; }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    double raw_f64() {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k)
            v |= static_cast<std::uint64_t>(u8()) << (8 * k);
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
};

// How the operation's inputs are built, from the second byte.
struct Mode {
    // Some coordinates are raw doubles (NaN, infinities, huge, denormal): only the checks that
    // hold for any input apply.
    bool raw = false;
    // Shapes are simple (star-shaped outlines, holes inside them), so their areas are known.
    bool simple = false;
    double unit = 0.25;
};

Mode mode_of(std::uint8_t flags) {
    static constexpr double units[] = {1.0 / 64, 0.25, 1.0, 16.0}; // 1.6 cm to 16 m steps
    return {(flags & 1) != 0, (flags & 2) != 0, units[(flags >> 2) & 3]};
}

double coord(Bytes &in, const Mode &m) {
    if (m.raw && (in.u8() & 15) == 0)
        return in.raw_f64();
    return in.i8() * m.unit;
}

Ring free_ring(Bytes &in, const Mode &m, std::size_t max_points) {
    std::size_t count = in.u8() % (max_points + 1);
    Ring ring;
    for (std::size_t k = 0; k < count && !in.done(); ++k) {
        double x = coord(in, m);
        double y = coord(in, m);
        ring.push_back({x, y});
    }
    return ring;
}

// A star-shaped ring around `c`: angles strictly increasing with gaps under half a turn (four
// corners or more), so it holds `c` and never crosses itself; counterclockwise, or clockwise
// for a hole.
Ring star_ring(Bytes &in, Vec2 c, std::size_t count, double r_lo, double r_hi, bool clockwise) {
    Ring ring;
    for (std::size_t k = 0; k < count; ++k) {
        double angle =
            2 * kPi * (static_cast<double>(k) + 0.9 * in.u8() / 256.0) / static_cast<double>(count);
        double r = r_lo + (r_hi - r_lo) * in.u8() / 255.0;
        ring.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

// An outline with at most one hole, both simple, the hole well inside the outline.
Shape simple_shape(Bytes &in, const Mode &m) {
    Vec2 c{in.i8() * m.unit, in.i8() * m.unit};
    std::size_t count = 4 + in.u8() % (kMaxStarPoints - 3);
    double r_lo = m.unit * (1 + in.u8() % 64);
    double r_hi = r_lo + m.unit * (in.u8() % 64);
    Shape shape{star_ring(in, c, count, r_lo, r_hi, false)};
    if (count >= 6 && (in.u8() & 1)) {
        // the gap between two neighbouring corners is under 1.9 / count of a turn, so the
        // outline keeps a disc of r_lo * cos(half that gap) clear around the centre
        double clear = r_lo * std::cos(kPi * 1.9 / static_cast<double>(count));
        std::size_t hole_count = 4 + in.u8() % 12;
        shape.push_back(star_ring(in, c, hole_count, 0.1 * clear, 0.5 * clear, true));
    }
    return shape;
}

Shape free_shape(Bytes &in, const Mode &m) {
    Shape shape;
    std::size_t rings = 1 + in.u8() % kMaxRings;
    for (std::size_t k = 0; k < rings && !in.done(); ++k)
        shape.push_back(free_ring(in, m, kMaxRingPoints));
    return shape;
}

ShapeList shape_list(Bytes &in, const Mode &m) {
    ShapeList list;
    std::size_t count = in.u8() % (kMaxShapes + 1);
    for (std::size_t k = 0; k < count && !in.done(); ++k)
        list.push_back(m.simple ? simple_shape(in, m) : free_shape(in, m));
    return list;
}

// [SECTION] Measures

bool representable(const Vec2 &p) {
    return std::abs(p.x) <= kMaxCoord && std::abs(p.y) <= kMaxCoord;
}

bool shape_representable(const Shape &s) {
    for (const Ring &r : s)
        if (!std::all_of(r.begin(), r.end(), representable))
            return false;
    return true;
}

double ring_length(const Ring &r, bool closed) {
    double len = 0;
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
        len += std::hypot(r[k + 1].x - r[k].x, r[k + 1].y - r[k].y);
    if (closed && r.size() > 2)
        len += std::hypot(r.front().x - r.back().x, r.front().y - r.back().y);
    return len;
}

double perimeter(const ShapeList &l) {
    double len = 0;
    for (const Shape &s : l)
        if (shape_representable(s))
            for (const Ring &r : s)
                len += ring_length(r, true);
    return len;
}

std::size_t vertex_count(const ShapeList &l) {
    std::size_t n = 0;
    for (const Shape &s : l)
        for (const Ring &r : s)
            n += r.size();
    return n;
}

double total_area(const ShapeList &l) {
    double a = 0;
    for (const Shape &s : l)
        a += shape_area(s);
    return a;
}

// Windings of the rings at a point (grid units), from the edges listed in bands of height.
struct Windings {
    static constexpr std::size_t kBands = 1024;
    struct Edge {
        double ax, ay, bx, by;
    };
    double y0 = 1e300, y1 = -1e300;
    std::vector<std::vector<Edge>> bands;

    explicit Windings(const ClipperLib::Paths &paths) : bands(kBands) {
        for (const ClipperLib::Path &r : paths)
            for (const ClipperLib::IntPoint &q : r) {
                y0 = std::min(y0, static_cast<double>(q.Y));
                y1 = std::max(y1, static_cast<double>(q.Y));
            }
        for (const ClipperLib::Path &r : paths)
            for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
                Edge e{static_cast<double>(r[j].X), static_cast<double>(r[j].Y),
                       static_cast<double>(r[i].X), static_cast<double>(r[i].Y)};
                if (e.ay == e.by)
                    continue;
                std::size_t lo = band_of(std::min(e.ay, e.by)), hi = band_of(std::max(e.ay, e.by));
                for (std::size_t band = lo; band <= hi; ++band)
                    bands[band].push_back(e);
            }
    }

    std::size_t band_of(double y) const {
        double at = (y - y0) / (y1 - y0 + 1) * static_cast<double>(kBands);
        return std::min(kBands - 1, static_cast<std::size_t>(std::max(at, 0.0)));
    }

    int at(double x, double y) const {
        if (!(y >= y0 && y <= y1))
            return 0;
        int w = 0;
        for (const Edge &e : bands[band_of(y)])
            if ((e.ay > y) != (e.by > y) && x < e.ax + (y - e.ay) * (e.bx - e.ax) / (e.by - e.ay))
                w += e.by > e.ay ? 1 : -1;
        return w;
    }
};

// A ring that passes through one point twice, cut there into the loops it runs round.
std::vector<ClipperLib::Path> loops_of(const ClipperLib::Path &ring) {
    std::vector<ClipperLib::Path> loops;
    ClipperLib::Path stack;
    std::map<std::pair<ClipperLib::cInt, ClipperLib::cInt>, std::size_t> at;
    for (const ClipperLib::IntPoint &q : ring) {
        auto [it, fresh] = at.try_emplace({q.X, q.Y}, stack.size());
        if (fresh) {
            stack.push_back(q);
            continue;
        }
        ClipperLib::Path loop(stack.begin() + static_cast<std::ptrdiff_t>(it->second), stack.end());
        for (std::size_t k = it->second + 1; k < stack.size(); ++k)
            at.erase({stack[k].X, stack[k].Y});
        stack.resize(it->second + 1);
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    if (stack.size() >= 3)
        loops.push_back(std::move(stack));
    return loops;
}

// Clipper now and then winds an outer of its union clockwise, or one lobe of a ring that
// pinches itself the wrong way. Pinched rings are cut into their loops; a clockwise loop becomes
// counterclockwise when the windings of `paths` at a few points a little inside it say that the
// region covers them, and a counterclockwise lobe of a pinched ring clockwise when they say it
// does not.
void orient_by_windings(ClipperLib::Paths &out, const ClipperLib::Paths &paths) {
    constexpr int kVotes = 3;
    constexpr std::size_t kTries = 12; // edges tried per ring: each try scans the ring
    Windings windings(paths);
    auto xy = [](const ClipperLib::IntPoint &q) {
        return std::pair{static_cast<double>(q.X), static_cast<double>(q.Y)};
    };
    ClipperLib::Paths cut;
    std::vector<bool> lobe;
    for (const ClipperLib::Path &r : out) {
        std::vector<ClipperLib::Path> loops = loops_of(r);
        for (ClipperLib::Path &l : loops) {
            lobe.push_back(loops.size() > 1);
            cut.push_back(std::move(l));
        }
    }
    out = std::move(cut);
    for (std::size_t n = 0; n < out.size(); ++n) {
        ClipperLib::Path &r = out[n];
        bool clockwise = ClipperLib::Area(r) < 0;
        if (!clockwise && !lobe[n])
            continue;
        int lead = 0, votes = 0;
        for (std::size_t i = 0, j = r.size() - 1; i < std::min(r.size(), kTries) && votes < kVotes;
             j = i++) {
            double dx = static_cast<double>(r[i].X - r[j].X);
            double dy = static_cast<double>(r[i].Y - r[j].Y);
            double len = std::hypot(dx, dy);
            if (!(len > 0))
                continue;
            // 5 grid steps off the edge's middle, on the side the ring's winding calls inside
            double side = clockwise ? 1 : -1;
            double x = static_cast<double>(r[j].X) + dx / 2 + side * dy / len * 5 + 0.13;
            double y = static_cast<double>(r[j].Y) + dy / 2 - side * dx / len * 5 + 0.17;
            if (inside_even_odd(r, x, y, xy)) {
                lead += windings.at(x, y) != 0 ? 1 : -1;
                ++votes;
            }
        }
        if (clockwise ? lead > 0 : lead < 0)
            std::reverse(r.begin(), r.end());
    }
}

ClipperLib::Paths united(const ClipperLib::Paths &paths) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    orient_by_windings(out, paths);
    return out;
}

// The rings of the list on the geometry's grid, leaving out shapes the geometry leaves out.
ClipperLib::Paths grid_rings(const ShapeList &l) {
    ClipperLib::Paths paths;
    for (const Shape &s : l) {
        if (!shape_representable(s))
            continue;
        for (const Ring &r : s) {
            ClipperLib::Path path;
            for (const Vec2 &p : r)
                path.push_back({saturate_i64(round_half_away(p.x * kGrid)),
                                saturate_i64(round_half_away(p.y * kGrid))});
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

double paths_area(const ClipperLib::Paths &paths) {
    double area = 0;
    for (const ClipperLib::Path &p : paths)
        area += ClipperLib::Area(p);
    return area / (kGrid * kGrid);
}

// Up to this many edges the reference areas come from a sweep of our own rather than from
// Clipper's union, whose rings are now and then wound the wrong way.
constexpr std::size_t kSweepEdges = 1500;

// The area covered under the non-zero rule by the first rings, or (with `second`) by either
// set: the plane cut into slabs at every corner and crossing height, in each of which the edges
// keep their order, so that what is covered is a row of exact trapezoids. Edges are taken in
// order of their lower ends, so that each pair and each slab meets only the edges that span
// its heights. None past `max_edges`.
std::optional<double> swept_area(const ClipperLib::Paths &first,
                                 const ClipperLib::Paths *second = nullptr,
                                 std::size_t max_edges = kSweepEdges) {
    struct Edge {
        double ax, ay, bx, by;
        int set;
        double slope = (bx - ax) / (by - ay); // no edge is level: those are left out
        double lo() const { return std::min(ay, by); }
        double hi() const { return std::max(ay, by); }
        double x_at(double y) const { return ax + (y - ay) * slope; }
    };
    std::vector<Edge> edges;
    auto add = [&](const ClipperLib::Paths &rings, int set) {
        for (const ClipperLib::Path &r : rings)
            for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
                if (r[j].Y != r[i].Y)
                    edges.push_back({static_cast<double>(r[j].X), static_cast<double>(r[j].Y),
                                     static_cast<double>(r[i].X), static_cast<double>(r[i].Y),
                                     set});
    };
    add(first, 0);
    if (second)
        add(*second, 1);
    if (edges.size() > max_edges)
        return std::nullopt;
    std::sort(edges.begin(), edges.end(),
              [](const Edge &e, const Edge &f) { return e.lo() < f.lo(); });
    std::vector<double> ys;
    for (const Edge &e : edges) {
        ys.push_back(e.ay);
        ys.push_back(e.by);
    }
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t k = i + 1; k < edges.size() && edges[k].lo() < edges[i].hi(); ++k) {
            const Edge &e = edges[i], &f = edges[k];
            if (std::max(e.ax, e.bx) < std::min(f.ax, f.bx) ||
                std::max(f.ax, f.bx) < std::min(e.ax, e.bx))
                continue;
            double rx = e.bx - e.ax, ry = e.by - e.ay, sx = f.bx - f.ax, sy = f.by - f.ay;
            double d = rx * sy - ry * sx;
            if (d == 0)
                continue;
            double t = ((f.ax - e.ax) * sy - (f.ay - e.ay) * sx) / d;
            double u = ((f.ax - e.ax) * ry - (f.ay - e.ay) * rx) / d;
            if (t > 0 && t < 1 && u > 0 && u < 1)
                ys.push_back(e.ay + t * ry);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // The edges across the slab, in their order along x at its middle height. The order changes
    // only where edges cross or start, so each slab sorts the last one's order by insertion.
    std::vector<std::pair<double, const Edge *>> active;
    std::size_t next = 0;
    double area = 0;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        double y0 = ys[k], y1 = ys[k + 1], ym = (y0 + y1) / 2;
        std::erase_if(active, [&](const auto &a) { return a.second->hi() <= ym; });
        while (next < edges.size() && edges[next].lo() < ym)
            active.push_back({0, &edges[next++]});
        for (auto &a : active)
            a.first = a.second->x_at(ym);
        for (std::size_t i = 1; i < active.size(); ++i) {
            auto key = active[i];
            std::size_t j = i;
            for (; j > 0 && active[j - 1].first > key.first; --j)
                active[j] = active[j - 1];
            active[j] = key;
        }
        int w[2] = {0, 0};
        bool in = false;
        double from0 = 0, from1 = 0;
        for (const auto &a : active) {
            const Edge &e = *a.second;
            w[e.set] += e.by > e.ay ? 1 : -1;
            bool now = w[0] != 0 || w[1] != 0;
            if (now && !in) {
                from0 = e.x_at(y0);
                from1 = e.x_at(y1);
            } else if (!now && in) {
                area += ((e.x_at(y0) - from0) + (e.x_at(y1) - from1)) / 2 * (y1 - y0);
            }
            in = now;
        }
    }
    return area / (kGrid * kGrid);
}

// Rounding every vertex to the grid moves an edge by at most 0.71e-4 m; crossings add vertices
// rounded the same way. `length` is all edges in play, inputs and results.
double tolerance(double length, double area) {
    return 3e-4 * length + 1e-7 * std::abs(area) + 1e-3;
}

double region_area(const ShapeList &l) {
    ClipperLib::Paths rings = grid_rings(l);
    if (auto swept = swept_area(rings))
        return *swept;
    return paths_area(united(rings));
}

// The area of the two regions together (not of their rings together: windings may cancel).
double region_union_area(const ShapeList &a, const ShapeList &b) {
    ClipperLib::Paths ra = grid_rings(a), rb = grid_rings(b);
    if (auto swept = swept_area(ra, &rb))
        return *swept;
    ClipperLib::Paths both = united(ra);
    ClipperLib::Paths ub = united(rb);
    both.insert(both.end(), ub.begin(), ub.end());
    return paths_area(united(both));
}

bool segments_cross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    auto orient = [](Vec2 p, Vec2 q, Vec2 r) {
        double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (v > 0) - (v < 0);
    };
    int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0)
        return true; // touching counts: such a ring is not plainly simple either
    return o1 != o2 && o3 != o4;
}

bool crosses_itself(const Ring &r) {
    std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // neighbours through the closing edge
            if (segments_cross(r[i], r[(i + 1) % n], r[j], r[(j + 1) % n]))
                return true;
        }
    return false;
}

// [SECTION] Checks

// Lists alike bit for bit (NaN too): what an operation hands back unchanged.
bool same_list(const ShapeList &a, const ShapeList &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t k = 0; k < a[i].size(); ++k) {
            const Ring &r = a[i][k], &q = b[i][k];
            if (r.size() != q.size() ||
                (!r.empty() && std::memcmp(r.data(), q.data(), r.size() * sizeof(Vec2)) != 0))
                return false;
        }
    }
    return true;
}

std::string shape_text(const Shape &s) {
    std::string out;
    for (const Ring &r : s) {
        out += fmt::format("ring of {} points, signed area {}:", r.size(), signed_area(r));
        for (const Vec2 &p : r)
            out += fmt::format(" ({}, {})", p.x, p.y);
        out += '\n';
    }
    return out;
}

// What comes out of Clipper: points on the grid, inside the range, rings of three or more.
void check_output(const ShapeList &out, const char *op) {
    for (const Shape &s : out) {
        if (s.empty())
            fuzz::violated(op, "a result shape has no rings");
        for (const Ring &r : s) {
            if (r.size() < 3)
                fuzz::violated(op, "a result ring has fewer than three points");
            for (const Vec2 &p : r)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !representable(p))
                    fuzz::violated(op, "a result point is not finite or out of range");
        }
    }
}

// Triangles of total area `sum` cover the shape, but for slivers under 1 mm high, which are
// left out of them.
void check_covers_area(const Shape &s, double sum, const char *what) {
    double want = shape_area(s);
    double length = 0;
    for (const Ring &r : s)
        length += ring_length(r, true);
    if (std::abs(sum - want) > 1e-3 * length + 1e-7 * std::abs(want) + 1e-3)
        fuzz::violated(what,
                       fmt::format("triangles {} against shape {}\n{}", sum, want, shape_text(s)));
}

// The total area of triangles given as index triples over `points`, each of which must lie
// inside the point list and run counterclockwise; `who` names the triangulation in a report.
double triangles_area(const Shape &s, const std::vector<Vec2> &points,
                      const std::vector<std::uint32_t> &tris, const std::string &who) {
    if (tris.size() % 3 != 0)
        fuzz::violated((who + " gave an index count not a multiple of three").c_str());
    double extent = 1;
    for (const Vec2 &p : points)
        extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
    double sum = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        std::uint32_t a = tris[t], b = tris[t + 1], c = tris[t + 2];
        if (a >= points.size() || b >= points.size() || c >= points.size())
            fuzz::violated((who + " gave an index outside the vertices").c_str());
        double o = cross(points[b] - points[a], points[c] - points[a]);
        if (o < -1e-9 * extent * extent)
            fuzz::violated((who + " gave a clockwise triangle").c_str(), shape_text(s));
        sum += o / 2;
    }
    return sum;
}

// The ear clipper's triangles: index triples inside the vertex list, counterclockwise, and,
// when `must`, present and covering the shape's area.
// `excused`, asked only on a refusal, names shapes the ear clipper may refuse after all.
void check_triangles(const Shape &s, bool must, bool (*excused)(const Shape &) = nullptr) {
    FlatRings flat = flatten_rings(s);
    auto tris = earcut(flat.coords, flat.hole_starts);
    if (!tris) {
        if (must && !(excused && excused(s)))
            fuzz::violated("the ear clipper refused a shape", shape_text(s));
        return;
    }
    std::vector<Vec2> points;
    for (std::size_t i = 0; i + 1 < flat.coords.size(); i += 2)
        points.push_back({flat.coords[i], flat.coords[i + 1]});
    double sum = triangles_area(s, points, *tris, "the ear clipper");
    if (must)
        check_covers_area(s, sum, "the triangles do not cover the shape's area");
}

// The caps' triangles over the shape as the mesh makes them: counterclockwise, covering its area.
void check_cap_cover(const Shape &s) {
    Triangulation t = triangulate(fix_orientation(s));
    double sum = triangles_area(s, t.points, t.indices, "the caps' triangulation");
    check_covers_area(s, sum, "the caps' triangles do not cover the shape's area");
}

// Whether two corners of the shape's rings, of one ring or of two, lie at the same point.
bool rings_share_a_corner(const Shape &s) {
    std::set<std::pair<double, double>> seen;
    for (const Ring &r : s)
        for (const Vec2 &p : r)
            if (!seen.insert({p.x, p.y}).second)
                return true;
    return false;
}

// Whether the segments cross, or an end of one lies on the other.
bool segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    auto orient = [](Vec2 p, Vec2 q, Vec2 r) {
        double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (v > 0) - (v < 0);
    };
    auto on = [&](Vec2 p, Vec2 q, Vec2 r) { // r on the segment pq
        return orient(p, q, r) == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return on(a, b, c) || on(a, b, d) || on(c, d, a) || on(c, d, b);
}

// Whether two edges of the shape's rings, of one ring or of two, cross or touch (neighbours
// along a ring apart).
bool rings_meet(const Shape &s) {
    struct Edge {
        Vec2 a, b;
        std::size_t ring, at, count;
    };
    std::vector<Edge> edges;
    for (std::size_t r = 0; r < s.size(); ++r)
        for (std::size_t i = 0; i < s[r].size(); ++i)
            edges.push_back({s[r][i], s[r][(i + 1) % s[r].size()], r, i, s[r].size()});
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &e = edges[i], &f = edges[j];
            if (e.ring == f.ring && (f.at == e.at + 1 || (e.at == 0 && f.at + 1 == e.count)))
                continue;
            if (segments_meet(e.a, e.b, f.a, f.b))
                return true;
        }
    return false;
}

// The ear clipper alone may refuse a shape whose rings touch at a corner (seeds
// fuzz/corpus/geom/offset-touching-holes-open.bin, earcut-hole-touching-outline-once-*.bin), or
// cross where Clipper rounded its crossings to the grid (earcut-result-crossed-by-rounding.bin);
// then only its triangles' winding is checked. The caps' triangulation, which cleans such rings
// with the union and falls back on slabs, must cover every result.
void check_results_triangulate(const ShapeList &out) {
    for (const Shape &s : out) {
        check_triangles(s, !rings_share_a_corner(s), rings_meet);
        check_cap_cover(s);
    }
}

void check_near(double got, double want, double tol, const char *what) {
    if (!(std::abs(got - want) <= tol))
        fuzz::violated(what, fmt::format("{} against {} (tolerance {})", got, want, tol));
}

void check_at_least(double got, double bound, double tol, const char *what) {
    if (!(got >= bound - tol))
        fuzz::violated(what, fmt::format("{} under {} (tolerance {})", got, bound, tol));
}

void check_at_most(double got, double bound, double tol, const char *what) {
    if (!(got <= bound + tol))
        fuzz::violated(what, fmt::format("{} over {} (tolerance {})", got, bound, tol));
}

// [SECTION] Operations

// The union tile by tile, in pieces and joined back, on at most 12 tiles a side, covers what
// the rings cover. The tile cut takes holes to lie inside their outline, as in simple shapes.
void check_tiled_union(Bytes &in, const ShapeList &a, double covered, double tol, double unit) {
    PlaneBox box;
    for (const Shape &s : a)
        for (const Ring &r : s)
            box.add(r);
    const double extent = std::max(box.hi.x - box.lo.x, box.hi.y - box.lo.y);
    if (!(extent > unit))
        return;
    const double tile = extent / static_cast<double>(1 + in.u8() % 12);
    const ShapeList pieces = subtract_in_tiles(a, {}, tile, 0);
    check_output(pieces, "subtract_in_tiles");
    check_near(total_area(pieces), covered, tol + tolerance(perimeter(pieces), 0),
               "the union in tiles does not cover what its rings cover");
    const ShapeList joined = join_tile_pieces(pieces);
    check_output(joined, "join_tile_pieces");
    check_near(total_area(joined), total_area(pieces), tolerance(perimeter(pieces), 0),
               "the tiles joined back do not cover what their pieces cover");
}

void run_union(Bytes &in, const Mode &m) {
    ShapeList a = shape_list(in, m);
    ShapeList out = union_shapes(a);
    if (a.size() <= 1) {
        if (!same_list(out, a))
            fuzz::violated("a union of one shape or none did not give it back");
        return;
    }
    check_output(out, "union_shapes");
    check_results_triangulate(out);
    if (m.raw)
        return;
    double got = total_area(out);
    double tol = tolerance(perimeter(a) + perimeter(out), got);
    const double covered = region_area(a);
    check_near(got, covered, tol, "the union's area is not the area its rings cover");
    if (m.simple) {
        double largest = 0, sum = 0;
        for (const Shape &s : a) {
            largest = std::max(largest, shape_area(s));
            sum += shape_area(s);
        }
        check_at_least(got, largest, tol, "the union is smaller than one of its shapes");
        check_at_most(got, sum, tol, "the union is larger than its shapes together");
        check_tiled_union(in, a, covered, tol, m.unit);
    }
}

void run_intersect_subtract(Bytes &in, const Mode &m) {
    ShapeList a = shape_list(in, m);
    ShapeList b = shape_list(in, m);
    ShapeList both = intersect_shapes(a, b);
    ShapeList rest = subtract_shapes(a, b);
    if (a.empty() || b.empty()) {
        if (!both.empty())
            fuzz::violated("an intersection with an empty list is not empty");
        if (!same_list(rest, a))
            fuzz::violated("subtracting from or with an empty list changed the list");
        return;
    }
    check_output(both, "intersect_shapes");
    check_output(rest, "subtract_shapes");
    check_results_triangulate(both);
    check_results_triangulate(rest);
    if (m.raw)
        return;
    double area_a = region_area(a), area_b = region_area(b);
    double area_both = total_area(both), area_rest = total_area(rest);
    double area_all = region_union_area(a, b);
    double length = perimeter(a) + perimeter(b) + perimeter(both) + perimeter(rest);
    double tol = tolerance(length, area_a + area_b);
    check_at_most(area_both, std::min(area_a, area_b), tol,
                  "the intersection is larger than one of its sides");
    check_near(area_rest + area_both, area_a, tol,
               "difference and intersection do not add up to the first side");
    check_near(area_all + area_both, area_a + area_b, tol,
               "union and intersection do not add up to both sides");
}

void run_offset(Bytes &in, const Mode &m) {
    ShapeList a = shape_list(in, m);
    double d = in.u8() * m.unit / 16;
    ShapeList out = offset_shapes(a, d);
    if (same_list(out, a))
        return; // one shape and no band: handed back as it came
    check_output(out, "offset_shapes");
    check_results_triangulate(out);
    if (m.raw || !m.simple)
        return;
    // mitres reach at most twice the distance out (cut beyond pi/3)
    double base = region_area(a);
    double got = total_area(out);
    double grown = total_area(a) + 2 * d * perimeter(a) +
                   static_cast<double>(vertex_count(a)) * kPi * (2 * d) * (2 * d);
    double tol = tolerance(perimeter(a) + perimeter(out), grown);
    check_at_least(got, base, tol, "an offset is smaller than its shapes");
    check_at_most(got, grown, tol, "an offset reaches beyond twice its distance");
}

void run_stroke(Bytes &in, const Mode &m) {
    std::uint8_t flags = in.u8();
    bool closed = flags & 1;
    Join join = static_cast<Join>(((flags >> 1) & 3) % 3);
    bool round_start = flags & 8, round_end = flags & 16;
    double width = (1 + in.u8()) * m.unit / 8;
    if (m.raw && (flags & 32))
        width = in.raw_f64();
    Ring line = free_ring(in, m, kMaxLinePoints);
    ShapeList band = stroke_polyline(line, closed, width, join, round_start, round_end);
    check_output(band, "stroke_polyline");
    check_results_triangulate(band);
    if (m.raw)
        return;
    // the band holds the rectangle of every segment between points kept 1 mm apart
    Ring kept;
    for (const Vec2 &p : line)
        if (kept.empty() || !(std::hypot(p.x - kept.back().x, p.y - kept.back().y) < 0.001))
            kept.push_back(p);
    double longest = 0, length = ring_length(kept, closed);
    for (std::size_t k = 0; k + 1 < kept.size(); ++k)
        longest =
            std::max(longest, std::hypot(kept[k + 1].x - kept[k].x, kept[k + 1].y - kept[k].y));
    double got = total_area(band);
    if (longest > 0 && band.empty())
        fuzz::violated("a line with length gave no band");
    double most = length * width + static_cast<double>(kept.size() + 2) * kPi * width * width;
    double tol = tolerance(2 * length + perimeter(band), most);
    check_at_least(got, longest * width, tol, "a band is smaller than its longest segment's");
    check_at_most(got, most, tol, "a band reaches beyond its width");
}

void run_clean(Bytes &in, const Mode &m) {
    Ring points = free_ring(in, m, kMaxLinePoints);
    auto ring = clean_polygon(points);
    if (!ring)
        return;
    if (ring->size() < 3 || !(signed_area(*ring) >= 1.0))
        fuzz::violated("a cleaned outline is under 1 square metre or clockwise",
                       shape_text(Shape{*ring}));
    for (std::size_t k = 0; k < ring->size(); ++k) {
        const Vec2 &p = (*ring)[k], &q = (*ring)[(k + 1) % ring->size()];
        if (std::find(points.begin(), points.end(), p) == points.end())
            fuzz::violated("a cleaned outline has a point that was not given");
        if (!(std::hypot(q.x - p.x, q.y - p.y) > 1e-6))
            fuzz::violated("a cleaned outline keeps two points within 1e-6 m");
    }
    auto again = clean_polygon(*ring);
    if (!again || !(*again == *ring))
        fuzz::violated("cleaning a cleaned outline changed it");
    if (!m.raw && !crosses_itself(*ring))
        check_triangles(Shape{*ring}, true);
}

void run_earcut(Bytes &in, const Mode &m) {
    Shape s = m.simple ? simple_shape(in, m) : free_shape(in, m);
    // a simple outline with a simple hole inside always has its triangles
    check_triangles(s, m.simple && !m.raw);
}

// Copies of a few shapes on a square grid, neighbours overlapping: enough vertices for the
// half-by-half union, whose area is compared with the exact sweep's.
void run_tiled_union(Bytes &in, const Mode &m) {
    Mode plain = m;
    plain.raw = false;
    ShapeList base = shape_list(in, plain);
    std::size_t verts = vertex_count(base);
    if (verts == 0)
        return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Shape &s : base)
        for (const Ring &r : s) {
            for (const Vec2 &p : r) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        }
    // neighbours overlap, but no point lies under more than four copies: denser tilings took
    // near the per-input time limit under the sanitizers
    double step = std::max(x1 - x0, y1 - y0) * (0.5 + in.u8() / 128.0) + 0.01;
    std::size_t side = 2;
    while (side * side * verts < kSplitUnionFrom)
        ++side;
    if (side * side * verts > kMaxTiledVertices)
        return;
    ShapeList many;
    for (std::size_t i = 0; i < side; ++i)
        for (std::size_t j = 0; j < side; ++j)
            for (const Shape &s : base) {
                Shape copy = s;
                for (Ring &r : copy)
                    for (Vec2 &p : r)
                        p = {p.x + static_cast<double>(i) * step,
                             p.y + static_cast<double>(j) * step};
                many.push_back(std::move(copy));
            }
    ShapeList out = union_shapes(many);
    check_output(out, "union_shapes");
    double got = total_area(out);
    double tol = tolerance(perimeter(many) + perimeter(out), got);
    // the sweep takes the tiling's edges in order of height, so it affords them all
    auto want = swept_area(grid_rings(many), nullptr, kMaxTiledVertices);
    if (want)
        check_near(got, *want, tol, "a large union's area is not the area its rings cover");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    Bytes in{data, size};
    std::uint8_t op = in.u8();
    Mode m = mode_of(in.u8());
    switch (op % 7) {
    case 0:
        run_union(in, m);
        break;
    case 1:
        run_intersect_subtract(in, m);
        break;
    case 2:
        run_offset(in, m);
        break;
    case 3:
        run_stroke(in, m);
        break;
    case 4:
        run_clean(in, m);
        break;
    case 5:
        run_earcut(in, m);
        break;
    case 6:
        run_tiled_union(in, m);
        break;
    }
    return 0;
}
