// Internal to the polygon operations: the one conversion between plan metres and Clipper's
// integer grid, the grid shapes, and the overlay helpers that sort Clipper's rings into shapes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "velbase/geometry/mod.h"
#include "velbase/geometry/util.h"

namespace velbase::geom::grid {

// --- The one conversion between plan metres and Clipper's integer grid. ---
//
// 1e4 units per metre: a 0.1 mm grid. Coordinates that are not finite or lie beyond 1e9 m
// (1e13 units, far inside Clipper's 4.6e18 range, so it never throws on range) are refused
// here: the shape holding one is left out of the operation, and a stroke whose band would
// reach one is empty.
constexpr double kScale = 1e4;
constexpr double kMaxCoord = 1e9;

inline bool representable(const Vec2 &p) {
    return std::abs(p.x) <= kMaxCoord && std::abs(p.y) <= kMaxCoord; // false for NaN too
}

inline ClipperLib::IntPoint to_grid(const Vec2 &p) {
    return {saturate_i64(round_half_away(p.x * kScale)),
            saturate_i64(round_half_away(p.y * kScale))};
}

inline Vec2 from_grid(const ClipperLib::IntPoint &p) {
    return {static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale};
}

// Appends the rings of one shape; false (and nothing appended) when a point is refused.
bool add_rings(const std::vector<Contour> &rings, ClipperLib::Paths &out);

ClipperLib::Paths shape_paths(const ShapeList &shapes);

Contour contour_from(const ClipperLib::Path &path);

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

GridBox box_of(const ClipperLib::Path &ring);

struct GridShape {
    ClipperLib::Path outer;
    ClipperLib::Paths holes;
    GridBox box; // of the outer ring
};

Shape to_shape(const GridShape &g);

ShapeList to_shapes(const std::vector<GridShape> &grid);

// Products of grid coordinates (up to 2^45 when doubled) need more than 64 bits.
__extension__ typedef __int128 Wide;

inline Wide cross(const ClipperLib::IntPoint &o, const ClipperLib::IntPoint &a,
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

    // Calls f(e) for every edge e that may reach height y2 (doubled grid units), and maybe for
    // others.
    template <class F> void for_edges_near(cInt y2, F &&f) const {
        if (buckets_ == 0) {
            for (std::size_t e = 0; e < ring_.size(); ++e) {
                f(e);
            }
            return;
        }
        std::size_t b = bucket(y2);
        for (std::uint32_t k = start_[b]; k < start_[b + 1]; ++k) {
            f(std::size_t{edges_[k]});
        }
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

// Whether an overlay's result covers a point given in grid units, from the inputs' windings.
using Covers = std::function<bool(double x, double y)>;

// The rings of one overlay as shapes: outers in Clipper's order, each with its holes; the
// `extra` holes (clockwise, inside the result) are given out with the others. With `covers`,
// a clockwise ring that no outer holds but whose inside the result covers is taken for an
// outer.
std::vector<GridShape> sort_rings(ClipperLib::Paths rings, ClipperLib::Paths extra = {},
                                  const Covers *covers = nullptr);

// Runs one overlay under the non-zero rule with the default options; none when Clipper
// gives up.
std::optional<std::vector<GridShape>> run_overlay(ClipperLib::ClipType type,
                                                  const ClipperLib::Paths &subject,
                                                  const ClipperLib::Paths &clip,
                                                  ClipperLib::Paths extra_holes = {});

ShapeList overlay(ClipperLib::ClipType type, const ClipperLib::Paths &subject,
                  const ClipperLib::Paths &clip);

std::optional<std::vector<GridShape>> unite(const ClipperLib::Paths &rings,
                                            ClipperLib::Paths extra_holes = {});

} // namespace velbase::geom::grid
