// Ring repairs before ear clipping: crossing slivers dropped, touching rings reworked.
//
// Index of this file:
// [SECTION] Slivers left by the boolean package
// [SECTION] Rings that touch themselves
#include "velbase/geometry/earcut_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace velbase::geom::earcut_internal {

// [SECTION] Slivers left by the boolean package

namespace {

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

} // namespace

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

// [SECTION] Rings that touch themselves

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

// A vertex within most of a step of the boolean package's 0.1 mm grid from an edge lies on it:
// where two edges run along each other, the package rounds the points of one of them to the
// grid beside the other, not onto it, and the other's ends are rounded too. A vertex a whole
// step beside an edge along an axis is the grid's next point, a corner of its own. Far out, the
// doubles' own rounding counts as well.
constexpr double kOnEdge = 9e-5;
constexpr double kOnEdgeRelative = 1e-10;

// Rounding moves both ends of an edge and the crossing point beside it, each up to half a step
// along either axis: a vertex up to this far from an edge that one of its own edges crosses
// lies on it too. The rings of one result never cross, so such a crossing is that rounding.
constexpr double kOnCrossedEdge = 1.5e-4;

// Splitting edges at the vertices on them is repeated on the pieces this many times at most.
constexpr int kOnEdgePasses = 3;

bool rework_touching(std::span<const double> coords, std::vector<RingIds> &rings) {
    auto x = [&](std::uint32_t id) { return coords[2 * id]; };
    auto y = [&](std::uint32_t id) { return coords[2 * id + 1]; };
    auto same = [&](std::uint32_t a, std::uint32_t b) { return x(a) == x(b) && y(a) == y(b); };
    std::vector<std::uint32_t> all;
    // the ring neighbours of all[k]
    std::vector<std::pair<std::uint32_t, std::uint32_t>> around;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0, scale = 0;
    for (const RingIds &r : rings) {
        for (std::size_t i = 0; i < r.ids.size(); ++i) {
            std::uint32_t id = r.ids[i];
            all.push_back(id);
            around.emplace_back(r.ids[(i + r.ids.size() - 1) % r.ids.size()],
                                r.ids[(i + 1) % r.ids.size()]);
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
    double crossed_tol = std::max(kOnCrossedEdge, kOnEdgeRelative * scale);
    // Whether the edge p-q crosses a-b, each strictly through the other.
    auto crosses = [&](std::uint32_t p, std::uint32_t q, std::uint32_t a, std::uint32_t b) {
        return sign(orient(x(a), y(a), x(b), y(b), x(p), y(p))) *
                       sign(orient(x(a), y(a), x(b), y(b), x(q), y(q))) <
                   0 &&
               sign(orient(x(p), y(p), x(q), y(q), x(a), y(a))) *
                       sign(orient(x(p), y(p), x(q), y(q), x(b), y(b))) <
                   0;
    };
    PointGrid grid;
    grid.build(x0, y0, x1, y1, static_cast<std::uint32_t>(all.size()), [&](std::uint32_t k) {
        return std::pair{x(all[k]), y(all[k])};
    });
    long long budget = kOnEdgeBudget;
    std::vector<std::pair<double, std::uint32_t>> on;
    // The vertices lying on the edge a-b into `on`, along it; false when out of budget.
    auto lying_on = [&](std::uint32_t a, std::uint32_t b) {
        double dx = x(b) - x(a), dy = y(b) - y(a), len2 = dx * dx + dy * dy;
        double len = std::sqrt(len2);
        on.clear();
        grid.visit(std::min(x(a), x(b)) - tol, std::min(y(a), y(b)) - tol,
                   std::max(x(a), x(b)) + tol, std::max(y(a), y(b)) + tol, [&](std::uint32_t k) {
                       std::uint32_t p = all[k];
                       double t = (x(p) - x(a)) * dx + (y(p) - y(a)) * dy;
                       if (!(t > 0 && t < len2) || same(p, a) || same(p, b)) {
                           return --budget > 0;
                       }
                       double off = std::abs(orient(x(a), y(a), x(b), y(b), x(p), y(p)));
                       if (off <= tol * len ||
                           (off <= crossed_tol * len && (crosses(around[k].first, p, a, b) ||
                                                         crosses(p, around[k].second, a, b)))) {
                           on.emplace_back(t, p);
                       }
                       return --budget > 0;
                   });
        std::sort(on.begin(), on.end(), [&](const auto &u, const auto &v) {
            return u.first != v.first ? u.first < v.first : u.second < v.second;
        });
        return budget > 0;
    };
    std::vector<std::uint32_t> chain, finer;
    for (RingIds &r : rings) {
        std::vector<std::uint32_t> split;
        for (std::size_t i = 0; i < r.ids.size(); ++i) {
            std::uint32_t a = r.ids[i], b = r.ids[(i + 1) % r.ids.size()];
            if (!lying_on(a, b)) {
                return false;
            }
            chain.assign(1, a);
            for (auto [t, p] : on) {
                if (!same(chain.back(), p)) {
                    chain.push_back(p);
                }
            }
            chain.push_back(b);
            // The pieces of a split edge lie on lines a little apart from it, and vertices
            // beside the edge can lie on those.
            for (int pass = 0; pass < kOnEdgePasses && chain.size() > 2; ++pass) {
                finer.assign(1, a);
                for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
                    if (!lying_on(chain[k], chain[k + 1])) {
                        return false;
                    }
                    for (const auto &[t, p] : on) {
                        std::uint32_t id = p;
                        bool listed = std::any_of(chain.begin(), chain.end(),
                                                  [&](std::uint32_t q) { return same(q, id); });
                        if (!listed && !same(finer.back(), p)) {
                            finer.push_back(p);
                        }
                    }
                    finer.push_back(chain[k + 1]);
                }
                bool grown = finer.size() > chain.size();
                chain.swap(finer);
                if (!grown) {
                    break;
                }
            }
            split.insert(split.end(), chain.begin(), chain.end() - 1);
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

} // namespace velbase::geom::earcut_internal
