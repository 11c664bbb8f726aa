// The upload layout of a mesh's vertices, and the meshes it refuses to draw.
#include <gtest/gtest.h>

#include <vector>

#include "velmark/renderer/scene_data.h"

namespace {

using velbase::geom::MeshPart;
using velmark::renderer::interleave_vertices;

MeshPart triangle() {
    MeshPart p;
    p.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    p.normals = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    p.uvs = {{0.5f, 0.25f}, {1, 0}, {0, 1}};
    p.indices = {0, 1, 2};
    return p;
}

TEST(InterleaveVertices, PositionNormalAndUvFollowEachOtherPerVertex) {
    const std::vector<float> expected = {1, 2, 3, 0, 1, 0, 0.5f, 0.25f, //
                                         4, 5, 6, 0, 0, 1, 1,    0,     //
                                         7, 8, 9, 1, 0, 0, 0,    1};
    EXPECT_EQ(interleave_vertices(triangle()), expected);
}

TEST(InterleaveVertices, AMeshThatCannotBeDrawnGivesNoVertices) {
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
        {"an index past the vertices", [](MeshPart &p) { p.indices[1] = 3; }},
        {"no vertices at all",
         [](MeshPart &p) { p.positions.clear(), p.normals.clear(), p.uvs.clear(); }},
    };
    for (const Case &c : cases) {
        MeshPart p = triangle();
        c.damage(p);
        EXPECT_TRUE(interleave_vertices(p).empty()) << c.name;
    }
}

} // namespace
