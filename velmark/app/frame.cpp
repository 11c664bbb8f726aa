// GLFW, libepoxy and Dear ImGui put together: callbacks become the frame's input record and
// messages, then each frame runs the update groups, the GUI pass, the drawing and the commands.
#include "velmark/app/frame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "velmark/app/app.h"
#include "velmark/ui_theme.h"

namespace velmark::app {

namespace {
// A press and release farther apart than this is a drag, not a click.
constexpr double click_slop_px = 4.0;
constexpr double double_click_secs = 0.35;
} // namespace

struct HeldRelease {
    int key, scancode, mods;
};

// Gathers one frame's input from the callbacks and passes it on to the toolkit. What lasts
// across frames (held keys and buttons, the pointer, drags) lives here; the record is fresh
// every frame.
struct Gatherer {
    App *app = nullptr;
    InputRecord record;
    std::vector<HeldRelease> held_releases;
    std::vector<int> keys_held;
    bool buttons_held[3] = {false, false, false};
    bool dragging[3] = {false, false, false};
    bool inside = false;
    double x = 0, y = 0;
    double frame_x = 0, frame_y = 0; // the pointer as the frame began
    double press_x[3] = {0, 0, 0}, press_y[3] = {0, 0, 0};
    double last_click_time = -1;
    double last_click_x = 0, last_click_y = 0;
    int mods = 0;
};

namespace {

Gatherer &gatherer(GLFWwindow *w) {
    return *static_cast<Gatherer *>(glfwGetWindowUserPointer(w));
}

int modifier_bit(int key) {
    switch (key) {
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
        return mods::Shift;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
        return mods::Ctrl;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
        return mods::Alt;
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER:
        return mods::Super;
    default:
        return 0;
    }
}

// The toolkit has no input queue: a key pressed and released between two frames would never be
// seen down, so such a release is held back and handed over after the next frame has begun.
void on_key(GLFWwindow *w, int key, int scancode, int action, int mods) {
    Gatherer &g = gatherer(w);
    // The mods of a modifier's own event do not yet count its change.
    g.mods = mods;
    if (int bit = modifier_bit(key))
        g.mods = action == GLFW_RELEASE ? (mods & ~bit) : (mods | bit);
    auto held = std::find(g.keys_held.begin(), g.keys_held.end(), key);
    if (action == GLFW_PRESS && held == g.keys_held.end())
        g.keys_held.push_back(key);
    if (action == GLFW_RELEASE && held != g.keys_held.end())
        g.keys_held.erase(held);
    if (action == GLFW_PRESS || action == GLFW_REPEAT)
        g.record.keys.push_back({key, mods, action == GLFW_REPEAT, false});
    if (action == GLFW_RELEASE)
        for (const KeyPress &p : g.record.keys)
            if (p.key == key && !p.repeat) {
                g.held_releases.push_back({key, scancode, mods});
                return;
            }
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}

void hand_over_held_releases(GLFWwindow *w) {
    Gatherer &g = gatherer(w);
    for (const HeldRelease &r : g.held_releases)
        ImGui_ImplGlfw_KeyCallback(w, r.key, r.scancode, GLFW_RELEASE, r.mods);
    g.held_releases.clear();
}

void on_char(GLFWwindow *w, unsigned int cp) {
    gatherer(w).record.text.push_back(char32_t(cp));
    ImGui_ImplGlfw_CharCallback(w, cp);
}

void on_cursor(GLFWwindow *w, double x, double y) {
    Gatherer &g = gatherer(w);
    g.x = x;
    g.y = y;
    g.inside = true;
    for (int b = 0; b < 3; ++b)
        if (g.buttons_held[b] && !g.dragging[b] &&
            std::hypot(x - g.press_x[b], y - g.press_y[b]) > click_slop_px) {
            g.dragging[b] = true;
            g.record.drag_started[b] = true;
        }
}

void on_enter(GLFWwindow *w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    gatherer(w).inside = entered == GLFW_TRUE;
}

void on_button(GLFWwindow *w, int button, int action, int mods) {
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    Gatherer &g = gatherer(w);
    if (button < 0 || button > 2)
        return;
    if (action == GLFW_PRESS) {
        g.buttons_held[button] = true;
        g.record.buttons_pressed[button] = true;
        g.press_x[button] = g.x;
        g.press_y[button] = g.y;
        return;
    }
    g.buttons_held[button] = false;
    g.record.buttons_released[button] = true;
    if (g.dragging[button]) {
        g.dragging[button] = false;
        g.record.drag_stopped[button] = true;
        return;
    }
    double now = glfwGetTime();
    int count = 1;
    if (button == 0 && g.last_click_time >= 0 && now - g.last_click_time < double_click_secs &&
        std::hypot(g.x - g.last_click_x, g.y - g.last_click_y) <= click_slop_px) {
        count = 2;
        g.last_click_time = -1;
    } else if (button == 0) {
        g.last_click_time = now;
        g.last_click_x = g.x;
        g.last_click_y = g.y;
    }
    g.record.clicks.push_back({button, g.x, g.y, count});
}

// A wheel reports steps and so does a touchpad under GLFW: it cannot tell them apart.
void on_scroll(GLFWwindow *w, double dx, double dy) {
    ImGui_ImplGlfw_ScrollCallback(w, dx, dy);
    gatherer(w).record.wheel += dy;
}

void on_drop(GLFWwindow *w, int count, const char **paths) {
    Gatherer &g = gatherer(w);
    for (int i = 0; i < count; ++i) {
        g.record.dropped.emplace_back(paths[i]);
        g.app->messages.push_back(message::FileDropped{paths[i]});
    }
}

// The window layer never closes a window by itself: the close only becomes a message.
void on_close(GLFWwindow *w) {
    Gatherer &g = gatherer(w);
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    g.record.close_requests.push_back(WindowId::Main);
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
    return std::unique_ptr<EditorWindow>(new EditorWindow(app, window));
}

EditorWindow::EditorWindow(App &app, GLFWwindow *window)
    : app_(app), window_(window), gatherer_(std::make_unique<Gatherer>()),
      shown_title_(main_window_title), camera_text_(view3d::camera_override_text()) {
    gatherer_->app = &app;
    // The pointer may rest inside the window before it ever moves.
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    glfwGetCursorPos(window, &gatherer_->x, &gatherer_->y);
    gatherer_->inside =
        gatherer_->x >= 0 && gatherer_->y >= 0 && gatherer_->x < w && gatherer_->y < h;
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
}

EditorWindow::~EditorWindow() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

InputRecord EditorWindow::gather_input() {
    Gatherer &g = *gatherer_;
    g.record = InputRecord{};
    g.frame_x = g.x;
    g.frame_y = g.y;
    glfwPollEvents();
    InputRecord input = std::move(g.record);
    g.record = InputRecord{};
    if (g.inside)
        input.pointer = {g.x, g.y};
    input.motion = {g.x - g.frame_x, g.y - g.frame_y};
    for (int b = 0; b < 3; ++b) {
        input.buttons_down[b] = g.buttons_held[b];
        input.dragging[b] = g.dragging[b];
    }
    input.keys_held = g.keys_held;
    input.mods = g.mods;
    // The toolkit's answer of the frame before: whether a text field is being typed in.
    input.text_focus = ImGui::GetIO().WantTextInput;
    return input;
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
    auto [fw, fh] = framebuffer_size();
    view3d::ViewFrame view{double(fw), double(fh), app_.view3d_viewport, seconds};
    app_.camera = view3d::orbit_camera(app_.orbit, input, view, app_.editor.doc, camera_text_);
    if (app_.window_title != shown_title_) {
        shown_title_ = app_.window_title;
        glfwSetWindowTitle(window_, shown_title_.c_str());
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The toolkit sees the pointer and buttons of the record, so that widgets and tools agree
    // on one input and a scripted record drives both.
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = input.pointer ? ImVec2(float(input.pointer->first), float(input.pointer->second))
                                : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < 3; ++b)
        io.MouseDown[b] = input.buttons_down[b] || input.buttons_pressed[b];
    ImGui::NewFrame();
    hand_over_held_releases(window_);
    ui::layout_system(app_, input);
    ImGui::Render();

    glViewport(0, 0, fw, fh);
    // The GUI's colours are written as they are: no conversion on the way out.
    glDisable(GL_FRAMEBUFFER_SRGB);
    const auto &c = view3d::clear_colour;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void EditorWindow::present() {
    glfwSwapBuffers(window_);
    end_frame(app_);
}

} // namespace velmark::app
