// The land's cards. Index: [SECTION] Ranges and looks, [SECTION] Terrain card,
// [SECTION] New water card, [SECTION] Water card, [SECTION] Ground card,
// [SECTION] Toolkit layer.
#include "velmark/panels/land_panels.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/edit/commands.h"
#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"
#include "velmark/kit/material_picker.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/tools/tools.h"
#include "velmark/tools/water_ui.h"

namespace velmark::land_panels {

using pending_edit::find_item;

// [SECTION] Ranges and looks

DefaultLook ground_default_look(velbase::GroundKind kind) {
    // The switch has no default, so a compiler can warn when a new kind is missing; Grass, and any
    // value outside the enum, leaves it and takes the last return.
    switch (kind) {
    case velbase::GroundKind::Sand:
        return {"Sand", {0.76f, 0.69f, 0.5f}};
    case velbase::GroundKind::Dirt:
        return {"Dirt", {0.42f, 0.31f, 0.21f}};
    case velbase::GroundKind::Gravel:
        return {"Gravel", {0.52f, 0.49f, 0.43f}};
    case velbase::GroundKind::Concrete:
        return {"Concrete", {0.62f, 0.62f, 0.6f}};
    case velbase::GroundKind::Grass:
        break;
    }
    return {"Grass", {0.3f, 0.48f, 0.25f}};
}

namespace {

// Bounds the type combo's loop and the check before a number is cast to GroundKind, so it has to
// grow with the enum, whose values must run from 0 without gaps.
constexpr std::uint8_t ground_kind_count = 5;

// The water card treats every shape that is not a lake as a river, so a third shape would make its
// std::get throw.
bool is_lake(const velbase::Water &w) {
    return std::holds_alternative<velbase::water_shape::Lake>(w.shape);
}

} // namespace

// [SECTION] Terrain card

std::vector<TerrainSample> nonzero_terrain_samples(const velbase::Terrain &terrain) {
    std::vector<TerrainSample> out;
    // A chunk stores its samples row by row, so index i splits into a column (remainder) and a row
    // (quotient), shifted by the chunk's place. If the side were 16, index 35 of chunk (1, 2)
    // would be column 16 + 3 = 19 and row 32 + 2 = 34. Zero samples are left out.
    for (const auto &[key, chunk] : terrain.chunks)
        for (int i = 0; i < velbase::chunk_samples; ++i)
            if (chunk[std::size_t(i)] != 0)
                out.push_back({key.x * velbase::chunk_side + i % velbase::chunk_side,
                               key.y * velbase::chunk_side + i / velbase::chunk_side,
                               chunk[std::size_t(i)]});
    return out;
}

void flatten_all_terrain(Editor &editor) {
    std::vector<TerrainSample> samples = nonzero_terrain_samples(editor.doc.terrain);
    // Land without raised or lowered samples pushes nothing, so no empty step lands in the undo
    // history.
    if (samples.empty())
        return;
    auto command = std::make_unique<velbase::TerrainCommand>();
    command->label_text = "Flatten terrain";
    // Each change carries the sample's present height beside the new 0, so the command holds what
    // is needed to put the land back.
    for (const TerrainSample &s : samples)
        command->changes.push_back({s.col, s.row, s.height, 0});
    velbase::apply_and_push(editor.history, std::move(command), editor.doc);
}

void terrain_card_events(PlanState &plan, Editor &editor, const std::vector<RowEvent> &events) {
    // Both material rows write to this one copy, so changing both in a frame makes a single
    // command; the brush rows write to the plan and make no undo step.
    velbase::TerrainStyle style = editor.doc.terrain_style;
    bool flatten = false;
    for (const RowEvent &e : events) {
        if (!e.response.changed)
            continue;
        switch (e.row) {
        case Row::BrushMode:
            // The range is checked before the cast, so a number outside 0 to 3, or NaN, leaves the
            // current mode alone.
            if (e.value >= 0 && e.value <= 3)
                plan.brush.mode = viewport2d::BrushMode(std::uint8_t(e.value));
            break;
        case Row::BrushRadius:
            plan.brush.radius = clamp_field(e.value, plan.brush.radius, brush_radius_range);
            break;
        case Row::BrushStrength:
            plan.brush.strength = clamp_field(e.value, plan.brush.strength, brush_strength_range);
            break;
        case Row::FlatMaterial:
            style.flat = e.material;
            break;
        case Row::SteepMaterial:
            style.steep = e.material;
            break;
        case Row::FlattenAll:
            flatten = true;
            break;
        default:
            break;
        }
    }
    // the builder finds nothing to do when the copy ended as the document's style
    velbase::apply_and_push(editor.history, velbase::land_material_command(editor.doc, style),
                            editor.doc);
    // Flattening waits until after the loop and the material command, so it is a separate undo
    // step wherever its event stood in the list.
    if (flatten)
        flatten_all_terrain(editor);
}

// [SECTION] New water card

void new_water_row_event(PlanState &plan, const RowEvent &event) {
    // These rows only set up the next water in the plan. The document is not touched, so there is
    // nothing to undo.
    if (!event.response.changed)
        return;
    switch (event.row) {
    case Row::NewWaterKind:
        // the width stays as it was for the next river
        plan.new_water_river = event.value == 1;
        break;
    case Row::NewWaterWidth:
        plan.new_water_width = clamp_field(event.value, plan.new_water_width, water_width_range);
        break;
    case Row::NewWaterDepth:
        plan.new_water_depth = clamp_field(event.value, plan.new_water_depth, water_depth_range);
        break;
    case Row::BridgeNewWater:
        plan.bridge_new_water = event.value != 0;
        break;
    default:
        break;
    }
}

// [SECTION] Water card

void water_row_event(WaterCardState &state, const RowEvent &event) {
    // The event is applied to a copy; water_card_events puts the result into the document once all
    // rows are in.
    velbase::Water &w = state.copy;
    auto *river = std::get_if<velbase::water_shape::River>(&w.shape);
    // Level belongs to lakes, width to rivers and depth to both; a row that does not fit the shape
    // is dropped whole, so it cannot mark the card active. This test also guarantees that river is
    // not null where the width is written.
    bool shown = event.row == Row::Depth || (event.row == Row::Level && !river) ||
                 (event.row == Row::Width && river);
    if (!shown)
        return;
    // Noted before the test for a change, as a field that is held but not moved still has to keep
    // the edit open.
    state.active |= event.response.active;
    // A width edit can end in a frame where the number no longer changes, so the end is noted
    // before that test too.
    if (event.row == Row::Width && event.response.stopped)
        state.width_finished = true;
    if (!event.response.changed)
        return;
    if (event.row == Row::Level)
        w.level = clamp_field(event.value, w.level, water_level_range);
    else if (event.row == Row::Width)
        river->width = clamp_field(event.value, river->width, water_width_range);
    else
        w.depth = clamp_field(event.value, w.depth, water_depth_range);
}

// The result tells whether a number row is being edited; it is false when the water is not found
// or has just been removed.
bool water_card_events(PlanState &plan, Editor &editor, std::uint64_t id,
                       const std::vector<RowEvent> &events) {
    const velbase::Water *w = find_item(editor.doc.waters, id);
    if (!w)
        return false;
    WaterCardState state{*w};
    // Button clicks are only remembered in the loop, so they act after all field edits, whatever
    // the order of the events.
    bool dig = false, bridge = false, remove = false, fill = false;
    for (const RowEvent &e : events) {
        switch (e.row) {
        case Row::Level:
        case Row::Width:
        case Row::Depth:
            water_row_event(state, e);
            break;
        case Row::DigBed:
            dig |= e.response.changed;
            break;
        case Row::BridgeRoads:
            bridge |= e.response.changed;
            break;
        case Row::DeleteWater:
            remove |= e.response.changed;
            break;
        case Row::DeleteAndFill:
            fill |= e.response.changed;
            break;
        default:
            break;
        }
    }
    // The copy goes in before any dig, so a finished width edit digs the bed of the width
    // just entered rather than of the one the document held when the frame began.
    pending_edit::track_water_edit(plan, editor, state.copy);
    // A finished width edit digs the bed as the button does, but not while a number row is active
    // in the same frame. Dragging therefore reshapes the water without digging in every frame.
    if (dig || (state.width_finished && !state.active))
        water_ui::dig_water_bed(plan, editor, id);
    if (bridge)
        water_ui::bridge_roads_over_water(plan, editor, id);
    // Delete is handled before delete-and-fill and returns, so with both flags set only the plain
    // delete runs.
    if (remove) {
        // The selection is emptied before the commit, and the id is kept in held for the delete
        // itself.
        std::optional<std::uint64_t> held = std::exchange(plan.water, std::nullopt);
        // the live edit is its own step, so undoing the delete gives the edited water back
        pending_edit::commit_water_edit(plan, editor);
        if (held)
            tools::delete_water(editor, *held);
        return false;
    }
    if (fill) {
        water_ui::delete_water_and_fill(plan, editor, id);
        return false;
    }
    return state.active;
}

// [SECTION] Ground card

std::optional<GroundCardView> ground_card_view(const velbase::MapDoc &doc, std::uint64_t id) {
    // The view holds copies of the ground's values, so the card can be drawn from it without
    // keeping a pointer into the document.
    const velbase::Ground *g = find_item(doc.grounds, id);
    if (!g)
        return std::nullopt;
    GroundCardView v;
    v.kind = g->kind;
    v.attached = g->attached;
    v.material = g->material;
    v.look = ground_default_look(g->kind);
    v.badge = g->attached ? "follows the roads around it" : "independent of the roads";
    v.badge_colour = g->attached ? 0xff96cc5c : 0xffa6958b;
    v.detach_shown = g->attached;
    return v;
}

void ground_row_event(PlanState &plan, Editor &editor, std::uint64_t id, const RowEvent &event) {
    if (!event.response.changed)
        return;
    // Looked up anew for each event, since an earlier one in the same list may have changed or
    // deleted the ground.
    const velbase::Ground *g = find_item(editor.doc.grounds, id);
    switch (event.row) {
    case Row::GroundType: {
        // Written as a negated range so that NaN is refused as well as -1 and 5; the cast below
        // then stays within the known kinds.
        if (!g || !(event.value >= 0 && event.value < ground_kind_count))
            return;
        auto kind = velbase::GroundKind(std::uint8_t(event.value));
        // Picking the kind it already has makes no undo step and leaves the plan's kind for the
        // next ground as it was.
        if (kind == g->kind)
            return;
        plan.ground_kind = kind; // the next ground laid from a marker takes it too
        velbase::apply_and_push(editor.history, velbase::ground_kind_command(editor.doc, id, kind),
                                editor.doc);
        break;
    }
    case Row::GroundMaterial:
        if (g && g->material != event.material)
            velbase::apply_and_push(
                editor.history, velbase::ground_material_command(editor.doc, id, event.material),
                editor.doc);
        break;
    case Row::Detach:
        if (g && g->attached)
            velbase::apply_and_push(editor.history, velbase::detach_ground_command(editor.doc, id),
                                    editor.doc);
        break;
    case Row::DeleteGround:
        // The exchange clears the selection in any case, and the delete goes by the id it held
        // rather than by the id passed in. A selection whose ground is gone is just cleared.
        if (std::optional<std::uint64_t> held = std::exchange(plan.ground, std::nullopt))
            if (find_item(editor.doc.grounds, *held))
                velbase::apply_and_push(
                    editor.history, velbase::delete_ground_command(editor.doc, *held), editor.doc);
        break;
    default:
        break;
    }
}

// [SECTION] Toolkit layer

namespace {

// The spacing ImGui adds after the dummy is part of the wanted height. With a spacing of 4, gap(6)
// draws a dummy of 2 and gap(2) one of 0.
void gap(float height) {
    ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)));
}

// Works on the item drawn last, so the call must come right after its widget. The "%s" keeps a
// percent sign in the text from being read as a format.
void hover_text(const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// Draws a grid row's label and moves to its value column.
void label_cell(const char *label) {
    widgets::form_row();
    widgets::grid_label(label);
    ImGui::TableSetColumnIndex(1);
    // The negative width stretches the next widget to the right edge of the column, and holds for
    // that one widget only.
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void add(std::vector<RowEvent> &events, std::optional<RowEvent> e) {
    if (e)
        events.push_back(*e);
}

// A click carries no number or material, only the changed flag, which is what the handlers test
// before acting on a button.
RowEvent clicked(Row row) {
    return {row, 0, std::nullopt, {true, false, false}};
}

RowEvent picked(Row row, std::uint8_t value) {
    return {row, double(value), std::nullopt, {true, false, false}};
}

std::optional<RowEvent> choice_event(Row row, bool changed, std::uint8_t value) {
    if (!changed)
        return std::nullopt;
    return picked(row, value);
}

std::optional<RowEvent> material_event(Row row, std::optional<material_ui::MaterialChoice> c) {
    if (!c)
        return std::nullopt;
    return RowEvent{row, 0, c->material, {true, false, false}};
}

// A dragged-or-typed number; its event when it changed, was active or stopped.
std::optional<RowEvent> number_row(const char *id, Row row, double value, ValueRange range,
                                   const char *format) {
    double edited = value;
    bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &edited, float(range.speed),
                                     &range.min, &range.max, format, ImGuiSliderFlags_AlwaysClamp);
    // This reads the state of the item drawn last, so it must directly follow the drag field. A
    // report that leaves the number equal does not count as a change.
    RowResponse response = widgets::last_item_response(changed && edited != value);
    // The end of an edit is passed on even without a change in that frame; water_row_event needs
    // it to have the bed dug once a width edit is finished.
    if (!response.changed && !response.active && !response.stopped)
        return std::nullopt;
    return RowEvent{row, edited, std::nullopt, response};
}

// A slider with its label to the right of the value; its event only when it changed.
std::optional<RowEvent> slider_row(const char *label, Row row, double value, ValueRange range,
                                   const char *format, bool logarithmic) {
    double edited = value;
    ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp;
    // A logarithmic slider gives small values more of the track, so small brush radii can be set
    // more finely than large ones.
    if (logarithmic)
        flags |= ImGuiSliderFlags_Logarithmic;
    bool changed = ImGui::SliderScalar(label, ImGuiDataType_Double, &edited, &range.min, &range.max,
                                       format, flags);
    if (!changed || edited == value)
        return std::nullopt;
    // Stopped is always false here, as terrain_card_events, which handles the sliders, reads only
    // the changed flag.
    return RowEvent{row, edited, std::nullopt, {true, ImGui::IsItemActive(), false}};
}

// One row of the land materials: its label and the slot showing the current choice.
void land_material_row(std::vector<RowEvent> &events, const char *label, Row row,
                       std::string_view salt, const velbase::MapDoc &doc,
                       std::optional<velbase::MaterialId> current, DefaultLook look) {
    widgets::form_row();
    widgets::grid_label(label);
    ImGui::TableSetColumnIndex(1);
    add(events, material_event(row, material_ui::material_slot_button_terrain(
                                        salt, doc.materials, current, look.colour, look.name)));
}

// Lays buttons out in a row that wraps to the next line when the next one does not fit.
struct WrapRow {
    float right = 0;
    bool first = true;
    // The right edge is measured on construction, so a row must be made right before its first
    // button, while the cursor stands at the left.
    WrapRow() : right(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}
    bool button(const char *id, paint::IconKind icon, const char *text, widgets::ButtonStyle style,
                const char *hover, bool enabled = true) {
        float width = widgets::icon_text_button_width(ImGui::CalcTextSize(text).x, true);
        // SameLine puts the cursor where the button would start; if the button does not fit there,
        // NewLine drops to the next line. With the edge at 300, a cursor at 220 and a width of 90,
        // it would end at 310, so it wraps.
        if (!first) {
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + width > right)
                ImGui::NewLine();
        }
        first = false;
        bool hit = widgets::icon_text_button(id, icon, text, style, enabled);
        if (hover)
            hover_text(hover);
        return hit;
    }
};

std::uint8_t icon(paint::IconKind kind) {
    return std::uint8_t(kind);
}

} // namespace

void terrain_card(const widgets::CardAccent &accent, std::string_view title,
                  const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor) {
    widgets::card(accent, title, subtitle, [&] {
        // Rows only add events while they are drawn, and all are handled at the end, so every row
        // shows the same state of plan and document.
        std::vector<RowEvent> events;
        gap(4);
        widgets::section_title(icon(paint::IconKind::Terrain), "Brush");
        gap(2);
        auto mode = std::uint8_t(plan.brush.mode);
        add(events,
            choice_event(Row::BrushMode,
                         widgets::choice_row<std::uint8_t>("brush_mode", brush_mode_options, mode),
                         mode));
        gap(4);
        add(events, slider_row("Radius (m)", Row::BrushRadius, plan.brush.radius,
                               brush_radius_range, "%.0f", true));
        add(events, slider_row("Strength", Row::BrushStrength, plan.brush.strength,
                               brush_strength_range, "%.1f", false));
        widgets::hint_label("Press and drag in the plan view. Shift swaps raise and lower; Esc "
                            "takes the stroke back.");
        gap(4);
        widgets::section_title(icon(paint::IconKind::Layers), "Material");
        gap(2);
        const velbase::MapDoc &doc = editor.doc;
        // The grid is closed only when it was opened; otherwise both the rows and the end call are
        // skipped.
        if (widgets::begin_form_grid("land_materials")) {
            land_material_row(events, "Ground", Row::FlatMaterial, "terrain_flat", doc,
                              doc.terrain_style.flat, flat_land_look);
            land_material_row(events, "Steep slopes", Row::SteepMaterial, "terrain_steep", doc,
                              doc.terrain_style.steep, steep_land_look);
            widgets::end_form_grid();
        }
        gap(6);
        if (widgets::icon_text_button("flatten_all", paint::IconKind::FillIn, "Flatten all terrain",
                                      widgets::ButtonStyle::danger(),
                                      !velbase::terrain_is_flat(doc.terrain)))
            events.push_back(clicked(Row::FlattenAll));
        terrain_card_events(plan, editor, events);
    });
}

void new_water_card(const widgets::CardAccent &accent, std::string_view title,
                    const std::optional<std::string> &subtitle, PlanState &plan) {
    widgets::card(accent, title, subtitle, [&] {
        std::vector<RowEvent> events;
        std::uint8_t river = plan.new_water_river ? 1 : 0;
        add(events,
            choice_event(Row::NewWaterKind,
                         widgets::two_way_choice("water_kind", water_kind_options, river), river));
        gap(6);
        if (widgets::begin_form_grid("new_water")) {
            // The plan's kind, not one just picked, decides this row: a new pick is handled at the
            // end, so the width row appears or goes in the next frame.
            if (plan.new_water_river) {
                label_cell("Width");
                add(events, number_row("##width", Row::NewWaterWidth, plan.new_water_width,
                                       water_width_range, "%.3f m"));
            }
            label_cell("Depth");
            add(events, number_row("##depth", Row::NewWaterDepth, plan.new_water_depth,
                                   water_depth_range, "%.3f m"));
            widgets::end_form_grid();
        }
        bool bridge = plan.bridge_new_water;
        if (ImGui::Checkbox("Bridge roads that cross it", &bridge))
            events.push_back(picked(Row::BridgeNewWater, bridge ? 1 : 0));
        hover_text("Roads on the ground that cross the new water get a bridge over it");
        gap(2);
        widgets::hint_label(plan.new_water_river
                                ? "Press Enter or double-click to finish. It flows downhill "
                                  "from its higher end."
                                : "Click the first corner again, press Enter or double-click to "
                                  "finish. The bed is dug into the land.");
        for (const RowEvent &e : events)
            new_water_row_event(plan, e);
    });
}

bool water_card(const widgets::CardAccent &accent, std::string_view title,
                const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor) {
    if (!plan.water)
        return false;
    std::uint64_t id = *plan.water;
    // This pointer is used for drawing only. The events, which may delete the water, are handled
    // after its last use.
    const velbase::Water *w = find_item(editor.doc.waters, id);
    if (!w)
        return false;
    bool active = false;
    widgets::card(accent, title, subtitle, [&] {
        std::vector<RowEvent> events;
        if (widgets::begin_form_grid("water")) {
            if (is_lake(*w)) {
                label_cell("Water level");
                add(events,
                    number_row("##level", Row::Level, w->level, water_level_range, "%.2f m"));
            } else {
                label_cell("Width");
                add(events, number_row("##width", Row::Width,
                                       std::get<velbase::water_shape::River>(w->shape).width,
                                       water_width_range, "%.3f m"));
            }
            label_cell("Depth");
            add(events, number_row("##depth", Row::Depth, w->depth, water_depth_range, "%.3f m"));
            widgets::end_form_grid();
        }
        using paint::IconKind;
        using widgets::ButtonStyle;
        gap(4);
        widgets::section_title(icon(IconKind::Shovel), "Bed and roads");
        gap(2);
        {
            // Each WrapRow lives in its own block, so the buttons under the next title start a
            // fresh row.
            WrapRow row;
            if (row.button("dig_bed", IconKind::Shovel, "Dig the bed again", ButtonStyle::plain(),
                           "Lowers the land under the water to its depth (never raises "
                           "anything)"))
                events.push_back(clicked(Row::DigBed));
            if (row.button("bridge_roads", IconKind::Bridge, "Bridge roads", ButtonStyle::plain(),
                           "Splits the roads that cross this water and lays a bridge over it"))
                events.push_back(clicked(Row::BridgeRoads));
        }
        gap(4);
        widgets::section_title(icon(IconKind::Bin), "Remove");
        gap(2);
        {
            WrapRow row;
            if (row.button("delete_water", IconKind::Bin, "Delete", ButtonStyle::danger(),
                           "Removes the water and leaves the dug hollow"))
                events.push_back(clicked(Row::DeleteWater));
            if (row.button("delete_fill", IconKind::FillIn, "Delete and fill in",
                           ButtonStyle::danger(),
                           "Removes the water and raises the land under it back to the water "
                           "level"))
                events.push_back(clicked(Row::DeleteAndFill));
        }
        gap(2);
        widgets::hint_label("Drag a corner of the selected water to reshape it.");
        // The result leaves the lambda through active, so the caller learns whether a number row
        // is still being edited.
        active = water_card_events(plan, editor, id, events);
    });
    return active;
}

void ground_card(const widgets::CardAccent &accent, std::string_view title,
                 const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor) {
    if (!plan.ground)
        return;
    std::uint64_t id = *plan.ground;
    std::optional<GroundCardView> v = ground_card_view(editor.doc, id);
    if (!v)
        return;
    widgets::card(accent, title, subtitle, [&] {
        std::vector<RowEvent> events;
        widgets::show_badge(v->badge_colour, v->badge);
        gap(6);
        if (widgets::begin_form_grid("ground_type")) {
            label_cell("Type");
            // ImGui wants a zero-terminated string, which a string_view does not promise, hence
            // the std::string copies here and for the entries below.
            std::string_view name = ground_default_look(v->kind).name;
            if (ImGui::BeginCombo("##type", std::string(name).c_str())) {
                for (std::uint8_t k = 0; k < ground_kind_count; ++k) {
                    bool current = k == std::uint8_t(v->kind);
                    std::string label(ground_default_look(velbase::GroundKind(k)).name);
                    if (ImGui::Selectable(label.c_str(), current) && !current)
                        events.push_back(picked(Row::GroundType, k));
                }
                ImGui::EndCombo();
            }
            widgets::form_row();
            widgets::grid_label("Material");
            ImGui::TableSetColumnIndex(1);
            // The ground's id is part of the slot's key, so that the slots of different grounds
            // are told apart.
            add(events, material_event(Row::GroundMaterial,
                                       material_ui::material_slot_button_ground(
                                           {"ground", id}, editor.doc.materials, v->material,
                                           v->look.colour, v->look.name)));
            widgets::end_form_grid();
        }
        gap(6);
        {
            WrapRow row;
            // The short-circuit skips drawing Detach for a ground that is already independent. The
            // row then still counts as empty, so Delete starts it without a SameLine.
            if (v->detach_shown && row.button("detach_ground", paint::IconKind::Detach, "Detach",
                                              widgets::ButtonStyle::plain(),
                                              "Keep it as it is now; it stops following the roads"))
                events.push_back(clicked(Row::Detach));
            if (row.button("delete_ground", paint::IconKind::Bin, "Delete",
                           widgets::ButtonStyle::danger(), nullptr))
                events.push_back(clicked(Row::DeleteGround));
        }
        // Handled only after all rows are drawn, in drawing order, so a type picked in the same
        // frame as a click on Delete is applied first.
        for (const RowEvent &e : events)
            ground_row_event(plan, editor, id, e);
    });
}

} // namespace velmark::land_panels
