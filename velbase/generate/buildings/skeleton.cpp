// The straight skeleton of a convex ring by edge collapse events.
#include "velbase/generate/buildings/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <queue>

namespace velbase::geom {

namespace {

// Two skeleton nodes closer than this fraction of the ring's size are one node.
constexpr double kSameNode = 1e-12;
// Below this the three lines of an event meet nowhere we could use.
constexpr double kParallel = 1e-15;

// An edge line: unit inward normal and offset, so that n . p - o is the distance inside.
struct Line {
    Vec2 n;
    double o = 0;
};

struct Edge {
    std::size_t prev = 0, next = 0;
    unsigned version = 0;
    bool alive = true;
    std::vector<Vec2> up_end;   // nodes reached by its end vertex, in time order
    std::vector<Vec2> up_start; // nodes reached by its start vertex, in time order
};

struct Event {
    double t = 0;
    std::size_t edge = 0;
    unsigned version = 0;
    Vec2 at;
    // earliest first; equal times by edge, so that the skeleton does not depend on the heap
    bool operator>(const Event &o) const { return t != o.t ? t > o.t : edge > o.edge; }
};

// The point as far from all three lines.
std::optional<Vec2> equidistant(const Line &a, const Line &b, const Line &c) {
    Vec2 u = a.n - b.n, v = c.n - b.n;
    double r1 = a.o - b.o, r2 = c.o - b.o;
    double det = cross(u, v);
    if (!(std::abs(det) > kParallel)) {
        return std::nullopt;
    }
    return Vec2{(r1 * v.y - u.y * r2) / det, (u.x * r2 - v.x * r1) / det};
}

void append_node(std::vector<Vec2> &chain, Vec2 p, double tol) {
    if (chain.empty() || length(chain.back() - p) > tol) {
        chain.push_back(p);
    }
}

} // namespace

std::vector<Contour> convex_skeleton_faces(const Contour &ring) {
    std::size_t n = ring.size();
    if (n < 3) {
        return std::vector<Contour>(n);
    }
    std::vector<Line> lines(n);
    double size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = ring[i], d = ring[(i + 1) % n] - a;
        double l = std::max(length(d), 1e-300);
        Vec2 nrm{-d.y / l, d.x / l};
        lines[i] = {nrm, dot(nrm, a)};
        size = std::max({size, std::abs(a.x), std::abs(a.y), l});
    }
    double tol = kSameNode * std::max(size, 1.0);
    std::vector<Edge> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
        edges[i].prev = (i + n - 1) % n;
        edges[i].next = (i + 1) % n;
    }
    std::priority_queue<Event, std::vector<Event>, std::greater<>> queue;
    auto schedule = [&](std::size_t e) {
        const Edge &ed = edges[e];
        if (std::optional<Vec2> p = equidistant(lines[ed.prev], lines[e], lines[ed.next])) {
            double t = dot(lines[e].n, *p) - lines[e].o;
            if (std::isfinite(t)) {
                queue.push({t, e, ed.version, *p});
            }
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        schedule(i);
    }
    std::size_t count = n;
    while (count > 2 && !queue.empty()) {
        Event ev = queue.top();
        queue.pop();
        Edge &e = edges[ev.edge];
        if (!e.alive || e.version != ev.version) {
            continue; // a neighbour changed since it was scheduled
        }
        std::size_t p = e.prev, q = e.next;
        if (count == 3) {
            // the last three edges close in one node
            for (std::size_t k : {ev.edge, p, q}) {
                append_node(edges[k].up_end, ev.at, tol);
                append_node(edges[k].up_start, ev.at, tol);
            }
            break;
        }
        append_node(e.up_end, ev.at, tol);
        e.alive = false;
        append_node(edges[p].up_end, ev.at, tol);
        append_node(edges[q].up_start, ev.at, tol);
        edges[p].next = q;
        edges[q].prev = p;
        ++edges[p].version;
        ++edges[q].version;
        --count;
        schedule(p);
        schedule(q);
    }
    std::vector<Contour> faces(n);
    for (std::size_t i = 0; i < n; ++i) {
        Contour f{ring[i]};
        append_node(f, ring[(i + 1) % n], tol);
        for (Vec2 p : edges[i].up_end) {
            append_node(f, p, tol);
        }
        for (auto it = edges[i].up_start.rbegin(); it != edges[i].up_start.rend(); ++it) {
            append_node(f, *it, tol);
        }
        while (f.size() > 1 && length(f.back() - f.front()) <= tol) {
            f.pop_back();
        }
        faces[i] = std::move(f);
    }
    return faces;
}

} // namespace velbase::geom
