// The application layer: start values, messages turned into requests, exit, the pool and the
// asset stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "velmark/shell/app.h"

namespace {

namespace fs = std::filesystem;
using namespace velmark;

struct AppTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("velmark_app_" + std::to_string(::getpid()));
    void SetUp() override {
        fs::create_directories(dir);
        ::setenv("VELMARK_DATA_DIR", dir.c_str(), 1);
        ::setenv("VELMARK_AUTOSAVE_SECS", "3600", 1);
    }
    void TearDown() override {
        ::unsetenv("VELMARK_DATA_DIR");
        ::unsetenv("VELMARK_AUTOSAVE_SECS");
        fs::remove_all(dir);
    }
};

TEST_F(AppTest, StartsWithAnEmptyFormat11MapAndTheRoadTool) {
    app::App a;
    app::run_startup(a);
    EXPECT_EQ(a.layout.tool, ui::PlanTool::Road);
    EXPECT_EQ(a.editor.doc, velbase::empty_map_document());
    EXPECT_EQ(a.editor.doc.version, 11u);
    EXPECT_EQ(a.editor.doc.next_id, 1u);
    EXPECT_EQ(a.editor.history.limit, 10000u);
    EXPECT_EQ(a.orbit.distance, 45.0f);
    EXPECT_TRUE(a.files.recent_loaded);
    EXPECT_TRUE(std::holds_alternative<files::prompt::None>(a.files.prompt));
    app::file_events(a, files::Clock::now());
    EXPECT_EQ(a.window_title, "untitled — Orvane Editor");
}

TEST_F(AppTest, DropsAndCloseRequestsBecomeRequestsAndQuitEndsTheLoopAfterTheFrame) {
    app::App a;
    a.messages.push_back(app::message::FileDropped{"a.json"});
    a.messages.push_back(app::message::CloseRequested{app::WindowId::Main});
    a.messages.push_back(app::message::FileDropped{"b.json"});
    app::file_events(a, files::Clock::now());
    ASSERT_EQ(a.files.requests.size(), 3u);
    // Dropped files first, in order, then the close request.
    EXPECT_EQ(std::get<files::request::OpenPath>(a.files.requests[0]).path, "a.json");
    EXPECT_EQ(std::get<files::request::OpenPath>(a.files.requests[1]).path, "b.json");
    EXPECT_TRUE(std::holds_alternative<files::request::Quit>(a.files.requests[2]));
    EXPECT_TRUE(a.messages.empty());

    a.files.requests.clear();
    files::run_file_request(a.files, files::request::Quit{}, a.editor, a.plan, true);
    app::run_update(a, files::Clock::now());
    EXPECT_FALSE(a.exit); // the frame runs to its end first
    app::end_frame(a);
    EXPECT_TRUE(a.exit);
}

TEST_F(AppTest, AWalkWindowCloseEndsWalkModeInsteadOfQuitting) {
    app::App a;
    a.fps.window = true;
    a.messages.push_back(app::message::CloseRequested{app::WindowId::Walk});
    app::file_events(a, files::Clock::now());
    EXPECT_TRUE(a.fps.toggle);
    EXPECT_TRUE(a.files.requests.empty());
}

TEST_F(AppTest, AFinishedBackgroundTaskIsAppliedAsACommand) {
    app::App a;
    ASSERT_TRUE(a.pool.start(
        [] { return app::Command([](app::App &x) { x.rebuild.triangle_count = 7; }); }));
    EXPECT_FALSE(a.pool.start([] { return app::Command([](app::App &) {}); }));
    for (int i = 0; i < 1000 && a.rebuild.triangle_count == 0; ++i) {
        app::run_update(a, files::Clock::now());
        app::apply_commands(a);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(a.rebuild.triangle_count, 7u);
    EXPECT_FALSE(a.pool.busy());
}

TEST_F(AppTest, TheFrameBuildsTheSceneInTheBackgroundAndShowsTheOpenInterior) {
    app::App a;
    velbase::Polyline road;
    road.id = 1;
    road.points = {{0, 0}, {20, 0}};
    road.profile.strips.push_back({velbase::StripKind::LaneBoth, 6, 0, {}});
    a.editor.doc.polylines.push_back(road);
    a.plan.interior = viewport2d::InteriorState{.building = 9, .storey = 2};
    for (int i = 0; i < 2000 && !a.rebuild.built; ++i) {
        app::run_update(a, files::Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(a.rebuild.built);
    EXPECT_FALSE(a.rebuild.building);
    EXPECT_GT(a.rebuild.triangle_count, 0u);
    EXPECT_EQ(a.rebuild.scene_generation, 1u);
    EXPECT_EQ(a.rebuild.interior, (rebuild::CutAway{9, 2}));
}

} // namespace
