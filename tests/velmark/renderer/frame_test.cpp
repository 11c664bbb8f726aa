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

namespace {

// While the camera walks less than a step, the shadow map keeps its box; the box always reaches
// well round the target, and a longer walk moves it.
TEST(ShadowFit, TheFocusHoldsWhileTheTargetMovesLittleAndFollowsItFurther) {
    Bounds scene{{-4000, -1, -4000}, {4000, 30, 4000}};
    auto walker_at = [](float x, float z) {
        return Camera{{x, 1.6f, z + 1}, {x, 1.6f, z}, 1.396f, 0.1f, 1000};
    };
    const float reach = 40, step = reach / 8;
    Bounds first = shadow_focus(scene, walker_at(101, 203));
    int changes = 0;
    Bounds last = first;
    for (int k = 1; k <= 200; ++k) {
        float x = 101 + 0.11f * k, z = 203 - 0.05f * k;
        Bounds f = shadow_focus(scene, walker_at(x, z));
        for (float margin : {f.max[0] - x, x - f.min[0], f.max[2] - z, z - f.min[2]})
            EXPECT_GE(margin, reach - step / 2 - 1e-3f) << "step " << k;
        if (f.min != last.min || f.max != last.max)
            ++changes;
        last = f;
    }
    // 22 m along x and 10 m along z: a handful of steps, not one per frame
    EXPECT_GE(changes, 4);
    EXPECT_LE(changes, 8);
    Bounds nudged = shadow_focus(scene, walker_at(101.3f, 203.2f));
    EXPECT_EQ(nudged.min, first.min);
    EXPECT_EQ(nudged.max, first.max);
}

velbase::geom::MeshPart strip_of_triangles(int n, float spacing) {
    velbase::geom::MeshPart m;
    for (int k = 0; k < n; ++k) {
        float x = k * spacing;
        std::uint32_t base = std::uint32_t(m.positions.size());
        m.positions.insert(m.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 2, 1}});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    }
    return m;
}

// The runs cover every whole triangle once, in index order, each inside its box and within the
// extent; a corner that is not finite makes a run that is never left out.
TEST(MeshChunks, RunsCoverTheTrianglesInOrderWithinTheirExtent) {
    const float nan = std::nanf("");
    struct Case {
        const char *name;
        velbase::geom::MeshPart mesh;
        std::size_t runs;
    };
    velbase::geom::MeshPart big = strip_of_triangles(3, 10);
    big.positions[3] = {-100, 0, -100}; // the second triangle spans 100 m
    velbase::geom::MeshPart lost = strip_of_triangles(4, 1);
    lost.positions[4] = {nan, 0, 0};
    velbase::geom::MeshPart leftover = strip_of_triangles(2, 1);
    leftover.indices.push_back(0);
    Case cases[] = {
        {"empty", {}, 0},
        {"a row 100 m long in 2 m steps", strip_of_triangles(50, 2), 4},
        {"a large triangle on its own", std::move(big), 3},
        {"a corner not a number", std::move(lost), 3},
        {"indices left over", std::move(leftover), 1},
    };
    for (const Case &c : cases) {
        std::vector<MeshChunk> runs = mesh_chunks(c.mesh, chunk_extent);
        EXPECT_EQ(runs.size(), c.runs) << c.name;
        std::uint32_t next = 0;
        for (const MeshChunk &r : runs) {
            EXPECT_EQ(r.first, next) << c.name;
            EXPECT_GT(r.count, 0u) << c.name;
            EXPECT_EQ(r.count % 3, 0u) << c.name;
            next = r.first + r.count;
            if (r.unbounded)
                continue;
            if (r.count > 3) {
                EXPECT_LE(r.box.max[0] - r.box.min[0], chunk_extent) << c.name;
                EXPECT_LE(r.box.max[2] - r.box.min[2], chunk_extent) << c.name;
            }
            for (std::uint32_t i = r.first; i < r.first + r.count; ++i)
                for (int a = 0; a < 3; ++a) {
                    EXPECT_GE(c.mesh.positions[c.mesh.indices[i]][a], r.box.min[a]) << c.name;
                    EXPECT_LE(c.mesh.positions[c.mesh.indices[i]][a], r.box.max[a]) << c.name;
                }
        }
        EXPECT_EQ(next, c.mesh.indices.size() / 3 * 3) << c.name;
    }
    std::vector<MeshChunk> runs = mesh_chunks(cases[3].mesh, chunk_extent);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[1].unbounded);
    EXPECT_FALSE(outside(frustum_of(camera_view_projection(
                             Camera{{0, 0, 500}, {0, 0, 499}, 0.5f, 0.1f, 10}, 1, std::nullopt)),
                         runs[1]));
}

// A box is left out only when each of its corners lies outside one and the same clip plane, so
// nothing of it could be drawn; boxes in view or across its edges stay.
TEST(Frustum, LeavesOutOnlyBoxesWhollyOutsideOnePlane) {
    const Camera walker{{10, 1.6f, 10}, {10, 1.6f, 9}, 1.396f, 0.1f, 1000};
    const Mat4 views[] = {camera_view_projection(walker, 1100.0f / 700, std::nullopt),
                          shadow_view_projection({{-40, 0, -40}, {40, 20, 40}}, {30, -60, -20})};
    for (const Mat4 &m : views) {
        const Frustum f = frustum_of(m);
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        int left_out = 0, kept = 0;
        for (int k = 0; k < 4000; ++k) {
            MeshChunk c;
            for (int i = 0; i < 3; ++i) {
                float centre = (next() - 0.5f) * (i == 1 ? 60 : 2400), half = next() * 40;
                c.box.min[i] = centre - half;
                c.box.max[i] = centre + half;
            }
            if (!outside(f, c)) {
                ++kept;
                continue;
            }
            ++left_out;
            bool one_plane = false;
            for (int axis = 0; axis < 3 && !one_plane; ++axis)
                for (float sign : {-1.0f, 1.0f}) {
                    bool all = true;
                    for (int j = 0; j < 8; ++j) {
                        Vec3 p{j & 1 ? c.box.max[0] : c.box.min[0],
                               j & 2 ? c.box.max[1] : c.box.min[1],
                               j & 4 ? c.box.max[2] : c.box.min[2]};
                        float v[4];
                        for (int r = 0; r < 4; ++r)
                            v[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
                        all = all && sign * v[axis] > v[3];
                    }
                    one_plane = one_plane || all;
                }
            EXPECT_TRUE(one_plane) << "box " << k << " was left out but might show";
        }
        EXPECT_GT(left_out, 100);
        EXPECT_GT(kept, 10);
    }
    // the box round the target, and one that the view crosses without holding a corner
    const Frustum f = frustum_of(views[0]);
    EXPECT_FALSE(outside(f, MeshChunk{0, 3, {{9, 1, 5}, {11, 2, 8}}}));
    EXPECT_FALSE(outside(f, MeshChunk{0, 3, {{-500, -1, 0}, {500, 0, 1}}}));
    EXPECT_TRUE(outside(f, MeshChunk{0, 3, {{9, 1, 12}, {11, 2, 20}}})) << "behind the eye";
    EXPECT_TRUE(outside(f, MeshChunk{0, 3, {{9, 1, -1200}, {11, 2, -1100}}})) << "past far";
}

} // namespace
