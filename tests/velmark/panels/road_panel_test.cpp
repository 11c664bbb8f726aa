// The road, segment and new-roads cards driven by row events, what they show, and the head of
// the cross-section card: the low-place notices with their cache and the ramps note.
#include "velmark/panels/road_panel.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/editor/profile_edit.h"

using namespace velmark;
using namespace velmark::road_panel;
using velbase::SimpleCrossSection;

namespace {

// NaN passes through a plain min/max clamp or comes out of it unpredictably, so the tables below
// use it to show that such input leaves the old value in place instead of being held at either end
// of the range.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The flags tell the row handlers how far an interaction has got. A drag carries a new value and
// keeps the edit open, so any number of drags may follow each other before something ends them.
RowEvent drag(Row row, double v) {
    return {row, v, {true, true, false}};
}
// Ends an open edit without the flag that marks a new value. The tests pass the last dragged value
// again, so value and document agree when the step is made.
RowEvent release(Row row, double v) {
    return {row, v, {false, false, true}};
}
// Changes the value and ends the edit in one event, as a number typed into a field does. One such
// event is enough for a complete step.
RowEvent typed(Row row, double v) {
    return {row, v, {true, false, true}};
}
// A choice such as a kind or a corner style: a new value with neither the drag flag nor the ending
// flag. The tables expect it to be a complete step by itself, and to close a drag that was still
// open.
RowEvent pick(Row row, double v) {
    return {row, v, {true, false, false}};
}

// Keeps the order of the undo steps and drops nothing, so comparing the result with an expected
// list fails on a missing step as well as on an extra one.
std::vector<std::string> labels(const velbase::History &h) {
    std::vector<std::string> out;
    for (const auto &step : h.undo_steps)
        out.push_back(step->label());
    return out;
}

// The strips add up to 2 + 6 + 2 = 10 m, which is where the "10.0 m" texts below come from. The
// profile is replaced as a whole after the road is built, so nothing of the single lane's strips
// remains.
velbase::Polyline three_strip_road(std::uint64_t id) {
    velbase::Polyline r = velbase::lane_road(id, {{0, 50}, {40, 50}});
    r.profile.strips = {{velbase::StripKind::Footpath, 2, 0.15, {}},
                        {velbase::StripKind::LaneBoth, 6, 0, {}},
                        {velbase::StripKind::Footpath, 2, 0.15, {}}};
    return r;
}

// Road 1 has three points and so two segments, 0 and 1. Road 2 is a second single-strip road to be
// changed along with it, and road 3 has several strips, which takes the size rows away.
struct RoadPanelTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;

    // The table tests also call this by hand before each case. It resets the document only, so
    // they must clear the history and the plan state themselves, or an open edit or a step of one
    // case would leak into the next.
    void SetUp() override {
        editor.doc.polylines = {velbase::lane_road(1, {{0, 0}, {30, 0}, {30, 40}}),
                                velbase::lane_road(2, {{0, 30}, {20, 30}}), three_strip_road(3)};
        editor.doc.next_id = 4;
    }
    // An id that is not in the document gives a default section and no failure, so pass only ids
    // that SetUp has put there.
    SimpleCrossSection simple(std::uint64_t id) const {
        for (const velbase::Polyline &r : editor.doc.polylines)
            if (r.id == id)
                return velbase::simple_cross_section(r);
        return {};
    }
};

// What a plain lane road reads as: 3.5 m wide, flat, round corners, not a wall. The cases that
// must change nothing expect exactly this value.
constexpr SimpleCrossSection lane{3.5, 0, velbase::Join::Round, false};

TEST_F(RoadPanelTest, RoadCardRowEvents) {
    // Each case replays its events against fresh roads, then checks both the values left in the
    // document and the undo steps. Checking both matters, because a drag writes to the document
    // live while its step comes only at the end.
    struct Case {
        const char *name;
        std::vector<std::uint64_t> roads;
        std::vector<RowEvent> events;
        SimpleCrossSection first_after;
        std::vector<std::string> steps;
    };
    // Sizes are held in a range and not refused: a width of 0 or -4 becomes 0.1 and 1e9 becomes
    // 100, while a height of -1 becomes 0, which equals the old height and so makes no step. A
    // drag from 3.5 to 6 and back to 3.5 also leaves no step, since old and final values are
    // compared when the edit ends. A corner pick during a drag gives two steps, first the width of
    // 5, then the join.
    const Case cases[] = {
        {"a width drag of many frames is one step",
         {1},
         {drag(Row::Width, 5), drag(Row::Width, 6), drag(Row::Width, 8), release(Row::Width, 8)},
         {8, 0, velbase::Join::Round, false},
         {"Change properties"}},
        {"a width changed and changed back records nothing",
         {1},
         {drag(Row::Width, 6), drag(Row::Width, 3.5), release(Row::Width, 3.5)},
         lane,
         {}},
        {"a height drag",
         {1},
         {drag(Row::Height, 1.5), release(Row::Height, 1.5)},
         {3.5, 1.5, velbase::Join::Round, false},
         {"Change properties"}},
        {"a width typed as 0 is the least width",
         {1},
         {typed(Row::Width, 0)},
         {0.1, 0, velbase::Join::Round, false},
         {"Change properties"}},
        {"a negative width is the least width",
         {1},
         {typed(Row::Width, -4)},
         {0.1, 0, velbase::Join::Round, false},
         {"Change properties"}},
        {"a width of 1e9 is the greatest width",
         {1},
         {typed(Row::Width, 1e9)},
         {100, 0, velbase::Join::Round, false},
         {"Change properties"}},
        {"a width that is not a number changes nothing", {1}, {typed(Row::Width, nan)}, lane, {}},
        {"a negative height is none", {1}, {typed(Row::Height, -1)}, lane, {}},
        {"Wall is the wall preset in one step",
         {1},
         {pick(Row::Kind, 1)},
         {0.4, 3.0, velbase::Join::Miter, true},
         {"Change properties"}},
        {"Wall then Road is two steps",
         {1},
         {pick(Row::Kind, 1), pick(Row::Kind, 0)},
         {7.0, 0.2, velbase::Join::Round, false},
         {"Change properties", "Change properties"}},
        {"corners",
         {1},
         {pick(Row::Corners, 2)},
         {3.5, 0, velbase::Join::Bevel, false},
         {"Change properties"}},
        {"a drag closed by a corner pick is its own step",
         {1},
         {drag(Row::Width, 5), pick(Row::Corners, 1)},
         {5, 0, velbase::Join::Miter, false},
         {"Change properties", "Change properties"}},
        {"two roads change together in one step",
         {1, 2},
         {drag(Row::Width, 4), release(Row::Width, 4)},
         {4, 0, velbase::Join::Round, false},
         {"Change properties"}},
        {"with several strips Wall changes nothing", {1, 3}, {pick(Row::Kind, 1)}, lane, {}},
        {"with several strips the width is no row", {1, 3}, {typed(Row::Width, 9)}, lane, {}},
        {"with several strips the corners still change",
         {1, 3},
         {pick(Row::Corners, 1)},
         {3.5, 0, velbase::Join::Miter, false},
         {"Change properties"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        editor.history = {};
        plan = {};
        // The card view is built again for every event, as it would be for every frame, because
        // the event before may have changed the roads that the view describes.
        for (const RowEvent &e : c.events)
            road_row_event(plan, editor, road_card_view(editor.doc, c.roads, {}), e);
        EXPECT_EQ(simple(1), c.first_after);
        EXPECT_EQ(labels(editor.history), c.steps);
        // Road 2 must end up like road 1 when both are picked. Road 3 is left out, as its three
        // strips are not described by one width and height.
        if (c.roads.size() == 2 && c.roads[1] == 2)
            EXPECT_EQ(simple(2), c.first_after);
    }
}

// The live values 5, 6 and 9 all reach the document, but the step must remember the 3.5 from
// before the first of them. A step built from the last frame alone would undo to 6.
TEST_F(RoadPanelTest, UndoOfAWidthDragRestoresTheValuesFromBeforeIt) {
    for (double w : {5.0, 6.0, 9.0})
        road_row_event(plan, editor, road_card_view(editor.doc, {1}, {}), drag(Row::Width, w));
    // Until this event the edit is still open and there is no step to undo.
    road_row_event(plan, editor, road_card_view(editor.doc, {1}, {}), release(Row::Width, 9));
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_EQ(simple(1), lane);
}

TEST_F(RoadPanelTest, RoadCardView) {
    // Overrides are indexed by segment, and an empty entry means that the segment follows the
    // road. So segment 0 follows and segment 1 has its own style, which gives "1 of 2" below.
    editor.doc.polylines[0].overrides = {std::nullopt, editor.doc.polylines[2].profile};
    RoadCardView one =
        road_card_view(editor.doc, {1}, {"#1 and #2 (1.3 m apart)", "#1 and #5 (0.2 m apart)"});
    EXPECT_EQ(one.merged_notice,
              "Merged by width: #1 and #2 (1.3 m apart), #1 and #5 (0.2 m apart)");
    // Still a single strip although segment 1 now carries three: the road's own profile decides,
    // not those of its segments.
    EXPECT_TRUE(one.single_strip);
    // A single-strip road has an editable width row, so no fixed text is shown in its place.
    EXPECT_EQ(one.width_text, std::nullopt);
    EXPECT_EQ(one.own_segments_notice, "1 of 2 segments have their own style.");
    EXPECT_TRUE(one.segment_hint);

    RoadCardView several = road_card_view(editor.doc, {2, 3}, {});
    EXPECT_EQ(several.merged_notice, std::nullopt);
    // One road with several strips among those picked is enough to take the size rows away, even
    // though road 2 alone would have them.
    EXPECT_FALSE(several.single_strip);
    EXPECT_EQ(several.width_text, "3.5 m"); // the first road's
    EXPECT_EQ(several.own_segments_notice, std::nullopt);
    EXPECT_FALSE(several.segment_hint);

    // The sum of all three strips, 2 + 6 + 2, and not the 6 m of the lane.
    EXPECT_EQ(road_card_view(editor.doc, {3}, {}).width_text, "10.0 m");
    EXPECT_FALSE(road_card_view(editor.doc, {9}, {}).segment_hint); // a missing road

    // Of the two calls only the first finds something to reset, so the history below holds one
    // step and not two.
    reset_all_segments(editor, 1);
    reset_all_segments(editor, 2); // no own styles: nothing
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Reset segments"});
    // The list itself is emptied. Entries without a value left behind would look the same on the
    // card but would make the document differ from one that never had overrides.
    EXPECT_TRUE(editor.doc.polylines[0].overrides.empty());
}

// The same events as for a whole road, but the result must land in the segment's override and
// leave the road's own profile alone.
TEST_F(RoadPanelTest, SegmentCardRowEvents) {
    struct Case {
        const char *name;
        std::uint64_t road;
        std::vector<RowEvent> events;
        std::optional<double> own_width; // of segment 1 afterwards; none: no own style
        std::vector<std::string> steps;
    };
    // A segment changed and changed back ends with no override at all, so it goes on following the
    // road. The height case expects an own width of 3.5: a new override starts from the road's
    // profile, and only the edited value differs.
    const Case cases[] = {
        {"a width drag is one step",
         1,
         {drag(Row::Width, 5), drag(Row::Width, 6), release(Row::Width, 6)},
         6,
         {"Change segment"}},
        {"changed and changed back records nothing",
         1,
         {drag(Row::Width, 5), drag(Row::Width, 3.5), release(Row::Width, 3.5)},
         std::nullopt,
         {}},
        {"a width typed as 1e9 is the greatest width",
         1,
         {typed(Row::Width, 1e9)},
         100,
         {"Change segment"}},
        {"a width typed as 0 is the least width",
         1,
         {typed(Row::Width, 0)},
         0.1,
         {"Change segment"}},
        {"a height keeps the width", 1, {typed(Row::Height, 2)}, 3.5, {"Change segment"}},
        {"several strips have no size rows", 3, {typed(Row::Width, 4)}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        editor.history = {};
        plan = {};
        // Road 3 has two points and so only segment 0. On road 1 the second segment is used, so
        // that an edit landing in the wrong slot is noticed.
        std::size_t index = c.road == 3 ? 0 : 1;
        // The view is dereferenced without a check, so a case must name a road and segment that
        // exist in SetUp's document.
        for (const RowEvent &e : c.events)
            segment_row_event(plan, editor, *segment_card_view(editor.doc, c.road, index), e);
        const velbase::Polyline &r = editor.doc.polylines[c.road == 3 ? 2 : 0];
        // The override list may be shorter than the number of segments, so the index is checked
        // before the entry is read.
        bool own = index < r.overrides.size() && r.overrides[index];
        // Must stop the test when it fails, because the expected width is dereferenced next.
        ASSERT_EQ(own, c.own_width.has_value());
        if (own)
            EXPECT_DOUBLE_EQ(velbase::profile_width(*r.overrides[index]), *c.own_width);
        EXPECT_EQ(labels(editor.history), c.steps);
    }
}

TEST_F(RoadPanelTest, SegmentCardView) {
    // Three points make segments 0 and 1, so index 2 is the first one past the end. A missing road
    // gives no card either.
    EXPECT_EQ(segment_card_view(editor.doc, 1, 2), std::nullopt);
    EXPECT_EQ(segment_card_view(editor.doc, 9, 0), std::nullopt);
    SegmentCardView same = *segment_card_view(editor.doc, 1, 1);
    EXPECT_FALSE(same.own_style);
    EXPECT_EQ(same.note,
              "Same style as the rest of the road. Change a value to give this segment its own.");
    segment_row_event(plan, editor, same, typed(Row::Width, 5));
    SegmentCardView own = *segment_card_view(editor.doc, 1, 1);
    EXPECT_TRUE(own.own_style);
    EXPECT_DOUBLE_EQ(own.shown.width, 5);
    // The road's 3.5 m in the note shows that typing 5 changed the segment only.
    EXPECT_EQ(own.note, "This segment has its own style (the road is 3.5 m wide).");
    EXPECT_EQ(segment_card_view(editor.doc, 3, 0)->width_text, "10.0 m (sum of the strips)");
}

// These events write to plain settings without an editor or a history. The checks run in sequence
// on one object, so each one starts from what the one before has left.
TEST(NewRoadCard, RowEventsWriteTheSettings) {
    viewport2d::NewRoadSettings s;
    new_road_row_event(s, pick(Row::Kind, 1));
    EXPECT_DOUBLE_EQ(s.width, 0.4);
    EXPECT_DOUBLE_EQ(s.height, 3.0);
    EXPECT_EQ(s.join, velbase::Join::Miter);
    EXPECT_TRUE(s.wall);
    new_road_row_event(s, pick(Row::Kind, 0));
    EXPECT_DOUBLE_EQ(s.width, 7.0);
    EXPECT_DOUBLE_EQ(s.height, 0.2);
    EXPECT_EQ(s.join, velbase::Join::Round);
    EXPECT_FALSE(s.wall);
    // The order of the pairs matters: NaN comes right after 1e9 and must keep the 100 stored by
    // it. Moved elsewhere in the list, it would have to expect the width of its new predecessor.
    for (auto [typed_width, kept] :
         {std::pair{0.0, 0.1}, {-3.0, 0.1}, {1e9, 100.0}, {nan, 100.0}, {12.5, 12.5}}) {
        new_road_row_event(s, typed(Row::Width, typed_width));
        EXPECT_DOUBLE_EQ(s.width, kept) << typed_width;
    }
    new_road_row_event(s, typed(Row::Height, 1e9));
    EXPECT_DOUBLE_EQ(s.height, 100);
}

// [SECTION] cross-section head

velbase::geom::LowClearance low(std::uint64_t upper, std::uint64_t upper_seg, std::uint64_t lower,
                                std::uint64_t lower_seg, double room) {
    // The place is fixed at the origin because the notices name only the roads and the room
    // between them.
    return {upper, upper_seg, lower, lower_seg, {0, 0}, room};
}

TEST(ClearanceNotices, OverUnderAndAtMostThree) {
    // Road 7 is the upper road in three records and the lower one in the last, so both wordings
    // are needed. The record with 4.5 m must be dropped, as the limit itself is room enough. It
    // stands before the last record, so it must not use up one of the three notices either.
    const std::vector<velbase::geom::LowClearance> records = {
        low(7, 0, 2, 0, 3.0), low(7, 1, 3, 0, 4.0), low(7, 2, 4, 0, 4.5), low(8, 0, 7, 3, 1.0)};
    EXPECT_EQ(clearance_notices(records, 7, std::nullopt),
              (std::vector<std::string>{
                  "Only 3.0 m of room where this road passes over road #2 (it needs 4.5 m).",
                  "Only 4.0 m of room where this road passes over road #3 (it needs 4.5 m).",
                  "Only 1.0 m of room where this road passes under road #8 (it needs 4.5 m)."}));
    EXPECT_EQ(clearance_notices(records, 2, std::nullopt),
              std::vector<std::string>{
                  "Only 3.0 m of room where this road passes under road #7 (it needs 4.5 m)."});
    // a segment keeps only the places on itself
    EXPECT_EQ(clearance_notices(records, 7, 1).size(), 1u);
    EXPECT_TRUE(clearance_notices(records, 7, 2).empty()); // 4.5 m is room enough
    // Five equal records still give three notices: the list is cut at three, and equal texts are
    // not merged into one.
    std::vector<velbase::geom::LowClearance> five(5, low(7, 0, 2, 0, 2.0));
    EXPECT_EQ(clearance_notices(five, 7, std::nullopt).size(), 3u);
}

// The cache is keyed on the revisions of the roads and of the land, not on the contents of the
// document. Code that writes roads directly must therefore call mark_changed, or it keeps getting
// the old list.
TEST(ClearanceCacheTest, FoundOncePerChangeOfTheRoadsOrTheLand) {
    editor::Editor editor;
    velbase::MapDoc &doc = editor.doc;
    doc.polylines = {velbase::lane_road(1, {{-50, 0}, {50, 0}})};
    ClearanceCache cache;
    // This call fills the cache with an empty list, which the next call must hand back although a
    // bridge has been added by then.
    EXPECT_TRUE(low_clearances(cache, doc, editor.history.revisions).empty());

    velbase::Polyline bridge = velbase::lane_road(2, {{0, -100}, {0, 100}});
    // The two roads cross at (0, 0), and a bridge 4 m up cannot give the 4.5 m that the notices
    // ask for.
    bridge.profile.level = velbase::level::Bridge{4.0};
    doc.polylines.push_back(bridge);
    // written without saying so: the list is the one kept for these revisions
    EXPECT_TRUE(low_clearances(cache, doc, editor.history.revisions).empty());

    velbase::mark_changed(editor.history, velbase::road_parts);
    const auto &found = low_clearances(cache, doc, editor.history.revisions);
    // Stops the test here if the list is empty, because the first record is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].upper_road, 2u);
    EXPECT_EQ(clearance_notices(found, 1, std::nullopt).size(), 1u);

    doc.polylines.pop_back();
    // The bridge is taken away but only the land is marked as changed. The list still has to be
    // found again, which proves that the land's revision is part of the key.
    velbase::mark_changed(editor.history, velbase::land_parts);
    EXPECT_TRUE(low_clearances(cache, doc, editor.history.revisions).empty());
}

TEST(RampsNote, ClimbAndRampLength) {
    velbase::Polyline road = velbase::lane_road(1, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    EXPECT_EQ(ramps_note(road, velbase::level::Ground{}), std::nullopt);
    // Copied from the road's profile so that the middle segment differs from its neighbours only
    // in level.
    velbase::Profile raised = road.profile;
    raised.level = velbase::level::Bridge{5.0};
    road.overrides = {std::nullopt, raised, std::nullopt};
    // The ramp length is the climb divided by the slope: 5 / 0.06 = 83.3, shown as 83 m. The level
    // passed in is Ground, so the 5 m can only come from the middle segment's override.
    EXPECT_EQ(ramps_note(road, velbase::level::Ground{}),
              "The ground next to a bridge or tunnel slopes up to it at 6 %: about 83 m of ramp "
              "for the 5 m it climbs.");
    // the deepest tunnel counts as much as the highest bridge
    road.profile.level = velbase::level::Tunnel{9.0};
    // The override's bridge of 5 m is still there, so the larger distance from the ground is the
    // one used: 9 / 0.06 = 150 m.
    EXPECT_EQ(ramps_note(road, velbase::level::Tunnel{9.0}),
              "The ground next to a bridge or tunnel slopes up to it at 6 %: about 150 m of ramp "
              "for the 9 m it climbs.");
}

TEST(RampsNote, TheCheckboxIsOneStep) {
    editor::Editor editor;
    editor.doc.polylines = {velbase::lane_road(1, {{0, 0}, {10, 0}})};
    // Neither this call nor the next may leave a step: one sets the value that the road already
    // has, the other names a road that is not in the document.
    set_ramps(editor, 1, true);  // already so
    set_ramps(editor, 9, false); // gone
    set_ramps(editor, 1, false);
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Change ramps"});
    EXPECT_FALSE(editor.doc.polylines[0].ramps);
}

TEST_F(RoadPanelTest, LevelPickIsOneStepAndTheOffsetDragAnother) {
    const velbase::ProfileTarget road = velbase::profile_target::Road{velbase::PolyId{1}};
    // A reference into the document, so it shows each edit and undo without being read again. It
    // holds only as long as the list of roads is not reallocated.
    const velbase::Level &level = editor.doc.polylines[0].profile.level;
    pick_level(plan, editor, road, 1);
    EXPECT_EQ(level, velbase::Level(velbase::level::Bridge{6.0}));
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Change cross-section"});
    // Picking the kind that is already chosen must neither record a step nor put a changed offset
    // back to the default.
    pick_level(plan, editor, road, 1); // already a bridge
    for (double up : {7.0, 8.0})
        edit_level_offset(plan, editor, road, up);
    EXPECT_EQ(level, velbase::Level(velbase::level::Bridge{8.0}));
    EXPECT_EQ(editor.history.undo_steps.size(), 1u); // live until the edit closes
    // The offset drag has no release event here, so the edit is closed by hand. Both 7 and 8 go
    // into this one step, and the undo below returns to 6, not 7.
    profile_edit::commit_profile_edit(plan, editor);
    EXPECT_EQ(labels(editor.history),
              (std::vector<std::string>{"Change cross-section", "Change cross-section"}));
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_EQ(level, velbase::Level(velbase::level::Bridge{6.0}));

    // The offset is held between 3 and 60. NaN comes after 0, so it keeps the 3 stored just
    // before. The order of the pairs is part of the expectation.
    for (auto [typed_offset, kept] : {std::pair{1e9, 60.0}, {0.0, 3.0}, {nan, 3.0}}) {
        edit_level_offset(plan, editor, road, typed_offset);
        EXPECT_EQ(level, velbase::Level(velbase::level::Bridge{kept})) << typed_offset;
    }
    // a segment's level is the segment's own step
    profile_edit::commit_profile_edit(plan, editor);
    editor.history = {};
    pick_level(plan, editor, velbase::profile_target::Segment{velbase::PolyId{1}, 1}, -1);
    // Reading with at() throws if the pick did not extend the override list to segment 1, which
    // fails the test instead of reading past the end.
    EXPECT_EQ(editor.doc.polylines[0].overrides.at(1)->level,
              velbase::Level(velbase::level::Tunnel{6.0}));
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Change segment"});
}

// The way back does not keep the offset: a bridge at 2 m maps to 1, and 1 maps to a bridge at the
// default 6 m. Applying a choice that has not changed would therefore lose the height.
TEST(LevelChoice, MapsBothWays) {
    EXPECT_EQ(level_choice(velbase::level::Ground{}), 0);
    EXPECT_EQ(level_choice(velbase::level::Bridge{2}), 1);
    EXPECT_EQ(level_choice(velbase::level::Tunnel{2}), -1);
    EXPECT_EQ(chosen_level(1), velbase::Level(velbase::level::Bridge{6.0}));
    EXPECT_EQ(chosen_level(-1), velbase::Level(velbase::level::Tunnel{6.0}));
    EXPECT_EQ(chosen_level(0), velbase::Level(velbase::level::Ground{}));
}

} // namespace

// The cards in whole passes of the inspector, through a toolkit context without a display.
#include "tests/velmark/headless_gui.h"
#include "tests/velmark/panel_passes.h"
#include "velmark/panels/inspector.h"
#include "velmark/shell/app.h"

namespace {

struct RoadCardsPass : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;

    // Road 1 passes under the bridge at (15, 0), which gives one low place, and meets road 3 end
    // to end at (30, 40), which is the junction picked later. The roads are written directly, so
    // the revisions are marked before the intersections are worked out from the finished document.
    void SetUp() override {
        velbase::Polyline bridge = velbase::lane_road(2, {{15, -20}, {15, 20}});
        bridge.profile.level = velbase::level::Bridge{4.0};
        app.editor.doc.polylines = {velbase::lane_road(1, {{0, 0}, {30, 0}, {30, 40}}), bridge,
                                    velbase::lane_road(3, {{30, 40}, {60, 40}})};
        app.editor.doc.next_id = 4;
        velbase::mark_changed(app.editor.history, velbase::road_parts);
        intersections::update_intersections(app.intersections, app.editor);
    }
    void pass() { velmark_test::inspector_pass(app); }
};

// Each pass draws the inspector for another selection: one road, several, a segment, a junction. A
// card that writes back a rounded or clamped value while it is only being drawn would leave a step
// and fail the last check.
TEST_F(RoadCardsPass, EveryCardDrawsAndRecordsNothing) {
    app.plan.roads = {1};
    pass();
    // the cross-section card found the low places for these revisions
    const velbase::Revisions &now = app.editor.history.revisions;
    // The cache holds the pair of revisions for which its list was found. Equality with the
    // current pair shows that the pass itself filled it.
    EXPECT_EQ(app.clearances.revisions, std::make_pair(now.roads, now.land));
    ASSERT_EQ(app.clearances.records.size(), 1u);
    app.plan.roads = {1, 2};
    pass();
    app.plan.segment = viewport2d::RoadIndex{1, 1};
    pass();
    // Starting from the default state drops the picked roads and the segment, so the junction is
    // the only thing selected in the last pass.
    app.plan = viewport2d::default_plan_state();
    app.plan.junction = velbase::Vec2{30, 40};
    pass();
    // The point must match a junction found in SetUp and stay picked through the pass.
    EXPECT_TRUE(app.plan.junction);
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
}

} // namespace
