// The frame loop of the shipped editor: one window, frames until an exit is sent.
#include "velmark/shell/window.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "velmark/shell/app.h"
#include "velmark/shell/frame.h"

namespace velmark::app {

namespace {
// Under a display without vsync the loop would spin: about 60 frames a second is plenty.
constexpr auto min_frame_time = std::chrono::milliseconds(16);
} // namespace

int run_editor(std::vector<std::string> args) {
    App app;
    app.args = std::move(args);
    std::string error;
    std::unique_ptr<EditorWindow> window =
        EditorWindow::open(app, main_window_width, main_window_height, error);
    if (!window) {
        std::fprintf(stderr, "velmark: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    run_startup(app);
    while (!app.exit) {
        auto frame_start = std::chrono::steady_clock::now();
        window->run_frame(window->gather_input(), files::Clock::now());
        auto spent = std::chrono::steady_clock::now() - frame_start;
        if (spent < min_frame_time)
            std::this_thread::sleep_for(min_frame_time - spent);
    }
    return 0;
}

} // namespace velmark::app
