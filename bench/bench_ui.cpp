// One GUI pass of the main window on the CPU (new frame, the layout, the draw lists), with the
// empty map and with the generated 1,000-road map: no window and no GPU are needed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <imgui.h>

#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui.h"
#include "velmark/shell/ui_theme.h"

namespace {

double frame_ms(velmark::app::App &app) {
    auto pass = [&] {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        velmark::app::InputRecord input;
        input.pointer = {300.0, 400.0}; // over the plan view, as while drawing
        velmark::ui::layout_system(app, input);
        ImGui::Render();
    };
    for (int i = 0; i < 5; ++i) // the theme, the window sizes and the atlas settle first
        pass();
    return bench::best_seconds(30, pass) * 1e3;
}

} // namespace

int main() {
    // The editor's data folder in a scratch place, so the bench leaves no recent list behind.
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("bench_ui_" + std::to_string(::getpid()));
    ::setenv("VELMARK_DATA_DIR", data.c_str(), 1);

    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    // as the OpenGL 3 renderer declares: a draw list may pass 65,536 vertices (the plan view of
    // a large map does), drawn from offsets into its buffer
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    velmark::ui::load_fonts();
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    double empty_ms, full_ms;
    std::size_t roads;
    {
        velmark::app::App app;
        empty_ms = frame_ms(app);
    }
    {
        velmark::app::App app;
        velmark::editor::set_document(app.editor, bench::street_grid(1000));
        roads = app.editor.doc.polylines.size();
        full_ms = frame_ms(app);
    }
    ImGui::DestroyContext();
    std::filesystem::remove_all(data);

    std::printf("GUI pass at 1280 x 800: empty map %.3f ms, %zu roads %.3f ms\n", empty_ms, roads,
                full_ms);
    bench::goal("frame_ui_empty", empty_ms, "ms", "<", 4);
    bench::goal("frame_ui_1000", full_ms, "ms", "<", 8);
    return 0;
}
