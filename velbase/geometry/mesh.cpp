// The mesh primitives, caps, prisms and bucket helpers.
#include "velbase/geometry/mesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "velbase/geometry/earcut.h"
#include "velbase/geometry/slab_fill.h"
#include "velbase/geometry/threads.h"

namespace velbase::geom {

namespace {

constexpr std::array<std::string_view, surface_kind_count> kSurfaceKindNames = {
    "road",     "wall",    "footpath",     "grass", "gravel",     "edge wall",    "fence",
    "rail",     "paint",   "lane line",    "metal", "lamp light", "trunk",        "leaves",
    "concrete", "sand",    "dirt",         "brick", "plaster",    "curtain wall", "window",
    "roof",     "door",    "tunnel mouth", "water", "wood",       "fabric",       "parquet",
    "tile",     "needles", "bark",         "rock",  "flowers",
};

// A prism of fewer shapes is meshed on one thread.
constexpr std::size_t kShapesForThreads = 64;

// The bottom cap of a prism starts above this base height.
constexpr double kBottomCapAbove = 0.020000000484287739;

// A directed edge by its ends' bits: equal ends, equal keys.
using EdgeKey = std::array<std::uint64_t, 4>;

EdgeKey edge_key(const Vec2 &p, const Vec2 &q) {
    return {hash_bits(p.x), hash_bits(p.y), hash_bits(q.x), hash_bits(q.y)};
}

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey &k) const {
        std::uint64_t h = 0;
        for (std::uint64_t v : k)
            h = (h ^ v) * 0x100000001b3ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

// Every directed edge of the shapes, in tables of open slots, one for each share of the hash
// values, each sized by its own count (so never more than half full) and filled on a thread
// of its own.
class EdgeTable {
  public:
    EdgeTable(const ShapeList &shapes, unsigned threads)
        : shares_(std::bit_ceil(std::max<std::size_t>(threads, 1))), tables_(shares_) {
        parallel_for(threads, shares_, [&](std::size_t share) {
            auto each_key = [&](auto &&take) {
                for (const Shape &shape : shapes)
                    for (const Contour &ring : shape)
                        for (std::size_t i = 0; i < ring.size(); ++i) {
                            const EdgeKey key = edge_key(ring[i], ring[(i + 1) % ring.size()]);
                            const std::uint64_t h = mixed(key);
                            if ((h & (shares_ - 1)) == share)
                                take(key, h);
                        }
            };
            std::size_t count = 0;
            each_key([&](const EdgeKey &, std::uint64_t) { ++count; });
            Table &t = tables_[share];
            t.mask = std::bit_ceil(std::max<std::size_t>(2 * count + 2, 16)) - 1;
            t.keys.assign(t.mask + 1, EdgeKey{});
            t.used.assign(t.mask + 1, 0);
            each_key([&](const EdgeKey &key, std::uint64_t h) {
                std::size_t at = (h >> 16) & t.mask;
                while (t.used[at] && t.keys[at] != key)
                    at = (at + 1) & t.mask;
                t.keys[at] = key;
                t.used[at] = 1;
            });
        });
    }
    bool contains(const EdgeKey &key) const {
        const std::uint64_t h = mixed(key);
        const Table &t = tables_[h & (shares_ - 1)];
        for (std::size_t at = (h >> 16) & t.mask; t.used[at]; at = (at + 1) & t.mask)
            if (t.keys[at] == key)
                return true;
        return false;
    }

  private:
    struct Table {
        std::size_t mask = 0;
        std::vector<EdgeKey> keys;
        std::vector<char> used;
    };
    // the key's hash with its bits spread, so that round coordinates spread over the shares
    static std::uint64_t mixed(const EdgeKey &key) {
        std::uint64_t h = EdgeKeyHash{}(key);
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }
    std::size_t shares_;
    std::vector<Table> tables_;
};

Vec3f at(const Vec2 &p, float h) {
    return {static_cast<float>(p.x), h, static_cast<float>(p.y)};
}

Vec3f sub3(Vec3f a, Vec3f b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3f cross3(Vec3f a, Vec3f b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

void push_quad(MeshPart &part, Vec3f c0, Vec3f c1, Vec3f c2, Vec3f c3, Vec3f normal) {
    push_triangle(part, c0, c1, c2, normal);
    push_triangle(part, c0, c2, c3, normal);
}

// Appends the ear clipper's triangles over the rings; false when it refuses them.
bool append_triangulation(Triangulation &t, const Shape &rings) {
    FlatRings flat = flatten_rings(rings);
    auto indices = earcut(flat.coords, flat.hole_starts);
    if (!indices) {
        return false;
    }
    auto base = static_cast<std::uint32_t>(t.points.size());
    for (const Ring &ring : rings) {
        t.points.insert(t.points.end(), ring.begin(), ring.end());
    }
    for (std::uint32_t i : *indices) {
        t.indices.push_back(base + i);
    }
    return true;
}

// Whether two edges of the rings cross (touching does not count). Only small ring sets are
// looked at, pair by pair; larger ones are left to the ear clipper's own refusal.
constexpr std::size_t kCrossingCheckUpTo = 64;

bool rings_cross(const Shape &rings) {
    std::vector<std::pair<Vec2, Vec2>> edges;
    for (const Ring &ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            edges.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
        }
    }
    if (edges.size() > kCrossingCheckUpTo) {
        return false;
    }
    auto side = [](Vec2 a, Vec2 b, Vec2 c) {
        double o = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return (o > 0) - (o < 0);
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            auto [a, b] = edges[i];
            auto [c, d] = edges[j];
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) {
                return true;
            }
        }
    }
    return false;
}

// The rings as simple shapes: the outline filled by the non-zero rule, less every hole filled
// alike, so that a crossing outline keeps all it winds around and holes may overlap each other
// or reach out of the outline.
ShapeList simple_shapes(const Shape &rings) {
    // Two copies of the outline: a list of one shape would come back from the union as it is.
    Shape outline{rings.front()};
    ShapeList filled = union_shapes({outline, outline});
    ShapeList holes;
    for (std::size_t r = 1; r < rings.size(); ++r) {
        Contour hole = rings[r];
        if (signed_area(hole) < 0) {
            std::reverse(hole.begin(), hole.end());
        }
        holes.push_back({std::move(hole)});
    }
    return holes.empty() ? filled : subtract_shapes(std::move(filled), holes);
}

// Side walls of every ring, the heights at each edge end given by `heights(p)` as
// (bottom, top).
template <class Heights, class Skip>
void push_walls(MeshPart &part, const Shape &rings, Heights &&heights, Skip &&skip) {
    for (const Contour &ring : rings) {
        std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 &pi = ring[i];
            const Vec2 &pj = ring[(i + 1) % n];
            double ex = pj.x - pi.x, ey = pj.y - pi.y;
            double l = std::hypot(ex, ey);
            // the skip test sees every edge, in order
            if (skip(pi, pj) || l < 1e-9) {
                continue;
            }
            Vec3f normal{static_cast<float>(ey / l), 0.0f, static_cast<float>(-ex / l)};
            auto [bi, ti] = heights(pi);
            auto [bj, tj] = heights(pj);
            push_triangle(part, at(pi, bi), at(pj, bj), at(pj, tj), normal);
            push_triangle(part, at(pi, bi), at(pj, tj), at(pi, ti), normal);
        }
    }
}

bool usable(const Shape &oriented) {
    return !oriented.empty() && oriented.front().size() > 2;
}

void push_flat_cap(MeshPart &part, const Triangulation &t, float y) {
    for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
        push_triangle(part, at(t.points[t.indices[i]], y), at(t.points[t.indices[i + 1]], y),
                      at(t.points[t.indices[i + 2]], y), {0, 1, 0});
    }
}

} // namespace

std::string_view surface_kind_name(SurfaceKind kind) {
    auto code = static_cast<std::size_t>(kind);
    return code < kSurfaceKindNames.size() ? kSurfaceKindNames[code] : std::string_view{};
}

bool same_material_key(const MeshBucket &a, const MeshBucket &b) {
    return a.kind == b.kind && a.material == b.material;
}

void push_triangle(MeshPart &part, Vec3f p, Vec3f q, Vec3f r, Vec3f normal) {
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) {
        return; // a face without a direction would be lit as nothing
    }
    std::size_t k = part.positions.size();
    if (k > std::numeric_limits<std::uint32_t>::max() - 2) {
        return; // beyond what 32-bit indices reach
    }
    Vec3f c = cross3(sub3(q, p), sub3(r, p));
    float facing = c[0] * normal[0] + c[1] * normal[1] + c[2] * normal[2];
    if (facing < 0 || std::isnan(facing)) {
        std::swap(q, r);
    }
    bool flat = std::abs(normal[1]) >= 0.5f;
    for (const Vec3f &v : {p, q, r}) {
        part.positions.push_back(v);
        part.normals.push_back(normal);
        part.uvs.push_back(flat ? Vec2f{v[0], v[2]}
                                : Vec2f{v[2] * normal[0] - v[0] * normal[2], v[1]});
    }
    auto base = static_cast<std::uint32_t>(k);
    part.indices.insert(part.indices.end(), {base, base + 1, base + 2});
}

void push_box(MeshPart &part, Vec3f c, Vec3f half, Vec2f dir) {
    float ha = half[0], hu = half[1], hc = half[2];
    float dx = dir[0], dz = dir[1];
    // along a = (dx, 0, dz), across q = (dz, 0, -dx)
    auto corner = [&](float sa, float sq, float sy) {
        return Vec3f{c[0] + sa * ha * dx + sq * hc * dz, c[1] + sy * hu,
                     c[2] + sa * ha * dz - sq * hc * dx};
    };
    Vec3f k1t = corner(-1, 1, 1), k2t = corner(1, 1, 1), k3t = corner(1, -1, 1),
          k4t = corner(-1, -1, 1);
    Vec3f k1b = corner(-1, 1, -1), k2b = corner(1, 1, -1), k3b = corner(1, -1, -1),
          k4b = corner(-1, -1, -1);
    push_quad(part, k1t, k2t, k3t, k4t, {0, 1, 0});
    push_quad(part, k1b, k2b, k3b, k4b, {0, -1, 0});
    push_quad(part, k2b, k2t, k3t, k3b, {dx, 0, dz});
    push_quad(part, k1b, k1t, k4t, k4b, {-dx, 0, -dz});
    push_quad(part, k4b, k4t, k3t, k3b, {-dz, 0, dx});
    push_quad(part, k1b, k1t, k2t, k2b, {dz, 0, -dx});
}

void push_wall_slab(MeshPart &part, Vec2 a, Vec2 b, Vec2 side, double thickness, float bottom,
                    float top_a, float top_b) {
    float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    float ex = bx - ax, ey = by - ay;
    float len = std::sqrt(ex * ex + ey * ey);
    if (!(len >= 1e-9f)) {
        return; // no length: its end faces and top would have no direction
    }
    float dx = ex / len, dy = ey / len;
    Vec2 a2{a.x + thickness * side.x, a.y + thickness * side.y};
    Vec2 b2{b.x + thickness * side.x, b.y + thickness * side.y};
    float nx = static_cast<float>(side.x), ny = static_cast<float>(side.y);

    push_quad(part, at(a, bottom), at(b, bottom), at(b, top_b), at(a, top_a), {-nx, 0, -ny});
    push_quad(part, at(a2, bottom), at(b2, bottom), at(b2, top_b), at(a2, top_a), {nx, 0, ny});
    push_quad(part, at(a, bottom), at(a2, bottom), at(a2, top_a), at(a, top_a), {-dx, 0, -dy});
    push_quad(part, at(b, bottom), at(b2, bottom), at(b2, top_b), at(b, top_b), {dx, 0, dy});

    Vec3f u = cross3({dx, (top_b - top_a) / len, dy}, {nx, 0, ny});
    if (u[1] < 0) {
        u = {-u[0], -u[1], -u[2]};
    }
    float ul = std::max(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), 1e-9f);
    push_quad(part, at(a, top_a), at(b, top_b), at(b2, top_b), at(a2, top_a),
              {u[0] / ul, u[1] / ul, u[2] / ul});
}

void push_cylinder(MeshPart &part, Vec2 centre, float radius, float bottom, float top,
                   unsigned segments) {
    if (segments == 0) {
        return;
    }
    constexpr float kTurn = 6.2831855f;
    float cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
    auto fn = static_cast<float>(segments);
    auto ring = [&](unsigned i) {
        float theta = static_cast<float>(i) * kTurn / fn;
        return Vec2f{cx + radius * std::cos(theta), cy + radius * std::sin(theta)};
    };
    auto point = [](Vec2f p, float h) { return Vec3f{p[0], h, p[1]}; };
    for (unsigned i = 0; i < segments; ++i) {
        Vec2f pi = ring(i);
        Vec2f pj = ring(i + 1 == segments ? 0 : i + 1);
        float phi = (static_cast<float>(i) + 0.5f) * kTurn / fn;
        Vec3f side{std::cos(phi), 0, std::sin(phi)};
        push_triangle(part, point(pi, bottom), point(pj, bottom), point(pj, top), side);
        push_triangle(part, point(pi, bottom), point(pj, top), point(pi, top), side);
        push_triangle(part, point(pi, top), point(pj, top), Vec3f{cx, top, cy}, {0, 1, 0});
    }
}

void append_mesh(MeshPart &part, MeshPart &&other) {
    if (part.positions.empty() && part.normals.empty() && part.uvs.empty() &&
        part.indices.empty()) {
        part = std::move(other); // handed over, not copied into fresh pages
        other = MeshPart{};
        return;
    }
    auto k = static_cast<std::uint32_t>(part.positions.size());
    part.positions.insert(part.positions.end(), other.positions.begin(), other.positions.end());
    part.normals.insert(part.normals.end(), other.normals.begin(), other.normals.end());
    part.uvs.insert(part.uvs.end(), other.uvs.begin(), other.uvs.end());
    part.indices.reserve(part.indices.size() + other.indices.size());
    for (std::uint32_t i : other.indices) {
        part.indices.push_back(i + k);
    }
    other = MeshPart{};
}

namespace {

// Each array of a part is copied in runs of this many values at most, so that one large part
// spreads over the threads too.
constexpr std::size_t kCopyRun = std::size_t(1) << 18;

// The four arrays grown side by side: fresh pages of a large mesh cost more to fill than to copy
// into, so one thread filling them all would hold up the copies. A small mesh is grown in turn.
void resize_mesh(MeshPart &m, std::size_t positions, std::size_t normals, std::size_t uvs,
                 std::size_t indices, const ForEachIndex &for_each) {
    const ForEachIndex in_turn = [](std::size_t count,
                                    const std::function<void(std::size_t)> &body) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
    };
    const bool small = positions + normals + uvs + indices < kCopyRun;
    (small ? in_turn : for_each)(4, [&](std::size_t i) {
        switch (i) {
        case 0:
            m.positions.resize(positions);
            break;
        case 1:
            m.normals.resize(normals);
            break;
        case 2:
            m.uvs.resize(uvs);
            break;
        default:
            m.indices.resize(indices);
        }
    });
}

// The parts laid one after another, copied through `for_each` in runs; `done(k)` lets go of part
// k once the last run reading it is copied.
MeshPart join_parts(const std::vector<const MeshPart *> &parts, const ForEachIndex &for_each,
                    const std::function<void(std::size_t)> &done) {
    struct Start {
        std::size_t position = 0, normal = 0, uv = 0, index = 0;
    };
    std::vector<Start> starts(parts.size() + 1);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const MeshPart &p = *parts[k];
        starts[k + 1] = {starts[k].position + p.positions.size(),
                         starts[k].normal + p.normals.size(), starts[k].uv + p.uvs.size(),
                         starts[k].index + p.indices.size()};
    }
    MeshPart out;
    resize_mesh(out, starts.back().position, starts.back().normal, starts.back().uv,
                starts.back().index, for_each);
    // a run: part, array (0 positions, 1 normals, 2 uvs, 3 indices), first value
    struct Run {
        std::size_t part;
        int array;
        std::size_t first;
    };
    std::vector<Run> runs;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const MeshPart &p = *parts[k];
        const std::size_t sizes[4] = {p.positions.size(), p.normals.size(), p.uvs.size(),
                                      p.indices.size()};
        for (int array = 0; array < 4; ++array)
            for (std::size_t first = 0; first < sizes[array]; first += kCopyRun)
                runs.push_back({k, array, first});
    }
    std::vector<std::atomic<std::size_t>> left(parts.size());
    for (const Run &r : runs)
        left[r.part].fetch_add(1, std::memory_order_relaxed);
    for_each(runs.size(), [&](std::size_t i) {
        const Run &r = runs[i];
        const MeshPart &p = *parts[r.part];
        const Start &at = starts[r.part];
        auto copy = [&](const auto &from, auto &to, std::size_t into) {
            const std::size_t end = std::min(from.size(), r.first + kCopyRun);
            std::copy(from.begin() + static_cast<std::ptrdiff_t>(r.first),
                      from.begin() + static_cast<std::ptrdiff_t>(end),
                      to.begin() + static_cast<std::ptrdiff_t>(into + r.first));
        };
        switch (r.array) {
        case 0:
            copy(p.positions, out.positions, at.position);
            break;
        case 1:
            copy(p.normals, out.normals, at.normal);
            break;
        case 2:
            copy(p.uvs, out.uvs, at.uv);
            break;
        default: {
            const auto base = static_cast<std::uint32_t>(at.position);
            const std::size_t end = std::min(p.indices.size(), r.first + kCopyRun);
            std::transform(p.indices.begin() + static_cast<std::ptrdiff_t>(r.first),
                           p.indices.begin() + static_cast<std::ptrdiff_t>(end),
                           out.indices.begin() + static_cast<std::ptrdiff_t>(at.index + r.first),
                           [base](std::uint32_t v) { return v + base; });
        }
        }
        if (left[r.part].fetch_sub(1, std::memory_order_acq_rel) == 1)
            done(r.part);
    });
    return out;
}

} // namespace

MeshPart join_mesh_parts(std::vector<MeshPart> parts, const ForEachIndex &for_each) {
    std::vector<const MeshPart *> at;
    at.reserve(parts.size());
    for (const MeshPart &p : parts)
        at.push_back(&p);
    // each part let go of on the thread that copied the last of it
    return join_parts(at, for_each, [&](std::size_t k) { parts[k] = MeshPart{}; });
}

MeshPart join_mesh_copies(const std::vector<const MeshPart *> &parts,
                          const ForEachIndex &for_each) {
    return join_parts(parts, for_each, [](std::size_t) {});
}

MeshBucket bucket_like(const MeshBucket &b) {
    MeshBucket out;
    out.material = b.material;
    out.height = b.height;
    out.fit = b.fit;
    out.kind = b.kind;
    return out;
}

bool spans_cleanly(const MeshPart &m) {
    const std::size_t n = m.positions.size();
    return (m.normals.empty() || m.normals.size() == n) && (m.uvs.empty() || m.uvs.size() == n);
}

namespace {

template <class T>
void append_slice(std::vector<T> &to, const std::vector<T> &from, const MeshSpan &span) {
    if (!from.empty())
        to.insert(to.end(), from.begin() + span.first_vertex,
                  from.begin() + span.first_vertex + span.vertices);
}

template <class T>
bool is_slice(const std::vector<T> &m, const std::vector<T> &from, const MeshSpan &span) {
    if (from.empty())
        return m.empty();
    return m.size() == span.vertices &&
           std::equal(m.begin(), m.end(), from.begin() + span.first_vertex);
}

} // namespace

void append_mesh_span(MeshPart &to, const MeshPart &from, const MeshSpan &span) {
    const auto base = static_cast<std::uint32_t>(to.positions.size());
    const auto first = static_cast<std::uint32_t>(span.first_vertex);
    append_slice(to.positions, from.positions, span);
    append_slice(to.normals, from.normals, span);
    append_slice(to.uvs, from.uvs, span);
    to.indices.reserve(to.indices.size() + span.indices);
    for (std::size_t i = span.first_index; i < span.first_index + span.indices; ++i)
        to.indices.push_back(base + from.indices[i] - first);
}

bool is_mesh_span(const MeshPart &m, const MeshPart &from, const MeshSpan &span) {
    if (!is_slice(m.positions, from.positions, span) || !is_slice(m.normals, from.normals, span) ||
        !is_slice(m.uvs, from.uvs, span) || m.indices.size() != span.indices)
        return false;
    const auto first = static_cast<std::uint32_t>(span.first_vertex);
    for (std::size_t i = 0; i < span.indices; ++i)
        if (m.indices[i] != from.indices[span.first_index + i] - first)
            return false;
    return true;
}

void flip_winding_from(MeshPart &part, std::size_t first) {
    std::size_t n = part.positions.size();
    for (std::size_t v = first; v + 2 < n; v += 3) {
        std::swap(part.positions[v + 1], part.positions[v + 2]);
        std::swap(part.normals[v + 1], part.normals[v + 2]);
        std::swap(part.uvs[v + 1], part.uvs[v + 2]);
    }
    for (std::size_t v = first; v < n; ++v) {
        for (float &c : part.normals[v]) {
            c = -c;
        }
    }
}

Triangulation triangulate(const Shape &rings) {
    Triangulation t;
    if (rings.empty()) {
        return t;
    }
    if (!rings_cross(rings) && append_triangulation(t, rings)) {
        if (t.indices.size() < 3) {
            t.indices.clear();
        }
        return t;
    }
    t = {};
    for (const Shape &shape : simple_shapes(rings)) {
        if (!append_triangulation(t, shape)) {
            append_slab_triangles(shape, t.points, t.indices);
        }
    }
    return t;
}

void cap_polygon(MeshPart &part, const Shape &rings, float y) {
    push_flat_cap(part, triangulate(rings), y);
}

void cap_polygon_on_field(MeshPart &part, const Shape &rings, const HeightFn &height) {
    Triangulation t = triangulate(rings);
    auto vertex = [&](std::uint32_t i) {
        const Vec2 &p = t.points[i];
        return at(p, static_cast<float>(height(p.x, p.y)));
    };
    for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
        Vec3f vi = vertex(t.indices[i]), vj = vertex(t.indices[i + 1]),
              vk = vertex(t.indices[i + 2]);
        Vec3f c = cross3(sub3(vj, vi), sub3(vk, vi));
        double len = std::sqrt(static_cast<double>(c[0]) * c[0] + static_cast<double>(c[1]) * c[1] +
                               static_cast<double>(c[2]) * c[2]);
        if (!(len >= 1e-12)) {
            continue;
        }
        double s = c[1] < 0 ? -1 / len : 1 / len;
        push_triangle(part, vi, vj, vk,
                      {static_cast<float>(c[0] * s), static_cast<float>(c[1] * s),
                       static_cast<float>(c[2] * s)});
    }
}

Shape fix_orientation(const Shape &shape) {
    Shape out = shape;
    for (std::size_t r = 0; r < out.size(); ++r) {
        double s = signed_area(out[r]);
        if (out[r].size() >= 2 && ((r == 0 && !(s > 0)) || (r > 0 && s > 0))) {
            std::reverse(out[r].begin(), out[r].end());
        }
    }
    return out;
}

namespace {

// A ring of this many corners at most is checked for being convex.
constexpr std::size_t kFanCorners = 8;

// A strictly convex ring alone, fanned from its first corner: the cap the ear cutter would
// give, without its cost, which the many small shapes of the markings feel. False, with
// nothing added, for any other shape.
bool push_convex_fan(MeshPart &part, const Shape &shape, float y) {
    if (shape.size() != 1)
        return false;
    const Ring &r = shape.front();
    const std::size_t n = r.size();
    if (n < 3 || n > kFanCorners)
        return false;
    double sense = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = r[i], b = r[(i + 1) % n];
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n)
                continue;
            const double c = cross(b - a, r[j] - a);
            if (!(c != 0) || (sense != 0 && (c > 0) != (sense > 0)))
                return false; // a corner on an edge's line, behind it, or not a number
            sense = c;
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i)
        push_triangle(part, at(r[0], y), at(r[i], y), at(r[i + 1], y), {0, 1, 0});
    return true;
}

} // namespace

MeshPart flat_caps(const ShapeList &shapes, double y) {
    MeshPart part;
    for (const Shape &shape : shapes) {
        if (push_convex_fan(part, shape, static_cast<float>(y)))
            continue;
        Shape oriented = fix_orientation(shape);
        if (usable(oriented)) {
            cap_polygon(part, oriented, static_cast<float>(y));
        }
    }
    return part;
}

MeshPart field_caps(const ShapeList &shapes, const HeightFn &height) {
    MeshPart part;
    for (const Shape &shape : shapes) {
        Shape oriented = fix_orientation(shape);
        if (usable(oriented)) {
            cap_polygon_on_field(part, oriented, height);
        }
    }
    return part;
}

namespace {

// The cap and walls of one oriented shape of a prism, no wall on an edge flagged open.
void push_prism_piece(MeshPart &part, const Shape &oriented, const std::vector<char> &open,
                      double base, float base_f, float top_f) {
    // both caps share one triangulation
    Triangulation t = triangulate(oriented);
    push_flat_cap(part, t, top_f);
    if (base > kBottomCapAbove) {
        std::size_t k = part.positions.size();
        push_flat_cap(part, t, base_f);
        flip_winding_from(part, k);
    }
    std::size_t edge = 0;
    push_walls(
        part, oriented,
        [&](const Vec2 &) {
            return std::pair<float, float>{base_f, top_f};
        },
        [&](const Vec2 &, const Vec2 &) { return !open.empty() && open[edge++]; });
}

} // namespace

struct PrismMemo::Kept {
    // where one shape's triangles lie in the mesh the last prism made
    struct Range {
        std::size_t vertex = 0, vertices = 0, index = 0, indices = 0;
    };
    struct Entry {
        Shape shape;
        std::vector<char> open;
        double base, top;
        Range range;
        std::uint64_t used;
    };
    std::unordered_multimap<std::uint64_t, Entry> entries;
    std::shared_ptr<const MeshPart> last; // the mesh the entries' ranges lie in
    std::uint64_t sweep = 0;
};

PrismMemo::PrismMemo() : kept_(std::make_unique<Kept>()) {}
PrismMemo::~PrismMemo() = default;
PrismMemo::PrismMemo(PrismMemo &&) noexcept = default;
PrismMemo &PrismMemo::operator=(PrismMemo &&) noexcept = default;

void PrismMemo::sweep() {
    Kept &k = *kept_;
    std::erase_if(k.entries, [&](const auto &e) { return e.second.used != k.sweep; });
    ++k.sweep;
}

void PrismMemo::hold(std::shared_ptr<const MeshPart> mesh) {
    kept_->last = std::move(mesh);
}

std::size_t PrismMemo::bytes() const {
    std::size_t n = 0;
    for (const auto &[h, e] : kept_->entries) {
        for (const Ring &r : e.shape)
            n += r.size() * sizeof(Vec2);
        n += e.open.size() + sizeof(e);
    }
    return n;
}

MeshPart prism_mesh(const ShapeList &shapes, double base, double top, SharedEdges shared,
                    PrismMemo *memo, unsigned threads) {
    // fmax takes the number when one side is not one
    double lifted = std::fmax(top, base + 0.01);
    float top_f = static_cast<float>(lifted), base_f = static_cast<float>(base);
    const std::size_t n = shapes.size();
    // a few shapes are not worth the threads
    if (n < kShapesForThreads)
        threads = 1;
    // runs of shapes of about equal size, each meshed on its own and joined in order: every
    // shape's triangles are its own, so the mesh is the same on any number of threads
    const std::vector<std::size_t> runs =
        even_runs(n, 4 * std::size_t(std::max(threads, 1u)), [&](std::size_t i) {
            std::size_t points = 1;
            for (const Contour &ring : shapes[i])
                points += ring.size();
            return points;
        });
    auto each_run = [&](const std::function<void(std::size_t, std::size_t)> &body) {
        parallel_for(threads, runs.size() - 1, [&](std::size_t r) { body(runs[r], runs[r + 1]); });
    };
    ShapeList all_oriented(n);
    std::vector<char> ok(n, 0);
    each_run([&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            all_oriented[i] = fix_orientation(shapes[i]);
            ok[i] = usable(all_oriented[i]);
        }
    });
    // an edge walked both ways lies between two pieces of one surface: no wall there
    std::vector<std::vector<char>> open(n);
    if (shared == SharedEdges::Open) {
        const EdgeTable edges(all_oriented, threads);
        each_run([&](std::size_t from, std::size_t to) {
            for (std::size_t s = from; s < to; ++s) {
                if (!ok[s])
                    continue;
                for (const Contour &ring : all_oriented[s])
                    for (std::size_t i = 0; i < ring.size(); ++i)
                        open[s].push_back(
                            edges.contains(edge_key(ring[(i + 1) % ring.size()], ring[i])) ? 1 : 0);
            }
        });
    }
    PrismMemo::Kept *k = memo ? memo->kept_.get() : nullptr;
    // what the last prism made lies in the mesh it handed over, or nowhere
    const std::shared_ptr<const MeshPart> last = k ? std::move(k->last) : nullptr;
    if (k && !last)
        k->entries.clear();
    using Entry = PrismMemo::Kept::Entry;
    using Range = PrismMemo::Kept::Range;
    // per shape: its memo entry, and where its triangles lay in the last mesh when they are
    // taken from there
    std::vector<Entry *> entry(n, nullptr);
    std::vector<std::uint64_t> hashes(n, 0);
    std::vector<std::optional<Range>> reuse(n);
    if (k) {
        auto find = [&](std::size_t s) -> Entry * {
            auto [first, end] = k->entries.equal_range(hashes[s]);
            for (auto it = first; it != end; ++it)
                if (it->second.base == base && it->second.top == top &&
                    it->second.open == open[s] && it->second.shape == all_oriented[s])
                    return &it->second;
            return nullptr;
        };
        each_run([&](std::size_t from, std::size_t to) {
            for (std::size_t s = from; s < to; ++s) {
                if (!ok[s])
                    continue;
                std::uint64_t h = hash_bits(base);
                hash_mix(h, hash_bits(top));
                hash_shape(h, all_oriented[s]);
                for (char c : open[s])
                    hash_mix(h, static_cast<std::uint64_t>(c));
                hashes[s] = h;
                entry[s] = find(s);
            }
        });
        // in shape order, as one pass would: a shape met twice in one prism is meshed again
        // and its range moves to the later one
        for (std::size_t s = 0; s < n; ++s) {
            if (!ok[s])
                continue;
            if (!entry[s])
                entry[s] = find(s); // filed just now for an equal shape before it
            if (entry[s] && entry[s]->used != k->sweep)
                reuse[s] = entry[s]->range;
            if (!entry[s])
                entry[s] = &k->entries
                                .emplace(hashes[s],
                                         Entry{all_oriented[s], open[s], base, top, {}, k->sweep})
                                ->second;
            entry[s]->used = k->sweep;
        }
    }
    // the shapes not taken from the last mesh are meshed run by run; then each shape's triangles
    // are copied once, on the threads, to where they lie in the joined mesh
    std::vector<MeshPart> fresh(runs.size() - 1);
    std::vector<Range> from(n); // in the last mesh, or in its run's fresh part
    parallel_for(threads, fresh.size(), [&](std::size_t r) {
        MeshPart &part = fresh[r];
        for (std::size_t s = runs[r]; s < runs[r + 1]; ++s) {
            if (!ok[s])
                continue;
            if (reuse[s]) {
                from[s] = *reuse[s];
                continue;
            }
            const std::size_t vertex = part.positions.size(), index = part.indices.size();
            push_prism_piece(part, all_oriented[s], open[s], base, base_f, top_f);
            from[s] = {vertex, part.positions.size() - vertex, index, part.indices.size() - index};
        }
    });
    std::vector<Range> ranges(n);
    std::size_t vertices = 0, indices = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (!ok[s])
            continue;
        ranges[s] = {vertices, from[s].vertices, indices, from[s].indices};
        vertices += from[s].vertices;
        indices += from[s].indices;
    }
    MeshPart part;
    if (fresh.size() == 1 &&
        std::none_of(reuse.begin(), reuse.end(),
                     [](const std::optional<Range> &r) { return r.has_value(); })) {
        part = std::move(fresh.front()); // laid out as the join would lay it
    } else {
        resize_mesh(part, vertices, vertices, vertices, indices, for_each_on(threads));
        parallel_for(threads, fresh.size(), [&](std::size_t r) {
            for (std::size_t s = runs[r]; s < runs[r + 1]; ++s) {
                if (!ok[s])
                    continue;
                const MeshPart &src = reuse[s] ? *last : fresh[r];
                const Range &f = from[s], &to = ranges[s];
                const auto at = static_cast<std::ptrdiff_t>(f.vertex),
                           count = static_cast<std::ptrdiff_t>(f.vertices),
                           dest = static_cast<std::ptrdiff_t>(to.vertex);
                std::copy(src.positions.begin() + at, src.positions.begin() + at + count,
                          part.positions.begin() + dest);
                std::copy(src.normals.begin() + at, src.normals.begin() + at + count,
                          part.normals.begin() + dest);
                std::copy(src.uvs.begin() + at, src.uvs.begin() + at + count,
                          part.uvs.begin() + dest);
                const auto shift = static_cast<std::uint32_t>(to.vertex - f.vertex);
                std::transform(src.indices.begin() + static_cast<std::ptrdiff_t>(f.index),
                               src.indices.begin() +
                                   static_cast<std::ptrdiff_t>(f.index + f.indices),
                               part.indices.begin() + static_cast<std::ptrdiff_t>(to.index),
                               [shift](std::uint32_t i) { return i + shift; });
            }
        });
    }
    if (k)
        for (std::size_t s = 0; s < n; ++s)
            if (ok[s])
                entry[s]->range = ranges[s];
    return part;
}

MeshPart solid_between_fields(const ShapeList &shapes, const HeightFn &top,
                              const HeightFn &bottom) {
    MeshPart part;
    for (const Shape &shape : shapes) {
        Shape oriented = fix_orientation(shape);
        if (!usable(oriented)) {
            continue;
        }
        cap_polygon_on_field(part, oriented, top);
        std::size_t k = part.positions.size();
        cap_polygon_on_field(part, oriented, bottom);
        flip_winding_from(part, k);
        push_walls(
            part, oriented,
            [&](const Vec2 &p) {
                double b = bottom(p.x, p.y);
                double t = std::fmax(top(p.x, p.y), b + 0.01);
                return std::pair<float, float>{static_cast<float>(b), static_cast<float>(t)};
            },
            [](const Vec2 &, const Vec2 &) { return false; });
    }
    return part;
}

std::vector<MeshBucket> kind_parts_to_buckets(std::vector<std::pair<SurfaceKind, MeshPart>> pairs) {
    std::vector<MeshBucket> buckets;
    for (auto &[kind, part] : pairs) {
        if (part.indices.empty()) {
            continue;
        }
        MeshBucket bucket;
        bucket.mesh = std::move(part);
        bucket.kind = kind;
        buckets.push_back(std::move(bucket));
    }
    return buckets;
}

MeshBucket merge_into_bucket(SurfaceKind kind, std::optional<MaterialId> material,
                             std::vector<MeshPart> parts) {
    MeshBucket bucket;
    bucket.kind = kind;
    bucket.material = material;
    for (MeshPart &part : parts) {
        append_mesh(bucket.mesh, std::move(part));
    }
    return bucket;
}

// [SECTION] Guarded faces

namespace {

bool finite3(const Vec3f &v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

void push_face_triangle(MeshPart &part, Vec3f p, Vec3f q, Vec3f r, Vec3f normal) {
    if (!finite3(p) || !finite3(q) || !finite3(r) || !finite3(normal)) {
        return;
    }
    float nl = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(nl > 1e-9f)) {
        return;
    }
    Vec3f n{normal[0] / nl, normal[1] / nl, normal[2] / nl};
    // a sliver that rounds to a line in 32-bit floats would have no face to light
    Vec3f e1{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    Vec3f c{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
            e1[0] * e2[1] - e1[1] * e2[0]};
    float area2 = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(area2 > 1e-12f) || !std::isfinite(area2)) {
        return;
    }
    push_triangle(part, p, q, r, n);
}

void push_face_quad(MeshPart &part, Vec3f c0, Vec3f c1, Vec3f c2, Vec3f c3, Vec3f normal) {
    push_face_triangle(part, c0, c1, c2, normal);
    push_face_triangle(part, c0, c2, c3, normal);
}

namespace {

bool unit_normal(Vec3f &n) {
    float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(l > 1e-9f) || !std::isfinite(l)) {
        return false;
    }
    if (std::abs(l - 1) > 1e-6f) {
        n = {n[0] / l, n[1] / l, n[2] / l};
    }
    return true;
}

// Positions finite and an area to light.
bool sound_triangle(const MeshPart &m, std::size_t i) {
    std::uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    std::size_t n = m.positions.size();
    if (a >= n || b >= n || c >= n) {
        return false;
    }
    const Vec3f &p = m.positions[a], &q = m.positions[b], &r = m.positions[c];
    if (!finite3(p) || !finite3(q) || !finite3(r)) {
        return false;
    }
    Vec3f e1{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    Vec3f x{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
            e1[0] * e2[1] - e1[1] * e2[0]};
    float area2 = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    return area2 > 1e-12f && std::isfinite(area2);
}

// Room for `more` elements, growing geometrically so that many small appends stay linear.
template <class T> void make_room(std::vector<T> &v, std::size_t more) {
    if (v.size() + more > v.capacity()) {
        v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    }
}

} // namespace

void append_sound(MeshPart &part, MeshPart &&other) {
    constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
    std::size_t with_normal = std::min(other.normals.size(), other.positions.size());
    for (std::size_t v = 0; v < with_normal; ++v) {
        unit_normal(other.normals[v]);
    }
    // a unit normal stays as it is, so testing one again only tells whether it is one
    auto corner_ok = [&](std::uint32_t v) {
        return v < with_normal && unit_normal(other.normals[v]);
    };
    // mostly every triangle is sound, and all is copied at once
    bool all = other.indices.size() % 3 == 0;
    for (std::size_t t = 0; all && t < other.indices.size() / 3; ++t) {
        const std::uint32_t *c = &other.indices[3 * t];
        all = sound_triangle(other, 3 * t) && corner_ok(c[0]) && corner_ok(c[1]) && corner_ok(c[2]);
    }
    if (all && part.positions.empty() && part.normals.empty() && part.uvs.empty() &&
        part.indices.empty()) {
        part = std::move(other); // a large part is handed over, not copied into fresh pages
        other = {};
        return;
    }
    make_room(part.positions, other.positions.size());
    make_room(part.normals, other.normals.size());
    make_room(part.uvs, other.uvs.size());
    make_room(part.indices, other.indices.size());
    if (all) {
        auto base = static_cast<std::uint32_t>(part.positions.size());
        part.positions.insert(part.positions.end(), other.positions.begin(), other.positions.end());
        part.normals.insert(part.normals.end(), other.normals.begin(), other.normals.end());
        part.uvs.insert(part.uvs.end(), other.uvs.begin(), other.uvs.end());
        for (std::uint32_t i : other.indices) {
            part.indices.push_back(base + i);
        }
        other = {};
        return;
    }
    std::vector<std::uint32_t> moved(other.positions.size(), kUnset);
    for (std::size_t t = 0; t < other.indices.size() / 3; ++t) {
        const std::uint32_t *c = &other.indices[3 * t];
        if (!sound_triangle(other, 3 * t) || !corner_ok(c[0]) || !corner_ok(c[1]) ||
            !corner_ok(c[2])) {
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint32_t v = other.indices[3 * t + k];
            if (moved[v] == kUnset) {
                moved[v] = static_cast<std::uint32_t>(part.positions.size());
                part.positions.push_back(other.positions[v]);
                part.normals.push_back(other.normals[v]);
                part.uvs.push_back(other.uvs[v]);
            }
            part.indices.push_back(moved[v]);
        }
    }
    other = {};
}

} // namespace velbase::geom
