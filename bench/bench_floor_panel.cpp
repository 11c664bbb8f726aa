// One GUI pass of the floor panel of an entered building of 20 storeys and 200 rooms, with
// every section it has open: the floor list, the floor shape with its dials, the message, the
// palette, the selected wall, the roof over the open part, and a selected stair, opening in the
// floor, column, piece of furniture, room and door. On the CPU: no window and no GPU.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

#include "bench/timing.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_theme.h"

namespace {

constexpr std::uint64_t house = 7;
constexpr std::uint32_t storeys = 20;
constexpr std::uint64_t entered = 10;

// 50 x 40 m, each storey cut by walls into 10 rooms of 10 x 20 m, with a stair, two columns,
// two pieces of furniture, an opening in the floor and a door; the storeys above the entered
// one are 10 m shorter, so it has a roof over its open part.
velbase::Building tower() {
    velbase::Building b;
    b.id = house;
    b.points = {{0, 0}, {50, 0}, {50, 40}, {0, 40}};
    b.stories = storeys;
    b.floors.resize(storeys);
    for (std::uint32_t s = 0; s < storeys; ++s) {
        velbase::FloorPlan &f = b.floors[s];
        f.custom = true;
        for (double x : {10.0, 20.0, 30.0, 40.0})
            f.walls.push_back({{x, 0}, {x, 40}, {}});
        f.walls.push_back({{0, 20}, {50, 20}, {}});
        f.walls[0].openings.push_back({velbase::OpeningKind::Door, 5, 0.95, 2.1, 0});
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 2; ++j)
                f.rooms.push_back({{5.0 + 10 * i, 10.0 + 20 * j}, "Room", {}, {}});
        f.stairs.push_back({{3, 3}, 0, 1.1, velbase::StairShape::Straight, false});
        f.columns.push_back({{15, 15}, velbase::ColumnShape::Round, 0.5, 0, std::nullopt});
        f.columns.push_back({{25, 15}, velbase::ColumnShape::Square, 0.5, 0, std::nullopt});
        f.furniture.push_back({velbase::FurnitureKind::Bed, {35, 30}, 0, 1.6, 2.0});
        f.furniture.push_back({velbase::FurnitureKind::Table, {45, 30}, 0, 1.2, 0.8});
        f.voids.push_back({{6, 24}, {8, 24}, {8, 26}, {6, 26}});
        if (s >= entered)
            f.footprint = std::vector<velbase::Shape>{{{{0, 0},
                                                        {s == entered ? 50.0 : 40.0, 0},
                                                        {s == entered ? 50.0 : 40.0, 40},
                                                        {0, 40}}}};
    }
    return b;
}

void panel_pass(velmark::app::App &app) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(900, 0));
    ImGui::SetNextWindowSize(ImVec2(380, 800));
    ImGui::Begin("inspector");
    velmark::floor_panel::inside_building_panel(app.plan, app.editor);
    ImGui::End();
    ImGui::Render();
}

} // namespace

int main() {
    // The editor's data folder in a scratch place, so the bench leaves nothing behind.
    std::filesystem::path data = std::filesystem::temp_directory_path() /
                                 ("bench_floor_panel_" + std::to_string(::getpid()));
    ::setenv("VELMARK_DATA_DIR", data.c_str(), 1);

    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    velmark::ui::load_fonts();
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    std::vector<double> passes_ms;
    {
        velmark::app::App app;
        app.editor.doc.buildings = {tower()};
        app.editor.doc.next_id = 8;
        velmark::viewport2d::InteriorState in;
        in.building = house;
        in.storey = entered;
        in.tool = {velmark::viewport2d::InteriorToolKind::Column, 0};
        in.selected_wall = 1;
        in.selected_stairs = 0;
        in.selected_floor_opening = 0;
        in.selected_column = 0;
        in.selected_furniture = 0;
        in.selected_room = velbase::Vec2{15, 10};
        in.selected_opening = velmark::viewport2d::OpeningRef{0, 0, 0};
        in.copy_shape_span = {3, 2};
        in.message = "They did not fit on the Floor 12: something is in the way.";
        app.plan.interior = in;
        std::size_t rooms = 0;
        for (const velbase::FloorPlan &f : app.editor.doc.buildings[0].floors)
            rooms += f.rooms.size();
        for (int i = 0; i < 5; ++i) // the window sizes and the atlas settle first
            panel_pass(app);
        for (int i = 0; i < 60; ++i)
            passes_ms.push_back(bench::best_seconds(1, [&] { panel_pass(app); }) * 1e3);
        if (!app.plan.interior || !app.editor.history.undo_steps.empty())
            std::printf("the passes changed the building or left it\n");
        std::printf("%u storeys, %zu rooms, entered on floor %llu\n", storeys, rooms,
                    (unsigned long long)entered);
    }
    ImGui::DestroyContext();
    std::filesystem::remove_all(data);

    std::sort(passes_ms.begin(), passes_ms.end());
    double median = passes_ms[passes_ms.size() / 2];
    std::printf("floor panel pass: best %.3f ms, median %.3f ms, worst %.3f ms\n",
                passes_ms.front(), median, passes_ms.back());
    bench::goal("floor_panel_frame", median, "ms", "<", 4);
    return 0;
}
