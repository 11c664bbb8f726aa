// The GLB export: the scene's buckets as meshes and nodes, their glTF materials and embedded
// texture images, one JSON chunk and one binary chunk.
//
// [SECTION] Surface looks
// [SECTION] Image checks
// [SECTION] Export state
// [SECTION] Materials
// [SECTION] Mesh cleaning
// [SECTION] Buckets
// [SECTION] Container
#include "velbase/scene/gltf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <sys/mman.h>

#include "velbase/document/materials.h"

namespace velbase {

static_assert(std::endian::native == std::endian::little, "mesh data is copied as stored");

using geom::MeshBucket;
using geom::MeshPart;
using geom::SurfaceKind;
using geom::Vec2f;
using geom::Vec3f;

namespace {

// [SECTION] Surface looks

// Indexed by the kind's code.
constexpr std::array<SurfaceLook, geom::surface_kind_count> surface_looks{{
    {1, {0.19f, 0.21f, 0.26f}, 0.92f},  // road
    {18, {0.62f, 0.45f, 0.35f}, 0.85f}, // wall
    {6, {0.66f, 0.63f, 0.58f}, 0.85f},  // footpath
    {9, {0.3f, 0.48f, 0.25f}, 0.85f},   // grass
    {13, {0.52f, 0.49f, 0.43f}, 0.85f}, // gravel
    {18, {0.62f, 0.45f, 0.35f}, 0.85f}, // edge wall
    {19, {0.55f, 0.42f, 0.28f}, 0.85f}, // fence
    {22, {0.72f, 0.74f, 0.77f}, 0.5f},  // rail
    {{}, {0.93f, 0.8f, 0.25f}, 0.85f},  // paint
    {{}, {0.92f, 0.92f, 0.9f}, 0.85f},  // lane line
    {21, {0.33f, 0.35f, 0.39f}, 0.5f},  // metal
    {{}, {1.0f, 0.9f, 0.55f}, 0.3f},    // lamp light
    {20, {0.35f, 0.24f, 0.15f}, 0.85f}, // trunk
    {{}, {0.2f, 0.45f, 0.2f}, 0.85f},   // leaves
    {4, {0.62f, 0.62f, 0.6f}, 0.85f},   // concrete
    {11, {0.76f, 0.69f, 0.5f}, 0.85f},  // sand
    {12, {0.42f, 0.31f, 0.21f}, 0.85f}, // dirt
    {14, {0.6f, 0.33f, 0.26f}, 0.85f},  // brick
    {15, {0.86f, 0.82f, 0.72f}, 0.85f}, // plaster
    {{}, {0.34f, 0.45f, 0.55f}, 0.25f}, // curtain wall
    {{}, {0.13f, 0.2f, 0.28f}, 0.25f},  // window
    {25, {0.3f, 0.3f, 0.32f}, 0.85f},   // roof
    {20, {0.33f, 0.22f, 0.14f}, 0.85f}, // door
    {{}, {0.04f, 0.04f, 0.05f}, 0.85f}, // tunnel mouth
    {{}, {0.1f, 0.32f, 0.45f}, 0.08f},  // water
    {20, {0.55f, 0.38f, 0.22f}, 0.85f}, // wood
    {{}, {0.42f, 0.46f, 0.58f}, 0.85f}, // fabric
    {19, {0.66f, 0.48f, 0.3f}, 0.85f},  // parquet
    {{}, {0.8f, 0.83f, 0.85f}, 0.85f},  // tile
    {{}, {0.12f, 0.3f, 0.18f}, 0.85f},  // needles
    {{}, {0.84f, 0.82f, 0.76f}, 0.85f}, // bark
    {{}, {0.5f, 0.49f, 0.46f}, 0.85f},  // rock
    {{}, {0.92f, 0.45f, 0.6f}, 0.85f},  // flowers
}};

const SurfaceLook &look_of(SurfaceKind kind) {
    return surface_looks[std::min<std::size_t>(static_cast<std::size_t>(kind),
                                               surface_looks.size() - 1)];
}

// Floats are widened, so 0.85f reads 0.8500000238418579 in the file.
json::Value num(float v) {
    return json::Value(static_cast<double>(v));
}
json::Value count(std::uint64_t v) {
    return json::Value(v);
}

// An object whose keys end up in ascending byte order, whatever order they are given in.
json::Value object(std::initializer_list<std::pair<const char *, json::Value>> members) {
    json::Value o{json::Object{}};
    for (const auto &[k, v] : members)
        o.set(k, v);
    return o;
}

json::Value colour(Rgb c, float alpha) {
    return json::Array{num(c[0]), num(c[1]), num(c[2]), num(alpha)};
}

// [SECTION] Image checks

std::uint32_t read_be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// [SECTION] Export state

// A stretch of the binary buffer: bytes that live in the scene or in the export's own store.
struct Blob {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    // Bytes made while the file is written, straight into it, instead of held in between:
    // make(dst, from, size) writes the blob's bytes from `from` on, a whole number of its
    // elements, to dst.
    std::function<void(std::uint8_t *, std::size_t, std::size_t)> make;
};

template <class T> Blob blob_of(const std::vector<T> &v) {
    return {reinterpret_cast<const std::uint8_t *>(v.data()), v.size() * sizeof(T), {}};
}

constexpr std::uint32_t array_buffer = 34962;
constexpr std::uint32_t element_array_buffer = 34963;
constexpr std::uint32_t float_component = 5126;
constexpr std::uint32_t uint_component = 5125;
constexpr std::uint32_t triangles_mode = 4;
constexpr const char *image_media_types[] = {"image/jpeg", "image/jpeg", "image/png"};

enum class ImageRole : std::uint8_t { BaseColor, Normal, MetallicRoughness };

struct BucketMaterial {
    std::size_t index = 0;
    std::optional<float> tile;
    bool normal_map = false;
};

struct ExportState {
    ExportState(const MapDoc &d, const TextureSetLoader &l)
        : doc(d), loader(l), materials_by_id(d) {}
    const MapDoc &doc;
    const TextureSetLoader &loader;
    MaterialIndex materials_by_id;
    std::vector<Blob> blobs;
    std::uint64_t buffer_length = 0;
    json::Array buffer_views, accessors, meshes, nodes, materials, images, textures;
    std::map<std::string, TextureSetImages, std::less<>> sets;
    std::map<std::pair<std::string, ImageRole>, std::size_t> texture_of;
    // A kind and material give the same look every time; finding it anew for each bucket
    // compared it with every material so far.
    std::map<std::pair<SurfaceKind, std::optional<MaterialId>>, BucketMaterial> material_of;
    // Storage that blobs point into; a deque never moves what it holds.
    std::deque<MeshPart> owned_meshes;
    Vec2 origin{0, 0}; // the scene's
};

std::uint64_t padded(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

std::size_t push_buffer_view(ExportState &st, Blob blob, std::optional<std::uint32_t> target) {
    json::Value view = object({{"buffer", count(0)},
                               {"byteLength", count(blob.size)},
                               {"byteOffset", count(st.buffer_length)}});
    if (target)
        view.set("target", count(*target));
    st.blobs.push_back(std::move(blob));
    st.buffer_length += padded(blob.size);
    st.buffer_views.push_back(std::move(view));
    return st.buffer_views.size() - 1;
}

// [SECTION] Materials

// The images of a set, asked of the loader once per export. A name that could leave the
// materials folder is never handed on, and images that are not what they claim count as none.
const TextureSetImages &set_images(ExportState &st, const std::string &set) {
    auto it = st.sets.find(set);
    if (it != st.sets.end())
        return it->second;
    TextureSetImages images;
    if (texture_set_name_ok(set)) {
        images = st.loader(set);
        auto bad = [](const std::optional<std::vector<std::uint8_t>> &img, bool png) {
            return img && !(png ? looks_like_png(*img) : looks_like_jpeg(*img));
        };
        if (bad(images.base_color, false) || bad(images.normal, false) ||
            bad(images.metallic_roughness, true))
            images = {};
    }
    return st.sets.emplace(set, std::move(images)).first->second;
}

std::size_t texture_index(ExportState &st, const std::string &set, ImageRole role,
                          const std::vector<std::uint8_t> &bytes) {
    auto key = std::pair{set, role};
    if (auto it = st.texture_of.find(key); it != st.texture_of.end())
        return it->second;
    std::size_t view = push_buffer_view(st, blob_of(bytes), std::nullopt);
    st.images.push_back(object(
        {{"bufferView", count(view)}, {"mimeType", image_media_types[static_cast<int>(role)]}}));
    st.textures.push_back(object({{"sampler", count(0)}, {"source", count(st.images.size() - 1)}}));
    st.texture_of.emplace(std::move(key), st.textures.size() - 1);
    return st.textures.size() - 1;
}

std::size_t material_slot(ExportState &st, json::Value material) {
    auto same = std::find(st.materials.begin(), st.materials.end(), material);
    if (same != st.materials.end())
        return static_cast<std::size_t>(same - st.materials.begin());
    st.materials.push_back(std::move(material));
    return st.materials.size() - 1;
}

json::Value textured_material(ExportState &st, SurfaceKind kind, const MaterialDef &m, bool chosen,
                              const TextureSetImages &images, bool &normal_map) {
    const std::string &set = m.texture->set;
    json::Value pbr = object({
        {"baseColorFactor", colour(m.texture->tint, 1.0f)},
        {"baseColorTexture", object({{"index", count(texture_index(st, set, ImageRole::BaseColor,
                                                                   *images.base_color))}})},
        {"metallicFactor", num(m.metallic)},
        {"roughnessFactor", num(m.roughness)},
    });
    if (images.metallic_roughness) {
        std::size_t t =
            texture_index(st, set, ImageRole::MetallicRoughness, *images.metallic_roughness);
        pbr.set("metallicRoughnessTexture", object({{"index", count(t)}}));
        pbr.set("roughnessFactor", num(1.0f));
    }
    json::Value out =
        object({{"name", chosen ? m.name : std::string(geom::surface_kind_name(kind))},
                {"pbrMetallicRoughness", std::move(pbr)}});
    normal_map = images.normal.has_value();
    if (images.normal)
        out.set(
            "normalTexture",
            object({{"index", count(texture_index(st, set, ImageRole::Normal, *images.normal))}}));
    return out;
}

BucketMaterial bucket_material(ExportState &st, SurfaceKind kind,
                               std::optional<MaterialId> material) {
    const MaterialDef *m = material ? st.materials_by_id.find(*material) : nullptr;
    const bool chosen = m != nullptr;
    if (!m)
        if (std::optional<MaterialId> d = surface_default_material(kind))
            m = st.materials_by_id.find(*d);
    BucketMaterial out;
    if (!m) {
        out.index = material_slot(st, surface_gltf_material(kind));
        return out;
    }
    if (m->texture) {
        const TextureSetImages &images = set_images(st, m->texture->set);
        if (images.base_color) {
            json::Value obj = textured_material(st, kind, *m, chosen, images, out.normal_map);
            out.index = material_slot(st, std::move(obj));
            const float tile = m->texture->tile;
            // a tile that is no length would spread the texture over nothing
            out.tile = std::isfinite(tile) && tile > 0 ? tile : 1.0f;
            return out;
        }
    }
    out.index = material_slot(st, gltf_material(kind, *m, chosen));
    return out;
}

// [SECTION] Mesh cleaning

bool finite3(const Vec3f &v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

double length_squared(const Vec3f &v) {
    return double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2];
}

// Normals this close to unit length are written as they are.
constexpr double unit_tolerance = 1e-5;

bool unit_normal(const Vec3f &n) {
    return finite3(n) && std::abs(length_squared(n) - 1) <= unit_tolerance;
}

Vec3f unit_or(const std::array<double, 3> &v, Vec3f fallback) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > 1e-12) || !std::isfinite(l))
        return fallback;
    return {static_cast<float>(v[0] / l), static_cast<float>(v[1] / l),
            static_cast<float>(v[2] / l)};
}

std::array<double, 3> face_cross(const Vec3f &a, const Vec3f &b, const Vec3f &c) {
    const double ux = double{b[0]} - a[0], uy = double{b[1]} - a[1], uz = double{b[2]} - a[2];
    const double vx = double{c[0]} - a[0], vy = double{c[1]} - a[1], vz = double{c[2]} - a[2];
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// The triangles a viewer can draw: those with indices in range and finite corners; missing or
// unusable normals become unit ones (the face's own, else straight up). Only used vertices
// are kept.
MeshPart cleaned_mesh(const MeshPart &m) {
    const std::size_t n = m.positions.size();
    std::vector<std::uint32_t> remap(n, std::numeric_limits<std::uint32_t>::max());
    MeshPart out;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const std::uint32_t tri[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
        bool usable = true;
        for (std::uint32_t i : tri)
            usable = usable && i < n && finite3(m.positions[i]);
        if (!usable)
            continue;
        const Vec3f face = unit_or(
            face_cross(m.positions[tri[0]], m.positions[tri[1]], m.positions[tri[2]]), {0, 1, 0});
        for (std::uint32_t i : tri) {
            if (remap[i] == std::numeric_limits<std::uint32_t>::max()) {
                remap[i] = static_cast<std::uint32_t>(out.positions.size());
                out.positions.push_back(m.positions[i]);
                Vec3f normal = i < m.normals.size() ? m.normals[i] : Vec3f{0, 0, 0};
                out.normals.push_back(
                    finite3(normal) ? unit_or({normal[0], normal[1], normal[2]}, face) : face);
                Vec2f uv = i < m.uvs.size() ? m.uvs[i] : Vec2f{0, 0};
                if (!std::isfinite(uv[0]) || !std::isfinite(uv[1]))
                    uv = {0, 0};
                out.uvs.push_back(uv);
            }
            out.indices.push_back(remap[i]);
        }
    }
    return out;
}

// A unit vector along t in the plane of the normal n (an axis least along n when t has
// nothing left there), with the handedness of b: +1 when n x t runs with it.
std::array<float, 4> tangent_frame(const Vec3f &nf, const double t[3], const double b[3]) {
    const double nx = nf[0], ny = nf[1], nz = nf[2];
    double d = t[0] * nx + t[1] * ny + t[2] * nz;
    double ox = t[0] - nx * d, oy = t[1] - ny * d, oz = t[2] - nz * d;
    if (!(ox * ox + oy * oy + oz * oz > 1e-12) || !std::isfinite(ox + oy + oz)) {
        const bool along_x = std::abs(nx) < 0.9;
        const double ax = along_x ? 1 : 0, ay = along_x ? 0 : 1;
        d = ax * nx + ay * ny;
        ox = ax - nx * d, oy = ay - ny * d, oz = -nz * d;
    }
    const Vec3f tan = unit_or({ox, oy, oz}, {1, 0, 0});
    const double cx = ny * tan[2] - nz * tan[1], cy = nz * tan[0] - nx * tan[2],
                 cz = nx * tan[1] - ny * tan[0];
    return {tan[0], tan[1], tan[2], cx * b[0] + cy * b[1] + cz * b[2] < 0 ? -1.0f : 1.0f};
}

// One unit tangent per vertex along the direction in which u grows, with the handedness of v
// in its fourth component, so that viewers need not derive the normal map's frame themselves.
// A uniform scale of the coordinates changes neither, so the stored ones serve. Only the
// vertices from `first` up to `end` are written, to dst: a vertex keeps what the last of its
// triangles gives it, however the vertices are shared out.
void write_tangents(const MeshPart &m, std::uint8_t *dst, std::size_t first, std::size_t end) {
    using Frame = std::array<float, 4>;
    auto put = [dst, first, end](std::size_t i, const Frame &f) {
        if (i >= first && i < end)
            std::memcpy(dst + (i - first) * sizeof f, &f, sizeof f);
    };
    for (std::size_t i = first; i < end; ++i)
        put(i, {1, 0, 0, 1}); // a vertex of no triangle
    for (std::size_t k = 0; k + 2 < m.indices.size(); k += 3) {
        const std::uint32_t i0 = m.indices[k], i1 = m.indices[k + 1], i2 = m.indices[k + 2];
        const auto outside = [first, end](std::uint32_t i) { return i < first || i >= end; };
        if (outside(i0) && outside(i1) && outside(i2))
            continue;
        const Vec3f &p0 = m.positions[i0], &p1 = m.positions[i1], &p2 = m.positions[i2];
        const Vec2f &w0 = m.uvs[i0], &w1 = m.uvs[i1], &w2 = m.uvs[i2];
        const double e1[3] = {double{p1[0]} - p0[0], double{p1[1]} - p0[1], double{p1[2]} - p0[2]};
        const double e2[3] = {double{p2[0]} - p0[0], double{p2[1]} - p0[1], double{p2[2]} - p0[2]};
        const double du1 = double{w1[0]} - w0[0], dv1 = double{w1[1]} - w0[1];
        const double du2 = double{w2[0]} - w0[0], dv2 = double{w2[1]} - w0[1];
        const double r = du1 * dv2 - du2 * dv1;
        double t[3] = {1, 0, 0}, b[3] = {0, 0, 1};
        if (r != 0 && std::isfinite(1 / r))
            for (int a = 0; a < 3; ++a) {
                t[a] = (e1[a] * dv2 - e2[a] * dv1) / r;
                b[a] = (e2[a] * du1 - e1[a] * du2) / r;
            }
        // flat shading: the three corners nearly always share one normal
        const Frame f0 = tangent_frame(m.normals[i0], t, b);
        put(i0, f0);
        put(i1, m.normals[i1] == m.normals[i0] ? f0 : tangent_frame(m.normals[i1], t, b));
        put(i2, m.normals[i2] == m.normals[i0] ? f0 : tangent_frame(m.normals[i2], t, b));
    }
}

// [SECTION] Buckets

// The smallest and largest value per axis, NaN passed over.
template <std::size_t N> struct Bounds { std::array<float, N> lo, hi; };

template <std::size_t N, class V> void widen(Bounds<N> &b, const V &v) {
    for (std::size_t a = 0; a < N; ++a) {
        if (v[a] < b.lo[a])
            b.lo[a] = v[a];
        if (v[a] > b.hi[a])
            b.hi[a] = v[a];
    }
}

template <std::size_t N, class V> Bounds<N> bounds_of(const V &values) {
    Bounds<N> b;
    b.lo.fill(std::numeric_limits<float>::max());
    b.hi.fill(-std::numeric_limits<float>::max());
    for (const auto &v : values)
        widen(b, v);
    return b;
}

// [min, max] as the accessor writes them.
template <std::size_t N> std::array<json::Array, 2> bounds_json(const Bounds<N> &b) {
    std::array<json::Array, 2> out;
    for (std::size_t a = 0; a < N; ++a) {
        out[0].push_back(num(b.lo[a]));
        out[1].push_back(num(b.hi[a]));
    }
    return out;
}

// What a bucket's export reads of its whole mesh, found for all buckets at once on the build's
// threads; the file is then put together in bucket order, so it is the same on any count.
struct BucketScan {
    const MeshPart *mesh = nullptr;
    std::optional<MeshPart> cleaned;
    Bounds<3> positions;
    Bounds<2> uvs;
};

// Whether a viewer would take the mesh as it is: no index past the vertices, no coordinate that
// is not finite, no normal that is not of unit length, attribute lists of equal length. The
// bounds come from the same pass over the vertices.
bool clean_with_bounds(const MeshPart &m, BucketScan &scan) {
    const std::size_t n = m.positions.size();
    if (m.normals.size() != n || m.uvs.size() != n || m.indices.size() % 3 != 0)
        return false;
    std::uint32_t top = 0;
    for (std::uint32_t i : m.indices)
        top = std::max(top, i);
    if (!m.indices.empty() && top >= n)
        return false;
    Bounds<3> p = bounds_of<3>(std::array<Vec3f, 0>{});
    Bounds<2> t = bounds_of<2>(std::array<Vec2f, 0>{});
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3f &v = m.positions[i];
        const Vec2f &uv = m.uvs[i];
        ok &= finite3(v) & unit_normal(m.normals[i]) & std::isfinite(uv[0]) & std::isfinite(uv[1]);
        widen(p, v);
        widen(t, uv);
    }
    scan.positions = p;
    scan.uvs = t;
    return ok;
}

// The whole pages within the bytes, as addresses, the end one past the last.
std::pair<std::uintptr_t, std::uintptr_t> whole_pages(const std::uint8_t *data, std::size_t size) {
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    return {(at + page - 1) & ~(page - 1), (at + size) & ~(page - 1)};
}

// Hundreds of megabytes are mostly page faults when they are first touched: on 2 MiB pages there
// are few. Only a hint; where the system has none the bytes are the same.
void ask_for_huge_pages(std::uint8_t *data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto [begin, end] = whole_pages(data, size);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// The bits of one vertex: equal bits, one vertex in the file.
struct VertexKey {
    std::array<std::uint32_t, 8> bits;
    bool operator==(const VertexKey &) const = default;
};

VertexKey vertex_key(const MeshPart &m, std::uint32_t i) {
    VertexKey k;
    std::memcpy(&k.bits[0], m.positions[i].data(), 12);
    std::memcpy(&k.bits[3], m.normals[i].data(), 12);
    std::memcpy(&k.bits[6], m.uvs[i].data(), 8);
    return k;
}

std::uint64_t key_hash(const VertexKey &k) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t b : k.bits) {
        h ^= b;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

// Runs job(i) for every i below n on up to `threads` threads.
template <class F> void for_each_on(unsigned threads, std::size_t n, F &&job) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;)
            job(i);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < n; ++t)
        helpers.emplace_back(worker);
    worker();
    for (std::thread &t : helpers)
        t.join();
}

// For each of `count` vertices the position of the first vertex equal to it (its own when none
// comes before). Equal vertices mostly lie close together, so the vertices are taken in order:
// the one compared with is then usually still in the cache, and a table slot holds a tag of the
// hash beside the position, so that a vertex is only read again when its tag matches.
template <class KeyAt, class HashAt>
void first_equal_in_run(std::size_t count, KeyAt key_at, HashAt hash_at, std::uint32_t *first) {
    constexpr std::uint64_t empty = std::numeric_limits<std::uint64_t>::max();
    std::size_t slots = 16;
    while (slots < 2 * count)
        slots *= 2;
    // looked up at random: on small pages nearly every look-up would also miss the cache of
    // address translations
    std::vector<std::uint64_t> table;
    table.reserve(slots);
    ask_for_huge_pages(reinterpret_cast<std::uint8_t *>(table.data()), slots * sizeof table[0]);
    table.assign(slots, empty);
    std::vector<std::uint64_t> recent(4096, empty);
    // the table's slots are asked for a few vertices ahead, so that their loads overlap
    constexpr std::uint32_t ahead = 16;
    std::array<std::uint64_t, ahead> hashes{};
    for (std::uint32_t i = 0; i < std::min<std::size_t>(ahead, count); ++i) {
        hashes[i] = hash_at(i);
        __builtin_prefetch(&table[hashes[i] & (slots - 1)]);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const VertexKey k = key_at(i);
        const std::uint64_t h = hashes[i % ahead];
        if (i + ahead < count) {
            const std::uint64_t later = hash_at(i + ahead);
            hashes[i % ahead] = later;
            __builtin_prefetch(&table[later & (slots - 1)]);
        }
        const std::uint64_t tag = h >> 32;
        // most equal vertices come shortly after each other: a small table of the last ones
        // seen answers them without the large one
        std::uint64_t &near = recent[h & (recent.size() - 1)];
        if (near != empty && near >> 32 == tag && key_at(static_cast<std::uint32_t>(near)) == k) {
            first[i] = static_cast<std::uint32_t>(near);
            continue;
        }
        for (std::size_t s = h & (slots - 1);; s = (s + 1) & (slots - 1)) {
            const std::uint64_t e = table[s];
            if (e == empty) {
                table[s] = tag << 32 | i;
                first[i] = i;
                break;
            }
            const auto t = static_cast<std::uint32_t>(e);
            if (e >> 32 == tag && key_at(t) == k) {
                first[i] = t;
                break;
            }
        }
        near = tag << 32 | first[i];
    }
}

// A vertex copied out to the run of its share; its hash is found again rather than held.
struct ShareEntry {
    VertexKey key;
    std::uint32_t index;
};

constexpr unsigned max_weld_shares = 16; // one byte a vertex names its share
// Below this many vertices a mesh is welded on one thread, whose start costs more than it saves.
constexpr std::size_t weld_alone_below = std::size_t{1} << 16;

// For every vertex the first vertex equal to it (itself when none comes before), on up to
// `threads` threads. Equal vertices have equal hashes, so each share of the hash values is
// welded apart from the others; its vertices are copied out in their order first, so that each
// share reads them as closely together as the whole mesh would.
std::vector<std::uint32_t> first_equal(const MeshPart &m, unsigned threads) {
    const std::size_t n = m.positions.size();
    std::vector<std::uint32_t> first(n);
    unsigned shares = 1;
    while (n >= weld_alone_below && shares * 2 <= std::min(threads, max_weld_shares))
        shares *= 2;
    if (shares == 1) {
        first_equal_in_run(
            n, [&](std::uint32_t i) { return vertex_key(m, i); },
            [&](std::uint32_t i) { return key_hash(vertex_key(m, i)); }, first.data());
        return first;
    }
    // the share is taken from the top bits of the hash, the table slots from the bottom ones
    const int share_bits = std::countr_zero(shares);
    const std::size_t chunks = 4 * std::size_t{threads};
    const std::size_t chunk = (n + chunks - 1) / chunks;
    auto chunk_end = [&](std::size_t c) { return std::min(n, (c + 1) * chunk); };
    std::vector<std::uint8_t> share_of(n);
    std::vector<std::uint32_t> at(chunks * shares); // where a chunk's vertices go in each share
    for_each_on(threads, chunks, [&](std::size_t c) {
        // counted apart from the other chunks, whose counts share its cache lines
        std::array<std::uint32_t, max_weld_shares> own{};
        std::uint8_t *const share = share_of.data();
        for (std::size_t i = c * chunk; i < chunk_end(c); ++i) {
            const std::uint64_t h = key_hash(vertex_key(m, static_cast<std::uint32_t>(i)));
            const auto s = static_cast<std::uint8_t>(h >> (64 - share_bits));
            share[i] = s;
            ++own[s];
        }
        std::copy_n(own.begin(), shares, at.begin() + c * shares);
    });
    std::vector<std::uint32_t> begin(shares + 1, 0);
    for (std::size_t s = 0, sum = 0; s < shares; ++s) {
        begin[s] = static_cast<std::uint32_t>(sum);
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::uint32_t size = at[c * shares + s];
            at[c * shares + s] = static_cast<std::uint32_t>(sum);
            sum += size;
        }
        begin[s + 1] = static_cast<std::uint32_t>(sum);
    }
    // every entry is written below: left uninitialised, not cleared first
    const std::unique_ptr<ShareEntry[]> entries(new ShareEntry[n]);
    // written once in many places at a time: few page faults on large pages
    ask_for_huge_pages(reinterpret_cast<std::uint8_t *>(entries.get()), n * sizeof(ShareEntry));
    for_each_on(threads, chunks, [&](std::size_t c) {
        std::array<std::uint32_t, max_weld_shares> next;
        std::copy_n(at.begin() + c * shares, shares, next.begin());
        for (std::size_t i = c * chunk; i < chunk_end(c); ++i) {
            ShareEntry &e = entries[next[share_of[i]]++];
            std::memcpy(&e.key.bits[0], m.positions[i].data(), 12);
            std::memcpy(&e.key.bits[3], m.normals[i].data(), 12);
            std::memcpy(&e.key.bits[6], m.uvs[i].data(), 8);
            e.index = static_cast<std::uint32_t>(i);
        }
    });
    // each share's answers, as vertex indices, in its own stretch
    std::vector<std::uint32_t> answers(n);
    for_each_on(threads, shares, [&](std::size_t s) {
        const ShareEntry *run = entries.get() + begin[s];
        std::uint32_t *out = answers.data() + begin[s];
        first_equal_in_run(
            begin[s + 1] - begin[s],
            [run](std::uint32_t j) -> const VertexKey & { return run[j].key; },
            [run](std::uint32_t j) { return key_hash(run[j].key); }, out);
        for (std::uint32_t j = 0; j < begin[s + 1] - begin[s]; ++j)
            out[j] = run[out[j]].index;
    });
    for_each_on(threads, chunks, [&](std::size_t c) {
        const std::uint32_t *next_of = &at[c * shares];
        std::array<std::uint32_t, max_weld_shares> next;
        std::copy_n(next_of, shares, next.begin());
        for (std::size_t i = c * chunk; i < chunk_end(c); ++i)
            first[i] = answers[next[share_of[i]]++];
    });
    return first;
}

} // namespace

MeshPart welded_mesh(const MeshPart &m, unsigned threads) {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = m.positions.size();
    const std::vector<std::uint32_t> first = first_equal(m, threads);
    std::vector<std::uint32_t> out_index(n, none);
    std::size_t distinct = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        distinct += first[i] == i;
    MeshPart out;
    out.positions.reserve(distinct);
    out.normals.reserve(distinct);
    out.uvs.reserve(distinct);
    out.indices.reserve(m.indices.size());
    // A corner's own vertex has the bits of the first equal one and mostly lies near the
    // corners before it: it is read in its stead.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const std::uint32_t v[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
        const std::uint32_t c[3] = {first[v[0]], first[v[1]], first[v[2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;
        const std::array<double, 3> f =
            face_cross(m.positions[v[0]], m.positions[v[1]], m.positions[v[2]]);
        if (f[0] == 0 && f[1] == 0 && f[2] == 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t &at = out_index[c[k]];
            if (at == none) {
                at = static_cast<std::uint32_t>(out.positions.size());
                out.positions.push_back(m.positions[v[k]]);
                out.normals.push_back(m.normals[v[k]]);
                out.uvs.push_back(m.uvs[v[k]]);
            }
            out.indices.push_back(at);
        }
    }
    return out;
}

namespace {

void scan_bucket(const MeshBucket &bucket, BucketScan &scan, unsigned threads) {
    BucketScan unused;
    if (clean_with_bounds(bucket.mesh, unused))
        scan.cleaned.emplace(welded_mesh(bucket.mesh, threads));
    else
        scan.cleaned.emplace(welded_mesh(cleaned_mesh(bucket.mesh), threads));
    scan.mesh = &*scan.cleaned;
    scan.positions = bounds_of<3>(scan.mesh->positions);
    scan.uvs = bounds_of<2>(scan.mesh->uvs);
}

// Runs job(i) for every i below n, spread over the build's threads.
template <class F> void for_each_index(std::size_t n, F &&job) {
    for_each_on(geom::build_thread_count({}), n, job);
}

std::size_t push_accessor(ExportState &st, std::size_t view, std::uint32_t component, std::size_t n,
                          const char *type) {
    st.accessors.push_back(object({{"bufferView", count(view)},
                                   {"componentType", count(component)},
                                   {"count", count(n)},
                                   {"type", type}}));
    return st.accessors.size() - 1;
}

std::string bucket_name(const MeshBucket &b) {
    return fmt::format("{} (height {:.2f} m)", geom::surface_kind_name(b.kind), b.height);
}

void export_bucket(ExportState &st, const MeshBucket &bucket, const BucketScan &scan) {
    const MeshPart *mesh = scan.mesh;
    // a primitive without triangles is no valid glTF
    if (mesh->indices.empty())
        return;
    const auto key = std::pair{bucket.kind, bucket.material};
    auto known = st.material_of.find(key);
    if (known == st.material_of.end())
        known =
            st.material_of.emplace(key, bucket_material(st, bucket.kind, bucket.material)).first;
    const BucketMaterial material = known->second;

    const std::size_t vp = push_buffer_view(st, blob_of(mesh->positions), array_buffer);
    const std::size_t vn = push_buffer_view(st, blob_of(mesh->normals), array_buffer);
    const std::size_t vi = push_buffer_view(st, blob_of(mesh->indices), element_array_buffer);
    const std::size_t n = mesh->positions.size();
    const std::size_t a = push_accessor(st, vp, float_component, n, "VEC3");
    auto [lo, hi] = bounds_json(scan.positions);
    st.accessors[a].set("max", std::move(hi));
    st.accessors[a].set("min", std::move(lo));
    push_accessor(st, vn, float_component, n, "VEC3");
    push_accessor(st, vi, uint_component, mesh->indices.size(), "SCALAR");
    json::Value attributes = object({{"NORMAL", count(a + 1)}, {"POSITION", count(a)}});

    if (material.tile) {
        // Division by a tile above 0 keeps the order of values, so the bounds of the stored
        // coordinates divided are those of the divided ones, unless a quotient overflows.
        const float tile = *material.tile;
        auto [lo, hi] = bounds_json(scan.uvs);
        bool finite = true;
        for (json::Array *side : {&lo, &hi})
            for (json::Value &v : *side) {
                v = num(static_cast<float>(v.as_float()) / tile);
                finite = finite && std::isfinite(v.as_float());
            }
        const std::vector<Vec2f> *uvs = &mesh->uvs;
        if (!finite) {
            MeshPart &copy = st.owned_meshes.emplace_back();
            copy.uvs = mesh->uvs;
            for (Vec2f &uv : copy.uvs)
                for (float &c : uv)
                    c = std::isfinite(c / tile) ? c / tile : 0;
            uvs = &copy.uvs;
            std::array<json::Array, 2> b = bounds_json(bounds_of<2>(copy.uvs));
            lo = std::move(b[0]);
            hi = std::move(b[1]);
        }
        Blob blob = blob_of(*uvs);
        if (finite)
            blob.make = [uvs, tile](std::uint8_t *dst, std::size_t from, std::size_t size) {
                for (std::size_t k = from / sizeof(Vec2f); k < (from + size) / sizeof(Vec2f); ++k) {
                    const float q[2] = {(*uvs)[k][0] / tile, (*uvs)[k][1] / tile};
                    std::memcpy(dst, q, sizeof q);
                    dst += sizeof q;
                }
            };
        const std::size_t vt = push_buffer_view(st, std::move(blob), array_buffer);
        const std::size_t at = push_accessor(st, vt, float_component, uvs->size(), "VEC2");
        st.accessors[at].set("max", std::move(hi));
        st.accessors[at].set("min", std::move(lo));
        attributes.set("TEXCOORD_0", count(at));
        if (material.normal_map) {
            constexpr std::size_t frame = 4 * sizeof(float);
            Blob tan{nullptr, mesh->positions.size() * frame,
                     [mesh](std::uint8_t *dst, std::size_t from, std::size_t size) {
                         write_tangents(*mesh, dst, from / frame, (from + size) / frame);
                     }};
            const std::size_t vg = push_buffer_view(st, std::move(tan), array_buffer);
            attributes.set("TANGENT", count(push_accessor(st, vg, float_component,
                                                          mesh->positions.size(), "VEC4")));
        }
    }

    const std::string name = bucket_name(bucket);
    st.meshes.push_back(
        object({{"name", name},
                {"primitives", json::Array{object({{"attributes", std::move(attributes)},
                                                   {"indices", count(a + 2)},
                                                   {"material", count(material.index)},
                                                   {"mode", count(triangles_mode)}})}}}));
    json::Value node = object({{"mesh", count(st.meshes.size() - 1)}, {"name", name}});
    // a far map's meshes lie about its scene origin, which the node puts back
    if (st.origin != Vec2{0, 0})
        node.set("translation", json::Array{json::Value(st.origin.x), json::Value(0.0),
                                            json::Value(st.origin.y)});
    st.nodes.push_back(std::move(node));
}

// [SECTION] Container

void append_u32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Large enough that the handing out costs nothing, small enough to share the tail of the work;
// a whole number of every made blob's elements.
constexpr std::size_t copy_piece = std::size_t{1} << 20;
static_assert(copy_piece % (4 * sizeof(float)) == 0 && copy_piece % sizeof(Vec2f) == 0);
// How far the file's zero-fill goes before the pieces it covers are handed out.
constexpr std::size_t grow_step = std::size_t{4} << 20;

// Its first touch is where a fresh file's time goes, the system clearing every page it hands
// out; left to the zero-fill of the resize, that happens on one thread. Asked for in pieces
// on all of them, the resize then writes over memory that is already there.
void populate_in_parallel(std::uint8_t *data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t piece = std::uintptr_t{4} << 20; // whole huge pages
    const auto [begin, end] = whole_pages(data, size);
    if (end <= begin)
        return;
    const std::uintptr_t first = begin & ~(piece - 1);
    for_each_index((end - first + piece - 1) / piece, [&, begin = begin, end = end](std::size_t i) {
        const std::uintptr_t from = std::max(begin, first + i * piece);
        const std::uintptr_t to = std::min(end, first + (i + 1) * piece);
        if (to > from)
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)size;
#endif
}

std::string document_json(ExportState &st) {
    json::Array scene_nodes;
    scene_nodes.reserve(st.nodes.size());
    for (std::size_t i = 0; i < st.nodes.size(); ++i)
        scene_nodes.push_back(count(i));
    json::Value scene = object({{"extras", object({{"mapFormatVersion", count(st.doc.version)},
                                                   {"source", "velmark"},
                                                   {"units", "metres"}})},
                                {"name", "map"},
                                {"nodes", std::move(scene_nodes)}});
    json::Value root = object({
        {"accessors", std::move(st.accessors)},
        {"asset", object({{"generator", "velmark"}, {"version", "2.0"}})},
        {"bufferViews", std::move(st.buffer_views)},
        {"buffers", json::Array{object({{"byteLength", count(st.buffer_length)}})}},
        {"materials", std::move(st.materials)},
        {"meshes", std::move(st.meshes)},
        {"nodes", std::move(st.nodes)},
        {"scene", count(0)},
        {"scenes", json::Array{std::move(scene)}},
    });
    if (!st.textures.empty()) {
        root.set("images", std::move(st.images));
        root.set("samplers", json::Array{object({{"magFilter", count(9729)},
                                                 {"minFilter", count(9987)},
                                                 {"wrapS", count(10497)},
                                                 {"wrapT", count(10497)}})});
        root.set("textures", std::move(st.textures));
    }
    std::string text;
    text.reserve(128);
    json::Writer(text, false).value(root);
    text.resize(padded(text.size()), ' ');
    return text;
}

} // namespace

const SurfaceLook &surface_look(SurfaceKind kind) {
    return look_of(kind);
}

std::optional<MaterialId> surface_default_material(SurfaceKind kind) {
    return look_of(kind).default_material;
}

json::Value surface_gltf_material(SurfaceKind kind) {
    const SurfaceLook &look = look_of(kind);
    const bool water = kind == SurfaceKind::Water;
    json::Value m =
        object({{"name", std::string(geom::surface_kind_name(kind))},
                {"pbrMetallicRoughness",
                 object({{"baseColorFactor", colour(look.color, water ? water_alpha : 1.0f)},
                         {"metallicFactor", num(0.0f)},
                         {"roughnessFactor", num(look.roughness)}})}});
    if (water)
        m.set("alphaMode", "BLEND");
    return m;
}

json::Value gltf_material(SurfaceKind kind, const MaterialDef &material, bool chosen) {
    if (!chosen)
        return surface_gltf_material(kind);
    return object(
        {{"name", material.name},
         {"pbrMetallicRoughness", object({{"baseColorFactor", colour(material.color, 1.0f)},
                                          {"metallicFactor", num(material.metallic)},
                                          {"roughnessFactor", num(material.roughness)}})}});
}

bool texture_set_name_ok(std::string_view set) {
    return !set.empty() && std::all_of(set.begin(), set.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool looks_like_jpeg(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF)
            return false;
        while (at < b.size() && b[at] == 0xFF) // fill bytes
            ++at;
        if (at >= b.size())
            return false;
        const std::uint8_t marker = b[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return false; // image data or its end before any frame header
        if (at + 2 > b.size())
            return false;
        const std::size_t length = (std::size_t{b[at]} << 8) | b[at + 1];
        if (length < 2 || at + length > b.size())
            return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8)
                return false;
            const std::uint8_t precision = b[at + 2];
            const std::size_t height = (std::size_t{b[at + 3]} << 8) | b[at + 4];
            const std::size_t width = (std::size_t{b[at + 5]} << 8) | b[at + 6];
            const std::size_t components = b[at + 7];
            return (precision == 8 || precision == 12) && height > 0 && width > 0 &&
                   (components == 1 || components == 3 || components == 4) &&
                   length == 8 + 3 * components;
        }
        at += length;
    }
    return false;
}

bool looks_like_png(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // the signature, then the IHDR chunk: length 13, type, 13 bytes of data, CRC
    if (b.size() < 33 || !std::equal(signature, signature + 8, b.begin()))
        return false;
    if (read_be32(b, 8) != 13 || !std::equal(b.begin() + 12, b.begin() + 16, "IHDR"))
        return false;
    const std::uint32_t width = read_be32(b, 16), height = read_be32(b, 20);
    const std::uint8_t depth = b[24], type = b[25];
    const bool depth_ok =
        type == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
        : type == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
        : (type == 2 || type == 4 || type == 6) ? (depth == 8 || depth == 16)
                                                : false;
    return width > 0 && height > 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu && depth_ok &&
           b[26] == 0 && b[27] == 0 && b[28] <= 1 && read_be32(b, 29) == crc32(b.subspan(12, 17));
}

std::vector<std::array<float, 4>> mesh_tangents(const geom::MeshPart &mesh) {
    std::vector<std::array<float, 4>> out(mesh.positions.size());
    write_tangents(mesh, reinterpret_cast<std::uint8_t *>(out.data()), 0, out.size());
    return out;
}

Result<std::uint32_t> glb_length(std::uint64_t json_length, std::uint64_t binary_length) {
    constexpr std::uint64_t headers = 28; // file header and two chunk headers
    const std::uint64_t limit = max_glb_length - headers;
    if (json_length > limit || binary_length > limit ||
        padded(json_length) + padded(binary_length) > limit)
        return failure(fmt::format("The scene is too large for one GLB file: it needs {:.2f} GiB "
                                   "and the format holds at most 4 GiB.",
                                   static_cast<double>(headers + json_length + binary_length) /
                                       (1024.0 * 1024.0 * 1024.0)));
    return static_cast<std::uint32_t>(headers + padded(json_length) + padded(binary_length));
}

namespace {

// The file of the scene; with `spend` (the scene itself, owned by the caller) each bucket's mesh
// is freed as soon as the file's copy of it is made, so that the two are never held whole at once.
Result<std::optional<std::vector<std::uint8_t>>> glb_of(const MapDoc &doc,
                                                        const geom::SceneBuild &scene,
                                                        const TextureSetLoader &loader,
                                                        geom::SceneBuild *spend) {
    if (scene.buckets.empty() && scene.prop_buckets.empty() && scene.building_buckets.empty())
        return std::optional<std::vector<std::uint8_t>>{};
    ExportState st(doc, loader);
    st.origin = scene.origin;
    std::vector<const MeshBucket *> buckets;
    for (const std::vector<MeshBucket> *list :
         {&scene.buckets, &scene.terrain_export_buckets, &scene.marking_buckets,
          &scene.prop_buckets, &scene.building_buckets})
        for (const MeshBucket &b : *list)
            buckets.push_back(&b);
    std::vector<MeshBucket *> spent;
    if (spend)
        for (std::vector<MeshBucket> *list :
             {&spend->buckets, &spend->terrain_export_buckets, &spend->marking_buckets,
              &spend->prop_buckets, &spend->building_buckets})
            for (MeshBucket &b : *list)
                spent.push_back(&b);
    // blobs point into the cleaned meshes: this is never resized
    std::vector<BucketScan> scans(buckets.size());
    // the largest first, so that it does not start last
    std::vector<std::size_t> by_size(buckets.size());
    for (std::size_t i = 0; i < by_size.size(); ++i)
        by_size[i] = i;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a]->mesh.positions.size() > buckets[b]->mesh.positions.size();
    });
    // A bucket much larger than its share of all the vertices would be the last one welded
    // long after the others: it welds on threads of its own, about as many as its shares.
    const unsigned threads = geom::build_thread_count({});
    std::size_t vertices = 0;
    for (const MeshBucket *b : buckets)
        vertices += b->mesh.positions.size();
    for_each_index(by_size.size(), [&](std::size_t k) {
        const std::size_t i = by_size[k];
        const std::size_t n = buckets[i]->mesh.positions.size();
        const auto own = static_cast<unsigned>(
            vertices ? std::min<std::size_t>(threads, 2 * n * threads / vertices) : 1);
        scan_bucket(*buckets[i], scans[i], std::max(own, 1u));
        if (spend)
            spent[i]->mesh = geom::MeshPart{};
    });
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        export_bucket(st, *buckets[i], scans[i]);
        // stop gathering as soon as the file is out of reach
        if (!glb_length(0, st.buffer_length))
            return failure(glb_length(0, st.buffer_length).error());
    }
    if (st.nodes.empty())
        return std::optional<std::vector<std::uint8_t>>{};

    const std::uint64_t binary_length = st.buffer_length;
    const std::string text = document_json(st);
    Result<std::uint32_t> total = glb_length(text.size(), binary_length);
    if (!total)
        return failure(total.error());

    std::vector<std::uint8_t> out;
    out.reserve(*total);
    ask_for_huge_pages(out.data(), *total);
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    append_u32(out, 2);
    append_u32(out, *total);
    append_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    append_u32(out, static_cast<std::uint32_t>(binary_length));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    // The blobs go to their places side by side; the padding is the zeros the resize wrote.
    // The zero-fill grows the file step by step, and a blob's piece is written as soon as its
    // stretch is there, so that clearing, zero-filling and copying run side by side. Blobs are
    // cut into pieces, so that one large bucket does not leave the other threads waiting.
    const std::size_t start = out.size();
    struct Piece {
        const Blob *blob;
        std::size_t from, size, at;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0, at = start; i < st.blobs.size(); at += padded(st.blobs[i].size), ++i)
        for (std::size_t from = 0; from < st.blobs[i].size; from += copy_piece)
            pieces.push_back(
                {&st.blobs[i], from, std::min(copy_piece, st.blobs[i].size - from), at + from});
    // reserved at its full length, the storage never moves while it grows
    std::uint8_t *const file = out.data();
    std::atomic<std::size_t> filled{start};
    std::thread grow([&] {
        // the other threads clear the pages ahead of the zero-fill, which then mostly finds
        // them there
        std::thread populate(populate_in_parallel, file, *total);
        while (out.size() < *total) {
            out.resize(std::min<std::size_t>(*total, out.size() + grow_step));
            filled.store(out.size(), std::memory_order_release);
            filled.notify_all();
        }
        populate.join();
    });
    for_each_index(pieces.size(), [&](std::size_t i) {
        const Piece &p = pieces[i];
        for (std::size_t now; (now = filled.load(std::memory_order_acquire)) < p.at + p.size;)
            filled.wait(now, std::memory_order_acquire);
        if (p.blob->make)
            p.blob->make(file + p.at, p.from, p.size);
        else
            std::memcpy(file + p.at, p.blob->data + p.from, p.size);
    });
    grow.join();
    if (start + binary_length != *total)
        fatal("a GLB file is as long as its header says");
    return std::optional{std::move(out)};
}

} // namespace

Result<std::optional<std::vector<std::uint8_t>>>
scene_glb(const MapDoc &doc, const geom::SceneBuild &scene, const TextureSetLoader &loader) {
    return glb_of(doc, scene, loader, nullptr);
}

Result<std::optional<std::vector<std::uint8_t>>> export_glb(const MapDoc &doc,
                                                            const TextureSetLoader &loader) {
    geom::SceneBuild scene = geom::build_scene(doc, std::nullopt);
    scene.terrain_buckets = {}; // the 3D view's, with the plane round the terrain
    return glb_of(doc, scene, loader, &scene);
}

} // namespace velbase
