// The room and wall-opening sections. Index: [SECTION] Room, [SECTION] Wall opening,
// [SECTION] Toolkit layer.
#include "velmark/floor/room_ui.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/generate/buildings/rooms.h"
#include "velbase/geometry/plane.h"
#include "velmark/kit/wall_finish_ui.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {

using velbase::Building;
using velbase::Opening;
using velbase::OpeningKind;
using velbase::RoomInfo;
using viewport2d::InteriorState;

// [SECTION] Room

std::string clean_room_name(std::string_view name) {
    // The limit counts characters, not bytes, so a two-byte letter uses up one place.
    std::string out;
    std::size_t characters = 0;
    for (char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        // Control bytes, line breaks and tabs among them, are dropped before the counting and take
        // up no place.
        if (byte < 0x20 || byte == 0x7f)
            continue;
        // In UTF-8 every byte after a character's first has the form 10xxxxxx.
        const bool continues = (byte & 0xc0) == 0x80;
        // Only a first byte is counted and can end the loop, so a multi-byte character is never
        // cut in half. The first byte past the limit stops the copy.
        if (!continues && characters++ == room_name_limit)
            break;
        out.push_back(ch);
    }
    return out;
}

namespace {

// The first room of the list that holds the point.
std::optional<std::size_t> room_holding(const std::vector<velbase::geom::Room> &rooms,
                                        velbase::Vec2 p) {
    // List order decides if more than one polygon holds the point.
    for (std::size_t i = 0; i < rooms.size(); ++i)
        if (velbase::inside_shape_even_odd(rooms[i].polygon, p))
            return i;
    return std::nullopt;
}

// The point `at` is not compared: a record that says nothing but where its room lies counts as
// default.
bool is_default_room(const RoomInfo &r) {
    return r.name.empty() && r.finish == velbase::FloorFinish::Plain &&
           velbase::is_default_wall_look(r.walls);
}

} // namespace

std::optional<ShownRoom> shown_room(const Building &b, const InteriorState &in) {
    // The selection is kept as a point and a storey number, so both are checked against the
    // building as it is now.
    if (!in.selected_room || in.storey >= b.floors.size())
        return std::nullopt;
    // Rooms have no stored identity here. Their polygons are worked out from the building, and the
    // selected point and each record's point are matched by the polygon they fall in.
    const std::vector<velbase::geom::Room> rooms = velbase::geom::room_polygons(b, in.storey);
    const std::optional<std::size_t> index = room_holding(rooms, *in.selected_room);
    if (!index)
        return std::nullopt;
    ShownRoom shown;
    shown.index = *index;
    shown.area = rooms[*index].area;
    // A room without a record starts with its label point, so a first edit already has a place to
    // be stored under.
    shown.info.at = rooms[*index].label;
    const std::vector<RoomInfo> &records = b.floors[in.storey].rooms;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The first record in the room wins. One whose point lies in no room gives an empty index
        // and matches nothing, since `index` holds a value here.
        if (room_holding(rooms, records[r].at) == index) {
            shown.record = r;
            shown.info = records[r];
            break;
        }
    }
    return shown;
}

// A name with nothing left after cleaning falls back to "Room", as a missing record does.
std::string room_title(const ShownRoom &room) {
    std::string name = room.record ? clean_room_name(room.info.name) : std::string();
    return name.empty() ? std::string("Room") : name;
}

std::string room_area_text(double area) {
    return fmt::format("{:.1f} m² · closed in by walls", area);
}

// All events of the frame are gathered into one copy of the record, which then becomes at most one
// live edit. When two events set the same field, the later one wins.
void room_frame(PanelInputs &in, const ShownRoom &room, const std::vector<RoomEvent> &events) {
    RoomInfo edited = room.info;
    bool clear = false;
    for (const RoomEvent &e : events) {
        // Taken before the `changed` test, because a field that is held or focused keeps the panel
        // busy even in frames where its value stays put. The other rows are plain clicks.
        if (e.row == RoomRow::Name || e.row == RoomRow::Walls)
            in.busy |= e.response.active;
        if (!e.response.changed)
            continue;
        switch (e.row) {
        case RoomRow::Name:
            edited.name = clean_room_name(e.name);
            break;
        case RoomRow::Finish:
            // The range is tested on the double before the cast, so an unknown byte never becomes
            // a finish.
            if (e.value >= 0 && e.value < 4)
                edited.finish = velbase::FloorFinish(std::uint8_t(e.value));
            break;
        case RoomRow::Walls:
            edited.walls = e.walls;
            break;
        case RoomRow::Clear:
            clear = true;
            break;
        }
    }
    const std::size_t storey = in.interior.storey;
    // Clearing drops the other edits of the same frame.
    if (clear) {
        if (!room.record)
            return;
        // an open live edit stays its own step, before the clear
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::clear_room_edit(in.editor, "Clear room", in.building.id, storey, room.index);
        return;
    }
    // Setting a value the room already has makes no edit.
    if (edited == room.info)
        return;
    live_edit(in, [&](Building &b) {
        if (storey >= b.floors.size())
            return;
        // The record is replaced, not altered in place: the room's entry is cleared, then the
        // edited one goes to the end of the list.
        indoor_ui::clear_room_info(b.floors[storey].rooms, velbase::geom::room_shapes(b, storey),
                                   room.index);
        // A default room is not stored. Emptying the name of a room with plain floor and default
        // walls therefore leaves no record, and the clear button goes too.
        if (!is_default_room(edited))
            b.floors[storey].rooms.push_back(edited);
    });
}

// [SECTION] Wall opening

std::vector<Opening> wall_openings(const Building &b, std::size_t storey, std::uint8_t wall_kind,
                                   std::uint64_t key) {
    // The meaning of `key` depends on the wall kind: for kind 1 it is an edge of the outer
    // outline, otherwise an index into the storey's walls. A key or storey out of range gives an
    // empty list.
    if (storey >= b.floors.size())
        return {};
    const velbase::FloorPlan &plan = b.floors[storey];
    if (wall_kind == 1)
        return indoor_hits::outer_openings_of_edge(plan.outer, key);
    if (key >= plan.walls.size())
        return {};
    return plan.walls[key].openings;
}

std::optional<ShownOpening> shown_opening(const Building &b, const InteriorState &in) {
    if (!in.selected_opening)
        return std::nullopt;
    const viewport2d::OpeningRef &ref = *in.selected_opening;
    const std::vector<Opening> openings = wall_openings(b, in.storey, ref.wall_kind, ref.wall);
    // The reference is only an index, so it can outlast its opening; then nothing is shown.
    if (ref.opening >= openings.size())
        return std::nullopt;
    // The span supplies the wall length the row limits need. Without a matching span there is no
    // section.
    for (const indoor_hits::WallSpan &span : indoor_hits::storey_wall_spans(b, in.storey))
        if (span.kind == ref.wall_kind && span.key == ref.wall)
            return ShownOpening{openings[ref.opening], span.length,
                                indoor_hits::storey_height_of(b, in.storey)};
    return std::nullopt;
}

std::string opening_title(OpeningKind kind) {
    // A kind past the last label takes label 2 rather than reading beyond the options.
    std::size_t k = std::min<std::size_t>(std::size_t(kind), 2);
    return fmt::format("Selected {}", opening_kind_options[k].label);
}

bool shows_sill(OpeningKind kind) {
    return kind == OpeningKind::Window || kind == OpeningKind::Gap;
}

// A 4 m wall allows 0.3 to 3.9. On a very short wall the upper limit stays at 0.3, since a maximum
// below the minimum would break the clamp.
NumberField opening_width_field(double wall_length) {
    return {0.3, std::max(wall_length - 0.1, 0.3), 0.02, 2};
}

// A 2.7 m storey with the sill at 0.9 allows heights from 0.3 to 1.75.
NumberField opening_height_field(double storey_height, double sill) {
    return {0.3, std::max(storey_height - sill - 0.05, 0.3), 0.02, 2};
}

// The counterpart of the height limit: a height of 1.2 in a 2.7 m storey lets the sill rise to
// 1.45. Each of the two limits depends on the other value.
NumberField opening_sill_field(double storey_height, double height) {
    return {0, std::max(storey_height - height - 0.05, 0.0), 0.02, 2};
}

NumberField opening_at_field(double wall_length, double width) {
    // The position is the opening's middle, so half the width and 0.05 stay free at both ends: a 1
    // m opening in a 4 m wall ranges from 0.55 to 3.45. At the widest, 3.9, both limits meet at
    // 2.0.
    const double least = width / 2 + 0.05;
    return {least, std::max(wall_length - width / 2 - 0.05, least), 0.05, 2};
}

// For example, a limit of 3.237 rounds to 3.24 at two decimals and is brought back to 3.237.
double opening_value(double value, double shown, NumberField field) {
    // the rounding must not carry it past a limit that is not itself round
    return std::clamp(field_value(value, shown, field), field.min, field.max);
}

Opening opening_as_kind(Opening opening, OpeningKind kind, double storey_height) {
    // The starting values serve a door; width and position are kept for every kind. A window in a
    // 2 m storey gets 1.05 instead of 1.2, because 2 - 0.9 - 0.05 is all the room there is.
    double height = 2.1, sill = 0;
    if (kind == OpeningKind::Window) {
        height = 1.2;
        sill = 0.9;
    } else if (kind == OpeningKind::Gap) {
        height = 2.2;
    }
    opening.kind = kind;
    opening.sill = sill;
    // under the ceiling above the sill, as the height row allows it
    opening.height = std::clamp(height, 0.3, opening_height_field(storey_height, sill).max);
    return opening;
}

namespace {

// Limits are taken from `o` as the earlier events left it, so the order of the events matters.
void apply_opening_event(Opening &o, const ShownOpening &shown, const OpeningEvent &e) {
    const double h = shown.storey_height, length = shown.wall_length;
    switch (e.row) {
    case OpeningRow::Kind:
        // Picking the current kind again does nothing, which keeps sizes the user has set.
        if (e.value >= 0 && e.value < 3 && OpeningKind(std::uint8_t(e.value)) != o.kind)
            o = opening_as_kind(o, OpeningKind(std::uint8_t(e.value)), h);
        break;
    case OpeningRow::Width:
        o.width = opening_value(e.value, o.width, opening_width_field(length));
        break;
    case OpeningRow::Height:
        o.height = opening_value(e.value, o.height, opening_height_field(h, o.sill));
        break;
    case OpeningRow::Sill:
        o.sill = opening_value(e.value, o.sill, opening_sill_field(h, o.height));
        break;
    case OpeningRow::At:
        o.at = opening_value(e.value, o.at, opening_at_field(length, o.width));
        break;
    // Removal is left to the caller, which needs the plan and the editor for it.
    case OpeningRow::Delete:
        break;
    }
}

// The pointer leads into the building's own lists, so use it before anything is added to or
// removed from them. Null means the reference no longer fits.
Opening *opening_in(Building &b, std::size_t storey, const viewport2d::OpeningRef &ref) {
    if (storey >= b.floors.size())
        return nullptr;
    velbase::FloorPlan &plan = b.floors[storey];
    if (ref.wall_kind == 1) {
        std::uint64_t n = 0;
        // `ref.opening` counts only the openings on this edge: `n` moves on only when the edge
        // matches, so 1 means the second match. The order must agree with the list `wall_openings`
        // gives, from which the shown opening was read.
        for (velbase::OuterOpening &o : plan.outer)
            if (o.edge == ref.wall && n++ == ref.opening)
                return &o.opening;
        return nullptr;
    }
    if (ref.wall >= plan.walls.size() || ref.opening >= plan.walls[ref.wall].openings.size())
        return nullptr;
    return &plan.walls[ref.wall].openings[ref.opening];
}

} // namespace

void wall_opening_frame(PanelInputs &in, const ShownOpening &shown,
                        const std::vector<OpeningEvent> &events) {
    // Events are replayed on the opening as it was shown, so the result does not depend on what
    // the drawing code did to its own copy.
    Opening edited = shown.opening;
    bool remove = false;
    for (const OpeningEvent &e : events) {
        // Kind and Delete are single clicks and never hold the panel busy.
        if (e.row != OpeningRow::Kind && e.row != OpeningRow::Delete)
            in.busy |= e.response.active;
        if (!e.response.changed)
            continue;
        remove |= e.row == OpeningRow::Delete;
        apply_opening_event(edited, shown, e);
    }
    if (remove) {
        // Any open live edit is closed first, so the deletion is a step of its own. Other changes
        // of the same frame are dropped.
        indoor_ui::commit_building_change(in.plan, in.editor);
        indoor_ui::delete_opening(in.plan, in.editor);
        return;
    }
    if (edited == shown.opening || !in.interior.selected_opening)
        return;
    // The sizes are also noted in the first template of the same kind. The position is left out,
    // as it belongs to this wall.
    edit_interior(in, [&](InteriorState &live) {
        for (viewport2d::OpeningTemplate &t : live.opening_templates) {
            if (t.kind == edited.kind) {
                t.width = edited.width;
                t.height = edited.height;
                t.sill = edited.sill;
                break;
            }
        }
    });
    const std::size_t storey = in.interior.storey;
    const viewport2d::OpeningRef ref = *in.interior.selected_opening;
    live_edit(in, [&](Building &b) {
        // If the opening is not found, the building stays as it was.
        if (Opening *o = opening_in(b, storey, ref))
            *o = edited;
    });
}

// [SECTION] Toolkit layer

namespace {

using widgets::ButtonStyle;
using widgets::IconKind;

// Big enough for a name at the limit in any script.
constexpr std::size_t name_buffer_size = room_name_limit * 4 + 1;

void room_name_field(const RoomInfo &info, std::vector<RoomEvent> &events) {
    std::array<char, name_buffer_size> buffer{};
    // the field shows what fits of a name longer than the limit
    std::string shown = clean_room_name(info.name);
    // The buffer starts as zeros and at most its size less one is copied, so the text always ends
    // in a zero byte.
    std::copy_n(shown.data(), std::min(shown.size(), buffer.size() - 1), buffer.data());
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool edited =
        ImGui::InputTextWithHint("##room_name", "Name this room", buffer.data(), buffer.size());
    // An edit counts as a change only when the text differs from the stored name. Merely showing
    // an overlong name cut short therefore does not rewrite it.
    RowResponse r = widgets::last_item_response(edited && buffer.data() != info.name);
    // Sent without a change too, so that `room_frame` learns the field is active. The text goes
    // out raw and is cleaned there.
    if (r.changed || r.active || r.stopped)
        events.push_back({RoomRow::Name, std::string(buffer.data()), 0, r, {}});
}

// These events come after the name field's, so a click here wins over typing in the same frame.
void room_name_buttons(std::vector<RoomEvent> &events) {
    WrapRow row(4, 4);
    for (const char *name : ready_room_names) {
        row.next(WrapRow::button_width(name));
        if (ImGui::Button(name))
            events.push_back({RoomRow::Name, name, 0, clicked_row, {}});
    }
}

void opening_rows(const Opening &opening, const ShownOpening &shown,
                  std::vector<OpeningEvent> &events) {
    // When the grid does not open, neither the rows nor the closing call may run.
    if (!widgets::begin_form_grid("wall_opening"))
        return;
    // each row's limits follow the values the rows above it left
    Opening o = opening;
    // `value` refers into `o`, so a change moves the limits of the rows below at once, as the
    // replay in `apply_opening_event` will. In a 2.7 m storey, raising the height to 1.75 leaves
    // the sill at most 0.9.
    auto row = [&](const char *label, OpeningRow which, double &value, NumberField field) {
        if (auto r = number_row(label, value, field, "%.2f m")) {
            events.push_back({which, r->value, r->response});
            if (r->response.changed)
                value = opening_value(r->value, value, field);
        }
    };
    row("Width", OpeningRow::Width, o.width, opening_width_field(shown.wall_length));
    row("Height", OpeningRow::Height, o.height, opening_height_field(shown.storey_height, o.sill));
    if (shows_sill(o.kind))
        row("Sill", OpeningRow::Sill, o.sill, opening_sill_field(shown.storey_height, o.height));
    row("From the start", OpeningRow::At, o.at, opening_at_field(shown.wall_length, o.width));
    widgets::end_form_grid();
}

} // namespace

void room_section(PanelInputs &in) {
    std::optional<ShownRoom> room = shown_room(in.building, in.interior);
    if (!room)
        return;
    // Points into `room`, which is not changed before the events are applied at the end.
    const RoomInfo &info = room->info;
    std::vector<RoomEvent> events;
    section_begin(IconKind::Layers, room_title(*room));
    widgets::hint_label_owned(room_area_text(room->area));
    room_name_field(info, events);
    widgets::gap(2);
    room_name_buttons(events);
    widgets::gap(4);
    widgets::grid_label("Floor");
    // The row writes its choice into this copy; the building only changes through the event.
    std::uint8_t finish = std::uint8_t(info.finish);
    if (widgets::choice_row<std::uint8_t>("room_finish", floor_finish_options, finish))
        events.push_back({RoomRow::Finish, {}, double(finish), clicked_row, {}});
    widgets::gap(6);
    widgets::grid_label("Walls round this room");
    velbase::WallLook walls = info.walls;
    bool walls_busy = false;
    bool walls_changed =
        wall_finish_ui::wall_style_choice({"room_walls", in.building.id}, in.editor.doc, walls,
                                          velbase::geom::SurfaceKind::Plaster, true, walls_busy);
    // A busy finish control is reported even without a change, to keep the panel busy.
    if (walls_changed || walls_busy)
        events.push_back({RoomRow::Walls, {}, 0, {walls_changed, walls_busy, false}, walls});
    widgets::hint_label(
        "Seen from inside this room. The other side of each wall belongs to the room next door.");
    widgets::gap(4);
    // The record is tested first, so the button is not drawn when there is nothing to clear.
    if (room->record &&
        widgets::icon_text_button("room_clear", IconKind::Bin, "Clear name, floor and walls",
                                  ButtonStyle::plain()))
        events.push_back({RoomRow::Clear, {}, 0, clicked_row, {}});
    widgets::hint_label("A room is the space the walls close off: draw walls to make or split "
                        "rooms. Doors and gaps do not join rooms.");
    // Applied after the last row, so every row of the frame shows the same state of the building.
    room_frame(in, *room, events);
}

void wall_opening_section(PanelInputs &in) {
    std::optional<ShownOpening> shown = shown_opening(in.building, in.interior);
    if (!shown)
        return;
    std::vector<OpeningEvent> events;
    section_begin(IconKind::Segment, opening_title(shown->opening.kind));
    // Only this copy follows the clicks while drawing; `shown` keeps the old values for
    // `wall_opening_frame` to compare with.
    Opening opening = shown->opening;
    std::uint8_t kind = std::uint8_t(opening.kind);
    if (widgets::choice_row<std::uint8_t>("opening_kind", opening_kind_options, kind)) {
        // The kind goes in ahead of the size rows. The replay then sets the new kind's sizes first
        // and puts typed values on top, not the other way round.
        events.push_back({OpeningRow::Kind, double(kind), clicked_row});
        // the rows below show the kind just picked
        opening = opening_as_kind(opening, OpeningKind(kind), shown->storey_height);
    }
    widgets::gap(4);
    opening_rows(opening, *shown, events);
    if (widgets::icon_text_button("opening_delete", IconKind::Bin, "Delete", ButtonStyle::danger()))
        events.push_back({OpeningRow::Delete, 0, clicked_row});
    widgets::hover_text("Del");
    wall_opening_frame(in, *shown, events);
}

} // namespace velmark::floor_panel
