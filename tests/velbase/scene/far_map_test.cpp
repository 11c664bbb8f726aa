// Maps at real-world coordinates: built about an origin near their middle, a far map's scene and
// GLB are its near twin's, moved.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/velbase/scene_maps.h"
#include "velbase/document/json.h"
#include "velbase/document/query.h"
#include "velbase/scene/build.h"
#include "velbase/scene/gltf.h"

namespace velbase {
namespace {

using geom::MeshBucket;
using geom::SceneBuild;

// A national grid's town, moved by a whole number of terrain chunks (64 m), so that the terrain's
// grid meets the map as it does near the origin.
constexpr Vec2 far_offset{500032, 5000000};

// The lists are joined in a fixed order so that bucket i of one scene can be compared with bucket
// i of its twin. The pointers refer into s, which must outlive the result. The export terrain is
// used, without the plane that the view adds.
std::vector<const MeshBucket *> all_buckets(const SceneBuild &s) {
    std::vector<const MeshBucket *> out;
    for (const auto *list : {&s.buckets, &s.terrain_export_buckets, &s.marking_buckets,
                             &s.prop_buckets, &s.building_buckets})
        for (const MeshBucket &b : *list)
            out.push_back(&b);
    return out;
}

// Half the length of the cross product gives each triangle's area at any tilt, so walls count as
// much as floors. The corners are widened to double before subtracting, so the sum gains little
// rounding of its own.
double surface_area(const geom::MeshPart &m) {
    double area = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const geom::Vec3f &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                          &c = m.positions[m.indices[t + 2]];
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        area += 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) +
                                std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                                std::pow(u[0] * v[1] - u[1] * v[0], 2));
    }
    return area;
}

struct Box {
    // The box starts inside out, so the first vertex sets both ends. A mesh without vertices keeps
    // these values, which are then the same for both twins.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};
// The plan's y is the mesh's z, so shift.y goes to the third coordinate and heights stay
// unshifted.
Box box_of(const geom::MeshPart &m, Vec2 shift) {
    Box b;
    for (const geom::Vec3f &p : m.positions) {
        const double q[3] = {p[0] + shift.x, p[1], p[2] + shift.y};
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], q[k]);
            b.hi[k] = std::max(b.hi[k], q[k]);
        }
    }
    return b;
}

MapDoc gable_house() {
    MapDoc doc = scene_maps::building_with_interior();
    doc.buildings[0].roof.shape = RoofShape::Gable;
    doc.buildings[0].roof.pitch = 35;
    doc.buildings[0].roof.overhang = 0.4;
    return doc;
}

struct FarCase {
    const char *name;
    // A function and not a finished map, so that registering the cases builds nothing and each
    // test makes its own document when it runs.
    MapDoc (*make)();
};

class FarMaps : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarMaps, BuildTheNearTwinsSceneMovedWithinACentimetre) {
    const MapDoc near = GetParam().make();
    MapDoc far = near;
    move_map(far, far_offset);
    EXPECT_EQ(geom::scene_origin(near), (Vec2{0, 0}));
    const SceneBuild a = geom::build_scene(near, std::nullopt);
    const SceneBuild b = geom::build_scene(far, std::nullopt);
    // A far vertex v stands at v + b.origin on the map, and its near twin at that place less
    // far_offset, so adding this shift to v is enough.
    const Vec2 shift = b.origin - far_offset; // what takes a far vertex onto its near twin
    EXPECT_NE(b.origin, (Vec2{0, 0}));
    // Mesh positions are floats. At 5,000,000 m neighbouring floats are 0.5 m apart, but below
    // 2,048 m they are closer than 0.2 mm, so the centimetre allowed below depends on the origin
    // lying this near the map.
    EXPECT_LT(std::abs(shift.x) + std::abs(shift.y), 2048.0);

    const std::vector<const MeshBucket *> x = all_buckets(a), y = all_buckets(b);
    ASSERT_EQ(x.size(), y.size());
    std::size_t triangles = 0, same = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const char *kind = geom::surface_kind_name(x[i]->kind).data();
        SCOPED_TRACE(kind);
        ASSERT_EQ(x[i]->kind, y[i]->kind);
        triangles += x[i]->mesh.indices.size() / 3;
        // The same surface: its area and its box, moved.
        EXPECT_NEAR(surface_area(y[i]->mesh), surface_area(x[i]->mesh),
                    1e-4 * surface_area(x[i]->mesh) + 1e-4);
        const Box p = box_of(x[i]->mesh, {0, 0}), q = box_of(y[i]->mesh, shift);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q.lo[k], p.lo[k], 0.01);
            EXPECT_NEAR(q.hi[k], p.hi[k], 0.01);
        }
        // Where the meshes are cut alike, vertex by vertex.
        if (x[i]->mesh.indices != y[i]->mesh.indices)
            continue;
        // Counts the buckets compared vertex by vertex. Buckets with other indices have already
        // had their area and box compared, and at least one has to reach this point.
        ++same;
        double worst = 0;
        for (std::size_t v = 0; v < x[i]->mesh.positions.size(); ++v) {
            const geom::Vec3f &m = x[i]->mesh.positions[v], &n = y[i]->mesh.positions[v];
            worst = std::max({worst, std::abs(double(n[0]) + shift.x - m[0]),
                              std::abs(double(n[1]) - m[1]),
                              std::abs(double(n[2]) + shift.y - m[2])});
        }
        EXPECT_LT(worst, 0.01);
    }
    EXPECT_GT(triangles, 0u);
    // surfaces draped over a hill may be cut into other triangles there, the rest are alike
    EXPECT_GT(same, 0u);
    // the plan's outputs stand where the map is
    ASSERT_EQ(a.regions.size(), b.regions.size());
    // Regions are in map coordinates, not relative to the scene origin, so the full far_offset is
    // taken off and not shift. They never pass through floats here, hence the much tighter
    // tolerance.
    for (std::size_t i = 0; i < a.regions.size(); ++i)
        EXPECT_NEAR(b.regions[i][0][0].x - far_offset.x, a.regions[i][0][0].x, 1e-6);
}

// The GLB of the far map carries the same meshes, each node translated to the scene origin; the
// near map's file is as it always was, without translations.
TEST_P(FarMaps, TheGlbPutsTheMeshesBackWithItsNodes) {
    const MapDoc near = GetParam().make();
    MapDoc far = near;
    move_map(far, far_offset);
    auto nodes = [](const MapDoc &doc) {
        Result<std::optional<std::vector<std::uint8_t>>> r =
            export_glb(doc, [](std::string_view) { return TextureSetImages{}; });
        EXPECT_TRUE(r.ok() && r->has_value());
        std::uint32_t length;
        // A GLB opens with a 12-byte header, then comes the first chunk: its length at byte 12,
        // its type at 16 and its JSON from byte 20. The copy avoids an unaligned read and takes
        // the host to be little-endian, as the format is.
        std::memcpy(&length, (*r)->data() + 12, 4);
        Result<json::Value> v = json::parse(
            std::string_view(reinterpret_cast<const char *>((*r)->data() + 20), length));
        EXPECT_TRUE(v.ok());
        return v->find("nodes")->as_array();
    };
    const json::Array n = nodes(near), f = nodes(far);
    ASSERT_EQ(n.size(), f.size());
    const Vec2 origin = geom::scene_origin(far);
    for (std::size_t i = 0; i < n.size(); ++i) {
        EXPECT_EQ(n[i].find("translation"), nullptr);
        const json::Value *t = f[i].find("translation");
        ASSERT_NE(t, nullptr);
        // The translation is the scene origin, with the plan's y in the third place because the
        // file's y axis points up. Near nodes must have no such entry at all, not one of zeros.
        EXPECT_EQ(t->as_array()[0].as_float(), origin.x);
        EXPECT_EQ(t->as_array()[2].as_float(), origin.y);
    }
}

// The last argument names each case. GoogleTest accepts only letters, digits and underscores in
// such names and needs them to be unique.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FarMaps,
    ::testing::Values(FarCase{"bridge_with_markings_and_railings", scene_maps::bridge_over_river},
                      FarCase{"gable_house", gable_house},
                      FarCase{"stairs_and_furniture", scene_maps::building_with_interior},
                      FarCase{"lake_on_a_hill", scene_maps::land_and_water}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SceneOrigin, NearMapsStayAndFarOnesTakeTheirMiddleInWholeKilometres) {
    MapDoc doc = scene_maps::roads_only();
    EXPECT_EQ(geom::scene_origin(doc), (Vec2{0, 0}));
    EXPECT_EQ(geom::scene_origin(empty_map_document()), (Vec2{0, 0}));
    move_map(doc, {9900, 0}); // the box reaches 9,960 m
    EXPECT_EQ(geom::scene_origin(doc), (Vec2{0, 0}));
    // The box now reaches 10,060 m, so the limit lies between that and 9,960 m. The kilometres are
    // of 1,024 m: 10,240 is ten of them and also 160 terrain chunks of 64 m, which keeps the
    // terrain grid in step.
    move_map(doc, {100, 0});
    EXPECT_EQ(geom::scene_origin(doc), (Vec2{10240, 0}));
}

TEST(MoveMap, EveryItemAndTheTerrainMove) {
    MapDoc doc = scene_maps::land_and_water();
    doc.buildings = scene_maps::building_with_interior().buildings;
    MapDoc moved = doc;
    // Both parts are whole steps of the 2 m terrain grid, so samples can move without being
    // interpolated. 6 m is three samples and shifts them across chunk borders, while -64 m is
    // exactly one chunk.
    const Vec2 d{6, -64};
    move_map(moved, d);
    EXPECT_EQ(moved.polylines[0].points[0], doc.polylines[0].points[0] + d);
    EXPECT_EQ(moved.scenery[0].at, doc.scenery[0].at + d);
    EXPECT_EQ(moved.grounds[0].area[0][0][0][0], doc.grounds[0].area[0][0][0][0] + 6);
    EXPECT_EQ(moved.buildings[0].floors[0].walls[0].a, doc.buildings[0].floors[0].walls[0].a + d);
    // The height found at (10, 20) before the move must be found at (16, -44) after it.
    EXPECT_EQ(terrain_height(moved.terrain, 10 + 6, 20 - 64), terrain_height(doc.terrain, 10, 20));
    // Moving back must restore the whole document exactly, so the comparison also covers the parts
    // not looked at one by one above.
    move_map(moved, {-6, 64});
    EXPECT_EQ(moved, doc);
}

} // namespace
} // namespace velbase
