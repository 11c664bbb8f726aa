// Ear clipping with holes: holes are bridged into the outline along leftward rays, points where
// the outline touches itself are paired anew, ears are cut with a z-order index of the reflex
// corners, and the result is checked against the polygon's area before it is handed out. The
// rings are repaired first (earcut_repair.h).
//
// Index of this file:
// [SECTION] Triangulator: nodes and corners
// [SECTION] Hole bridging
// [SECTION] Node lists and the reflex index
// [SECTION] Touching points
// [SECTION] Ear clipping
// [SECTION] Splitting along inner diagonals
// [SECTION] Driver and public functions
#include "velbase/geometry/earcut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "velbase/geometry/earcut_index.h"
#include "velbase/geometry/earcut_repair.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

using namespace earcut_internal;

// A point this near a line, relative to the segment's length and the coordinates' size, is on
// it as far as the doubles can tell (a few dozen roundings of the products).
constexpr double kInLine = 1e-14;

// [SECTION] Triangulator: nodes and corners

class Triangulator {
  public:
    // With `rework`, rings that touch themselves are reworked first (rework_touching).
    std::optional<std::vector<std::uint32_t>>
    run(std::span<const double> coords, std::span<const std::size_t> hole_starts, bool rework);
    // Whether the outline, well formed, is under a sliver wide on average (twice its area over
    // its length).
    bool thin_outline() const { return thin_outline_; }

  private:
    struct Hole {
        std::uint32_t leftmost;
        std::uint32_t ring;
    };
    struct Seg {
        std::uint32_t a, b; // nodes at build time; the geometry never changes
        std::uint32_t ring;
    };

    std::optional<std::vector<RingIds>> read_rings(std::span<const double> coords,
                                                   std::span<const std::size_t> holes);
    std::uint32_t add_node(double x, double y, std::uint32_t src, std::uint32_t ring);
    std::uint32_t clone(std::uint32_t n);
    bool same_point(std::uint32_t a, std::uint32_t b) const {
        return x_[a] == x_[b] && y_[a] == y_[b];
    }
    double turn(std::uint32_t n) const {
        std::uint32_t a = prev_[n], c = next_[n];
        return orient(x_[a], y_[a], x_[n], y_[n], x_[c], y_[c]);
    }
    bool wedge_holds(std::uint32_t n, double dx, double dy, bool strict) const;
    bool sector_holds(std::uint32_t n, std::uint32_t hole_node) const;

    void build_edge_index(double x0, double y0, double x1, double y1);
    void add_bridge_edge(const Seg &s);
    bool bridge(const Hole &hole);
    void splice(std::uint32_t outer, std::uint32_t hole_node);

    bool clip(std::uint32_t start, std::size_t count);
    bool leave_out(std::uint32_t n);
    bool droppable(std::uint32_t n) const;
    std::uint32_t ear_blocker(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
    void update_reflex(std::uint32_t n);
    void unlink(std::uint32_t n);
    void enqueue(std::uint32_t n);
    std::uint32_t dequeue();
    void touch(std::uint32_t n);
    void wait_on(std::uint32_t n, std::uint32_t blocker);
    void wake(std::uint32_t n);
    void drop_repeats();
    void repair_pinches();
    void renumber();
    void repair_pinch(const std::vector<std::uint32_t> &group);
    void emit(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    bool split(std::uint32_t start, std::size_t count);
    bool valid_diagonal(std::uint32_t a, std::uint32_t b, long long &budget) const;
    std::size_t list_size(std::uint32_t start) const;

    std::vector<double> x_, y_;
    std::vector<std::uint32_t> src_, prev_, next_, ring_;
    std::vector<char> alive_;
    std::vector<char> merged_; // per ring: already part of the outline
    std::vector<std::pair<std::uint32_t, std::size_t>> work_;
    // scratch of repair_pinch, kept across the many small groups
    struct PinchEdge {
        double angle;
        bool out;
        std::uint32_t node;
    };
    std::vector<PinchEdge> pinch_edges_;
    std::vector<std::size_t> pinch_in_of_;
    std::vector<char> pinch_used_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pinch_links_;

    // bridging
    double cell_x0_ = 0, cell_y0_ = 0, cell_ix_ = 0, cell_iy_ = 0;
    int cols_ = 1, rows_ = 1;
    std::vector<Seg> segs_;
    std::vector<std::uint32_t> cell_start_, cell_segs_;
    // the bridges made so far, chained per cell: (edge, next entry)
    std::vector<std::uint32_t> bridge_head_;
    std::vector<std::pair<Seg, std::uint32_t>> bridge_segs_;
    PointGrid points_;

    // clipping
    ZIndex reflex_;
    std::vector<char> used_;   // a corner of an emitted triangle
    std::vector<char> shared_; // another node lies at the same point
    // Corners to test, binned by the squared length of their cut a-c to within a factor of
    // two, shortest first; an entry whose ticket is stale was queued again later.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> bins_; // (node, ticket)
    std::size_t lowest_bin_ = 0;
    int bin_base_ = 0; // the exponent of bins_[0]
    std::vector<std::uint32_t> ticket_, ring_tag_;
    std::uint32_t tag_ = 0; // the ring being clipped
    // A corner that is no ear waits on the node that blocks it (wait_on_), listed under that
    // node (wait_head_, chained through wait_link_); it is tested again only once it changes.
    std::vector<std::uint32_t> wait_on_, wait_head_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wait_link_; // (corner, next entry)
    std::vector<std::uint32_t> tris_;
    double area_sum_ = 0;
    double left_out_ = 0; // twice the area of the slivers dropped
    bool thin_outline_ = false;
};

std::uint32_t Triangulator::add_node(double x, double y, std::uint32_t src, std::uint32_t ring) {
    auto id = static_cast<std::uint32_t>(x_.size());
    x_.push_back(x);
    y_.push_back(y);
    src_.push_back(src);
    prev_.push_back(id);
    next_.push_back(id);
    ring_.push_back(ring);
    alive_.push_back(1);
    used_.push_back(0);
    shared_.push_back(0);
    ticket_.push_back(0);
    ring_tag_.push_back(0);
    wait_on_.push_back(kNone);
    wait_head_.push_back(kNone);
    return id;
}

std::uint32_t Triangulator::clone(std::uint32_t n) {
    std::uint32_t copy = add_node(x_[n], y_[n], src_[n], ring_[n]);
    shared_[n] = shared_[copy] = 1;
    return copy;
}

// Whether direction d from node n points into the polygon's side of its two edges; with
// `strict`, directions along an edge do not count.
bool Triangulator::wedge_holds(std::uint32_t n, double dx, double dy, bool strict) const {
    std::uint32_t a = prev_[n], c = next_[n];
    double ux = x_[c] - x_[n], uy = y_[c] - y_[n]; // out
    double wx = x_[a] - x_[n], wy = y_[a] - y_[n]; // back
    double t = turn(n);
    double cu = cross(ux, uy, dx, dy), cw = cross(dx, dy, wx, wy);
    if (t > 0) {
        return strict ? (cu > 0 && cw > 0) : (cu >= 0 && cw >= 0);
    }
    if (t < 0) {
        double ew = cross(wx, wy, dx, dy), eu = cross(dx, dy, ux, uy);
        return strict ? !(ew >= 0 && eu >= 0) : !(ew > 0 && eu > 0);
    }
    if (ux * wx + uy * wy < 0) {
        return strict ? cu > 0 : cu >= 0; // straight on: the left half-plane
    }
    return false; // a spike holds nothing
}

// Whether the hole, meeting node n at the same point, fits inside n's corner.
bool Triangulator::sector_holds(std::uint32_t n, std::uint32_t hole_node) const {
    std::uint32_t p = prev_[hole_node], q = next_[hole_node];
    return wedge_holds(n, x_[p] - x_[n], y_[p] - y_[n], false) &&
           wedge_holds(n, x_[q] - x_[n], y_[q] - y_[n], false);
}

// [SECTION] Hole bridging

// Cells over the edges of every ring, each edge listed in the cells its box meets.
void Triangulator::build_edge_index(double x0, double y0, double x1, double y1) {
    segs_.clear();
    for (std::uint32_t n = 0; n < x_.size(); ++n) {
        segs_.push_back({n, next_[n], ring_[n]});
    }
    std::size_t count = segs_.size();
    double w = x1 - x0, h = y1 - y0;
    double side = std::sqrt(static_cast<double>(count));
    double aspect = w > 0 && h > 0 ? std::sqrt(w / h) : 1;
    cols_ = w > 0 ? std::clamp(saturate_i32(side * aspect), 1, 2048) : 1;
    rows_ = h > 0 ? std::clamp(saturate_i32(side / aspect), 1, 2048) : 1;
    // Long edges sit in every cell they cross; keep the index within a few entries per edge.
    std::size_t total = 0;
    auto span = [&](const Seg &s, int &c0, int &c1, int &r0, int &r1) {
        c0 = cell_of(std::min(x_[s.a], x_[s.b]), cell_x0_, cell_ix_, cols_);
        c1 = cell_of(std::max(x_[s.a], x_[s.b]), cell_x0_, cell_ix_, cols_);
        r0 = cell_of(std::min(y_[s.a], y_[s.b]), cell_y0_, cell_iy_, rows_);
        r1 = cell_of(std::max(y_[s.a], y_[s.b]), cell_y0_, cell_iy_, rows_);
    };
    std::size_t cells = 0;
    auto cell = [&](int c, int r) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(c);
    };
    for (;;) {
        cell_x0_ = x0;
        cell_y0_ = y0;
        cell_ix_ = w > 0 ? cols_ / w : 0;
        cell_iy_ = h > 0 ? rows_ / h : 0;
        cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
        cell_start_.assign(cells + 1, 0);
        total = 0;
        bool fits = true;
        for (const Seg &s : segs_) {
            int c0, c1, r0, r1;
            span(s, c0, c1, r0, r1);
            total += static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1);
            fits = (cols_ == 1 && rows_ == 1) || total <= 16 * count;
            if (!fits) {
                break; // too fine: coarser cells
            }
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    ++cell_start_[cell(c, r) + 1];
                }
            }
        }
        if (fits) {
            break;
        }
        cols_ = std::max(1, cols_ / 2);
        rows_ = std::max(1, rows_ / 2);
    }
    for (std::size_t k = 0; k < cells; ++k) {
        cell_start_[k + 1] += cell_start_[k];
    }
    cell_segs_.assign(total, 0);
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::uint32_t k = 0; k < segs_.size(); ++k) {
        int c0, c1, r0, r1;
        span(segs_[k], c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                cell_segs_[fill[cell(c, r)]++] = k;
            }
        }
    }
    bridge_head_.assign(cells, kNone);
    bridge_segs_.clear();
}

// Lists a bridge edge in the cells its box meets.
void Triangulator::add_bridge_edge(const Seg &s) {
    int c0 = cell_of(std::min(x_[s.a], x_[s.b]), cell_x0_, cell_ix_, cols_);
    int c1 = cell_of(std::max(x_[s.a], x_[s.b]), cell_x0_, cell_ix_, cols_);
    int r0 = cell_of(std::min(y_[s.a], y_[s.b]), cell_y0_, cell_iy_, rows_);
    int r1 = cell_of(std::max(y_[s.a], y_[s.b]), cell_y0_, cell_iy_, rows_);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                            static_cast<std::size_t>(c);
            bridge_segs_.push_back({s, bridge_head_[k]});
            bridge_head_[k] = static_cast<std::uint32_t>(bridge_segs_.size() - 1);
        }
    }
}

// Links hole_node's ring into the outline at node `outer`: outer, hole ..., hole copy, outer
// copy, the outer's old successor.
void Triangulator::splice(std::uint32_t outer, std::uint32_t hole_node) {
    std::uint32_t outer2 = clone(outer);
    std::uint32_t hole2 = clone(hole_node);
    std::uint32_t outer_next = next_[outer];
    std::uint32_t hole_prev = prev_[hole_node];
    next_[outer] = hole_node;
    prev_[hole_node] = outer;
    next_[hole_prev] = hole2;
    prev_[hole2] = hole_prev;
    next_[hole2] = outer2;
    prev_[outer2] = hole2;
    next_[outer2] = outer_next;
    prev_[outer_next] = outer2;
    points_.add(outer2, x_[outer2], y_[outer2]);
    points_.add(hole2, x_[hole2], y_[hole2]);
    add_bridge_edge({outer, hole_node, ring_[outer]});
    add_bridge_edge({hole2, outer2, ring_[outer]});
}

// Connects a hole to what is already outline, along the leftward ray from its leftmost point.
bool Triangulator::bridge(const Hole &hole) {
    std::uint32_t m = hole.leftmost;
    // A hole that touches the outline at one of its corners is joined there: a bridge along
    // the ray would run past the touching point, which the rounding may leave on either side.
    std::uint32_t h = m;
    do {
        std::uint32_t at = kNone;
        points_.visit(x_[h], y_[h], x_[h], y_[h], [&](std::uint32_t p) {
            if (merged_[ring_[p]] && same_point(p, h) && sector_holds(p, h)) {
                at = p;
                return false;
            }
            return true;
        });
        if (at != kNone) {
            splice(at, h);
            return true;
        }
        h = next_[h];
    } while (h != m);
    double hx = x_[m], hy = y_[m];
    double best_x = -std::numeric_limits<double>::infinity();
    std::uint32_t pick = kNone;
    auto try_seg = [&](const Seg &s) {
        if (!merged_[s.ring]) {
            return;
        }
        double ax = x_[s.a], ay = y_[s.a], bx = x_[s.b], by = y_[s.b];
        // Only edges running down face the hole from the polygon's side.
        if (!(ay >= hy && hy >= by && ay != by)) {
            return;
        }
        // A corner at the hole's own point did not take the hole above: it belongs to a
        // ring that only touches the hole there, such as a lobe lying inside the hole.
        if ((ax == hx && ay == hy) || (bx == hx && by == hy)) {
            return;
        }
        // A ray through a corner hits it exactly: the interpolation may miss it by a hair, and
        // the corner would then fall outside the triangle searched for a visible one.
        double x = by == hy ? bx : ay == hy ? ax : ax + (hy - ay) * (bx - ax) / (by - ay);
        if (x <= hx && x > best_x) {
            best_x = x;
            pick = ax < bx ? s.a : s.b;
        }
    };
    // Cells from the hole's leftwards, until the nearest hit lies in a cell already seen.
    int row = cell_of(hy, cell_y0_, cell_iy_, rows_);
    for (int col = cell_of(hx, cell_x0_, cell_ix_, cols_); col >= 0; --col) {
        std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                        static_cast<std::size_t>(col);
        for (std::uint32_t e = cell_start_[k]; e < cell_start_[k + 1]; ++e) {
            try_seg(segs_[cell_segs_[e]]);
        }
        for (std::uint32_t e = bridge_head_[k]; e != kNone; e = bridge_segs_[e].second) {
            try_seg(bridge_segs_[e].first);
        }
        if (col > 0 && cell_ix_ > 0 && best_x >= cell_x0_ + col / cell_ix_) {
            break;
        }
    }
    if (pick == kNone) {
        return false; // nothing to the left: the hole lies outside the outline
    }

    if (best_x == hx) {
        // The hole touches the outline at its leftmost point: join there if a corner lies at
        // that very point.
        std::uint32_t at = kNone;
        points_.visit(hx, hy, hx, hy, [&](std::uint32_t p) {
            if (merged_[ring_[p]] && x_[p] == hx && y_[p] == hy && sector_holds(p, m)) {
                at = p;
                return false;
            }
            return true;
        });
        if (at != kNone) {
            splice(at, m);
            return true;
        }
    }

    // Of the corners inside the triangle hole point, ray hit, picked end, the one seen at the
    // smallest angle from the ray is visible from the hole.
    double px = x_[pick], py = y_[pick];
    std::uint32_t best = kNone;
    double tan_min = std::numeric_limits<double>::infinity();
    auto in_triangle = [&](double qx, double qy) {
        int s1 = sign(orient(hx, hy, best_x, hy, qx, qy));
        int s2 = sign(orient(best_x, hy, px, py, qx, qy));
        int s3 = sign(orient(px, py, hx, hy, qx, qy));
        bool neg = s1 < 0 || s2 < 0 || s3 < 0;
        bool pos = s1 > 0 || s2 > 0 || s3 > 0;
        return !(neg && pos);
    };
    points_.visit(px, std::min(py, hy), hx, std::max(py, hy), [&](std::uint32_t p) {
        double qx = x_[p], qy = y_[p];
        if (!merged_[ring_[p]] || !(qx < hx) || qx < px || !in_triangle(qx, qy)) {
            return true;
        }
        if (!wedge_holds(p, hx - qx, hy - qy, true)) {
            return true;
        }
        double tan = std::abs(hy - qy) / (hx - qx);
        if (best == kNone || tan < tan_min || (tan == tan_min && qx > x_[best])) {
            best = p;
            tan_min = tan;
        }
        return true;
    });
    splice(best != kNone ? best : pick, m);
    return true;
}

// [SECTION] Node lists and the reflex index

void Triangulator::update_reflex(std::uint32_t n) {
    if (turn(n) <= 0) {
        reflex_.insert(n, x_[n], y_[n]);
    } else {
        reflex_.remove(n);
    }
}

void Triangulator::unlink(std::uint32_t n) {
    next_[prev_[n]] = next_[n];
    prev_[next_[n]] = prev_[n];
    alive_[n] = 0;
    reflex_.remove(n);
    wake(n);
}

// [SECTION] Touching points

// Zero-length edges (a hole joined where it touches, repeated points) have no direction.
void Triangulator::drop_repeats() {
    for (std::uint32_t n = 0; n < x_.size(); ++n) {
        while (alive_[n] && next_[n] != n && same_point(n, next_[n])) {
            unlink(next_[n]);
        }
    }
}

// Where the outline passes one point several times (it touches itself, a hole touches it, or
// a bridge starts there), pair the edges anew so that each pass keeps the polygon's side of
// its two edges free of the others: going counterclockwise from an outgoing edge, the next
// edge must be the incoming edge of the same pass. Rings that only touch come apart here.
void Triangulator::repair_pinches() {
    // Points that repeat, found with an open-addressing table keyed by the exact coordinates.
    std::size_t size = 16;
    while (size < 2 * x_.size()) {
        size *= 2;
    }
    // a slot keeps bits of its point's hash beside the node, so that most probes of other
    // points read no node's coordinates
    struct Slot {
        std::uint32_t node = kNone;
        std::uint32_t tag = 0;
    };
    std::vector<Slot> table(size);
    std::vector<std::uint32_t> more(x_.size(), kNone);
    auto hash_of = [&](std::uint32_t n) {
        // adding 0.0 turns -0.0 into 0.0, which compares equal; round numbers have all their
        // low bits zero, so the bits are mixed through before they pick a slot
        std::uint64_t h = mix_bits(std::bit_cast<std::uint64_t>(x_[n] + 0.0)) ^
                          std::bit_cast<std::uint64_t>(y_[n] + 0.0);
        return mix_bits(h);
    };
    std::vector<std::uint32_t> firsts;
    // The slots are far apart: the one a few nodes ahead is fetched while this one is probed.
    constexpr std::uint32_t kAhead = 8;
    for (std::uint32_t n = 0; n < x_.size(); ++n) {
        if (n + kAhead < x_.size()) {
            __builtin_prefetch(&table[hash_of(n + kAhead) & (size - 1)]);
        }
        if (!alive_[n]) {
            continue;
        }
        std::uint64_t h = hash_of(n);
        auto i = static_cast<std::size_t>(h) & (size - 1);
        auto tag = static_cast<std::uint32_t>(h >> 32);
        while (table[i].node != kNone && !(table[i].tag == tag && same_point(table[i].node, n))) {
            i = (i + 1) & (size - 1);
        }
        std::uint32_t first = table[i].node;
        if (first == kNone) {
            table[i] = {n, tag};
        } else {
            if (more[first] == kNone) {
                firsts.push_back(first);
            }
            more[n] = more[first];
            more[first] = n;
        }
    }
    std::vector<std::uint32_t> group;
    for (std::uint32_t first : firsts) {
        group.clear();
        for (std::uint32_t n = first; n != kNone; n = more[n]) {
            group.push_back(n);
            shared_[n] = 1;
        }
        repair_pinch(group);
    }
}

void Triangulator::repair_pinch(const std::vector<std::uint32_t> &group) {
    std::vector<PinchEdge> &edges = pinch_edges_;
    edges.clear();
    for (std::uint32_t n : group) {
        std::uint32_t a = prev_[n], c = next_[n];
        if (same_point(n, a) || same_point(n, c)) {
            return;
        }
        edges.push_back({std::atan2(y_[c] - y_[n], x_[c] - x_[n]), true, n});
        edges.push_back({std::atan2(y_[a] - y_[n], x_[a] - x_[n]), false, n});
    }
    std::sort(edges.begin(), edges.end(), [](const PinchEdge &a, const PinchEdge &b) {
        return a.angle != b.angle ? a.angle < b.angle : a.out < b.out;
    });
    std::size_t k = edges.size();
    // in_of[i]: the incoming edge that follows outgoing edge i; an edge at the very same
    // angle (the way back along a bridge) counts as a full turn away.
    std::vector<std::size_t> &in_of = pinch_in_of_;
    std::vector<char> &used = pinch_used_;
    in_of.assign(k, k);
    used.assign(k, 0);
    for (std::size_t i = 0; i < k; ++i) {
        if (!edges[i].out) {
            continue;
        }
        std::size_t found = k;
        for (std::size_t step = 1; step < k && found == k; ++step) {
            std::size_t j = (i + step) % k;
            if (edges[j].angle == edges[i].angle) {
                continue;
            }
            if (edges[j].out) {
                return; // two outgoing edges in a row: not a touching we can read
            }
            found = j;
        }
        if (found == k) {
            for (std::size_t step = 1; step < k && found == k; ++step) {
                std::size_t j = (i + step) % k;
                if (!edges[j].out && edges[j].angle == edges[i].angle) {
                    found = j;
                }
            }
        }
        if (found == k || used[found]) {
            return;
        }
        used[found] = 1;
        in_of[i] = found;
    }
    // Rewire: the pass through node u keeps u's incoming edge and takes the outgoing edge.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> &links = pinch_links_; // (u, new next)
    links.clear();
    for (std::size_t i = 0; i < k; ++i) {
        if (edges[i].out) {
            links.emplace_back(edges[in_of[i]].node, next_[edges[i].node]);
        }
    }
    for (auto [u, c] : links) {
        next_[u] = c;
        prev_[c] = u;
    }
}

// Nodes are renumbered in the order their rings run, found from the lowest id as the clipping
// finds them, and the removed ones dropped: bridging leaves a ring's neighbours far apart in
// memory, and the clipper walks along the ring. Each ring keeps its first node, so the clipping
// takes the same steps.
void Triangulator::renumber() {
    std::vector<std::uint32_t> order, new_id(x_.size(), kNone);
    order.reserve(x_.size());
    for (std::uint32_t start = 0; start < x_.size(); ++start) {
        if (!alive_[start] || new_id[start] != kNone) {
            continue;
        }
        std::uint32_t n = start;
        do {
            new_id[n] = static_cast<std::uint32_t>(order.size());
            order.push_back(n);
            n = next_[n];
        } while (n != start);
    }
    auto permute = [&](auto &v) {
        std::remove_reference_t<decltype(v)> out(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            out[k] = v[order[k]];
        }
        v = std::move(out);
    };
    permute(x_);
    permute(y_);
    permute(src_);
    permute(ring_);
    permute(shared_);
    permute(prev_);
    permute(next_);
    for (std::size_t k = 0; k < order.size(); ++k) {
        prev_[k] = new_id[prev_[k]];
        next_[k] = new_id[next_[k]];
    }
    // Nothing is cut, queued or waiting yet.
    std::size_t size = order.size();
    alive_.assign(size, 1);
    used_.assign(size, 0);
    ticket_.assign(size, 0);
    ring_tag_.assign(size, 0);
    wait_on_.assign(size, kNone);
    wait_head_.assign(size, kNone);
    wait_link_.clear();
}

// [SECTION] Ear clipping

void Triangulator::emit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    tris_.push_back(src_[a]);
    tris_.push_back(src_[b]);
    tris_.push_back(src_[c]);
    used_[a] = used_[b] = used_[c] = 1;
    area_sum_ += orient(x_[a], y_[a], x_[b], y_[b], x_[c], y_[c]);
}

// None when a, b, c is an ear: no reflex corner lies in or on the triangle (corners at the
// triangle's own points, bridge copies and touching rings, cannot block it); else the node
// that blocks it.
std::uint32_t Triangulator::ear_blocker(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    double ax = x_[a], ay = y_[a], bx = x_[b], by = y_[b], cx = x_[c], cy = y_[c];
    // Where the ring touches itself, the cut a-c must also leave a and c into the polygon.
    if (!wedge_holds(a, cx - ax, cy - ay, false)) {
        return a;
    }
    if (!wedge_holds(c, ax - cx, ay - cy, false)) {
        return c;
    }
    std::uint32_t blocker = kNone;
    if (reflex_.size() == 0) {
        return blocker;
    }
    // A corner on an edge of the triangle blocks it too, and one the doubles' rounding puts a
    // hair outside an edge lies on it: the grid's points in line rarely are so in binary.
    double reach = std::max(
        {std::abs(ax), std::abs(ay), std::abs(bx), std::abs(by), std::abs(cx), std::abs(cy)});
    auto slack = [&](double ux, double uy, double vx, double vy) {
        return -kInLine * (std::abs(vx - ux) + std::abs(vy - uy)) * reach;
    };
    double sab = slack(ax, ay, bx, by), sbc = slack(bx, by, cx, cy), sca = slack(cx, cy, ax, ay);
    reflex_.visit_triangle(ax, ay, bx, by, cx, cy, [&](std::uint32_t p, double px, double py) {
        bool inside = orient(ax, ay, bx, by, px, py) >= sab &&
                      orient(bx, by, cx, cy, px, py) >= sbc &&
                      orient(cx, cy, ax, ay, px, py) >= sca && !(px == ax && py == ay) &&
                      !(px == bx && py == by) && !(px == cx && py == cy);
        if (inside) {
            blocker = p;
        }
        return !inside;
    });
    return blocker;
}

std::size_t Triangulator::list_size(std::uint32_t start) const {
    std::size_t count = 0;
    std::uint32_t n = start;
    do {
        ++count;
        n = next_[n];
    } while (n != start);
    return count;
}

// A corner in line with its neighbours may leave the ring without a triangle: a spike or a
// doubled point always, a corner straight on only while no triangle has its point, since a
// triangle along it would then meet that triangle at a T-junction.
bool Triangulator::droppable(std::uint32_t n) const {
    if (turn(n) != 0) {
        return false;
    }
    std::uint32_t a = prev_[n], c = next_[n];
    double along = (x_[c] - x_[n]) * (x_[a] - x_[n]) + (y_[c] - y_[n]) * (y_[a] - y_[n]);
    return along >= 0 || (!used_[n] && !shared_[n]);
}

void Triangulator::enqueue(std::uint32_t n) {
    if (ring_tag_[n] != tag_ || !alive_[n]) {
        return; // a node of another ring, woken by a change there
    }
    wait_on_[n] = kNone;
    std::uint32_t a = prev_[n], c = next_[n];
    double dx = x_[c] - x_[a], dy = y_[c] - y_[a], cut2 = dx * dx + dy * dy;
    // ilogb spans -1074 to 1023 for the finite non-zero values; zero and overflow go to the ends
    int exponent = cut2 > 0 ? std::ilogb(cut2) : -1075;
    int key = std::clamp(exponent, -1075, 1024);
    // Bins start at the lowest exponent seen, so a call sizes only the few it uses.
    if (bins_.empty()) {
        bin_base_ = key;
    } else if (key < bin_base_) {
        auto shift = static_cast<std::size_t>(bin_base_ - key);
        bins_.insert(bins_.begin(), shift, {});
        lowest_bin_ += shift;
        bin_base_ = key;
    }
    auto bin = static_cast<std::size_t>(key - bin_base_);
    if (bins_.size() <= bin) {
        bins_.resize(bin + 1);
    }
    bins_[bin].emplace_back(n, ++ticket_[n]);
    lowest_bin_ = std::min(lowest_bin_, bin);
}

std::uint32_t Triangulator::dequeue() {
    for (; lowest_bin_ < bins_.size(); ++lowest_bin_) {
        auto &bin = bins_[lowest_bin_];
        while (!bin.empty()) {
            auto [n, ticket] = bin.back();
            bin.pop_back();
            if (alive_[n] && ticket_[n] == ticket) {
                return n;
            }
        }
    }
    return kNone;
}

void Triangulator::wait_on(std::uint32_t n, std::uint32_t blocker) {
    wait_on_[n] = blocker;
    wait_link_.emplace_back(n, wait_head_[blocker]);
    wait_head_[blocker] = static_cast<std::uint32_t>(wait_link_.size() - 1);
}

// The corners waiting on n are tested again.
void Triangulator::wake(std::uint32_t n) {
    std::uint32_t e = wait_head_[n];
    wait_head_[n] = kNone;
    while (e != kNone) {
        auto [corner, link] = wait_link_[e];
        if (wait_on_[corner] == n) {
            enqueue(corner);
        }
        e = link;
    }
}

// A neighbour of n went: n turns differently, and so may the corners it blocked.
void Triangulator::touch(std::uint32_t n) {
    update_reflex(n);
    enqueue(n);
    wake(n);
}

bool Triangulator::clip(std::uint32_t start, std::size_t count) {
    // Points in line go first, so they do not end up as corners of extra triangles.
    std::uint32_t cur = start;
    for (std::size_t unchanged = 0; count > 3 && unchanged < count;) {
        if (droppable(cur)) {
            std::uint32_t a = prev_[cur];
            unlink(cur);
            --count;
            update_reflex(a);
            update_reflex(next_[a]);
            cur = a;
            unchanged = 0;
        } else {
            cur = next_[cur];
            ++unchanged;
        }
    }
    // Every corner is tested once; after an ear only its two neighbours and the corners it
    // blocked are tested again. Short cuts go first, so that the triangles neither fan nor
    // pile up into long slivers along the ring.
    ++tag_;
    for (auto &bin : bins_) {
        bin.clear();
    }
    lowest_bin_ = bins_.size();
    std::uint32_t n = cur;
    do {
        ring_tag_[n] = tag_;
        enqueue(n);
        n = next_[n];
    } while (n != cur);
    auto drop = [&](std::uint32_t m) {
        std::uint32_t a = prev_[m], c = next_[m];
        unlink(m);
        --count;
        touch(a);
        touch(c);
        cur = a;
    };
    while (count > 3) {
        std::uint32_t b = dequeue();
        if (b == kNone) {
            // No ear left (rounding, touching rings): an inner diagonal splits the ring, else
            // what is left crosses itself. When its flattest corner is a sliver, that is
            // rounding: the corner is cut off unfilled.
            if (split(cur, count)) {
                return true;
            }
            std::uint32_t flat = cur;
            for (std::uint32_t m = next_[cur]; m != cur; m = next_[m]) {
                if (std::abs(turn(m)) < std::abs(turn(flat))) {
                    flat = m;
                }
            }
            if (count > kSliverRing || !leave_out(flat)) {
                return false;
            }
            drop(flat);
            continue;
        }
        cur = b;
        double t = turn(b);
        if (t == 0) {
            if (droppable(b)) {
                drop(b);
            }
            // Straight on and kept: it turns once a neighbour goes, and is then tested again.
            continue;
        }
        if (t < 0) {
            continue; // reflex: likewise
        }
        std::uint32_t a = prev_[b], c = next_[b];
        std::uint32_t blocker = ear_blocker(a, b, c);
        if (blocker != kNone) {
            wait_on(b, blocker);
            continue;
        }
        emit(a, b, c);
        drop(b);
    }
    std::uint32_t a = prev_[cur], c = next_[cur];
    double t = turn(cur);
    if (t > 0) {
        emit(a, cur, c);
        return true;
    }
    return t == 0 || leave_out(cur);
}

// Whether the corner at n is a sliver; its area is then counted as left out.
bool Triangulator::leave_out(std::uint32_t n) {
    std::uint32_t a = prev_[n], c = next_[n];
    double area2 = sliver_area(x_[a], y_[a], x_[n], y_[n], x_[c], y_[c]);
    if (!(area2 >= 0)) {
        return false;
    }
    left_out_ += area2;
    return true;
}

// [SECTION] Splitting along inner diagonals

bool Triangulator::valid_diagonal(std::uint32_t a, std::uint32_t b, long long &budget) const {
    if (same_point(a, b) || next_[a] == b || prev_[a] == b) {
        return false;
    }
    double ax = x_[a], ay = y_[a], bx = x_[b], by = y_[b];
    if (!wedge_holds(a, bx - ax, by - ay, true) || !wedge_holds(b, ax - bx, ay - by, true)) {
        return false;
    }
    auto on_segment = [](double px, double py, double qx, double qy, double rx, double ry) {
        return std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry &&
               ry <= std::max(py, qy);
    };
    std::uint32_t p = a;
    do {
        std::uint32_t q = next_[p];
        --budget;
        if (!same_point(p, a) && !same_point(p, b) && !same_point(q, a) && !same_point(q, b)) {
            double pxx = x_[p], pyy = y_[p], qx = x_[q], qy = y_[q];
            int o1 = sign(orient(pxx, pyy, qx, qy, ax, ay));
            int o2 = sign(orient(pxx, pyy, qx, qy, bx, by));
            int o3 = sign(orient(ax, ay, bx, by, pxx, pyy));
            int o4 = sign(orient(ax, ay, bx, by, qx, qy));
            if ((o1 != o2 && o3 != o4) || (o3 == 0 && on_segment(ax, ay, bx, by, pxx, pyy)) ||
                (o4 == 0 && on_segment(ax, ay, bx, by, qx, qy))) {
                return false;
            }
        }
        p = q;
    } while (p != a);
    // Its middle must be inside (even-odd over the remaining ring).
    double mx = (ax + bx) / 2, my = (ay + by) / 2;
    bool inside = false;
    p = a;
    do {
        std::uint32_t q = next_[p];
        if ((y_[p] > my) != (y_[q] > my) &&
            mx < (x_[q] - x_[p]) * (my - y_[p]) / (y_[q] - y_[p]) + x_[p]) {
            inside = !inside;
        }
        p = q;
    } while (p != a);
    return inside;
}

// No ear left (rounding, touching rings): cut the ring along an inner diagonal and go on with
// both halves; without one the polygon is given up.
bool Triangulator::split(std::uint32_t start, std::size_t count) {
    long long budget = 40'000'000;
    std::uint32_t a = start;
    do {
        for (std::uint32_t b = next_[next_[a]]; b != prev_[a]; b = next_[b]) {
            if (budget < 0) {
                return false;
            }
            if (!valid_diagonal(a, b, budget)) {
                continue;
            }
            std::uint32_t a2 = clone(a), b2 = clone(b);
            std::uint32_t an = next_[a], bp = prev_[b];
            next_[a] = b;
            prev_[b] = a;
            next_[a2] = an;
            prev_[an] = a2;
            next_[b2] = a2;
            prev_[a2] = b2;
            next_[bp] = b2;
            prev_[b2] = bp;
            for (std::uint32_t n : {a, b, a2, b2}) {
                update_reflex(n);
            }
            work_.emplace_back(a, list_size(a));
            work_.emplace_back(a2, list_size(a2));
            return true;
        }
        a = next_[a];
    } while (a != start && count > 3);
    return false;
}

// [SECTION] Driver and public functions

// Checks the input and gives its rings as vertex ids, repeated points dropped, the outline
// counterclockwise and the holes clockwise, slivers dropped; none when it is malformed. A
// ring of no area is left out, and an outline of no area gives no rings at all.
std::optional<std::vector<RingIds>> Triangulator::read_rings(std::span<const double> coords,
                                                             std::span<const std::size_t> holes) {
    if (coords.size() % 2 != 0) {
        return std::nullopt;
    }
    std::size_t n = coords.size() / 2;
    if (n >= kNone / 4) {
        return std::nullopt; // copies made while bridging need room too
    }
    if (!std::all_of(coords.begin(), coords.end(), [](double v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    std::vector<std::size_t> starts{0};
    for (std::size_t s : holes) {
        if (s < starts.back() || s > n) {
            return std::nullopt;
        }
        starts.push_back(s);
    }
    starts.push_back(n);

    // bridges and splits add a few copies per ring
    std::size_t nodes = n + 4 * starts.size() + 16;
    for (auto *v : {&x_, &y_}) {
        v->reserve(nodes);
    }
    for (auto *v : {&src_, &prev_, &next_, &ring_, &ticket_, &ring_tag_, &wait_on_, &wait_head_}) {
        v->reserve(nodes);
    }
    for (auto *v : {&alive_, &used_, &shared_}) {
        v->reserve(nodes);
    }

    std::vector<RingIds> rings;
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
        // Drop repeated points, the closing one too.
        std::vector<std::uint32_t> ids;
        for (std::size_t v = starts[r]; v < starts[r + 1]; ++v) {
            if (ids.empty() || coords[2 * ids.back()] != coords[2 * v] ||
                coords[2 * ids.back() + 1] != coords[2 * v + 1]) {
                ids.push_back(static_cast<std::uint32_t>(v));
            }
        }
        while (ids.size() > 1 && coords[2 * ids.back()] == coords[2 * ids.front()] &&
               coords[2 * ids.back() + 1] == coords[2 * ids.front() + 1]) {
            ids.pop_back();
        }
        double area2 = ring_area2(coords, ids);
        if (!(area2 != 0)) {
            if (r == 0) {
                return std::vector<RingIds>{}; // an outline of no area
            }
            continue;
        }
        if (r == 0) {
            double length = 0;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                std::uint32_t p = ids[i], q = ids[(i + 1) % ids.size()];
                length += std::hypot(coords[2 * q] - coords[2 * p],
                                     coords[2 * q + 1] - coords[2 * p + 1]);
            }
            thin_outline_ = std::abs(area2) <= kSliver * length;
        }
        bool ccw = r == 0;
        if ((area2 > 0) != ccw) {
            std::reverse(ids.begin(), ids.end());
        }
        left_out_ += drop_slivers(coords, ids);
        if (ids.size() < 3) {
            if (r == 0) {
                return std::vector<RingIds>{};
            }
            continue;
        }
        rings.push_back({std::move(ids), r == 0, std::abs(area2)});
    }
    return rings;
}

std::optional<std::vector<std::uint32_t>>
Triangulator::run(std::span<const double> coords, std::span<const std::size_t> holes, bool rework) {
    auto read = read_rings(coords, holes);
    if (!read) {
        return std::nullopt;
    }
    std::vector<RingIds> rings = std::move(*read);
    if (rework && !rework_touching(coords, rings)) {
        return std::nullopt;
    }
    if (rings.empty()) {
        return std::vector<std::uint32_t>{};
    }
    std::size_t n = coords.size() / 2;
    double expected = 0, magnitude = 0;
    double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
    std::vector<Hole> hole_list;
    for (const RingIds &r : rings) {
        auto ring = static_cast<std::uint32_t>(merged_.size());
        merged_.push_back(r.outer);
        std::uint32_t first = kNone, last = kNone, leftmost = kNone;
        for (std::uint32_t v : r.ids) {
            double x = coords[2 * v], y = coords[2 * v + 1];
            std::uint32_t id = add_node(x, y, v, ring);
            if (first == kNone) {
                first = id;
            } else {
                next_[last] = id;
                prev_[id] = last;
            }
            last = id;
            if (leftmost == kNone || x < x_[leftmost] || (x == x_[leftmost] && y < y_[leftmost])) {
                leftmost = id;
            }
            bx0 = std::min(bx0, x);
            by0 = std::min(by0, y);
            bx1 = std::max(bx1, x);
            by1 = std::max(by1, y);
        }
        next_[last] = first;
        prev_[first] = last;
        expected += r.outer ? r.area2 : -r.area2;
        magnitude += r.area2;
        if (!r.outer) {
            hole_list.push_back({leftmost, ring});
        }
    }

    if (!hole_list.empty()) {
        // Sorted with their points beside them, not looked up from far apart on each compare.
        struct Keyed {
            double x, y;
            Hole hole;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(hole_list.size());
        for (const Hole &h : hole_list) {
            keyed.push_back({x_[h.leftmost], y_[h.leftmost], h});
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            hole_list[i] = keyed[i].hole;
        }
        build_edge_index(bx0, by0, bx1, by1);
        points_.build(bx0, by0, bx1, by1, static_cast<std::uint32_t>(x_.size()),
                      [&](std::uint32_t id) {
                          return std::pair{x_[id], y_[id]};
                      });
        for (const Hole &h : hole_list) {
            if (!bridge(h)) {
                return std::nullopt;
            }
            merged_[h.ring] = true;
        }
    }

    drop_repeats();
    repair_pinches();
    renumber();

    // The outline may have come apart into several rings; each is clipped on its own.
    reflex_.init(bx0, by0, bx1, by1);
    std::vector<char> seen(x_.size(), 0);
    std::size_t total = 0;
    for (std::uint32_t start = 0; start < x_.size(); ++start) {
        if (!alive_[start] || seen[start]) {
            continue;
        }
        std::size_t count = 0;
        std::uint32_t node = start;
        do {
            seen[node] = 1;
            update_reflex(node);
            ++count;
            node = next_[node];
        } while (node != start);
        total += count;
        if (count >= 3) {
            work_.emplace_back(start, count);
        }
    }
    reflex_.flush();

    tris_.reserve(3 * total);
    while (!work_.empty()) {
        auto [start, size] = work_.back();
        work_.pop_back();
        if (!clip(start, size)) {
            return std::nullopt;
        }
    }

    // The triangles must cover the polygon's area: a mismatch means crossing rings or holes
    // outside the outline, and the result is refused rather than drawn wrong.
    double extent = std::max(bx1 - bx0, by1 - by0);
    double eps = std::numeric_limits<double>::epsilon();
    double tol = 1e-9 * magnitude + 8 * eps * static_cast<double>(n) * extent * extent;
    if (!(std::abs(area_sum_ - expected) <= tol + left_out_)) {
        return std::nullopt;
    }
    return std::move(tris_);
}

} // namespace

std::optional<std::vector<std::uint32_t>> earcut(std::span<const double> coords,
                                                 std::span<const std::size_t> hole_starts) {
    Triangulator t;
    if (auto tris = t.run(coords, hole_starts, false)) {
        return tris;
    }
    // Most rings need no rework; those that touch themselves get it only when they need it.
    Triangulator again;
    if (auto tris = again.run(coords, hole_starts, true)) {
        return tris;
    }
    // A whole outline thinner than a sliver, whose tip the rounding crossed, is left out.
    if (again.thin_outline()) {
        return std::vector<std::uint32_t>{};
    }
    return std::nullopt;
}

FlatRings flatten_rings(const std::vector<std::vector<Vec2>> &rings) {
    FlatRings f;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (r > 0)
            f.hole_starts.push_back(f.coords.size() / 2);
        for (const Vec2 &p : rings[r]) {
            f.coords.push_back(p.x);
            f.coords.push_back(p.y);
        }
    }
    return f;
}

} // namespace velbase::geom
