// Opening the "Materials" window from a slot button with the generated texture sets: the frame
// of the click, and the time from the click until the last built-in thumbnail is in and drawn.
// Frames are paced at 60 a second as the editor's loop paces them, and each is drawn and
// finished on the GPU. It needs a display; without one it runs itself again under a virtual one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "bench/gl_window.h"
#include "bench/timing.h"
#include "velbase/document/materials.h"
#include "velmark/kit/material_picker.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace mui = velmark::material_ui;

constexpr int width = 1280, height = 800;
constexpr auto frame_pace = std::chrono::milliseconds(16);
constexpr int runs = 3;

void print_short(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("picker_open_frame", 1e9, "ms", "<", 16);
    bench::goal("picker_open_all", 1e9, "s", "<", 1);
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Bench {
    GLFWwindow *window;
    velbase::MapDoc doc;
    ImVec2 slot{0, 0};

    // One paced frame: a panel with one slot, then the window; the pointer over the slot.
    double frame(bool down, bool over) {
        auto start = Clock::now();
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60;
        io.MousePos = over ? ImVec2(slot.x + 12, slot.y + 9) : ImVec2(-1, -1);
        io.MouseDown[0] = down;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar);
        slot = ImGui::GetCursorScreenPos();
        mui::material_slot_button_terrain("flat", doc.materials, 14, {0.5f, 0.5f, 0.5f}, "grass");
        ImGui::End();
        mui::show_material_window(doc, velmark::app::InputRecord{});
        ImGui::Render();
        glViewport(0, 0, width, height);
        glClearColor(0.07f, 0.08f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
        glfwSwapBuffers(window);
        const double spent = seconds_since(start);
        auto left = frame_pace - (Clock::now() - start);
        if (left > Clock::duration::zero())
            std::this_thread::sleep_for(left);
        return spent;
    }
};

bool every_thumbnail_in(const std::set<std::string> &sets) {
    return std::all_of(sets.begin(), sets.end(),
                       [](const std::string &s) { return mui::material_thumbnail(s).has_value(); });
}

} // namespace

int main(int argc, char **argv) {
    (void)argc;
    const bench::GlWindow gl = bench::open_gl_window(argv, width, height, "bench picker");
    if (!gl.window) {
        print_short(gl.failure);
        return 0;
    }
    GLFWwindow *window = gl.window;
    glfwSwapInterval(0);
    ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplOpenGL3_Init("#version 330 core");

    std::set<std::string> sets;
    for (const velbase::MaterialDef &m : velbase::builtin_material_library())
        if (m.texture)
            sets.insert(m.texture->set);

    Bench b{window, {}, {}};
    double open_frame_ms = 0, open_all_s = 0;
    std::size_t frames_to_all = 0;
    bool all_in = true;
    for (int run = 0; run < runs && all_in; ++run) {
        mui::forget_material_thumbnails(); // each run starts with no picture loaded
        b.frame(false, false);
        b.frame(false, true);
        b.frame(true, true);
        // The release is the click: the window opens in this frame.
        auto click = Clock::now();
        double open_s = b.frame(false, true);
        if (!mui::has_material_request()) {
            print_short("the click did not open the window");
            return 0;
        }
        std::size_t frames = 1;
        while (!every_thumbnail_in(sets) && seconds_since(click) < 30) {
            b.frame(false, false);
            ++frames;
        }
        all_in = every_thumbnail_in(sets);
        b.frame(false, false); // the last picture drawn
        const double all_s = seconds_since(click);
        open_frame_ms = std::max(open_frame_ms, open_s * 1e3);
        if (all_s > open_all_s) {
            open_all_s = all_s;
            frames_to_all = frames + 1;
        }
        mui::picker_records().window_start(ImGui::GetFrameCount() + 1); // closes the window
    }
    if (!all_in) {
        print_short("the thumbnails never all came in");
        return 0;
    }
    std::printf("%zu texture sets, slowest of %d runs: the click's frame %.2f ms; every thumbnail "
                "in and drawn %.0f ms (%zu frames) after the click\n",
                sets.size(), runs, open_frame_ms, open_all_s * 1e3, frames_to_all);

    mui::forget_material_thumbnails();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    bench::goal("picker_open_frame", open_frame_ms, "ms", "<", 16);
    bench::goal("picker_open_all", open_all_s, "s", "<", 1);
    return 0;
}
