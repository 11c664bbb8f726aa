// Whole frames of the editor's main window under a virtual display, driven by scripted input
// records and read back from the framebuffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <set>
#include <stb_image_write.h>

#include "../env_fixture.h"
#include "velbase/document/mapfile.h"
#include "velbase/document/materials.h"
#include "velmark/kit/material_picker.h"
#include "velmark/shell/app.h"
#include "velmark/shell/frame.h"
#include "velmark/shell/ui.h"

namespace {

using namespace velmark;

struct Rgb {
    int r, g, b;
};

struct MainWindowFrames : velmark_test::ScratchTest {
    app::App a;
    std::unique_ptr<app::EditorWindow> window;
    std::vector<unsigned char> pixels; // RGBA, top row first
    int width = 0, height = 0;

    void SetUp() override {
        ScratchTest::SetUp();
        ::setenv("VELMARK_AUTOSAVE_SECS", "3600", 1);
        std::string error;
        window = app::EditorWindow::open(a, 1280, 800, error);
        ASSERT_TRUE(window) << error;
        app::run_startup(a);
    }
    void TearDown() override {
        window.reset();
        ::unsetenv("VELMARK_AUTOSAVE_SECS");
        ScratchTest::TearDown();
    }
    void frame(app::InputRecord input = {}) {
        window->run_frame(std::move(input), files::Clock::now());
    }
    // Draws one more frame and keeps its pixels.
    void capture(app::InputRecord input = {}) {
        window->draw_frame(std::move(input), files::Clock::now());
        std::tie(width, height) = window->framebuffer_size();
        std::vector<unsigned char> raw(std::size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        pixels.resize(raw.size());
        for (int y = 0; y < height; ++y) // GL's rows run from the bottom
            std::copy_n(&raw[std::size_t(height - 1 - y) * width * 4], width * 4,
                        &pixels[std::size_t(y) * width * 4]);
        window->present();
    }
    Rgb at(int x, int y) const {
        const unsigned char *p = &pixels[(std::size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Keeps the picture where the failing test ran, so that a broken look can be seen.
    void keep_picture(const char *name) const {
        std::string path = std::string(old_cwd / name);
        stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
        std::fprintf(stderr, "picture written to %s\n", path.c_str());
    }
};

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

std::string text(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

TEST_F(MainWindowFrames, EachRegionShowsItsThemeColourAndThe3DViewShowsThrough) {
    for (int i = 0; i < 3; ++i)
        frame();
    capture();
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 800);
    struct Probe {
        const char *region;
        int x, y;
        Rgb want;
    } probes[] = {
        {"menu bar", 700, 8, {0x18, 0x1B, 0x22}},
        {"status bar", 1270, 795, {0x12, 0x15, 0x1B}},
        {"tools column", 28, 760, {0x12, 0x15, 0x1B}},
        {"plan view", 580, 70, {0x12, 0x15, 0x1B}}, // below the ground-split buttons
        {"inspector", 1200, 400, {0x18, 0x1B, 0x22}},
    };
    bool ok = true;
    for (const Probe &p : probes) {
        Rgb got = at(p.x, p.y);
        EXPECT_TRUE(same(got, p.want)) << p.region << ": " << text(got) << ", not " << text(p.want);
        ok = ok && same(got, p.want);
    }
    // The 3D view shows the scene's ground, neither the bare clear colour nor a panel's fill.
    const Rgb view = at(770, 300);
    for (Rgb not_this : {Rgb{0x12, 0x14, 0x1A}, Rgb{0x12, 0x15, 0x1B}, Rgb{0x18, 0x1B, 0x22}}) {
        EXPECT_FALSE(same(view, not_this)) << "3D view: " << text(view);
        ok = ok && !same(view, not_this);
    }
    // The Road tool is current: its accent marker stands left of its button.
    int marker = 0;
    for (int y = 22; y < 600; ++y)
        for (int x = 0; x < 6; ++x)
            marker += same(at(x, y), {0x6E, 0xA0, 0xFF});
    EXPECT_GE(marker, 20);
    // The help line is drawn in the 3D view's lower left corner.
    int help = 0;
    for (int y = 740; y < 776; ++y)
        for (int x = 600; x < 960; ++x)
            help += !same(at(x, y), view);
    EXPECT_GT(help, 100);
    if (!ok || marker < 20 || help <= 100)
        keep_picture("main_window_regions.png");
    ASSERT_TRUE(a.view3d_viewport);
    EXPECT_NEAR(a.view3d_viewport->x, 593, 1);
    EXPECT_NEAR(a.view3d_viewport->width, 366, 1);
}

TEST_F(MainWindowFrames, CtrlOOpensTheDialogInTheSameFrameAndScriptedClicksDrawARoad) {
    frame();
    app::InputRecord open;
    open.keys.push_back({app::key::O, app::mods::Ctrl});
    window->draw_frame(std::move(open), files::Clock::now());
    EXPECT_TRUE(a.files.dialog);
    window->present();
    app::InputRecord escape;
    escape.keys.push_back({app::key::Escape, 0});
    frame(escape);
    EXPECT_FALSE(a.files.dialog);

    for (auto [x, y] : {std::pair{200.0, 500.0}, std::pair{420.0, 560.0}}) {
        app::InputRecord move;
        move.pointer = {x, y};
        frame(move);
        app::InputRecord click = move;
        click.buttons_pressed[0] = click.buttons_released[0] = true;
        click.clicks.push_back({0, x, y, 1});
        frame(click);
        frame(move); // the click's release reaches the toolkit
    }
    EXPECT_EQ(a.plan.road_draft.size(), 2u);
    app::InputRecord enter;
    enter.pointer = {420.0, 560.0};
    enter.keys.push_back({app::key::Enter, 0});
    frame(enter);
    EXPECT_EQ(a.editor.doc.polylines.size(), 1u);
}

TEST_F(MainWindowFrames, ARightDragTurnsTheCameraAndHoldsTheShortcutsBack) {
    frame();
    frame();
    float yaw = a.orbit.yaw;
    app::InputRecord press;
    press.pointer = {770.0, 300.0};
    press.buttons_pressed[1] = press.buttons_down[1] = true;
    frame(press);
    EXPECT_TRUE(a.orbit.dragging);
    app::InputRecord turn;
    turn.pointer = {800.0, 300.0};
    turn.buttons_down[1] = true;
    turn.motion = {30, 0};
    turn.keys.push_back({app::key::V, 0});
    frame(turn);
    EXPECT_NE(a.orbit.yaw, yaw);
    EXPECT_EQ(a.layout.tool, ui::PlanTool::Road);
    app::InputRecord release;
    release.pointer = {800.0, 300.0};
    release.buttons_released[1] = true;
    frame(release);
    EXPECT_FALSE(a.orbit.dragging);
    app::InputRecord v;
    v.keys.push_back({app::key::V, 0});
    frame(v);
    EXPECT_EQ(a.layout.tool, ui::PlanTool::Select);
}

TEST_F(MainWindowFrames, DraggingThePlanViewsEdgeWidensItAndNarrowsThe3DView) {
    frame();
    const double y = 400;
    auto at_x = [&](double x, bool down, bool pressed) {
        app::InputRecord in;
        in.pointer = {x, y};
        in.buttons_down[0] = down;
        in.buttons_pressed[0] = pressed;
        frame(in);
    };
    at_x(592, false, false);
    at_x(592, false, false);
    at_x(592, true, true);
    for (double x = 600; x <= 700; x += 20)
        at_x(x, true, false);
    at_x(700, false, false);
    capture();
    ASSERT_TRUE(a.view3d_viewport);
    EXPECT_GT(a.view3d_viewport->x, 650);
    EXPECT_TRUE(same(at(650, 300), {0x12, 0x15, 0x1B})) << text(at(650, 300));
    // It stays so in later frames.
    frame();
    EXPECT_GT(a.view3d_viewport->x, 650);
}

TEST_F(MainWindowFrames, TheMaterialsWindowFillsInThumbnailsWhileThePlanViewIgnoresClicks) {
    namespace mui = velmark::material_ui;
    frame();
    // As a slot's click leaves it: the window serves slot 99, asphalt marked.
    mui::picker_records().slot_frame(99, 0, mui::open_request(99, 1, {0.5f, 0.5f, 0.5f}, "road"));
    const std::string asphalt = velbase::find_builtin_material(1)->texture->set;
    int frames = 0;
    for (; frames < 600 && !mui::material_thumbnail(asphalt); ++frames)
        frame();
    ASSERT_TRUE(mui::material_thumbnail(asphalt)) << "after " << frames << " frames";
    EXPECT_TRUE(mui::has_material_request());
    // A click in the plan view with the Road tool adds no point while the window is open.
    app::InputRecord move;
    move.pointer = {200.0, 600.0};
    frame(move);
    app::InputRecord click = move;
    click.buttons_pressed[0] = click.buttons_released[0] = true;
    click.clicks.push_back({0, 200.0, 600.0, 1});
    frame(click);
    frame(move);
    EXPECT_TRUE(a.plan.road_draft.empty());
    capture();
    // The grid's first cell is asphalt: its square shows the picture, not one flat colour.
    const ImGuiWindow *grid = nullptr;
    for (const ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).starts_with("Materials/grid"))
            grid = w;
    ASSERT_TRUE(grid);
    std::set<int> colours;
    const int x0 = int(grid->Pos.x) + 6, y0 = int(grid->Pos.y) + 6;
    for (int y = y0; y < y0 + 80; ++y)
        for (int x = x0; x < x0 + 80; ++x) {
            Rgb c = at(x, y);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    EXPECT_GE(colours.size(), 20u);
    if (colours.size() < 20)
        keep_picture("materials_window.png");
    // Dropping the request closes the window.
    mui::picker_records().window_start(ImGui::GetFrameCount() + 1);
    frame();
    EXPECT_FALSE(mui::has_material_request());
}

// A big map is read off the frame: the window keeps drawing and says how far the read has come.
TEST_F(MainWindowFrames, ABigMapIsReadWhileTheFramesGoOn) {
    velbase::MapDoc big = velbase::empty_map_document();
    velbase::Polyline road;
    road.profile = velbase::street_profile(velbase::Dir::Forward);
    // Parallel roads 20 m apart: a big file with no crossings to work out.
    for (std::uint64_t id = 1; id <= 3000; ++id) {
        road.id = id;
        road.points.clear();
        for (int i = 0; i < 100; ++i)
            road.points.push_back({i * 5.0, id * 20.0});
        big.polylines.push_back(road);
    }
    big.next_id = 3001;
    write("big.json", velbase::write_map_document(big));
    const std::uintmax_t bytes = std::filesystem::file_size(dir / "big.json");

    a.files.load_in_background = true;
    // The scene of the map that arrives is not what this test looks at.
    a.rebuild.build = [](std::optional<rebuild::CutAway>, velbase::MapDoc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
        return rebuild::BuildResult{};
    };
    frame();
    a.files.requests.push_back(files::request::OpenPath{dir / "big.json"});
    frame();
    ASSERT_TRUE(a.files.load);
    ASSERT_TRUE(a.files.message);
    EXPECT_TRUE(a.files.message->text.starts_with("Opening big.json… ")) << a.files.message->text;
    int frames_while_reading = 0;
    std::string last_message;
    for (int i = 0; i < 5000 && a.files.load; ++i) {
        last_message = a.files.message ? a.files.message->text : "";
        frame();
        ++frames_while_reading;
    }
    EXPECT_GE(frames_while_reading, 3) << bytes << " bytes";
    EXPECT_TRUE(last_message.starts_with("Opening big.json… ")) << last_message;
    frame(); // the title follows in the next frame
    EXPECT_EQ(a.editor.doc.polylines.size(), 3000u);
    EXPECT_EQ(a.window_title, "big — Orvane Editor");
}

} // namespace
