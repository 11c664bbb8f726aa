// The plan view painted through the toolkit into a hidden window's offscreen buffer and read
// back: roads, a roundabout, a bridge, a building and a lake show their colours where they are.
// Runs under a virtual display; a failing case writes the picture as a PNG.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include "tests/velmark/plan_fixtures.h"
#include "velmark/editor/intersections.h"
#include "velmark/paint/imgui_painter.h"
#include "velmark/drawing/plan_paint.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;

constexpr int width = 800, height = 600;
constexpr double scale = 8; // points per metre: the view spans x -50..50 m, y -37.5..37.5 m

struct Rgb {
    int r, g, b;
};

Rgb rgb_of(std::uint32_t abgr) {
    return {int(abgr & 0xff), int((abgr >> 8) & 0xff), int((abgr >> 16) & 0xff)};
}

// A premultiplied colour over an opaque one, as the toolkit blends it.
Rgb over(std::uint32_t premultiplied, std::uint32_t below) {
    Rgb a = rgb_of(premultiplied), b = rgb_of(below);
    double keep = 1 - double(premultiplied >> 24) / 255;
    return {int(std::lround(a.r + b.r * keep)), int(std::lround(a.g + b.g * keep)),
            int(std::lround(a.b + b.b * keep))};
}

class PlanViewGl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        glfwSetErrorCallback(
            [](int, const char *text) { std::fprintf(stderr, "glfw: %s\n", text); });
        ASSERT_TRUE(glfwInit()) << "no display";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(width, height, "plan view test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr) << "no OpenGL 3.3 context";
        glfwMakeContextCurrent(window_);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    }
    static void TearDownTestSuite() {
        if (!window_)
            return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    // The fixture map: a crossing, a roundabout, a bridge over a road, a building and a lake.
    void SetUp() override {
        MapDoc &doc = editor_.doc;
        doc.materials = {{1000, "Red deck", "Roads", {0.8f, 0.3f, 0.2f}, 1, 0, {}}};
        doc.polylines = {
            road(1, {{-48, 0}, {48, 0}}, one_lane(6)),
            road(2, {{-20, -35}, {-20, 35}}, one_lane(6)),
            road(3, {{12, -20}, {45, -20}}, one_lane(5)),
            road(4, {{28, -35}, {28, -5}}, one_lane(5)),
            road(5, {{2, -35}, {2, 35}},
                 profile_of({strip(StripKind::LaneBoth, 5, 0.2, 1000)}, level::Bridge{6}))};
        doc.polylines[4].ramps = false;
        doc.junctions = {{{28, -20}, junction::Roundabout{4, 5, 0.3}}};
        Building b;
        b.id = 6;
        b.points = {{-40, 15}, {-28, 15}, {-28, 30}, {-40, 30}};
        b.style = BuildingStyle::Concrete;
        doc.buildings = {b};
        doc.waters = {{7, water_shape::Lake{{{15, 10}, {40, 10}, {40, 32}, {15, 32}}}, 0, 2}};
        velbase::mark_changed(editor_.history, velbase::all_doc_parts);
        velmark::intersections::update_intersections(intersections_, editor_);
        plan_.scale = scale;
    }

    // One frame of the plan in a window over the whole buffer, read back top row first.
    void paint() {
        GLuint fbo = 0, colour = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({float(width), float(height)});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("plan_view", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        PlanTransform view{{0, 0, float(width), float(height)}, plan_.centre, plan_.scale};
        PlanRoads roads = plan_roads(editor_.doc);
        velmark::paint::ImGuiPainter painter(ImGui::GetWindowDrawList());
        paint_plan_view(painter, view, plan_, editor_, velmark::ui::PlanTool::Road, intersections_,
                        rebuild_, roads);
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::Render();
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
        std::vector<unsigned char> bottom_up(std::size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        pixels_.assign(bottom_up.size(), 0);
        for (int y = 0; y < height; ++y)
            std::copy_n(&bottom_up[std::size_t(height - 1 - y) * width * 4], width * 4,
                        &pixels_[std::size_t(y) * width * 4]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &fbo);
    }

    void TearDown() override {
        if (HasFailure() && !pixels_.empty()) {
            std::string path = ::testing::TempDir() + "plan_view_gl_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            stbi_write_png(path.c_str(), width, height, 4, pixels_.data(), width * 4);
            std::printf("the plan as painted: %s\n", path.c_str());
        }
    }

    // The pixel under a world point.
    Rgb at(Vec2 world, float dx = 0, float dy = 0) const {
        int x = int(std::floor(width / 2.0 + world.x * scale + dx));
        int y = int(std::floor(height / 2.0 + world.y * scale + dy));
        const unsigned char *p = &pixels_[(std::size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    static bool near(Rgb a, Rgb b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }

    static GLFWwindow *window_;
    velmark::editor::Editor editor_;
    velmark::intersections::Intersections intersections_;
    velmark::rebuild::Rebuild rebuild_;
    PlanState plan_;
    std::vector<unsigned char> pixels_;
};

GLFWwindow *PlanViewGl::window_ = nullptr;

::testing::AssertionResult looks(Rgb seen, Rgb wanted, int tolerance) {
    if (std::abs(seen.r - wanted.r) <= tolerance && std::abs(seen.g - wanted.g) <= tolerance &&
        std::abs(seen.b - wanted.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "seen (" << seen.r << ", " << seen.g << ", " << seen.b << "), wanted (" << wanted.r
           << ", " << wanted.g << ", " << wanted.b << ")";
}

TEST_F(PlanViewGl, RoadsShowTheirCasingAndFill) {
    paint();
    const Rgb lane = rgb_of(0xff50423b), casing = rgb_of(0xff98887d);
    // Off the centre line (its dashes) and away from the crossings.
    EXPECT_TRUE(looks(at({-40, 0}, 0, -12), lane, 2));
    EXPECT_TRUE(looks(at({-20, 20}, 12, 0), lane, 2));
    // The casing shows in the 1.5 points beyond the band's edge (half the width is 24 points).
    bool casing_seen = false;
    for (float d = 23; d <= 27; d += 0.5f)
        casing_seen = casing_seen || near(at({-40, 0}, 0, -d), casing, 24);
    EXPECT_TRUE(casing_seen);
    // The background where nothing is drawn but the grid between its lines.
    EXPECT_TRUE(looks(at({-44.5, -30.5}), rgb_of(0xff1b1512), 2));
}

TEST_F(PlanViewGl, BridgeLiesOverTheRoadInItsMaterialsColour) {
    paint();
    const Rgb deck = rgb_of(0xff334dcc);              // 0.8, 0.3, 0.2 as display colour
    EXPECT_TRUE(looks(at({2, 0}, 10, 0), deck, 2));   // over road 1
    EXPECT_TRUE(looks(at({2, 20}, -10, 0), deck, 2)); // over nothing
}

TEST_F(PlanViewGl, RoundaboutBuildingAndLake) {
    paint();
    ASSERT_FALSE(intersections_.junction_nodes.empty());
    const auto &ra = intersections_.junction_nodes.front();
    EXPECT_TRUE(looks(at(ra.centre, 0, 16), rgb_of(0xff345434), 2)); // the island
    // The ring between two of its arrows.
    double r = (ra.island_r + ra.ring_w / 2) * scale, a = 3.14159265358979 / 8;
    EXPECT_TRUE(looks(at(ra.centre, float(r * std::cos(a)), float(r * std::sin(a))),
                      rgb_of(0xff50423b), 2));
    const std::uint32_t ground = 0xff1b1512;
    EXPECT_TRUE(looks(at({-37.5, 17.5}), over(0xd77d7e7e, ground), 3)); // the building
    EXPECT_TRUE(looks(at({17.5, 12.5}), over(0x6969461e, ground), 3));  // the lake
}

} // namespace
