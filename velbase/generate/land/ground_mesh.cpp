// The ground surface mesh: the plane around the terrain and the flat and steep chunk triangles.
#include "velbase/generate/land/ground_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velbase/geometry/threads.h"

namespace velbase::geom {
namespace {

constexpr double kPlaneHalf = 1000;  // the plane is at least the 2 km square
constexpr double kPlaneMargin = 100; // and reaches this far past the map's content
// Beyond this the polygon operations cannot carry a point, so neither does the plane.
constexpr double kPlaneLimit = 1e9;
constexpr double kBelowGrid = 0.03; // the land sits just below what stands on it
constexpr double kChunkSize = 64;
constexpr std::int64_t kCellsPerChunk = 32;
constexpr double kCellSize = 2;
constexpr double kSlopeProbe = 2;
constexpr float kFlatLimit = 0.82f; // steeper than about 35 degrees is dirt
constexpr float kLeastNormal = 1e-12f;

void grow(std::optional<PlanBox> &box, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (!box) {
        box = PlanBox{x, y, x, y};
        return;
    }
    box->x0 = std::min(box->x0, x);
    box->y0 = std::min(box->y0, y);
    box->x1 = std::max(box->x1, x);
    box->y1 = std::max(box->y1, y);
}

void grow(std::optional<PlanBox> &box, const std::vector<Vec2> &points) {
    for (const Vec2 &p : points)
        grow(box, p.x, p.y);
}

bool inside_box(const Ring &ring, const PlanBox &b) {
    return std::all_of(ring.begin(), ring.end(), [&](const Vec2 &p) {
        return p.x > b.x0 && p.x < b.x1 && p.y > b.y0 && p.y < b.y1; // false for NaN
    });
}

struct Cut {
    const Shape *shape;
    PlanBox box;
};

} // namespace

std::optional<PlanBox> map_content_box(const MapDoc &doc) {
    std::optional<PlanBox> box;
    for (const Polyline &p : doc.polylines)
        grow(box, p.points);
    for (const Building &b : doc.buildings)
        grow(box, b.points);
    for (const Ground &g : doc.grounds)
        for (const CoordPolygon &poly : g.area)
            for (const CoordRing &ring : poly)
                for (const Coord &c : ring)
                    grow(box, c[0], c[1]);
    for (const Water &w : doc.waters) {
        if (const auto *lake = std::get_if<water_shape::Lake>(&w.shape)) {
            grow(box, lake->points);
        } else {
            const auto &r = std::get<water_shape::River>(w.shape);
            double h = std::isfinite(r.width) ? std::abs(r.width) / 2 : 0;
            for (const Vec2 &p : r.points) {
                grow(box, p.x - h, p.y - h);
                grow(box, p.x + h, p.y + h);
            }
        }
    }
    for (const Scenery &s : doc.scenery)
        grow(box, s.at.x, s.at.y);
    for (ChunkKey k : terrain_chunk_keys(doc.terrain)) {
        grow(box, kChunkSize * k.x, kChunkSize * k.y);
        grow(box, kChunkSize * k.x + kChunkSize, kChunkSize * k.y + kChunkSize);
    }
    return box;
}

std::vector<ChunkKey> chunk_keys(const ChunkGrids &grids) {
    std::vector<ChunkKey> out;
    out.reserve(grids.size());
    for (const auto &kv : grids)
        out.push_back(kv.first);
    return out;
}

ShapeList chunk_squares(const std::vector<ChunkKey> &keys, double size) {
    ShapeList out;
    out.reserve(keys.size());
    for (ChunkKey k : keys) {
        double x = size * k.x, y = size * k.y;
        out.push_back({{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}});
    }
    return out;
}

GroundSurfaceParts ground_surface_mesh(const ChunkGrids &grids, const ShapeList &cut_outlines,
                                       const std::optional<PlanBox> &content, unsigned threads) {
    std::vector<ChunkKey> keys = chunk_keys(grids);
    std::sort(keys.begin(), keys.end());

    ShapeList blocked = cut_outlines;
    ShapeList squares = chunk_squares(keys, kChunkSize);
    blocked.insert(blocked.end(), squares.begin(), squares.end());
    blocked = union_shapes(std::move(blocked));

    // the plane covers whatever the map holds with a margin, so nothing stands over the void
    std::optional<PlanBox> extent = content;
    for (const Shape &s : blocked)
        if (!s.empty())
            grow(extent, s.front());
    PlanBox plane{-kPlaneHalf, -kPlaneHalf, kPlaneHalf, kPlaneHalf};
    if (extent) {
        plane.x0 = std::clamp(extent->x0 - kPlaneMargin, -kPlaneLimit, plane.x0);
        plane.y0 = std::clamp(extent->y0 - kPlaneMargin, -kPlaneLimit, plane.y0);
        plane.x1 = std::clamp(extent->x1 + kPlaneMargin, plane.x1, kPlaneLimit);
        plane.y1 = std::clamp(extent->y1 + kPlaneMargin, plane.y1, kPlaneLimit);
    }
    Shape plane_shape{
        {{plane.x0, plane.y0}, {plane.x1, plane.y0}, {plane.x1, plane.y1}, {plane.x0, plane.y1}}};
    for (const Shape &s : blocked)
        if (!s.empty() && inside_box(s.front(), plane))
            plane_shape.push_back(s.front());

    GroundSurfaceParts out;
    out.plane = flat_caps({plane_shape}, -kBelowGrid);

    std::vector<Cut> cuts;
    for (const Shape &s : cut_outlines) {
        std::optional<PlanBox> b;
        for (const Ring &r : s)
            grow(b, r);
        if (b)
            cuts.push_back({&s, *b});
    }
    auto in_cut = [&](Vec2 p) {
        return std::any_of(cuts.begin(), cuts.end(), [&](const Cut &c) {
            return p.x >= c.box.x0 && p.x <= c.box.x1 && p.y >= c.box.y0 && p.y <= c.box.y1 &&
                   inside_shape_even_odd(*c.shape, p);
        });
    };

    // every chunk's vertices go to both parts, so each part's indices are the chunk's own
    // ones past what the chunks before it added; the chunks are meshed on threads and joined
    // in key order
    struct ChunkMesh {
        MeshPart flat, steep; // the steep part's vertices are the flat part's
    };
    std::vector<ChunkMesh> chunks(keys.size());
    parallel_for(threads, keys.size(), [&](std::size_t j) {
        const ChunkKey key = keys[j];
        ChunkMesh &made = chunks[j];
        std::vector<Vec3f> positions(grid_values), normals(grid_values);
        std::vector<Vec2f> uvs(grid_values);
        const Grid &grid = grids.at(key);
        // within the chunk a probe lands on a node of its own grid; the lookup by position
        // gives that node too, but only while the node's column and row fit the index range
        std::int64_t col0 = kCellsPerChunk * key.x, row0 = kCellsPerChunk * key.y;
        bool own_nodes = col0 - 1 >= INT32_MIN && col0 + kCellsPerChunk + 1 <= INT32_MAX &&
                         row0 - 1 >= INT32_MIN && row0 + kCellsPerChunk + 1 <= INT32_MAX;
        auto probe = [&](std::int64_t c, std::int64_t r, double x, double z) {
            if (own_nodes && c >= 0 && c < kCellsPerChunk && r >= 0 && r < kCellsPerChunk) {
                // the same sums as the facet lookup, which at a node are the node itself
                std::size_t s = static_cast<std::size_t>(r * grid_side + c);
                double c00 = grid[s], c10 = grid[s + 1], c11 = grid[s + grid_side + 1];
                double fx = 0, fy = 0;
                return c00 + fx * (c10 - c00) + fy * (c11 - c10);
            }
            return sample_graded_grid(grids, x, z);
        };
        for (std::int64_t r = 0; r < grid_side; ++r) {
            for (std::int64_t c = 0; c < grid_side; ++c) {
                // 64-bit sums: the chunks at the end of the key range reach past 32 bits
                double x = kCellSize * static_cast<double>(kCellsPerChunk * key.x + c);
                double z = kCellSize * static_cast<double>(kCellsPerChunk * key.y + r);
                auto xf = static_cast<float>(x), zf = static_cast<float>(z);
                std::size_t at = static_cast<std::size_t>(r * grid_side + c);
                positions[at] = {xf, static_cast<float>(grid[at] - kBelowGrid), zf};
                double gx =
                    (probe(c + 1, r, x + kSlopeProbe, z) - probe(c - 1, r, x - kSlopeProbe, z)) *
                    0.25;
                double gz =
                    (probe(c, r + 1, x, z + kSlopeProbe) - probe(c, r - 1, x, z - kSlopeProbe)) *
                    0.25;
                double len = std::sqrt(gx * gx + 1 + gz * gz);
                normals[at] = {static_cast<float>(-gx / len), static_cast<float>(1 / len),
                               static_cast<float>(-gz / len)};
                uvs[at] = {xf, zf};
            }
        }
        auto classify = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
            const Vec3f &p0 = positions[i0], &p1 = positions[i1], &p2 = positions[i2];
            Vec3f u{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            Vec3f v{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            Vec3f n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                    u[0] * v[1] - u[1] * v[0]};
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            bool is_flat = std::abs(n[1]) / std::max(len, kLeastNormal) >= kFlatLimit;
            (is_flat ? made.flat : made.steep)
                .indices.insert((is_flat ? made.flat : made.steep).indices.end(), {i0, i1, i2});
        };
        for (std::int64_t r = 0; r + 1 < grid_side; ++r) {
            for (std::int64_t c = 0; c + 1 < grid_side; ++c) {
                Vec2 centre{kCellSize * static_cast<double>(kCellsPerChunk * key.x + c) + 1,
                            kCellSize * static_cast<double>(kCellsPerChunk * key.y + r) + 1};
                if (!cuts.empty() && in_cut(centre))
                    continue;
                auto a = static_cast<std::uint32_t>(r * grid_side + c);
                auto b = static_cast<std::uint32_t>((r + 1) * grid_side + c + 1);
                auto d = static_cast<std::uint32_t>((r + 1) * grid_side + c);
                classify(a, b, a + 1);
                classify(a, d, b);
            }
        }
        made.steep.positions = positions;
        made.steep.normals = normals;
        made.steep.uvs = uvs;
        made.flat.positions = std::move(positions);
        made.flat.normals = std::move(normals);
        made.flat.uvs = std::move(uvs);
    });
    std::vector<MeshPart> flat(chunks.size()), steep(chunks.size());
    for (std::size_t j = 0; j < chunks.size(); ++j) {
        flat[j] = std::move(chunks[j].flat);
        steep[j] = std::move(chunks[j].steep);
    }
    out.flat = join_mesh_parts(std::move(flat), for_each_on(threads));
    out.steep = join_mesh_parts(std::move(steep), for_each_on(threads));
    return out;
}

} // namespace velbase::geom
