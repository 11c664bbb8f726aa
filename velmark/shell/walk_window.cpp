// GLFW's side of the walk window: its callbacks feed its own input gatherer, the close button
// only sends a close request, and its frame is drawn with its own vertex arrays.
#include "velmark/shell/walk_window.h"

#include <GLFW/glfw3.h>

#include "velmark/app/log.h"
#include "velmark/renderer/renderer.h"
#include "velmark/shell/app.h"
#include "velmark/view3d/walk_input.h"

namespace velmark::app {

struct WalkEvents {
    App *app = nullptr;
    InputGatherer input;
    bool focused = false;
};

namespace {

constexpr int smallest_width = 180, smallest_height = 120;

WalkEvents &events(GLFWwindow *w) {
    return *static_cast<WalkEvents *>(glfwGetWindowUserPointer(w));
}

void on_key(GLFWwindow *w, int key, int, int action, int mods) {
    events(w).input.key(key, mods, action != GLFW_RELEASE, action == GLFW_REPEAT);
}

void on_cursor(GLFWwindow *w, double x, double y) {
    events(w).input.cursor(x, y);
}

void on_button(GLFWwindow *w, int button, int action, int) {
    events(w).input.button(button, action == GLFW_PRESS, glfwGetTime());
}

void on_focus(GLFWwindow *w, int focused) {
    events(w).focused = focused == GLFW_TRUE;
}

// Closing the walk window is walk mode's decision: the button only asks.
void on_close(GLFWwindow *w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    events(w).input.close_request(WindowId::Walk);
    events(w).app->messages.push_back(message::CloseRequested{WindowId::Walk});
}

} // namespace

std::unique_ptr<WalkWindow> WalkWindow::open(App &app, GLFWwindow *main,
                                             renderer::Renderer *renderer, std::string &error) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow *w = glfwCreateWindow(fps::walk_window_width, fps::walk_window_height,
                                     fps::walk_window_title, nullptr, main);
    if (!w) {
        error = "the window layer could not open it";
        glfwMakeContextCurrent(main);
        return nullptr;
    }
    glfwSetWindowSizeLimits(w, smallest_width, smallest_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    std::unique_ptr<WalkWindow> ww(new WalkWindow(w, main, renderer));
    ww->events_->app = &app;
    ww->events_->focused = glfwGetWindowAttrib(w, GLFW_FOCUSED) == GLFW_TRUE;
    glfwSetWindowUserPointer(w, ww->events_.get());
    glfwSetKeyCallback(w, on_key);
    glfwSetCursorPosCallback(w, on_cursor);
    glfwSetMouseButtonCallback(w, on_button);
    glfwSetWindowFocusCallback(w, on_focus);
    glfwSetWindowCloseCallback(w, on_close);
    glfwMakeContextCurrent(w);
    glfwSwapInterval(0); // the walk view runs as fast as it draws, not at the screen's pace
    if (renderer)
        ww->context_ = renderer->make_context();
    glfwMakeContextCurrent(main);
    return ww;
}

WalkWindow::WalkWindow(GLFWwindow *window, GLFWwindow *main, renderer::Renderer *renderer)
    : window_(window), main_(main), renderer_(renderer), events_(std::make_unique<WalkEvents>()) {}

WalkWindow::~WalkWindow() {
    // The vertex arrays belong to this window's context: delete them while it is current.
    glfwMakeContextCurrent(window_);
    context_.reset();
    glfwMakeContextCurrent(main_);
    glfwDestroyWindow(window_);
}

fps::WalkInput WalkWindow::take_input(double frame_time) {
    InputRecord record = events_->input.end_frame(false);
    events_->input.begin_frame();
    return walk_input(record, true, events_->focused, frame_time);
}

void WalkWindow::set_captured(bool captured) {
    if (captured == cursor_locked_)
        return;
    cursor_locked_ = captured;
    glfwSetInputMode(window_, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

void WalkWindow::draw(App &app) {
    glfwMakeContextCurrent(window_);
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    if (renderer_ && context_)
        render_walk_view(app, *renderer_, *context_, w, h);
    glfwSwapBuffers(window_);
    glfwMakeContextCurrent(main_);
}

void walk_window_step(App &app, std::unique_ptr<WalkWindow> &window, GLFWwindow *main,
                      renderer::Renderer *renderer, double frame_time) {
    switch (walk_window_change(app.fps.window, window != nullptr)) {
    case WalkWindowChange::Open: {
        std::string error;
        window = WalkWindow::open(app, main, renderer, error);
        if (!window) {
            // Walk mode closes again, so the menu offers to open it rather than waiting forever.
            log_warning("the walk window cannot open: " + error);
            app.fps.toggle = true;
        }
        break;
    }
    case WalkWindowChange::Close:
        window.reset();
        break;
    case WalkWindowChange::None:
        break;
    }
    fps::WalkInput in = window ? window->take_input(frame_time) : fps::WalkInput{};
    in.window_exists = window != nullptr;
    bool captured = fps::walk(app.fps, app.rebuild, in);
    if (window)
        window->set_captured(captured);
}

} // namespace velmark::app
