// The live-edit slots driven by row events: a drag of many frames is one undo step from the
// state before the drag, a value changed and changed back records nothing, taking an edit back
// restores the document without a step, and undo restores the document exactly.
#include "velmark/kit/pending_edit.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "tests/velbase/doc_parts.h"
#include "velbase/history/history.h"
#include "velmark/shell/files.h"

using namespace velmark;
using namespace velmark::pending_edit;
using velbase::MapDoc;
using widgets::RowResponse;

namespace {

// A small map with its history and the plan state that holds the open edit slots. The revision
// numbers are checked against the contents after each undo and redo and once more at the end of
// each test.
struct PendingEditTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;

    void SetUp() override {
        // The assignments below write straight into the document and renumber nothing themselves,
        // so the parts are marked as changed here.
        velbase::mark_changed(editor.history, velbase::all_doc_parts);
        // Road 1 has three points and so two segments, 0 and 1, with its corner at (20, 0), where
        // the junction tests put their style. Road 2 has a single segment.
        editor.doc.polylines = {velbase::lane_road(1, {{0, 0}, {20, 0}, {20, 20}}),
                                velbase::lane_road(2, {{0, 30}, {20, 30}})};
        // a road of two strips, whose width is spread over both
        editor.doc.polylines[1].profile.strips.push_back(
            {velbase::StripKind::Footpath, 2.0, 0.15, {}});
        editor.doc.waters = {velbase::square_lake(5, 50, 50)};
        editor.doc.buildings = {velbase::small_house(6, -40, -40)};
        // Above the highest id used here, 6, so a new object cannot collide with one of these.
        editor.doc.next_id = 10;
    }

    std::size_t steps() const { return editor.history.undo_steps.size(); }
    // Needs at least one recorded step, since the label is dereferenced unchecked; the tests
    // assert the step count first.
    std::string last_label() const { return *velbase::undo_label(editor.history); }
    void undo() {
        velbase::undo_edit(editor.history, editor.doc);
        check_revisions();
    }
    void redo() {
        velbase::redo_edit(editor.history, editor.doc);
        check_revisions();
    }
    void TearDown() override { check_revisions(); }

    // A live write that forgot to renumber its part shows as one number for two contents.
    velbase::RevisionWatch watch;
    // A fault is reported without stopping the test, so the later expectations still run. A test
    // that writes several times calls this between the writes, as a look only sees the state at
    // that moment.
    void check_revisions() {
        if (auto fault = watch.look(editor.history.revisions, editor.doc))
            ADD_FAILURE() << "a write the revisions missed: " << *fault;
    }
};

// A drag: the first frame grabs, the middle ones change and stay active, the last releases.
std::vector<std::pair<RowResponse, double>> drag(std::vector<double> values) {
    // The list must not be empty, because the release repeats its last value. For {4.0, 5.5} the
    // frames are 4.0 and 5.5 as changes, then 5.5 again with only the stop reported, so a release
    // brings no new value.
    std::vector<std::pair<RowResponse, double>> frames;
    for (double v : values)
        frames.push_back({{true, true, false}, v});
    frames.push_back({{false, false, true}, values.back()});
    return frames;
}

TEST_F(PendingEditTest, EachLiveWriteRenumbersThePartItWrites) {
    // Gives the watch the untouched map to compare the later writes with.
    check_revisions();
    // These copies are made once, while the map is untouched. They can serve in two cases each
    // because every case ends by taking its edits back, which makes the copies differ from the map
    // again.
    velbase::Building taller = editor.doc.buildings[0];
    taller.stories = 3;
    velbase::Water deeper = editor.doc.waters[0];
    deeper.depth = 2;
    const RowResponse changed{true, true, false};
    struct Case {
        const char *name;
        std::function<void()> write;
        velbase::DocParts renumbered;
    };
    const Case cases[] = {
        {"a road width", [&] { edit_road_width(plan, editor, {1}, changed, 5); },
         velbase::road_parts},
        {"a segment width",
         [&] {
             // The cross-section handed over is the road's own, so no width differs; a row that
             // reports a change is still expected to renumber the roads.
             edit_segment_width(plan, editor, 1, 0, changed,
                                velbase::simple_cross_section(editor.doc.polylines[0]));
         },
         velbase::road_parts},
        {"a building", [&] { track_building_edit(plan, editor, taller); }, velbase::building_parts},
        {"a water", [&] { track_water_edit(plan, editor, deeper); }, velbase::land_parts},
        {"taking both back",
         [&] {
             track_building_edit(plan, editor, taller);
             track_water_edit(plan, editor, deeper);
             // The two tracked edits have already renumbered both parts, so the comparison after
             // the case would pass even if taking back renumbered nothing. Numbers read in between
             // show that the restoring write gets new ones of its own.
             const velbase::Revisions live = editor.history.revisions;
             take_back_pending_edits(plan, editor);
             EXPECT_NE(editor.history.revisions.buildings, live.buildings);
             EXPECT_NE(editor.history.revisions.land, live.land);
         },
         velbase::building_parts | velbase::land_parts},
    };
    for (const Case &c : cases) {
        const velbase::Revisions before = editor.history.revisions;
        c.write();
        check_revisions();
        EXPECT_EQ(velbase::renumbered_parts(before, editor.history.revisions), c.renumbered)
            << c.name;
        // Leaves the next case the original map and closed slots. After the case that has already
        // taken its edits back, this finds nothing open.
        take_back_pending_edits(plan, editor);
        check_revisions();
    }
}

TEST_F(PendingEditTest, RoadWidthDragIsOneStepFromTheValuesBeforeIt) {
    MapDoc before = editor.doc;
    const std::vector<std::uint64_t> ids = {1, 2, 99}; // 99 does not exist
    // Four changing frames and a release, with both existing roads in one slot. The unknown id
    // must neither stop the others from being written nor add a step.
    for (auto [response, value] : drag({4.0, 5.5, 8.0, 9.0})) {
        edit_road_width(plan, editor, ids, response, value);
        if (response.changed) {
            EXPECT_TRUE(plan.road_props_edit); // open for the whole drag, live in the document
            EXPECT_DOUBLE_EQ(velbase::simple_cross_section(editor.doc.polylines[0]).width, value);
        }
    }
    EXPECT_FALSE(plan.road_props_edit);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change properties");
    // The second road has two strips, so 9.0 is the total over both, not the width of one of them.
    EXPECT_DOUBLE_EQ(velbase::simple_cross_section(editor.doc.polylines[1]).width, 9.0);
    MapDoc after = editor.doc;
    undo();
    EXPECT_EQ(editor.doc, before);
    redo();
    EXPECT_DOUBLE_EQ(velbase::simple_cross_section(editor.doc.polylines[0]).width, 9.0);
    EXPECT_DOUBLE_EQ(velbase::simple_cross_section(editor.doc.polylines[1]).width, 9.0);
}

TEST_F(PendingEditTest, ChangedAndChangedBackRecordsNothing) {
    MapDoc before = editor.doc;
    // The road starts 3.5 wide, so the drag ends where it began. What counts is the state at the
    // release against the state before the first frame, not the values passed on the way.
    for (auto [response, value] : drag({4.0, 0.5, 3.5}))
        edit_road_width(plan, editor, {1}, response, value);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(editor.doc, before);

    // the same with the card closing the slot in a pass without an active row
    edit_road_height(plan, editor, {1}, {true, true, false}, 1.0);
    // Zero is the starting height. Neither frame reports a stop, so the slot is still open here
    // and the explicit commit has to close it and find no difference.
    edit_road_height(plan, editor, {1}, {true, true, false}, 0.0);
    commit_pending_road(plan, editor);
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(plan.road_props_edit);
}

TEST_F(PendingEditTest, TwoDragsAreTwoStepsAndUndoTakesThemBackInTurn) {
    MapDoc start = editor.doc;
    for (auto [response, value] : drag({4.0, 5.0}))
        edit_road_width(plan, editor, {1}, response, value);
    // Taken between the two drags, when the first step is recorded and its slot closed. The first
    // undo must land exactly here, which fails if the height step had started from an older state.
    MapDoc middle = editor.doc;
    for (auto [response, value] : drag({0.5, 1.5}))
        edit_road_height(plan, editor, {1}, response, value);
    ASSERT_EQ(steps(), 2u);
    EXPECT_DOUBLE_EQ(velbase::simple_cross_section(editor.doc.polylines[0]).height, 1.5);
    undo();
    EXPECT_EQ(editor.doc, middle);
    undo();
    EXPECT_EQ(editor.doc, start);
}

TEST_F(PendingEditTest, SegmentDragIsOneChangeSegmentAndUndoEmptiesTheOverrides) {
    MapDoc before = editor.doc;
    velbase::SimpleCrossSection shown{3.5, 0, velbase::Join::Round, false};
    // The row hands over the whole cross-section each time, not just the width. Since the same
    // variable is reused, the height edit below still carries the width of 7.
    for (double w : {4.0, 6.0, 7.0}) {
        shown.width = w;
        edit_segment_width(plan, editor, 1, 1, {true, true, false}, shown);
    }
    ASSERT_TRUE(plan.segment_edit);
    // The slot notes that there was no override, rather than a copy of the road's values; that
    // lets undo bring back an empty override list instead of one that repeats the road.
    EXPECT_FALSE(plan.segment_edit->own); // it had no cross-section of its own
    shown.height = 0.3;
    // Change and stop arrive in the same frame: the height has to be written before the slot is
    // committed. Width and height of one segment share the slot, which is why all four calls make
    // one step.
    edit_segment_height(plan, editor, 1, 1, {true, true, true}, shown);
    EXPECT_FALSE(plan.segment_edit);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change segment");
    // Overrides are indexed by segment, so writing segment 1 makes the list two long and leaves
    // entry 0 empty.
    ASSERT_EQ(editor.doc.polylines[0].overrides.size(), 2u);
    EXPECT_FALSE(editor.doc.polylines[0].overrides[0]);
    ASSERT_TRUE(editor.doc.polylines[0].overrides[1]);
    undo();
    EXPECT_EQ(editor.doc, before);

    // back to the road's own values: nothing recorded
    shown = {3.5, 0, velbase::Join::Round, false};
    // The width goes from 3.5 to 5 and back. An override equal to the road's own values must
    // disappear again, or the map would differ from the one before.
    edit_segment_width(plan, editor, 1, 0, {true, true, false},
                       {5, 0, velbase::Join::Round, false});
    edit_segment_width(plan, editor, 1, 0, {true, false, true}, shown);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(editor.doc, before);
}

TEST_F(PendingEditTest, WaterAndBuildingCopiesBecomeOneStepEach) {
    MapDoc before = editor.doc;
    velbase::Water w = editor.doc.waters[0];
    // Each pass hands in the whole edited copy, as a card does. The first one opens the slot with
    // the stored water, and the later ones only replace the live value.
    for (double depth : {2.0, 3.0, 4.5}) {
        w.depth = depth;
        track_water_edit(plan, editor, w);
    }
    ASSERT_TRUE(plan.water_edit);
    EXPECT_DOUBLE_EQ(plan.water_edit->depth, 1); // the state before the first change
    EXPECT_DOUBLE_EQ(editor.doc.waters[0].depth, 4.5);
    commit_water_edit(plan, editor);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change water");

    velbase::Building b = editor.doc.buildings[0];
    b.stories = 3;
    track_building_edit(plan, editor, b);
    // One storey is what the house started with, so the commit below compares equal and adds no
    // step to the water's one.
    b.stories = 1;
    track_building_edit(plan, editor, b);
    commit_building_edit(plan, editor); // back where it began
    EXPECT_EQ(steps(), 1u);
    b.stories = 4;
    track_building_edit(plan, editor, b);
    // The tracked values also become the template, but without the outline and the floors, which
    // belong to this one house.
    EXPECT_EQ(plan.building_template.stories, 4u);
    EXPECT_TRUE(plan.building_template.points.empty());
    EXPECT_TRUE(plan.building_template.floors.empty());
    commit_building_edit(plan, editor);
    ASSERT_EQ(steps(), 2u);
    EXPECT_EQ(last_label(), "Change building");
    undo();
    undo();
    EXPECT_EQ(editor.doc, before);

    // a copy of a water that is gone changes nothing
    velbase::Water ghost = velbase::square_lake(77, 0, 0);
    // No water has id 77, so there is no earlier state to keep and no slot may open.
    track_water_edit(plan, editor, ghost);
    EXPECT_FALSE(plan.water_edit);
}

// A typed value the load check would refuse never reaches the map: the card's copy is dropped
// with the check's text, and the committed edit holds only the values before it.
TEST_F(PendingEditTest, AValueTheLoadCheckRefusesNeverReachesTheMap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::function<void()> type;
        std::string refusal;
    };
    // Each case edits a fresh copy of the stored object, and the expected text names the ids from
    // SetUp, 5 and 6. Not-a-number compares false with everything, so a plain test for "zero or
    // less" would let such a storey height through.
    const Case cases[] = {
        {"water depth not a number",
         [&] {
             velbase::Water w = editor.doc.waters[0];
             w.depth = nan;
             track_water_edit(plan, editor, w);
         },
         "water #5 has a value that is not a finite number"},
        {"water level infinite",
         [&] {
             velbase::Water w = editor.doc.waters[0];
             w.level = INFINITY;
             track_water_edit(plan, editor, w);
         },
         "water #5 has a value that is not a finite number"},
        {"storey height not a number",
         [&] {
             velbase::Building b = editor.doc.buildings[0];
             b.storey_height = nan;
             track_building_edit(plan, editor, b);
         },
         "building #6 has a storey height that is not a positive number"},
        {"roof overhang infinite",
         [&] {
             velbase::Building b = editor.doc.buildings[0];
             b.roof.overhang = -INFINITY;
             track_building_edit(plan, editor, b);
         },
         "building #6 has a value that is not a finite number"},
    };
    const MapDoc before = editor.doc;
    for (const Case &c : cases) {
        // Cleared for each case, so that a text left by the one before cannot pass for this one's.
        plan.refusal.reset();
        c.type();
        EXPECT_EQ(plan.refusal.value_or(""), c.refusal) << c.name;
        // This also catches a stored not-a-number, which is unequal even to itself.
        EXPECT_EQ(editor.doc, before) << c.name;
        EXPECT_FALSE(plan.water_edit || plan.building_edit) << c.name;
    }
    // With both slots empty the commits have nothing to compare and must not record a step.
    commit_water_edit(plan, editor);
    commit_building_edit(plan, editor);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PendingEditTest, JunctionEndsLiveWithOneStepFromTheStoredKind) {
    MapDoc before = editor.doc;
    velbase::Vec2 at{20, 0};
    // Has to come before the first style is written, because it reads the stored kind from the
    // document. An empty kind means that the junction had no style, and undo must then remove the
    // entry.
    begin_pending_junction(plan, editor.doc, at);
    ASSERT_TRUE(plan.junction_edit);
    EXPECT_FALSE(plan.junction_edit->kind);
    // the rows write the live style straight into the document
    velbase::set_junction_style_at(editor.doc, at.x, at.y,
                                   velbase::JunctionKind{velbase::junction::Roundabout{6, 5, 0.2}});
    velbase::set_junction_style_at(editor.doc, at.x, at.y,
                                   velbase::JunctionKind{velbase::junction::Roundabout{7, 5, 0.2}});
    // Taken before the commit to show that committing only records the step and leaves the live
    // style as it is.
    MapDoc live = editor.doc;
    commit_pending_junction(plan, editor);
    EXPECT_FALSE(plan.junction_edit);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change junction");
    EXPECT_EQ(editor.doc.junctions, live.junctions);
    undo();
    EXPECT_TRUE(editor.doc.junctions.empty());
    EXPECT_EQ(editor.doc, before);
}

TEST_F(PendingEditTest, TakingBackRestoresEverySlotWithoutAStep) {
    MapDoc before = editor.doc;
    edit_road_width(plan, editor, {1, 2}, {true, true, false}, 12.0);
    // Segment 0 belongs to road 1, whose width edit is still open, so two slots cover the same
    // road. Opening the second does not commit the first, and taking back has to restore the road
    // from both.
    edit_segment_width(plan, editor, 1, 0, {true, true, false},
                       {9, 0, velbase::Join::Round, false});
    velbase::Water w = editor.doc.waters[0];
    w.level = 3;
    track_water_edit(plan, editor, w);
    velbase::Building b = editor.doc.buildings[0];
    b.storey_height = 4;
    track_building_edit(plan, editor, b);
    begin_pending_junction(plan, editor.doc, {20, 0});
    velbase::set_junction_style_at(editor.doc, 20, 0,
                                   velbase::JunctionKind{velbase::junction::Merge{}});
    // Makes sure the edits did reach the map; otherwise the comparison after taking them back
    // would prove nothing.
    ASSERT_NE(editor.doc, before);
    EXPECT_TRUE(any_pending_edit(plan));
    take_back_pending_edits(plan, editor);
    EXPECT_FALSE(any_pending_edit(plan));
    EXPECT_EQ(editor.doc, before);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PendingEditTest, KindAndCornersAreOneStepAfterClosingTheSlot) {
    MapDoc before = editor.doc;
    // Kind 1 is the wall: a single solid strip 0.4 wide and 3.0 high with mitred corners, which
    // replaces the lane profile and the join in one step.
    edit_road_kind(plan, editor, {1}, 1);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change properties");
    // A reference into the document's list, read only before the next edit or undo can change what
    // it refers to.
    const velbase::Polyline &wall = editor.doc.polylines[0];
    ASSERT_EQ(wall.profile.strips.size(), 1u);
    EXPECT_EQ(wall.profile.strips[0].kind, velbase::StripKind::Solid);
    EXPECT_DOUBLE_EQ(wall.profile.strips[0].width, 0.4);
    EXPECT_DOUBLE_EQ(wall.profile.strips[0].height, 3.0);
    EXPECT_EQ(wall.join, velbase::Join::Miter);
    edit_road_kind(plan, editor, {1}, 1); // already a wall
    EXPECT_EQ(steps(), 1u);

    // an open width drag is its own step before the corner change
    edit_road_width(plan, editor, {2}, {true, true, false}, 8.0);
    // The corner change first commits the open width drag of the same road: one step for the kind,
    // one for the width and one for the corners make three, and the three undos below take them
    // back in reverse.
    edit_road_corners(plan, editor, {2}, 2);
    ASSERT_EQ(steps(), 3u);
    EXPECT_EQ(editor.doc.polylines[1].join, velbase::Join::Bevel);
    edit_road_corners(plan, editor, {2}, 7); // not a corner style
    EXPECT_EQ(steps(), 3u);
    undo();
    undo();
    undo();
    EXPECT_EQ(editor.doc, before);
}

} // namespace

// A file action during a live edit first records the edit as its own step, so the map that is
// saved or left behind never holds a change that the history does not know.
TEST_F(PendingEditTest, AFileActionCommitsTheLiveEditFirst) {
    // Leaves the width at 6.0 with the slot open: the loop ends at the release frame before the
    // edit function hears of it.
    for (auto [response, value] : drag({4.0, 6.0})) {
        if (response.stopped)
            break; // the drag is still held when the file action comes
        edit_road_width(plan, editor, {1}, response, value);
    }
    ASSERT_TRUE(plan.road_props_edit);
    ASSERT_EQ(steps(), 0u);
    velmark::files::Files files = velmark::files::default_files();
    velmark::files::run_file_request(files, velmark::files::request::New{}, editor, plan, true);
    EXPECT_FALSE(plan.road_props_edit);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(last_label(), "Change properties");
    // The newly recorded step is what makes the map count as changed. The new map waits for the
    // answer, so the old history and its step are still there to be checked above.
    EXPECT_TRUE(std::holds_alternative<velmark::files::prompt::UnsavedChanges>(files.prompt))
        << "the committed change still asks before the map is replaced";
}
