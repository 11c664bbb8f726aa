// Cuts taken group by group, each through a window around its group, and large unions taken
// half by half.
#include "velbase/geometry/overlay.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

namespace velbase::geom::grid {

namespace {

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

// Clip rings with their boxes.
struct View {
    ClipperLib::Paths rings;
    std::vector<GridBox> boxes;
};

// The clip rings that meet `box`, as seen through the window around it. A view of a view
// through a smaller window winds as the clip does inside that window.
View view_through(const View &clip, const GridBox &box) {
    const GridBox window{box.x0 - kWindowMargin, box.y0 - kWindowMargin, box.x1 + kWindowMargin,
                         box.y1 + kWindowMargin};
    View seen;
    for (std::size_t r = 0; r < clip.rings.size(); ++r) {
        if (!clip.boxes[r].meets(box)) {
            continue;
        }
        if (clip.boxes[r].inside(window)) {
            seen.rings.push_back(clip.rings[r]);
            seen.boxes.push_back(clip.boxes[r]);
            continue;
        }
        std::size_t from = seen.rings.size();
        add_through_window(clip.rings[r], window, seen.rings);
        for (std::size_t k = from; k < seen.rings.size(); ++k) {
            seen.boxes.push_back(box_of(seen.rings[k]));
        }
    }
    return seen;
}

// Shapes, or groups of them, taken by their boxes.
struct Input {
    const ClipperLib::Paths *rings;
    GridBox box;
    std::size_t vertices;
};

GridBox box_around(const std::vector<Input> &inputs) {
    GridBox all;
    for (const Input &in : inputs) {
        all.add(in.box);
    }
    return all;
}

// Moves the half of the inputs beyond the median centre, along the longer side of their box,
// into the list returned.
std::vector<Input> split_off_half(std::vector<Input> &inputs) {
    GridBox all = box_around(inputs);
    bool by_x = all.x1 - all.x0 >= all.y1 - all.y0;
    auto centre = [by_x](const Input &in) {
        return by_x ? in.box.x0 / 2 + in.box.x1 / 2 : in.box.y0 / 2 + in.box.y1 / 2;
    };
    auto mid = inputs.begin() + static_cast<std::ptrdiff_t>(inputs.size() / 2);
    std::nth_element(inputs.begin(), mid, inputs.end(),
                     [&](const Input &p, const Input &q) { return centre(p) < centre(q); });
    std::vector<Input> second(mid, inputs.end());
    inputs.erase(mid, inputs.end());
    return second;
}

std::size_t vertex_count(const std::vector<Input> &inputs) {
    std::size_t n = 0;
    for (const Input &in : inputs) {
        n += in.vertices;
    }
    return n;
}

ClipperLib::Paths rings_of(const std::vector<Input> &inputs) {
    ClipperLib::Paths rings;
    for (const Input &in : inputs) {
        rings.insert(rings.end(), in.rings->begin(), in.rings->end());
    }
    return rings;
}

// One group of subject shapes cut by the clip as seen through its window.
ShapeList cut_group(ClipperLib::ClipType type, const std::vector<ClipperLib::Paths> &subject,
                    const std::vector<std::size_t> &group, const ClipperLib::Paths &seen) {
    ClipperLib::Paths rings;
    for (std::size_t i : group) {
        rings.insert(rings.end(), subject[i].begin(), subject[i].end());
    }
    return overlay(type, rings, seen);
}

// Groups cut in turn, the clip narrowed through windows around halves of them on the way:
// a clip over the whole map is then walked about log(groups) times, not once a group.
constexpr std::size_t kGroupsPerView = 8;

void cut_groups(ClipperLib::ClipType type, const std::vector<ClipperLib::Paths> &subject,
                const std::vector<std::vector<std::size_t>> &groups,
                const std::vector<GridBox> &group_boxes, std::vector<std::size_t> ids,
                const View &clip, std::vector<ShapeList> &out) {
    if (ids.size() <= kGroupsPerView) {
        for (std::size_t g : ids) {
            out[g] = cut_group(type, subject, groups[g], view_through(clip, group_boxes[g]).rings);
        }
        return;
    }
    std::vector<Input> halves;
    halves.reserve(ids.size());
    for (std::size_t g : ids) {
        halves.push_back({nullptr, group_boxes[g], g}); // the group's number kept in `vertices`
    }
    std::vector<Input> second = split_off_half(halves);
    for (const std::vector<Input> *half : {&halves, &second}) {
        std::vector<std::size_t> half_ids;
        for (const Input &in : *half) {
            half_ids.push_back(in.vertices);
        }
        cut_groups(type, subject, groups, group_boxes, std::move(half_ids),
                   view_through(clip, box_around(*half)), out);
    }
}

} // namespace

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
    std::vector<GridBox> group_boxes(groups.size());
    std::vector<std::size_t> ids(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i : groups[g]) {
            group_boxes[g].add(boxes[i]);
        }
        ids[g] = g;
    }
    View view{std::move(clip), {}};
    view.boxes.reserve(view.rings.size());
    for (const ClipperLib::Path &ring : view.rings) {
        view.boxes.push_back(box_of(ring));
    }
    std::vector<ShapeList> parts(groups.size());
    cut_groups(type, subject, groups, group_boxes, std::move(ids), view, parts);
    ShapeList out;
    for (ShapeList &part : parts) {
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
// A connected network meets every cut, so each level of halves unites most of it again: few
// levels of larger leaves cost less than many of small ones.
constexpr std::size_t kUnionLeaf = 8000;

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

namespace {

std::optional<std::vector<GridShape>> unite_halves(std::vector<Input> inputs,
                                                   std::size_t vertices) {
    if (vertices <= kUnionLeaf || inputs.size() < 2) {
        return unite(rings_of(inputs));
    }
    std::vector<Input> second = split_off_half(inputs);
    std::size_t first_vertices = vertex_count(inputs);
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

// Where the rings wind as the fill rule asks, as rings.
ClipperLib::Paths filled(const ClipperLib::Paths &rings, ClipperLib::PolyFillType fill) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, fill, fill);
    return out;
}

// Whether rings hold more than slivers thinner on average than a grid step: the loops that
// rounding to the grid ties where an outline nearly meets itself.
bool more_than_slivers(const ClipperLib::Paths &rings) {
    double area = 0, perimeter = 0;
    for (const ClipperLib::Path &r : rings) {
        area += std::abs(ClipperLib::Area(r));
        for (std::size_t i = 0; i < r.size(); ++i) {
            const ClipperLib::IntPoint &p = r[i], &q = r[(i + 1) % r.size()];
            perimeter += std::hypot(static_cast<double>(q.X - p.X), static_cast<double>(q.Y - p.Y));
        }
    }
    return 2 * area > perimeter;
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
        return !filled(rings, fill).empty();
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

// Whether two boxes share more than a line.
bool overlap_inside(const GridBox &a, const GridBox &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Where the shape and the lobe overlap.
ClipperLib::Paths overlap_of(const ClipperLib::Paths &shape, const ClipperLib::Paths &lobe) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(shape, ClipperLib::ptSubject, true);
    clipper.AddPaths(lobe, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero);
    return out;
}

double rings_area(const ClipperLib::Paths &rings) {
    double area = 0;
    for (const ClipperLib::Path &ring : rings) {
        area += ClipperLib::Area(ring);
    }
    return area;
}

// Mends a shape that winds forwards with a lobe backwards (a piece cut at a tile line comes
// back so where it held another piece's hole): the windings that the whole list sums to stay
// as they were. A lobe over no other shape is covered by its own union; a lobe that one other
// shape covers whole is handed to that shape, the lobe's ring added forwards to the one and
// backwards to the other. False, with nothing changed, when neither fits.
bool mend_backward_lobe(std::vector<ClipperLib::Paths> &shapes, const std::vector<GridBox> &boxes,
                        std::size_t i) {
    if (!(rings_area(shapes[i]) > 0)) {
        return false;
    }
    const ClipperLib::Paths lobe = filled(shapes[i], ClipperLib::pftNegative);
    const double lobe_area = std::abs(rings_area(lobe));
    GridBox lobe_box;
    for (const ClipperLib::Path &ring : lobe) {
        lobe_box.add(box_of(ring));
    }
    std::vector<std::size_t> reaching;
    for (std::size_t j = 0; j < shapes.size(); ++j) {
        if (j != i && overlap_inside(boxes[j], lobe_box)) {
            reaching.push_back(j);
        }
    }
    std::optional<std::size_t> holder;
    bool reached = false;
    for (std::size_t j : reaching) {
        const ClipperLib::Paths over = overlap_of(shapes[j], lobe);
        if (!more_than_slivers(over)) {
            continue;
        }
        reached = true;
        constexpr double kSameShare = 1e-6; // of the lobe's area: rounding of the crossings
        if (!holder && std::abs(std::abs(rings_area(over)) - lobe_area) <= kSameShare * lobe_area) {
            holder = j;
        }
    }
    if (!reached) {
        shapes[i] = filled(shapes[i], ClipperLib::pftNonZero);
        return true;
    }
    if (!holder) {
        return false;
    }
    // Clipper's rings wind forwards round what they cover
    ClipperLib::Paths forwards = lobe, backwards = lobe;
    for (ClipperLib::Path &ring : backwards) {
        std::reverse(ring.begin(), ring.end());
    }
    if (rings_area(forwards) < 0) {
        std::swap(forwards, backwards);
    }
    ClipperLib::Paths mended = shapes[i], held = shapes[*holder];
    mended.insert(mended.end(), forwards.begin(), forwards.end());
    held.insert(held.end(), backwards.begin(), backwards.end());
    std::optional<int> a = winding_sense(mended), b = winding_sense(held);
    if (!a || !b || *a < 0 || *b < 0) {
        return false;
    }
    shapes[i] = std::move(mended);
    shapes[*holder] = std::move(held);
    return true;
}

// Whether the union of the halves' unions is the union of all: only when no shape winds both
// ways and all wind the same way, for where windings of both signs meet, the non-zero rule over
// the whole list may cancel them. A few shapes wound both ways may be mended first.
bool wound_alike(std::vector<ClipperLib::Paths> &shapes) {
    constexpr std::size_t kMostMended = 64; // each is checked against every other shape's box
    int sense = 0;
    std::vector<std::size_t> both;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        std::optional<int> s = winding_sense(shapes[i]);
        if (!s) {
            if (both.size() == kMostMended) {
                return false;
            }
            both.push_back(i);
            continue;
        }
        if (*s != 0 && sense != 0 && *s != sense) {
            return false;
        }
        if (*s != 0) {
            sense = *s;
        }
    }
    if (both.empty()) {
        return true;
    }
    if (sense < 0) {
        return false;
    }
    std::vector<GridBox> boxes(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (const ClipperLib::Path &ring : shapes[i]) {
            boxes[i].add(box_of(ring));
        }
    }
    // a mend keeps the sum of the windings, so a list mended part way still unites the same
    for (std::size_t i : both) {
        if (!mend_backward_lobe(shapes, boxes, i)) {
            return false;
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

} // namespace

ShapeList unite_all(std::vector<ClipperLib::Paths> per_shape, std::size_t vertices) {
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

} // namespace velbase::geom::grid
