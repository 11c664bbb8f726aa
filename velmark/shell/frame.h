// The main window and one frame of the editor, in pieces that the frame loop and in-process GUI
// tests share: open the window, gather a frame's input, run the frame, close.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velmark/app/input.h"
#include "velmark/shell/files.h"

struct GLFWwindow;

namespace velmark::renderer {
class Renderer;
}

namespace velmark::app {

struct App;
struct Gatherer;
class WalkWindow;

class EditorWindow {
  public:
    // The main window with its OpenGL 3.3 context and the GUI toolkit set up; none, with the
    // reason in `error`, when there is no display or no OpenGL 3.3. Only one at a time.
    static std::unique_ptr<EditorWindow> open(App &app, int width, int height, std::string &error);
    ~EditorWindow();
    EditorWindow(const EditorWindow &) = delete;
    EditorWindow &operator=(const EditorWindow &) = delete;

    // Polls the window layer and hands back what happened since the last call; with
    // `rest_seconds`, waits that long for an event first unless events already wait.
    InputRecord gather_input(double rest_seconds = 0);
    // The update groups, the orbit camera, the GUI pass with this input and the drawing,
    // without presenting: the back buffer holds the frame until `present`.
    void draw_frame(InputRecord input, files::Clock::time_point now);
    // Shows the drawn frame, then runs the commands queued during it.
    void present();
    void run_frame(InputRecord input, files::Clock::time_point now) {
        draw_frame(std::move(input), now);
        present();
    }

    GLFWwindow *handle() const { return window_; }
    // The walk window, while walk mode has it open.
    WalkWindow *walk_window() const { return walk_.get(); }
    // The framebuffer's size in physical pixels.
    std::pair<int, int> framebuffer_size() const;

  private:
    EditorWindow(App &app, GLFWwindow *window);
    App &app_;
    GLFWwindow *window_;
    std::unique_ptr<Gatherer> gatherer_;
    // The 3D view; without it the editor still edits, with the view left at the clear colour.
    std::unique_ptr<renderer::Renderer> renderer_;
    // Open while walk mode asks for it.
    std::unique_ptr<WalkWindow> walk_;
    std::string shown_title_;
    bool typing_ = false; // a text field holds the keyboard after the last GUI pass
    std::optional<std::string> camera_text_; // the camera override, read once
    double last_frame_time_ = -1;
    double last_poll_time_ = 0, poll_before_last_ = 0;
};

} // namespace velmark::app
