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

} // namespace velmark_test
