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
    bool inside(const GridBox &b) const {
        return x0 >= b.x0 && x1 <= b.x1 && y0 >= b.y0 && y1 <= b.y1;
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

Shape to_shape(const GridShape &g) {
    Shape shape;
    shape.reserve(1 + g.holes.size());
    shape.push_back(contour_from(g.outer));
    for (const ClipperLib::Path &hole : g.holes) {
        shape.push_back(contour_from(hole));
    }
    return shape;
}

ShapeList to_shapes(const std::vector<GridShape> &grid) {
    ShapeList out;
    out.reserve(grid.size());
    for (const GridShape &g : grid) {
        out.push_back(to_shape(g));
    }
    return out;
}

// --- Holes given to their outer rings. ---
//
// Clipper's nested result (its PolyTree) costs far more than the overlay itself on inputs with
// many holes, so the overlays take plain rings and sort them here: a counterclockwise ring is an
// outer, a clockwise one a hole, and a hole belongs to the innermost outer around it. The rings
// of one result never cross, so the outers around a hole nest and the innermost is the one of
// least area.

// Products of grid coordinates (up to 2^45 when doubled) need more than 64 bits.
__extension__ typedef __int128 Wide;

Wide cross(const ClipperLib::IntPoint &o, const ClipperLib::IntPoint &a,
           const ClipperLib::IntPoint &b) {
    return (Wide(a.X) - o.X) * (Wide(b.Y) - o.Y) - (Wide(a.Y) - o.Y) * (Wide(b.X) - o.X);
}

// Point location against one ring, with the edges bucketed by height once the ring is long:
// a large outer is asked about each of its holes.
class RingLocator {
  public:
    explicit RingLocator(const ClipperLib::Path &ring) : ring_(ring), box_(box_of(ring)) {
        constexpr std::size_t kScanUpTo = 32;      // shorter rings are scanned whole
        constexpr std::size_t kEntriesPerEdge = 8; // fewer buckets where edges span many
        std::size_t n = ring.size();
        if (n <= kScanUpTo) {
            return;
        }
        for (std::size_t buckets = n; buckets >= 4; buckets /= 4) {
            buckets_ = buckets;
            std::size_t entries = 0;
            for_each_edge(
                [&](std::size_t, std::size_t lo, std::size_t hi) { entries += hi - lo + 1; });
            if (entries <= kEntriesPerEdge * n) {
                break;
            }
        }
        start_.assign(buckets_ + 1, 0);
        for_each_edge([&](std::size_t, std::size_t lo, std::size_t hi) {
            for (std::size_t b = lo; b <= hi; ++b) {
                ++start_[b + 1];
            }
        });
        for (std::size_t b = 0; b < buckets_; ++b) {
            start_[b + 1] += start_[b];
        }
        edges_.resize(start_[buckets_]);
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for_each_edge([&](std::size_t e, std::size_t lo, std::size_t hi) {
            for (std::size_t b = lo; b <= hi; ++b) {
                edges_[fill[b]++] = static_cast<std::uint32_t>(e);
            }
        });
    }

    // 1 inside, 0 outside, -1 on the boundary, for a point given in doubled grid units (so
    // that the middle of an edge is a grid point too).
    int locate(cInt x2, cInt y2) const {
        if (x2 < 2 * box_.x0 || x2 > 2 * box_.x1 || y2 < 2 * box_.y0 || y2 > 2 * box_.y1) {
            return 0;
        }
        bool inside = false;
        if (buckets_ == 0) {
            for (std::size_t e = 0; e < ring_.size(); ++e) {
                if (edge_test(e, x2, y2, inside)) {
                    return -1;
                }
            }
        } else {
            std::size_t b = bucket(y2);
            for (std::uint32_t k = start_[b]; k < start_[b + 1]; ++k) {
                if (edge_test(edges_[k], x2, y2, inside)) {
                    return -1;
                }
            }
        }
        return inside ? 1 : 0;
    }

  private:
    std::size_t bucket(cInt y2) const {
        double span = 2 * static_cast<double>(box_.y1 - box_.y0) + 1;
        double at = static_cast<double>(y2 - 2 * box_.y0) / span * static_cast<double>(buckets_);
        return std::min(buckets_ - 1, static_cast<std::size_t>(std::max(at, 0.0)));
    }

    template <class F> void for_each_edge(F &&f) const {
        for (std::size_t e = 0; e < ring_.size(); ++e) {
            cInt ya = ring_[e].Y, yb = ring_[(e + 1) % ring_.size()].Y;
            f(e, bucket(2 * std::min(ya, yb)), bucket(2 * std::max(ya, yb)));
        }
    }

    // Flips `inside` when edge e crosses the ray from the point towards +x; true when the
    // point lies on the edge.
    bool edge_test(std::size_t e, cInt x2, cInt y2, bool &inside) const {
        const ClipperLib::IntPoint &a0 = ring_[e], &b0 = ring_[(e + 1) % ring_.size()];
        ClipperLib::IntPoint a{2 * a0.X, 2 * a0.Y}, b{2 * b0.X, 2 * b0.Y}, p{x2, y2};
        if (a == p) {
            return true;
        }
        if (a.Y == b.Y) {
            return a.Y == y2 && std::min(a.X, b.X) <= x2 && x2 <= std::max(a.X, b.X);
        }
        if ((a.Y > y2) != (b.Y > y2)) {
            Wide c = cross(a, b, p);
            if (c == 0) {
                return true;
            }
            if ((c > 0) == (b.Y > a.Y)) {
                inside = !inside;
            }
        }
        return false;
    }

    const ClipperLib::Path &ring_;
    GridBox box_;
    std::size_t buckets_ = 0;
    std::vector<std::uint32_t> start_, edges_;
};

// Whether the outer holds the hole. Rings of one result may touch, and a crossing rounded to
// the grid can leave the hole's corner there a step outside the outer, so no single point
// decides: the hole's vertices and edge middles off the outer's boundary vote, until one side
// leads by a few (only corners on the outer's edges can be wrong) or all have voted.
// Points inside less points outside, counting until one side leads by `enough`.
std::ptrdiff_t hold_votes(const RingLocator &outer, const ClipperLib::Path &hole,
                          std::ptrdiff_t enough) {
    std::ptrdiff_t lead = 0;
    for (std::size_t k = 0; k < 2 * hole.size() && std::abs(lead) < enough; ++k) {
        const ClipperLib::IntPoint &a = hole[k / 2], &b = hole[(k / 2 + k % 2) % hole.size()];
        int at = outer.locate(a.X + b.X, a.Y + b.Y);
        lead += at == 1 ? 1 : at == 0 ? -1 : 0;
    }
    return lead;
}

bool holds(const RingLocator &outer, const ClipperLib::Path &hole) {
    constexpr std::ptrdiff_t kLead = 4;
    return hold_votes(outer, hole, kLead) >= 0; // held too when wholly on its outer's boundary
}

// Gives each hole to the innermost of `shapes` around it. Candidates come from a grid of
// cells over the outers' boxes: an outer is listed in each cell its box covers, or, when that
// is too many cells, among the few outers every hole is checked against.
void give_holes(std::vector<GridShape> &shapes, ClipperLib::Paths holes) {
    if (holes.empty()) {
        return;
    }
    GridBox all;
    for (const GridShape &s : shapes) {
        all.add(s.box);
    }
    constexpr std::size_t kMaxCellsPerOuter = 64;
    std::size_t side = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::sqrt(static_cast<double>(shapes.size()))));
    double cell_w = (static_cast<double>(all.x1 - all.x0) + 1) / static_cast<double>(side);
    double cell_h = (static_cast<double>(all.y1 - all.y0) + 1) / static_cast<double>(side);
    auto cell = [&](cInt v, cInt v0, double size) {
        double at = static_cast<double>(v - v0) / size;
        return std::min(side - 1, static_cast<std::size_t>(std::max(at, 0.0)));
    };
    std::vector<std::vector<std::uint32_t>> cells(side * side);
    std::vector<std::uint32_t> wide;
    std::vector<double> area(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const GridBox &b = shapes[i].box;
        area[i] = std::abs(ClipperLib::Area(shapes[i].outer));
        std::size_t cx0 = cell(b.x0, all.x0, cell_w), cx1 = cell(b.x1, all.x0, cell_w);
        std::size_t cy0 = cell(b.y0, all.y0, cell_h), cy1 = cell(b.y1, all.y0, cell_h);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerOuter) {
            wide.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (std::size_t cy = cy0; cy <= cy1; ++cy) {
            for (std::size_t cx = cx0; cx <= cx1; ++cx) {
                cells[cy * side + cx].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    std::vector<std::optional<RingLocator>> locators(shapes.size());
    std::vector<std::uint32_t> candidates;
    // A crossing rounded to the grid can put a hole's corner a step or two outside its outer, so
    // boxes are compared with the hole's box drawn in by that much.
    constexpr cInt kRoundingSlack = 2;
    for (ClipperLib::Path &hole : holes) {
        GridBox hb = box_of(hole);
        if (hb.x1 - hb.x0 > 2 * kRoundingSlack && hb.y1 - hb.y0 > 2 * kRoundingSlack) {
            hb.x0 += kRoundingSlack, hb.x1 -= kRoundingSlack;
            hb.y0 += kRoundingSlack, hb.y1 -= kRoundingSlack;
        }
        if (!hb.inside(all)) {
            continue; // no outer around it: nothing to subtract from
        }
        const auto &listed =
            cells[cell(hb.y0, all.y0, cell_h) * side + cell(hb.x0, all.x0, cell_w)];
        candidates.clear();
        for (const std::vector<std::uint32_t> *list : {&listed, &std::as_const(wide)}) {
            for (std::uint32_t i : *list) {
                if (hb.inside(shapes[i].box)) {
                    candidates.push_back(i);
                }
            }
        }
        std::sort(candidates.begin(), candidates.end(), [&](std::uint32_t p, std::uint32_t q) {
            return area[p] < area[q] || (area[p] == area[q] && p < q);
        });
        bool given = false;
        for (std::uint32_t i : candidates) {
            if (!locators[i]) {
                locators[i].emplace(shapes[i].outer);
            }
            if (holds(*locators[i], hole)) {
                shapes[i].holes.push_back(std::move(hole));
                given = true;
                break;
            }
        }
        if (given || candidates.empty()) {
            continue;
        }
        // Every hole of a result lies in some outer: when rounding makes each refuse it, the
        // one that most of its points lie in takes it, rather than the hole being lost.
        std::uint32_t best = candidates.front();
        std::ptrdiff_t best_votes = std::numeric_limits<std::ptrdiff_t>::min();
        for (std::uint32_t i : candidates) {
            std::ptrdiff_t votes = hold_votes(*locators[i], hole, 2 * hole.size() + 1);
            if (votes > best_votes) {
                best = i, best_votes = votes;
            }
        }
        shapes[best].holes.push_back(std::move(hole));
    }
}

// The rings of one overlay as shapes: outers in Clipper's order, each with its holes; the
// `extra` holes (clockwise, inside the result) are given out with the others.
std::vector<GridShape> sort_rings(ClipperLib::Paths rings, ClipperLib::Paths extra = {}) {
    std::vector<GridShape> shapes;
    ClipperLib::Paths holes = std::move(extra);
    for (ClipperLib::Path &ring : rings) {
        double area = ClipperLib::Area(ring);
        if (area > 0) {
            GridBox box = box_of(ring);
            shapes.push_back({std::move(ring), {}, box});
        } else if (area < 0) {
            holes.push_back(std::move(ring));
        }
    }
    give_holes(shapes, std::move(holes));
    return shapes;
}

// Runs one overlay under the non-zero rule with the default options; none when Clipper
// gives up.
std::optional<std::vector<GridShape>> run_overlay(ClipperLib::ClipType type,
                                                  const ClipperLib::Paths &subject,
                                                  const ClipperLib::Paths &clip,
                                                  ClipperLib::Paths extra_holes = {}) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty()) {
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
    }
    ClipperLib::Paths rings;
    if (!clipper.Execute(type, rings, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
        return std::nullopt;
    }
    return sort_rings(std::move(rings), std::move(extra_holes));
}

ShapeList overlay(ClipperLib::ClipType type, const ClipperLib::Paths &subject,
                  const ClipperLib::Paths &clip) {
    try {
        auto shapes = run_overlay(type, subject, clip);
        return shapes ? to_shapes(*shapes) : ShapeList{};
    } catch (const std::exception &) {
        // Clipper reports broken input by throwing; the geometry reports no error.
        return {};
    }
}

std::optional<std::vector<GridShape>> unite(const ClipperLib::Paths &rings,
                                            ClipperLib::Paths extra_holes = {}) {
    return run_overlay(ClipperLib::ctUnion, rings, {}, std::move(extra_holes));
}

// --- Clip rings that can matter. ---
//
// A ring winds zero everywhere outside its box, so a clip ring whose box misses every subject
// shape's box changes neither a difference nor an intersection: it is left out. A large cut
// (the whole road network) then costs only the rings near the shapes it cuts.
ClipperLib::Paths rings_meeting(ClipperLib::Paths clip, const std::vector<GridBox> &boxes) {
    constexpr std::size_t kScanUpTo = 16;       // fewer subject shapes are checked one by one
    constexpr std::size_t kMaxCellsPerBox = 64; // a box over more cells is checked against all
    GridBox all;
    for (const GridBox &b : boxes) {
        all.add(b);
    }
    if (boxes.empty()) {
        return {};
    }
    std::size_t side = boxes.size() <= kScanUpTo
                           ? 1
                           : static_cast<std::size_t>(std::sqrt(static_cast<double>(boxes.size())));
    double cell_w = (static_cast<double>(all.x1 - all.x0) + 1) / static_cast<double>(side);
    double cell_h = (static_cast<double>(all.y1 - all.y0) + 1) / static_cast<double>(side);
    auto cell = [&](cInt v, cInt v0, cInt v1, double size) {
        double at = static_cast<double>(std::clamp(v, v0, v1) - v0) / size;
        return std::min(side - 1, static_cast<std::size_t>(at));
    };
    struct Span {
        std::size_t x0, x1, y0, y1;
        std::size_t count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    auto span = [&](const GridBox &b) {
        return Span{cell(b.x0, all.x0, all.x1, cell_w), cell(b.x1, all.x0, all.x1, cell_w),
                    cell(b.y0, all.y0, all.y1, cell_h), cell(b.y1, all.y0, all.y1, cell_h)};
    };
    std::vector<std::vector<std::uint32_t>> cells(side * side);
    std::vector<std::uint32_t> wide;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Span s = span(boxes[i]);
        if (side == 1 || s.count() > kMaxCellsPerBox) {
            wide.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (std::size_t y = s.y0; y <= s.y1; ++y) {
            for (std::size_t x = s.x0; x <= s.x1; ++x) {
                cells[y * side + x].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    auto meets_any = [&](const GridBox &rb) {
        if (!rb.meets(all)) {
            return false;
        }
        auto hit = [&](std::uint32_t i) { return boxes[i].meets(rb); };
        if (std::any_of(wide.begin(), wide.end(), hit)) {
            return true;
        }
        Span s = span(rb);
        if (s.count() > kMaxCellsPerBox) {
            return true; // a ring over much of the subject: kept without looking
        }
        for (std::size_t y = s.y0; y <= s.y1; ++y) {
            for (std::size_t x = s.x0; x <= s.x1; ++x) {
                const std::vector<std::uint32_t> &in = cells[y * side + x];
                if (std::any_of(in.begin(), in.end(), hit)) {
                    return true;
                }
            }
        }
        return false;
    };
    std::erase_if(clip, [&](const ClipperLib::Path &ring) { return !meets_any(box_of(ring)); });
    return clip;
}

// --- Cuts taken group by group. ---
//
// A difference or intersection lies within the subject, so subject shapes whose boxes keep
// apart (directly or through others) are cut one group at a time, each with the clip seen
// through a window around the group: a clip ring beyond the window is left out, and a long
// stretch of a ring outside it is replaced by a path along the window's border that turns
// around the window as often as the stretch did. The windings inside the window stay exactly
// as they were, on grid points, so the result is the same; a cut by the whole road network
// then costs each small group only the part of the network around it.

constexpr cInt kWindowMargin = 16; // grid units between a group's box and its window

// The signed angle that the edge from p to q turns around c.
double sweep(const ClipperLib::IntPoint &c, const ClipperLib::IntPoint &p,
             const ClipperLib::IntPoint &q) {
    double px = static_cast<double>(p.X - c.X), py = static_cast<double>(p.Y - c.Y);
    double qx = static_cast<double>(q.X - c.X), qy = static_cast<double>(q.Y - c.Y);
    return std::atan2(px * qy - py * qx, px * qx + py * qy);
}

double angle_at(const ClipperLib::IntPoint &c, const ClipperLib::IntPoint &p) {
    return std::atan2(static_cast<double>(p.Y - c.Y), static_cast<double>(p.X - c.X));
}

// +1 when the edge from p to q, which misses c, crosses the ray from c towards -x turning
// counterclockwise about c, -1 clockwise, else 0: the whole turns the edges add up to.
int ray_crossing(const ClipperLib::IntPoint &c, const ClipperLib::IntPoint &p,
                 const ClipperLib::IntPoint &q) {
    bool p_up = p.Y >= c.Y, q_up = q.Y >= c.Y;
    if (p_up == q_up) {
        return 0;
    }
    Wide side = cross(p, q, c);
    if (p_up) {
        return side > 0 ? 1 : 0; // downwards, with c east of the crossing
    }
    return side < 0 ? -1 : 0;
}

// Whether the edge from p to q lies wholly beyond one side of the window.
bool beyond(const GridBox &w, const ClipperLib::IntPoint &p, const ClipperLib::IntPoint &q) {
    return (p.X < w.x0 && q.X < w.x0) || (p.X > w.x1 && q.X > w.x1) || (p.Y < w.y0 && q.Y < w.y0) ||
           (p.Y > w.y1 && q.Y > w.y1);
}

ClipperLib::IntPoint clamp_to(const GridBox &w, const ClipperLib::IntPoint &p) {
    return {std::clamp(p.X, w.x0, w.x1), std::clamp(p.Y, w.y0, w.y1)};
}

// Appends the window's corners met when walking its border from `from` by the angle `angle`
// around its centre c (counterclockwise when positive).
void walk_border(const GridBox &w, const ClipperLib::IntPoint &c, const ClipperLib::IntPoint &from,
                 double angle, ClipperLib::Path &out) {
    const ClipperLib::IntPoint corners[4] = {
        {w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}};
    const double start = angle_at(c, from), two_pi = 2 * std::numbers::pi;
    struct Stop {
        double along;
        int corner;
    };
    std::vector<Stop> stops;
    for (int k = 0; k < 4; ++k) {
        double d = angle_at(c, corners[k]) - start;
        if (angle >= 0) {
            d = d - two_pi * std::floor(d / two_pi);
            for (; d < angle; d += two_pi) {
                stops.push_back({d, k});
            }
        } else {
            d = -(d - two_pi * std::ceil(d / two_pi));
            for (; d < -angle; d += two_pi) {
                stops.push_back({d, k});
            }
        }
    }
    std::sort(stops.begin(), stops.end(),
              [](const Stop &a, const Stop &b) { return a.along < b.along; });
    for (const Stop &s : stops) {
        out.push_back(corners[s.corner]);
    }
}

// The ring as seen through the window: the same windings everywhere inside it.
void add_through_window(const ClipperLib::Path &ring, const GridBox &w, ClipperLib::Paths &out) {
    const std::size_t n = ring.size();
    const ClipperLib::IntPoint c{w.x0 / 2 + w.x1 / 2, w.y0 / 2 + w.y1 / 2};
    auto edge_beyond = [&](std::size_t i) { return beyond(w, ring[i], ring[(i + 1) % n]); };
    // start where an edge reaches into the window
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!edge_beyond(i)) {
            first = i;
            break;
        }
    }
    const double two_pi = 2 * std::numbers::pi;
    if (first == n) {
        // all outside: the ring winds around the window a whole number of times
        long turns = 0;
        for (std::size_t i = 0; i < n; ++i) {
            turns += ray_crossing(c, ring[i], ring[(i + 1) % n]);
        }
        for (long t = 0; t < std::abs(turns); ++t) {
            ClipperLib::Path box{{w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}};
            if (turns < 0) {
                std::reverse(box.begin(), box.end());
            }
            out.push_back(std::move(box));
        }
        return;
    }
    // the edges taken in turn from the one at `first`; k counts those taken
    ClipperLib::Path kept;
    std::size_t k = 0;
    kept.push_back(ring[first]);
    while (k < n) {
        std::size_t i = (first + k) % n;
        if (!edge_beyond(i)) {
            kept.push_back(ring[(i + 1) % n]);
            ++k;
            continue;
        }
        // a run of edges beyond the window, from vertex a to vertex b
        long crossings = 0;
        std::size_t m = k;
        while (m < n && edge_beyond((first + m) % n)) {
            std::size_t e = (first + m) % n;
            crossings += ray_crossing(c, ring[e], ring[(e + 1) % n]);
            ++m;
        }
        const ClipperLib::IntPoint &a = ring[i], &b = ring[(first + m) % n];
        if (m - k >= 2) {
            double turned =
                angle_at(c, b) - angle_at(c, a) + two_pi * static_cast<double>(crossings);
            ClipperLib::IntPoint pa = clamp_to(w, a), pb = clamp_to(w, b);
            double rest = turned - sweep(c, a, pa) - sweep(c, pb, b);
            double direct = angle_at(c, pb) - angle_at(c, pa);
            direct -= two_pi * std::floor(direct / two_pi); // counterclockwise, in [0, 2 pi)
            double walk = direct + two_pi * std::round((rest - direct) / two_pi);
            kept.push_back(pa);
            walk_border(w, c, pa, walk, kept);
            kept.push_back(pb);
        }
        kept.push_back(b); // a run of one edge is kept as it is
        k = m;
    }
    kept.pop_back(); // the first vertex, reached again
    out.push_back(std::move(kept));
}

ShapeList cut_overlay(ClipperLib::ClipType type, const ShapeList &a, const ShapeList &b) {
    std::vector<ClipperLib::Paths> subject;
    std::vector<GridBox> boxes;
    for (const Shape &shape : a) {
        ClipperLib::Paths rings;
        if (!add_rings(shape, rings) || rings.empty()) {
            continue;
        }
        GridBox box;
        for (const ClipperLib::Path &ring : rings) {
            box.add(box_of(ring));
        }
        if (box.x0 > box.x1) {
            continue;
        }
        subject.push_back(std::move(rings));
        boxes.push_back(box);
    }
    ClipperLib::Paths clip = rings_meeting(shape_paths(b), boxes);
    if (subject.size() <= 1 || clip.empty()) {
        ClipperLib::Paths rings;
        for (ClipperLib::Paths &shape : subject) {
            std::move(shape.begin(), shape.end(), std::back_inserter(rings));
        }
        return overlay(type, rings, clip);
    }
    // groups of subject shapes whose boxes meet, by a sweep along x
    std::vector<std::size_t> parent(boxes.size());
    for (std::size_t i = 0; i < parent.size(); ++i) {
        parent[i] = i;
    }
    auto root = [&](std::size_t i) {
        while (parent[i] != i) {
            i = parent[i] = parent[parent[i]];
        }
        return i;
    };
    std::vector<std::size_t> order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        return boxes[p].x0 < boxes[q].x0 || (boxes[p].x0 == boxes[q].x0 && p < q);
    });
    std::vector<std::size_t> active;
    for (std::size_t i : order) {
        std::erase_if(active, [&](std::size_t j) { return boxes[j].x1 < boxes[i].x0; });
        for (std::size_t j : active) {
            if (boxes[j].meets(boxes[i])) {
                parent[root(j)] = root(i);
            }
        }
        active.push_back(i);
    }
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> group_of(boxes.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::size_t r = root(i);
        if (group_of[r] == boxes.size()) {
            group_of[r] = groups.size();
            groups.emplace_back();
        }
        groups[group_of[r]].push_back(i);
    }
    if (groups.size() <= 1) {
        ClipperLib::Paths rings;
        for (ClipperLib::Paths &shape : subject) {
            std::move(shape.begin(), shape.end(), std::back_inserter(rings));
        }
        return overlay(type, rings, clip);
    }
    std::vector<GridBox> clip_boxes;
    clip_boxes.reserve(clip.size());
    for (const ClipperLib::Path &ring : clip) {
        clip_boxes.push_back(box_of(ring));
    }
    ShapeList out;
    for (const std::vector<std::size_t> &group : groups) {
        ClipperLib::Paths rings, seen;
        GridBox box;
        for (std::size_t i : group) {
            box.add(boxes[i]);
            rings.insert(rings.end(), subject[i].begin(), subject[i].end());
        }
        GridBox window{box.x0 - kWindowMargin, box.y0 - kWindowMargin, box.x1 + kWindowMargin,
                       box.y1 + kWindowMargin};
        for (std::size_t r = 0; r < clip.size(); ++r) {
            if (!clip_boxes[r].meets(box)) {
                continue;
            }
            if (clip_boxes[r].inside(window)) {
                seen.push_back(clip[r]);
            } else {
                add_through_window(clip[r], window, seen);
            }
        }
        ShapeList part = overlay(type, rings, seen);
        std::move(part.begin(), part.end(), std::back_inserter(out));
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
constexpr std::size_t kSplitUnionShapes = 8; // fewer, large shapes would all meet at the cut
constexpr std::size_t kUnionLeaf = 2000;

// Unites the two unions a and b, passing by what the other side's box does not reach.
std::optional<std::vector<GridShape>> merge(std::vector<GridShape> a, std::vector<GridShape> b) {
    GridBox box_a, box_b;
    for (const GridShape &s : a) {
        box_a.add(s.box);
    }
    for (const GridShape &s : b) {
        box_b.add(s.box);
    }
    std::vector<GridShape> out;
    ClipperLib::Paths rings, held;
    auto sort_side = [&](std::vector<GridShape> &side, const GridBox &other) {
        for (GridShape &s : side) {
            if (!s.box.meets(other)) {
                out.push_back(std::move(s));
                continue;
            }
            rings.push_back(std::move(s.outer));
            for (ClipperLib::Path &hole : s.holes) {
                (box_of(hole).meets(other) ? rings : held).push_back(std::move(hole));
            }
        }
    };
    sort_side(a, box_b);
    sort_side(b, box_a);
    // A held hole lies inside the united shape that grew from the one that held it.
    auto united = unite(rings, std::move(held));
    if (!united) {
        return std::nullopt;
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

// Whether a ring is convex and runs round once: it then winds 1 (or -1) inside and 0 outside.
// Gives that sign, or 0 for any other ring.
int convex_sense(const ClipperLib::Path &ring) {
    std::vector<ClipperLib::IntPoint> dirs;
    dirs.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const ClipperLib::IntPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
        if (!(a == b)) {
            dirs.push_back({b.X - a.X, b.Y - a.Y});
        }
    }
    if (dirs.size() < 3) {
        return 0;
    }
    int sense = 0;
    double turned = 0;
    ClipperLib::IntPoint origin{0, 0};
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const ClipperLib::IntPoint &d0 = dirs[i], &d1 = dirs[(i + 1) % dirs.size()];
        Wide c = cross(origin, d0, d1);
        Wide along = Wide(d0.X) * d1.X + Wide(d0.Y) * d1.Y;
        if (c == 0) {
            if (along < 0) {
                return 0; // a spike
            }
            continue;
        }
        int s = c > 0 ? 1 : -1;
        if (sense != 0 && s != sense) {
            return 0;
        }
        sense = s;
        turned += std::atan2(static_cast<double>(c), static_cast<double>(along));
    }
    return std::abs(std::abs(turned) - 2 * std::numbers::pi) < 1 ? sense : 0;
}

// The sign of the windings of one shape's rings taken alone: 1 when they wind nowhere below
// zero, -1 when nowhere above, 0 when they wind nowhere at all; none when both signs occur
// (a self-crossing ring with lobes both ways, a hole outside its outer or holes overlapping).
std::optional<int> winding_sense(const ClipperLib::Paths &rings) {
    const ClipperLib::Path *only = nullptr;
    std::size_t real = 0;
    for (const ClipperLib::Path &ring : rings) {
        if (ring.size() >= 3) {
            only = &ring;
            ++real;
        }
    }
    if (real == 0) {
        return 0;
    }
    if (real == 1) {
        if (int s = convex_sense(*only); s != 0) {
            return s;
        }
    }
    auto covers = [&](ClipperLib::PolyFillType fill) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(rings, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        clipper.Execute(ClipperLib::ctUnion, out, fill, fill);
        return !out.empty();
    };
    // The windings integrate to the rings' summed area, which tells which sign to look for.
    double area = 0;
    for (const ClipperLib::Path &ring : rings) {
        area += ClipperLib::Area(ring);
    }
    if (area > 0 && !covers(ClipperLib::pftNegative)) {
        return 1;
    }
    if (area < 0 && !covers(ClipperLib::pftPositive)) {
        return -1;
    }
    if (area != 0) {
        return std::nullopt;
    }
    bool positive = covers(ClipperLib::pftPositive), negative = covers(ClipperLib::pftNegative);
    if (positive && negative) {
        return std::nullopt;
    }
    return positive ? 1 : negative ? -1 : 0;
}

// Whether the union of the halves' unions is the union of all: only when no shape winds both
// ways and all wind the same way, for where windings of both signs meet, the non-zero rule over
// the whole list may cancel them.
bool wound_alike(const std::vector<ClipperLib::Paths> &shapes) {
    int sense = 0;
    for (const ClipperLib::Paths &rings : shapes) {
        std::optional<int> s = winding_sense(rings);
        if (!s || (*s != 0 && sense != 0 && *s != sense)) {
            return false;
        }
        if (*s != 0) {
            sense = *s;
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
    return to_shapes(*united);
}

// Keeps a point unless it lies closer than `tol` to the last kept one.
std::vector<Vec2> drop_close(const std::vector<Vec2> &points, double tol) {
    std::vector<Vec2> kept;
    kept.reserve(points.size());
    for (const Vec2 &p : points) {
        if (kept.empty() || !(distance(kept.back(), p) < tol)) {
            kept.push_back(p);
        }
    }
    return kept;
}

using Cuts = std::vector<std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>>;

bool straight_on(const ClipperLib::IntPoint &prev, const ClipperLib::IntPoint &at,
                 const ClipperLib::IntPoint &next) {
    Wide along = Wide(at.X - prev.X) * (next.X - at.X) + Wide(at.Y - prev.Y) * (next.Y - at.Y);
    return cross(prev, at, next) == 0 && along > 0;
}

// Drops a cut point where the outline runs straight on through it, as Clipper drops such points.
ClipperLib::Path drop_straight_joints(ClipperLib::Path ring, const Cuts &cuts) {
    ClipperLib::Path kept;
    kept.reserve(ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const ClipperLib::IntPoint &at = ring[k];
        bool joint = std::any_of(cuts.begin(), cuts.end(),
                                 [&](const auto &c) { return at == c.first || at == c.second; });
        if (!joint || !straight_on(ring[(k + ring.size() - 1) % ring.size()], at,
                                   ring[(k + 1) % ring.size()])) {
            kept.push_back(at);
        }
    }
    return kept;
}

// Joins b into a where they meet along the cut from l to r, without Clipper: when every other
// point of a lies strictly behind the cut's line and every other point of b strictly ahead,
// their union is the two outlines spliced at the cut. False, with nothing changed, otherwise.
bool splice(std::vector<GridShape> &a, std::vector<GridShape> &b, const ClipperLib::IntPoint &l,
            const ClipperLib::IntPoint &r) {
    auto apart = [&](const std::vector<GridShape> &side, bool ahead) {
        auto ring_apart = [&](const ClipperLib::Path &ring) {
            for (const ClipperLib::IntPoint &p : ring) {
                if (p == l || p == r) {
                    continue;
                }
                Wide c = cross(l, r, p);
                if (ahead ? c <= 0 : c >= 0) {
                    return false;
                }
            }
            return true;
        };
        for (const GridShape &s : side) {
            if (!ring_apart(s.outer) || !std::all_of(s.holes.begin(), s.holes.end(), ring_apart)) {
                return false;
            }
        }
        return true;
    };
    // The outer ring holding the edge from `from` to `to`, and where.
    auto find_edge =
        [](std::vector<GridShape> &side, const ClipperLib::IntPoint &from,
           const ClipperLib::IntPoint &to) -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t s = 0; s < side.size(); ++s) {
            const ClipperLib::Path &ring = side[s].outer;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                if (ring[i] == from && ring[(i + 1) % ring.size()] == to) {
                    return std::pair{s, i};
                }
            }
        }
        return std::nullopt;
    };
    if (!apart(a, false) || !apart(b, true)) {
        return false;
    }
    auto at_a = find_edge(a, r, l);
    auto at_b = find_edge(b, l, r);
    if (!at_a || !at_b) {
        return false;
    }
    GridShape &sa = a[at_a->first];
    GridShape &sb = b[at_b->first];
    const ClipperLib::Path &p = sa.outer, &q = sb.outer;
    // a's ring from l round to r, then b's from past r round to before l.
    ClipperLib::Path ring;
    ring.reserve(p.size() + q.size() - 2);
    for (std::size_t k = 1; k <= p.size(); ++k) {
        ring.push_back(p[(at_a->second + k) % p.size()]);
    }
    for (std::size_t k = 2; k < q.size(); ++k) {
        ring.push_back(q[(at_b->second + k) % q.size()]);
    }
    // l is first, r where a's part ends
    std::size_t at_r = p.size() - 1;
    if (straight_on(ring[at_r - 1], ring[at_r], ring[at_r + 1])) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at_r));
    }
    if (straight_on(ring.back(), ring[0], ring[1])) {
        ring.erase(ring.begin());
    }
    sa.outer = std::move(ring);
    sa.box.add(sb.box);
    std::move(sb.holes.begin(), sb.holes.end(), std::back_inserter(sa.holes));
    for (std::size_t s = 0; s < b.size(); ++s) {
        if (s != at_b->first) {
            a.push_back(std::move(b[s]));
        }
    }
    b.clear();
    return true;
}

// Whether the bands a and b meet only along the given cut edges (their boundaries touching
// nowhere else, neither lying inside the other): their union is then their outlines relinked
// at the cuts. Edges are compared through a grid of cells over the boxes' overlap.
bool meet_only_at(const std::vector<GridShape> &a, const std::vector<GridShape> &b,
                  const Cuts &cuts) {
    constexpr std::size_t kMaxShapes = 16;    // beyond, Clipper sorts it out
    constexpr std::size_t kCellsPerEdge = 16; // at most, on average
    if (a.size() > kMaxShapes || b.size() > kMaxShapes) {
        return false;
    }
    auto is_cut_point = [&](const ClipperLib::IntPoint &p) {
        return std::any_of(cuts.begin(), cuts.end(),
                           [&](const auto &c) { return p == c.first || p == c.second; });
    };
    auto is_cut_edge = [&](const ClipperLib::IntPoint &p, const ClipperLib::IntPoint &q) {
        return std::any_of(cuts.begin(), cuts.end(), [&](const auto &c) {
            return (p == c.first && q == c.second) || (p == c.second && q == c.first);
        });
    };
    struct Edge {
        ClipperLib::IntPoint p, q;
        GridBox box;
    };
    GridBox box_a, box_b;
    for (const GridShape &s : a) {
        box_a.add(s.box);
    }
    for (const GridShape &s : b) {
        box_b.add(s.box);
    }
    GridBox overlap{std::max(box_a.x0, box_b.x0), std::max(box_a.y0, box_b.y0),
                    std::min(box_a.x1, box_b.x1), std::min(box_a.y1, box_b.y1)};
    auto edges_of = [&](const std::vector<GridShape> &side) {
        std::vector<Edge> edges;
        auto add_ring = [&](const ClipperLib::Path &ring) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                Edge e{ring[i], ring[(i + 1) % ring.size()], {}};
                e.box.add(e.p);
                e.box.add(e.q);
                if (e.box.meets(overlap) && !is_cut_edge(e.p, e.q)) {
                    edges.push_back(e);
                }
            }
        };
        for (const GridShape &s : side) {
            add_ring(s.outer);
            std::for_each(s.holes.begin(), s.holes.end(), add_ring);
        }
        return edges;
    };
    if (overlap.x0 <= overlap.x1 && overlap.y0 <= overlap.y1) {
        std::vector<Edge> ea = edges_of(a), eb = edges_of(b);
        std::size_t side = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::sqrt(static_cast<double>(ea.size() + eb.size()))), 1,
            1024);
        double cw = (static_cast<double>(overlap.x1 - overlap.x0) + 1) / static_cast<double>(side);
        double ch = (static_cast<double>(overlap.y1 - overlap.y0) + 1) / static_cast<double>(side);
        auto cell = [&](cInt v, cInt v0, cInt v1, double size) {
            double at = static_cast<double>(std::clamp(v, v0, v1) - v0) / size;
            return std::min(side - 1, static_cast<std::size_t>(at));
        };
        auto cells_of = [&](const GridBox &e, auto &&f) {
            std::size_t x0 = cell(e.x0, overlap.x0, overlap.x1, cw);
            std::size_t x1 = cell(e.x1, overlap.x0, overlap.x1, cw);
            std::size_t y0 = cell(e.y0, overlap.y0, overlap.y1, ch);
            std::size_t y1 = cell(e.y1, overlap.y0, overlap.y1, ch);
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t x = x0; x <= x1; ++x) {
                    f(y * side + x);
                }
            }
        };
        std::vector<std::vector<std::uint32_t>> cells(side * side);
        std::size_t entries = 0;
        for (std::size_t i = 0; i < ea.size(); ++i) {
            cells_of(ea[i].box, [&](std::size_t c) {
                cells[c].push_back(static_cast<std::uint32_t>(i));
                ++entries;
            });
            if (entries > kCellsPerEdge * (ea.size() + eb.size())) {
                return false;
            }
        }
        // Two edges may only touch at a shared cut point, running apart from there.
        auto touch = [&](const Edge &e, const Edge &f) {
            if (!e.box.meets(f.box)) {
                return false;
            }
            Wide o1 = cross(e.p, e.q, f.p), o2 = cross(e.p, e.q, f.q);
            Wide o3 = cross(f.p, f.q, e.p), o4 = cross(f.p, f.q, e.q);
            if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0) || (o3 > 0 && o4 > 0) ||
                (o3 < 0 && o4 < 0)) {
                return false;
            }
            for (const ClipperLib::IntPoint &at : {e.p, e.q}) {
                if ((at == f.p || at == f.q) && is_cut_point(at)) {
                    const ClipperLib::IntPoint &eo = at == e.p ? e.q : e.p;
                    const ClipperLib::IntPoint &fo = at == f.p ? f.q : f.p;
                    Wide along =
                        Wide(eo.X - at.X) * (fo.X - at.X) + Wide(eo.Y - at.Y) * (fo.Y - at.Y);
                    return eo == fo || (cross(at, eo, fo) == 0 && along > 0);
                }
            }
            return true;
        };
        bool touched = false;
        for (const Edge &f : eb) {
            cells_of(f.box, [&](std::size_t c) {
                for (std::uint32_t i : cells[c]) {
                    touched = touched || touch(ea[i], f);
                }
            });
            if (touched) {
                return false;
            }
        }
    }
    // Boundaries that do not cross: a shape of one band is in the other's area as soon as one
    // point of its outer is.
    auto in_area = [](const std::vector<GridShape> &side, const ClipperLib::IntPoint &p) {
        bool in = false;
        auto ring_in = [&](const ClipperLib::Path &ring) {
            if (RingLocator(ring).locate(2 * p.X, 2 * p.Y) != 0) {
                in = !in;
            }
        };
        for (const GridShape &s : side) {
            ring_in(s.outer);
            std::for_each(s.holes.begin(), s.holes.end(), ring_in);
        }
        return in;
    };
    auto none_inside = [&](const std::vector<GridShape> &side,
                           const std::vector<GridShape> &other) {
        for (const GridShape &s : side) {
            auto p = std::find_if(s.outer.begin(), s.outer.end(),
                                  [&](const ClipperLib::IntPoint &q) { return !is_cut_point(q); });
            if (p == s.outer.end() || in_area(other, *p)) {
                return false;
            }
        }
        return true;
    };
    return none_inside(a, b) && none_inside(b, a);
}

// The outlines of a and b relinked at the cut edges, which each band holds once, the two
// running opposite ways. Nothing changes when they do not.
bool relink(std::vector<GridShape> &a, std::vector<GridShape> &b, const Cuts &cuts) {
    std::vector<ClipperLib::IntPoint> pts;
    std::vector<std::size_t> next;
    std::vector<bool> from_a;
    auto add_ring = [&](const ClipperLib::Path &ring, bool side_a) {
        std::size_t first = pts.size();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            pts.push_back(ring[i]);
            next.push_back(i + 1 < ring.size() ? pts.size() : first);
            from_a.push_back(side_a);
        }
    };
    for (const auto *side : {&a, &b}) {
        for (const GridShape &s : *side) {
            add_ring(s.outer, side == &a);
            for (const ClipperLib::Path &hole : s.holes) {
                add_ring(hole, side == &a);
            }
        }
    }
    // For each cut, the node starting its edge in a and the one in b.
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (const auto &[l, r] : cuts) {
        std::optional<std::size_t> in_a, in_b;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            bool lr = pts[i] == l && pts[next[i]] == r, rl = pts[i] == r && pts[next[i]] == l;
            if (lr || rl) {
                std::optional<std::size_t> &slot = from_a[i] ? in_a : in_b;
                if (slot) {
                    return false;
                }
                slot = i;
            }
        }
        if (!in_a || !in_b || pts[*in_a] != pts[next[*in_b]]) {
            return false;
        }
        ends.emplace_back(*in_a, *in_b);
    }
    std::vector<bool> dead(pts.size(), false);
    for (auto [i, j] : ends) {
        std::size_t iv = next[i], ju = next[j];
        next[i] = next[ju];
        next[j] = next[iv];
        dead[iv] = dead[ju] = true;
    }
    ClipperLib::Paths rings;
    std::vector<bool> seen(pts.size(), false);
    for (std::size_t start = 0; start < pts.size(); ++start) {
        if (dead[start] || seen[start]) {
            continue;
        }
        ClipperLib::Path ring;
        for (std::size_t k = start; !seen[k]; k = next[k]) {
            if (dead[k]) {
                return false; // two cuts joined by an edge: left to Clipper
            }
            seen[k] = true;
            ring.push_back(pts[k]);
        }
        rings.push_back(drop_straight_joints(std::move(ring), cuts));
    }
    a = sort_rings(std::move(rings));
    b.clear();
    return true;
}

// --- Our own stroker. ---
//
// The band is the union of one quad per segment, one wedge on the outer side of each corner and
// a half disc per round end. Two things keep it whole and fast on long lines:
// - Every corner point is put on the grid once and shared by the quads and wedges meeting
//   there, and a stretch of the line goes to Clipper as one outline: the right side forward,
//   the left side back, passing through the vertex at each inner corner. That outline winds
//   exactly as the sum of its quads and wedges (never below zero), so its union is theirs,
//   with no rounding gap left between them.
// - The line is cut across the middle of a segment about every kChunkSegments segments, where
//   the stretches on either side keep to their own side of the cut; each stretch is united
//   alone, and neighbouring stretches are joined in balanced pairs. Two bands on either side
//   of the cut between them are spliced there without Clipper, as are two that meet only along
//   their cuts (the two halves of a closed line); any other pair (a line that comes back on
//   itself) goes through Clipper, passing by what lies apart.

constexpr double kArcStep = 0.2;
// Sharper than pi/3 between the two segments the mitre is cut; the cut sits where the tip of
// a corner of exactly pi/3 would be, twice the half width from the vertex.
constexpr double kMiterCutFactor = 2.0;
constexpr double kMiterLimitDot = -0.5; // cos(2 pi / 3): the turn at a corner of pi/3
constexpr std::size_t kChunkSegments = 32;

Vec2 add(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 sub(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 scale(Vec2 a, double s) {
    return {a.x * s, a.y * s};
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

struct Seg {
    Vec2 a, b, dir;
};

class Stroker {
  public:
    Stroker(std::vector<Seg> segs, bool closed, double half_width, Join join, bool round_start,
            bool round_end)
        : segs_(std::move(segs)), closed_(closed), hw_(half_width), join_(join),
          round_start_(round_start), round_end_(round_end) {
        for (const Seg &s : segs_) {
            Vec2 off = scale(left_of(s.dir), hw_);
            ends_.push_back({grid(add(s.a, off)), grid(sub(s.a, off)), grid(add(s.b, off)),
                             grid(sub(s.b, off))});
            starts_.push_back(grid(s.a));
        }
        if (!refused_) {
            plan_chunks();
        }
    }

    // The united band; none when a point of it is refused or Clipper gives up.
    std::optional<std::vector<GridShape>> band() {
        if (refused_) {
            return std::nullopt;
        }
        return join_chunks(0, chunks_.size());
    }

  private:
    struct Quad {
        ClipperLib::IntPoint la, ra, lb, rb; // left and right at the start a and the end b
    };
    struct Cut {
        ClipperLib::IntPoint l, r; // across the middle of the segment
    };
    struct Chunk {
        std::size_t first, last;               // segments, the last possibly past the end
        std::optional<std::size_t> start, end; // cuts
    };

    ClipperLib::IntPoint grid(Vec2 p) {
        if (!representable(p)) {
            refused_ = true;
        }
        return to_grid(p);
    }

    Cut cut_at(std::size_t s) {
        Vec2 mid = scale(add(segs_[s].a, segs_[s].b), 0.5);
        Vec2 off = scale(left_of(segs_[s].dir), hw_);
        return {grid(add(mid, off)), grid(sub(mid, off))};
    }

    // Whether the outlines on either side of a cut stay strictly on their own side of its line,
    // but for the cut's ends. Only then does each stretch's union keep the cut edge exactly as
    // given, and the two stretches meet along it without rounding slivers between them.
    static bool clean(const ClipperLib::Paths &behind, const ClipperLib::Paths &ahead,
                      const Cut &cut) {
        auto side = [&](const ClipperLib::Paths &rings, bool front) {
            for (const ClipperLib::Path &ring : rings) {
                for (const ClipperLib::IntPoint &p : ring) {
                    Wide c = cross(cut.l, cut.r, p);
                    if (!(p == cut.l || p == cut.r) && (front ? c <= 0 : c >= 0)) {
                        return false;
                    }
                }
            }
            return true;
        };
        return side(behind, false) && side(ahead, true);
    }

    // Cuts every kChunkSegments segments or soon after, where the line runs clean across
    // (a sharp corner or a wide band near a cut would reach over it); then any cut that the
    // whole stretches beside it do not respect is dropped again.
    void plan_chunks() {
        constexpr std::size_t kTries = 2 * kChunkSegments; // then the stretch runs on uncut
        std::size_t n = segs_.size();
        std::size_t from = 0, end = n - 1; // segments, past the end on a closed line
        std::optional<std::size_t> from_cut;
        auto try_cut = [&](std::size_t s, std::size_t before_from,
                           std::optional<std::size_t> before_cut, std::size_t after_to) {
            cuts_.push_back(cut_at(s % n));
            std::size_t c = cuts_.size() - 1;
            if (clean(chunk_rings({before_from, s, before_cut, c}),
                      chunk_rings({s, after_to, c, std::nullopt}), cuts_[c])) {
                return true;
            }
            cuts_.pop_back();
            return false;
        };
        if (closed_) {
            if (n < 2 * kChunkSegments) {
                cuts_.push_back(cut_at(0));
                chunks_.push_back({0, n, 0, 0});
                rings_.push_back(chunk_rings(chunks_.back()));
                return;
            }
            // where both ends of the line meet
            std::size_t s = 0;
            while (s + 1 < kChunkSegments &&
                   !try_cut(s, s + n - kChunkSegments, std::nullopt, s + kChunkSegments)) {
                ++s;
            }
            if (cuts_.empty()) {
                cuts_.push_back(cut_at(s));
            }
            from = s;
            end = s + n;
            from_cut = 0;
        }
        for (std::size_t s = from + kChunkSegments; s + kChunkSegments / 2 <= end;) {
            std::size_t window = std::max(from, s - kChunkSegments);
            if (try_cut(s, window, window == from ? from_cut : std::nullopt,
                        std::min(s + kChunkSegments, end))) {
                chunks_.push_back({from, s, from_cut, cuts_.size() - 1});
                from = s;
                from_cut = cuts_.size() - 1;
                s += kChunkSegments;
            } else {
                s += s - from >= kChunkSegments + kTries ? kChunkSegments : 1;
            }
        }
        chunks_.push_back(
            {from, end, from_cut, closed_ ? std::optional<std::size_t>(0) : std::nullopt});
        // Whole stretches may still reach over a cut further along: such cuts go.
        for (const Chunk &c : chunks_) {
            rings_.push_back(chunk_rings(c));
        }
        auto join_next = [&](std::size_t j, std::size_t k) {
            chunks_[j].last = chunks_[k].last + (k < j ? n : 0);
            chunks_[j].end = chunks_[k].end;
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(k));
            rings_.erase(rings_.begin() + static_cast<std::ptrdiff_t>(k));
            j -= k < j ? 1 : 0;
            rings_[j] = chunk_rings(chunks_[j]);
        };
        for (std::size_t j = 0; j + 1 < chunks_.size();) {
            if (clean(rings_[j], rings_[j + 1], cuts_[*chunks_[j].end])) {
                ++j;
            } else {
                join_next(j, j + 1);
                j = j > 0 ? j - 1 : 0;
            }
        }
        // On a closed line, the last stretch runs on into the first.
        while (closed_ && chunks_.size() > 1 &&
               !clean(rings_.back(), rings_.front(), cuts_[*chunks_.front().start])) {
            join_next(chunks_.size() - 1, 0);
        }
    }

    // The points of the join on the outer side of a corner at v, from the normal n0 to n1.
    void join_points(ClipperLib::Path &out, Vec2 v, Vec2 n0, Vec2 n1, Vec2 d0, Vec2 d1, double turn,
                     double along, bool left_turn) {
        switch (join_) {
        case Join::Round: {
            double angle = std::atan2(std::abs(turn), along);
            double sign = left_turn ? 1.0 : -1.0;
            for (double a = kArcStep; a < angle - 1e-9; a += kArcStep) {
                out.push_back(grid(add(v, scale(rotate(n0, sign * a), hw_))));
            }
            break;
        }
        case Join::Miter:
            if (along >= kMiterLimitDot) {
                out.push_back(grid(add(v, scale(add(n0, n1), hw_ / (1 + dot(n0, n1))))));
            } else {
                Vec2 mid = add(n0, n1);
                double len = std::hypot(mid.x, mid.y);
                Vec2 m = len > 1e-12 ? scale(mid, 1 / len) : d0;
                double s = (kMiterCutFactor * hw_ - hw_ * dot(n0, m)) / dot(d0, m);
                out.push_back(grid(add(add(v, scale(n0, hw_)), scale(d0, s))));
                out.push_back(grid(sub(add(v, scale(n1, hw_)), scale(d1, s))));
            }
            break;
        case Join::Bevel:
            break;
        }
    }

    // The corner at the start of segment k: its join on the outer side, the vertex on the
    // inner one. Where rounding has left the two quads apart on the inner side, the triangle
    // between them goes in as a ring of its own.
    void corner(std::size_t k, ClipperLib::Path &right, ClipperLib::Path &left,
                ClipperLib::Paths &rings_out) {
        std::size_t p = (k + segs_.size() - 1) % segs_.size();
        Vec2 d0 = segs_[p].dir, d1 = segs_[k].dir, v = segs_[k].a;
        double turn = cross(d0, d1), along = dot(d0, d1);
        // A reversal is taken as a left turn of pi.
        bool left_turn = turn >= 0;
        ClipperLib::Path &outer = left_turn ? right : left;
        ClipperLib::Path &inner = left_turn ? left : right;
        Vec2 n0 = left_turn ? right_of(d0) : left_of(d0);
        Vec2 n1 = left_turn ? right_of(d1) : left_of(d1);
        join_points(outer, v, n0, n1, d0, d1, turn, along, left_turn);
        const ClipperLib::IntPoint &q0 = left_turn ? ends_[p].lb : ends_[p].rb;
        const ClipperLib::IntPoint &q1 = left_turn ? ends_[k].la : ends_[k].ra;
        const ClipperLib::IntPoint &gv = starts_[k];
        inner.push_back(gv);
        Wide c = cross(gv, q0, q1);
        if (left_turn ? c < 0 : c > 0) {
            rings_out.push_back(left_turn ? ClipperLib::Path{gv, q1, q0}
                                          : ClipperLib::Path{gv, q0, q1});
        }
    }

    // Points of a round end around `at`, strictly between the normal n0 and its opposite,
    // turning counterclockwise.
    void cap_points(ClipperLib::Path &out, Vec2 at, Vec2 n0) {
        for (double a = kArcStep; a < std::numbers::pi - 1e-9; a += kArcStep) {
            out.push_back(grid(add(at, scale(rotate(n0, a), hw_))));
        }
    }

    // One stretch as one outline, with any gap-filling triangles.
    ClipperLib::Paths chunk_rings(const Chunk &c) {
        std::size_t n = segs_.size();
        ClipperLib::Path right, left;
        ClipperLib::Paths rings_out;
        for (std::size_t s = c.first; s <= c.last; ++s) {
            std::size_t k = s % n;
            if (s > c.first) {
                corner(k, right, left, rings_out);
            }
            const Quad &q = ends_[k];
            bool from_cut = s == c.first && c.start, to_cut = s == c.last && c.end;
            right.push_back(from_cut ? cuts_[*c.start].r : q.ra);
            left.push_back(from_cut ? cuts_[*c.start].l : q.la);
            right.push_back(to_cut ? cuts_[*c.end].r : q.rb);
            left.push_back(to_cut ? cuts_[*c.end].l : q.lb);
        }
        ClipperLib::Path ring = std::move(right);
        if (!closed_ && !c.end && round_end_ && c.last + 1 == n) {
            const Seg &s = segs_.back();
            cap_points(ring, s.b, right_of(s.dir));
        }
        ring.insert(ring.end(), left.rbegin(), left.rend());
        if (!closed_ && !c.start && round_start_ && c.first == 0) {
            const Seg &s = segs_.front();
            cap_points(ring, s.a, left_of(s.dir));
        }
        rings_out.push_back(std::move(ring));
        return rings_out;
    }

    // Clipper pays at every vertex for the edges its sweep line crosses, and the outline's
    // spokes to the inner vertices lie across the line: a stretch wider than tall is turned a
    // quarter (exactly, on the grid) so that the sweep runs along it, and turned back.
    static std::optional<std::vector<GridShape>> unite_stretch(ClipperLib::Paths rings) {
        GridBox box;
        for (const ClipperLib::Path &ring : rings) {
            box.add(box_of(ring));
        }
        if (box.x1 - box.x0 <= box.y1 - box.y0) {
            return unite(rings);
        }
        for (ClipperLib::Path &ring : rings) {
            for (ClipperLib::IntPoint &p : ring) {
                p = {-p.Y, p.X};
            }
        }
        auto united = unite(rings);
        if (united) {
            auto back = [](ClipperLib::Path &ring) {
                for (ClipperLib::IntPoint &p : ring) {
                    p = {p.Y, -p.X};
                }
            };
            for (GridShape &s : *united) {
                back(s.outer);
                std::for_each(s.holes.begin(), s.holes.end(), back);
                s.box = box_of(s.outer);
            }
        }
        return united;
    }

    std::optional<std::vector<GridShape>> join_chunks(std::size_t lo, std::size_t hi) {
        if (hi - lo == 1) {
            return unite_stretch(std::move(rings_[lo]));
        }
        std::size_t mid = lo + (hi - lo) / 2;
        auto a = join_chunks(lo, mid);
        auto b = join_chunks(mid, hi);
        if (!a || !b) {
            return std::nullopt;
        }
        const Cut &cut = cuts_[*chunks_[mid].start];
        Cuts meet{{cut.l, cut.r}};
        if (closed_ && lo == 0 && hi == chunks_.size()) {
            const Cut &ends = cuts_[*chunks_.front().start]; // where the line's two ends meet
            meet.emplace_back(ends.l, ends.r);
        } else if (splice(*a, *b, cut.l, cut.r)) {
            return a;
        }
        if (meet_only_at(*a, *b, meet) && relink(*a, *b, meet)) {
            return a;
        }
        return merge(std::move(*a), std::move(*b));
    }

    std::vector<Seg> segs_;
    bool closed_;
    double hw_;
    Join join_;
    bool round_start_, round_end_;
    bool refused_ = false;
    std::vector<Quad> ends_;
    std::vector<ClipperLib::IntPoint> starts_;
    std::vector<Cut> cuts_;
    std::vector<Chunk> chunks_;
    std::vector<ClipperLib::Paths> rings_; // of each stretch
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
        if (ring.empty() || distance(ring.back(), p) > 1e-6) {
            ring.push_back(p);
        }
    }
    while (ring.size() > 2 && distance(ring.back(), ring.front()) <= 1e-6) {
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
        // Reversed, the sum runs in another order; with coordinates far apart in size it can
        // cancel to another value, even of the wrong sign. The ring goes out only if it
        // measures counterclockwise as given.
        if (!(signed_area(ring) >= 1.0)) {
            return std::nullopt;
        }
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

    std::vector<Seg> segs;
    std::size_t n = pts.size();
    std::size_t count = closed ? n : n - 1;
    for (std::size_t i = 0; i < count; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        double len = distance(a, b);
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

    try {
        auto band =
            Stroker(std::move(segs), closed, width / 2, join, round_start, round_end).band();
        return band ? to_shapes(*band) : ShapeList{};
    } catch (const std::exception &) {
        return {}; // Clipper refused the band
    }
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
    if (vertices >= kSplitUnionFrom && per_shape.size() >= kSplitUnionShapes) {
        try {
            if (wound_alike(per_shape)) {
                if (auto split = split_union(per_shape, vertices)) {
                    return std::move(*split);
                }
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
    return cut_overlay(ClipperLib::ctIntersection, a, b);
}

ShapeList subtract_shapes(ShapeList a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return a;
    }
    return cut_overlay(ClipperLib::ctDifference, a, b);
}

ShapeList contour_bands(const ShapeList &shapes, double distance) {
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
    return bands;
}

ShapeList offset_shapes(ShapeList shapes, double distance) {
    ShapeList bands = contour_bands(shapes, distance);
    std::move(bands.begin(), bands.end(), std::back_inserter(shapes));
    return union_shapes(std::move(shapes));
}

} // namespace velbase::geom
