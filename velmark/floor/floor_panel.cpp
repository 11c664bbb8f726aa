// The floor panel of an entered building. Index: [SECTION] Live edits, [SECTION] What the panel
// shows, [SECTION] What the panel's own rows do, [SECTION] Toolkit layer.
#include "velmark/floor/floor_panel.h"

#include "velmark/drawing/plan_paint.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/geometry/plane.h"
#include "velbase/history/history.h"
#include "velmark/floor/floor_shape_ui.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {

using velbase::Building;
using viewport2d::InteriorState;
using viewport2d::InteriorTool;
using viewport2d::InteriorToolKind;

// [SECTION] Live edits

void live_edit(PanelInputs &in, const std::function<void(Building &)> &change) {
    // without the live state the change could never be recorded: it is not made at all
    if (!in.plan.interior)
        return;
    // The edit goes to the document's own building, looked up by id, because `in.building` is only
    // the frame's copy. When the id is no longer found, the change is dropped.
    Building *b = pending_edit::find_item(in.editor.doc.buildings, in.building.id);
    if (!b)
        return;
    // Only the first change of an edit saves the old building. A drag from 3 to 5 comes through
    // here on many frames, yet the saved building keeps the 3, so one step can cover the whole
    // drag.
    if (!in.plan.interior->pending_building)
        in.plan.interior->pending_building = in.building;
    change(*b);
    velbase::mark_changed(in.editor.history, velbase::building_parts);
}

void edit_interior(PanelInputs &in, const std::function<void(InteriorState &)> &change) {
    if (in.plan.interior)
        change(*in.plan.interior);
}

void section_begin(widgets::IconKind icon, std::string_view title) {
    widgets::gap(4);
    widgets::section_title(std::uint8_t(icon), title);
    widgets::gap(2);
}

// [SECTION] What the panel shows

std::string inside_subtitle(const Building &b, std::uint64_t storey) {
    std::size_t walls = storey < b.floors.size() ? b.floors[storey].walls.size() : 0;
    return fmt::format("{} · {} wall{}", viewport2d::floor_name(storey), walls,
                       walls == 1 ? "" : "s");
}

// Three stories give "G", "1", "2". The position of a label is its storey number, and `floor_list`
// uses that position as the value of the button.
std::vector<std::string> floor_button_labels(std::uint32_t stories) {
    std::vector<std::string> out;
    for (std::uint32_t s = 0; s < stories; ++s)
        out.push_back(s == 0 ? std::string("G") : std::to_string(s));
    return out;
}

std::string floors_line(const Building &b) {
    return fmt::format("{} floors · {:.1f} m per floor", b.stories, b.storey_height);
}

std::string tool_hint(const InteriorState &in) {
    return viewport2d::interior_hint(in);
}

// The selection is an index that can outlive its wall, so the storey and the index are both
// checked against the building. The wall section is hidden, and the deletion skipped, on an empty
// result.
std::optional<double> selected_wall_length(const Building &b, const InteriorState &in) {
    if (!in.selected_wall || in.storey >= b.floors.size())
        return std::nullopt;
    const std::vector<velbase::InteriorWall> &walls = b.floors[in.storey].walls;
    if (*in.selected_wall >= walls.size())
        return std::nullopt;
    const velbase::InteriorWall &w = walls[*in.selected_wall];
    return velbase::distance(w.a, w.b);
}

// [SECTION] What the panel's own rows do

void switch_floor(PanelInputs &in, std::uint64_t storey) {
    if (!in.plan.interior || storey >= in.building.stories || storey == in.plan.interior->storey)
        return;
    indoor_ui::commit_building_change(in.plan, in.editor);
    InteriorState &s = *in.plan.interior;
    s.storey = storey;
    // The wall selection is an index into the walls of the floor being left: if kept, index 2
    // would name another wall of the new floor, or none. The other selections are dropped with it.
    s.selected_wall.reset();
    s.selected_stairs.reset();
    s.selected_room.reset();
    s.selected_furniture.reset();
    s.selected_column.reset();
    s.selected_floor_opening.reset();
    s.selected_opening.reset();
    s.drawn_points.clear();
}

// `tool_palette` calls this every frame, clicked or not. An unchanged tool therefore has to return
// before the commit below, or a drag still going on would be recorded piece by piece and the drawn
// points would be lost.
void choose_tool(PanelInputs &in, InteriorTool tool) {
    if (!in.plan.interior || tool.kind > InteriorToolKind::Erase)
        return;
    const InteriorTool was = in.interior.tool;
    // For these two kinds the data is part of the choice: Door is {2, 0} and Window {2, 1}, so
    // going from one to the other is a change of tool. For other kinds the data is left out of the
    // comparison and stored as 0.
    const bool carries_data =
        tool.kind == InteriorToolKind::Opening || tool.kind == InteriorToolKind::Area;
    if (tool.kind == was.kind && (!carries_data || tool.data == was.data))
        return;
    if (!carries_data)
        tool.data = 0;
    indoor_ui::commit_building_change(in.plan, in.editor);
    in.plan.interior->tool = tool;
    in.plan.interior->drawn_points.clear();
}

void delete_selected_wall(PanelInputs &in) {
    if (!selected_wall_length(in.building, in.interior))
        return;
    indoor_ui::commit_building_change(in.plan, in.editor);
    indoor_ui::delete_wall(in.plan, in.editor);
}

void leave_building(PanelInputs &in) {
    // a live edit left open would stay in the map with no step to undo it
    indoor_ui::commit_building_change(in.plan, in.editor);
    in.plan.interior.reset();
}

// `busy` starts as false in each frame's new inputs and is raised by the sections, so this has to
// run after them. While a field is held the edit stays open; the first frame without a held field
// records it.
void commit_when_idle(PanelInputs &in) {
    if (!in.busy)
        indoor_ui::commit_building_change(in.plan, in.editor);
}

// [SECTION] Toolkit layer

namespace {

void floor_list(PanelInputs &in) {
    section_begin(widgets::IconKind::Layers, "Floor");
    const std::vector<std::string> labels = floor_button_labels(in.building.stories);
    std::uint64_t current = in.interior.storey;
    float row_left = ImGui::GetCursorScreenPos().x;
    float row_right = row_left + ImGui::GetContentRegionAvail().x;
    for (std::size_t s = 0; s < labels.size(); ++s) {
        // A row of one option per floor, so that the list can wrap between buttons. They share
        // `current`, which shows the floor and takes the click.
        widgets::ChoiceOption<std::uint64_t> option[1] = {{labels[s].c_str(), s, ""}};
        if (s > 0) {
            ImGui::SameLine(0, 3);
            // SameLine has already put the cursor where this button would start, so adding its
            // width tells whether it still fits. If not, NewLine moves it to the next line.
            float width = ImGui::CalcTextSize(labels[s].c_str()).x + 22;
            if (ImGui::GetCursorScreenPos().x + width > row_right)
                ImGui::NewLine();
        }
        // The rows all carry the id "floor"; the pushed index keeps them apart for ImGui.
        ImGui::PushID(int(s));
        widgets::choice_row<std::uint64_t>("floor", option, current);
        ImGui::PopID();
    }
    if (current != in.interior.storey)
        switch_floor(in, current);
    widgets::hint_label_owned(floors_line(in.building));
}

void tool_palette(PanelInputs &in) {
    section_begin(widgets::IconKind::Bricks, "Walls");
    // One value runs through all four rows, so a pick in one of them replaces the tool whichever
    // row it was in.
    widgets::KindPayload tool{std::uint8_t(in.interior.tool.kind), in.interior.tool.data};
    widgets::choice_row<widgets::KindPayload>("tools_1", palette_row_1, tool);
    widgets::gap(4);
    widgets::choice_row<widgets::KindPayload>("tools_2", palette_row_2, tool);
    widgets::gap(4);
    widgets::choice_row<widgets::KindPayload>("tools_3", palette_row_3, tool);
    widgets::gap(4);
    widgets::choice_row<widgets::KindPayload>("tools_4", palette_row_4, tool);
    choose_tool(in, {InteriorToolKind(tool.kind), tool.payload});
    widgets::gap(4);
    // Reads the frame's copy, so after a pick the hint follows on the next frame.
    widgets::hint_label(tool_hint(in.interior));
}

void selected_wall_section(PanelInputs &in) {
    std::optional<double> length = selected_wall_length(in.building, in.interior);
    if (!length)
        return;
    section_begin(widgets::IconKind::Segment, "Selected wall");
    widgets::hint_label_owned(fmt::format("{:.2f} m long", *length));
    bool clicked = widgets::icon_text_button("delete_wall", widgets::IconKind::Bin, "Delete wall",
                                             widgets::ButtonStyle::danger());
    widgets::hover_text("Del");
    if (clicked)
        delete_selected_wall(in);
}

void floor_panel(PanelInputs &in) {
    floor_list(in);
    floor_shape_section(in);
    if (in.interior.message)
        widgets::warning_frame(*in.interior.message);
    tool_palette(in);
    selected_wall_section(in);
    roof_section(in);
    stairs_section(in);
    floor_opening_section(in);
    columns_section(in);
    furniture_section(in);
    room_section(in);
    wall_opening_section(in);
    commit_when_idle(in);
    widgets::gap(6);
    bool done = widgets::icon_text_button("done", widgets::IconKind::ChevronLeft, "Done",
                                          widgets::ButtonStyle::plain());
    widgets::hover_text("Esc");
    // Leaving comes last because it drops the live interior state that the sections above write
    // to.
    if (done)
        leave_building(in);
}

} // namespace

void inside_building_panel(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior)
        return;
    // Copies, because a section may change or drop the live state and the building while later
    // sections still read them. `PanelInputs` only refers to these two locals, so they have to
    // outlive the drawing of the card.
    const InteriorState interior = *plan.interior;
    const Building *found = pending_edit::find_item(editor.doc.buildings, interior.building);
    if (!found) {
        plan.interior.reset(); // the building is gone: so is the inside of it
        return;
    }
    const Building building = *found;
    PanelInputs in{building, interior, plan, editor};
    widgets::card(widgets::accent::building, "Inside the building",
                  inside_subtitle(building, interior.storey), [&] { floor_panel(in); });
}

} // namespace velmark::floor_panel
