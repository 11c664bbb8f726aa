// One GUI pass of the inspector with one road selected (its road card and its cross-section
// card) on generated 1,000-road maps of several kinds, on the CPU: no window and no GPU.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velmark/panels/inspector.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_theme.h"

namespace {

struct Timing {
    double first_ms = 0;  // finds the low places of the map
    double steady_ms = 0; // the best of the passes after it
    std::size_t notices = 0;
};

void inspector_pass(velmark::app::App &app) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(900, 0));
    ImGui::SetNextWindowSize(ImVec2(380, 800));
    ImGui::Begin("inspector");
    velmark::app::InputRecord input;
    velmark::inspector::show_inspector(app.plan, app.editor, app.layout, app.intersections,
                                       app.clearances, input, false);
    ImGui::End();
    ImGui::Render();
}

// `road`: the id of the road whose cards are open.
Timing time_map(velbase::MapDoc doc, std::uint64_t road) {
    velmark::app::App app;
    velmark::editor::set_document(app.editor, std::move(doc));
    velmark::intersections::update_intersections(app.intersections, app.editor);
    app.plan.roads = {road};
    Timing t;
    t.first_ms = bench::best_seconds(1, [&] { inspector_pass(app); }) * 1e3;
    for (int i = 0; i < 5; ++i) // the window sizes and the atlas settle first
        inspector_pass(app);
    t.steady_ms = bench::best_seconds(30, [&] { inspector_pass(app); }) * 1e3;
    for (const auto &c : app.clearances.records)
        t.notices += (c.upper_road == road || c.lower_road == road) && velbase::geom::is_too_low(c);
    return t;
}

// The generator's 2,000-road map cut to its first 1,000 roads.
velbase::MapDoc long_roads_map() {
    velbase::MapDoc doc = bench::large_map();
    doc.polylines.resize(1000);
    return doc;
}

} // namespace

int main() {
    // The editor's data folder in a scratch place, so the bench leaves nothing behind.
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("bench_inspector_" + std::to_string(::getpid()));
    ::setenv("VELMARK_DATA_DIR", data.c_str(), 1);

    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    velmark::ui::load_fonts();
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    velbase::MapDoc flyovers = bench::street_grid_with_flyovers(1000);
    std::uint64_t flyover = flyovers.polylines.back().id; // passes over a street
    const std::pair<const char *, Timing> runs[] = {
        {"street grid, a bridged street", time_map(bench::street_grid(1000), 17)},
        {"street grid with flyovers, a flyover", time_map(std::move(flyovers), flyover)},
        {"long roads with bridges, a bridged road", time_map(long_roads_map(), 1)},
    };
    ImGui::DestroyContext();
    std::filesystem::remove_all(data);

    double worst = 0;
    for (const auto &[name, t] : runs) {
        std::printf("%s: first pass %.3f ms (finds the low places), then %.3f ms; %zu low "
                    "place(s) of the road\n",
                    name, t.first_ms, t.steady_ms, t.notices);
        worst = std::max(worst, t.steady_ms);
    }
    bench::goal("inspector_frame_1000", worst, "ms", "<", 4);
    return 0;
}
