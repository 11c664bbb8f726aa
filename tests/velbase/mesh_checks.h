// Checks on generated buckets that every geometry test shares.
#pragma once

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// Unit normals, finite positions and whole triangles everywhere: what the export and the
// renderer accept.
inline void expect_sound(const std::vector<MeshBucket> &buckets) {
    for (const MeshBucket &b : buckets) {
        ASSERT_EQ(b.mesh.positions.size(), b.mesh.normals.size());
        ASSERT_EQ(b.mesh.indices.size() % 3, 0u);
        for (const Vec3f &n : b.mesh.normals) {
            double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            ASSERT_NEAR(len, 1.0, 1e-5);
        }
        for (const Vec3f &p : b.mesh.positions)
            for (float v : p)
                ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace velbase::geom
