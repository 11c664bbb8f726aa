// The scenery card. Index: [SECTION] Texts, [SECTION] Row events, [SECTION] Toolkit layer.
#include "velmark/panels/scenery_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/tools/scenery_ui.h"

namespace velmark::scenery_panel {

using velbase::Scenery;
using velbase::SceneryKind;
using viewport2d::SceneryMode;

namespace {

// Draws the scenery card and applies what its rows report, in two separate passes. While the card
// is drawn, the row functions read the tool state and the document and append a RowEvent to a
// local list; scenery_panel_frame then plays that list through scenery_row_event. Brush rows write
// the tool state, while piece rows write the picked piece straight into the document and keep its
// earlier copy in the piece_edit slot. That slot stays open while a number field is active and is
// committed afterwards, so a whole drag becomes one undo step. Each frame has to settle the pick
// first, then apply events, then close the edit.
constexpr double degrees_per_radian = 57.29577951308232;
constexpr double radians_per_degree = 0.017453292519943295;

// The rows' ranges.
struct Range {
    double min = 0, max = 0;
};
constexpr Range radius_range{1, 80}, density_range{0.02, 1}, variety_range{0, 1};
constexpr Range size_range{0.3, 4}, turn_range{0, 360};

// A value brought into the row's range; none for a value that is not a number.
std::optional<double> in_range(double v, Range r) {
    // std::clamp would hand a NaN straight back, so it is refused here. An infinity is refused too
    // rather than pulled to the nearest limit.
    if (!std::isfinite(v))
        return std::nullopt;
    return std::clamp(v, r.min, r.max);
}

std::optional<SceneryKind> kind_of(double v) {
    // Negated so that a NaN fails as well. The check has to come before the cast, because
    // converting a double outside the target's range is undefined. A fraction is cut off: 2.7
    // gives kind 2.
    if (!(v >= 0 && v < double(kind_looks.size())))
        return std::nullopt;
    return SceneryKind(std::uint8_t(v));
}

} // namespace

// [SECTION] Texts

std::string_view mode_hint(SceneryMode mode) {
    switch (mode) {
    case SceneryMode::Paint:
        return "Press and drag to scatter · Shift: erase instead · Esc: take the stroke back";
    case SceneryMode::Erase:
        return "Press and drag to take scenery away · Esc: take the stroke back";
    case SceneryMode::Pick:
        // Pick leaves the switch and shares the final return, which also answers for a value
        // outside the enum.
        break;
    }
    return "Click a piece to select it · drag to move it · Del: delete · Esc: let go";
}

double turn_degrees(double angle) {
    // fmod keeps the sign of the angle, so a negative turn needs one more full circle: -1 rad is
    // -57.3°, which becomes 302.7°.
    double d = std::fmod(angle * degrees_per_radian, 360.0);
    return d < 0 ? d + 360 : d;
}

std::string turn_text(double angle) {
    // Rounding happens after the wrap, so 359.7° reads "360°" and not "0°".
    return fmt::format("{:.0f}°", turn_degrees(angle));
}

// The list keeps the order in which kinds were chosen. Erasing by value takes out duplicates too,
// so one click is enough to unchoose a kind.
void toggle_kind(std::vector<SceneryKind> &kinds, SceneryKind kind) {
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        kinds.push_back(kind);
    else
        std::erase(kinds, kind);
}

// [SECTION] Row events

bool piece_row_active(const RowEvent &event) {
    // A click on a piece kind does not count as active, so the edit it opens can be committed in
    // the same frame.
    return (event.row == Row::Size || event.row == Row::Turn) && event.response.active;
}

void settle_pick(PlanState &plan, Editor &editor) {
    viewport2d::SceneryToolState &s = plan.scenery;
    // The slot holds an index into the same list, so it goes together with the pick. Committing it
    // here would compare the old piece with one that is no longer there.
    if (s.picked && *s.picked >= editor.doc.scenery.size()) {
        s.picked.reset();
        s.piece_edit.reset();
    }
}

namespace {

// The picked piece with one row's change, written live; the slot keeps the piece from before
// the whole interaction.
void edit_picked_piece(viewport2d::SceneryToolState &s, Editor &editor, const RowEvent &event) {
    std::vector<Scenery> &list = editor.doc.scenery;
    // Events also arrive from fields that are merely held or just released. Without a changed
    // value there is nothing to write, and the open edit stays as it is.
    if (!s.picked || *s.picked >= list.size() || !event.response.changed)
        return;
    const std::uint64_t index = *s.picked;
    // The change is built on a copy, so a refused value leaves the document untouched and the old
    // piece is still there to compare and to keep.
    Scenery copy = list[index];
    if (event.row == Row::PieceKind) {
        std::optional<SceneryKind> kind = kind_of(event.value);
        if (!kind)
            return;
        copy.kind = *kind;
    } else if (event.row == Row::Size) {
        std::optional<double> size = in_range(event.value, size_range);
        if (!size)
            return;
        copy.size = *size;
    } else {
        std::optional<double> turn = in_range(event.value, turn_range);
        if (!turn)
            return;
        // The field speaks degrees and the document stores radians: 90 becomes about 1.571.
        copy.angle = *turn * radians_per_degree;
    }
    // A value that changes nothing, such as one clamped back to the present size, neither opens an
    // edit nor marks the document.
    if (copy == list[index])
        return;
    // Has to run before the write below. Just the first change fills the slot: a drag from 1.0
    // through 1.2 to 1.5 still keeps the piece with size 1.0, which is what undo must return to.
    if (!s.piece_edit)
        s.piece_edit = viewport2d::SceneryPieceEdit{index, list[index]};
    list[index] = copy;
    // No undo step is pushed here; close_piece_edit does that once the number fields are at rest.
    velbase::mark_changed(editor.history, velbase::land_parts);
}

void remove_all_scenery(PlanState &plan, Editor &editor) {
    // An empty list would otherwise leave an undo step that does nothing.
    if (editor.doc.scenery.empty())
        return;
    // Finished first, so that a running stroke or open edit is settled before the list is read.
    // The loop below then records the pieces as they really stand.
    scenery_ui::finish_scenery_stroke(plan, editor);
    std::vector<std::pair<std::uint64_t, Scenery>> removed;
    // Each piece is stored with its index, in rising order, so the command knows the place each
    // one came from.
    for (std::size_t i = 0; i < editor.doc.scenery.size(); ++i)
        removed.emplace_back(i, editor.doc.scenery[i]);
    velbase::apply_and_push(
        editor.history,
        velbase::scenery_change_command("Remove all scenery", std::move(removed), {}, {}),
        editor.doc);
    // The pick is an index into the list that was just emptied.
    plan.scenery.picked.reset();
}

// A value that is not finite leaves the field as it was; other values are clamped, so a radius of
// 200 is stored as 80.
void set_brush_value(double &field, double value, Range range) {
    if (std::optional<double> v = in_range(value, range))
        field = *v;
}

} // namespace

void scenery_row_event(PlanState &plan, Editor &editor, const RowEvent &event) {
    viewport2d::SceneryToolState &s = plan.scenery;
    const double v = event.value;
    switch (event.row) {
    case Row::Mode:
        // The range test guards the cast and turns a NaN away. Choosing the mode that is already
        // set does nothing, so it does not end a running stroke.
        if (v >= 0 && v <= 2 && SceneryMode(std::uint8_t(v)) != s.mode) {
            // a running stroke is its own step before the mode changes under it
            scenery_ui::finish_scenery_stroke(plan, editor);
            s.mode = SceneryMode(std::uint8_t(v));
        }
        break;
    case Row::Kind:
        if (std::optional<SceneryKind> kind = kind_of(v))
            toggle_kind(s.brush.kinds, *kind);
        break;
    case Row::Radius:
        set_brush_value(s.brush.radius, v, radius_range);
        break;
    case Row::Density:
        set_brush_value(s.brush.density, v, density_range);
        break;
    case Row::Variety:
        set_brush_value(s.brush.variety, v, variety_range);
        break;
    case Row::EraseOnlyChosen:
        s.erase_chosen_only = v != 0;
        break;
    case Row::RemoveAll:
        remove_all_scenery(plan, editor);
        break;
    case Row::PieceKind:
    case Row::Size:
    case Row::Turn:
        edit_picked_piece(s, editor, event);
        break;
    case Row::Delete:
        if (s.picked && *s.picked < editor.doc.scenery.size()) {
            // the open edit names this index: it is recorded before the list moves up
            scenery_ui::finish_scenery_stroke(plan, editor);
            // The exchange is evaluated before the call, so the pick is already empty when the
            // list shrinks and cannot slide onto the following piece.
            scenery_ui::delete_scenery(editor, *std::exchange(s.picked, std::nullopt));
        }
        break;
    }
}

// The slot is emptied as it is read, so a second call in the same state commits nothing. While a
// number field is active the edit stays open and later changes join it.
void close_piece_edit(PlanState &plan, Editor &editor, bool active) {
    if (active)
        return;
    if (auto edit = std::exchange(plan.scenery.piece_edit, std::nullopt))
        scenery_ui::commit_scenery_change(editor, edit->index, edit->old);
}

bool scenery_panel_frame(PlanState &plan, Editor &editor, std::span<const RowEvent> events) {
    settle_pick(plan, editor);
    // One active field is enough to keep the edit open. With no events at all this stays false, so
    // an edit also closes when its rows are no longer drawn, for example after a mode change.
    bool active = false;
    for (const RowEvent &e : events) {
        scenery_row_event(plan, editor, e);
        active |= piece_row_active(e);
    }
    close_piece_edit(plan, editor, active);
    return active;
}

// [SECTION] Toolkit layer

namespace {

using widgets::IconKind;

void gap(float height) {
    // ImGui adds the item spacing after the dummy, so that part is taken off first: with a spacing
    // of 4, gap(6) makes a dummy 2 high. A height below the spacing still takes up the full
    // spacing.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)));
}

void hover_text(const char *text) {
    // Refers to the item submitted last, so the call must directly follow its button.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// Sets `changed` and leaves the other two flags off. Rows reported this way never hold a piece
// edit open.
RowEvent clicked(Row row, double value) {
    return {row, value, {true, false, false}};
}

// Buttons in rows that wrap at the available width, 4 px apart both ways.
struct WrapRow {
    float right = 0;
    bool first = true;
    // The right edge is measured once, in screen coordinates, before anything is placed. The
    // spacing pushed here lasts until the destructor, so the object's scope has to enclose all its
    // buttons and nothing else.
    WrapRow() : right(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    }
    ~WrapRow() { ImGui::PopStyleVar(); }
    // A copy would pop the style variable a second time.
    WrapRow(const WrapRow &) = delete;
    WrapRow &operator=(const WrapRow &) = delete;
    // Call it before each button with that button's width. It first stays on the line and breaks
    // it if the button would pass the edge: at x 250 with width 60 and the edge at 300, the button
    // moves down. The first button is placed without a test, even if it is too wide.
    void next(float width) {
        if (!first) {
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + width > right)
                ImGui::NewLine();
        }
        first = false;
    }
};

float button_width(const char *label) {
    // The width ImGui gives a button that sizes itself, needed before the button exists so that
    // WrapRow can decide on a break.
    return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
}

void scenery_kind_toggles(const std::vector<SceneryKind> &kinds, std::vector<RowEvent> &events) {
    WrapRow row;
    // The position in kind_looks is the kind's value, so the table's order must follow the enum.
    for (std::size_t k = 0; k < kind_looks.size(); ++k) {
        const KindLook &look = kind_looks[k];
        bool chosen = std::find(kinds.begin(), kinds.end(), SceneryKind(k)) != kinds.end();
        ImU32 fill = paint::to_straight(chosen ? look.chosen : 0xff362b26);
        ImGui::PushID(int(k));
        // All three button states get the same fill, so the chip's colour shows whether it is
        // chosen and does not shift under the mouse. The four colours pushed here match the
        // PopStyleColor(4) below.
        ImGui::PushStyleColor(ImGuiCol_Button, fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
        ImGui::PushStyleColor(
            ImGuiCol_Text, paint::to_straight(chosen ? 0xff000000 : widgets::palette::main_text));
        row.next(button_width(look.name));
        if (ImGui::Button(look.name))
            events.push_back(clicked(Row::Kind, double(k)));
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
}

// A slider without a label of its own in the value column.
void slider_row(const char *label, const char *id, Row row, double value, Range range,
                const char *format, bool logarithmic, std::vector<RowEvent> &events) {
    widgets::form_row();
    widgets::grid_label(label);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The slider writes to a copy; the tool state changes later, when the event is applied.
    double edited = value;
    // Also clamps numbers typed into the slider, which ImGui otherwise lets pass the limits.
    ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp;
    if (logarithmic)
        flags |= ImGuiSliderFlags_Logarithmic;
    if (ImGui::SliderScalar(id, ImGuiDataType_Double, &edited, &range.min, &range.max, format,
                            flags) &&
        edited != value)
        events.push_back(clicked(row, edited));
}

void scenery_brush_rows(const viewport2d::SceneryToolState &s, std::vector<RowEvent> &events) {
    // end_form_grid is reached just when the grid was begun.
    if (!widgets::begin_form_grid("scenery_brush"))
        return;
    slider_row("Radius", "##radius", Row::Radius, s.brush.radius, radius_range, "%.1f m", true,
               events);
    // Erasing shows the radius alone; density and variety keep their values while hidden.
    if (s.mode == SceneryMode::Paint) {
        slider_row("Density", "##density", Row::Density, s.brush.density, density_range, "%.2f",
                   false, events);
        slider_row("Size variety", "##variety", Row::Variety, s.brush.variety, variety_range,
                   "%.2f", false, events);
    }
    widgets::end_form_grid();
}

void piece_kind_choice(SceneryKind kind, std::vector<RowEvent> &events) {
    WrapRow row;
    for (std::size_t k = 0; k < kind_looks.size(); ++k) {
        const char *name = kind_looks[k].name;
        bool selected = SceneryKind(k) == kind;
        ImGui::PushID(int(k));
        row.next(button_width(name));
        // `selected` is fixed before the button is drawn, so the push here and the pop below stay
        // paired even when this button is clicked.
        if (selected)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        // The current kind's button gives no event when clicked.
        if (ImGui::Button(name) && !selected)
            events.push_back(clicked(Row::PieceKind, double(k)));
        if (selected)
            ImGui::PopStyleColor();
        ImGui::PopID();
    }
}

// A dragged-or-typed number; its event when it changed, was active or stopped.
void number_row(const char *label, const char *id, Row row, double value, Range range, float speed,
                const char *format, std::vector<RowEvent> &events) {
    widgets::form_row();
    widgets::grid_label(label);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    double edited = value;
    bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &edited, speed, &range.min,
                                     &range.max, format, ImGuiSliderFlags_AlwaysClamp);
    // Reads the item submitted last, so nothing may be drawn between the field and this call.
    RowResponse response = widgets::last_item_response(changed && edited != value);
    // A held field reports each frame even when its value rests. Without that, pausing in the
    // middle of a drag would let close_piece_edit split it into several undo steps.
    if (response.changed || response.active || response.stopped)
        events.push_back({row, edited, response});
}

void scenery_piece_rows(const Scenery &piece, std::vector<RowEvent> &events) {
    if (!widgets::begin_form_grid("scenery_piece"))
        return;
    number_row("Size", "##size", Row::Size, piece.size, size_range, 0.01f, "× %.2f", events);
    // the field works in degrees; the stored radians change only when the user changes it
    number_row("Turn", "##turn", Row::Turn, turn_degrees(piece.angle), turn_range, 1.0f, "%.0f°",
               events);
    widgets::end_form_grid();
}

void scenery_piece_card(const Scenery &piece, std::vector<RowEvent> &events) {
    gap(4);
    widgets::section_title(std::uint8_t(IconKind::Tree), "Selected piece");
    gap(2);
    piece_kind_choice(piece.kind, events);
    gap(4);
    scenery_piece_rows(piece, events);
    if (widgets::icon_text_button("delete_piece", IconKind::Bin, "Delete",
                                  widgets::ButtonStyle::danger()))
        events.push_back(clicked(Row::Delete, 0));
    hover_text("Del");
}

void selected_piece_panel(const viewport2d::SceneryToolState &s, const velbase::MapDoc &doc,
                          std::vector<RowEvent> &events) {
    if (!s.picked) {
        widgets::hint_label("Click a tree, bush or rock in the plan view.");
        return;
    }
    // Guards the lookup below; a pick past the end draws nothing.
    if (*s.picked >= doc.scenery.size())
        return;
    scenery_piece_card(doc.scenery[*s.picked], events);
}

void scenery_brush_card(const viewport2d::SceneryToolState &s, const velbase::MapDoc &doc,
                        std::vector<RowEvent> &events) {
    // The choice row works on a copy. The rest of the card still draws for the old mode, and the
    // event switches it afterwards.
    std::uint8_t mode = std::uint8_t(s.mode);
    if (widgets::choice_row<std::uint8_t>("scenery_mode", mode_options, mode))
        events.push_back(clicked(Row::Mode, mode));
    widgets::hint_label(mode_hint(s.mode));
    if (s.mode == SceneryMode::Pick) {
        selected_piece_panel(s, doc, events);
    } else {
        gap(4);
        widgets::section_title(std::uint8_t(IconKind::Tree), "What to scatter");
        gap(2);
        scenery_kind_toggles(s.brush.kinds, events);
        if (s.brush.kinds.empty())
            widgets::notice_text(widgets::accent::warning, "Pick at least one kind to paint.");
        gap(4);
        widgets::section_title(std::uint8_t(IconKind::Terrain), "Brush");
        gap(2);
        scenery_brush_rows(s, events);
        if (s.mode == SceneryMode::Paint) {
            widgets::hint_label("Nothing is put on roads, under buildings or in water, or on top "
                                "of what is already there.");
        } else {
            bool only = s.erase_chosen_only;
            if (ImGui::Checkbox("Only the kinds chosen above", &only))
                events.push_back(clicked(Row::EraseOnlyChosen, only ? 1 : 0));
        }
    }
    // Offered in all three modes, as long as there is something to remove.
    if (!doc.scenery.empty()) {
        gap(6);
        if (widgets::icon_text_button("remove_all_scenery", IconKind::Bin, "Remove all scenery",
                                      widgets::ButtonStyle::danger()))
            events.push_back(clicked(Row::RemoveAll, 0));
        hover_text("One undo step brings it back");
    }
}

} // namespace

bool scenery_panel(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor) {
    // Settled before drawing, so that a pick left stale by an undo is already gone when the card
    // chooses between the hint and the piece's rows.
    settle_pick(plan, editor);
    std::vector<RowEvent> events;
    // the rows read the state as it stands; their events change it after the card
    widgets::card(accent, title, subtitle,
                  [&] { scenery_brush_card(plan.scenery, editor.doc, events); });
    return scenery_panel_frame(plan, editor, events);
}

} // namespace velmark::scenery_panel
