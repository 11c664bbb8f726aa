// The cross-section card: its tables, the frame's flow, the row events, the Add menus and
// presets, and the toolkit layer. Index: [SECTION] Tables, [SECTION] Frame, [SECTION] Rows,
// [SECTION] Add menus and presets, [SECTION] Toolkit layer.
#include "velmark/panels/cross_section_ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/document/query.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/paint/painter.h"

namespace velmark::cross_section_ui {

using velbase::Profile;
using velbase::ProfileTarget;
namespace target_kind = velbase::profile_target;

// [SECTION] Tables

const StripKindEntry &strip_kind_entry(velbase::StripKind kind) {
    // Lanes share the first entry. The table lists only the two-way lane, so the search below
    // would not find a one-way lane's own kind.
    if (velbase::is_lane(kind))
        return strip_kinds[0];
    for (const StripKindEntry &e : strip_kinds)
        if (e.kind == kind)
            return e;
    // A kind with no entry falls back to the first one, so callers can use the returned reference
    // without a check.
    return strip_kinds[0];
}

const EdgeKindEntry &edge_kind_entry(velbase::EdgeKind kind) {
    // The kind's number is the index, so the table must keep the order of the enum. A number past
    // the end gives the last entry: with three entries, 7 becomes index 2, the rail.
    return edge_kinds[std::min<std::size_t>(std::size_t(kind), edge_kinds.size() - 1)];
}

const PropKindEntry &prop_kind_entry(velbase::PropKind kind) {
    // Indexed and clamped like the edge kinds, so this table too must follow its enum's order. A
    // number past the end reads as the bollard.
    return prop_kinds[std::min<std::size_t>(std::size_t(kind), prop_kinds.size() - 1)];
}

// `next` makes repeated clicks a cycle: Forward gives Backward, Backward gives Both, and Both
// gives Forward again. strip_input steps the lane with it, so the hover texts must agree with this
// order.
DirectionLook direction_look(velbase::Dir dir) {
    using velbase::Dir;
    switch (dir) {
    case Dir::Forward:
        return {widgets::IconKind::ChevronRight,
                "One way, along the way you drew (click to change)", Dir::Backward};
    case Dir::Backward:
        return {widgets::IconKind::ChevronLeft,
                "One way, against the way you drew (click to change)", Dir::Both};
    case Dir::Both:
        // Both leaves the switch for the return below, which also answers a value outside the
        // enum.
        break;
    }
    return {widgets::IconKind::Segment, "Two-way (click to make it one way)", Dir::Forward};
}

std::string add_menu_label(velbase::Side side, std::string_view kind_name) {
    std::string lower(kind_name);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return fmt::format("{} {}", side_names[std::size_t(side)], lower);
}

// The drag widget and set_number both take their limits from here, so what a field lets the user
// reach and what the working copy accepts stay the same. Only the inset may go below zero.
NumberRange number_range(NumberField field) {
    switch (field) {
    case NumberField::StripWidth:
        return {"width", 0.1, 50, 0.05};
    case NumberField::StripHeight:
        return {"height", 0, 50, 0.02};
    case NumberField::EdgeHeight:
        return {"height", 0.05, 20, 0.02};
    case NumberField::EdgeThickness:
        return {"thick", 0.02, 5, 0.01};
    case NumberField::PropSpacing:
        return {"every", 1.5, 500, 0.2};
    case NumberField::PropInset:
        break;
    }
    return {"inset", -20, 20, 0.05};
}

// [SECTION] Frame

namespace {

// This is the bound that row_input checks an index against, and the row count that element_list
// draws.
std::size_t list_size(const Profile &p, CrossSectionRow list) {
    switch (list) {
    case CrossSectionRow::Strip:
        return p.strips.size();
    case CrossSectionRow::Edge:
        return p.edges.size();
    case CrossSectionRow::Prop:
        break;
    }
    return p.props.size();
}

} // namespace

std::optional<CardFrame> open_card_frame(const PlanState &plan, const velbase::MapDoc &doc) {
    std::optional<ProfileTarget> target = profile_edit::current_target(plan);
    if (!target)
        return std::nullopt;
    // From here on, the card edits a copy. The document is not touched before close_card_frame
    // hands over the result.
    std::optional<Profile> working = profile_edit::effective_profile(doc.polylines, *target);
    if (!working)
        return std::nullopt;
    CardFrame frame;
    frame.target = *target;
    // The copy has to come before the move on the next line, which empties `*working`. Both
    // members then begin equal, and close_card_frame finds a change by comparing them.
    frame.working = *working;
    frame.start = std::move(*working);
    frame.traffic = doc.traffic;
    // A pick of another target is not taken in. Both picks then stay empty, and closing the frame
    // stores that, which drops the old pick.
    if (plan.cross_section_pick && plan.cross_section_pick->target == *target)
        frame.pick_in = plan.cross_section_pick;
    // Rows are highlighted from pick_in while clicks and moves change pick_out, so a new pick
    // shows from the next frame and one frame never highlights two rows.
    frame.pick_out = frame.pick_in;
    return frame;
}

void close_card_frame(PlanState &plan, Editor &editor, const CardFrame &frame) {
    // The comparison decides whether anything is handed over, so a set apply_now with an unchanged
    // copy, such as re-choosing the same strip kind, starts no edit.
    if (!velbase::profiles_equal(frame.working, frame.start)) {
        // The whole copy goes one way or the other: if a number and a discrete change fall in the
        // same frame, apply_now takes both along.
        if (frame.apply_now)
            profile_edit::apply_profile_edit(plan, editor, frame.target, frame.working);
        else
            profile_edit::begin_profile_edit(plan, editor, frame.target, frame.working);
    }
    // This comes after the hand-over, so the last change is in the edit before it closes. While a
    // width is dragged from 3.50 to 4.00, the changed frames go through begin_profile_edit, and
    // the commit waits for the first frame in which no field is busy.
    if (!frame.busy)
        profile_edit::commit_profile_edit(plan, editor);
    // Stored even when empty, and even when the profile did not change, since a click on a row
    // number changes only the pick.
    plan.cross_section_pick = frame.pick_out;
}

bool is_picked(const CardFrame &frame, CrossSectionRow list, std::size_t index) {
    // The target needs no test here, because open_card_frame lets a pick in only when it belongs
    // to the frame's target.
    return frame.pick_in && frame.pick_in->row == list && frame.pick_in->index == index;
}

// [SECTION] Rows

namespace {

// A typed or dragged value within the field's range; a value that is no number keeps the old.
void set_number(double &value, const row_event::Number &e) {
    // std::clamp compares, and every comparison with NaN is false, so it would pass NaN on into
    // the profile. An infinite value needs no such test, as it is clamped to one end.
    if (std::isnan(e.value))
        return;
    NumberRange r = number_range(e.field);
    // For a strip width, 0 becomes 0.1 and 80 becomes 50.
    value = std::clamp(e.value, r.min, r.max);
}

void strip_kind_chosen(velbase::Strip &s, std::size_t entry) {
    if (entry >= strip_kinds.size())
        return;
    velbase::StripKind kind = strip_kinds[entry].kind;
    // The Lane entry carries the two-way kind. Without this, choosing "Lane" on a one-way lane
    // would turn it two-way.
    if (velbase::is_lane(kind) && velbase::is_lane(s.kind))
        kind = s.kind; // a lane keeps its direction
    bool keeps_height = s.kind == kind || (velbase::is_lane(kind) && velbase::is_lane(s.kind));
    // Only a real change of kind brings the table's height: a footpath made Solid goes to 3.0,
    // while a lane chosen as Lane again keeps a typed height. Width and material stay in either
    // case, so a 3.5 wide lane becomes a 3.5 wide Solid strip.
    if (!keeps_height)
        s.height = strip_kinds[entry].height;
    s.kind = kind;
}

// Where a number field's value lives in its element; null for another element's field.
double *number_of(velbase::Strip &s, NumberField f) {
    // The overload is chosen by the element's type, which lets common_input serve all three lists.
    // The pointer leads into the working copy, so writing through it is the edit.
    return f == NumberField::StripWidth    ? &s.width
           : f == NumberField::StripHeight ? &s.height
                                           : nullptr;
}
double *number_of(velbase::EdgeItem &e, NumberField f) {
    return f == NumberField::EdgeHeight      ? &e.height
           : f == NumberField::EdgeThickness ? &e.thickness
                                             : nullptr;
}
double *number_of(velbase::RoadsideProp &p, NumberField f) {
    return f == NumberField::PropSpacing ? &p.spacing
           : f == NumberField::PropInset ? &p.inset
                                         : nullptr;
}

// A new kind of edge item or prop brings its own sizes.
void take_kind(velbase::EdgeItem &e, const EdgeKindEntry &k) {
    // The side and the material are left as they were; sizes typed for the old kind are replaced.
    e.kind = k.kind;
    e.height = k.height;
    e.thickness = k.thickness;
}
void take_kind(velbase::RoadsideProp &p, const PropKindEntry &k) {
    p.kind = k.kind;
    p.spacing = k.spacing;
    p.inset = k.inset;
}

// The events every element takes alike; gives whether it was one of them.
template <class Item> bool common_input(CardFrame &frame, Item &item, const RowEvent &event) {
    if (const auto *num = std::get_if<row_event::Number>(&event)) {
        if (double *v = number_of(item, num->field)) {
            set_number(*v, *num);
            // Or-ing keeps the flag once any field has set it; a plain assignment would let a
            // later idle field clear it. apply_now is left alone, so a drag stays one live edit
            // over many frames.
            frame.busy |= num->active;
        }
        // A field that belongs to another element type also counts as handled: it changes nothing,
        // and the caller looks no further.
        return true;
    }
    if (const auto *m = std::get_if<row_event::Material>(&event)) {
        // Tested at compile time for each element type. A type without a material member compiles
        // no assignment, and the event is swallowed without effect.
        if constexpr (requires { item.material; }) {
            item.material = m->choice.material;
            frame.apply_now = true;
        }
        return true;
    }
    return false;
}

void strip_input(CardFrame &frame, std::size_t i, const RowEvent &event) {
    velbase::Strip &s = frame.working.strips[i];
    // Rows only ask for moves and removals, so this count, and `i` with it, holds for the whole
    // pass over the list.
    const std::size_t n = frame.working.strips.size();
    if (common_input(frame, s, event))
        return;
    if (const auto *k = std::get_if<row_event::Kind>(&event)) {
        strip_kind_chosen(s, k->entry);
        frame.apply_now = true; // also for the kind it already had
    } else if (std::holds_alternative<row_event::Direction>(event)) {
        // Only a lane has a direction; the event is ignored for other strips, and apply_now stays
        // unset.
        if (!velbase::is_lane(s.kind))
            return;
        s.kind = velbase::lane(direction_look(velbase::lane_dir(s.kind)).next);
        frame.apply_now = true;
    } else if (std::holds_alternative<row_event::MoveLeft>(event)) {
        // The request is only noted, since changing the order now would shift the rows still to
        // come. There is room for one swap and one removal per list, so a later request of the
        // same sort replaces the earlier one.
        if (i > 0)
            frame.swap = {i, i - 1};
    } else if (std::holds_alternative<row_event::MoveRight>(event)) {
        if (i + 1 < n)
            frame.swap = {i, i + 1};
    } else if (std::holds_alternative<row_event::Remove>(event)) {
        // A cross-section keeps at least one strip, so the removal of the only one is not even
        // asked for.
        if (n > 1)
            frame.remove = i;
    }
}

// An edge item or prop: side, kind and removal besides the common events.
template <class Item, class Kinds>
void side_item_input(CardFrame &frame, Item &item, std::size_t i, const RowEvent &event,
                     const Kinds &kinds) {
    if (common_input(frame, item, event))
        return;
    if (const auto *side = std::get_if<row_event::Side>(&event)) {
        // Choosing the side it already has is no change and asks for no step.
        if (side->side != item.side) {
            item.side = side->side;
            frame.apply_now = true;
        }
    } else if (const auto *k = std::get_if<row_event::Kind>(&event)) {
        // Re-choosing the current kind must not reset the sizes: a wall raised to 4.0 stays at 4.0
        // instead of returning to 2.5.
        if (k->entry < kinds.size() && kinds[k->entry].kind != item.kind) {
            take_kind(item, kinds[k->entry]);
            frame.apply_now = true;
        }
    } else if (std::holds_alternative<row_event::Remove>(event)) {
        // Unlike strips, these lists may become empty, so no count is checked.
        frame.remove = i;
    }
}

} // namespace

void begin_list(CardFrame &frame) {
    frame.swap.reset();
    frame.remove.reset();
}

void row_input(CardFrame &frame, CrossSectionRow list, std::size_t index, const RowEvent &event) {
    // Guards the indexing below. Events may also come from run_card_frame's inputs, where nothing
    // ties the index to the current list.
    if (index >= list_size(frame.working, list))
        return;
    if (std::holds_alternative<row_event::Select>(event)) {
        // Selecting leaves the working copy alone, so a click on a number alone causes no profile
        // edit.
        frame.pick_out = CrossSectionPick{frame.target, list, index};
        return;
    }
    switch (list) {
    case CrossSectionRow::Strip:
        strip_input(frame, index, event);
        break;
    case CrossSectionRow::Edge:
        side_item_input(frame, frame.working.edges[index], index, event, edge_kinds);
        break;
    case CrossSectionRow::Prop:
        side_item_input(frame, frame.working.props[index], index, event, prop_kinds);
        break;
    }
}

void end_list(CardFrame &frame, CrossSectionRow list) {
    // Generic because the three lists hold different element types. It runs once the rows are
    // done, when shifting elements can no longer disturb an index in use.
    auto carry_out = [&](auto &items) {
        if (frame.swap) {
            auto [from, to] = *frame.swap;
            if (from < items.size() && to < items.size()) {
                std::swap(items[from], items[to]);
                // The pick stores an index, not the element. It has to be told of the swap, or the
                // highlight would stay at the old place on the neighbour.
                profile_edit::follow_element_change(frame.pick_out, frame.target, list, from, to);
            }
            frame.apply_now = true;
        }
        if (frame.remove) {
            // The pick is adjusted only when something was really removed; the empty last argument
            // stands for an element that has no new place.
            if (profile_edit::remove_profile_element(frame.working, list, *frame.remove))
                profile_edit::follow_element_change(frame.pick_out, frame.target, list,
                                                    *frame.remove, std::nullopt);
            frame.apply_now = true; // also when the last strip was kept
        }
    };
    switch (list) {
    case CrossSectionRow::Strip:
        carry_out(frame.working.strips);
        break;
    case CrossSectionRow::Edge:
        carry_out(frame.working.edges);
        break;
    case CrossSectionRow::Prop:
        carry_out(frame.working.props);
        break;
    }
    // Requests are bare indices without their list. Left set, a strip's removal could be carried
    // out again on another list.
    begin_list(frame);
}

// [SECTION] Add menus and presets

void add_strip(CardFrame &frame, std::size_t entry) {
    if (entry >= strip_kinds.size())
        return;
    const StripKindEntry &e = strip_kinds[entry];
    velbase::Strip s{e.kind, e.width, e.height, std::nullopt};
    auto &strips = frame.working.strips;
    // The table's lane is two-way. With a backward lane followed by a footpath, the search from
    // the end passes the footpath and the new lane runs backward; with no lane present it stays
    // two-way.
    if (velbase::is_lane(s.kind)) {
        // a new lane runs like the last lane there is
        auto last = std::find_if(strips.rbegin(), strips.rend(),
                                 [](const velbase::Strip &x) { return velbase::is_lane(x.kind); });
        if (last != strips.rend())
            s.kind = last->kind;
    }
    strips.push_back(s);
    frame.apply_now = true;
}

void add_edge(CardFrame &frame, velbase::Side side, std::size_t entry) {
    if (entry >= edge_kinds.size())
        return;
    const EdgeKindEntry &e = edge_kinds[entry];
    // The values follow the member order of the edge item; the empty last one means that no
    // material is chosen yet.
    frame.working.edges.push_back({side, e.kind, e.height, e.thickness, std::nullopt});
    frame.apply_now = true;
}

void add_prop(CardFrame &frame, velbase::Side side, std::size_t entry) {
    if (entry >= prop_kinds.size())
        return;
    const PropKindEntry &e = prop_kinds[entry];
    frame.working.props.push_back({side, e.kind, e.spacing, e.inset});
    frame.apply_now = true;
}

Profile preset_profile(std::size_t entry, const Profile &working, velbase::Traffic traffic) {
    using velbase::Dir;
    // the lane nearest the left edge runs with the traffic on that side
    Dir first = traffic == velbase::Traffic::Left ? Dir::Forward : Dir::Backward;
    Profile p;
    switch (entry) {
    case 0: {
        // The single lane takes over the full width of the present strips: 2.0 + 3.5 + 3.5 + 2.0
        // gives one lane of 11.0. The lower limit of 1.0 keeps it usable when the sum is smaller
        // or there are no strips.
        double total = 0;
        for (const velbase::Strip &s : working.strips)
            total += s.width;
        p.strips = {{velbase::StripKind::LaneBoth, std::max(total, 1.0), 0.2, std::nullopt}};
        break;
    }
    case 1:
        p = velbase::street_profile(first);
        break;
    case 2:
    case 3:
        p = velbase::divided_road_profile(first, entry == 2 ? 2 : 3);
        break;
    case 4:
        p = velbase::walled_lane_profile();
        break;
    case 5:
        p = velbase::tree_lined_road_profile();
        break;
    default:
        // An unknown entry gives the working copy back unchanged, level included.
        return working;
    }
    // Set after the switch, because most cases replace the whole profile and would overwrite a
    // level set earlier.
    p.level = working.level;
    return p;
}

void choose_preset(CardFrame &frame, std::size_t entry) {
    if (entry >= preset_names.size())
        return;
    // The old copy is read in full before the assignment replaces it, so it can serve as both
    // source and destination.
    frame.working = preset_profile(entry, frame.working, frame.traffic);
    frame.apply_now = true;
}

bool run_card_frame(PlanState &plan, Editor &editor, std::span<const CardInput> inputs) {
    std::optional<CardFrame> frame = open_card_frame(plan, editor.doc);
    if (!frame)
        return false;
    // Presets go first because they replace the lists; the row indices that follow count in the
    // new profile.
    for (const CardInput &in : inputs)
        if (const auto *p = std::get_if<card_input::Preset>(&in))
            choose_preset(*frame, p->entry);
    for (CrossSectionRow list :
         {CrossSectionRow::Strip, CrossSectionRow::Edge, CrossSectionRow::Prop}) {
        begin_list(*frame);
        for (const CardInput &in : inputs)
            if (const auto *r = std::get_if<card_input::Row>(&in); r && r->list == list)
                row_input(*frame, list, r->index, r->event);
        // Moves and removals are carried out before the Add inputs of the same list, so the row
        // events' indices do not have to reckon with appended elements.
        end_list(*frame, list);
        for (const CardInput &in : inputs) {
            if (const auto *a = std::get_if<card_input::AddStrip>(&in);
                a && list == CrossSectionRow::Strip)
                add_strip(*frame, a->entry);
            if (const auto *a = std::get_if<card_input::AddEdge>(&in);
                a && list == CrossSectionRow::Edge)
                add_edge(*frame, a->side, a->entry);
            if (const auto *a = std::get_if<card_input::AddProp>(&in);
                a && list == CrossSectionRow::Prop)
                add_prop(*frame, a->side, a->entry);
        }
    }
    close_card_frame(plan, editor, *frame);
    return true;
}

// [SECTION] Toolkit layer

namespace {

using widgets::IconKind;

constexpr widgets::Colour menu_text = 0xffa6958b;
// the selection accent at alpha 30 and 150
constexpr widgets::Colour picked_fill = 0x1e1e130d, picked_stroke = 0x96965e41;
constexpr widgets::Colour element_fill = 0xff251d19, element_stroke = 0xff392d28;
constexpr float number_width = 64; // fits "50.00 m"
constexpr float icon_side = 22;

// Vertical space of `px` in all, counting the item spacing after every item.
void gap(float px) {
    // ImGui adds its item spacing after the Dummy, so that part is taken off: with a spacing of 3,
    // gap(4) adds a Dummy of height 1. A `px` below the spacing gives height 0, and the spacing
    // alone remains.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, px - ImGui::GetStyle().ItemSpacing.y)));
}

void hover_text(const char *text) {
    // Disabled items do not count as hovered by default; the flag lets them explain themselves
    // too. The "%s" keeps a percent sign in the text from being read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// One line of items that wraps: the next item goes on this line while it fits.
struct Line {
    float left = 0, right = 0;
    bool first = true;
    // The edges are read from the cursor at construction, so a Line has to be made where its row
    // begins, after the previous row's last item.
    Line()
        : left(ImGui::GetCursorScreenPos().x),
          right(ImGui::GetCursorScreenPos().x + ImGui::CalcItemWidth()) {}
    void next(float width) {
        // The first item must not call SameLine, which would pull it up onto the end of the
        // previous row.
        if (first) {
            first = false;
            ImGui::AlignTextToFramePadding(); // labels sit level with the fields
            return;
        }
        // The item is first put on the current line to learn where it would start. With `right` at
        // 200 and a start at 150, a width of 64 would end at 214, so it moves to a new line at
        // `left`.
        ImGui::SameLine();
        if (ImGui::GetCursorScreenPos().x + width > right) {
            ImGui::NewLine();
            ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
        }
    }
    // Moves to where a group of `width` ends at the right edge.
    void to_right_end(float width) {
        next(width);
        ImVec2 at = ImGui::GetCursorScreenPos();
        // With `right` at 300 and a width of 74, a cursor at 120 jumps to 226. The maximum keeps
        // the group from moving back over items already drawn.
        ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, right - width), at.y));
    }
};

void row(CardFrame &frame, CrossSectionRow list, std::size_t i, const RowEvent &e) {
    row_input(frame, list, i, e);
}

void select_chip(CardFrame &frame, Line &line, CrossSectionRow list, std::size_t i) {
    std::string label = fmt::format("{}", i + 1);
    float w = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    line.next(w);
    // The width is passed because a Selectable of width 0 would take all the room left in the row.
    // Labels count from 1, events from 0.
    if (ImGui::Selectable(label.c_str(), is_picked(frame, list, i), 0, ImVec2(w, 0)))
        row(frame, list, i, row_event::Select{});
    hover_text("Select (highlighted in the plan view)");
}

// A drop-down over names; gives the entry chosen.
template <std::size_t N>
std::optional<std::size_t> drop_down(Line &line, const char *id, float width,
                                     const std::array<const char *, N> &names,
                                     std::string_view shown) {
    line.next(width);
    std::optional<std::size_t> chosen;
    ImGui::SetNextItemWidth(width);
    // BeginCombo needs a terminated string, which a string_view does not promise, so a temporary
    // copy is passed.
    if (ImGui::BeginCombo(id, std::string(shown).c_str())) {
        for (std::size_t k = 0; k < N; ++k)
            if (ImGui::Selectable(names[k], shown == names[k]))
                chosen = k;
        ImGui::EndCombo();
    }
    return chosen;
}

template <class Table> auto names_of(const Table &table) {
    std::array<const char *, std::tuple_size_v<Table>> out{};
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = table[k].name;
    return out;
}

void number(CardFrame &frame, Line &line, CrossSectionRow list, std::size_t i, NumberField f,
            double value) {
    NumberRange r = number_range(f);
    line.next(ImGui::CalcTextSize(r.label).x + number_width + ImGui::GetStyle().ItemSpacing.x);
    widgets::field_label(r.label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(number_width);
    // The widget edits a local copy. The working copy changes only through the event, where
    // set_number checks and clamps the value again.
    double v = value;
    std::string id = fmt::format("##{}", r.label);
    // The "##" id hides the label, which is already drawn beside the field. AlwaysClamp applies
    // the range to typed values as well as dragged ones.
    bool changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &v, float(r.speed), &r.min,
                                     &r.max, "%.2f m", ImGuiSliderFlags_AlwaysClamp);
    // This asks about the last item drawn, so it must directly follow the DragScalar.
    bool active = ImGui::IsItemActive();
    // A field that is held still also sends its event. Without it, busy would stay false in such a
    // frame, and close_card_frame would commit in the middle of the drag.
    if (changed || active)
        row(frame, list, i, row_event::Number{f, v, active});
}

void material_slot(CardFrame &frame, Line &line, const velbase::MapDoc &doc, CrossSectionRow list,
                   std::size_t i, std::optional<velbase::MaterialId> current, velbase::Rgb colour,
                   const char *look) {
    line.next(icon_side);
    material_ui::RoadSlotSalt salt{frame.target, list == CrossSectionRow::Strip ? "strip" : "edge",
                                   i};
    if (auto choice =
            material_ui::material_slot_button_road(salt, doc.materials, current, colour, look))
        row(frame, list, i, row_event::Material{*choice});
}

void strip_rows(CardFrame &frame, const velbase::MapDoc &doc, std::size_t i, std::size_t n) {
    constexpr auto list = CrossSectionRow::Strip;
    // A copy, because the events below change the working strip at once. The rest of the row keeps
    // drawing the state it began with.
    const velbase::Strip s = frame.working.strips[i];
    const StripKindEntry &kind = strip_kind_entry(s.kind);
    Line line;
    select_chip(frame, line, list, i);
    if (auto k = drop_down(line, "##strip_kind", 78, names_of(strip_kinds), kind.name))
        row(frame, list, i, row_event::Kind{*k});
    if (velbase::is_lane(s.kind)) {
        DirectionLook look = direction_look(velbase::lane_dir(s.kind));
        line.next(icon_side);
        if (widgets::icon_button("direction", look.icon, look.hover))
            row(frame, list, i, row_event::Direction{});
    }
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The width must match the three buttons and two gaps drawn next: with a spacing of 4, 3 * 22
    // + 2 * 4 = 74.
    line.to_right_end(3 * icon_side + 2 * spacing);
    // The strips are listed downwards from left to right, so up means left. The conditions on
    // these buttons repeat the bounds that strip_input checks.
    if (widgets::icon_button("left", IconKind::ChevronUp, "Move towards the left", i > 0))
        row(frame, list, i, row_event::MoveLeft{});
    ImGui::SameLine();
    if (widgets::icon_button("right", IconKind::ChevronDown, "Move towards the right", i + 1 < n))
        row(frame, list, i, row_event::MoveRight{});
    ImGui::SameLine();
    if (widgets::icon_button("remove", IconKind::Cross, "Remove this strip", n > 1))
        row(frame, list, i, row_event::Remove{});

    // A second Line starts here, so the values go on a row of their own below the buttons.
    Line values;
    number(frame, values, list, i, NumberField::StripWidth, s.width);
    number(frame, values, list, i, NumberField::StripHeight, s.height);
    material_slot(frame, values, doc, list, i, s.material, kind.colour, kind.look);
}

// The side and kind drop-downs and "Remove" of an edge item or prop.
template <class Table>
void side_kind_row(CardFrame &frame, CrossSectionRow list, std::size_t i, velbase::Side side,
                   const char *kind_name, const Table &kinds, float kind_width) {
    Line line;
    select_chip(frame, line, list, i);
    bool edge = list == CrossSectionRow::Edge;
    // The entry number is cast straight to a Side and back, so side_names must keep the order of
    // that enum.
    if (auto k = drop_down(line, edge ? "##edge_side" : "##prop_side", 56, side_names,
                           side_names[std::size_t(side)]))
        row(frame, list, i, row_event::Side{velbase::Side(*k)});
    if (auto k = drop_down(line, edge ? "##edge_kind" : "##prop_kind", kind_width, names_of(kinds),
                           kind_name))
        row(frame, list, i, row_event::Kind{*k});
    line.to_right_end(icon_side);
    if (widgets::icon_button("remove", IconKind::Cross, "Remove"))
        row(frame, list, i, row_event::Remove{});
}

void edge_rows(CardFrame &frame, const velbase::MapDoc &doc, std::size_t i) {
    constexpr auto list = CrossSectionRow::Edge;
    const velbase::EdgeItem e = frame.working.edges[i];
    const EdgeKindEntry &kind = edge_kind_entry(e.kind);
    side_kind_row(frame, list, i, e.side, kind.name, edge_kinds, 60);
    Line values;
    number(frame, values, list, i, NumberField::EdgeHeight, e.height);
    number(frame, values, list, i, NumberField::EdgeThickness, e.thickness);
    material_slot(frame, values, doc, list, i, e.material, kind.colour, kind.look);
}

void prop_rows(CardFrame &frame, std::size_t i) {
    constexpr auto list = CrossSectionRow::Prop;
    const velbase::RoadsideProp p = frame.working.props[i];
    side_kind_row(frame, list, i, p.side, prop_kind_entry(p.kind).name, prop_kinds, 84);
    Line values;
    number(frame, values, list, i, NumberField::PropSpacing, p.spacing);
    number(frame, values, list, i, NumberField::PropInset, p.inset);
}

// The "+  Add ..." button and its menu; gives the entry chosen.
template <std::size_t N>
std::optional<std::size_t> add_menu(const char *id, const char *name,
                                    const std::array<std::string, N> &entries) {
    std::optional<std::size_t> chosen;
    ImGui::PushStyleColor(ImGuiCol_Text, paint::to_straight(menu_text));
    bool open = ImGui::Button(fmt::format("+  {}##{}", name, id).c_str());
    ImGui::PopStyleColor();
    // OpenPopup and BeginPopup must run under the same ID stack, or the popup would not be found.
    // The click only opens it; a choice comes in this or a later frame while it stays open.
    if (open)
        ImGui::OpenPopup(id);
    if (ImGui::BeginPopup(id)) {
        for (std::size_t k = 0; k < N; ++k)
            if (ImGui::Button(entries[k].c_str(), ImVec2(-FLT_MIN, 0))) {
                chosen = k;
                // A plain button does not close the popup it is in, so this is done by hand.
                ImGui::CloseCurrentPopup();
            }
        ImGui::EndPopup();
    }
    return chosen;
}

// Every kind on the left, then on the right.
template <class Table> std::array<std::string, 2 * std::tuple_size_v<Table>> sided(const Table &t) {
    std::array<std::string, 2 * std::tuple_size_v<Table>> out;
    // The quotient gives the side and the remainder the kind. With three edge kinds, entry 4 is
    // side 1 and kind 1, "Right fence"; cross_section_lists splits the chosen entry the same way.
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = add_menu_label(velbase::Side(k / t.size()), t[k % t.size()].name);
    return out;
}

// Each element of a list in its frame, then the list's requests carried out.
template <class Draw>
void element_list(CardFrame &frame, CrossSectionRow list, std::uint8_t icon, const char *title,
                  const Draw &draw) {
    gap(4);
    widgets::section_title(icon, title);
    gap(2);
    begin_list(frame);
    const std::size_t n = list_size(frame.working, list);
    // Rows of different lists share indices and button names such as "remove". The list's ID and
    // then the row's keep ImGui from mixing them up.
    ImGui::PushID(int(list));
    for (std::size_t i = 0; i < n; ++i) {
        bool picked = is_picked(frame, list, i);
        ImGui::PushID(int(i));
        widgets::frame_block(picked ? picked_fill : element_fill,
                             picked ? picked_stroke : element_stroke, 8, {8, 8, 6, 6},
                             [&] { draw(i, n); });
        ImGui::PopID();
        gap(3);
    }
    ImGui::PopID();
    // Only now may the list change its length or order, since the loop above relies on `n` and on
    // stable indices.
    end_list(frame, list);
}

void start_from_row(CardFrame &frame) {
    Line line;
    line.next(0);
    widgets::grid_label("Start from");
    line.next(140);
    ImGui::SetNextItemWidth(140);
    // The text shown is fixed and no entry is marked, because the card does not remember which
    // preset a profile came from.
    if (ImGui::BeginCombo("##start_from", "Preset…")) {
        for (std::size_t k = 0; k < preset_names.size(); ++k)
            if (ImGui::Selectable(preset_names[k], false))
                choose_preset(frame, k);
        ImGui::EndCombo();
    }
}

} // namespace

void cross_section_lists(CardFrame &frame, const velbase::MapDoc &doc) {
    using CR = CrossSectionRow;
    gap(4);
    widgets::section_title(std::uint8_t(IconKind::Layers), "Shape");
    gap(2);
    start_from_row(frame);

    element_list(frame, CR::Strip, std::uint8_t(IconKind::Road), "Strips",
                 [&](std::size_t i, std::size_t n) { strip_rows(frame, doc, i, n); });
    // The labels come from constant tables, so they are built once and kept for later frames.
    static const auto strip_entries = [] {
        std::array<std::string, strip_kinds.size()> out;
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = strip_kinds[k].name;
        return out;
    }();
    // The menu comes after its list has been drawn, so an added element gets its row in the next
    // frame.
    if (auto k = add_menu("add_strip", "Add a strip", strip_entries))
        add_strip(frame, *k);

    element_list(frame, CR::Edge, std::uint8_t(IconKind::Bricks), "Walls and fences",
                 [&](std::size_t i, std::size_t) { edge_rows(frame, doc, i); });
    static const auto edge_entries = sided(edge_kinds);
    if (auto k = add_menu("add_edge", "Add a wall or fence", edge_entries))
        add_edge(frame, velbase::Side(*k / edge_kinds.size()), *k % edge_kinds.size());

    element_list(frame, CR::Prop, std::uint8_t(IconKind::Lamp), "Lamps, trees, bollards",
                 [&](std::size_t i, std::size_t) { prop_rows(frame, i); });
    static const auto prop_entries = sided(prop_kinds);
    if (auto k = add_menu("add_prop", "Add a lamp, tree or bollard", prop_entries))
        add_prop(frame, velbase::Side(*k / prop_kinds.size()), *k % prop_kinds.size());
}

bool cross_section_section(PlanState &plan, Editor &editor, const widgets::CardAccent &accent,
                           std::string_view title, const std::optional<std::string> &subtitle,
                           const std::function<bool()> &head) {
    // This frame is only a probe, thrown away at once: with no target or no profile, not even an
    // empty card appears.
    if (!open_card_frame(plan, editor.doc))
        return false;
    // Declared outside the card's body, because closing the frame has to wait until that body has
    // finished.
    std::optional<CardFrame> frame;
    bool head_busy = false;
    ImGui::PushID("cross_section");
    widgets::card(accent, title, subtitle, [&] {
        if (head)
            head_busy = head();
        // Taken after the head's rows, which may have changed the level already.
        frame = open_card_frame(plan, editor.doc);
        if (frame)
            cross_section_lists(*frame, editor.doc);
    });
    ImGui::PopID();
    if (!frame) {
        // Without a frame there is no copy to hand over, but a live edit may still be open, so it
        // is closed unless the head's rows are in use.
        if (!head_busy)
            profile_edit::commit_profile_edit(plan, editor);
        return head_busy;
    }
    // A busy row in the head must hold the edit open just like a number field in the lists, so it
    // is added before the frame closes.
    frame->busy = frame->busy || head_busy;
    close_card_frame(plan, editor, *frame);
    return frame->busy;
}

} // namespace velmark::cross_section_ui
