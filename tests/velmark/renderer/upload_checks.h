// Checks that an uploaded mesh draws what its mesh draws: the same triangles in the same order,
// each corner with the same eight floats, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "velmark/renderer/scene_data.h"

inline void expect_draws_the_same(const velbase::geom::MeshPart &part,
                                  const velmark::renderer::UploadMesh &upload) {
    using velmark::renderer::floats_per_vertex;
    ASSERT_EQ(upload.indices.size(), part.indices.size());
    for (std::size_t k = 0; k < part.indices.size(); ++k) {
        const std::uint32_t old = part.indices[k], now = upload.indices[k];
        ASSERT_LT(std::size_t(now) * floats_per_vertex, upload.vertices.size()) << k;
        float corner[floats_per_vertex];
        std::memcpy(corner, part.positions[old].data(), 3 * sizeof(float));
        std::memcpy(corner + 3, part.normals[old].data(), 3 * sizeof(float));
        std::memcpy(corner + 6, part.uvs[old].data(), 2 * sizeof(float));
        ASSERT_EQ(std::memcmp(corner, &upload.vertices[now * floats_per_vertex], sizeof corner), 0)
            << "corner " << k;
    }
}
