// The walk window: a second top-level window whose context shares the main window's objects.
// It gathers its own input, draws the scene through the first-person camera and holds the
// mouse while walk mode captures it. Made and dropped at run time by the main window's frame.
#pragma once

#include <memory>
#include <string>

#include "velmark/app/input.h"
#include "velmark/view3d/fps.h"

struct GLFWwindow;

namespace velmark::renderer {
class Renderer;
struct RenderContext;
} // namespace velmark::renderer

namespace velmark::app {

struct App;
struct WalkEvents;

class WalkWindow {
  public:
    // Opens "Orvane Editor — walk around" at its size, focused, sharing `main`'s context, and
    // makes `main`'s context current again. None, with the reason, when the window layer fails.
    static std::unique_ptr<WalkWindow> open(App &app, GLFWwindow *main,
                                            renderer::Renderer *renderer, std::string &error);
    ~WalkWindow();
    WalkWindow(const WalkWindow &) = delete;
    WalkWindow &operator=(const WalkWindow &) = delete;

    // What the walk window saw since the last call; events arrive with the main window's poll.
    fps::WalkInput take_input(double frame_time);
    // Locks and hides the cursor while captured; writes the mode only when it changes.
    void set_captured(bool captured);
    // Draws the scene and shows it, then makes the main context current again.
    void draw(App &app);

    GLFWwindow *handle() const { return window_; }

  private:
    WalkWindow(GLFWwindow *window, GLFWwindow *main, renderer::Renderer *renderer);
    GLFWwindow *window_;
    GLFWwindow *main_;
    renderer::Renderer *renderer_;
    std::unique_ptr<renderer::RenderContext> context_;
    std::unique_ptr<WalkEvents> events_;
    bool cursor_locked_ = false;
};

// Opens or closes the walk window to match walk mode, then runs the walk step on its input.
void walk_window_step(App &app, std::unique_ptr<WalkWindow> &window, GLFWwindow *main,
                      renderer::Renderer *renderer, double frame_time);

} // namespace velmark::app
