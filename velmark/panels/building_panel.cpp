// The building cards. Index: [SECTION] Fields, [SECTION] Row events, [SECTION] Buttons,
// [SECTION] Toolkit layer.
#include "velmark/panels/building_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/scene/gltf.h"
#include "velmark/kit/material_picker.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/tools/indoor_ui.h"
#include "velmark/tools/selection.h"
#include "velmark/tools/tools.h"

namespace velmark::building_panel {

using pending_edit::find_item;

// [SECTION] Fields

double clamp_field(double value, double shown, FieldRange range) {
    // A NaN compares false with both bounds, so the clamp would hand it on, and the stories row
    // would then cast it to an unsigned number, which has no defined result.
    if (std::isnan(value))
        return shown;
    // The clamp comes before the rounding. Both whole-number fields have whole bounds, so rounding
    // can't leave the range: 0.4 stories gives 1, 100.7 gives 100, and a pitch of 34.5 gives 35.
    double v = std::clamp(value, range.min, range.max);
    return range.whole ? std::round(v) : v;
}

// There is no default case, so a compiler that checks enum switches can point out a new style.
// Brick leaves the switch for the last return, which also catches a value outside the enum.
SurfaceKind wall_surface_kind(velbase::BuildingStyle style) {
    switch (style) {
    case velbase::BuildingStyle::Concrete:
        return SurfaceKind::Concrete;
    case velbase::BuildingStyle::Plaster:
        return SurfaceKind::Plaster;
    case velbase::BuildingStyle::Glass:
        return SurfaceKind::CurtainWall;
    case velbase::BuildingStyle::Brick:
        break;
    }
    return SurfaceKind::Brick;
}

// The index is a contract with part_material: it travels as the value of a Material event and
// picks the field to write there. Change both together. Only the walls take their default look
// from the style; the other three have a fixed one.
std::array<PartRow, 4> building_part_rows(const velbase::Building &b) {
    return {{{"Walls", 0, b.materials.walls, wall_surface_kind(b.style)},
             {"Windows", 1, b.materials.windows, SurfaceKind::Window},
             {"Roof", 2, b.materials.roof, SurfaceKind::Roof},
             {"Door", 3, b.materials.door, SurfaceKind::Door}}};
}

// This only decides what is drawn. A hidden row's value stays in the building, so going from Gable
// to Flat and back finds the old pitch again.
RoofRows roof_rows_shown(velbase::RoofShape shape) {
    using velbase::RoofShape;
    // The overhang is not set below because it starts as true: every shape shows it. Flat adds the
    // low wall, Hip the pitch, and Gable the pitch and the ridge checkbox.
    RoofRows r;
    r.pitch = shape != RoofShape::Flat;
    r.parapet = shape == RoofShape::Flat;
    r.ridge_across = shape == RoofShape::Gable;
    return r;
}

const char *inside_button_text(const velbase::Building &b) {
    return b.floors.empty() ? "Design the inside" : "Edit the inside";
}

// [SECTION] Row events

namespace {

// Gives a reference into the caller's materials, so assigning to the result changes the building's
// copy. Index 0 goes through the default case, as would an index above 3; the caller lets only 0
// to 3 through.
std::optional<velbase::MaterialId> &part_material(velbase::BuildingMaterials &m,
                                                  std::size_t index) {
    switch (index) {
    case 1:
        return m.windows;
    case 2:
        return m.roof;
    case 3:
        return m.door;
    default:
        return m.walls;
    }
}

} // namespace

// Events apply in list order, so the later of two changes to one row wins. The fallback for NaN is
// the value in the copy at that moment, not the one in the document.
void apply_row_event(velbase::Building &copy, const RowEvent &e) {
    // A row that is merely held or just let go also sends an event; it must not write anything.
    if (!e.response.changed)
        return;
    velbase::Roof &roof = copy.roof;
    switch (e.row) {
    case Row::Stories:
        // The clamp gives 1 to 100 before the cast, so a negative or huge value never reaches the
        // unsigned conversion.
        copy.stories = std::uint32_t(clamp_field(e.value, double(copy.stories), stories_field));
        break;
    case Row::StoreyHeight:
        copy.storey_height = clamp_field(e.value, copy.storey_height, storey_height_field);
        break;
    case Row::GroundHeight:
        copy.ground_height = clamp_field(e.value, copy.ground_height, ground_height_field);
        break;
    case Row::RoofShape:
        // The bound is the number of roof shapes and must grow with roof_shape_options. A value
        // outside it, or NaN, which fails both comparisons, leaves the shape as it was.
        if (e.value >= 0 && e.value < 3)
            roof.shape = velbase::RoofShape(std::uint8_t(e.value));
        break;
    case Row::Pitch:
        roof.pitch = clamp_field(e.value, roof.pitch, pitch_field);
        break;
    case Row::Overhang:
        roof.overhang = clamp_field(e.value, roof.overhang, overhang_field);
        break;
    case Row::Parapet:
        roof.parapet = clamp_field(e.value, roof.parapet, parapet_field);
        break;
    case Row::RidgeAcross:
        roof.turned = e.value != 0;
        break;
    case Row::Style:
        if (e.value >= 0 && e.value < 4)
            copy.style = velbase::BuildingStyle(std::uint8_t(e.value));
        break;
    case Row::Material:
        // An empty material is assigned as well: that is how a part loses its own material.
        if (e.value >= 0 && e.value < 4)
            part_material(copy.materials, std::size_t(e.value)) = e.material;
        break;
    case Row::WallLook:
        copy.wall_look = e.wall;
        break;
    }
}

bool building_rows_frame(PlanState &plan, Editor &editor, std::uint64_t building,
                         const std::vector<RowEvent> &events) {
    const velbase::Building *b = find_item(editor.doc.buildings, building);
    if (!b)
        return false;
    velbase::Building copy = *b;
    bool active = false;
    for (const RowEvent &e : events) {
        apply_row_event(copy, e);
        // A row that is held without a change counts here too; one that has just stopped does not.
        active |= e.response.active;
    }
    // Called in each frame that finds the building, even when no event changed it. The slot gets
    // the whole edited building, not a list of changes.
    pending_edit::track_building_edit(plan, editor, copy);
    return active;
}

// [SECTION] Buttons

void building_action(PlanState &plan, Editor &editor, std::uint64_t building, Action action) {
    pending_edit::commit_building_edit(plan, editor);
    switch (action) {
    case Action::EnterInside:
        indoor_ui::enter_interior(plan, editor, building);
        break;
    case Action::Duplicate:
        selection::duplicate_selection(plan, editor);
        break;
    case Action::Delete:
        // The exchange empties the selection before the delete, so the plan never names a building
        // that is gone. The id comes from the selection, not from the parameter; with nothing
        // selected, nothing is deleted.
        if (auto id = std::exchange(plan.building, std::nullopt))
            tools::delete_building(editor, *id);
        break;
    }
}

// [SECTION] Toolkit layer

namespace {

// A drag-or-type number row; adds its event when it changed, is busy or just stopped.
void number_row(std::vector<RowEvent> &events, const char *label, Row row, double value,
                FieldRange range, const char *format) {
    widgets::form_row_label(label);
    double edited = value;
    // The label doubles as the toolkit id, with ## keeping it from being drawn a second time:
    // "Pitch" gives "##Pitch". Two rows in the same id scope therefore need different labels.
    std::string id = fmt::format("##{}", label);
    // A tiny negative width makes the item reach to the right edge of its space.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The drag edits a local, so the building is untouched until the event is applied. The flag
    // makes the toolkit clamp typed numbers as well as dragged ones.
    bool changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &edited, float(range.speed),
                                     &range.min, &range.max, format, ImGuiSliderFlags_AlwaysClamp);
    // Reads the state of the last item, so no other item may come between it and the drag.
    // Entering the number already shown does not count as a change.
    RowResponse r = widgets::last_item_response(changed && edited != value);
    if (r.changed || r.active || r.stopped)
        events.push_back({row, edited, r, std::nullopt, {}});
}

RowEvent picked(Row row, double value) {
    return {row, value, {true, false, false}, std::nullopt, {}};
}

} // namespace

void building_size_rows(const velbase::Building &b, std::vector<RowEvent> &events) {
    if (!widgets::begin_form_grid("building_size"))
        return;
    // At 0.1 per pixel, a drag of about 10 pixels adds one storey. The toolkit also rounds a
    // dragged value to what the format shows, so "%.2f" in the rows below gives steps of 0.01.
    number_row(events, "Stories", Row::Stories, double(b.stories), stories_field, "%.0f");
    number_row(events, "Storey height", Row::StoreyHeight, b.storey_height, storey_height_field,
               "%.2f m");
    number_row(events, "Ground floor", Row::GroundHeight, b.ground_height, ground_height_field,
               "%.2f m");
    widgets::end_form_grid();
}

void roof_rows(const velbase::Building &b, std::vector<RowEvent> &events) {
    // A local takes the pick, while b keeps the values from the start of the frame. Picking Gable
    // on a flat roof thus draws the pitch row at once, with the pitch the building already holds.
    std::uint8_t shape = std::uint8_t(b.roof.shape);
    if (widgets::choice_row<std::uint8_t>("roof_shape", roof_shape_options, shape))
        events.push_back(picked(Row::RoofShape, shape));
    widgets::gap(4);
    // the rows follow the shape just picked
    RoofRows shown = roof_rows_shown(velbase::RoofShape(shape));
    if (widgets::begin_form_grid("roof")) {
        if (shown.pitch)
            number_row(events, "Pitch", Row::Pitch, b.roof.pitch, pitch_field, "%.0f°");
        if (shown.overhang)
            number_row(events, "Overhang", Row::Overhang, b.roof.overhang, overhang_field,
                       "%.2f m");
        if (shown.parapet) {
            number_row(events, "Low wall", Row::Parapet, b.roof.parapet, parapet_field, "%.2f m");
            widgets::hover_text(
                "A low wall round the edge of a flat roof (0: none; not with an overhang)");
        }
        widgets::end_form_grid();
    }
    if (shown.ridge_across) {
        bool turned = b.roof.turned;
        if (ImGui::Checkbox("Ridge across the building", &turned) && turned != b.roof.turned)
            events.push_back(picked(Row::RidgeAcross, turned ? 1 : 0));
        widgets::hover_text("The ridge runs across the short way instead of along the long side");
    }
}

void building_material_rows(const velbase::Building &b, const velbase::MapDoc &doc,
                            std::vector<RowEvent> &events) {
    if (!widgets::begin_form_grid("building_materials"))
        return;
    for (const PartRow &row : building_part_rows(b)) {
        widgets::form_row_label(row.label);
        // The part index keeps the ids of the four slots apart. The matching pop must run on every
        // pass, so don't leave the loop body early.
        ImGui::PushID(int(row.index));
        const velbase::SurfaceLook &look = velbase::surface_look(row.default_look);
        // Two levels of optional: the outer one tells whether anything was chosen, the material
        // inside it may still be empty. Testing only the inner one would lose the choice of the
        // default look.
        if (auto choice = material_ui::material_slot_button_building(
                {"building", b.id, row.index}, doc.materials, row.current, look.color,
                velbase::geom::surface_kind_name(row.default_look))) {
            RowEvent e = picked(Row::Material, double(row.index));
            e.material = choice->material;
            events.push_back(e);
        }
        ImGui::PopID();
    }
    widgets::end_form_grid();
}

std::optional<Action> building_action_row() {
    using widgets::ButtonStyle;
    using widgets::IconKind;
    // The click is only reported, not carried out, because the card must first apply this frame's
    // row events.
    std::optional<Action> action;
    if (widgets::icon_text_button("duplicate", IconKind::Duplicate, "Duplicate",
                                  ButtonStyle::plain()))
        action = Action::Duplicate;
    widgets::hover_text("Ctrl+D");
    ImGui::SameLine();
    if (widgets::icon_text_button("delete", IconKind::Bin, "Delete", ButtonStyle::danger()))
        action = Action::Delete;
    widgets::hover_text("Del");
    return action;
}

bool building_card(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor,
                   std::uint64_t building) {
    const velbase::Building *found = find_item(editor.doc.buildings, building);
    if (!found)
        return false;
    // A copy, not a reference: the rows below go on reading it, and its id is used after the edits
    // and by the action, which may remove the building from the document.
    const velbase::Building b = *found;
    bool active = false;
    widgets::card(accent, title, subtitle, [&] {
        using widgets::IconKind;
        // Every section adds to this one list, which is applied once after all rows are drawn, so
        // they all draw from the same state of the building.
        std::vector<RowEvent> events;
        widgets::gap(4);
        widgets::section_title(std::uint8_t(IconKind::Building), "Size");
        widgets::gap(2);
        building_size_rows(b, events);
        widgets::gap(4);
        widgets::section_title(std::uint8_t(IconKind::Building), "Roof");
        widgets::gap(2);
        roof_rows(b, events);
        widgets::gap(4);
        widgets::section_title(std::uint8_t(IconKind::Bricks), "Look");
        widgets::gap(2);
        std::uint8_t style = std::uint8_t(b.style);
        if (widgets::choice_row<std::uint8_t>("building_style", style_options, style))
            events.push_back(picked(Row::Style, style));
        widgets::gap(4);
        building_material_rows(b, editor.doc, events);
        widgets::gap(6);
        widgets::hint_label("Outside wall style (each floor by itself)");
        velbase::WallLook wall = b.wall_look;
        bool wall_busy = false;
        // the walls' default look follows a style picked in this frame
        SurfaceKind kind = wall_surface_kind(velbase::BuildingStyle(style));
        if (wall_finish_ui::wall_style_choice({"outer_wall", b.id}, editor.doc, wall, kind, false,
                                              wall_busy)) {
            RowEvent e = picked(Row::WallLook, 0);
            e.wall = wall;
            events.push_back(e);
        }
        // A pick can't report a busy row, so this second event does. In a frame that both changes
        // and holds the wall style, the first event writes the finish and this one only marks the
        // card active.
        if (wall_busy)
            events.push_back({Row::WallLook, 0, {false, true, false}, std::nullopt, wall});
        widgets::gap(6);
        std::optional<Action> action;
        if (widgets::icon_text_button("inside", IconKind::Building, inside_button_text(b),
                                      widgets::ButtonStyle::tinted(accent.accent)))
            action = Action::EnterInside;
        widgets::hover_text("Floors, walls and rooms (double-click the building)");
        widgets::gap(4);
        if (auto a = building_action_row())
            action = a;
        // Must come before the action: the action records the open edit, which then includes this
        // frame's changes. After a delete, the rows would no longer find their building.
        active = building_rows_frame(plan, editor, b.id, events);
        if (action)
            building_action(plan, editor, b.id, *action);
    });
    return active;
}

void new_building_card(const widgets::CardAccent &accent, std::string_view title,
                       const std::optional<std::string> &subtitle) {
    widgets::card(accent, title, subtitle, [] {
        widgets::hint_label("Click the first corner again, press Enter or double-click to "
                            "finish. Hold Shift for right angles. It starts like the building "
                            "you edited last.");
    });
}

} // namespace velmark::building_panel
