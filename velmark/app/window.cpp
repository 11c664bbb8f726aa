// GLFW, libepoxy and Dear ImGui put together: callbacks become the frame's input record and
// messages, then each frame runs the update groups, the GUI pass, the drawing and the commands.
#include "velmark/app/window.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "velmark/app/app.h"
#include "velmark/app/log.h"

namespace velmark::app {

namespace {

// A press and release farther apart than this is a drag, not a click.
constexpr double click_slop_px = 4.0;
constexpr double double_click_secs = 0.35;
// Under a display without vsync the loop would spin: about 60 frames a second is plenty.
constexpr auto min_frame_time = std::chrono::milliseconds(16);

const char *font_folder = "/usr/share/fonts/truetype/dejavu/";

struct HeldRelease {
    int key, scancode, mods;
};

// Gathers one frame's input from the callbacks and passes it on to the toolkit.
struct Gatherer {
    std::vector<HeldRelease> held_releases;
    App *app = nullptr;
    InputRecord record;
    double x = 0, y = 0;
    double press_x[3] = {0, 0, 0}, press_y[3] = {0, 0, 0};
    double last_click_time = -1;
    double last_click_x = 0, last_click_y = 0;
};

Gatherer &gatherer(GLFWwindow *w) {
    return *static_cast<Gatherer *>(glfwGetWindowUserPointer(w));
}

// The toolkit has no input queue: a key pressed and released between two frames would never be
// seen down, so such a release is held back and handed over after the next frame has begun.
void on_key(GLFWwindow *w, int key, int scancode, int action, int mods) {
    Gatherer &g = gatherer(w);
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
    g.record.pointer = {x, y};
}

void on_button(GLFWwindow *w, int button, int action, int mods) {
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    Gatherer &g = gatherer(w);
    if (button < 0 || button > 2)
        return;
    if (action == GLFW_PRESS) {
        g.record.buttons_down[button] = true;
        g.press_x[button] = g.x;
        g.press_y[button] = g.y;
        return;
    }
    g.record.buttons_down[button] = false;
    if (std::hypot(g.x - g.press_x[button], g.y - g.press_y[button]) > click_slop_px)
        return;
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

void on_scroll(GLFWwindow *w, double dx, double dy) {
    ImGui_ImplGlfw_ScrollCallback(w, dx, dy);
    gatherer(w).record.wheel += dy;
}

void on_drop(GLFWwindow *w, int count, const char **paths) {
    for (int i = 0; i < count; ++i)
        gatherer(w).app->messages.push_back(message::FileDropped{paths[i]});
}

// The window layer never closes a window by itself: the close only becomes a message.
void on_close(GLFWwindow *w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    gatherer(w).app->messages.push_back(message::CloseRequested{WindowId::Main});
}

void load_fonts() {
    ImGuiIO &io = ImGui::GetIO();
    static const ImWchar ranges[] = {
        0x0020, 0x00FF, // Latin-1: ×, ·, ², °
        0x2010, 0x2027, // dashes, curly quotes, ellipsis
        0x2190, 0x2193, // arrows
        0x2212, 0x2212, // minus sign
        0xFFFD, 0xFFFD, // the replacement character of unreadable names
        0,
    };
    std::string path = std::string(font_folder) + "DejaVuSans.ttf";
    if (!io.Fonts->AddFontFromFileTTF(path.c_str(), 15.0f, nullptr, ranges))
        io.Fonts->AddFontDefault();
}

} // namespace

int run_editor(std::vector<std::string> args) {
    glfwSetErrorCallback([](int, const char *) {});
    if (!glfwInit()) {
        std::fprintf(stderr, "velmark: cannot open a window: no display is available\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow *window = glfwCreateWindow(main_window_width, main_window_height, main_window_title,
                                          nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "velmark: cannot open a window: OpenGL 3.3 is not available\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (epoxy_gl_version() < 33) {
        std::fprintf(stderr, "velmark: cannot open a window: OpenGL 3.3 is not available\n");
        glfwDestroyWindow(window);
        glfwTerminate();
        return 1;
    }
    glfwSwapInterval(1);

    App app;
    app.args = std::move(args);
    Gatherer g;
    g.app = &app;
    glfwSetWindowUserPointer(window, &g);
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
    load_fonts();
    // Our callbacks hand the events on to the toolkit themselves.
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    glfwSetCursorEnterCallback(window, ImGui_ImplGlfw_CursorEnterCallback);
    glfwSetWindowFocusCallback(window, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    std::string shown_title = main_window_title;
    run_startup(app);
    auto last_frame_start = std::chrono::steady_clock::now();
    // The 3D view: without it the editor still edits, with the view left at the clear colour.
    std::string gl_error;
    std::unique_ptr<renderer::Renderer> scene_renderer = renderer::Renderer::create(&gl_error);
    if (!scene_renderer)
        log_warning("the 3D view cannot draw: " + gl_error);
    while (!app.exit) {
        auto frame_start = std::chrono::steady_clock::now();
        g.record = InputRecord{};
        g.record.pointer = {g.x, g.y};
        glfwPollEvents();
        InputRecord input = std::move(g.record);
        g.record = InputRecord{};
        input.frame_time = std::chrono::duration<double>(frame_start - last_frame_start).count();
        last_frame_start = frame_start;

        run_update(app, files::Clock::now());
        int fb_w = 0, fb_h = 0;
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        camera_step(app, input, fb_w, fb_h, input.frame_time);
        if (app.window_title != shown_title) {
            shown_title = app.window_title;
            glfwSetWindowTitle(window, shown_title.c_str());
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        hand_over_held_releases(window);
        ui::layout_system(app, input);
        ImGui::Render();

        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        const auto &c = view3d::clear_colour;
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (scene_renderer)
            render_view3d(app, *scene_renderer, w, h);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);

        end_frame(app);
        auto spent = std::chrono::steady_clock::now() - frame_start;
        if (spent < min_frame_time)
            std::this_thread::sleep_for(min_frame_time - spent);
    }

    scene_renderer.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

} // namespace velmark::app
