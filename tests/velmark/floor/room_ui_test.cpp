// The room and wall-opening sections driven by row events: naming a room, its records, the
// ready names, clearing; and a door, window or gap changed in kind, size and place within its
// wall and under the ceiling.
#include "velmark/floor/room_ui.h"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tests/velmark/floor/section_rig.h"

namespace velmark::floor_panel {
namespace {

using velbase::Building;
using velbase::FloorFinish;
using velbase::Opening;
using velbase::OpeningKind;
using velbase::RoomInfo;
using velbase::Vec2;
using velmark_test::FloorRig;
using velmark_test::InteriorState;
using velmark_test::three_storey_house;

// NaN compares false with every limit, so a range check alone may not catch it; the rows must drop
// it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The undo steps expected after a finished edit and after one that altered nothing.
const std::vector<std::string> change{"Change"}, none{};

// [SECTION] Rooms

RoomEvent typing(const std::string &name) {
    // The flags say that the text changed and the field is still held, with the edit not yet
    // finished. The name reaches the document, but no undo step may appear.
    return {RoomRow::Name, name, 0, {true, true, false}, {}};
}
// Nothing changed in this frame, but the edit ends. This is when the step for the earlier typing
// frames is recorded.
RoomEvent leave_field(const std::string &name) {
    return {RoomRow::Name, name, 0, {false, false, true}, {}};
}
// A click begins and ends its edit in one frame. The number carries the choice for rows that have
// one, such as a finish, and is ignored by rows like Clear.
RoomEvent pick(RoomRow row, double v = 0) {
    return {row, {}, v, clicked_row, {}};
}

// A wall across the ground floor at x = 5 makes two rooms; the left one is selected.
FloorRig room_rig() {
    Building b = three_storey_house();
    b.floors[0].walls = {{{5, 0}, {5, 8}, {}}};
    FloorRig rig(b);
    // A room is selected by a point and not by an index, so the selection holds while records are
    // added, replaced or removed. (2, 4) lies left of the wall at x = 5.
    rig.interior().selected_room = Vec2{2, 4};
    return rig;
}

// One frame of the room section as the panel runs it.
void run(FloorRig &rig, const std::vector<RoomEvent> &events) {
    // The room is looked up again in each frame, so a record made by the previous run is found and
    // edited instead of doubled. Without a room under the point the events go nowhere.
    rig.frame([&](PanelInputs &in) {
        if (std::optional<ShownRoom> room = shown_room(in.building, in.interior))
            room_frame(in, *room, events);
    });
}

TEST(RoomNames, ControlCharactersGoAndLongNamesAreCut) {
    struct Case {
        const char *name;
        std::string typed;
        std::string kept;
    };
    // Each é is two bytes in UTF-8, so 100 of them are 200 bytes. The limit counts characters, and
    // the kept text is therefore 2 * room_name_limit bytes long; a cut by bytes would keep half as
    // many letters and could split one.
    std::string long_accents;
    for (int i = 0; i < 100; ++i)
        long_accents += "é";
    const Case cases[] = {
        {"a plain name", "Kitchen", "Kitchen"},
        {"a tab, a line break and a delete", "Bed\troom\n\x7f", "Bedroom"},
        {"ten thousand letters", std::string(10000, 'a'), std::string(room_name_limit, 'a')},
        {"cut on a character, not a byte", long_accents,
         long_accents.substr(0, 2 * room_name_limit)},
        {"empty", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clean_room_name(c.typed), c.kept) << c.name;
}

// The name is written to the document on every typing frame, but history only sees the edit once
// the field is left. Two typed letters are thus one undo step, and emptying the name later is a
// second.
TEST(RoomSection, TypingANameAndTakingItAwayAreOneStepEach) {
    FloorRig rig = room_rig();
    std::optional<ShownRoom> room = shown_room(rig.house(), rig.interior());
    ASSERT_TRUE(room);
    EXPECT_EQ(room_title(*room), "Room");
    // 5 m by 8 m would be 40 m². The figure is 0.6 less, as much as a strip 7.5 cm wide along the
    // 8 m wall takes, so the area is not measured to the wall's centre line.
    EXPECT_EQ(room_area_text(room->area), "39.4 m² · closed in by walls");
    // Kept from before the edit: the room has no record yet, and this is the point the new record
    // must be given.
    const Vec2 label = room->info.at;

    run(rig, {typing("K")});
    run(rig, {typing("Ki")});
    EXPECT_TRUE(rig.steps().empty());
    // the title follows from the next frame on
    EXPECT_EQ(room_title(*shown_room(rig.house(), rig.interior())), "Ki");
    run(rig, {leave_field("Ki")});
    EXPECT_EQ(rig.steps(), change);
    // One record, not one for each letter: the second typing frame has to replace what the first
    // one wrote.
    EXPECT_EQ(rig.house().floors[0].rooms,
              (std::vector<RoomInfo>{{label, "Ki", FloorFinish::Plain, {}}}));

    // With an empty name, the plain finish and default walls the record says nothing, so it is
    // removed rather than kept empty.
    run(rig, {typing("")});
    run(rig, {leave_field("")});
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Change", "Change"}));
    EXPECT_TRUE(rig.house().floors[0].rooms.empty());
}

// Two records lie in the selected room and one next door. An edit merges the room's records: the
// first gives the point and the unedited values, the others are dropped, and the result goes to
// the end of the list. That is why next_door comes first in the expected lists.
TEST(RoomSection, RowEventsOnTheRoomsRecords) {
    const RoomInfo first{{1, 1}, "Den", FloorFinish::Tile, {}};
    const RoomInfo second{{3, 6}, "Study", FloorFinish::Wood, {}};
    const RoomInfo next_door{{8, 4}, "Hall", FloorFinish::Plain, {}};
    velbase::WallLook two_tone;
    two_tone.style = velbase::WallStyle::TwoTone;
    RoomEvent walls = pick(RoomRow::Walls);
    // The wall look has its own field in the event, since it does not fit the number that other
    // rows use.
    walls.walls = two_tone;
    struct Case {
        const char *name;
        std::vector<RoomEvent> events;
        std::vector<RoomInfo> rooms; // after, from {first, next_door, second}
        std::vector<std::string> steps;
    };
    // Naming the room Kitchen keeps the first record's Tile and loses the Study and its Wood.
    // Finish 9 names no finish, so not even the merge happens and all three records stay in place.
    // In the last case the empty name alone would still leave a Tile record; finish 0 in the same
    // frame makes everything default, the record goes, and both events count as one step.
    const Case cases[] = {
        {"a new name replaces both records by one at the first's point",
         {{RoomRow::Name, "Kitchen", 0, clicked_row, {}}},
         {next_door, {first.at, "Kitchen", FloorFinish::Tile, {}}},
         change},
        {"the finish",
         {pick(RoomRow::Finish, 3)},
         {next_door, {first.at, "Den", FloorFinish::Carpet, {}}},
         change},
        {"the walls", {walls}, {next_door, {first.at, "Den", FloorFinish::Tile, two_tone}}, change},
        {"a finish byte out of range changes nothing",
         {pick(RoomRow::Finish, 9)},
         {first, next_door, second},
         none},
        {"Clear takes the room's records and leaves the room next door",
         {pick(RoomRow::Clear)},
         {next_door},
         {"Clear room"}},
        {"all back to the defaults leaves no record",
         {{RoomRow::Name, "", 0, clicked_row, {}}, pick(RoomRow::Finish, 0)},
         {next_door},
         change},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloorRig rig = room_rig();
        // The neighbour's record sits between the two of this room, so removing a contiguous run,
        // or only the first match, would fail.
        rig.house().floors[0].rooms = {first, next_door, second};
        run(rig, c.events);
        EXPECT_EQ(rig.house().floors[0].rooms, c.rooms);
        EXPECT_EQ(rig.steps(), c.steps);
    }
}

TEST(RoomSection, TheFirstRecordIsShownAndAReadyNameReplacesTheName) {
    FloorRig rig = room_rig();
    rig.house().floors[0].rooms = {{{1, 1}, "Den", FloorFinish::Tile, {}},
                                   {{3, 6}, "Study", FloorFinish::Wood, {}}};
    std::optional<ShownRoom> room = shown_room(rig.house(), rig.interior());
    ASSERT_TRUE(room);
    // The lower index wins when several records lie in one room, and an edit takes the other
    // values from that same record.
    EXPECT_EQ(room->record, 0u);
    EXPECT_EQ(room_title(*room), "Den");
    // A ready name arrives as an ordinary Name event with a click's flags, so it follows the same
    // path as a typed name. The finish stays Tile, and the Study record is merged away.
    run(rig, {{RoomRow::Name, ready_room_names[1], 0, clicked_row, {}}});
    EXPECT_EQ(rig.house().floors[0].rooms,
              (std::vector<RoomInfo>{{{1, 1}, "Living room", FloorFinish::Tile, {}}}));
    EXPECT_EQ(rig.steps(), change);
}

TEST(RoomSection, ATenThousandCharacterNameIsCut) {
    FloorRig rig = room_rig();
    // Changed and finished in the same frame, so the name must be cleaned on the way into the
    // document and not only when it is shown. The line break goes too.
    run(rig, {{RoomRow::Name, std::string(10000, 'x') + "\n", 0, {true, false, true}, {}}});
    ASSERT_EQ(rig.house().floors[0].rooms.size(), 1u);
    EXPECT_EQ(rig.house().floors[0].rooms[0].name, std::string(room_name_limit, 'x'));
}

TEST(RoomSection, HiddenWithoutARoomUnderThePoint) {
    FloorRig rig = room_rig();
    // x = 5 is the wall's own centre line, which belongs to neither room.
    rig.interior().selected_room = Vec2{5, 4}; // inside the wall
    EXPECT_FALSE(shown_room(rig.house(), rig.interior()));
    rig.interior().selected_room = Vec2{20, 4}; // outside the building
    EXPECT_FALSE(shown_room(rig.house(), rig.interior()));
    rig.interior().selected_room.reset();
    EXPECT_FALSE(shown_room(rig.house(), rig.interior()));
    // The point is made valid again first, so that only the storey can be the reason for hiding.
    rig.interior().selected_room = Vec2{2, 4};
    rig.interior().storey = 8; // no such floor
    EXPECT_FALSE(shown_room(rig.house(), rig.interior()));
}

TEST(RoomSection, ClearNeedsARecord) {
    FloorRig rig = room_rig();
    // The rig's rooms carry no records, so there is nothing to clear and no empty undo step may be
    // left behind.
    run(rig, {pick(RoomRow::Clear)});
    EXPECT_TRUE(rig.steps().empty());
}

// [SECTION] Wall openings

OpeningEvent typed(OpeningRow row, double v) {
    // A value entered and confirmed within one frame: changed, no longer held, finished. It is
    // written and recorded at once.
    return {row, v, {true, false, true}};
}
OpeningEvent pick(OpeningRow row, double v = 0) {
    return {row, v, clicked_row};
}

// The numbers are the centre's place along the wall, the width, the height and the sill, in
// metres. This door reaches from 3.525 to 4.475 along its wall.
const Opening door{OpeningKind::Door, 4, 0.95, 2.1, 0};
const Opening window{OpeningKind::Window, 3, 1.2, 1.2, 0.9};

// A door in the wall at x = 5 (8 m long) and a window in the front wall (10 m), on a ground
// floor of the given height.
FloorRig opening_rig(double ground_height, std::uint8_t wall_kind) {
    Building b = three_storey_house();
    b.ground_height = ground_height;
    b.floors[0].walls = {{{5, 0}, {5, 8}, {door}}};
    // The first number is the edge of the outline. The window on edge 0 is deliberately stored
    // second, so an opening's index on its edge differs from its index in this list.
    b.floors[0].outer = {{2, window}, {0, window}};
    FloorRig rig(b);
    // Wall kind 0 means an inner wall and 1 an outer one, followed by the wall and the opening's
    // index on that wall. {1, 0, 0} is therefore edge 0's first window, found at outer[1].
    rig.interior().selected_opening = viewport2d::OpeningRef{wall_kind, 0, 0};
    return rig;
}

// Points into the document, so it is asked for again after each frame: an edit may move or remove
// the opening.
const Opening *selected(FloorRig &rig) {
    velbase::FloorPlan &f = rig.house().floors[0];
    return rig.interior().selected_opening->wall_kind == 1 ? &f.outer[1].opening
                                                           : &f.walls[0].openings[0];
}

TEST(WallOpeningSection, RowEventsWithinTheWallAndUnderTheCeiling) {
    struct Case {
        const char *name;
        double height; // of the storey
        std::uint8_t wall_kind;
        std::vector<OpeningEvent> events;
        Opening after;
    };
    // An opening keeps 5 cm from the wall's ends and the ceiling. On 3 m the window's sill stops
    // at 3 - 0.05 - 1.2 = 1.75 and its height at 3 - 0.05 - 0.9 = 2.05. The 8 m wall allows a
    // width of 7.9. Place is the centre: the door's least is 0.95 / 2 + 0.05 = 0.525, shown to the
    // centimetre as 0.53. With width 3 the window's furthest place is 10 - 1.5 - 0.05 = 8.45; the
    // old width would have let it reach 9.35.
    const Case cases[] = {
        {"a window made a door on a 2 m storey",
         2,
         1,
         {pick(OpeningRow::Kind, 0)},
         {OpeningKind::Door, 3, 1.2, 1.95, 0}},
        {"a door made a window on a 2 m storey stays under the ceiling",
         2,
         0,
         {pick(OpeningRow::Kind, 1)},
         {OpeningKind::Window, 4, 0.95, 1.05, 0.9}},
        {"a door made a window on a 3 m storey",
         3,
         0,
         {pick(OpeningRow::Kind, 1)},
         {OpeningKind::Window, 4, 0.95, 1.2, 0.9}},
        {"a door made a gap",
         3,
         0,
         {pick(OpeningRow::Kind, 2)},
         {OpeningKind::Gap, 4, 0.95, 2.2, 0}},
        {"a sill above the wall's top is kept under the ceiling",
         3,
         1,
         {typed(OpeningRow::Sill, 5)},
         {OpeningKind::Window, 3, 1.2, 1.2, 1.75}},
        {"a sill below the floor is 0",
         3,
         1,
         {typed(OpeningRow::Sill, -1)},
         {OpeningKind::Window, 3, 1.2, 1.2, 0}},
        {"a height through the ceiling",
         3,
         1,
         {typed(OpeningRow::Height, 10)},
         {OpeningKind::Window, 3, 1.2, 2.05, 0.9}},
        {"a width wider than the wall",
         3,
         0,
         {typed(OpeningRow::Width, 50)},
         {OpeningKind::Door, 4, 7.9, 2.1, 0}},
        {"a place before the wall's start",
         3,
         0,
         {typed(OpeningRow::At, 0)},
         {OpeningKind::Door, 0.53, 0.95, 2.1, 0}},
        {"a new width moves the limits of the place in the same frame",
         3,
         1,
         {typed(OpeningRow::Width, 3), typed(OpeningRow::At, 9.9)},
         {OpeningKind::Window, 8.45, 3, 1.2, 0.9}},
        {"a place past the end stays short of it, rounding or not",
         3,
         1,
         {typed(OpeningRow::Width, 1.27), typed(OpeningRow::At, 20)},
         {OpeningKind::Window, 9.315, 1.27, 1.2, 0.9}},
        {"values that are not numbers change nothing",
         3,
         1,
         {typed(OpeningRow::Sill, nan), typed(OpeningRow::Width, nan)},
         window},
        {"the same kind again changes nothing", 3, 1, {pick(OpeningRow::Kind, 1)}, window},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloorRig rig = opening_rig(c.height, c.wall_kind);
        std::optional<ShownOpening> shown = shown_opening(rig.house(), rig.interior());
        ASSERT_TRUE(shown);
        // Copied by value, because the frame changes the opening that selected points at.
        const Opening before = *selected(rig);
        rig.frame([&](PanelInputs &in) { wall_opening_frame(in, *shown, c.events); });
        EXPECT_EQ(*selected(rig), c.after);
        // The expected steps follow from the result: an event that leaves the opening as it was
        // must not fill the history.
        EXPECT_EQ(rig.steps(), c.after == before ? none : change);
        // the other window of the storey, on edge 2, is left alone
        EXPECT_EQ(rig.house().floors[0].outer[0].opening, window);
    }
}

TEST(WallOpeningSection, TheTitleTheSillRowAndTheWall) {
    FloorRig rig = opening_rig(3, 1);
    std::optional<ShownOpening> shown = shown_opening(rig.house(), rig.interior());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->wall_length, 10);
    EXPECT_EQ(shown->storey_height, 3);
    // The title is not simply the kind's name: a Gap is called an Opening.
    EXPECT_EQ(opening_title(shown->opening.kind), "Selected Window");
    EXPECT_EQ(opening_title(OpeningKind::Gap), "Selected Opening");
    // A door stands on the floor, so its sill is always 0 and has no row; a gap may be raised.
    EXPECT_FALSE(shows_sill(OpeningKind::Door));
    EXPECT_TRUE(shows_sill(OpeningKind::Gap));
    EXPECT_EQ(wall_openings(rig.house(), 0, 1, 0), std::vector<Opening>{window});
    EXPECT_EQ(wall_openings(rig.house(), 0, 0, 0), std::vector<Opening>{door});
    // A wall or storey that does not exist gives an empty list, so callers need not check the
    // index first.
    EXPECT_TRUE(wall_openings(rig.house(), 0, 0, 4).empty());
    EXPECT_TRUE(wall_openings(rig.house(), 9, 1, 0).empty());

    // A selection can outlive what it names. Here the first asks for a second window on edge 0,
    // the next for a fourth inner wall, and the last for an edge the house does not have.
    for (viewport2d::OpeningRef stale : {viewport2d::OpeningRef{1, 0, 1}, {0, 3, 0}, {1, 7, 0}}) {
        rig.interior().selected_opening = stale;
        EXPECT_FALSE(shown_opening(rig.house(), rig.interior()));
    }
}

// Editing a placed opening also sets the template of its kind, and does so while the drag is still
// going on. The history waits for the release.
TEST(WallOpeningSection, AWiderDoorIsTheNextDoorsWidth) {
    FloorRig rig = opening_rig(3, 0);
    ShownOpening shown = *shown_opening(rig.house(), rig.interior());
    rig.frame([&](PanelInputs &in) {
        wall_opening_frame(in, shown, {{OpeningRow::Width, 1.3, {true, true, false}}});
    });
    EXPECT_TRUE(rig.steps().empty()); // still dragged
    EXPECT_EQ(rig.interior().opening_templates[0],
              (viewport2d::OpeningTemplate{OpeningKind::Door, 1.3, 2.1, 0}));
    EXPECT_EQ(rig.interior().opening_templates[1].width, 1.2); // the window's stays
    rig.frame([&](PanelInputs &in) {
        // The release carries no change of its own. The step must still appear, because the width
        // was changed in the frame before.
        wall_opening_frame(in, shown, {{OpeningRow::Width, 1.3, {false, false, true}}});
    });
    EXPECT_EQ(rig.steps(), change);
}

TEST(WallOpeningSection, DeleteRemovesTheOpening) {
    FloorRig rig = opening_rig(3, 1);
    ShownOpening shown = *shown_opening(rig.house(), rig.interior());
    rig.frame([&](PanelInputs &in) { wall_opening_frame(in, shown, {pick(OpeningRow::Delete)}); });
    // There were two windows in the list; the one on the other edge has to stay.
    EXPECT_EQ(rig.house().floors[0].outer.size(), 1u);
    EXPECT_EQ(rig.steps(), std::vector<std::string>{"Delete opening"});
}

TEST(WallOpeningSection, DrawnWithoutInputNothingChanges) {
    // a sill above the wall's top and a name too long for the field are shown, not rewritten
    FloorRig rig = opening_rig(3, 1);
    Building b = rig.house();
    // 4 m lies above the whole 3 m storey. Drawing must not pull it back to the limit that a typed
    // sill would get.
    b.floors[0].outer[1].opening.sill = 4;
    // Breaks both rules of clean_room_name, length and control characters, so any cleaning done
    // while drawing would show as a changed document.
    b.floors[0].rooms = {{{2, 4}, std::string(10000, 'n') + "\t", FloorFinish::Wood, {}}};
    // The opening and the room are selected in separate states, so each section is drawn over the
    // same unusual house by itself.
    InteriorState opening;
    opening.selected_opening = viewport2d::OpeningRef{1, 0, 0};
    velmark_test::expect_quiet_passes(b, opening);
    InteriorState room;
    room.selected_room = Vec2{2, 4};
    velmark_test::expect_quiet_passes(b, room);
}

} // namespace
} // namespace velmark::floor_panel
