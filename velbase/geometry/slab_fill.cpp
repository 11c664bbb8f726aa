// Slab cover: sweep upwards between corner heights, keep the edges crossing each slab in order
// along x, and fill between the edges where the winding is positive.
#include "velbase/geometry/slab_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velbase::geom {

namespace {

struct Edge {
    Vec2 lo, hi;
    int dir; // +1 where the ring runs upwards
};

double x_at(const Edge &e, double y) {
    if (y <= e.lo.y) {
        return e.lo.x;
    }
    if (y >= e.hi.y) {
        return e.hi.x;
    }
    return e.lo.x + (e.hi.x - e.lo.x) * ((y - e.lo.y) / (e.hi.y - e.lo.y));
}

// A trapezoid begun at height y0 between the edges `left` and `right`, not yet closed.
struct Open {
    std::size_t left, right;
    double y0;
};

class SlabCover {
  public:
    SlabCover(std::vector<Vec2> &points, std::vector<std::uint32_t> &indices)
        : points_(points), indices_(indices) {}

    void run(std::vector<Edge> edges, std::vector<double> ys);

  private:
    void close(const Open &o, double y1);
    // The lowest height inside (y0, y1) where two neighbouring edges change places; y1 if none.
    double first_crossing(double y0, double y1) const;

    std::vector<Vec2> &points_;
    std::vector<std::uint32_t> &indices_;
    std::vector<Edge> edges_;
    std::vector<std::size_t> active_; // in order along x within the current slab
};

void SlabCover::close(const Open &o, double y1) {
    const Edge &l = edges_[o.left], &r = edges_[o.right];
    double l0 = x_at(l, o.y0), r0 = x_at(r, o.y0), l1 = x_at(l, y1), r1 = x_at(r, y1);
    if (points_.size() + 4 > std::numeric_limits<std::uint32_t>::max()) {
        return;
    }
    auto base = static_cast<std::uint32_t>(points_.size());
    points_.insert(points_.end(), {{l0, o.y0}, {r0, o.y0}, {r1, y1}, {l1, y1}});
    // a side of no width gives no triangle
    if (r0 > l0) {
        indices_.insert(indices_.end(), {base, base + 1, base + 2});
    }
    if (r1 > l1) {
        indices_.insert(indices_.end(), {base, base + 2, base + 3});
    }
}

double SlabCover::first_crossing(double y0, double y1) const {
    // Crossings that close to a slab's end leave only a sliver out of place.
    double slack = 1e-12 * std::max({1.0, std::abs(y0), std::abs(y1)});
    double cut = y1;
    for (std::size_t k = 1; k < active_.size(); ++k) {
        const Edge &a = edges_[active_[k - 1]], &b = edges_[active_[k]];
        double d0 = x_at(a, y0) - x_at(b, y0), d1 = x_at(a, y1) - x_at(b, y1);
        if ((d0 > 0 && d1 < 0) || (d0 < 0 && d1 > 0)) {
            double y = y0 + (y1 - y0) * (d0 / (d0 - d1));
            if (y > y0 + slack && y < y1 - slack) {
                cut = std::min(cut, y);
            }
        }
    }
    return cut;
}

void SlabCover::run(std::vector<Edge> edges, std::vector<double> ys) {
    edges_ = std::move(edges);
    std::stable_sort(edges_.begin(), edges_.end(),
                     [](const Edge &a, const Edge &b) { return a.lo.y < b.lo.y; });
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<Open> open, next;
    std::unordered_map<std::size_t, std::size_t> open_by_left;
    std::vector<double> mid(edges_.size());
    std::size_t started = 0;
    double y0 = ys.front();
    for (std::size_t k = 1; k < ys.size();) {
        std::erase_if(active_, [&](std::size_t e) { return edges_[e].hi.y <= y0; });
        for (; started < edges_.size() && edges_[started].lo.y <= y0; ++started) {
            if (edges_[started].hi.y > y0) {
                active_.push_back(started);
            }
        }
        double y1 = ys[k];
        // order along x at the slab's middle; crossings split the slab first
        for (int pass = 0;; ++pass) {
            double ym = y0 + (y1 - y0) / 2;
            for (std::size_t e : active_) {
                mid[e] = x_at(edges_[e], ym);
            }
            std::stable_sort(active_.begin(), active_.end(),
                             [&](std::size_t a, std::size_t b) { return mid[a] < mid[b]; });
            double cut = pass < 64 ? first_crossing(y0, y1) : y1;
            if (cut == y1) {
                break;
            }
            y1 = cut;
        }

        next.clear();
        int winding = 0;
        std::size_t left = 0;
        for (std::size_t e : active_) {
            bool inside = winding > 0;
            winding -= edges_[e].dir;
            if (!inside && winding > 0) {
                left = e;
            } else if (inside && winding <= 0) {
                auto it = open_by_left.find(left);
                if (it != open_by_left.end() && open[it->second].right == e) {
                    next.push_back(open[it->second]);
                    open[it->second].right = edges_.size(); // taken on
                } else {
                    next.push_back({left, e, y0});
                }
            }
        }
        for (const Open &o : open) {
            if (o.right != edges_.size()) {
                close(o, y0);
            }
        }
        open.swap(next);
        open_by_left.clear();
        for (std::size_t i = 0; i < open.size(); ++i) {
            open_by_left.emplace(open[i].left, i);
        }
        y0 = y1;
        if (y1 == ys[k]) {
            ++k;
        }
    }
    for (const Open &o : open) {
        close(o, y0);
    }
}

} // namespace

void append_slab_triangles(const Shape &rings, std::vector<Vec2> &points,
                           std::vector<std::uint32_t> &indices) {
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (const Ring &ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec2 &a = ring[i], &b = ring[(i + 1) % ring.size()];
            if (!std::isfinite(a.x) || !std::isfinite(a.y)) {
                return;
            }
            ys.push_back(a.y);
            if (a.y < b.y) {
                edges.push_back({a, b, 1});
            } else if (b.y < a.y) {
                edges.push_back({b, a, -1});
            }
        }
    }
    if (edges.empty()) {
        return;
    }
    SlabCover(points, indices).run(std::move(edges), std::move(ys));
}

} // namespace velbase::geom
