// GLFW, libepoxy and Dear ImGui put together: callbacks become the frame's input record and
// messages, then each frame runs the update groups, the GUI pass, the drawing and the commands.
#include "velmark/shell/frame.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "velmark/app/event_split.h"
#include "velmark/app/log.h"
#include "velmark/kit/material_picker.h"
#include "velmark/renderer/renderer.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui.h"
#include "velmark/shell/ui_theme.h"
#include "velmark/shell/walk_window.h"

namespace velmark::app {

// The window's callbacks feed the gatherer and pass every event on to the toolkit, each in the
// frame that the split gives it.
struct Gatherer {
    App *app = nullptr;
    InputGatherer input;
    FrameSplit split;
};

namespace {

Gatherer &gatherer(GLFWwindow *w) {
    return *static_cast<Gatherer *>(glfwGetWindowUserPointer(w));
}

void take_event(GLFWwindow *w, const WindowEvent &e) {
    Gatherer &g = gatherer(w);
    if (!g.split.admit(e))
        return;
    switch (e.kind) {
    case WindowEvent::Kind::Key:
        g.input.key(e.a, e.d, e.c != GLFW_RELEASE, e.c == GLFW_REPEAT);
        ImGui_ImplGlfw_KeyCallback(w, e.a, e.b, e.c, e.d);
        break;
    case WindowEvent::Kind::Char:
        g.input.text(char32_t(e.a));
        ImGui_ImplGlfw_CharCallback(w, unsigned(e.a));
        break;
    case WindowEvent::Kind::Button:
        ImGui_ImplGlfw_MouseButtonCallback(w, e.a, e.b, e.c);
        g.input.button(e.a, e.b == GLFW_PRESS, glfwGetTime());
        break;
    case WindowEvent::Kind::Cursor:
        g.input.cursor(e.x, e.y);
        break;
    case WindowEvent::Kind::Enter:
        ImGui_ImplGlfw_CursorEnterCallback(w, e.a);
        g.input.cursor_inside(e.a == GLFW_TRUE);
        break;
    // A wheel reports steps and so does a touchpad under GLFW: it cannot tell them apart.
    case WindowEvent::Kind::Scroll:
        ImGui_ImplGlfw_ScrollCallback(w, e.x, e.y);
        g.input.scroll(e.y);
        break;
    }
}

void on_key(GLFWwindow *w, int key, int scancode, int action, int mods) {
    take_event(w, WindowEvent::key(key, scancode, action, mods));
}

void on_char(GLFWwindow *w, unsigned int cp) {
    take_event(w, WindowEvent::text(cp));
}

void on_cursor(GLFWwindow *w, double x, double y) {
    take_event(w, {WindowEvent::Kind::Cursor, 0, 0, 0, 0, x, y});
}

void on_enter(GLFWwindow *w, int entered) {
    take_event(w, {WindowEvent::Kind::Enter, entered});
}

void on_button(GLFWwindow *w, int button, int action, int mods) {
    take_event(w, {WindowEvent::Kind::Button, button, action, mods});
}

void on_scroll(GLFWwindow *w, double dx, double dy) {
    take_event(w, {WindowEvent::Kind::Scroll, 0, 0, 0, 0, dx, dy});
}

void on_drop(GLFWwindow *w, int count, const char **paths) {
    Gatherer &g = gatherer(w);
    for (int i = 0; i < count; ++i) {
        g.input.dropped(paths[i]);
        g.app->messages.push_back(message::FileDropped{paths[i]});
    }
}

// The window layer never closes a window by itself: the close only becomes a message.
void on_close(GLFWwindow *w) {
    Gatherer &g = gatherer(w);
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    g.input.close_request(WindowId::Main);
    g.app->messages.push_back(message::CloseRequested{WindowId::Main});
}

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::open(App &app, int width, int height,
                                                 std::string &error) {
    glfwSetErrorCallback([](int, const char *) {});
    if (!glfwInit()) {
        error = "no display is available";
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow *window = glfwCreateWindow(width, height, main_window_title, nullptr, nullptr);
    if (!window) {
        error = "OpenGL 3.3 is not available";
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        glfwDestroyWindow(window);
        glfwTerminate();
        return nullptr;
    }
    glfwSwapInterval(1);
    // A finished background task wakes a loop that rests until input.
    task_finished_wake = [] { glfwPostEmptyEvent(); };
    return std::unique_ptr<EditorWindow>(new EditorWindow(app, window));
}

EditorWindow::EditorWindow(App &app, GLFWwindow *window)
    : app_(app), window_(window), gatherer_(std::make_unique<Gatherer>()),
      shown_title_(main_window_title), camera_text_(view3d::camera_override_text()) {
    gatherer_->app = &app;
    // The pointer may rest inside the window before it ever moves.
    int w = 0, h = 0;
    double x = 0, y = 0;
    glfwGetWindowSize(window, &w, &h);
    glfwGetCursorPos(window, &x, &y);
    gatherer_->input.cursor(x, y);
    gatherer_->input.cursor_inside(x >= 0 && y >= 0 && x < w && y < h);
    glfwSetWindowUserPointer(window, gatherer_.get());
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetDropCallback(window, on_drop);
    glfwSetWindowCloseCallback(window, on_close);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // the layout is fixed: nothing to remember
    ImGui::StyleColorsDark();
    ui::load_fonts();
    // Our callbacks hand the events on to the toolkit themselves.
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetWindowFocusCallback(window, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    // Without the 3D view the editor still edits; the view is left at the clear colour.
    std::string gl_error;
    renderer_ = renderer::Renderer::create(&gl_error);
    if (!renderer_)
        log_warning("the 3D view cannot draw: " + gl_error);
}

EditorWindow::~EditorWindow() {
    task_finished_wake = nullptr;
    walk_.reset();
    renderer_.reset();                         // its GL objects go while the context still exists
    material_ui::forget_material_thumbnails(); // their textures go with the context
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

InputRecord EditorWindow::gather_input(double rest_seconds) {
    gatherer_->input.begin_frame();
    gatherer_->input.double_click_secs = ImGui::GetIO().MouseDoubleClickTime;
    // An event that waited for this frame came in before the last poll; any other after it,
    // however late it is read.
    gatherer_->input.events_since(poll_before_last_);
    std::vector<WindowEvent> waited = gatherer_->split.begin_frame();
    for (const WindowEvent &e : waited)
        take_event(window_, e);
    gatherer_->input.events_since(last_poll_time_);
    if (waited.empty() && rest_seconds > 0)
        glfwWaitEventsTimeout(rest_seconds);
    glfwPollEvents();
    poll_before_last_ = std::exchange(last_poll_time_, glfwGetTime());
    return gatherer_->input.end_frame(typing_);
}

std::pair<int, int> EditorWindow::framebuffer_size() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    return {w, h};
}

void EditorWindow::draw_frame(InputRecord input, files::Clock::time_point now) {
    run_update(app_, now);
    // The camera is the last step of the 3D chain; it sees the viewport of the last GUI pass.
    double t = glfwGetTime();
    double seconds = last_frame_time_ < 0 ? 0 : t - last_frame_time_;
    last_frame_time_ = t;
    input.frame_time = seconds;
    auto [fw, fh] = framebuffer_size();
    camera_step(app_, input, fw, fh, seconds, camera_text_);
    walk_window_step(app_, walk_, window_, renderer_.get(), seconds);
    if (app_.window_title != shown_title_) {
        shown_title_ = app_.window_title;
        glfwSetWindowTitle(window_, shown_title_.c_str());
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ui::pointer_to_toolkit(input);
    ImGui::NewFrame();
    ui::layout_system(app_, input);
    typing_ = ui::typing_after_gui_pass();
    ImGui::Render();

    glViewport(0, 0, fw, fh);
    // The GUI's colours are written as they are: no conversion on the way out.
    glDisable(GL_FRAMEBUFFER_SRGB);
    const auto &c = view3d::clear_colour;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (renderer_) {
        render_view3d(app_, *renderer_, fw, fh);
        glViewport(0, 0, fw, fh);
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (walk_)
        walk_->draw(app_);
}

void EditorWindow::present() {
    glfwSwapBuffers(window_);
    end_frame(app_);
}

} // namespace velmark::app
