// The wall finish editor. Index: [SECTION] Styles, [SECTION] Row events, [SECTION] Toolkit layer.
#include "velmark/kit/wall_finish_ui.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/scene/gltf.h"
#include "velmark/kit/material_picker.h"

namespace velmark::wall_finish_ui {

// [SECTION] Styles

const WallStyleEntry &wall_style_entry(WallStyle style) {
    for (const WallStyleEntry &e : wall_styles)
        if (e.style == style)
            return e;
    return wall_styles[0]; // a byte from a newer file reads as plain
}

// Picking the style already in use returns early, so a split the user has adjusted survives. A
// different style brings its own starting split from the table.
void choose_wall_style(WallLook &look, WallStyle style) {
    if (look.style == style)
        return;
    look.style = style;
    look.split = wall_style_entry(style).split;
}

bool shows_split(WallStyle style) {
    return style == WallStyle::TwoTone || style == WallStyle::GlassTop;
}

// Turns a percentage into a fraction: 45, when within the limits, gives 0.45. NaN compares false
// with both limits and would pass through the clamp, so the current split is kept instead.
double split_from_percent(double percent, double split) {
    if (std::isnan(percent))
        return split;
    return std::clamp(percent, split_least_percent, split_most_percent) / 100;
}

std::vector<MaterialRow> material_rows(WallStyle style, SurfaceKind wall, bool first_row) {
    const WallStyleEntry &e = wall_style_entry(style);
    bool plaster = wall == SurfaceKind::Plaster;
    std::vector<MaterialRow> rows;
    if (first_row)
        // a plaster upper band over a plaster lower one would not show
        rows.push_back(
            {e.first_row, 0, style == WallStyle::TwoTone && plaster ? SurfaceKind::Wood : wall});
    switch (style) {
    case WallStyle::TwoTone:
        rows.push_back({e.second_row, 1, SurfaceKind::Plaster});
        break;
    case WallStyle::Trim:
        // The trim contrasts with the wall: wood on plaster, plaster on anything else.
        rows.push_back({e.second_row, 1, plaster ? SurfaceKind::Wood : SurfaceKind::Plaster});
        break;
    case WallStyle::GlassTop:
        rows.push_back({e.second_row, 1, SurfaceKind::Window});
        break;
    case WallStyle::Plain:
        break;
    }
    return rows;
}

bool wall_look_changed(const WallLook &before, const WallLook &after) {
    // NaN never equals itself, so a split that is not a number reads as changed
    return before.style != after.style || before.split != after.split ||
           before.lower != after.lower || before.upper != after.upper;
}

// [SECTION] Row events

void apply_wall_event(WallLook &look, const WallEvent &event) {
    // Events also arrive for a row that is merely held or released, and those must not write to
    // the look.
    if (!event.response.changed)
        return;
    switch (event.row) {
    case WallRow::Style:
        // The range test comes before the cast, because converting a negative or too large double
        // to a byte is undefined. NaN fails it as well.
        if (event.value >= 0 && event.value < double(wall_styles.size()))
            choose_wall_style(look, WallStyle(std::uint8_t(event.value)));
        break;
    case WallRow::Split:
        look.split = split_from_percent(event.value, look.split);
        break;
    case WallRow::Material:
        (event.value == 0 ? look.lower : look.upper) = event.material;
        break;
    }
}

// [SECTION] Toolkit layer

namespace {

// Each option's value must equal both its index in wall_styles and the byte of its WallStyle,
// since a pick is cast straight back to the enum.
constexpr widgets::ChoiceOption<std::uint8_t> first_styles[3] = {
    {wall_styles[0].label, 0, wall_styles[0].hover},
    {wall_styles[1].label, 1, wall_styles[1].hover},
    {wall_styles[2].label, 2, wall_styles[2].hover}};
constexpr widgets::ChoiceOption<std::uint8_t> glass_style[1] = {
    {wall_styles[3].label, 3, wall_styles[3].hover}};

} // namespace

// Draws the rows and reports what happened without changing the look; the caller applies the
// events. It must run inside an open form grid.
std::vector<WallEvent> wall_look_details(const WallEditorId &id, const velbase::MapDoc &doc,
                                         const WallLook &look, SurfaceKind wall, bool first_row) {
    std::vector<WallEvent> events;
    if (shows_split(look.style)) {
        widgets::form_row_label("Split at");
        double shown = look.split * 100;
        // The slider works in percent on a copy, so a split of 0.4 is shown as 40. Comparing with
        // `shown` afterwards drops a change that ends on the same value.
        double edited = shown;
        ImGui::SetNextItemWidth(-FLT_MIN);
        bool changed =
            ImGui::DragScalar("##split", ImGuiDataType_Double, &edited, 0.5f, &split_least_percent,
                              &split_most_percent, "%.0f %%", ImGuiSliderFlags_AlwaysClamp);
        RowResponse r = widgets::last_item_response(changed && edited != shown);
        // A held or released slider is reported even without a new value, so the caller can tell
        // that a drag is in progress.
        if (r.changed || r.active || r.stopped)
            events.push_back({WallRow::Split, edited, r, std::nullopt});
    }
    for (const MaterialRow &row : material_rows(look.style, wall, first_row)) {
        widgets::form_row_label(row.label);
        // The part number keeps the widget ids of the two material rows apart.
        ImGui::PushID(int(row.part));
        material_ui::BuildingSlotSalt salt{id.text, id.building, row.part};
        const velbase::SurfaceLook &fallback = velbase::surface_look(row.default_look);
        if (auto choice = material_ui::material_slot_button_wall(
                salt, doc.materials, row.part == 0 ? look.lower : look.upper, fallback.color,
                velbase::geom::surface_kind_name(row.default_look)))
            events.push_back(
                {WallRow::Material, double(row.part), {true, false, false}, choice->material});
        ImGui::PopID();
    }
    return events;
}

// Edits the look in place and returns whether it differs from how it came in. `active` is only
// ever set, never cleared, so the caller has to initialise it and can gather it over several
// editors.
bool wall_style_choice(const WallEditorId &id, const velbase::MapDoc &doc, WallLook &look,
                       SurfaceKind wall, bool first_row, bool &active) {
    const WallLook before = look;
    std::string scope = fmt::format("{}_{}", id.text, id.building);
    ImGui::PushID(scope.c_str());
    std::uint8_t style = std::uint8_t(look.style);
    bool picked = widgets::choice_row<std::uint8_t>("styles", first_styles, style);
    widgets::gap(2);
    // Both rows share `style`, so together they act as one choice of four.
    picked |= widgets::choice_row<std::uint8_t>("glass", glass_style, style);
    widgets::gap(2);
    // Applied before the details are drawn, so the new style's split and material rows show in the
    // same frame.
    if (picked)
        apply_wall_event(look, {WallRow::Style, double(style), {true, false, false}, {}});
    widgets::gap(4);
    if (widgets::begin_form_grid(scope.c_str())) {
        // The details return a finished list, so applying an event cannot alter rows still being
        // drawn.
        for (const WallEvent &e : wall_look_details(id, doc, look, wall, first_row)) {
            active |= e.response.active;
            apply_wall_event(look, e);
        }
        widgets::end_form_grid();
    }
    ImGui::PopID();
    return wall_look_changed(before, look);
}

} // namespace velmark::wall_finish_ui
