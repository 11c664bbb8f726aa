// The floor shape and roof sections. Index: [SECTION] Floor shape, [SECTION] Roof,
// [SECTION] Row events, [SECTION] Toolkit layer.
#include "velmark/floor/floor_shape_ui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/geometry/mod.h"
#include "velmark/floor/floor_span.h"
#include "velmark/kit/material_picker.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {

using velbase::Building;
using velbase::Roof;

// [SECTION] Floor shape

bool has_own_shape(const Building &b, std::uint64_t storey) {
    // A storey may have no entry in `floors` at all; the bounds check makes that count the same as
    // an entry without a footprint.
    return storey < b.floors.size() && b.floors[storey].footprint.has_value();
}

// Both ends are included and `storey` itself is left out: storey 2 with 1 to 4 gives 1, 3, 4. The
// counter is signed, so a negative `lo` is raised to 0 and a negative `hi` gives an empty list.
std::vector<std::size_t> span_floors(std::size_t storey, std::int64_t lo, std::int64_t hi) {
    std::vector<std::size_t> out;
    for (std::int64_t s = std::max<std::int64_t>(lo, 0); s <= hi; ++s)
        if (std::size_t(s) != storey)
            out.push_back(std::size_t(s));
    return out;
}

// Cuts the dials' counts down to floors that exist. On storey 3 of 5 stories, a span of 3 above
// and 1 below gives 1 up and 1 down, since only storey 4 lies above. The signed steps with a floor
// of 0 keep a storey past the top from wrapping to a huge count.
ShapeReach shape_reach(const Building &b, std::uint64_t storey, viewport2d::FloorSpan span) {
    std::int64_t highest = std::max<std::int64_t>(std::int64_t(b.stories) - 1, 0);
    std::int64_t room_up = std::max<std::int64_t>(highest - std::int64_t(storey), 0);
    return {std::min<std::uint64_t>(std::uint64_t(room_up), span.above),
            std::min<std::uint64_t>(storey, span.below)};
}

std::string give_shape_text(std::uint64_t others) {
    return fmt::format("Give this shape to {} other floor{}", others, others == 1 ? "" : "s");
}

// [SECTION] Roof

bool is_top_floor(const Building &b, std::uint64_t storey) {
    // A storey past the top counts as the top as well.
    return storey + 1 >= b.stories;
}

// What is left of this floor's outline once the outline of the floor above is taken away: a floor
// of 100 m² under one of 80 m² lying wholly inside it leaves 20. `roof_shown` asks only below the
// top floor, where there is a floor above.
double open_part_area(const Building &b, std::uint64_t storey) {
    velbase::geom::ShapeList open = velbase::geom::subtract_shapes(
        velbase::geom::storey_outline(b, storey), velbase::geom::storey_outline(b, storey + 1));
    return velbase::geom::net_area(open);
}

std::optional<RoofShown> roof_shown(const Building &b, std::uint64_t storey) {
    RoofShown shown;
    // The top floor shows the building's own roof, with its material from `b.materials.roof`. A
    // lower floor keeps its material inside the roof itself. `roof_events` writes back to the same
    // two places.
    if (is_top_floor(b, storey)) {
        shown.top = true;
        shown.roof = b.roof;
        shown.slot = b.materials.roof;
        return shown;
    }
    shown.open_area = open_part_area(b, storey);
    // Written as a negation so that a NaN area is turned away too.
    if (!(shown.open_area >= 1.0)) // a terrace smaller than a square metre gets no roof
        return std::nullopt;
    // A floor with no stored roof shows the default one; `roof_events` in turn stores nothing when
    // the result equals that default.
    shown.roof = floor_roof_default;
    if (storey < b.floors.size() && b.floors[storey].roof)
        shown.roof = *b.floors[storey].roof;
    shown.slot = shown.roof.material;
    return shown;
}

// Pitch and low wall exclude each other, as only a flat roof has the latter. The overhang is
// offered on the top floor alone, matching `roof_events`, which ignores it elsewhere.
FloorRoofRows floor_roof_rows_shown(velbase::RoofShape shape, bool top) {
    FloorRoofRows rows;
    rows.pitch = shape != velbase::RoofShape::Flat;
    rows.low_wall = shape == velbase::RoofShape::Flat;
    rows.overhang = top;
    rows.ridge_across = shape == velbase::RoofShape::Gable;
    return rows;
}

// Clamps first, then rounds to the field's decimals: with two decimals 1.236 becomes 123.6, then
// 124, then 1.24. Infinity and NaN fall back to the shown value, as NaN would pass through the
// clamp.
double field_value(double value, double shown, NumberField field) {
    if (!std::isfinite(value))
        return shown;
    double v = std::clamp(value, field.min, field.max);
    double scale = std::pow(10.0, field.decimals);
    return std::round(v * scale) / scale;
}

// [SECTION] Row events

namespace {

bool any_active(std::span<const ShapeEvent> events) {
    return std::any_of(events.begin(), events.end(),
                       [](const ShapeEvent &e) { return e.response.active; });
}

// A negative or non-finite value keeps the shown count. Fractions are cut off and large values
// limited: 3.9 gives 3 and 200 gives 127.
std::uint32_t dial_count(double value, std::uint32_t shown) {
    if (!std::isfinite(value) || value < 0)
        return shown;
    return std::uint32_t(std::min(value, 127.0)); // the dial's seven bits
}

} // namespace

// Collects the frame's events first and acts after the loop, so the order of the events does not
// matter: a turned dial counts for a button pressed in the same frame.
void floor_shape_events(PanelInputs &in, std::span<const ShapeEvent> events) {
    const Building &b = in.building;
    const std::uint64_t storey = in.interior.storey;
    const bool own = has_own_shape(b, storey);
    const viewport2d::FloorSpan shown = in.interior.copy_shape_span;
    if (!own && shown == viewport2d::FloorSpan{})
        return; // neither dials nor buttons are there
    viewport2d::FloorSpan span = shown;
    bool give = false, reset = false;
    for (const ShapeEvent &e : events) {
        if (!e.response.changed)
            continue;
        switch (e.row) {
        case ShapeRow::SpanAbove:
            span.above = dial_count(e.value, span.above);
            break;
        case ShapeRow::SpanBelow:
            span.below = dial_count(e.value, span.below);
            break;
        case ShapeRow::GiveShape:
            give = true;
            break;
        case ShapeRow::ResetShape:
            // Without a shape of its own the floor has nothing to reset, so the event is ignored.
            reset = own;
            break;
        default:
            break;
        }
    }
    if (span != shown)
        edit_interior(in, [&](viewport2d::InteriorState &s) { s.copy_shape_span = span; });
    // Worked out again from the edited span. On storey 2 with a reach of 1 up and 2 down, the
    // shape goes to floors 0, 1 and 3.
    ShapeReach reach = shape_reach(b, storey, span);
    if (give && reach.up + reach.down > 0) {
        // A live edit still open is recorded first, so that it does not run into the copy's own
        // step.
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::copy_floor_shape_edit(
            in.editor, "Copy floor shape", b.id, storey,
            span_floors(storey, std::int64_t(storey) - std::int64_t(reach.down),
                        std::int64_t(storey + reach.up)));
    }
    if (reset) {
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::reset_floor_shape_edit(in.editor, "Reset floor shape", b.id, storey);
    }
}

// Folds the events into one roof and one material, starting from what is shown, and makes at most
// one live edit. Events for a floor that shows no roof are dropped.
void roof_events(PanelInputs &in, std::span<const ShapeEvent> events) {
    const std::uint64_t storey = in.interior.storey;
    std::optional<RoofShown> shown = roof_shown(in.building, storey);
    if (!shown)
        return;
    // Taken before the unchanged events are skipped: a field that is held but not moved in this
    // frame must still keep the edit open.
    in.busy |= any_active(events);
    Roof roof = shown->roof;
    std::optional<velbase::MaterialId> slot = shown->slot;
    for (const ShapeEvent &e : events) {
        if (!e.response.changed)
            continue;
        switch (e.row) {
        case ShapeRow::RoofShape:
            // The range is checked before the cast to a byte; NaN fails both comparisons and
            // leaves the shape alone.
            if (e.value >= 0 && e.value < 3)
                roof.shape = velbase::RoofShape(std::uint8_t(e.value));
            break;
        case ShapeRow::Pitch:
            roof.pitch = field_value(e.value, roof.pitch, roof_pitch_field);
            break;
        case ShapeRow::LowWall:
            roof.parapet = field_value(e.value, roof.parapet, roof_low_wall_field);
            break;
        case ShapeRow::Overhang:
            if (shown->top)
                roof.overhang = field_value(e.value, roof.overhang, roof_overhang_field);
            break;
        case ShapeRow::RidgeAcross:
            roof.turned = e.value != 0;
            break;
        case ShapeRow::RoofMaterial:
            slot = e.material;
            break;
        default:
            break;
        }
    }
    // Values that come out the same after clamping and rounding start no edit, so no old building
    // is saved for them.
    if (roof == shown->roof && slot == shown->slot)
        return;
    const bool top = shown->top;
    if (!top && storey >= in.building.floors.size())
        return; // a storey without a floor plan has nowhere to keep its roof
    live_edit(in, [&](Building &b) {
        if (top) {
            // The picked material belongs in `b.materials.roof`, so the roof's own material field
            // is carried over unchanged instead of being overwritten by the copy.
            std::optional<velbase::MaterialId> own = b.roof.material;
            b.roof = roof;
            b.roof.material = own;
            b.materials.roof = slot;
            return;
        }
        // Checked again because `b` is the document's building, while the test above looked at the
        // frame's copy.
        if (storey >= b.floors.size())
            return;
        Roof stored = roof;
        // The material has to go in before the comparison: a default roof with another material is
        // not the default and must be stored. Setting everything back to the default clears the
        // entry.
        stored.material = slot;
        b.floors[storey].roof =
            stored == floor_roof_default ? std::nullopt : std::optional<Roof>(stored);
    });
}

// [SECTION] Toolkit layer

namespace {

// A drag-or-type number row; adds its event when it changed, is busy or just stopped.
void number_row(std::vector<ShapeEvent> &events, const char *label, ShapeRow row, double value,
                NumberField field, const char *format, const char *hover) {
    widgets::form_row_label(label);
    double edited = value;
    // Each row's field is named "##value"; the label on the id stack tells them apart.
    ImGui::PushID(label);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The clamp flag also holds typed values within the limits, which ImGui otherwise applies only
    // to dragging.
    bool changed = ImGui::DragScalar("##value", ImGuiDataType_Double, &edited, float(field.speed),
                                     &field.min, &field.max, format, ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopID();
    if (hover)
        widgets::hover_text(hover);
    widgets::RowResponse r = widgets::last_item_response(changed && edited != value);
    // An event is added for a held field even when its value stayed the same, since `roof_events`
    // learns from it that the panel is busy.
    if (r.changed || r.active || r.stopped)
        events.push_back({row, edited, r, std::nullopt});
}

// An event for a single click: changed, but never active, so it does not hold the live edit open.
ShapeEvent picked(ShapeRow row, double value) {
    return {row, value, {true, false, false}, std::nullopt};
}

} // namespace

void floor_roof_rows(const RoofShown &shown, std::uint64_t building, std::uint64_t storey,
                     const velbase::MapDoc &doc, std::vector<ShapeEvent> &events) {
    FloorRoofRows rows = floor_roof_rows_shown(shown.roof.shape, shown.top);
    // When the grid does not open, nothing is drawn and the closing call is skipped as well.
    if (!widgets::begin_form_grid("floor_roof"))
        return;
    if (rows.pitch)
        number_row(events, "Pitch", ShapeRow::Pitch, shown.roof.pitch, roof_pitch_field, "%.0f°",
                   nullptr);
    if (rows.low_wall)
        number_row(events, "Low wall", ShapeRow::LowWall, shown.roof.parapet, roof_low_wall_field,
                   "%.2f m", "A low wall round the edge (0: none)");
    if (rows.overhang)
        number_row(events, "Overhang", ShapeRow::Overhang, shown.roof.overhang, roof_overhang_field,
                   "%.2f m", nullptr);
    widgets::form_row_label("Material");
    constexpr velbase::Rgb roof_colour{0.3f, 0.3f, 0.32f};
    if (auto choice = material_ui::material_slot_button_building(
            {"floor_roof_material", building, storey}, doc.materials, shown.slot, roof_colour,
            "roof")) {
        // This row's choice travels in `material`; the 0 is not read.
        ShapeEvent e = picked(ShapeRow::RoofMaterial, 0);
        e.material = choice->material;
        events.push_back(e);
    }
    widgets::end_form_grid();
}

void floor_shape_section(PanelInputs &in) {
    const Building &b = in.building;
    const std::uint64_t storey = in.interior.storey;
    section_begin(widgets::IconKind::Layers, "Floor shape");
    const bool own = has_own_shape(b, storey);
    widgets::hint_label(own ? "This floor has its own shape."
                            : "This floor has the shape of the building. Use Add area or Cut "
                              "area below to change it.");
    std::vector<ShapeEvent> events;
    // The same condition under which `floor_shape_events` accepts events. The dials stay for a
    // floor without its own shape while the span is not zero, so that it can still be turned back.
    if (own || in.interior.copy_shape_span != viewport2d::FloorSpan{}) {
        widgets::gap(4);
        viewport2d::FloorSpan span = in.interior.copy_shape_span;
        shape_span_dials(span.above, span.below);
        if (span.above != in.interior.copy_shape_span.above)
            events.push_back({ShapeRow::SpanAbove, double(span.above), {true, false, false}, {}});
        if (span.below != in.interior.copy_shape_span.below)
            events.push_back({ShapeRow::SpanBelow, double(span.below), {true, false, false}, {}});
        // Uses the dials as they stand after this frame's input, so the button's count matches
        // what a press would copy. With no floor in reach the button is left out.
        ShapeReach reach = shape_reach(b, storey, span);
        std::uint64_t others = reach.up + reach.down;
        if (others > 0) {
            if (widgets::icon_text_button("give_shape", widgets::IconKind::Duplicate,
                                          give_shape_text(others), widgets::ButtonStyle::plain()))
                events.push_back(picked(ShapeRow::GiveShape, 0));
            widgets::hover_text("Copies the shape of this floor to the floors the dials say");
        }
    }
    if (own) {
        if (widgets::icon_text_button("reset_shape", widgets::IconKind::Bin,
                                      "Back to the building's shape",
                                      widgets::ButtonStyle::plain()))
            events.push_back(picked(ShapeRow::ResetShape, 0));
        widgets::hover_text("This floor takes the outline of the building again");
    }
    floor_shape_events(in, events);
}

void roof_section(PanelInputs &in) {
    std::optional<RoofShown> shown = roof_shown(in.building, in.interior.storey);
    if (!shown)
        return;
    section_begin(widgets::IconKind::Building, shown->top ? "Roof" : "Roof over the open part");
    if (!shown->top)
        widgets::hint_label_owned(
            fmt::format("{:.0f} m² of this floor has no floor above it", shown->open_area));
    std::vector<ShapeEvent> events;
    // The choice row edits this byte in place, so below it holds the new shape even though `shown`
    // still has the old one.
    std::uint8_t shape = std::uint8_t(shown->roof.shape);
    if (widgets::choice_row<std::uint8_t>("floor_roof_shape", floor_roof_shapes, shape))
        events.push_back(picked(ShapeRow::RoofShape, shape));
    widgets::gap(4);
    // the rows follow a shape picked in this frame
    RoofShown rows = *shown;
    rows.roof.shape = velbase::RoofShape(shape);
    floor_roof_rows(rows, in.building.id, in.interior.storey, in.editor.doc, events);
    if (rows.roof.shape == velbase::RoofShape::Gable) {
        // Starts from the frame's copy; the event is sent only when the box really differs from
        // it.
        bool turned = shown->roof.turned;
        if (ImGui::Checkbox("Ridge across", &turned) && turned != shown->roof.turned)
            events.push_back(picked(ShapeRow::RidgeAcross, turned ? 1 : 0));
        widgets::hover_text("The ridge runs across the short way instead of along the long side");
    }
    if (!shown->top)
        widgets::hint_label("A sloping roof here never rises as high as the ceiling of the floor "
                            "above. It shows when you look from the floor above, or from "
                            "outside.");
    // Runs once after all rows are drawn, so a shape and a value changed in the same frame reach
    // the building together.
    roof_events(in, events);
}

} // namespace velmark::floor_panel
