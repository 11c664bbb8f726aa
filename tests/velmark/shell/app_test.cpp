// The application layer: start values, messages turned into requests, exit, the pool and the
// asset stores.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "velmark/shell/app.h"

namespace {

namespace fs = std::filesystem;
using namespace velmark;

// Runs the application layer without a window: the tests fill an App's fields or message list by
// hand, call the frame steps themselves and read the state back. Messages go through file_events
// into the request queue, results of background work come in through run_update and
// apply_commands, and a quit takes effect in end_frame. The fixture gives the App a scratch data
// folder and an autosave interval of an hour, so autosave stays out of the short tests and the
// rest times at the end can be exact.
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
        // The folder name depends on the process alone, so the next test in this process gets the
        // same path and must find it empty.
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
    // With no message waiting, file_events still sets the window title.
    app::file_events(a, files::Clock::now());
    EXPECT_EQ(a.window_title, "untitled — Orvane Editor");
}

TEST_F(AppTest, DropsAndCloseRequestsBecomeRequestsAndQuitEndsTheLoopAfterTheFrame) {
    app::App a;
    // The close request arrives between the two drops, so handling messages strictly by arrival
    // would queue Quit second and fail the checks below.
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

    // The queue is emptied so that the Quit handed straight to run_file_request is the only
    // request in play.
    a.files.requests.clear();
    files::run_file_request(a.files, files::request::Quit{}, a.editor, a.plan, true);
    app::run_update(a, files::Clock::now());
    EXPECT_FALSE(a.exit); // the frame runs to its end first
    app::end_frame(a);
    EXPECT_TRUE(a.exit);
}

TEST_F(AppTest, AWalkWindowCloseEndsWalkModeInsteadOfQuitting) {
    app::App a;
    // With the walk window open, the window id in the message decides: Walk sets the toggle, while
    // Main queued a Quit in the test above.
    a.fps.window = true;
    a.messages.push_back(app::message::CloseRequested{app::WindowId::Walk});
    app::file_events(a, files::Clock::now());
    EXPECT_TRUE(a.fps.toggle);
    EXPECT_TRUE(a.files.requests.empty());
}

TEST_F(AppTest, AFinishedBackgroundTaskIsAppliedAsACommand) {
    app::App a;
    // The task hands back a Command instead of touching the App from its own thread; the inner
    // lambda changes the App later, when the command is applied.
    ASSERT_TRUE(a.pool.start(
        [] { return app::Command([](app::App &x) { x.rebuild.triangle_count = 7; }); }));
    // Refused even if the first task has already ended on its thread, because nothing has
    // collected its result yet.
    EXPECT_FALSE(a.pool.start([] { return app::Command([](app::App &) {}); }));
    // How many frames the task takes depends on the scheduler, so the loop goes on until the count
    // changes and gives up after 1000 rounds of at least 2 ms.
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
    // The road goes in without the history, so no revision number moves; the loop below waits on
    // the built flag, which is false in a new App.
    a.editor.doc.polylines.push_back(road);
    // No building 9 exists in the document; the test only follows the pair into the CutAway kept
    // with the scene.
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

// Raised on the task's thread while the test's thread reads it, hence atomic.
std::atomic<int> wakes{0};

TEST_F(AppTest, AFinishedTaskWakesTheLoopOnlyOnceItsResultIsReady) {
    app::task_finished_wake = [] { ++wakes; };
    app::BackgroundTask<int> task;
    // A wake sent too early would show up only under some timings, so the race is run twenty
    // times. Each round returns its own number, which tells its result from an earlier one.
    for (int round = 1; round <= 20; ++round) {
        ASSERT_TRUE(task.start([round] { return round; }));
        // The count adds up over the rounds, so round 3 waits for a third wake, for about two
        // seconds at the least before giving up.
        for (int i = 0; i < 20000 && wakes < round; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_EQ(wakes, round);
        // The woken frame polls once and must find the result.
        EXPECT_EQ(task.poll(), round);
    }
    // The hook is shared by the whole process and would go on counting in later tests.
    app::task_finished_wake = nullptr;
}

TEST_F(AppTest, TheLoopRestsUntilTheNextTimerUnlessSomethingMovesOrWaits) {
    using std::chrono::seconds;
    // One instant serves as both the timers' start and the present, so the expected durations come
    // out exact.
    const files::Clock::time_point now = files::Clock::now();
    struct Case {
        const char *name;
        void (*set)(app::App &, app::InputRecord &);
        bool rests;
    } cases[] = {
        {"nothing pending", [](app::App &, app::InputRecord &) {}, true},
        {"a key came in",
         [](app::App &, app::InputRecord &in) { in.keys.push_back({app::key::A}); }, false},
        {"a key is held", [](app::App &, app::InputRecord &in) { in.keys_held = {app::key::W}; },
         false},
        {"the pointer moved",
         [](app::App &, app::InputRecord &in) {
             in.motion = {1, 0};
         },
         false},
        {"a button is held", [](app::App &, app::InputRecord &in) { in.buttons_down[1] = true; },
         false},
        {"the 3D view is dragged", [](app::App &a, app::InputRecord &) { a.orbit.dragging = true; },
         false},
        {"a file request waits",
         [](app::App &a, app::InputRecord &) { a.files.requests.push_back(files::request::New{}); },
         false},
        {"a new scene waits for upload",
         [](app::App &a, app::InputRecord &) { a.rebuild.scene_generation = 1; }, false},
        {"walk mode is on", [](app::App &a, app::InputRecord &) { a.fps.window = true; }, false},
        {"a build runs: its end wakes the loop",
         [](app::App &a, app::InputRecord &) {
             // The next case has built false as well; the running build alone makes the difference
             // between resting and drawing again at once.
             a.rebuild.building = true;
             a.rebuild.built = false;
         },
         true},
        {"the scene is stale and no build runs yet",
         [](app::App &a, app::InputRecord &) { a.rebuild.built = false; }, false},
        {"a new document waits for its first frame",
         [](app::App &a, app::InputRecord &) { a.files.document_replaced = true; }, false},
        {"a command ran after the frame was drawn",
         [](app::App &a, app::InputRecord &) { a.changed_after_draw = true; }, false},
    };
    for (const Case &c : cases) {
        // A new App and input for each case, so that only the one change made by set can keep the
        // loop from resting.
        app::App a;
        a.files.last_autosave = now;
        // The scene shows the document as it is.
        a.rebuild.built = true;
        // Equal revisions together with built mean there is nothing to rebuild; otherwise even the
        // first case could not rest.
        a.rebuild.revisions = a.editor.history.revisions;
        app::InputRecord in;
        c.set(a, in);
        auto rest = app::rest_time(a, in, now);
        if (c.rests)
            EXPECT_EQ(rest, seconds(3600)) << c.name; // the autosave clock's next look
        else
            EXPECT_EQ(rest, files::Clock::duration::zero()) << c.name;
    }
    // A status message wakes the loop when it is to go.
    app::App a;
    a.files.last_autosave = now;
    a.rebuild.built = true;
    a.rebuild.revisions = a.editor.history.revisions;
    // Shown two seconds ago with six left, so this message stays for eight seconds in all. That is
    // sooner than the autosave in 3600 s, and the nearest timer wins.
    a.files.message = files::StatusMessage{"Saved", now - seconds(2), false};
    EXPECT_EQ(app::rest_time(a, {}, now), seconds(6));
}
