// The renderer's vertex layout, made without any GL so that a build can do it on a worker.
#include "velmark/renderer/scene_data.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmark::renderer {

namespace {

using Vertex = std::array<float, floats_per_vertex>;

std::uint64_t vertex_hash(const Vertex &v) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (float f : v) {
        h ^= std::bit_cast<std::uint32_t>(f);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return h;
}

} // namespace

UploadMesh upload_mesh(const velbase::geom::MeshPart &part) {
    const std::size_t n = part.positions.size();
    if (part.indices.empty() || part.normals.size() != n || part.uvs.size() != n ||
        *std::max_element(part.indices.begin(), part.indices.end()) >= n)
        return {};
    UploadMesh out;
    out.indices.reserve(part.indices.size());
    out.vertices.reserve(n * floats_per_vertex);
    // open addressing over the output vertices, at most half full
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    constexpr std::uint32_t empty = 0xffffffffu;
    std::vector<std::uint32_t> table(slots, empty);
    // the new index of each old vertex once known, so repeated indices skip the table
    std::vector<std::uint32_t> moved(n, empty);
    for (std::uint32_t old : part.indices) {
        if (moved[old] != empty) {
            out.indices.push_back(moved[old]);
            continue;
        }
        Vertex v;
        std::copy(part.positions[old].begin(), part.positions[old].end(), v.begin());
        std::copy(part.normals[old].begin(), part.normals[old].end(), v.begin() + 3);
        std::copy(part.uvs[old].begin(), part.uvs[old].end(), v.begin() + 6);
        std::size_t at = vertex_hash(v) & (slots - 1);
        while (table[at] != empty &&
               std::memcmp(&out.vertices[table[at] * floats_per_vertex], v.data(), sizeof v) != 0)
            at = (at + 1) & (slots - 1);
        if (table[at] == empty) {
            table[at] = std::uint32_t(out.vertices.size() / floats_per_vertex);
            out.vertices.insert(out.vertices.end(), v.begin(), v.end());
        }
        moved[old] = table[at];
        out.indices.push_back(table[at]);
    }
    return out;
}

} // namespace velmark::renderer
