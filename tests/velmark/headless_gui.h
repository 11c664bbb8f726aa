// A toolkit context without a display, for tests that run frames of panels.
#pragma once

#include <imgui.h>

namespace velmark_test {

struct HeadlessGui {
    explicit HeadlessGui(ImVec2 display) {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        unsigned char *pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessGui() { ImGui::DestroyContext(); }
    HeadlessGui(const HeadlessGui &) = delete;
    HeadlessGui &operator=(const HeadlessGui &) = delete;
};

// Starts a frame of 1/60 s with the pointer at `mouse` and the left button as given.
inline void new_frame(ImVec2 mouse, bool down) {
    ImGuiIO &io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
}

} // namespace velmark_test
