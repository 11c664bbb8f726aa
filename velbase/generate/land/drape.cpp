// The grid split and draping of buckets on the surface grids.
#include "velbase/generate/land/drape.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace velbase::geom {
namespace {

constexpr double kOnLine = 1e-7; // a vertex this close to a grid line lies on it
// A polygon reaching across more grid lines than this is emitted whole when it would be cut
// into more than kMaxBits: a triangle kilometres long and wide would otherwise be cut into
// millions of bits, while a long road's thin triangle is cut into a few per metre.
constexpr double kMaxLinesCrossed = 4096;
constexpr double kMaxBits = 1 << 20;
constexpr double kSlopeProbe = 2.0; // the slope is read 2 m to either side
constexpr float kLyingFace = 0.5f;  // normals at least this upright belong to lying faces
constexpr float kLeastNormal = 1e-6f;

struct Vertex {
    double p[3];
    Vec2f uv;
    Vec3f n;
};
using Polygon = std::vector<Vertex>;

enum class Measure { X, Z, Diagonal };

double measure(const Vertex &v, Measure m, double step) {
    switch (m) {
    case Measure::X:
        return v.p[0] / step;
    case Measure::Z:
        return v.p[2] / step;
    case Measure::Diagonal:
        return (v.p[0] - v.p[2]) / step;
    }
    return 0;
}

// The first in the order (x, then z): interpolating from it makes both triangles of an edge
// cut it at the very same point.
bool comes_first(const Vertex &a, const Vertex &b) {
    return a.p[0] < b.p[0] || (a.p[0] == b.p[0] && a.p[2] < b.p[2]);
}

Vec3f unit_or(Vec3f n, Vec3f fallback) {
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len >= kLeastNormal))
        return fallback;
    return {n[0] / len, n[1] / len, n[2] / len};
}

Vertex interpolate(const Vertex &first, const Vertex &other, double f) {
    Vertex v;
    for (int i = 0; i < 3; ++i)
        v.p[i] = first.p[i] + f * (other.p[i] - first.p[i]);
    auto ff = static_cast<float>(f);
    for (int i = 0; i < 2; ++i)
        v.uv[i] = first.uv[i] + ff * (other.uv[i] - first.uv[i]);
    if (first.n == other.n) {
        v.n = first.n;
    } else {
        // a blend of two directions is shorter than either: exported normals must be unit
        Vec3f n;
        for (int i = 0; i < 3; ++i)
            n[i] = first.n[i] + ff * (other.n[i] - first.n[i]);
        v.n = unit_or(n, first.n);
    }
    return v;
}

void split(const Polygon &poly, Measure m, double step, double k, std::vector<Polygon> &stack) {
    Polygon low, high;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vertex &a = poly[i], &b = poly[(i + 1) % poly.size()];
        double d = measure(a, m, step) - k, d2 = measure(b, m, step) - k;
        if (d <= kOnLine)
            low.push_back(a);
        if (d >= -kOnLine)
            high.push_back(a);
        if ((d < -kOnLine && d2 > kOnLine) || (d > kOnLine && d2 < -kOnLine)) {
            const Vertex &first = comes_first(b, a) ? b : a;
            const Vertex &other = &first == &a ? b : a;
            double tf = measure(first, m, step), to = measure(other, m, step);
            Vertex cut = interpolate(first, other, (k - tf) / (to - tf));
            low.push_back(cut);
            high.push_back(cut);
        }
    }
    if (low.size() > 2)
        stack.push_back(std::move(low));
    if (high.size() > 2)
        stack.push_back(std::move(high));
}

// About how many bits the cut makes of the polygon: four a cell it covers, three a cell its
// outline passes through.
double bits_of(const Polygon &poly, double step) {
    double area = 0, around = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vertex &a = poly[i], &b = poly[(i + 1) % poly.size()];
        area += a.p[0] * b.p[2] - b.p[0] * a.p[2];
        around += std::hypot(b.p[0] - a.p[0], b.p[2] - a.p[2]);
    }
    return 4 * std::abs(area / 2) / (step * step) + 3 * around / step;
}

// Splits the polygon at its first grid line, or gives false when it lies on one facet.
bool split_once(const Polygon &poly, double step, std::vector<Polygon> &stack) {
    bool few_bits = false, counted = false;
    for (Measure m : {Measure::X, Measure::Z, Measure::Diagonal}) {
        double lo = measure(poly[0], m, step), hi = lo;
        for (const Vertex &v : poly) {
            lo = std::min(lo, measure(v, m, step));
            hi = std::max(hi, measure(v, m, step));
        }
        if (!(hi - lo <= kMaxLinesCrossed)) {
            if (!counted) {
                few_bits = bits_of(poly, step) <= kMaxBits; // false for NaN
                counted = true;
            }
            if (!few_bits)
                return false;
        }
        double k = std::floor(lo + kOnLine) + 1;
        if (hi - kOnLine > k) {
            split(poly, m, step, k, stack);
            return true;
        }
    }
    return false;
}

} // namespace

void split_at_grid(MeshBucket &bucket, double step) {
    bucket.mesh = split_triangles_at_grid(bucket.mesh, 0, bucket.mesh.indices.size() / 3, step);
}

MeshPart split_triangles_at_grid(const MeshPart &in, std::size_t first, std::size_t last,
                                 double step) {
    MeshPart out;
    std::vector<Polygon> stack;
    auto vertex = [&](std::uint32_t i) {
        Vertex v{{in.positions[i][0], in.positions[i][1], in.positions[i][2]},
                 i < in.uvs.size() ? in.uvs[i] : Vec2f{0, 0},
                 in.normals[i]};
        return v;
    };
    for (std::size_t t = 3 * first; t < 3 * last && t + 2 < in.indices.size(); t += 3) {
        stack.push_back(
            {vertex(in.indices[t]), vertex(in.indices[t + 1]), vertex(in.indices[t + 2])});
        while (!stack.empty()) {
            Polygon poly = std::move(stack.back());
            stack.pop_back();
            if (split_once(poly, step, stack))
                continue;
            auto base = static_cast<std::uint32_t>(out.positions.size());
            for (const Vertex &v : poly) {
                out.positions.push_back({static_cast<float>(v.p[0]), static_cast<float>(v.p[1]),
                                         static_cast<float>(v.p[2])});
                out.uvs.push_back(v.uv);
                out.normals.push_back(v.n);
            }
            for (std::uint32_t i = 1; i + 1 < poly.size(); ++i)
                out.indices.insert(out.indices.end(), {base, base + i, base + i + 1});
        }
    }
    return out;
}

void drape_on_ground(MeshBucket &bucket, const ChunkGrids &grids) {
    drape_vertices(bucket.mesh, 0, bucket.mesh.positions.size(), grids);
}

void drape_vertices(MeshPart &m, std::size_t first, std::size_t last, const ChunkGrids &grids) {
    const std::size_t n = std::min({last, m.positions.size(), m.normals.size()});
    GridSampler grid(grids);
    for (std::size_t i = first; i < n; ++i) {
        Vec3f &p = m.positions[i];
        double x = p[0], z = p[2];
        p[1] += static_cast<float>(grid.at(x, z));
        Vec3f &nv = m.normals[i];
        if (!(std::abs(nv[1]) >= kLyingFace))
            continue; // walls keep their normals
        double dx = (grid.at(x + kSlopeProbe, z) - grid.at(x - kSlopeProbe, z)) * 0.25;
        double dz = (grid.at(x, z + kSlopeProbe) - grid.at(x, z - kSlopeProbe)) * 0.25;
        double sign = nv[1] < 0 ? -1.0 : 1.0; // a downward face stays downward
        double len = std::sqrt(dx * dx + dz * dz + 1);
        nv = {static_cast<float>(sign * -dx / len), static_cast<float>(sign / len),
              static_cast<float>(sign * -dz / len)};
    }
}

} // namespace velbase::geom
