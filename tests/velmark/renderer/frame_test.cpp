// The renderer's arithmetic: the viewport's flip into GL terms, the camera and the shadow fit.
#include <gtest/gtest.h>

#include <cmath>

#include "velmark/renderer/frame.h"

namespace {

using namespace velmark::renderer;

TEST(GlViewport, YFromTheTopBecomesYFromTheBottomCutToTheFramebuffer) {
    struct Case {
        const char *name;
        PixelRect rect;
        GlRect gl;
    };
    const Case cases[] = {
        {"right part under a menu", {768, 19, 512, 755}, {768, 26, 512, 755}},
        {"whole window", {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {"rounded to whole pixels", {10.4, 20.6, 100.2, 50}, {10, 729, 101, 50}},
        {"cut at the bottom", {0, 700, 100, 300}, {0, 0, 100, 100}},
        {"outside", {2000, 900, 10, 10}, {1280, 0, 0, 0}},
        {"not a number", {NAN, 0, 10, 10}, {0, 790, 0, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_viewport(c.rect, 1280, 800), c.gl) << c.name;
}

TEST(CameraMatrices, TheTargetIsInTheMiddleAndTheEyeSeesAlongItsLine) {
    Camera cam{{30, 20, 40}, {5, 0, 5}, 0.78539816f};
    Mat4 vp = camera_view_projection(cam, 1.6f, std::nullopt);
    auto c = project(vp, cam.target);
    EXPECT_NEAR(c[0], 0, 1e-5);
    EXPECT_NEAR(c[1], 0, 1e-5);
    EXPECT_GT(c[2], -1);
    EXPECT_LT(c[2], 1);
    // a point above the target shows higher on the screen
    EXPECT_GT(project(vp, {5, 3, 5})[1], 0);
    // the vertical half angle of 22.5 degrees reaches the top edge
    Mat4 flat = camera_view_projection({{0, 0, 10}, {0, 0, 0}, 0.78539816f}, 1, std::nullopt);
    EXPECT_NEAR(project(flat, {0, 10 * 0.41421357f, 0})[1], 1, 1e-4);
}

TEST(CameraMatrices, FixedClipPlanesHoldWhateverTheSceneSize) {
    // looking along -z from the origin, as the walk camera does, over a scene 5 km across
    Camera cam{{0, 0, 0}, {0, 0, -1}, 1.39626f, 0.1f, 1000};
    Bounds huge{{-5000, -10, -5000}, {5000, 10, 5000}};
    Mat4 vp = camera_view_projection(cam, 1100.0f / 700, huge);
    struct Case {
        float distance;
        bool inside;
    };
    for (Case c : {Case{0.09f, false}, Case{0.11f, true}, Case{999, true}, Case{1001, false}}) {
        float depth = project(vp, {0, 0, -c.distance})[2];
        EXPECT_EQ(depth >= -1 && depth <= 1, c.inside) << c.distance << " m: depth " << depth;
    }
}

TEST(ShadowFit, TheWholeSceneFitsTheSunsView) {
    Bounds b{{-100, 0, -40}, {60, 25, 80}};
    Vec3 dir{30, -60, -20};
    Mat4 m = shadow_view_projection(b, dir);
    for (int i = 0; i < 8; ++i) {
        Vec3 corner{i & 1 ? b.max[0] : b.min[0], i & 2 ? b.max[1] : b.min[1],
                    i & 4 ? b.max[2] : b.min[2]};
        auto p = project(m, corner);
        for (float v : p) {
            EXPECT_GE(v, -1.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
    // a point higher along the light is nearer the sun: smaller depth
    Vec3 mid{0, 10, 20};
    Vec3 up_light{mid[0] - 3, mid[1] + 6, mid[2] + 2};
    EXPECT_LT(project(m, up_light)[2], project(m, mid)[2]);
    EXPECT_GT(shadow_texel_metres(b, 2048), 0.05f);
}

TEST(MeshBounds, SkipsNonFinitePositionsAndEmptyScenes) {
    velbase::geom::MeshPart part;
    part.positions = {{1, 2, 3}, {NAN, 0, 0}, {-4, 5, 9}};
    RenderMesh mesh{&part, 0};
    auto b = mesh_bounds(std::span<const RenderMesh>(&mesh, 1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->min, (Vec3{-4, 2, 3}));
    EXPECT_EQ(b->max, (Vec3{1, 5, 9}));
    EXPECT_FALSE(mesh_bounds({}));
}

TEST(Lighting, TheSunLightsAGreySurfaceWellAboveTheAmbientTerm) {
    Lighting l;
    Vec3 sun = sun_radiance(l), amb = ambient_radiance(l);
    // what a white diffuse surface facing the sun would get, before the tone curve
    const float pi = 3.14159265f;
    EXPECT_NEAR(sun[0] / pi, 2.07f, 0.05f);
    EXPECT_GT(amb[2], amb[0]) << "the sky light is bluish";
    EXPECT_GT(sun[0] / pi, 4 * amb[2]);
}

} // namespace

namespace {

TEST(ShadowFit, CoversTheMapAroundTheTargetNotTheWholeGroundPlane) {
    Bounds scene{{-4000, -1, -4000}, {4000, 30, 4000}};
    Camera near_house{{30, 20, 40}, {10, 0, 10}, 0.785f};
    Bounds f = shadow_focus(scene, near_house);
    EXPECT_LT(f.max[0] - f.min[0], 200);
    EXPECT_LE(f.min[0], 10 - 40);
    EXPECT_GE(f.max[2], 10 + 40);
    EXPECT_EQ(f.min[1], -1);
    EXPECT_EQ(f.max[1], 30);
    // a small scene keeps its own box
    Bounds small{{0, 0, 0}, {20, 6, 10}};
    Bounds g = shadow_focus(small, near_house);
    EXPECT_EQ(g.min, small.min);
    EXPECT_EQ(g.max, small.max);
    // looking at a point off the scene still gives a box inside it
    Bounds h = shadow_focus(small, Camera{{500, 10, 500}, {480, 0, 480}, 0.785f});
    EXPECT_LE(h.min[0], h.max[0]);
    EXPECT_LE(h.max[0], 20);
}

} // namespace
