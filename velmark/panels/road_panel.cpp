// The road panel's cards. Index: [SECTION] Fields, [SECTION] Road card, [SECTION] Segment card,
// [SECTION] New-roads card, [SECTION] Cross-section head, [SECTION] Toolkit layer.
#include "velmark/panels/road_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/edit/commands.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/kit/pending_edit.h"

namespace velmark::road_panel {

using pending_edit::find_item;
using velbase::SimpleCrossSection;

// [SECTION] Fields

double clamp_field(double value, double shown, FieldRange range) {
    // A NaN compares false with both limits, so std::clamp would hand it on unchanged; it has to
    // be caught first. Infinities need no such case, as they end at a limit.
    if (std::isnan(value))
        return shown;
    // With width_field, a typed 250 becomes 100 and a typed 0 becomes 0.1.
    return std::clamp(value, range.min, range.max);
}

// Any number other than 1 gives the road values, so an unknown kind can't fail here.
SimpleCrossSection kind_preset(std::uint8_t kind) {
    return kind == 1 ? SimpleCrossSection{0.4, 3.0, velbase::Join::Miter, true}
                     : SimpleCrossSection{7.0, 0.2, velbase::Join::Round, false};
}

// [SECTION] Road card

namespace {

// The separator goes in only once `out` has text, so there is none in front of the first part and
// none at the end: "A" and "B" with ", " give "A, B".
std::string joined(const std::vector<std::string> &parts, const char *between) {
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : between) + p;
    return out;
}

// A slot in `overrides` may exist and still be empty, so the size of the list is not the number of
// segments with their own style; only the filled slots count.
std::size_t own_segment_count(const velbase::Polyline &r) {
    return std::size_t(std::count_if(r.overrides.begin(), r.overrides.end(),
                                     [](const auto &o) { return o.has_value(); }));
}

} // namespace

RoadCardView road_card_view(const velbase::MapDoc &doc, const std::vector<std::uint64_t> &roads,
                            const std::vector<std::string> &overlap_labels) {
    RoadCardView v;
    v.roads = roads;
    // Without a selection, or when the first id no longer exists, `v.first` keeps its default
    // values.
    const velbase::Polyline *first = roads.empty() ? nullptr : find_item(doc.polylines, roads[0]);
    if (first)
        v.first = velbase::simple_cross_section(*first);
    // Starts true and is only ever cleared, so one selected road with several strips is enough to
    // close the simple rows for the whole selection. If none of the ids is found it stays true.
    v.single_strip = true;
    std::size_t existing = 0;
    const velbase::Polyline *only = nullptr;
    // Ids that are no longer in the document are skipped. `only` ends as the last road found,
    // which is the sole one just when `existing` is 1.
    for (std::uint64_t id : roads)
        if (const velbase::Polyline *r = find_item(doc.polylines, id)) {
            ++existing;
            only = r;
            v.single_strip &= r->profile.strips.size() == 1;
        }
    if (!overlap_labels.empty())
        v.merged_notice = "Merged by width: " + joined(overlap_labels, ", ");
    // The text shows the first road's width, even when a later road in the selection is the one
    // with several strips.
    if (!v.single_strip)
        v.width_text = fmt::format("{:.1f} m", v.first.width);
    // Both counts are needed: the first rules out a larger selection of which one road is left,
    // the second proves that `only` is not null.
    if (roads.size() == 1 && existing == 1) {
        // No notice, and so no reset button, when no segment has its own style. With two filled
        // slots on a road of five segments it reads "2 of 5 segments have their own style."
        if (std::size_t own = own_segment_count(*only))
            v.own_segments_notice = fmt::format("{} of {} segments have their own style.", own,
                                                velbase::segment_count(*only));
        v.segment_hint = true;
    }
    return v;
}

// The view must be the one the rows were drawn from: it names the roads to edit, says whether
// simple values apply, and holds the numbers to fall back on. The values of Kind and Corners
// arrive as doubles and are cast back to option numbers.
void road_row_event(PlanState &plan, Editor &editor, const RoadCardView &view,
                    const RowEvent &event) {
    switch (event.row) {
    case Row::Kind:
        // with several strips the kind is set strip by strip
        if (view.single_strip)
            pending_edit::edit_road_kind(plan, editor, view.roads, std::uint8_t(event.value));
        break;
    // The response is handed on with the value, because the live edit needs to know when the
    // interaction goes on and when it stops. Frames without a new value come through here too.
    case Row::Width:
        if (view.single_strip)
            pending_edit::edit_road_width(plan, editor, view.roads, event.response,
                                          clamp_field(event.value, view.first.width, width_field));
        break;
    case Row::Height:
        if (view.single_strip)
            pending_edit::edit_road_height(
                plan, editor, view.roads, event.response,
                clamp_field(event.value, view.first.height, height_field));
        break;
    // Not tied to a single strip as the other rows are: the join belongs to the road, not to its
    // strips.
    case Row::Corners:
        pending_edit::edit_road_corners(plan, editor, view.roads, std::uint8_t(event.value));
        break;
    }
}

// The command is built from the document as it stands and applied to that same document, so
// nothing may change the road between the two.
void reset_all_segments(Editor &editor, std::uint64_t road) {
    velbase::apply_and_push(editor.history, velbase::reset_segments_command(editor.doc, road),
                            editor.doc);
}

// [SECTION] Segment card

std::optional<SegmentCardView> segment_card_view(const velbase::MapDoc &doc, std::uint64_t road,
                                                 std::size_t index) {
    const velbase::Polyline *r = find_item(doc.polylines, road);
    // A selected segment can outlive its road or a change in the number of points, so both cases
    // are normal and give no view.
    if (!r || index >= velbase::segment_count(*r))
        return std::nullopt;
    SegmentCardView v;
    v.road = road;
    v.index = index;
    // The segment's own profile if it has one, else the road's; the values below therefore
    // describe what this segment really looks like.
    const velbase::Profile &profile = velbase::effective_profile(*r, index);
    v.shown.width = velbase::profile_width(profile);
    // One height has to stand for all the strips, so the highest one is shown, while the width
    // above is their total.
    for (const velbase::Strip &s : profile.strips)
        v.shown.height = std::max(v.shown.height, s.height);
    v.shown.join = r->join;
    // std::all_of is true for an empty range, so without the first test a profile with no strips
    // would count as a wall.
    v.shown.solid = !profile.strips.empty() &&
                    std::all_of(profile.strips.begin(), profile.strips.end(),
                                [](const auto &s) { return s.kind == velbase::StripKind::Solid; });
    v.single_strip = profile.strips.size() == 1;
    // `overrides` may be shorter than the number of segments; an index past its end means the
    // segment follows the road.
    v.own_style = index < r->overrides.size() && r->overrides[index].has_value();
    // Taken from the road's profile, not the effective one, so that the note can compare the two:
    // a 9 m segment may sit on a road 7 m wide.
    v.road_width = velbase::profile_width(r->profile);
    if (!v.single_strip)
        v.width_text = fmt::format("{:.1f} m (sum of the strips)", v.shown.width);
    v.note = v.own_style
                 ? fmt::format("This segment has its own style (the road is {:.1f} m wide).",
                               v.road_width)
                 : "Same style as the rest of the road. Change a value to give this segment its "
                   "own.";
    return v;
}

void segment_row_event(PlanState &plan, Editor &editor, const SegmentCardView &view,
                       const RowEvent &event) {
    // With several strips, one width or height can't be shared out among them, so the event is
    // dropped.
    if (!view.single_strip)
        return;
    // The edit receives a whole cross-section. Starting from the shown values and replacing one
    // keeps the rest of the segment as it looks now, even if it had no style of its own before.
    SimpleCrossSection shown = view.shown;
    if (event.row == Row::Width) {
        shown.width = clamp_field(event.value, view.shown.width, width_field);
        pending_edit::edit_segment_width(plan, editor, view.road, view.index, event.response,
                                         shown);
    } else if (event.row == Row::Height) {
        shown.height = clamp_field(event.value, view.shown.height, height_field);
        pending_edit::edit_segment_height(plan, editor, view.road, view.index, event.response,
                                          shown);
    }
}

// [SECTION] New-roads card

void new_road_row_event(viewport2d::NewRoadSettings &settings, const RowEvent &event) {
    switch (event.row) {
    case Row::Kind: {
        // A kind brings its whole set of values, so a width or height entered before is replaced:
        // choosing Wall at a width of 12 gives 0.4.
        SimpleCrossSection preset = kind_preset(std::uint8_t(event.value));
        settings.width = preset.width;
        settings.height = preset.height;
        settings.join = preset.join;
        settings.wall = preset.solid;
        break;
    }
    case Row::Width:
        // The current setting is itself the fallback, so a value that is not a number leaves it
        // unchanged.
        settings.width = clamp_field(event.value, settings.width, width_field);
        break;
    case Row::Height:
        settings.height = clamp_field(event.value, settings.height, height_field);
        break;
    case Row::Corners:
        break; // the new-roads card has no corners row
    }
}

// [SECTION] Cross-section head

std::int32_t level_choice(const velbase::Level &level) {
    if (std::holds_alternative<velbase::level::Bridge>(level))
        return 1;
    if (std::holds_alternative<velbase::level::Tunnel>(level))
        return -1;
    return 0;
}

// Only the sign of the choice counts. This is the inverse of level_choice for 1, 0 and -1, and the
// two must keep the same numbers as level_options.
velbase::Level chosen_level(std::int32_t choice) {
    // Must lie within offset_field (3 to 60), or the offset row would start on a value it does not
    // allow.
    constexpr double first_offset = 6.0; // clears a road passing under or over it
    if (choice > 0)
        return velbase::level::Bridge{first_offset};
    if (choice < 0)
        return velbase::level::Tunnel{first_offset};
    return velbase::level::Ground{};
}

const std::vector<velbase::geom::LowClearance> &
low_clearances(ClearanceCache &cache, const velbase::MapDoc &doc,
               const velbase::Revisions &revisions) {
    std::pair<std::uint64_t, std::uint64_t> now{revisions.roads, revisions.land};
    // An empty optional differs from every pair, so the first call always searches. Later calls
    // with the same two revisions return the kept records, which matters because the panel asks in
    // every frame. The cache must serve one document only, since nothing here tells two documents
    // apart.
    if (cache.revisions != now) {
        cache.records = velbase::geom::find_low_clearances(doc);
        // Stored after the records, so a search that throws leaves the old key in place and the
        // next call tries again.
        cache.revisions = now;
    }
    return cache.records;
}

std::vector<std::string> clearance_notices(const std::vector<velbase::geom::LowClearance> &records,
                                           std::uint64_t road, std::optional<std::size_t> segment) {
    constexpr std::size_t most_notices = 3; // more would push the lists off the panel
    std::vector<std::string> out;
    for (const velbase::geom::LowClearance &c : records) {
        // Counts the notices written, not the records looked at, so records of other roads don't
        // use up the limit. The three are the first in record order, not the lowest.
        if (out.size() == most_notices)
            break;
        if (!velbase::geom::is_too_low(c))
            continue;
        // Without a segment every place along the road matches; with one, only the records where
        // that very segment takes part. If the road crosses over itself both tests can hold, and
        // the text then says "over".
        bool upper = c.upper_road == road && (!segment || c.upper_segment == *segment);
        bool lower = c.lower_road == road && (!segment || c.lower_segment == *segment);
        if (!upper && !lower)
            continue;
        // the record's own text starts with "⚠ ", which the notice's icon stands for
        out.push_back(fmt::format(
            "Only {:.1f} m of room where this road passes {} road #{} (it needs {:.1f} m).", c.room,
            upper ? "over" : "under", upper ? c.lower_road : c.upper_road,
            velbase::geom::kRequiredRoom));
    }
    return out;
}

namespace {

// Heights and depths are both plain distances from the ground, so a tunnel gives a positive number
// as well.
double climb_of(const velbase::Level &level) {
    if (auto *b = std::get_if<velbase::level::Bridge>(&level))
        return b->height;
    if (auto *t = std::get_if<velbase::level::Tunnel>(&level))
        return t->depth;
    return 0;
}

} // namespace

std::optional<std::string> ramps_note(const velbase::Polyline &road,
                                      const velbase::Level &working) {
    constexpr double ramp_slope = 0.06;
    // The working copy may be off the ground while the road is not, so it is asked as well as the
    // segments.
    bool raised = level_choice(working) != 0;
    double climb = 0;
    // Goes through the effective profiles, so a single segment with its own bridge is enough for
    // the note. The largest climb decides the length, not the sum.
    for (std::size_t i = 0; i < velbase::segment_count(road); ++i) {
        const velbase::Level &l = velbase::effective_profile(road, i).level;
        raised |= level_choice(l) != 0;
        climb = std::max(climb, climb_of(l));
    }
    if (!raised)
        return std::nullopt;
    // A climb of 6 m at this slope gives 6 / 0.06 = 100 m of ramp.
    return fmt::format("The ground next to a bridge or tunnel slopes up to it at 6 %: about {:.0f} "
                       "m of ramp for the {:.0f} m it climbs.",
                       climb / ramp_slope, climb);
}

void set_ramps(Editor &editor, std::uint64_t road, bool wanted) {
    velbase::apply_and_push(editor.history, velbase::ramps_command(editor.doc, road, wanted),
                            editor.doc);
}

void pick_level(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                std::int32_t choice) {
    std::optional<velbase::Profile> working =
        profile_edit::effective_profile(editor.doc.polylines, target);
    // Picking the level already set must do nothing: it would otherwise put an offset of, say, 9 m
    // back to 6 and add an empty step to the history.
    if (!working || level_choice(working->level) == choice)
        return;
    working->level = chosen_level(choice);
    // Applied at once, unlike the offset below, because a pick is complete in one click.
    profile_edit::apply_profile_edit(plan, editor, target, std::move(*working));
}

void edit_level_offset(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                       double offset) {
    std::optional<velbase::Profile> working =
        profile_edit::effective_profile(editor.doc.polylines, target);
    if (!working)
        return;
    // The present offset is the fallback for a value that is not a number. A typed 1.5 becomes 3,
    // the lower end of offset_field.
    double v = clamp_field(offset, climb_of(working->level), offset_field);
    // Only the number inside the current level is written, so dragging can't turn a bridge into a
    // tunnel.
    if (auto *b = std::get_if<velbase::level::Bridge>(&working->level))
        b->height = v;
    else if (auto *t = std::get_if<velbase::level::Tunnel>(&working->level))
        t->depth = v;
    else
        return; // a road on the ground has no offset
    // Begins an edit instead of applying a finished one: a drag calls this in many frames, and
    // they should end as one step.
    profile_edit::begin_profile_edit(plan, editor, target, std::move(*working));
}

// [SECTION] Toolkit layer

namespace {

void gap(float height) {
    // ImGui puts its item spacing between items by itself, so that part is taken off the requested
    // height. With a spacing of 4, a gap of 6 needs a dummy of 2; smaller gaps stop at 0 instead
    // of going negative.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)));
}

// A dragged-or-typed number; gives its event when it changed or was active or stopped.
std::optional<RowEvent> number_row(const char *id, Row row, double value, FieldRange range,
                                   const char *format) {
    // ImGui writes into this copy; the document changes only when the event is handled.
    double edited = value;
    // A tiny negative width makes ImGui stretch the field to the right edge of its cell.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // AlwaysClamp holds typed numbers to the range too; without it ImGui limits only dragging.
    bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &edited, float(range.speed),
                                     &range.min, &range.max, format, ImGuiSliderFlags_AlwaysClamp);
    // Has to follow the field directly, since it asks about the last item drawn. Comparing with
    // the old value drops edits that end on the same number.
    RowResponse response = widgets::last_item_response(changed && edited != value);
    // An event without a new value still matters: `active` tells the caller that the row is busy,
    // and `stopped` lets a live edit end.
    if (!response.changed && !response.active && !response.stopped)
        return std::nullopt;
    return RowEvent{row, edited, response};
}

template <class T> std::optional<RowEvent> choice_event(Row row, bool changed, T value) {
    if (!changed)
        return std::nullopt;
    // The option number travels as a double, which holds small whole numbers exactly, the tunnel's
    // -1 included.
    return RowEvent{row, double(value), {true, false, false}};
}

// Draws a grid row's label and moves to its value column.
void label_cell(const char *label) {
    widgets::form_row();
    widgets::grid_label(label);
    ImGui::TableSetColumnIndex(1);
}

void value_text(const std::string &text) {
    ImGui::PushStyleColor(ImGuiCol_Text, paint::to_straight(widgets::palette::main_text));
    // Unformatted, so a percent sign in the text is shown as it is.
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

// The rows of the road card as events, in drawing order.
std::vector<RowEvent> road_shape_rows(const RoadCardView &v) {
    std::vector<RowEvent> events;
    auto add = [&](std::optional<RowEvent> e) {
        if (e)
            events.push_back(*e);
    };
    // A grid that did not open must not be ended, so this leaves before end_form_grid.
    if (!widgets::begin_form_grid("road_shape"))
        return events;
    label_cell("Kind");
    std::uint8_t kind = v.first.solid ? 1 : 0;
    add(choice_event(Row::Kind, widgets::two_way_choice("kind", road_kind_options, kind), kind));
    label_cell("Width");
    if (v.width_text)
        value_text(*v.width_text);
    else
        add(number_row("##width", Row::Width, v.first.width, width_field, "%.2f m"));
    // Height goes together with the Width field: with several strips neither has one value to
    // edit.
    if (!v.width_text) {
        label_cell("Height");
        add(number_row("##height", Row::Height, v.first.height, height_field, "%.2f m"));
    }
    label_cell("Corners");
    // The join is passed as its number, so corner_options has to number its choices as the enum
    // does.
    std::uint8_t corners = std::uint8_t(v.first.join);
    add(choice_event(Row::Corners,
                     widgets::choice_row<std::uint8_t>("corners", corner_options, corners),
                     corners));
    widgets::end_form_grid();
    return events;
}

bool any_active(const std::vector<RowEvent> &events) {
    return std::any_of(events.begin(), events.end(),
                       [](const RowEvent &e) { return e.response.active; });
}

} // namespace

bool road_card(const widgets::CardAccent &accent, std::string_view title,
               const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor,
               const std::vector<std::string> &overlap_labels) {
    // The view is built afresh in each frame from the document and the selection, so undo or a
    // deleted road shows here without any notification.
    RoadCardView v =
        road_card_view(editor.doc, std::vector<std::uint64_t>(plan.roads.begin(), plan.roads.end()),
                       overlap_labels);
    bool active = false;
    widgets::card(accent, title, subtitle, [&] {
        if (v.merged_notice)
            widgets::notice_frame(widgets::accent::info, *v.merged_notice);
        std::vector<RowEvent> events = road_shape_rows(v);
        active = any_active(events);
        if (!v.single_strip)
            widgets::hint_label("This road has several strips: set each one's width below.");
        if (v.own_segments_notice) {
            gap(4);
            widgets::notice_frame(widgets::accent::remark, *v.own_segments_notice);
            // roads[0] exists here, because the notice is set only when exactly one road is
            // selected.
            if (widgets::icon_text_button("reset_segments", paint::IconKind::ChevronLeft,
                                          "Reset all segments to this style",
                                          widgets::ButtonStyle::plain()))
                reset_all_segments(editor, v.roads[0]);
        }
        if (v.segment_hint) {
            gap(2);
            widgets::hint_label(
                "Click the road again to pick one segment ( [ and ] step through them ).");
        }
        // The rows are handled after all of them are drawn, so every row of this frame shows
        // values from the same view. An edit appears in the next frame.
        for (const RowEvent &e : events)
            road_row_event(plan, editor, v, e);
    });
    return active;
}

bool segment_style_card(const widgets::CardAccent &accent, std::string_view title,
                        const std::optional<std::string> &subtitle, PlanState &plan,
                        Editor &editor) {
    if (!plan.segment)
        return false;
    // plan.segment holds the road's id first and the index of the segment second.
    std::optional<SegmentCardView> v =
        segment_card_view(editor.doc, plan.segment->first, plan.segment->second);
    if (!v)
        return false;
    bool active = false;
    widgets::card(accent, title, subtitle, [&] {
        // Clearing the selection here doesn't disturb the rest of the card, which draws from `v`
        // and no longer reads plan.segment.
        if (ImGui::Button("< Back to the whole road"))
            plan.segment.reset();
        // Asks about the button, so it must stay ahead of the next item.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Esc");
        gap(4);
        std::vector<RowEvent> events;
        if (widgets::begin_form_grid("segment_size")) {
            label_cell("Width");
            if (v->width_text) {
                value_text(*v->width_text);
            } else {
                if (auto e =
                        number_row("##width", Row::Width, v->shown.width, width_field, "%.2f m"))
                    events.push_back(*e);
                label_cell("Height");
                if (auto e = number_row("##height", Row::Height, v->shown.height, height_field,
                                        "%.2f m"))
                    events.push_back(*e);
            }
            widgets::end_form_grid();
        }
        active = any_active(events);
        gap(4);
        if (v->own_style)
            widgets::notice_frame(widgets::accent::remark, v->note);
        else
            widgets::hint_label(v->note);
        // The events go to the road and index kept in `v`, so a field that stops in the same frame
        // as the click on Back still reaches its segment.
        for (const RowEvent &e : events)
            segment_row_event(plan, editor, *v, e);
    });
    return active;
}

void new_road_card(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle,
                   viewport2d::NewRoadSettings &settings) {
    widgets::card(accent, title, subtitle, [&] {
        std::vector<RowEvent> events;
        if (widgets::begin_form_grid("new_road")) {
            label_cell("Kind");
            std::uint8_t kind = settings.wall ? 1 : 0;
            if (auto e = choice_event(
                    Row::Kind, widgets::two_way_choice("kind", new_road_kind_options, kind), kind))
                events.push_back(*e);
            label_cell("Width");
            if (auto e = number_row("##width", Row::Width, settings.width, width_field, "%.2f m"))
                events.push_back(*e);
            label_cell("Height");
            if (auto e =
                    number_row("##height", Row::Height, settings.height, height_field, "%.2f m"))
                events.push_back(*e);
            widgets::end_form_grid();
        }
        // Settings are written directly, without plan or history, so there is no live edit to keep
        // open and the card has no busy state to return.
        for (const RowEvent &e : events)
            new_road_row_event(settings, e);
    });
}

namespace {

std::uint64_t target_road(const velbase::ProfileTarget &target) {
    // Works for every kind of target as long as each one has a `road`; a new kind without it won't
    // compile.
    return std::visit([](const auto &t) { return t.road.value; }, target);
}

// No segment means that the target is wider than one, and the clearance notices then cover the
// whole road.
std::optional<std::size_t> target_segment(const velbase::ProfileTarget &target) {
    if (auto *s = std::get_if<velbase::profile_target::Segment>(&target))
        return std::size_t(s->segment);
    return std::nullopt;
}

// The level choice and, off the ground, its offset; gives whether the offset was busy.
bool level_offset_row(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                      const velbase::Profile &working) {
    std::int32_t choice = level_choice(working.level);
    // After a pick, `working` still holds the old level, so the offset field is left out for this
    // frame and returns in the next with the new value.
    if (widgets::choice_row<std::int32_t>("level", level_options, choice)) {
        pick_level(plan, editor, target, choice);
        return false;
    }
    if (choice == 0)
        return false;
    ImGui::SameLine();
    // Row::Height only fills the event's field; nothing here reads it, as the event is handled
    // right below. The sign of the choice picks the wording, since the offset itself is positive
    // in both directions.
    std::optional<RowEvent> e = number_row("##offset", Row::Height, climb_of(working.level),
                                           offset_field, choice > 0 ? "%.1f m up" : "%.1f m down");
    // Holding the field without moving it edits nothing, but is still reported as busy below.
    if (e && e->response.changed)
        edit_level_offset(plan, editor, target, e->value);
    return e && e->response.active;
}

} // namespace

bool road_profile_head(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                       ClearanceCache &clearances) {
    std::optional<velbase::Profile> working =
        profile_edit::effective_profile(editor.doc.polylines, target);
    const velbase::Polyline *road = find_item(editor.doc.polylines, target_road(target));
    // The target can point to a road or segment that is gone; nothing is drawn then.
    if (!working || !road)
        return false;
    gap(4);
    widgets::section_title(std::uint8_t(paint::IconKind::Bridge), "Level");
    gap(2);
    // Copied before the row is drawn, so the hint and the ramps note below follow the level at the
    // start of the frame, even if a pick has just changed it.
    velbase::Level level = working->level;
    bool busy = level_offset_row(plan, editor, target, *working);
    if (level_choice(level) != 0)
        widgets::hint_label("Roads at other levels pass over or under this one instead of "
                            "meeting it.");
    for (const std::string &text :
         clearance_notices(low_clearances(clearances, editor.doc, editor.history.revisions),
                           road->id, target_segment(target)))
        widgets::notice_frame(widgets::accent::warning, text);
    // the level pick may have rewritten the road
    road = find_item(editor.doc.polylines, target_road(target));
    // The road is looked up again above and may be missing, in which case there is no note and no
    // checkbox.
    if (auto note = road ? ramps_note(*road, level) : std::nullopt) {
        bool ramps = road->ramps;
        std::uint64_t id = road->id;
        // ImGui flips only the local copy; the document's flag changes through the command, which
        // keeps it undoable.
        if (ImGui::Checkbox("Automatic ramps", &ramps) && ramps != road->ramps)
            set_ramps(editor, id, ramps);
        // The "%s" is needed: the note itself contains "6 %", which would be read as a format if
        // it were passed directly.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", note->c_str());
    }
    return busy;
}


} // namespace velmark::road_panel
