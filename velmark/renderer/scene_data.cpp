// The renderer's vertex layout, made without any GL so that a build can do it on a worker.
#include "velmark/renderer/scene_data.h"

#include <algorithm>

namespace velmark::renderer {

std::vector<float> interleave_vertices(const velbase::geom::MeshPart &part) {
    const std::size_t n = part.positions.size();
    if (part.indices.empty() || part.normals.size() != n || part.uvs.size() != n ||
        *std::max_element(part.indices.begin(), part.indices.end()) >= n)
        return {};
    std::vector<float> out(n * floats_per_vertex);
    for (std::size_t i = 0; i < n; ++i) {
        float *v = &out[i * floats_per_vertex];
        std::copy(part.positions[i].begin(), part.positions[i].end(), v);
        std::copy(part.normals[i].begin(), part.normals[i].end(), v + 3);
        std::copy(part.uvs[i].begin(), part.uvs[i].end(), v + 6);
    }
    return out;
}

} // namespace velmark::renderer
