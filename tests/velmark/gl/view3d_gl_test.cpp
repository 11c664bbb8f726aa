// The 3D view drawn for real into a hidden window under Mesa's software OpenGL: a small map of a
// crossing with a roundabout, a building and a lake, built by the real scene build, read back
// with glReadPixels. A failing check leaves its picture as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>
#include <stb_image_write.h>

#include "velbase/document/terrain.h"
#include "velmark/renderer/frame.h"
#include "velmark/renderer/renderer.h"
#include "velmark/shell/app.h"

namespace {

namespace fs = std::filesystem;
namespace rebuild = velmark::rebuild;
namespace renderer = velmark::renderer;
using velmark::app::App;

constexpr int fb_width = 480, fb_height = 360;
// The 3D view's rectangle, y from the top: a margin all round that the view must not touch.
constexpr renderer::PixelRect view_rect{40, 30, 400, 300};

velbase::MapDoc fixture_map() {
    using namespace velbase;
    MapDoc doc = empty_map_document();
    Profile street;
    street.strips = {{StripKind::Footpath, 1.8, 0.15, {}},
                     {StripKind::LaneForward, 3.5, 0.0, {}},
                     {StripKind::LaneBackward, 3.5, 0.0, {}},
                     {StripKind::Footpath, 1.8, 0.15, {}}};
    Polyline a, b;
    a.id = 1;
    a.points = {{-45, 0}, {45, 0}};
    a.profile = street;
    b.id = 2;
    b.points = {{0, -45}, {0, 45}};
    b.profile = street;
    doc.polylines = {a, b};
    doc.junctions = {{{0, 0}, junction::Roundabout{6, 7, 0.3}}};
    Building house;
    house.id = 3;
    house.points = {{12, 10}, {24, 10}, {24, 20}, {12, 20}};
    house.stories = 2;
    doc.buildings = {house};
    Water lake;
    lake.id = 4;
    lake.shape = water_shape::Lake{{{-38, 12}, {-16, 12}, {-16, 34}, {-38, 34}}};
    lake.depth = 2;
    doc.waters = {lake};
    doc.next_id = 5;
    // One raised sample far off removes the ground grid, whose lines would stripe the surfaces.
    set_terrain_sample(doc.terrain, 150, 150, 50);
    return doc;
}

struct Rgb8 {
    int r = 0, g = 0, b = 0;
    int luma() const { return (r * 3 + g * 6 + b) / 10; }
};

struct View3dGlTest : ::testing::Test {
    static GLFWwindow *window;
    static std::unique_ptr<renderer::Renderer> r;
    static App app;
    std::vector<std::uint8_t> pixels; // rows from the bottom, as GL reads them

    static void SetUpTestSuite() {
        ASSERT_TRUE(glfwInit()) << "no display";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window = glfwCreateWindow(fb_width, fb_height, "view3d test", nullptr, nullptr);
        ASSERT_TRUE(window) << "no OpenGL 3.3 core context";
        glfwMakeContextCurrent(window);
        std::string error;
        r = renderer::Renderer::create(&error);
        ASSERT_TRUE(r) << error;

        const fs::path assets = VELMARK_GENERATED_ASSETS;
        ::setenv("VELMARK_ASSETS", assets.c_str(), 1);
        app.materials = rebuild::setup_materials();
        velmark::editor::set_document(app.editor, fixture_map());
        for (int i = 0; i < 20000 && app.rebuild.scene_generation == 0; ++i) {
            velmark::app::run_update(app, velmark::files::Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(app.rebuild.scene_generation, 1u) << "the fixture never built";
        app.view3d_viewport =
            velmark::view3d::Viewport{view_rect.x, view_rect.y, view_rect.width, view_rect.height};
        // looking north-west over the house toward the crossing, low enough to see the sky
        app.camera = {{52, 16, 50}, {4, 2, 8}};
    }
    static void TearDownTestSuite() {
        r.reset();
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }

    void render(bool textures) {
        app.plan.textures = textures;
        velmark::app::run_update(app, velmark::files::Clock::now());
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        velmark::app::render_view3d(app, *r, fb_width, fb_height);
        glFinish();
        pixels.assign(std::size_t(fb_width) * fb_height * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fb_width, fb_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // The pixel at (x, y) from the top of the window.
    Rgb8 at(int x, int y) const {
        const std::uint8_t *p = &pixels[(std::size_t(fb_height - 1 - y) * fb_width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // Where a world point lands, in window pixels from the top.
    std::pair<int, int> screen_of(renderer::Vec3 p) const {
        std::vector<renderer::RenderMesh> meshes;
        for (const rebuild::SceneMesh &m : app.rebuild.scene)
            meshes.push_back({&m.mesh(), m.material_handle});
        renderer::Camera cam{app.camera.eye, app.camera.target, velmark::view3d::vertical_fov};
        renderer::Mat4 vp = renderer::camera_view_projection(
            cam, float(view_rect.width / view_rect.height), renderer::mesh_bounds(meshes));
        auto c = renderer::project(vp, p);
        return {int(view_rect.x + (c[0] + 1) / 2 * view_rect.width),
                int(view_rect.y + (1 - c[1]) / 2 * view_rect.height)};
    }

    // Mean and spread of the luma in a small square around a world point.
    std::pair<double, double> luma_around(renderer::Vec3 p, int half = 3) const {
        auto [x, y] = screen_of(p);
        double sum = 0, sq = 0;
        int n = 0;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                double l = at(x + dx, y + dy).luma();
                sum += l;
                sq += l * l;
                ++n;
            }
        double mean = sum / n;
        return {mean, std::sqrt(std::max(sq / n - mean * mean, 0.0))};
    }

    void keep_picture_on_failure(const char *name) {
        if (!HasFailure())
            return;
        std::vector<std::uint8_t> top_down(pixels.size());
        for (int y = 0; y < fb_height; ++y)
            std::copy_n(&pixels[std::size_t(fb_height - 1 - y) * fb_width * 4], fb_width * 4,
                        &top_down[std::size_t(y) * fb_width * 4]);
        fs::path out = fs::temp_directory_path() / (std::string("view3d_") + name + ".png");
        stbi_write_png(out.c_str(), fb_width, fb_height, 4, top_down.data(), fb_width * 4);
        std::printf("picture kept at %s\n", out.c_str());
    }
};

GLFWwindow *View3dGlTest::window = nullptr;
std::unique_ptr<renderer::Renderer> View3dGlTest::r;
App View3dGlTest::app;

TEST_F(View3dGlTest, ClearColourWhereNothingIsDrawnAndNothingOutsideTheView) {
    render(true);
    // the sky above the horizon, at the top of the view
    Rgb8 sky = at(int(view_rect.x + view_rect.width / 2), int(view_rect.y + 3));
    EXPECT_NEAR(sky.r, 18, 1);
    EXPECT_NEAR(sky.g, 20, 1);
    EXPECT_NEAR(sky.b, 26, 1);
    // the margin round the view keeps what was there: the rectangle is placed from the top
    for (auto [x, y] : {std::pair{5, 5}, std::pair{fb_width - 5, fb_height - 5},
                        std::pair{int(view_rect.x) - 2, 100}, std::pair{200, int(view_rect.y) - 2},
                        std::pair{200, int(view_rect.y + view_rect.height) + 2}}) {
        Rgb8 c = at(x, y);
        EXPECT_EQ(c.r + c.g + c.b, 0) << x << ", " << y;
    }
    keep_picture_on_failure("clear");
}

TEST_F(View3dGlTest, TheHouseShadowsTheGroundBesideIt) {
    // The sun travels toward +x and -z: the house's shadow falls east and north of it on the
    // plan, and the same ground farther from it is lit.
    for (bool textures : {true, false}) {
        render(textures);
        auto [shadowed, s_spread] = luma_around({25.5f, 0.05f, 12.5f}, 1);
        auto [lit, l_spread] = luma_around({25.5f, 0.05f, 27.0f}, 1);
        std::printf("ground luma, textures %d: shadowed %.1f, lit %.1f\n", int(textures), shadowed,
                    lit);
        EXPECT_LT(shadowed, lit * 0.75) << "textures " << textures;
        EXPECT_GT(lit, 40) << "lit ground is plainly lit, textures " << textures;
        EXPECT_GT(shadowed, 3) << "the ambient light still shows the shadowed ground";
        keep_picture_on_failure(textures ? "shadow_textured" : "shadow_plain");
    }
}

TEST_F(View3dGlTest, TheRoadShowsItsTextureOnlyWithTexturesOn) {
    // close over a stretch of lane east of the roundabout, off the lane line
    const renderer::Vec3 lane{30, 0.0f, -1.8f};
    const velmark::view3d::CameraPose overview = app.camera;
    app.camera = {{36, 7, 6}, {30, 0, -1.8f}};
    render(true);
    auto [textured_mean, textured_spread] = luma_around(lane, 4);
    EXPECT_GT(textured_spread, 1.5) << "the texture varies along the road";
    keep_picture_on_failure("road_textured");
    render(false);
    auto [plain_mean, plain_spread] = luma_around(lane, 4);
    EXPECT_LT(plain_spread, 1.0) << "the flat colour does not";
    EXPECT_GT(plain_mean, 15) << "the road is lit";
    EXPECT_NE(int(plain_mean), int(textured_mean));
    std::printf("road luma: textured %.1f +- %.1f, plain %.1f +- %.1f\n", textured_mean,
                textured_spread, plain_mean, plain_spread);
    keep_picture_on_failure("road_plain");
    app.camera = overview;
}

// An edit draws again only the meshes and the part of the picture it changed, and that part
// holds the pixels a whole draw of the new scene gives, the longer shadow too.
TEST_F(View3dGlTest, AnEditDrawsAgainOnlyWhatItChangedAndLooksAsAWholeDraw) {
    render(true);
    const std::uint64_t uploads = r->mesh_uploads(), partial = r->partial_draws();
    auto wait_for_scene = [&](std::uint64_t shown) {
        for (int i = 0; i < 20000 && app.rebuild.scene_generation == shown; ++i) {
            velmark::app::run_update(app, velmark::files::Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(app.rebuild.scene_generation, shown) << "the edit never built";
    };
    const std::uint64_t shown = app.rebuild.scene_generation;
    app.editor.doc.buildings[0].stories = 1;
    velbase::mark_changed(app.editor.history, velbase::building_parts);
    wait_for_scene(shown);
    render(true);
    EXPECT_EQ(r->partial_draws(), partial + 1);
    EXPECT_LT(r->mesh_uploads() - uploads, app.rebuild.scene.size() / 2)
        << "the roads, the lake and the ground keep their buffers";
    const std::vector<std::uint8_t> drawn_in_part = pixels;

    // the same scene drawn whole by a renderer of its own
    std::unique_ptr<renderer::Renderer> whole = renderer::Renderer::create();
    ASSERT_TRUE(whole);
    std::swap(r, whole);
    app.uploaded_scene = 0;
    render(true);
    std::swap(r, whole);
    app.uploaded_scene = app.rebuild.scene_generation;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        differ += pixels[i] != drawn_in_part[i];
    EXPECT_EQ(differ, 0u);
    keep_picture_on_failure("edit_whole");
    whole.reset();

    // the house as the other tests know it
    const std::uint64_t again = app.rebuild.scene_generation;
    app.editor.doc.buildings[0].stories = 2;
    velbase::mark_changed(app.editor.history, velbase::building_parts);
    wait_for_scene(again);
    render(true);
}

} // namespace
