// The ear clipper's predicates and its spatial indexes: a grid of points and a z-order tree of
// the reflex corners. Internal to the ear clipper.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "velbase/geometry/plane.h"
#include "velbase/geometry/util.h"

namespace velbase::geom::earcut_internal {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Twice the signed area of a, b, c: positive when they turn left.
inline double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

inline double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

inline int sign(double v) {
    return (v > 0) - (v < 0);
}

// Cell index of v along one axis, clamped; NaN lands in cell 0. Clamped as a double, so that
// the hot loops of the grids make no call.
inline int cell_of(double v, double origin, double inv, int count) {
    double f = std::floor((v - origin) * inv);
    if (!(f > 0)) {
        return 0;
    }
    return f >= count - 1 ? count - 1 : static_cast<int>(f);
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

    void add(std::uint32_t id, double x, double y);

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
inline std::uint64_t mix_bits(std::uint64_t v) {
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// Spreads the 32 bits of v over the even bits of a 64-bit word.
inline std::uint64_t spread_bits(std::uint32_t v) {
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
    void init(double x0, double y0, double x1, double y1);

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
    void flush();

    std::size_t size() const { return live_count_; }

    // Calls f(id, x, y) for the live ids in the boxes that meet the counterclockwise triangle
    // a, b, c, until f returns false; returns false when stopped. The point comes from the
    // index itself, which keeps it beside the id.
    template <class F>
    bool visit_triangle(double ax, double ay, double bx, double by, double cx, double cy,
                        F &&f) const {
        for (const Entry &e : pending_) {
            if (live_[e.id] && !f(e.id, e.x, e.y)) {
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
        // Points in the triangle's box (padded as the boxes are) have codes between those of
        // its corners: only the leaves holding that run of codes can hold them. The run starts
        // in the last leaf that begins below the lowest code.
        std::uint64_t zlo = code(q.x0 - pad_, q.y0 - pad_), zhi = code(q.x1 + pad_, q.y1 + pad_);
        q.z0 = zlo;
        q.z1 = zhi;
        q.px0 = q.x0 - pad_;
        q.px1 = q.x1 + pad_;
        q.py0 = q.y0 - pad_;
        q.py1 = q.y1 + pad_;
        auto lo = static_cast<std::size_t>(
            std::lower_bound(bucket_begin(zlo), bucket_end(zlo), zlo) - leaf_z_.begin());
        lo -= lo > 0 ? 1 : 0;
        auto hi = static_cast<std::size_t>(
            std::upper_bound(bucket_begin(zhi), bucket_end(zhi), zhi) - leaf_z_.begin());
        if (lo >= hi) {
            return true;
        }
        // Start at the lowest level where the run lies under a few boxes, not at the root.
        std::size_t level = 0;
        while (level + 1 < levels_.size() &&
               ((hi - 1) >> (3 * level)) - (lo >> (3 * level)) >= kFanout) {
            ++level;
        }
        return descend(q, level, lo >> (3 * level), ((hi - 1) >> (3 * level)) + 1, lo, hi, f);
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
    struct Query {
        double t[6];
        double x0, x1, y0, y1;
        std::uint64_t z0 = 0, z1 = 0;              // the codes of the padded box's corners
        double px0 = 0, px1 = 0, py0 = 0, py1 = 0; // the padded box
    };

    std::uint32_t quant(double v, double origin) const {
        double q = std::floor((v - origin) * inv_);
        if (!(q > 0)) {
            return 0; // NaN too
        }
        return q >= kCells ? (1u << kLevels) - 1 : static_cast<std::uint32_t>(q);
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
    void pack();

    // The leaves whose first codes share z's top bits: a search for z needs look only there.
    std::vector<std::uint64_t>::const_iterator bucket_begin(std::uint64_t z) const {
        return leaf_z_.begin() + bucket_[z >> bucket_shift_];
    }
    std::vector<std::uint64_t>::const_iterator bucket_end(std::uint64_t z) const {
        return leaf_z_.begin() + bucket_[(z >> bucket_shift_) + 1];
    }

    // Whether the box may meet the triangle: the boxes overlap, and no triangle edge has the
    // whole box strictly on its outer side.
    static bool meets(const Query &q, const PlaneBox &b) {
        if (b.lo.x > q.x1 || b.hi.x < q.x0 || b.lo.y > q.y1 || b.hi.y < q.y0) {
            return false;
        }
        const double *t = q.t;
        for (int e = 0; e < 3; ++e) {
            double px = t[2 * e], py = t[2 * e + 1];
            double qx = t[(2 * e + 2) % 6], qy = t[(2 * e + 3) % 6];
            if (orient(px, py, qx, qy, b.lo.x, b.lo.y) < 0 &&
                orient(px, py, qx, qy, b.hi.x, b.lo.y) < 0 &&
                orient(px, py, qx, qy, b.hi.x, b.hi.y) < 0 &&
                orient(px, py, qx, qy, b.lo.x, b.hi.y) < 0) {
                return false;
            }
        }
        return true;
    }

    // The boxes [lo, hi) of the level, of which only those over the leaves [leaf_lo, leaf_hi).
    template <class F>
    bool descend(const Query &q, std::size_t level, std::size_t lo, std::size_t hi,
                 std::size_t leaf_lo, std::size_t leaf_hi, F &f) const {
        const std::vector<PlaneBox> &boxes = levels_[level];
        for (std::size_t i = lo; i < hi; ++i) {
            if (!meets(q, boxes[i])) {
                continue;
            }
            std::size_t from = i * kFanout;
            if (level == 0) {
                for (std::size_t k = from; k < std::min(from + kFanout, entries_.size()); ++k) {
                    const Entry &e = entries_[k];
                    if (e.z < q.z0 || e.z > q.z1 || e.x < q.px0 || e.x > q.px1 || e.y < q.py0 ||
                        e.y > q.py1) {
                        continue; // outside the box
                    }
                    if (live_[e.id] && !f(e.id, e.x, e.y)) {
                        return false;
                    }
                }
            } else if (!descend(q, level - 1, // children outside the run are skipped
                                std::max(from, leaf_lo >> (3 * (level - 1))),
                                std::min({from + kFanout, levels_[level - 1].size(),
                                          ((leaf_hi - 1) >> (3 * (level - 1))) + 1}),
                                leaf_lo, leaf_hi, f)) {
                return false;
            }
        }
        return true;
    }

    double x0_ = 0, y0_ = 0, inv_ = 0, pad_ = 0;
    std::vector<Entry> entries_, pending_;
    std::vector<std::vector<PlaneBox>> levels_; // leaves' boxes first
    std::vector<std::uint64_t> leaf_z_;         // the code of each leaf's first entry
    // bucket_[t]: the first leaf whose first code has top bits t or more (codes shifted right
    // by bucket_shift_), one more at the end
    std::vector<std::uint32_t> bucket_;
    int bucket_shift_ = 2 * kLevels;
    std::vector<char> live_, listed_;
    std::size_t live_count_ = 0, dead_ = 0;
    bool bulk_ = true; // filling: packed once at the first flush
};

} // namespace velbase::geom::earcut_internal
