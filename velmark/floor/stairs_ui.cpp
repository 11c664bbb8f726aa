// The stairs and opening-in-the-floor sections. Index: [SECTION] Shared rows, [SECTION] Stairs,
// [SECTION] Opening in the floor, [SECTION] Toolkit layer.
#include "velmark/floor/stairs_ui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/stairs.h"
#include "velmark/floor/floor_span.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {

using velbase::Building;
using velbase::Stair;
using viewport2d::InteriorState;
using viewport2d::InteriorToolKind;

// [SECTION] Shared rows

namespace {
// One factor serves both ways: angle_degrees multiplies by it and direction_value divides by it,
// so a whole degree survives the round trip to radians.
constexpr double degrees_per_radian = 57.29577951308232;
} // namespace

// Folds the stored angle for display. The stored value may lie outside one turn, since each "Turn
// 90°" click adds to it without wrapping. fmod keeps the sign of its input, so -pi/2 gives -90 and
// then 270, and 5 pi/2 gives 450 and then 90.
double angle_degrees(double radians) {
    if (!std::isfinite(radians))
        return 0;
    double d = std::fmod(radians * degrees_per_radian, 360.0);
    if (d < 0)
        d += 360;
    // a tiny negative remainder plus 360 comes out as 360 itself
    return d >= 360 ? 0 : d;
}

// Infinity is turned away along with not-a-number. The 0 handed to field_value is just its "shown"
// argument, and 90 degrees comes out as about 1.5708.
std::optional<double> direction_value(double degrees) {
    if (!std::isfinite(degrees))
        return std::nullopt;
    return field_value(degrees, 0, direction_field) / degrees_per_radian;
}

// The message slot is shared with other notices, such as the floor names from change_span. Success
// therefore clears the slot only when it still holds this same text, and leaves another message
// standing.
void settle_refusal(PanelInputs &in, const char *text, bool refused) {
    edit_interior(in, [&](InteriorState &live) {
        if (refused)
            live.message = text;
        else if (live.message == text)
            live.message.reset();
    });
}

// The two callbacks are alternatives: next_span edits the interior state and leaves the building
// alone, while spread does the copying and fills the list of floors that refused.
void change_span(PanelInputs &in, bool shown,
                 const std::function<void(InteriorState &)> &next_span,
                 const std::function<void(std::vector<std::size_t> &misfits)> &spread) {
    if (!shown) {
        edit_interior(in, next_span);
        return;
    }
    // This must come before spread, or the open live edit and the copying would no longer be
    // separate undo steps.
    indoor_ui::commit_building_change(in.plan, in.editor);
    std::vector<std::size_t> misfits;
    spread(misfits);
    std::optional<std::string> text = indoor_ui::floor_names_text(misfits);
    // The optional is assigned even when it is empty, so a turn of the dial with nothing to report
    // clears the message left by an earlier one.
    edit_interior(in, [&](InteriorState &live) { live.message = text; });
}

// The callback may change its copy freely and still give false, because the copy replaces the live
// building only after a true result. The message is settled in both cases, so a success also
// removes an earlier refusal.
void write_live(PanelInputs &in, const char *misfit, const std::function<bool(Building &)> &write) {
    Building working = in.building;
    const bool written = write(working);
    settle_refusal(in, misfit, !written);
    if (written)
        live_edit(in, [&](Building &b) { b = working; });
}

// [SECTION] Stairs

namespace {

// The order of the tests matters: the index and the storey are checked before either is used, so a
// selection that has outlived its stair gives false instead of reading past the end.
bool names_stair(const Building &b, std::size_t storey, std::optional<std::uint64_t> index) {
    return index && storey < b.floors.size() && *index < b.floors[storey].stairs.size();
}

// Each pair is a floor and a stair index. Pairs on the storey itself count for neither side: for
// storey 2 with copies on floors 1, 2, 3 and 4 the span is 2 above and 1 below. It counts copies,
// not the distance to the farthest one.
viewport2d::FloorSpan span_of_copies(const std::vector<std::pair<std::size_t, std::size_t>> &copies,
                                     std::size_t storey) {
    viewport2d::FloorSpan span;
    for (const auto &copy : copies) {
        if (copy.first > storey)
            ++span.above;
        else if (copy.first < storey)
            ++span.below;
    }
    return span;
}

// These are the two rows drawn by number_row, where a drag or typing lasts over several frames.
// stairs_frame takes the busy state from them alone.
bool is_floor_row(StairsRow row) {
    return row == StairsRow::Width || row == StairsRow::Direction;
}

// Works on the caller's local stair and span and never on the building. An event that reports just
// focus or the end of a drag is dropped here, so holding a field does not rewrite its value.
void apply_stairs_event(Stair &stair, viewport2d::FloorSpan &span, const StairsEvent &e) {
    if (!e.response.changed)
        return;
    switch (e.row) {
    case StairsRow::Shape:
        // The range is tested before the cast, so a byte with no shape behind it cannot get into
        // the stair. Not-a-number fails both comparisons and is ignored as well.
        if (e.value >= 0 && e.value < 3)
            stair.shape = velbase::StairShape(std::uint8_t(e.value));
        break;
    case StairsRow::Width:
        stair.width = field_value(e.value, stair.width, stair_width_field);
        break;
    case StairsRow::Direction:
        // the stored angle changes only when the user changed the field
        if (auto a = direction_value(e.value))
            stair.angle = *a;
        break;
    case StairsRow::Turn:
        // The sum is left unwrapped: four clicks add a full turn to the stored angle, while the
        // Direction row reads the same as before because angle_degrees folds it.
        stair.angle += quarter_turn;
        break;
    case StairsRow::TurnRight:
        stair.mirror = e.value != 0;
        break;
    case StairsRow::Above:
        // Clamping comes before the cast because converting a negative or too large double to an
        // unsigned integer is undefined. A value of -1 becomes 0 and 300 becomes 127.
        span.above = std::uint32_t(std::clamp(e.value, 0.0, 127.0));
        break;
    case StairsRow::Below:
        span.below = std::uint32_t(std::clamp(e.value, 0.0, 127.0));
        break;
    case StairsRow::Delete:
        // There is nothing to edit: stairs_frame notes the click itself before it calls this
        // function.
        break;
    }
}

// The edited stair on each target where it fits; gives whether any took it.
bool write_stair_copies(const PanelInputs &in, const ShownStair &shown, const Stair &edited,
                        bool shift, Building &working) {
    const std::size_t storey = in.interior.storey;
    std::vector<std::pair<std::size_t, std::size_t>> targets;
    // With Shift the selected stair is the single target, so shown.index must hold a value.
    // Otherwise the copies are looked up with the stair as it was before the edit, since that is
    // what the other floors still hold.
    if (shift)
        targets.emplace_back(storey, *shown.index);
    else
        targets = velbase::geom::matching_stairs(in.building, storey, shown.stair);
    bool written = false;
    for (const auto &target : targets) {
        const std::size_t f = target.first, i = target.second;
        if (f >= working.floors.size() || i >= working.floors[f].stairs.size())
            continue;
        // Each target is tried on its own copy, which already contains the edits accepted on
        // earlier targets. A misfit is thrown away with the trial, so working never holds a stair
        // that failed the test.
        Building trial = working;
        trial.floors[f].stairs[i] = edited;
        if (!velbase::geom::stairs_fit(trial, f, edited, i))
            continue;
        working.floors[f].stairs[i] = edited;
        written = true;
    }
    // One success is enough: if two of three floors take the change, those two are written, the
    // third keeps its old stair, and no refusal is shown.
    return written;
}

} // namespace

// A selection counts here even if its stair no longer exists; shown_stair then falls back to the
// template.
bool stairs_section_shown(const InteriorState &in) {
    return in.tool.kind == InteriorToolKind::Stairs || in.selected_stairs.has_value();
}

ShownStair shown_stair(const Building &b, const InteriorState &in) {
    if (!names_stair(b, in.storey, in.selected_stairs))
        return {std::nullopt, in.stairs_template, in.stairs_span};
    const std::size_t index = *in.selected_stairs;
    const Stair &stair = b.floors[in.storey].stairs[index];
    // The span is counted afresh from the building on each call, so the dials follow copies that
    // were added or deleted elsewhere.
    return {index, stair,
            span_of_copies(velbase::geom::matching_stairs(b, in.storey, stair), in.storey)};
}

std::string stair_steps_text(double height) {
    // Written as a negation so that not-a-number is caught together with zero and negative
    // heights, before the riser count is asked for.
    if (!(height > 0) || !std::isfinite(height))
        return "This floor has no height: no steps.";
    std::size_t n = velbase::geom::stair_riser_count(height);
    return fmt::format("{} steps · {:.1f} cm each", n, height / double(n) * 100);
}

// With 5 stories, storey 1 and a span of 4 above and 3 below, there is room for 5 - 2 - 1 = 2
// above and for 1 below, so the text says 2 and 1.
std::string stairs_span_text(std::uint32_t stories, std::uint64_t storey,
                             viewport2d::FloorSpan span) {
    // the stairs of the floor below the top one climb to it; none start on the top floor
    std::int64_t room_above = std::max<std::int64_t>(std::int64_t(stories) - 2, 0) -
                              std::int64_t(std::min<std::uint64_t>(storey, INT64_MAX));
    // On the top floor the room is negative (storey 4 of 5 stories gives 3 - 4 = -1), so it is
    // raised to 0 before the comparison with the span.
    std::int64_t a = std::min<std::int64_t>(std::max<std::int64_t>(room_above, 0), span.above);
    std::uint64_t b = std::min<std::uint64_t>(storey, span.below);
    return fmt::format(
        "Will go on this floor, {} above and {} below. Add up the lit numbers; they are floors.", a,
        b);
}

// The events are first applied in order to local copies, which are then compared with what was
// shown. Deleting comes first and ends the frame, so other edits of that frame are dropped; then
// comes the span, then the stair.
void stairs_frame(PanelInputs &in, const std::vector<StairsEvent> &events, bool shift) {
    const ShownStair shown = shown_stair(in.building, in.interior);
    Stair edited = shown.stair;
    viewport2d::FloorSpan span = shown.span;
    bool remove = false;
    for (const StairsEvent &e : events) {
        // Activity counts without a changed value, so a field that merely has focus also keeps the
        // panel busy.
        if (is_floor_row(e.row))
            in.busy |= e.response.active;
        remove |= e.row == StairsRow::Delete && e.response.changed;
        apply_stairs_event(edited, span, e);
    }
    // A delete event is ignored while the template is shown, because there is no stair to remove.
    if (remove && shown.index) {
        // an open live edit stays its own step, before the delete
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::delete_stairs(in.plan, in.editor, shift);
        return;
    }
    // The spread copies shown.stair, the stair before this frame's edits. An edit made in the same
    // frame is written afterwards by write_live.
    if (span != shown.span)
        change_span(
            in, shown.index.has_value(), [&](InteriorState &live) { live.stairs_span = span; },
            [&](std::vector<std::size_t> &misfits) {
                indoor_ui::spread_stairs_edit(
                    in.editor, "Change stairs on other floors", in.building.id,
                    {in.interior.storey, shown.stair, span.above, span.below, &misfits});
            });
    // Leaving here also leaves the message alone, so the floor names that change_span has just
    // written stay visible.
    if (edited == shown.stair)
        return;
    // Four fields are copied one by one, so whatever else the template holds is kept. This runs
    // before the fit test, so the next new stair takes these values even if the selected one
    // refuses them.
    edit_interior(in, [&](InteriorState &live) {
        live.stairs_template.angle = edited.angle;
        live.stairs_template.width = edited.width;
        live.stairs_template.shape = edited.shape;
        live.stairs_template.mirror = edited.mirror;
    });
    if (!shown.index)
        return;
    write_live(in, stairs_misfit_text, [&](Building &working) {
        return write_stair_copies(in, shown, edited, shift, working);
    });
}

// [SECTION] Opening in the floor

std::optional<double> floor_opening_area(const Building &b, const InteriorState &in) {
    // A missing selection, a storey past the end and a stale index each give none, which
    // floor_opening_section uses to hide itself.
    if (!in.selected_floor_opening || in.storey >= b.floors.size())
        return std::nullopt;
    const std::vector<velbase::Ring> &voids = b.floors[in.storey].voids;
    if (*in.selected_floor_opening >= voids.size())
        return std::nullopt;
    return velbase::geom::net_shape_area(velbase::Shape{voids[*in.selected_floor_opening]});
}

std::string floor_opening_text(double area) {
    return fmt::format(
        "{:.1f} m² · you can see the floor below through it, and there is a railing round it",
        area);
}

// The commit comes first so that an open live edit stays a separate undo step and is not merged
// with the delete.
void floor_opening_delete(PanelInputs &in, bool shift) {
    indoor_ui::commit_building_change(in.plan, in.editor);
    indoor_ui::delete_floor_opening(in.plan, in.editor, shift);
}

// [SECTION] Toolkit layer

std::optional<NumberRow> number_row(std::string_view label, double value, NumberField field,
                                    const char *format) {
    widgets::form_row_label(label);
    double edited = value;
    // ImGui hides the text after ## but still uses it as the identity, so the visible label comes
    // from form_row_label. Two rows with the same label in one grid would share an identity.
    std::string id = fmt::format("##{}", label);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // AlwaysClamp applies the range to typed numbers as well as to drags. The bounds are read
    // through pointers as doubles, so they must keep the type named here.
    bool changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &edited, float(field.speed),
                                     &field.min, &field.max, format, ImGuiSliderFlags_AlwaysClamp);
    RowResponse r = widgets::last_item_response(changed && edited != value);
    // An idle row gives nothing. A row that is held without a change still gives a result, because
    // the panel needs it to become busy.
    if (!(r.changed || r.active || r.stopped))
        return std::nullopt;
    return NumberRow{edited, r};
}

// The right edge is taken in screen coordinates at construction, so the object has to be made
// before the first item of the row is placed.
WrapRow::WrapRow(float across, float down)
    : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(across, down));
}

// Undoes the constructor's push, so any style variable pushed during the object's life must be
// popped before it ends.
WrapRow::~WrapRow() {
    ImGui::PopStyleVar();
}

// SameLine moves the cursor to where the item would start, spacing included, and NewLine takes
// that back if the item would cross the edge. With the edge at 300, the cursor at 250 and a width
// of 60, the item ends at 310 and wraps.
void WrapRow::next(float width) {
    if (!first_) {
        ImGui::SameLine();
        if (ImGui::GetCursorScreenPos().x + width > right_)
            ImGui::NewLine();
    }
    first_ = false;
}

// Adds the padding on both sides, as ImGui does for a button. The label is measured whole, so an
// ## suffix would count towards the width.
float WrapRow::button_width(const char *label) {
    return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
}

namespace {

using widgets::ButtonStyle;
using widgets::IconKind;

void push_number(std::vector<StairsEvent> &events, StairsRow row, std::optional<NumberRow> r) {
    if (r)
        events.push_back({row, r->value, r->response});
}

void stairs_rows(const Stair &stair, std::vector<StairsEvent> &events) {
    // The grid is ended only if it was begun, hence the early return.
    if (!widgets::begin_form_grid("stairs"))
        return;
    push_number(events, StairsRow::Width,
                number_row("Width", stair.width, stair_width_field, "%.2f m"));
    // The row works in folded degrees while the stair holds radians; apply_stairs_event converts
    // back, and only after a change.
    push_number(events, StairsRow::Direction,
                number_row("Direction", angle_degrees(stair.angle), direction_field, "%.0f°"));
    widgets::end_form_grid();
}

void stairs_turn_row(const Stair &stair, std::vector<StairsEvent> &events) {
    if (widgets::icon_text_button("stairs_turn", IconKind::ChevronLeft, "Turn 90°",
                                  ButtonStyle::plain()))
        events.push_back({StairsRow::Turn, 0, clicked_row});
    widgets::hover_text("Rotate the stairs a quarter turn");
    // A straight flight has no turning side, so the check box is left out; the stored mirror value
    // stays for when another shape is picked.
    if (stair.shape == velbase::StairShape::Straight)
        return;
    ImGui::SameLine();
    bool mirror = stair.mirror;
    if (ImGui::Checkbox("Turn right", &mirror) && mirror != stair.mirror)
        events.push_back({StairsRow::TurnRight, mirror ? 1.0 : 0.0, clicked_row});
    widgets::hover_text("The stairs turn to the right instead of the left");
}

} // namespace

// Drawing only collects events. They are applied together by stairs_frame at the end, so every row
// of a frame is drawn from the same building state.
void stairs_section(PanelInputs &in) {
    if (!stairs_section_shown(in.interior))
        return;
    const ShownStair shown = shown_stair(in.building, in.interior);
    const InteriorState &view = in.interior;
    std::vector<StairsEvent> events;
    section_begin(IconKind::Layers, shown.index ? "Selected stairs" : "New stairs");
    // Storeys count from 0: in a building of 3 stories the notice appears on storey 2, and a
    // single-storey building shows it on storey 0.
    if (view.storey + 1 >= in.building.stories)
        widgets::notice_text(widgets::accent::warning,
                             "This is the top floor: there is no floor above to climb to.");
    Stair stair = shown.stair;
    std::uint8_t shape = std::uint8_t(stair.shape);
    if (widgets::choice_row<std::uint8_t>("stairs_shape", stair_shape_options, shape)) {
        events.push_back({StairsRow::Shape, double(shape), clicked_row});
        stair.shape = velbase::StairShape(shape); // the rows below follow the shape just picked
    }
    widgets::gap(4);
    stairs_rows(stair, events);
    stairs_turn_row(stair, events);
    widgets::hint_label_owned(
        stair_steps_text(indoor_hits::storey_height_of(in.building, view.storey)));
    widgets::gap(6);
    // The dials change these locals, and the hint below uses the new counts at once, before
    // stairs_frame has stored them.
    std::uint32_t above = shown.span.above, below = shown.span.below;
    stairs_span_dials(above, below);
    if (above != shown.span.above)
        events.push_back({StairsRow::Above, double(above), clicked_row});
    if (below != shown.span.below)
        events.push_back({StairsRow::Below, double(below), clicked_row});
    if (!shown.index) {
        widgets::hint_label_owned(
            stairs_span_text(in.building.stories, view.storey, {above, below}));
        if (view.message)
            widgets::warning_frame(*view.message);
        widgets::hint_label("Click in the building to put them down.");
    } else {
        widgets::hint_label("Floors above and below get the same stairs, and follow when you "
                            "move, change or delete these. Hold Shift to affect this floor only.");
        if (view.message)
            widgets::warning_frame(*view.message);
        if (widgets::icon_text_button("stairs_delete", IconKind::Bin, "Delete stairs",
                                      ButtonStyle::danger()))
            events.push_back({StairsRow::Delete, 0, clicked_row});
        widgets::hover_text("Del");
    }
    // This runs after the message was drawn, so a refusal caused by this frame's events can be
    // seen in the next frame at the earliest.
    stairs_frame(in, events, ImGui::GetIO().KeyShift);
}

void floor_opening_section(PanelInputs &in) {
    // The area doubles as the test for visibility, so the section needs no separate check of the
    // selection.
    std::optional<double> area = floor_opening_area(in.building, in.interior);
    if (!area)
        return;
    section_begin(IconKind::Layers, "Opening in the floor");
    widgets::hint_label_owned(floor_opening_text(*area));
    widgets::hint_label("The same opening on the floors above and below goes with it. Hold "
                        "Shift to take away only this floor's.");
    if (widgets::icon_text_button("floor_opening_delete", IconKind::Bin, "Delete opening",
                                  ButtonStyle::danger()))
        floor_opening_delete(in, ImGui::GetIO().KeyShift);
    widgets::hover_text("Del");
}

} // namespace velmark::floor_panel
