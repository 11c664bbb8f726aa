// The plane types every layer shares (points, rings, shapes, the stroke joins and the material
// key) and the few point operations that the geometry and the document code both need.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velbase {

// A plan point in metres.
struct Vec2 {
    double x = 0;
    double y = 0;
    bool operator==(const Vec2 &) const = default;
};

// A ring of plan points; a shape is an outline ring followed by hole rings.
using Ring = std::vector<Vec2>;
using Shape = std::vector<Ring>;

// How a stroke turns at an inner point of a line.
enum class Join : std::uint8_t { Round, Miter, Bevel };

// Material ids key both the document's records and the mesh buckets.
using MaterialId = std::uint32_t;

constexpr Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
constexpr double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(Vec2 v) {
    return std::hypot(v.x, v.y);
}
inline double distance(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
constexpr Vec2 operator*(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}

// A plan box, empty until a point is added. A NaN coordinate of a point added is passed over; a
// box with a NaN corner overlaps and contains nothing.
struct PlaneBox {
    Vec2 lo{HUGE_VAL, HUGE_VAL};
    Vec2 hi{-HUGE_VAL, -HUGE_VAL};

    void add(Vec2 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    void add(const Ring &ring) {
        for (Vec2 p : ring)
            add(p);
    }
    void add(const PlaneBox &o) {
        lo = {std::min(lo.x, o.lo.x), std::min(lo.y, o.lo.y)};
        hi = {std::max(hi.x, o.hi.x), std::max(hi.y, o.hi.y)};
    }
    // Grown by `d` on every side.
    PlaneBox widened(double d) const { return {{lo.x - d, lo.y - d}, {hi.x + d, hi.y + d}}; }
    // Closed on every side: boxes that only touch overlap.
    bool overlaps(const PlaneBox &o) const {
        return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y;
    }
    bool contains(const PlaneBox &o) const {
        return lo.x <= o.lo.x && o.hi.x <= hi.x && lo.y <= o.lo.y && o.hi.y <= hi.y;
    }
    bool operator==(const PlaneBox &) const = default;
};

// Boxes in order along x, so that whether any meets a box is found among the few that can reach
// it: the answer of trying every one. A box with a NaN side meets nothing and is left out.
class BoxSet {
  public:
    explicit BoxSet(std::vector<PlaneBox> boxes);
    bool meets(const PlaneBox &b) const;

  private:
    std::vector<PlaneBox> boxes_;
    double widest_ = 0;
};

// The nearest point of a segment to a point: its distance and the clamped parameter along
// the segment.
struct SegmentProjection {
    double dist = 0;
    double t = 0;
};
SegmentProjection project_onto_segment(Vec2 p, Vec2 a, Vec2 b);

// Even-odd crossing rule over every edge of the ring, the closing one included. `xy` maps a
// ring element to its (x, y) as doubles, so integer rings share the rule.
template <class R, class XY> bool inside_even_odd(const R &ring, double px, double py, XY xy) {
    bool in = false;
    if (ring.empty())
        return false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        auto [ax, ay] = xy(ring[j]);
        auto [bx, by] = xy(ring[i]);
        if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay))
            in = !in;
    }
    return in;
}

inline bool inside_even_odd(const Ring &ring, Vec2 p) {
    return inside_even_odd(ring, p.x, p.y, [](const Vec2 &q) { return std::pair{q.x, q.y}; });
}

// Even-odd over every ring of the shape, so a point in a hole is outside.
inline bool inside_shape_even_odd(const Shape &shape, Vec2 p) {
    bool in = false;
    for (const Ring &ring : shape)
        in ^= inside_even_odd(ring, p);
    return in;
}

// Whether a point lies in any of the shapes by the even-odd rule of each shape's rings (as
// inside_shape_even_odd, and only within a shape's box), with their edges filed in bands across
// y once there are many, so that a point counts the crossings of the edges beside it alone: a
// street network's footprint is one shape the size of the map. Refers to the shapes.
class EvenOddCover {
  public:
    explicit EvenOddCover(const std::vector<Shape> &shapes);
    bool covers(Vec2 p) const;

  private:
    struct Edge {
        Vec2 a, b;
        std::uint32_t shape;
    };
    bool within(std::size_t i, Vec2 p) const;
    std::size_t band_of(double y) const;
    const std::vector<Shape> &shapes_;
    std::vector<PlaneBox> bounds_;
    double lo_ = 0, height_ = 1;
    std::size_t bands_ = 1;
    std::vector<std::uint32_t> starts_; // empty: no bands, each shape tried in its box
    std::vector<Edge> edges_;
};

// The sum of the path's segment lengths.
inline double path_length(const std::vector<Vec2> &path) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        sum += distance(path[i], path[i + 1]);
    return sum;
}

// Mixes v into the hash h.
inline void hash_mix(std::uint64_t &h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

// A double's bits to hash: hashes agree wherever the exact comparison does, 0 and -0 alike.
inline std::uint64_t hash_bits(double v) {
    return v == 0 ? 0 : std::bit_cast<std::uint64_t>(v);
}

// Mixes every ring and point of the shape into h.
inline void hash_shape(std::uint64_t &h, const Shape &shape) {
    hash_mix(h, shape.size());
    for (const Ring &r : shape) {
        hash_mix(h, r.size());
        for (Vec2 p : r) {
            hash_mix(h, hash_bits(p.x));
            hash_mix(h, hash_bits(p.y));
        }
    }
}

} // namespace velbase
