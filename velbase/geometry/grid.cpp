// The grid conversion of shapes and the sorting of an overlay's rings into shapes with holes.
#include "velbase/geometry/grid.h"

#include <iterator>
#include <map>
#include <utility>

namespace velbase::geom::grid {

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

GridBox box_of(const ClipperLib::Path &ring) {
    GridBox b;
    for (const ClipperLib::IntPoint &p : ring) {
        b.add(p);
    }
    return b;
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

namespace {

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

// Whether any vertex or edge middle of the hole lies inside the outer.
bool touches_inside(const RingLocator &outer, const ClipperLib::Path &hole) {
    for (std::size_t k = 0; k < 2 * hole.size(); ++k) {
        const ClipperLib::IntPoint &a = hole[k / 2], &b = hole[(k / 2 + k % 2) % hole.size()];
        if (outer.locate(a.X + b.X, a.Y + b.Y) == 1) {
            return true;
        }
    }
    return false;
}

bool holds(const RingLocator &outer, const ClipperLib::Path &hole) {
    constexpr std::ptrdiff_t kLead = 4;
    return hold_votes(outer, hole, kLead) >= 0; // held too when wholly on its outer's boundary
}

// The sum of the rings' windings at a point given in grid units.
int winding_at(const ClipperLib::Paths &rings, double x, double y) {
    int w = 0;
    for (const ClipperLib::Path &ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const ClipperLib::IntPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
            double ay = static_cast<double>(a.Y), by = static_cast<double>(b.Y);
            if ((ay <= y) == (by <= y)) {
                continue;
            }
            double t = (y - ay) / (by - ay);
            double at = static_cast<double>(a.X) + t * static_cast<double>(b.X - a.X);
            if (at > x) {
                w += by > ay ? 1 : -1;
            }
        }
    }
    return w;
}

// Whether the result covers the inside of a clockwise ring: points a little inside its edges
// vote. Clipper now and then hands back an outer ring wound clockwise (seen where rings of the
// result touch each other at two points); only the inputs' windings tell it from a hole.
bool inside_covered(const ClipperLib::Path &ring, const Covers &covers) {
    constexpr double kInset = 4;   // grid units: beyond where a rounded crossing can stray
    constexpr double kNudge = 0.1; // off the grid lines, where the inputs' vertices lie
    RingLocator locator(ring);
    std::ptrdiff_t lead = 0;
    constexpr std::ptrdiff_t kLead = 4; // each point costs a pass over the inputs
    for (std::size_t i = 0; i < ring.size() && std::abs(lead) < kLead; ++i) {
        const ClipperLib::IntPoint &p = ring[i], &q = ring[(i + 1) % ring.size()];
        double dx = static_cast<double>(q.X - p.X), dy = static_cast<double>(q.Y - p.Y);
        double len = std::hypot(dx, dy);
        if (!(len > 0)) {
            continue;
        }
        for (double inset : {kInset, len / 4}) {
            // clockwise: the inside lies to the right of each edge
            double x = static_cast<double>(p.X) + dx / 2 + dy / len * inset + kNudge;
            double y = static_cast<double>(p.Y) + dy / 2 - dx / len * inset + kNudge;
            if (locator.locate(static_cast<cInt>(std::llround(2 * x)),
                               static_cast<cInt>(std::llround(2 * y))) != 1) {
                continue;
            }
            lead += covers(x, y) ? 1 : -1;
        }
    }
    return lead > 0;
}

// A crossing rounded to the grid can put a hole's corner a step or two outside its outer, so
// boxes are compared with the hole's box drawn in by that much.
GridBox hole_box(const ClipperLib::Path &hole) {
    constexpr cInt kRoundingSlack = 2;
    GridBox hb = box_of(hole);
    if (hb.x1 - hb.x0 > 2 * kRoundingSlack && hb.y1 - hb.y0 > 2 * kRoundingSlack) {
        hb.x0 += kRoundingSlack, hb.x1 -= kRoundingSlack;
        hb.y0 += kRoundingSlack, hb.y1 -= kRoundingSlack;
    }
    return hb;
}

// Shares out a hole that no outer's box holds: pinched where its outer's corner lies a
// rounding step off one of its edges, or lying across loops cut from one pinched outer. Where
// its ring winds clockwise it is a hole, given to each of the `candidates` as far as it lies
// within their outers, and nothing beyond them; beyond a pinch the ring can wind a lobe the
// other way, an island of the result touching the outer there, which goes to `turned`, wound
// clockwise too, to become an outer of its own.
void share_out_hole(std::vector<GridShape> &shapes, const std::vector<std::uint32_t> &candidates,
                    const ClipperLib::Path &hole, ClipperLib::Paths &turned) {
    auto wound = [&](ClipperLib::PolyFillType fill) {
        ClipperLib::Clipper clipper;
        clipper.AddPath(hole, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        clipper.Execute(ClipperLib::ctUnion, out, fill, fill);
        return out;
    };
    const ClipperLib::Paths inside = wound(ClipperLib::pftNegative);
    for (std::uint32_t i : candidates) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(inside, ClipperLib::ptSubject, true);
        clipper.AddPath(shapes[i].outer, ClipperLib::ptClip, true);
        ClipperLib::Paths part;
        clipper.Execute(ClipperLib::ctIntersection, part, ClipperLib::pftNonZero,
                        ClipperLib::pftNonZero);
        for (ClipperLib::Path &r : part) {
            if (ClipperLib::Area(r) > 0) {
                std::reverse(r.begin(), r.end());
                shapes[i].holes.push_back(std::move(r));
            }
        }
    }
    for (ClipperLib::Path &r : wound(ClipperLib::pftPositive)) {
        if (ClipperLib::Area(r) > 0) {
            std::reverse(r.begin(), r.end());
            turned.push_back(std::move(r));
        }
    }
}

// Gives each hole to the innermost of `shapes` around it. Candidates come from a grid of
// cells over the outers' boxes: an outer is listed in each cell its box covers, or, when that
// is too many cells, among the few outers every hole is checked against. A hole from
// `first_own` on that no outer takes is handed back when the result covers its inside: it is
// an outer wound the wrong way.
ClipperLib::Paths give_holes(std::vector<GridShape> &shapes, ClipperLib::Paths holes,
                             std::size_t first_own, const Covers *covers) {
    ClipperLib::Paths turned;
    if (holes.empty()) {
        return turned;
    }
    if (shapes.empty()) {
        // no outer to take them, and no box to lay cells over
        for (std::size_t h = 0; h < holes.size(); ++h) {
            if (covers && h >= first_own && inside_covered(holes[h], *covers)) {
                turned.push_back(std::move(holes[h]));
            }
        }
        return turned;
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
    for (std::size_t h = 0; h < holes.size(); ++h) {
        ClipperLib::Path &hole = holes[h];
        auto is_outer = [&] { return covers && h >= first_own && inside_covered(hole, *covers); };
        GridBox hb = hole_box(hole);
        if (!hb.inside(all)) {
            if (is_outer()) {
                turned.push_back(std::move(hole));
            }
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
        if (given) {
            continue;
        }
        if (is_outer()) {
            turned.push_back(std::move(hole));
            continue;
        }
        if (candidates.empty()) {
            // within no outer's box: shared out among the outers whose boxes meet its box
            for (std::uint32_t i = 0; i < shapes.size(); ++i) {
                if (hb.meets(shapes[i].box)) {
                    candidates.push_back(i);
                }
            }
            share_out_hole(shapes, candidates, hole, turned);
            continue;
        }
        // Every hole of a result lies in some outer: when rounding makes each refuse it, the
        // one that most of its points lie in takes it, rather than the hole being lost.
        std::uint32_t best = candidates.front();
        std::ptrdiff_t best_votes = std::numeric_limits<std::ptrdiff_t>::min();
        for (std::uint32_t i : candidates) { // each asked above, so its locator is made
            std::ptrdiff_t votes = hold_votes(*locators[i], hole, 2 * hole.size() + 1);
            if (votes > best_votes) {
                best = i, best_votes = votes;
            }
        }
        if (!touches_inside(*locators[best], hole)) {
            continue; // a speck that Clipper left beside the outer: nothing to subtract from
        }
        shapes[best].holes.push_back(std::move(hole));
    }
    return turned;
}

} // namespace

std::vector<GridShape> sort_rings(ClipperLib::Paths rings, ClipperLib::Paths extra,
                                  const Covers *covers) {
    std::vector<GridShape> shapes;
    ClipperLib::Paths holes = std::move(extra);
    std::size_t first_own = holes.size();
    for (ClipperLib::Path &ring : rings) {
        double area = ClipperLib::Area(ring);
        if (area > 0) {
            GridBox box = box_of(ring);
            shapes.push_back({std::move(ring), {}, box});
        } else if (area < 0) {
            holes.push_back(std::move(ring));
        }
    }
    ClipperLib::Paths turned = give_holes(shapes, std::move(holes), first_own, covers);
    if (turned.empty()) {
        return shapes;
    }
    // The turned rings become outers, and every hole is given out again: some may lie in them.
    ClipperLib::Paths again;
    for (GridShape &s : shapes) {
        std::move(s.holes.begin(), s.holes.end(), std::back_inserter(again));
        s.holes.clear();
    }
    auto add_outers = [&](ClipperLib::Paths &rings) {
        for (ClipperLib::Path &ring : rings) {
            std::reverse(ring.begin(), ring.end());
            GridBox box = box_of(ring);
            shapes.push_back({std::move(ring), {}, box});
        }
    };
    add_outers(turned);
    // only islands split off a pinched hole come back now, and they hold no hole
    ClipperLib::Paths islands = give_holes(shapes, std::move(again), 0, nullptr);
    add_outers(islands);
    return shapes;
}

// --- A second opinion where Clipper may have gone wrong. ---
//
// Clipper now and then hands back a ring pinched into loops of which one is wrongly placed:
// wound against the ring, or lying over another outer, so that the result's area is off (seen
// on inputs with spikes and repeated corners). The same overlay turned a quarter, which is exact
// on the grid, usually comes out right. A result holding a pinched ring (a hole touching its
// outer at a corner looks the same; the generated maps give none) is run again turned, and if
// the two disagree on the area, turned again, up to half a turn: the answer two runs agree on
// is kept, else the first.

namespace {

std::size_t point_slot(const ClipperLib::IntPoint &p, unsigned shift) {
    auto x = static_cast<std::uint64_t>(p.X), y = static_cast<std::uint64_t>(p.Y);
    return static_cast<std::size_t>(((x * 0x9E3779B97F4A7C15ULL) ^ (y * 0xC2B2AE3D27D4EB4FULL)) >>
                                    shift);
}

// Whether a ring passes some point twice: every result is asked, so this is one pass over a
// table of point indices, kept between calls.
bool repeats_a_point(const ClipperLib::Path &ring, std::vector<std::uint32_t> &table) {
    if (ring.size() < 6) {
        return false; // two loops with area need six corners
    }
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < 2 * ring.size()) {
        ++bits;
    }
    constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    table.assign(std::size_t{1} << bits, kFree);
    std::size_t mask = table.size() - 1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        for (std::size_t slot = point_slot(ring[i], 64 - bits);; slot = (slot + 1) & mask) {
            if (table[slot] == kFree) {
                table[slot] = static_cast<std::uint32_t>(i);
                break;
            }
            if (ring[table[slot]] == ring[i]) {
                return true;
            }
        }
    }
    return false;
}

// The loops of a ring that passes some point twice, in the order they close, the last being
// what is left of the ring; none when no point repeats. The loops come off a stack of the points
// walked, as each repeat closes one.
ClipperLib::Paths loops_of(const ClipperLib::Path &ring, std::vector<std::uint32_t> &table) {
    bool repeats = repeats_a_point(ring, table);
    ClipperLib::Paths loops;
    if (!repeats) {
        return loops;
    }
    std::map<std::pair<cInt, cInt>, std::size_t> at;
    ClipperLib::Path stack;
    for (const ClipperLib::IntPoint &p : ring) {
        auto [it, fresh] = at.try_emplace({p.X, p.Y}, stack.size());
        if (fresh) {
            stack.push_back(p);
            continue;
        }
        auto from = stack.begin() + static_cast<std::ptrdiff_t>(it->second);
        loops.emplace_back(from, stack.end());
        for (auto k = from + 1; k != stack.end(); ++k) {
            at.erase({k->X, k->Y});
        }
        stack.erase(from + 1, stack.end());
    }
    loops.push_back(std::move(stack));
    return loops;
}

// A loop wound against its ring: a hole touching the ring at a corner, or Clipper's mistake.
bool backward(const ClipperLib::Path &loop, bool ring_ccw) {
    double a = ClipperLib::Area(loop);
    return loop.size() >= 3 && a != 0 && (a > 0) != ring_ccw;
}

// The ring's loops when one of them is wound against it; none otherwise.
ClipperLib::Paths backward_loops(const ClipperLib::Path &ring, std::vector<std::uint32_t> &table) {
    ClipperLib::Paths loops = loops_of(ring, table);
    bool ccw = ClipperLib::Area(ring) > 0;
    if (std::none_of(loops.begin(), loops.end(),
                     [&](const ClipperLib::Path &l) { return backward(l, ccw); })) {
        loops.clear();
    }
    return loops;
}

bool any_backward_loop(const ClipperLib::Paths &rings) {
    thread_local std::vector<std::uint32_t> table;
    return std::any_of(rings.begin(), rings.end(), [&](const ClipperLib::Path &r) {
        return !backward_loops(r, table).empty();
    });
}

bool any_pinched(const ClipperLib::Paths &rings) {
    thread_local std::vector<std::uint32_t> table;
    return std::any_of(rings.begin(), rings.end(),
                       [&](const ClipperLib::Path &r) { return repeats_a_point(r, table); });
}

// The ring with every corner that lies inside one of its own edges (or a rounding step beside
// it) put into that edge as well,
// so that the ring passes the point twice; empty when no corner does. Clipper's strictly simple
// rings now and then pinch this way, a lobe wound backward beyond the touch.
ClipperLib::Path with_touches_as_corners(const ClipperLib::Path &ring) {
    std::size_t n = ring.size();
    if (n < 5) {
        return {}; // two loops with area need five corners when one touches an edge
    }
    RingLocator locator(ring);
    struct Touch {
        std::size_t edge;
        Wide along; // from the edge's start, as a dot product
        std::size_t corner;
    };
    std::vector<Touch> touches;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint &p = ring[i];
        locator.for_edges_near(2 * p.Y, [&](std::size_t e) {
            const ClipperLib::IntPoint &a = ring[e], &b = ring[(e + 1) % n];
            // on the edge, or within a grid step of it where a crossing was rounded past it
            double off = static_cast<double>(cross(a, b, p));
            double len = std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
            if (e == i || (e + 1) % n == i || p == a || p == b || !(std::abs(off) <= len) ||
                p.X < std::min(a.X, b.X) || p.X > std::max(a.X, b.X) || p.Y < std::min(a.Y, b.Y) ||
                p.Y > std::max(a.Y, b.Y)) {
                return;
            }
            Wide along =
                (Wide(p.X) - a.X) * (Wide(b.X) - a.X) + (Wide(p.Y) - a.Y) * (Wide(b.Y) - a.Y);
            touches.push_back({e, along, i});
        });
    }
    if (touches.empty()) {
        return {};
    }
    std::sort(touches.begin(), touches.end(), [](const Touch &s, const Touch &t) {
        return s.edge < t.edge || (s.edge == t.edge && s.along < t.along);
    });
    ClipperLib::Path out;
    out.reserve(n + touches.size());
    auto t = touches.begin();
    for (std::size_t e = 0; e < n; ++e) {
        out.push_back(ring[e]);
        for (; t != touches.end() && t->edge == e; ++t) {
            if (ring[t->corner] != out.back()) {
                out.push_back(ring[t->corner]);
            }
        }
    }
    return out;
}

// Rings with a backward loop, at a repeated corner or where a corner touches an edge of the
// ring, become their loops, each an outer or a hole by its own winding; the ear clipper takes a
// hole touching its outer, not a ring turning back on itself. Loops without area (spikes) go.
void cut_backward_loops(ClipperLib::Paths &rings) {
    std::vector<std::uint32_t> table;
    ClipperLib::Paths cut;
    for (ClipperLib::Path &ring : rings) {
        ClipperLib::Path touched = with_touches_as_corners(ring);
        ClipperLib::Paths loops = backward_loops(touched.empty() ? ring : touched, table);
        if (loops.empty()) {
            cut.push_back(std::move(ring));
            continue;
        }
        for (ClipperLib::Path &loop : loops) {
            if (loop.size() >= 3 && ClipperLib::Area(loop) != 0) {
                cut.push_back(std::move(loop));
            }
        }
    }
    rings = std::move(cut);
}

// Whether every clockwise ring lies within the box of some counterclockwise one. Clipper's
// strictly simple rings can fail it: a hole whose edge passes a hair beside its outer's corner
// and on beyond it, which no outer can take.
bool holes_within_outers(const ClipperLib::Paths &rings) {
    std::vector<GridBox> outers;
    for (const ClipperLib::Path &r : rings) {
        if (ClipperLib::Area(r) > 0) {
            outers.push_back(box_of(r));
        }
    }
    return std::all_of(rings.begin(), rings.end(), [&](const ClipperLib::Path &r) {
        if (!(ClipperLib::Area(r) < 0)) {
            return true;
        }
        GridBox hb = hole_box(r);
        return std::any_of(outers.begin(), outers.end(),
                           [&](const GridBox &o) { return hb.inside(o); });
    });
}

// Whether no clockwise ring lies inside another. Clipper's strictly simple rings can fail it
// too: a small hole handed back inside a larger one, whose area the result then takes off
// twice. Only results of moderate size are asked, so each pair of holes is looked at.
bool holes_apart(const ClipperLib::Paths &rings) {
    std::vector<const ClipperLib::Path *> holes;
    for (const ClipperLib::Path &r : rings) {
        if (ClipperLib::Area(r) < 0) {
            holes.push_back(&r);
        }
    }
    std::vector<GridBox> boxes, inner;
    for (const ClipperLib::Path *h : holes) {
        boxes.push_back(box_of(*h));
        inner.push_back(hole_box(*h));
    }
    std::vector<std::optional<RingLocator>> locators(holes.size());
    for (std::size_t small = 0; small < holes.size(); ++small) {
        for (std::size_t big = 0; big < holes.size(); ++big) {
            if (big == small || !inner[small].inside(boxes[big])) {
                continue;
            }
            if (!locators[big]) {
                locators[big].emplace(*holes[big]);
            }
            constexpr std::ptrdiff_t kLead = 4;
            if (hold_votes(*locators[big], *holes[small], kLead) > 0) {
                return false;
            }
        }
    }
    return true;
}

// A quarter turn counterclockwise, `turns` times.
ClipperLib::Paths turned(ClipperLib::Paths rings, int turns) {
    for (ClipperLib::Path &ring : rings) {
        for (ClipperLib::IntPoint &p : ring) {
            for (int t = 0; t < turns; ++t) {
                p = {-p.Y, p.X};
            }
        }
    }
    return rings;
}

double paths_area(const ClipperLib::Paths &rings) {
    double a = 0;
    for (const ClipperLib::Path &r : rings) {
        a += ClipperLib::Area(r);
    }
    return a;
}

// Two results agree when their areas differ by no more than rounding the crossings to the grid
// can make: a step along every edge.
bool same_area(const ClipperLib::Paths &a, const ClipperLib::Paths &b) {
    double length = 0;
    for (const ClipperLib::Paths *rings : {&a, &b}) {
        for (const ClipperLib::Path &r : *rings) {
            for (std::size_t i = 0; i < r.size(); ++i) {
                const ClipperLib::IntPoint &p = r[i], &q = r[(i + 1) % r.size()];
                length +=
                    std::hypot(static_cast<double>(q.X - p.X), static_cast<double>(q.Y - p.Y));
            }
        }
    }
    return std::abs(paths_area(a) - paths_area(b)) <= 2 * length + 4;
}

bool execute(ClipperLib::ClipType type, const ClipperLib::Paths &subject,
             const ClipperLib::Paths &clip, ClipperLib::Paths &rings, bool strict = false) {
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(strict);
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty()) {
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
    }
    return clipper.Execute(type, rings, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// The overlay of the inputs turned `turns` quarters, turned back; none when Clipper gives up.
std::optional<ClipperLib::Paths> execute_turned(ClipperLib::ClipType type,
                                                const ClipperLib::Paths &subject,
                                                const ClipperLib::Paths &clip, int turns,
                                                bool strict = false) {
    ClipperLib::Paths rings;
    if (!execute(type, turned(subject, turns), turned(clip, turns), rings, strict)) {
        return std::nullopt;
    }
    return turned(std::move(rings), (4 - turns) % 4);
}

// The overlay run turned until two runs agree on the area: first a quarter, then three
// quarters, then half a turn, the first run of an agreeing pair kept. `rings` holds the run
// unturned and is replaced by the one kept; gives its number of quarter turns. When no two
// agree, the unturned run stays.
int agreed_turns(ClipperLib::ClipType type, const ClipperLib::Paths &subject,
                 const ClipperLib::Paths &clip, ClipperLib::Paths &rings) {
    struct Run {
        int turns;
        ClipperLib::Paths rings;
    };
    std::vector<Run> runs;
    runs.push_back({0, std::move(rings)});
    for (int turns : {1, 3, 2}) {
        auto next = execute_turned(type, subject, clip, turns);
        if (!next) {
            continue;
        }
        for (Run &run : runs) {
            if (same_area(run.rings, *next)) {
                rings = std::move(run.rings);
                return run.turns;
            }
        }
        runs.push_back({turns, std::move(*next)});
    }
    rings = std::move(runs.front().rings);
    return 0;
}

} // namespace

// Runs one overlay under the non-zero rule with the default options; none when Clipper
// gives up.
std::optional<std::vector<GridShape>> run_overlay(ClipperLib::ClipType type,
                                                  const ClipperLib::Paths &subject,
                                                  const ClipperLib::Paths &clip,
                                                  ClipperLib::Paths extra_holes) {
    ClipperLib::Paths rings;
    if (!execute(type, subject, clip, rings)) {
        return std::nullopt;
    }
    if (any_pinched(rings)) {
        int turns = agreed_turns(type, subject, clip, rings);
        // Strictly simple rings never touch themselves or each other, which the ear clipper
        // needs where holes touch their outer or one another. Even those can pinch where a
        // corner meets an edge, so the loops are cut either way. Clipper's strict run grows
        // about with the square of the touching points, so only a backward loop in a result of
        // moderate size asks for it.
        if (any_backward_loop(rings)) {
            constexpr std::size_t kStrictUpTo = 4000; // points in the result
            std::size_t points = 0;
            for (const ClipperLib::Path &r : rings) {
                points += r.size();
            }
            if (points <= kStrictUpTo) {
                auto strict = execute_turned(type, subject, clip, turns, true);
                if (strict && same_area(rings, *strict) && holes_within_outers(*strict) &&
                    holes_apart(*strict)) {
                    rings = std::move(*strict);
                }
            }
            cut_backward_loops(rings);
        }
    }
    Covers covers = [&](double x, double y) {
        bool in_subject = winding_at(subject, x, y) != 0;
        bool in_clip = !clip.empty() && winding_at(clip, x, y) != 0;
        switch (type) {
        case ClipperLib::ctIntersection:
            return in_subject && in_clip;
        case ClipperLib::ctDifference:
            return in_subject && !in_clip;
        case ClipperLib::ctXor:
            return in_subject != in_clip;
        case ClipperLib::ctUnion:
            break;
        }
        return in_subject || in_clip;
    };
    return sort_rings(std::move(rings), std::move(extra_holes), &covers);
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
                                            ClipperLib::Paths extra_holes) {
    return run_overlay(ClipperLib::ctUnion, rings, {}, std::move(extra_holes));
}

} // namespace velbase::geom::grid
