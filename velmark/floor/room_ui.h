// The room and wall-opening sections of the floor panel: the name, floor finish and wall look of
// the room the user clicked, and the kind, size and place of the selected door, window or gap.
// The rows' events edit them in plain functions; the toolkit layer at the end draws the rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/floor/stairs_ui.h"

namespace velmark::floor_panel {

// [SECTION] Room

inline constexpr std::array<const char *, 8> ready_room_names{
    "Bedroom", "Living room", "Kitchen", "Bathroom", "Hall", "Dining", "Office", "Storage"};
inline constexpr widgets::ChoiceOption<std::uint8_t> floor_finish_options[4] = {
    {"Plain", 0, ""}, {"Wood", 1, ""}, {"Tile", 2, ""}, {"Carpet", 3, ""}};

// Longer names than this are cut: a name labels the room in the plan.
inline constexpr std::size_t room_name_limit = 80; // characters
// The name without control characters (a pasted tab or line break), cut to the limit on a
// character boundary.
std::string clean_room_name(std::string_view name);

// The room under the selected point and what the section shows of it.
struct ShownRoom {
    std::size_t index = 0; // in the storey's `room_polygons`
    double area = 0;
    std::optional<std::size_t> record; // the first record in the room, in the storey's `rooms`
    velbase::RoomInfo info;            // that record, or the defaults at the room's label point
};
// None when no point is selected or no room of the storey holds it.
std::optional<ShownRoom> shown_room(const velbase::Building &b,
                                    const viewport2d::InteriorState &in);
// The record's name, or "Room" for a room without one.
std::string room_title(const ShownRoom &room);
std::string room_area_text(double area);

enum class RoomRow : std::uint8_t {
    Name,   // typed into the field or given by a ready-name button
    Finish, // `value` the finish's byte
    Walls,  // `walls` the edited look
    Clear,  // "Clear name, floor and walls"
};
struct RoomEvent {
    RoomRow row = RoomRow::Name;
    std::string name;
    double value = 0;
    RowResponse response;
    velbase::WallLook walls;
};

// One frame of the section's rows: a changed name, finish or wall look replaces the room's
// records by one (none when all three are the defaults), live; "Clear" is an undo step of its
// own. The name field and the wall editor's fields make the panel busy.
void room_frame(PanelInputs &in, const ShownRoom &room, const std::vector<RoomEvent> &events);

// [SECTION] Wall opening

inline constexpr widgets::ChoiceOption<std::uint8_t> opening_kind_options[3] = {
    {"Door", 0, ""}, {"Window", 1, ""}, {"Opening", 2, ""}};

// The openings of one wall of the storey: for wall kind 1 the outer openings of the edge with
// the key, else those of the interior wall with that index; empty when there is no such wall.
std::vector<velbase::Opening> wall_openings(const velbase::Building &b, std::size_t storey,
                                            std::uint8_t wall_kind, std::uint64_t key);

struct ShownOpening {
    velbase::Opening opening;
    double wall_length = 0;
    double storey_height = 0;
    bool operator==(const ShownOpening &) const = default;
};
// None when the selection names no opening of a wall of the storey.
std::optional<ShownOpening> shown_opening(const velbase::Building &b,
                                          const viewport2d::InteriorState &in);
// "Selected Door", "Selected Window" or "Selected Opening".
std::string opening_title(velbase::OpeningKind kind);
// "Sill" is a row of windows and gaps.
bool shows_sill(velbase::OpeningKind kind);

// The rows' ranges for the values as they stand.
NumberField opening_width_field(double wall_length);
NumberField opening_height_field(double storey_height, double sill);
NumberField opening_sill_field(double storey_height, double height);
NumberField opening_at_field(double wall_length, double width);
// A typed or dragged value of one of those rows, at its 2 decimals but never past the range;
// not a number keeps `shown`.
double opening_value(double value, double shown, NumberField field);
// The opening made another kind: the kind's height and sill, kept under the ceiling; its width
// and place stay.
velbase::Opening opening_as_kind(velbase::Opening opening, velbase::OpeningKind kind,
                                 double storey_height);

enum class OpeningRow : std::uint8_t {
    Kind,   // `value` the kind's byte
    Width,  // metres
    Height, // metres
    Sill,   // metres
    At,     // "From the start", metres
    Delete,
};
struct OpeningEvent {
    OpeningRow row = OpeningRow::Kind;
    double value = 0;
    RowResponse response;
};

// One frame of the section's rows: each value is kept within its row's range as it stands when
// the row is drawn; a changed opening goes live into its wall and sets the sizes of the next
// opening of its kind. "Delete" deletes it.
void wall_opening_frame(PanelInputs &in, const ShownOpening &shown,
                        const std::vector<OpeningEvent> &events);

} // namespace velmark::floor_panel
