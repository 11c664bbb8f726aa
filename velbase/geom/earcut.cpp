// Ear clipping with holes: holes are bridged into the outline along leftward rays, points where
// the outline touches itself are paired anew, ears are cut with a z-order index of the reflex
// corners, and the result is checked against the polygon's area before it is handed out.
//
// Index of this file:
// [SECTION] Predicates and constants
// [SECTION] Slivers left by the boolean package
// [SECTION] Spatial indexes (PointGrid, ZIndex)
// [SECTION] Rings that touch themselves
// [SECTION] Triangulator: nodes and corners
// [SECTION] Hole bridging
// [SECTION] Node lists and the reflex index
// [SECTION] Touching points
// [SECTION] Ear clipping
// [SECTION] Splitting along inner diagonals
// [SECTION] Driver and public functions
#include "velbase/geom/earcut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <utility>

#include "velbase/util.h"

namespace velbase::geom {

namespace {

// [SECTION] Predicates and constants

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Plan coordinates are metres, and the boolean package rounds its outlines to a 0.1 mm grid:
// a sliver of outline lower than this that crosses the rest is that rounding.
constexpr double kSliver = 1e-3;

// A point this near a line, relative to the segment's length and the coordinates' size, is on
// it as far as the doubles can tell (a few dozen roundings of the products).
constexpr double kInLine = 1e-14;

// Twice the signed area of a, b, c: positive when they turn left.
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

int sign(double v) {
    return (v > 0) - (v < 0);
}

// Twice the area of the triangle a, b, c when it is a sliver, less than kSliver high over its
// longest side; else -1.
double sliver_area(double ax, double ay, double bx, double by, double cx, double cy) {
    double longest = std::max(
        {std::hypot(bx - ax, by - ay), std::hypot(cx - bx, cy - by), std::hypot(ax - cx, ay - cy)});
    double area2 = std::abs(orient(ax, ay, bx, by, cx, cy));
    return area2 <= kSliver * longest ? area2 : -1;
}

// [SECTION] Slivers left by the boolean package

// Where the clipping gets stuck, a ring that crosses itself only within a sliver has been cut
// down to a few corners by inner diagonals; a larger one really crosses itself.
constexpr std::size_t kSliverRing = 16;

// The longest spike loop looked for, in corners.
constexpr std::size_t kLoopCorners = 4;

// Where the boolean package rounds an outline, a ring can cross itself within a sliver at a
// spike: a thin loop of a few corners that leaves a point and comes back to it (it covers the
// polygon a second time, a sliver beside it or none), or two corners side by side at the
// tip whose edges cross. No ear would be found there; the sliver is dropped instead. Looks at
// the `span` positions from i on (modulo the count); adds twice the area dropped.
bool drop_sliver_at(std::span<const double> coords, std::vector<std::uint32_t> &ids, std::size_t i,
                    std::size_t span, double &dropped) {
    std::size_t m = ids.size();
    auto x = [&](std::size_t k) { return coords[2 * ids[(i + k) % m]]; };
    auto y = [&](std::size_t k) { return coords[2 * ids[(i + k) % m] + 1]; };
    auto erase = [&](std::size_t from, std::size_t count, double area2) {
        std::vector<std::size_t> positions;
        for (std::size_t k = from; k < from + count; ++k) {
            positions.push_back((i + k) % m);
        }
        std::sort(positions.rbegin(), positions.rend()); // from the back, so none moves
        for (std::size_t p : positions) {
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(p));
        }
        dropped += area2;
        return true;
    };
    span = std::min(span, m);
    for (std::size_t corners = 2; corners <= kLoopCorners && corners + 2 <= span; ++corners) {
        std::size_t end = corners + 1;
        if (x(end) != x(0) || y(end) != y(0)) {
            continue;
        }
        std::size_t far = 1;
        for (std::size_t k = 2; k <= corners; ++k) {
            if (std::hypot(x(k) - x(0), y(k) - y(0)) > std::hypot(x(far) - x(0), y(far) - y(0))) {
                far = k;
            }
        }
        double reach = std::hypot(x(far) - x(0), y(far) - y(0));
        bool thin = reach > 0;
        double area2 = 0;
        for (std::size_t k = 1; k <= corners; ++k) {
            thin =
                thin && std::abs(orient(x(0), y(0), x(far), y(far), x(k), y(k))) <= kSliver * reach;
            if (k < corners) {
                area2 += orient(x(0), y(0), x(k), y(k), x(k + 1), y(k + 1));
            }
        }
        // Clockwise, the loop is a spike whose sides crossed within the sliver.
        if (thin && area2 != 0) {
            return erase(1, corners + 1, std::abs(area2));
        }
    }
    if (span < 4) {
        return false;
    }
    bool cross = sign(orient(x(0), y(0), x(1), y(1), x(2), y(2))) *
                         sign(orient(x(0), y(0), x(1), y(1), x(3), y(3))) <
                     0 &&
                 sign(orient(x(2), y(2), x(3), y(3), x(0), y(0))) *
                         sign(orient(x(2), y(2), x(3), y(3), x(1), y(1))) <
                     0;
    if (!cross) {
        return false;
    }
    if (double area2 = sliver_area(x(1), y(1), x(2), y(2), x(3), y(3)); area2 >= 0) {
        return erase(2, 1, area2);
    }
    if (double area2 = sliver_area(x(0), y(0), x(1), y(1), x(2), y(2)); area2 >= 0) {
        return erase(1, 1, area2);
    }
    return false;
}

// Drops the crossing slivers of one ring (see drop_sliver_at); returns twice their area.
double drop_slivers(std::span<const double> coords, std::vector<std::uint32_t> &ids) {
    double dropped = 0;
    std::vector<std::uint32_t> kept;
    kept.reserve(ids.size());
    // Every window that ends at the last point kept, then those across the ring's start.
    auto ending_at_back = [&] {
        for (std::size_t len = 4; len <= kLoopCorners + 2 && len <= kept.size(); ++len) {
            if (drop_sliver_at(coords, kept, kept.size() - len, len, dropped)) {
                return true;
            }
        }
        return false;
    };
    for (std::uint32_t v : ids) {
        kept.push_back(v);
        while (ending_at_back()) {
        }
    }
    for (bool again = true; again && kept.size() >= 4;) {
        again = false;
        for (std::size_t back = kLoopCorners + 1; back > 0 && !again; --back) {
            if (back < kept.size()) {
                again = drop_sliver_at(coords, kept, kept.size() - back, kept.size(), dropped);
            }
        }
    }
    ids = std::move(kept);
    return dropped;
}

// [SECTION] Spatial indexes (PointGrid, ZIndex)

// Cell index of v along one axis, clamped; NaN lands in cell 0.
int cell_of(double v, double origin, double inv, int count) {
    int i = saturate_i32(std::floor((v - origin) * inv));
    return std::clamp(i, 0, count - 1);
}

// A uniform grid of the nodes present when it is built (cells packed in one array), plus the
// nodes added later (bridge copies), chained per cell.
class PointGrid {
  public:
    template <class XY>
    void build(double x0, double y0, double x1, double y1, std::uint32_t count, XY &&xy) {
        double w = x1 - x0, h = y1 - y0;
        double side = std::sqrt(static_cast<double>(std::max<std::uint32_t>(count, 1)));
        nx_ = 1;
        ny_ = 1;
        if (w > 0 && h > 0) {
            double aspect = std::sqrt(w / h);
            nx_ = std::clamp(saturate_i32(side * aspect), 1, 1024);
            ny_ = std::clamp(saturate_i32(side / aspect), 1, 1024);
        } else if (w > 0) {
            nx_ = std::clamp(saturate_i32(side), 1, 1024);
        } else if (h > 0) {
            ny_ = std::clamp(saturate_i32(side), 1, 1024);
        }
        x0_ = x0;
        y0_ = y0;
        ix_ = w > 0 ? nx_ / w : 0;
        iy_ = h > 0 ? ny_ / h : 0;
        std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
        start_.assign(cells + 1, 0);
        std::vector<std::uint32_t> cell_of_id(count);
        for (std::uint32_t id = 0; id < count; ++id) {
            auto [x, y] = xy(id);
            cell_of_id[id] = static_cast<std::uint32_t>(cell_index(x, y));
            ++start_[cell_of_id[id] + 1];
        }
        for (std::size_t c = 0; c < cells; ++c) {
            start_[c + 1] += start_[c];
        }
        ids_.assign(count, 0);
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t id = 0; id < count; ++id) {
            ids_[fill[cell_of_id[id]]++] = id;
        }
        extra_head_.assign(cells, kNone);
        extra_next_.clear();
    }

    void add(std::uint32_t id, double x, double y) {
        if (id >= extra_next_.size()) {
            extra_next_.resize(static_cast<std::size_t>(id) + 1, kNone);
        }
        std::size_t cell = cell_index(x, y);
        extra_next_[id] = extra_head_[cell];
        extra_head_[cell] = id;
    }

    // Calls f(id) for every id in the cells that meet the box, and for the added ids, until f
    // returns false.
    template <class F> void visit(double x0, double y0, double x1, double y1, F &&f) const {
        int cx0 = cell_of(x0, x0_, ix_, nx_), cx1 = cell_of(x1, x0_, ix_, nx_);
        int cy0 = cell_of(y0, y0_, iy_, ny_), cy1 = cell_of(y1, y0_, iy_, ny_);
        for (int cy = cy0; cy <= cy1; ++cy) {
            std::size_t row = static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_);
            for (std::uint32_t k = start_[row + static_cast<std::size_t>(cx0)];
                 k < start_[row + static_cast<std::size_t>(cx1) + 1]; ++k) {
                if (!f(ids_[k])) {
                    return;
                }
            }
            for (int cx = cx0; cx <= cx1; ++cx) {
                for (std::uint32_t id = extra_head_[row + static_cast<std::size_t>(cx)];
                     id != kNone; id = extra_next_[id]) {
                    if (!f(id)) {
                        return;
                    }
                }
            }
        }
    }

  private:
    std::size_t cell_index(double x, double y) const {
        return static_cast<std::size_t>(cell_of(y, y0_, iy_, ny_)) * static_cast<std::size_t>(nx_) +
               static_cast<std::size_t>(cell_of(x, x0_, ix_, nx_));
    }

    double x0_ = 0, y0_ = 0, ix_ = 0, iy_ = 0;
    int nx_ = 1, ny_ = 1;
    std::vector<std::uint32_t> start_, ids_, extra_head_, extra_next_;
};

// Every bit of v reaches every bit of the result (the splitmix64 finaliser).
std::uint64_t mix_bits(std::uint64_t v) {
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// Spreads the 32 bits of v over the even bits of a 64-bit word.
std::uint64_t spread_bits(std::uint32_t v) {
    std::uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return x;
}

// Node ids sorted along a z-order (Morton) curve and packed into a tree of boxes, 8 ids to a
// leaf and 8 boxes to each box above: a query descends only into boxes that meet the
// triangle, however unevenly the points are spread (a ring is a curve, not an area), and
// with no search on the way down. Ids removed stay in the tree, marked dead, until the tree
// is packed anew; ids added after packing sit in a short list every query looks at.
class ZIndex {
  public:
    void init(double x0, double y0, double x1, double y1) {
        x0_ = x0;
        y0_ = y0;
        double extent = std::max(x1 - x0, y1 - y0);
        inv_ = extent > 0 ? kCells / extent : 0;
        // Boxes grow by this, so that rounding in the side tests never hides a point on an edge.
        pad_ = std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1), extent}) * 1e-12;
        entries_.clear();
        pending_.clear();
        levels_.clear();
        live_.clear();
        listed_.clear();
        live_count_ = 0;
        dead_ = 0;
        bulk_ = true;
    }

    void insert(std::uint32_t id, double x, double y) {
        ensure(id);
        if (live_[id]) {
            return;
        }
        live_[id] = 1;
        ++live_count_;
        if (listed_[id]) {
            --dead_; // still in the tree
            return;
        }
        listed_[id] = 1;
        pending_.push_back({code(x, y), id, x, y});
        if (!bulk_ && pending_.size() > 256) {
            flush();
        }
    }

    void remove(std::uint32_t id) {
        if (id >= live_.size() || !live_[id]) {
            return;
        }
        live_[id] = 0;
        --live_count_;
        ++dead_;
        if (dead_ > 1024 && dead_ > live_count_) {
            flush();
        }
    }

    // Packs the pending ids in and drops the removed ones.
    void flush() {
        std::vector<Entry> kept;
        kept.reserve(live_count_);
        for (const std::vector<Entry> *list : {&entries_, &pending_}) {
            for (const Entry &e : *list) {
                if (live_[e.id]) {
                    kept.push_back(e);
                } else {
                    listed_[e.id] = 0;
                }
            }
        }
        pending_.clear();
        std::sort(kept.begin(), kept.end(),
                  [](const Entry &a, const Entry &b) { return a.z < b.z; });
        entries_ = std::move(kept);
        dead_ = 0;
        bulk_ = false;
        pack();
    }

    std::size_t size() const { return live_count_; }

    // Calls f(id) for the live ids in the boxes that meet the counterclockwise triangle a, b,
    // c, until f returns false; returns false when stopped.
    template <class F>
    bool visit_triangle(double ax, double ay, double bx, double by, double cx, double cy,
                        F &&f) const {
        for (const Entry &e : pending_) {
            if (live_[e.id] && !f(e.id)) {
                return false;
            }
        }
        if (levels_.empty()) {
            return true;
        }
        Query q{{ax, ay, bx, by, cx, cy},
                std::min({ax, bx, cx}),
                std::max({ax, bx, cx}),
                std::min({ay, by, cy}),
                std::max({ay, by, cy})};
        return descend(q, levels_.size() - 1, 0, levels_.back().size(), f);
    }

  private:
    static constexpr int kLevels = 30;
    static constexpr double kCells = static_cast<double>((1u << kLevels) - 1);
    static constexpr std::size_t kFanout = 8;

    struct Entry {
        std::uint64_t z;
        std::uint32_t id;
        double x, y;
    };
    struct Box {
        double x0, y0, x1, y1;
    };
    struct Query {
        double t[6];
        double x0, x1, y0, y1;
    };

    std::uint32_t quant(double v, double origin) const {
        double q = std::floor((v - origin) * inv_);
        return static_cast<std::uint32_t>(
            std::clamp(saturate_i64(q), std::int64_t{0}, std::int64_t{(1 << kLevels) - 1}));
    }
    std::uint64_t code(double x, double y) const {
        return spread_bits(quant(x, x0_)) | spread_bits(quant(y, y0_)) << 1;
    }
    void ensure(std::uint32_t id) {
        if (id >= live_.size()) {
            live_.resize(static_cast<std::size_t>(id) + 1, 0);
            listed_.resize(static_cast<std::size_t>(id) + 1, 0);
        }
    }

    // Boxes over runs of kFanout entries, then over runs of kFanout boxes, up to a few.
    void pack() {
        levels_.clear();
        if (entries_.empty()) {
            return;
        }
        std::vector<Box> level;
        for (std::size_t i = 0; i < entries_.size(); i += kFanout) {
            Box b{entries_[i].x, entries_[i].y, entries_[i].x, entries_[i].y};
            for (std::size_t k = i; k < std::min(i + kFanout, entries_.size()); ++k) {
                b = {std::min(b.x0, entries_[k].x), std::min(b.y0, entries_[k].y),
                     std::max(b.x1, entries_[k].x), std::max(b.y1, entries_[k].y)};
            }
            level.push_back({b.x0 - pad_, b.y0 - pad_, b.x1 + pad_, b.y1 + pad_});
        }
        levels_.push_back(std::move(level));
        while (levels_.back().size() > kFanout) {
            const std::vector<Box> &below = levels_.back();
            std::vector<Box> up;
            for (std::size_t i = 0; i < below.size(); i += kFanout) {
                Box b = below[i];
                for (std::size_t k = i; k < std::min(i + kFanout, below.size()); ++k) {
                    b = {std::min(b.x0, below[k].x0), std::min(b.y0, below[k].y0),
                         std::max(b.x1, below[k].x1), std::max(b.y1, below[k].y1)};
                }
                up.push_back(b);
            }
            levels_.push_back(std::move(up));
        }
    }

    // Whether the box may meet the triangle: the boxes overlap, and no triangle edge has the
    // whole box strictly on its outer side.
    static bool meets(const Query &q, const Box &b) {
        if (b.x0 > q.x1 || b.x1 < q.x0 || b.y0 > q.y1 || b.y1 < q.y0) {
            return false;
        }
        const double *t = q.t;
        for (int e = 0; e < 3; ++e) {
            double px = t[2 * e], py = t[2 * e + 1];
            double qx = t[(2 * e + 2) % 6], qy = t[(2 * e + 3) % 6];
            if (orient(px, py, qx, qy, b.x0, b.y0) < 0 && orient(px, py, qx, qy, b.x1, b.y0) < 0 &&
                orient(px, py, qx, qy, b.x1, b.y1) < 0 && orient(px, py, qx, qy, b.x0, b.y1) < 0) {
                return false;
            }
        }
        return true;
    }

    // The boxes [lo, hi) of the level.
    template <class F>
    bool descend(const Query &q, std::size_t level, std::size_t lo, std::size_t hi, F &f) const {
        const std::vector<Box> &boxes = levels_[level];
        for (std::size_t i = lo; i < hi; ++i) {
            if (!meets(q, boxes[i])) {
                continue;
            }
            std::size_t from = i * kFanout;
            if (level == 0) {
                for (std::size_t k = from; k < std::min(from + kFanout, entries_.size()); ++k) {
                    if (live_[entries_[k].id] && !f(entries_[k].id)) {
                        return false;
                    }
                }
            } else if (!descend(q, level - 1, from,
                                std::min(from + kFanout, levels_[level - 1].size()), f)) {
                return false;
            }
        }
        return true;
    }

    double x0_ = 0, y0_ = 0, inv_ = 0, pad_ = 0;
    std::vector<Entry> entries_, pending_;
    std::vector<std::vector<Box>> levels_; // leaves' boxes first
    std::vector<char> live_, listed_;
    std::size_t live_count_ = 0, dead_ = 0;
    bool bulk_ = true; // filling: packed once at the first flush
};

// [SECTION] Rings that touch themselves

// A ring as vertex ids, with twice its area (unsigned) and its role.
struct RingIds {
    std::vector<std::uint32_t> ids;
    bool outer;
    double area2;
};

// Twice the signed area, about the ring's first point, which keeps far-off coordinates exact
// enough.
double ring_area2(std::span<const double> coords, const std::vector<std::uint32_t> &ids) {
    double area2 = 0;
    if (ids.size() >= 3) {
        double ox = coords[2 * ids[0]], oy = coords[2 * ids[0] + 1];
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::uint32_t p = ids[i], q = ids[(i + 1) % ids.size()];
            area2 += cross(coords[2 * p] - ox, coords[2 * p + 1] - oy, coords[2 * q] - ox,
                           coords[2 * q + 1] - oy);
        }
    }
    return area2;
}

// Vertices lying on an edge of the rings are looked for along at most this many candidates.
constexpr long long kOnEdgeBudget = 50'000'000;

// A vertex within a step of the boolean package's 0.1 mm grid from an edge lies on it: where
// two edges run along each other, the package rounds the points of one of them to the grid
// beside the other, not onto it, and the other's ends are rounded too. Far out, the doubles'
// own rounding counts as well.
constexpr double kOnEdge = 1e-4;
constexpr double kOnEdgeRelative = 1e-10;

// The boolean package returns rings that touch themselves and each other at points, run back
// along their own edges (slits) and pass corners of other rings inside their edges. Those are
// reworked into rings that only meet at points: every edge is split at the vertices lying on
// it, an edge run both ways is dropped (its two sides are the same line), and the edges left
// at each point are paired anew so that each pass keeps the polygon on its own side. The
// loops that come out counterclockwise are outlines, the others holes. False when the edges
// do not pair up (rings that overlap or cross).
bool rework_touching(std::span<const double> coords, std::vector<RingIds> &rings) {
    auto x = [&](std::uint32_t id) { return coords[2 * id]; };
    auto y = [&](std::uint32_t id) { return coords[2 * id + 1]; };
    auto same = [&](std::uint32_t a, std::uint32_t b) { return x(a) == x(b) && y(a) == y(b); };
    std::vector<std::uint32_t> all;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0, scale = 0;
    for (const RingIds &r : rings) {
        for (std::uint32_t id : r.ids) {
            all.push_back(id);
            x0 = std::min(x0, x(id));
            y0 = std::min(y0, y(id));
            x1 = std::max(x1, x(id));
            y1 = std::max(y1, y(id));
            scale = std::max({scale, std::abs(x(id)), std::abs(y(id))});
        }
    }
    if (all.empty()) {
        return true;
    }
    double tol = std::max(kOnEdge, kOnEdgeRelative * scale);
    PointGrid grid;
    grid.build(x0, y0, x1, y1, static_cast<std::uint32_t>(all.size()), [&](std::uint32_t k) {
        return std::pair{x(all[k]), y(all[k])};
    });
    long long budget = kOnEdgeBudget;
    std::vector<std::pair<double, std::uint32_t>> on;
    for (RingIds &r : rings) {
        std::vector<std::uint32_t> split;
        for (std::size_t i = 0; i < r.ids.size(); ++i) {
            std::uint32_t a = r.ids[i], b = r.ids[(i + 1) % r.ids.size()];
            split.push_back(a);
            double dx = x(b) - x(a), dy = y(b) - y(a), len2 = dx * dx + dy * dy;
            double len = std::sqrt(len2);
            on.clear();
            grid.visit(std::min(x(a), x(b)) - tol, std::min(y(a), y(b)) - tol,
                       std::max(x(a), x(b)) + tol, std::max(y(a), y(b)) + tol,
                       [&](std::uint32_t k) {
                           std::uint32_t p = all[k];
                           double t = (x(p) - x(a)) * dx + (y(p) - y(a)) * dy;
                           if (t > 0 && t < len2 && !same(p, a) && !same(p, b) &&
                               std::abs(orient(x(a), y(a), x(b), y(b), x(p), y(p))) <= tol * len) {
                               on.emplace_back(t, p);
                           }
                           return --budget > 0;
                       });
            if (budget <= 0) {
                return false;
            }
            std::sort(on.begin(), on.end(), [&](const auto &u, const auto &v) {
                return u.first != v.first ? u.first < v.first : u.second < v.second;
            });
            for (auto [t, p] : on) {
                if (!same(split.back(), p)) {
                    split.push_back(p);
                }
            }
        }
        r.ids = std::move(split);
    }

    // Points by their exact coordinates (-0.0 counted as 0.0), and the edges between them.
    std::map<std::pair<double, double>, std::uint32_t> point_of;
    std::vector<std::uint32_t> point_id; // a vertex at each point
    auto point = [&](std::uint32_t id) {
        auto [it, added] = point_of.try_emplace({x(id) + 0.0, y(id) + 0.0},
                                                static_cast<std::uint32_t>(point_id.size()));
        if (added) {
            point_id.push_back(id);
        }
        return it->second;
    };
    struct Edge {
        std::uint32_t from, to; // points
        std::uint32_t id;       // the vertex it leaves
        bool alive;
    };
    std::vector<Edge> edges;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> open;
    for (const RingIds &r : rings) {
        for (std::size_t i = 0; i < r.ids.size(); ++i) {
            std::uint32_t a = point(r.ids[i]), b = point(r.ids[(i + 1) % r.ids.size()]);
            if (a == b) {
                continue;
            }
            auto e = static_cast<std::uint32_t>(edges.size());
            edges.push_back({a, b, r.ids[i], true});
            // An edge run the other way before cancels this one.
            auto back = open.find({b, a});
            if (back != open.end() && !back->second.empty()) {
                edges[back->second.back()].alive = false;
                edges[e].alive = false;
                back->second.pop_back();
            } else {
                open[{a, b}].push_back(e);
            }
        }
    }

    // At each point, going counterclockwise from an edge leaving it, the next edge must be one
    // arriving: the pass arriving there leaves along that edge.
    struct End {
        double angle;
        bool out;
        std::uint32_t edge;
    };
    std::vector<std::vector<End>> ends(point_id.size());
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        if (!edges[e].alive) {
            continue;
        }
        std::uint32_t p = point_id[edges[e].from], q = point_id[edges[e].to];
        ends[edges[e].from].push_back({std::atan2(y(q) - y(p), x(q) - x(p)), true, e});
        ends[edges[e].to].push_back({std::atan2(y(p) - y(q), x(p) - x(q)), false, e});
    }
    std::vector<std::uint32_t> after(edges.size(), kNone);
    for (std::vector<End> &at : ends) {
        std::sort(at.begin(), at.end(), [](const End &a, const End &b) {
            return a.angle != b.angle ? a.angle < b.angle : a.out < b.out;
        });
        for (std::size_t i = 0; i < at.size(); ++i) {
            const End &next = at[(i + 1) % at.size()];
            if (at[i].out) {
                if (next.out || next.angle == at[i].angle || after[next.edge] != kNone) {
                    return false;
                }
                after[next.edge] = at[i].edge;
            }
        }
    }

    std::vector<RingIds> loops;
    std::vector<char> seen(edges.size(), 0);
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        if (!edges[e].alive || seen[e]) {
            continue;
        }
        std::vector<std::uint32_t> ids;
        for (std::uint32_t f = e; !seen[f]; f = after[f]) {
            if (f == kNone) {
                return false;
            }
            seen[f] = 1;
            ids.push_back(edges[f].id);
        }
        double area2 = ring_area2(coords, ids);
        if (ids.size() >= 3 && area2 != 0) {
            loops.push_back({std::move(ids), area2 > 0, std::abs(area2)});
        }
    }
    rings = std::move(loops);
    return true;
}

// [SECTION] Triangulator: nodes and corners

class Triangulator {
  public:
    // With `rework`, rings that touch themselves are reworked first (rework_touching).
    std::optional<std::vector<std::uint32_t>>
    run(std::span<const double> coords, std::span<const std::size_t> hole_starts, bool rework);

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
    std::vector<std::uint32_t> ticket_, ring_tag_;
    std::uint32_t tag_ = 0; // the ring being clipped
    // A corner that is no ear waits on the node that blocks it (wait_on_), listed under that
    // node (wait_head_, chained through wait_link_); it is tested again only once it changes.
    std::vector<std::uint32_t> wait_on_, wait_head_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wait_link_; // (corner, next entry)
    std::vector<std::uint32_t> tris_;
    double area_sum_ = 0;
    double left_out_ = 0; // twice the area of the slivers dropped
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
    for (;;) {
        cell_x0_ = x0;
        cell_y0_ = y0;
        cell_ix_ = w > 0 ? cols_ / w : 0;
        cell_iy_ = h > 0 ? rows_ / h : 0;
        total = 0;
        for (const Seg &s : segs_) {
            int c0, c1, r0, r1;
            span(s, c0, c1, r0, r1);
            total += static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1);
        }
        if ((cols_ == 1 && rows_ == 1) || total <= 16 * count) {
            break;
        }
        cols_ = std::max(1, cols_ / 2);
        rows_ = std::max(1, rows_ / 2);
    }
    std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    auto cell = [&](int c, int r) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(c);
    };
    cell_start_.assign(cells + 1, 0);
    for (const Seg &s : segs_) {
        int c0, c1, r0, r1;
        span(s, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                ++cell_start_[cell(c, r) + 1];
            }
        }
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
        double x = ax + (hy - ay) * (bx - ax) / (by - ay);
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
    std::vector<std::uint32_t> table(size, kNone), more(x_.size(), kNone);
    auto slot_of = [&](std::uint32_t n) {
        // adding 0.0 turns -0.0 into 0.0, which compares equal; round numbers have all their
        // low bits zero, so the bits are mixed through before they pick a slot
        std::uint64_t h = mix_bits(std::bit_cast<std::uint64_t>(x_[n] + 0.0)) ^
                          std::bit_cast<std::uint64_t>(y_[n] + 0.0);
        return static_cast<std::size_t>(mix_bits(h)) & (size - 1);
    };
    std::vector<std::uint32_t> firsts;
    for (std::uint32_t n = 0; n < x_.size(); ++n) {
        if (!alive_[n]) {
            continue;
        }
        std::size_t i = slot_of(n);
        while (table[i] != kNone && !same_point(table[i], n)) {
            i = (i + 1) & (size - 1);
        }
        if (table[i] == kNone) {
            table[i] = n;
        } else {
            if (more[table[i]] == kNone) {
                firsts.push_back(table[i]);
            }
            more[n] = more[table[i]];
            more[table[i]] = n;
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
    struct Edge {
        double angle;
        bool out;
        std::uint32_t node;
    };
    std::vector<Edge> edges;
    for (std::uint32_t n : group) {
        std::uint32_t a = prev_[n], c = next_[n];
        if (same_point(n, a) || same_point(n, c)) {
            return;
        }
        edges.push_back({std::atan2(y_[c] - y_[n], x_[c] - x_[n]), true, n});
        edges.push_back({std::atan2(y_[a] - y_[n], x_[a] - x_[n]), false, n});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) {
        return a.angle != b.angle ? a.angle < b.angle : a.out < b.out;
    });
    std::size_t k = edges.size();
    // in_of[i]: the incoming edge that follows outgoing edge i; an edge at the very same
    // angle (the way back along a bridge) counts as a full turn away.
    std::vector<std::size_t> in_of(k, k);
    std::vector<char> used(k, 0);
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
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links; // (node u, new next)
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
    reflex_.visit_triangle(ax, ay, bx, by, cx, cy, [&](std::uint32_t p) {
        double px = x_[p], py = y_[p];
        bool inside = orient(ax, ay, bx, by, px, py) >= sab &&
                      orient(bx, by, cx, cy, px, py) >= sbc &&
                      orient(cx, cy, ax, ay, px, py) >= sca && !same_point(p, a) &&
                      !same_point(p, b) && !same_point(p, c);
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
    auto bin = static_cast<std::size_t>(std::clamp(exponent, -1075, 1024) + 1075);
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
    x_.reserve(n + 4 * rings.size() + 16);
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
        std::sort(hole_list.begin(), hole_list.end(), [&](const Hole &a, const Hole &b) {
            if (x_[a.leftmost] != x_[b.leftmost]) {
                return x_[a.leftmost] < x_[b.leftmost];
            }
            return y_[a.leftmost] < y_[b.leftmost];
        });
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
    return again.run(coords, hole_starts, true);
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
