// The frame loop of the shipped editor: one window, frames until an exit is sent.
#include "velmark/shell/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "velmark/shell/app.h"
#include "velmark/shell/frame.h"

namespace velmark::app {

namespace {
// Under a display without vsync the loop would spin: about 60 frames a second is plenty.
constexpr auto min_frame_time = std::chrono::milliseconds(16);
// After input the toolkit takes a few frames to settle its hover and active states.
constexpr int settle_frames = 3;
} // namespace

int run_editor(std::vector<std::string> args) {
    App app;
    app.args = std::move(args);
    app.files.load_in_background = true; // the window keeps drawing while a map is read
    std::string error;
    std::unique_ptr<EditorWindow> window =
        EditorWindow::open(app, main_window_width, main_window_height, error);
    if (!window) {
        std::fprintf(stderr, "velmark: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    run_startup(app);
    int settling = settle_frames;
    double rest = 0;
    while (!app.exit) {
        InputRecord input = window->gather_input(rest);
        auto frame_start = std::chrono::steady_clock::now();
        velbase::Revisions before = app.editor.history.revisions;
        window->run_frame(input, files::Clock::now());
        // An edit made by the GUI pass shows in the panels drawn before it only next frame.
        bool edited = !(app.editor.history.revisions == before);
        settling = has_input(input) || edited ? settle_frames : std::max(settling - 1, 0);
        // Nothing to show until an event, a finished task or a timer: the loop rests.
        rest =
            settling > 0
                ? 0
                : std::chrono::duration<double>(rest_time(app, input, files::Clock::now())).count();
        auto spent = std::chrono::steady_clock::now() - frame_start;
        if (spent < min_frame_time)
            std::this_thread::sleep_for(min_frame_time - spent);
    }
    return 0;
}

} // namespace velmark::app
