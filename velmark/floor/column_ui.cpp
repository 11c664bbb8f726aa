// The column and furniture sections. Index: [SECTION] Columns, [SECTION] Furniture,
// [SECTION] Toolkit layer.
#include "velmark/floor/column_ui.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "velbase/generate/buildings/columns.h"
#include "velmark/floor/floor_span.h"
#include "velmark/kit/material_picker.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {

using velbase::Building;
using velbase::Column;
using velbase::Furniture;
using viewport2d::InteriorState;
using viewport2d::InteriorToolKind;

namespace {

bool column_tool(InteriorToolKind kind) {
    return kind == InteriorToolKind::Column || kind == InteriorToolKind::ColumnRow;
}

} // namespace

// [SECTION] Columns

bool columns_section_shown(const InteriorState &in) {
    // Only asks whether a selection is set, not whether its index still exists. For a stale index
    // the section stays open and shown_column falls back to the template.
    return column_tool(in.tool.kind) || in.selected_column.has_value();
}

// Gives a snapshot by value. An empty index means the values describe the next new column: that is
// so while a column tool is active, even with a column selected, and when the storey or the index
// lies outside the building.
ShownColumn shown_column(const Building &b, const InteriorState &in) {
    const std::size_t storey = in.storey;
    if (column_tool(in.tool.kind) || !in.selected_column || storey >= b.floors.size() ||
        *in.selected_column >= b.floors[storey].columns.size())
        return {std::nullopt, in.column_template, in.column_span};
    const std::size_t index = *in.selected_column;
    const Column &column = b.floors[storey].columns[index];
    viewport2d::FloorSpan span;
    // Each match is a (floor, column index) pair. The match on the shown storey itself counts for
    // neither side: for storey 2 with matches on floors 1, 2, 3 and 4, above is 2 and below is 1.
    for (const auto &copy : velbase::geom::matching_columns(b, storey, column)) {
        if (copy.first > storey)
            ++span.above;
        else if (copy.first < storey)
            ++span.below;
    }
    return {index, column, span};
}

std::string_view column_title(const InteriorState &in, const ShownColumn &shown) {
    if (shown.index)
        return "Selected column";
    return in.tool.kind == InteriorToolKind::ColumnRow ? "New row of columns" : "New column";
}

// The size appears under one of two labels, diameter or side, never both. A square column under
// the row tool gets side and spacing but no turn; a round one never gets a turn.
ColumnRows column_rows_shown(velbase::ColumnShape shape, InteriorToolKind tool) {
    const bool square = shape == velbase::ColumnShape::Square;
    const bool row = tool == InteriorToolKind::ColumnRow;
    return {!square, square, square && !row, row};
}

namespace {

// The rows drawn as number fields, which can stay active over many frames; columns_frame lets only
// these set in.busy.
bool column_field(ColumnRow row) {
    return row == ColumnRow::Size || row == ColumnRow::Turn || row == ColumnRow::Spacing;
}

// The candidate at each target's own place where it fits; gives whether any took it.
bool write_column_copies(const PanelInputs &in, const ShownColumn &shown, const Column &edited,
                         bool shift, Building &working) {
    // The targets are matched by the column as shown, before the edit, since the edited values
    // need not match the copies on other floors. With Shift the list is just the selected column,
    // so shown.index must be set.
    const std::size_t storey = in.interior.storey;
    std::vector<std::pair<std::size_t, std::size_t>> targets;
    if (shift)
        targets.emplace_back(storey, *shown.index);
    else
        targets = velbase::geom::matching_columns(in.building, storey, shown.column);
    bool written = false;
    for (const auto &target : targets) {
        const std::size_t f = target.first, i = target.second;
        // The indices were found in in.building but are used on `working`, so they are checked
        // again before the access.
        if (f >= working.floors.size() || i >= working.floors[f].columns.size())
            continue;
        Column candidate = edited;
        // Every copy keeps its own position; the rest of the edit is taken over as a whole.
        candidate.at = working.floors[f].columns[i].at;
        // A copy that does not fit keeps its old values while the others still change. The result
        // is false only when no target took the edit. Each test runs on `working`, so it sees the
        // copies already written in this loop.
        if (!velbase::geom::column_fits(working, f, candidate, i))
            continue;
        working.floors[f].columns[i] = candidate;
        written = true;
    }
    return written;
}

} // namespace

// Folds the frame's events into local copies first and compares them with the shown values
// afterwards, so several events on one row lead to one write at most. Delete is settled before
// everything else; spacing, span, template and the column itself follow in that order.
void columns_frame(PanelInputs &in, const std::vector<ColumnEvent> &events, bool shift) {
    const ShownColumn shown = shown_column(in.building, in.interior);
    Column edited = shown.column;
    viewport2d::FloorSpan span = shown.span;
    double spacing = in.interior.row_spacing;
    bool remove = false;
    for (const ColumnEvent &e : events) {
        // Stands before the changed test because a field that is held but has not moved this frame
        // must still count as busy.
        if (column_field(e.row))
            in.busy |= e.response.active;
        if (!e.response.changed)
            continue;
        switch (e.row) {
        case ColumnRow::Shape:
            // The range is tested on the double before the cast, so an enum value outside the two
            // shapes can't arise.
            if (e.value >= 0 && e.value < 2)
                edited.shape = velbase::ColumnShape(std::uint8_t(e.value));
            break;
        case ColumnRow::Size:
            edited.size = field_value(e.value, edited.size, column_size_field);
            break;
        case ColumnRow::Turn:
            if (auto a = direction_value(e.value))
                edited.angle = *a;
            break;
        case ColumnRow::Spacing:
            spacing = field_value(e.value, spacing, row_spacing_field);
            break;
        case ColumnRow::Material:
            edited.material = e.material;
            break;
        case ColumnRow::Above:
            // Clamped before the cast, because converting a negative double to an unsigned integer
            // is undefined. A value of -3 gives 0 and 200 gives 127.
            span.above = std::uint32_t(std::clamp(e.value, 0.0, 127.0));
            break;
        case ColumnRow::Below:
            span.below = std::uint32_t(std::clamp(e.value, 0.0, 127.0));
            break;
        case ColumnRow::Delete:
            remove = true;
            break;
        }
    }
    // A delete drops the other changes of the same frame, as the function returns here. Without a
    // selected column the event has no effect.
    if (remove && shown.index) {
        // an open live edit stays its own step, before the delete
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::delete_column(in.plan, in.editor, shift);
        return;
    }
    // Spacing belongs to the interior state and not to the column, so the comparison of columns
    // further down would not notice it.
    if (spacing != in.interior.row_spacing)
        edit_interior(in, [&](InteriorState &live) { live.row_spacing = spacing; });
    if (span != shown.span)
        change_span(
            in, shown.index.has_value(), [&](InteriorState &live) { live.column_span = span; },
            [&](std::vector<std::size_t> &misfits) {
                // Looks for the copies by the unedited column, which is what the building still
                // holds at this point: the write of `edited` comes last.
                indoor_ui::spread_column_edit(
                    in.editor, "Change columns on other floors", in.building.id,
                    {in.interior.storey, shown.column, span.above, span.below, &misfits});
            });
    // Compares the net result, so a value changed and put back within the frame's events writes
    // nothing.
    if (edited == shown.column)
        return;
    // The template follows edits of a selected column too, so the next new column starts with the
    // same look. The fields are set one by one to leave the template's position alone.
    edit_interior(in, [&](InteriorState &live) {
        live.column_template.material = edited.material;
        live.column_template.size = edited.size;
        live.column_template.angle = edited.angle;
        live.column_template.shape = edited.shape;
    });
    if (!shown.index)
        return;
    write_live(in, column_misfit_text, [&](Building &working) {
        return write_column_copies(in, shown, edited, shift, working);
    });
}

// [SECTION] Furniture

bool furniture_section_shown(const Building &b, const InteriorState &in) {
    // Relies on the checked index from shown_furniture, so unlike the column section this one
    // closes when the selection no longer names an existing item.
    return in.tool.kind == InteriorToolKind::Furniture || shown_furniture(b, in).index;
}

// Follows the same rule as shown_column: the furniture tool or an index out of range gives the
// template with no index.
ShownFurniture shown_furniture(const Building &b, const InteriorState &in) {
    const std::size_t storey = in.storey;
    if (in.tool.kind == InteriorToolKind::Furniture || !in.selected_furniture ||
        storey >= b.floors.size() || *in.selected_furniture >= b.floors[storey].furniture.size())
        return {std::nullopt, in.furniture_template};
    const std::size_t index = *in.selected_furniture;
    return {index, b.floors[storey].furniture[index]};
}

namespace {

bool furniture_field(FurnitureRow row) {
    return row == FurnitureRow::Width || row == FurnitureRow::Depth ||
           row == FurnitureRow::Direction;
}

void apply_furniture_event(Furniture &item, const FurnitureEvent &e) {
    switch (e.row) {
    case FurnitureRow::Kind:
        // The value is a position in furniture_kinds carried as a double. It is checked against
        // the table's size before it is used as an index.
        if (e.value >= 0 && e.value < double(furniture_kinds.size())) {
            const FurnitureKindEntry &kind = furniture_kinds[std::size_t(e.value)];
            item.kind = kind.kind;
            // A kind brings its own width and depth, which replace whatever sizes the item had;
            // its angle stays.
            item.width = kind.width;
            item.depth = kind.depth;
        }
        break;
    case FurnitureRow::Width:
        item.width = field_value(e.value, item.width, furniture_size_field);
        break;
    case FurnitureRow::Depth:
        item.depth = field_value(e.value, item.depth, furniture_size_field);
        break;
    case FurnitureRow::Direction:
        // the stored angle (a wall snap may leave it negative) changes only when the user
        // changed the field
        if (auto a = direction_value(e.value))
            item.angle = *a;
        break;
    case FurnitureRow::Turn:
        // The sum is not wrapped, so repeated turns let the stored angle grow.
        item.angle += quarter_turn;
        break;
    // Nothing to change on the item: furniture_frame notes the delete itself and acts on it after
    // the loop.
    case FurnitureRow::Delete:
        break;
    }
}

} // namespace

void furniture_frame(PanelInputs &in, const std::vector<FurnitureEvent> &events) {
    const ShownFurniture shown = shown_furniture(in.building, in.interior);
    Furniture edited = shown.item;
    bool remove = false;
    for (const FurnitureEvent &e : events) {
        if (furniture_field(e.row))
            in.busy |= e.response.active;
        if (!e.response.changed)
            continue;
        remove |= e.row == FurnitureRow::Delete;
        // Events build on each other in list order. A kind followed by a width in the same frame
        // ends with that width, not the kind's default.
        apply_furniture_event(edited, e);
    }
    // The open live edit is committed first, so undoing the delete brings back the item as edited
    // and a further undo takes the edit back.
    if (remove && shown.index) {
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::delete_furniture(in.plan, in.editor);
        return;
    }
    // Clicking the kind already chosen ends here when the item still has that kind's sizes.
    if (edited == shown.item)
        return;
    edit_interior(in, [&](InteriorState &live) {
        live.furniture_template.angle = edited.angle;
        live.furniture_template.width = edited.width;
        live.furniture_template.depth = edited.depth;
        live.furniture_template.kind = edited.kind;
    });
    if (!shown.index)
        return;
    const std::size_t storey = in.interior.storey, index = *shown.index;
    // The fit is tested before any write, so a misfit leaves the building as it was, although the
    // template above has already taken the new values. settle_refusal is told of a fit as well as
    // a misfit.
    const bool fits = velbase::geom::item_fits_floor(in.building, storey, edited);
    settle_refusal(in, furniture_misfit_text, !fits);
    if (!fits)
        return;
    live_edit(in, [&](Building &b) {
        if (storey < b.floors.size() && index < b.floors[storey].furniture.size())
            b.floors[storey].furniture[index] = edited;
    });
}

// [SECTION] Toolkit layer

namespace {

using widgets::ButtonStyle;
using widgets::IconKind;

// An event is pushed even when the value did not change, because columns_frame also reads
// response.active from it to set in.busy.
void push_number(std::vector<ColumnEvent> &events, ColumnRow row, std::optional<NumberRow> r) {
    if (r)
        events.push_back({row, r->value, r->response, std::nullopt});
}
void push_number(std::vector<FurnitureEvent> &events, FurnitureRow row,
                 std::optional<NumberRow> r) {
    if (r)
        events.push_back({row, r->value, r->response});
}

// Grey (0.62, 0.62, 0.6) concrete, the look of a column without a material.
constexpr velbase::Rgb column_default_colour{0.62f, 0.62f, 0.6f};

// `column` may already carry a shape picked this frame that the document does not have yet, so the
// rows are chosen from it and not from the building.
void column_rows(const Column &column, const InteriorState &view, std::uint64_t building,
                 const velbase::MapDoc &doc, std::vector<ColumnEvent> &events) {
    // The grid is ended only when it was begun; the early return must not reach end_form_grid.
    if (!widgets::begin_form_grid("column"))
        return;
    const ColumnRows shown = column_rows_shown(column.shape, view.tool.kind);
    if (shown.diameter)
        push_number(events, ColumnRow::Size,
                    number_row("Diameter", column.size, column_size_field, "%.2f m"));
    if (shown.side)
        push_number(events, ColumnRow::Size,
                    number_row("Side", column.size, column_size_field, "%.2f m"));
    // The field works in degrees while the column keeps its own angle. columns_frame converts back
    // only on a change, so merely showing the value cannot round the stored angle.
    if (shown.turn)
        push_number(events, ColumnRow::Turn,
                    number_row("Turn", angle_degrees(column.angle), direction_field, "%.0f°"));
    if (shown.spacing)
        push_number(events, ColumnRow::Spacing,
                    number_row("Spacing", view.row_spacing, row_spacing_field, "%.1f m"));
    widgets::form_row_label("Material");
    // The slot is keyed by the building's id. The event carries the choice in its material member;
    // its value of 0 is not read for this row.
    if (auto choice = material_ui::material_slot_button_ground({"column_material", building},
                                                               doc.materials, column.material,
                                                               column_default_colour, "concrete"))
        events.push_back({ColumnRow::Material, 0, clicked_row, choice->material});
    widgets::end_form_grid();
}

void furniture_kind_buttons(const Furniture &item, std::vector<FurnitureEvent> &events) {
    WrapRow row(3, 3);
    for (std::size_t k = 0; k < furniture_kinds.size(); ++k) {
        const char *label = furniture_kinds[k].label;
        // The index gives each button its own ImGui id scope; every push needs the pop at the end
        // of the loop body.
        ImGui::PushID(int(k));
        row.next(WrapRow::button_width(label));
        // A Selectable of width 0 would stretch over the remaining width and break the wrapped
        // row, so it gets the label's width. Height 0 keeps the label's height.
        ImVec2 size(ImGui::CalcTextSize(label).x, 0);
        // a click on the chosen kind counts too: it gives the kind's sizes back
        if (ImGui::Selectable(label, item.kind == furniture_kinds[k].kind, 0, size))
            events.push_back({FurnitureRow::Kind, double(k), clicked_row});
        ImGui::PopID();
    }
}

void furniture_rows(const Furniture &item, std::vector<FurnitureEvent> &events) {
    if (!widgets::begin_form_grid("furniture"))
        return;
    push_number(events, FurnitureRow::Width,
                number_row("Width", item.width, furniture_size_field, "%.2f m"));
    push_number(events, FurnitureRow::Depth,
                number_row("Depth", item.depth, furniture_size_field, "%.2f m"));
    push_number(events, FurnitureRow::Direction,
                number_row("Direction", angle_degrees(item.angle), direction_field, "%.0f°"));
    widgets::end_form_grid();
}

} // namespace

// Drawing only collects events, and columns_frame applies them after the last widget. Applying
// them midway would let the lower rows show a different state from the upper ones.
void columns_section(PanelInputs &in) {
    if (!columns_section_shown(in.interior))
        return;
    const InteriorState &view = in.interior;
    const ShownColumn shown = shown_column(in.building, view);
    std::vector<ColumnEvent> events;
    section_begin(IconKind::Layers, column_title(view, shown));
    Column column = shown.column;
    std::uint8_t shape = std::uint8_t(column.shape);
    if (widgets::choice_row<std::uint8_t>("column_shape", column_shape_options, shape)) {
        events.push_back({ColumnRow::Shape, double(shape), clicked_row, std::nullopt});
        column.shape = velbase::ColumnShape(shape); // the rows follow the shape just picked
    }
    widgets::gap(4);
    column_rows(column, view, in.building.id, in.editor.doc, events);
    widgets::gap(6);
    // The dials write into these locals; comparing them with the shown span tells which side
    // moved, and only that side gets an event.
    std::uint32_t above = shown.span.above, below = shown.span.below;
    column_span_dials(above, below);
    if (above != shown.span.above)
        events.push_back({ColumnRow::Above, double(above), clicked_row, std::nullopt});
    if (below != shown.span.below)
        events.push_back({ColumnRow::Below, double(below), clicked_row, std::nullopt});
    if (!shown.index) {
        widgets::hint_label(
            "A column holds up the floor above. Under an overhang it can stand outside the walls.");
    } else {
        widgets::hint_label("Floors above and below get the same column, and follow when you "
                            "move, change or delete it. Hold Shift to affect this floor only.");
        if (widgets::icon_text_button("column_delete", IconKind::Bin, "Delete column",
                                      ButtonStyle::danger()))
            events.push_back({ColumnRow::Delete, 0, clicked_row, std::nullopt});
        widgets::hover_text("Del");
    }
    if (view.message)
        widgets::warning_frame(*view.message);
    // Shift is read here and passed in as a plain flag, so columns_frame itself makes no ImGui
    // call.
    columns_frame(in, events, ImGui::GetIO().KeyShift);
}

void furniture_section(PanelInputs &in) {
    if (!furniture_section_shown(in.building, in.interior))
        return;
    const ShownFurniture shown = shown_furniture(in.building, in.interior);
    std::vector<FurnitureEvent> events;
    section_begin(IconKind::Layers, shown.index ? "Selected furniture" : "New furniture");
    // The kind buttons come before the size rows, and the event order follows the drawing order,
    // so a size entered in the same frame is applied over the kind's default.
    furniture_kind_buttons(shown.item, events);
    widgets::gap(4);
    furniture_rows(shown.item, events);
    if (widgets::icon_text_button("furniture_turn", IconKind::ChevronLeft, "Turn 90°",
                                  ButtonStyle::plain()))
        events.push_back({FurnitureRow::Turn, 0, clicked_row});
    widgets::hover_text("Rotate it a quarter turn");
    if (!shown.index) {
        widgets::hint_label("Click in the building to put it down. It stands against a wall when "
                            "it is near one.");
    } else {
        if (widgets::icon_text_button("furniture_delete", IconKind::Bin, "Delete",
                                      ButtonStyle::danger()))
            events.push_back({FurnitureRow::Delete, 0, clicked_row});
        widgets::hover_text("Del");
    }
    furniture_frame(in, events);
}

} // namespace velmark::floor_panel
