// The meshes as the renderer uploads them: shared vertices once, the same triangles drawn, and
// the meshes it refuses to draw.
#include <gtest/gtest.h>

#include <vector>

#include "tests/velmark/renderer/upload_checks.h"

namespace {

using velbase::geom::MeshPart;
using velmark::renderer::upload_mesh;
using velmark::renderer::UploadMesh;

// Two triangles of a square, each with corners of its own.
MeshPart square() {
    MeshPart p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    p.normals.assign(6, {0, 1, 0});
    p.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    p.indices = {0, 2, 1, 3, 5, 4};
    return p;
}

TEST(UploadMesh, SharedCornersAreUploadedOnceAndEveryTriangleKeepsItsCorners) {
    const MeshPart p = square();
    const UploadMesh u = upload_mesh(p);
    const std::vector<float> vertices = {0, 0, 0, 0, 1, 0, 0, 0, //
                                         1, 0, 1, 0, 1, 0, 1, 1, //
                                         1, 0, 0, 0, 1, 0, 1, 0, //
                                         0, 0, 1, 0, 1, 0, 0, 1};
    EXPECT_EQ(u.vertices, vertices);
    EXPECT_EQ(u.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 1}));
    expect_draws_the_same(p, u);
}

TEST(UploadMesh, CornersThatDifferInAnyBitStayApart) {
    MeshPart p = square();
    p.positions[3] = {-0.0f, 0, 0}; // a negative zero shades the same but is another vertex
    p.uvs[4] = {1, 0.99999994f};
    const UploadMesh u = upload_mesh(p);
    EXPECT_EQ(u.vertices.size(), 6 * velmark::renderer::floats_per_vertex);
    expect_draws_the_same(p, u);
}

TEST(UploadMesh, AMeshThatCannotBeDrawnGivesNothing) {
    struct Case {
        const char *name;
        void (*damage)(MeshPart &);
    };
    const Case cases[] = {
        {"no indices", [](MeshPart &p) { p.indices.clear(); }},
        {"a normal missing", [](MeshPart &p) { p.normals.pop_back(); }},
        {"a uv too many",
         [](MeshPart &p) {
             p.uvs.push_back({0, 0});
         }},
        {"an index past the vertices", [](MeshPart &p) { p.indices[1] = 6; }},
        {"no vertices at all",
         [](MeshPart &p) { p.positions.clear(), p.normals.clear(), p.uvs.clear(); }},
    };
    for (const Case &c : cases) {
        MeshPart p = square();
        c.damage(p);
        EXPECT_EQ(upload_mesh(p), UploadMesh{}) << c.name;
    }
}

} // namespace
