// The lake-or-river tool and the water operations driven as a user would: what each adds to the
// map and the land, its undo step, and the drafts that make nothing.
#include "velmark/tools/water_ui.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"

namespace velmark::water_ui {
namespace {

using testing::Frame;
using testing::ToolRig;
using ui::PlanTool;
using velbase::Vec2;
using velbase::Water;
namespace water_shape = velbase::water_shape;

// Snapping starts off so that draft points such as (0.02, 0) keep their exact place; the one test
// about snapping turns it back on. The river flag decides whether finishing a draft makes a lake
// or a river.
ToolRig water_rig(bool river = false) {
    ToolRig rig;
    rig.tool = PlanTool::Water;
    rig.plan.new_water_river = river;
    rig.plan.snap = false;
    return rig;
}

// Samples (2 m apart) over columns and rows -30..30 at height(column, row) centimetres.
template <class F> velbase::Terrain land(F height) {
    velbase::Terrain t;
    // Columns and rows of -30..30 at 2 m reach 60 m each way from the origin. A height of 2000 cm
    // is 20 m, well inside the 16-bit range the sample is cast to.
    for (int c = -30; c <= 30; ++c)
        for (int r = -30; r <= 30; ++r)
            velbase::set_terrain_sample(t, c, r, static_cast<std::int16_t>(height(c, r)));
    return t;
}

double height_at(const ToolRig &rig, Vec2 p) {
    return velbase::terrain_height(rig.editor.doc.terrain, p.x, p.y);
}

// Sets the whole draft at once instead of clicking, so a test can hand over repeated or nearly
// equal points and skip the click handling. The revision check runs after every finish, including
// those that make nothing.
void finish(ToolRig &rig, std::vector<Vec2> draft) {
    rig.plan.water_draft = std::move(draft);
    finish_new_water(rig.plan, rig.editor);
    rig.check_revisions();
}

// A 20 m square centred on the origin. Its corner at index 2, (10, 10), is the one the move tests
// drag.
const std::vector<Vec2> square = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};

TEST(NewWater, LakeTakesTheLowestEdgeSampleFlooredAndDigsItsBed) {
    struct Case {
        const char *name;
        int low_next; // the sample 2 m east of the low corner, in cm
        double level;
    };
    const Case cases[] = {
        {"a corner on 0.5 m keeps 0.5", 50, 0.5},
        {"a lowest sample of 0.4999 m gives 0.49", 49, 0.49},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig = water_rig();
        // The low corner lies 1% of the way from column 0 to column 1 on row 0. With 49 cm in the
        // second sample the height is 0.99 * 0.50 + 0.01 * 0.49 = 0.4999 m, which floors to 0.49;
        // rounding to the nearest centimetre would give 0.50. With 50 cm in both it is 0.50 and
        // stays. The other samples are at 2 m, so the rest of the shore is higher.
        rig.editor.doc.terrain = land([&](int col, int row) {
            if (row == 0 && col == 0)
                return 50;
            if (row == 0 && col == 1)
                return c.low_next;
            return 200;
        });
        // The copy is needed for more than the undo check: its next_id is the id the new water
        // must take.
        velbase::MapDoc before = rig.editor.doc;
        // The low corner 0.02 m east of the 0.5 m sample: only the start of its edge reads it.
        finish(rig, {{0.02, 0}, {-12, -14}, {-14, 12}});
        ASSERT_EQ(rig.editor.doc.waters.size(), 1u);
        const Water &w = rig.editor.doc.waters[0];
        EXPECT_EQ(w.level, c.level);
        EXPECT_EQ(w.depth, 3.0);
        EXPECT_EQ(w.id, before.next_id);
        EXPECT_EQ(w.shape,
                  velbase::WaterShape(water_shape::Lake{{{0.02, 0}, {-12, -14}, {-14, 12}}}));
        // The land here was 2 m high, so a value over 1 m below the water level can only come from
        // digging.
        EXPECT_LT(height_at(rig, {-8, 0}), c.level - 1.0); // the bed, inside the shore
        EXPECT_EQ(rig.last_step(), "Add lake");
        // The new water is left as the selected one, ready for the panel.
        EXPECT_EQ(rig.plan.water, w.id);
        EXPECT_TRUE(rig.plan.water_draft.empty());
        rig.undo();
        // Adding a water uses up an id, so the undone document is compared through same_ids; moves
        // and deletions are compared with the plain copy.
        EXPECT_EQ(rig.editor.doc, rig.same_ids(before));
    }
}

TEST(NewWater, ClosingEdgeIsSampledToo) {
    ToolRig rig = water_rig();
    // A dip under the middle of the closing edge only, from (0, 10) back to (0, -10).
    rig.editor.doc.terrain =
        land([](int col, int row) { return col == 0 && row == 0 ? 120 : 300; });
    // The two drawn edges stay about 7 m or more from the dip at the origin, where the land is 3 m
    // high. If the edge back to the first point were left out, the level would come out as 3.0
    // instead of 1.2.
    finish(rig, {{0, -10}, {10, 0}, {0, 10}});
    ASSERT_EQ(rig.editor.doc.waters.size(), 1u);
    EXPECT_EQ(rig.editor.doc.waters[0].level, 1.2);
}

TEST(NewWater, RiverLevelsNeverRiseFromItsHigherEnd) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
    };
    const Case cases[] = {
        {"drawn downhill", {{-30, 0}, {-10, 0}, {10, 0}, {30, 0}}},
        {"drawn uphill", {{30, 0}, {10, 0}, {-10, 0}, {-30, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig = water_rig(true);
        // Falling eastward, with a bump at x = 10 that the river must not climb.
        rig.editor.doc.terrain = land([](int col, int) { return col == 5 ? 900 : 500 - col * 10; });
        velbase::MapDoc before = rig.editor.doc;
        finish(rig, c.points);
        ASSERT_EQ(rig.editor.doc.waters.size(), 1u);
        const Water &w = rig.editor.doc.waters[0];
        const auto &river = std::get<water_shape::River>(w.shape);
        // The test sets no width, so this is what a new river gets by default.
        EXPECT_EQ(river.width, 12.0);
        ASSERT_EQ(river.levels.size(), 4u);
        // Levels are stored in the order the points were drawn, so the river drawn from the east
        // is reversed before the two cases are compared with one list.
        std::vector<double> west_to_east = river.levels;
        if (c.points.front().x > 0)
            std::reverse(west_to_east.begin(), west_to_east.end());
        // The land at the four points is 6.5, 5.5, 9.0 and 3.5 m. Going down from the higher end,
        // each level is held to the one before it, so the 9.0 m bump becomes 5.5 and the last
        // point still drops to 3.5.
        EXPECT_EQ(west_to_east, (std::vector<double>{6.5, 5.5, 5.5, 3.5}));
        // The water's own level follows the first point drawn, not the higher end: 6.5 when drawn
        // downhill and 3.5 when drawn uphill.
        EXPECT_EQ(w.level, river.levels.front());
        EXPECT_EQ(rig.last_step(), "Add river");
        // The land here was at 3.5 m, so the bed has to be cut right up to the river's last point.
        EXPECT_LT(height_at(rig, {30, 0}), 2.0);
        rig.undo();
        EXPECT_EQ(rig.editor.doc, rig.same_ids(before));
    }
}

TEST(NewWater, LakeAcrossARoadBridgesItInTheSameStep) {
    for (bool bridge : {true, false}) {
        SCOPED_TRACE(bridge);
        ToolRig rig = water_rig();
        rig.plan.bridge_new_water = bridge;
        rig.editor.doc.terrain = land([](int, int) { return 100; });
        // The road reaches 30 m past the square on both sides, so it crosses two shores.
        std::uint64_t road = testing::put_road(rig.editor.doc, {{-40, 0}, {40, 0}});
        velbase::MapDoc before = rig.editor.doc;
        finish(rig, square);
        // The lake, its bed and the bridge share one step, so a single undo takes all of them
        // back.
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), "Add lake");
        const velbase::Polyline &after = rig.editor.doc.polylines[0];
        EXPECT_EQ(after.id, road);
        if (bridge) {
            // The road was put in with two points; bridging adds points to it and gives it
            // overrides, while it stays the same polyline with the same id.
            EXPECT_GT(after.points.size(), 2u);
            EXPECT_FALSE(after.overrides.empty());
        } else {
            EXPECT_EQ(after, before.polylines[0]);
        }
        rig.undo();
        EXPECT_EQ(rig.editor.doc, rig.same_ids(before));
    }
}

TEST(NewWater, DraftsOfTooFewDistinctPointsMakeNothing) {
    struct Case {
        const char *name;
        bool river;
        std::vector<Vec2> draft;
    };
    // What counts is distinct points: three for a lake, two for a river. The thrice-clicked corner
    // has points 0.1 mm apart, which still count as one, and the lake that doubles back has three
    // points but only two places.
    const Case cases[] = {
        {"a lake of two corners", false, {{0, 0}, {10, 0}}},
        {"a lake that doubles back", false, {{0, 0}, {10, 0}, {0, 0}}},
        {"a lake of one corner clicked thrice", false, {{5, 5}, {5, 5}, {5, 5.0001}}},
        {"a river of zero length", true, {{3, 3}, {3, 3}}},
        {"a river of one point", true, {{3, 3}}},
        {"an empty draft", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig = water_rig(c.river);
        velbase::MapDoc before = rig.editor.doc;
        finish(rig, c.draft);
        EXPECT_EQ(rig.editor.doc, before);
        EXPECT_EQ(rig.steps(), 0u);
        // A draft that makes nothing is still thrown away, so the next click starts a new one.
        EXPECT_TRUE(rig.plan.water_draft.empty());
    }
}

// ---- The tool's clicks and keys ----

TEST(WaterTool, ClickNearTheFirstPointClosesALakeButAddsToARiver) {
    for (bool river : {false, true}) {
        SCOPED_TRACE(river);
        ToolRig rig = water_rig(river);
        rig.click_at({0, 0});
        rig.click_at({20, 0});
        rig.click_at({20, 20});
        rig.click_at({0.6, 0.6}); // within 10 px (1 m) of the first point
        if (river) {
            // A river may come back to where it began, so the fourth click is an ordinary point
            // and nothing is made yet.
            EXPECT_EQ(rig.plan.water_draft.size(), 4u);
            EXPECT_TRUE(rig.editor.doc.waters.empty());
        } else {
            ASSERT_EQ(rig.editor.doc.waters.size(), 1u);
            // The closing click only ends the draft. Its own position, (0.6, 0.6), does not become
            // a fourth corner.
            EXPECT_EQ(rig.editor.doc.waters[0].shape,
                      velbase::WaterShape(water_shape::Lake{{{0, 0}, {20, 0}, {20, 20}}}));
            EXPECT_TRUE(rig.plan.water_draft.empty());
        }
    }
}

TEST(WaterTool, KeysFinishDropAndTakeBackPoints) {
    ToolRig rig = water_rig();
    rig.click_at({0, 0});
    rig.click_at({20, 0});
    rig.run(Frame().at({20, 20}).key(app::key::Enter)); // two corners: Enter does nothing
    // Enter keeps a draft that is too short, so the user can go on adding corners. Calling
    // finish_new_water on the same two points would have dropped it.
    EXPECT_EQ(rig.plan.water_draft.size(), 2u);
    EXPECT_EQ(rig.steps(), 0u);
    rig.run(Frame().at({20, 20}).key(app::key::Backspace));
    // Backspace takes back only the newest point, where Escape clears the whole draft.
    EXPECT_EQ(rig.plan.water_draft, (std::vector<Vec2>{{0, 0}}));
    rig.run(Frame().at({20, 20}).key(app::key::Escape));
    EXPECT_TRUE(rig.plan.water_draft.empty());

    for (Vec2 p : std::vector<Vec2>{{0, 0}, {20, 0}, {20, 20}})
        rig.click_at(p);
    rig.run(Frame().at({30, 30}).key(app::key::Enter));
    EXPECT_EQ(rig.last_step(), "Add lake");
    EXPECT_TRUE(rig.plan.water_draft.empty());
}

TEST(WaterTool, DoubleClickFinishesEvenADraftItDrops) {
    ToolRig rig = water_rig(true);
    rig.click_at({0, 0});
    rig.run(Frame().at({0, 0}).click(2)); // a river of one distinct point
    // Unlike Enter, a double click ends the draft even when it is too short to make anything.
    EXPECT_TRUE(rig.plan.water_draft.empty());
    EXPECT_EQ(rig.steps(), 0u);
    rig.click_at({0, 0});
    rig.click_at({25, 5});
    // The double click lands on the point that the click before it placed, so that spot is given
    // twice. The river below must still have two points, not three.
    rig.run(Frame().at({25, 5}).click(2));
    EXPECT_EQ(rig.last_step(), "Add river");
    EXPECT_EQ(std::get<water_shape::River>(rig.editor.doc.waters.at(0).shape).points,
              (std::vector<Vec2>{{0, 0}, {25, 5}}));
}

TEST(WaterTool, SnapsToTheGridAndPanClicksAddNothing) {
    ToolRig rig = water_rig();
    rig.plan.snap = true;
    // A frame with no click is enough to move the cursor to the snapped place and show the marker:
    // (3.3, 4.6) goes to (3, 5).
    rig.run(Frame().at({3.3, 4.6}));
    ASSERT_TRUE(rig.plan.snap_marker);
    EXPECT_EQ(rig.plan.cursor, (Vec2{3, 5}));
    // A click that belongs to a pan gesture must not leave a point behind.
    rig.run(Frame().at({3.3, 4.6}).panning().click());
    EXPECT_TRUE(rig.plan.water_draft.empty());
    // Alt turns snapping off for this click, so the point stays off the grid although snap is on.
    rig.run(Frame().at({3.3, 4.6}).alt().click());
    EXPECT_EQ(rig.plan.water_draft.size(), 1u);
    EXPECT_NE(rig.plan.water_draft[0], (Vec2{3, 5}));
}

// ---- Moving a point ----

// Drags point `index` of the water to `to` as the select tool would, then releases.
void drag_point(ToolRig &rig, std::size_t index, Vec2 to) {
    // The copy must be taken before the point is changed, as it is the state that undo goes back
    // to. The drag edits the live water in place, and only the release records a step.
    Water before = rig.editor.doc.waters.at(0);
    Water &w = rig.editor.doc.waters.at(0);
    // Lakes and rivers both keep a list of points, so one generic visitor serves both. A bad index
    // throws instead of writing past the end.
    std::visit([&](auto &shape) { shape.points.at(index) = to; }, w.shape);
    // The shape was written straight into the document, so the change has to be announced by hand
    // before the move is recorded.
    velbase::mark_changed(rig.editor.history, velbase::land_parts);
    move_water_point(rig.editor, before, index);
    rig.check_revisions();
}

TEST(MoveWaterPoint, LakeKeepsItsLevelAndMovingBackRestoresIt) {
    ToolRig rig = water_rig();
    // The land rises eastward by 5 cm a column. The lowest shore of the square is its west side at
    // column -5, 200 - 25 = 175 cm, so the lake's level is 1.75 m.
    rig.editor.doc.terrain = land([](int col, int) { return 200 + col * 5; });
    finish(rig, square);
    double level = rig.editor.doc.waters[0].level;
    // Over its own bed, and out to higher and lower land.
    for (Vec2 to : std::vector<Vec2>{{6, 6}, {24, 10}, {-30, 14}, {10, 10}}) {
        SCOPED_TRACE(to.x);
        velbase::MapDoc before = rig.editor.doc;
        drag_point(rig, 2, to);
        EXPECT_EQ(rig.last_step(), "Move water point");
        EXPECT_EQ(rig.editor.doc.waters[0].level, level);
        // Each move is undone and then made again, so the undo is checked from every stop while
        // the corner still travels on.
        rig.undo();
        EXPECT_EQ(rig.editor.doc, before);
        drag_point(rig, 2, to); // again, to move on from there
    }
    EXPECT_EQ(rig.editor.doc.waters[0].shape, velbase::WaterShape(water_shape::Lake{square}));
    EXPECT_EQ(rig.editor.doc.waters[0].level, level);
}

TEST(MoveWaterPoint, LakePointMovedOutDigsTheNewBedOnly) {
    ToolRig rig = water_rig();
    rig.editor.doc.terrain = land([](int, int) { return 100; });
    finish(rig, square);
    std::size_t steps = rig.steps();
    // This spot is outside the first lake and its banks, so the low land near it after the move is
    // due to the move alone.
    EXPECT_NEAR(height_at(rig, {19, 19}), 1.0, 1e-9);
    drag_point(rig, 2, {30, 30});
    EXPECT_EQ(rig.steps(), steps + 1);
    // The land was at 1 m, so a height below zero means over 1 m was dug under the stretched
    // corner.
    EXPECT_LT(height_at(rig, {18, 18}), 0.0);
    EXPECT_LT(height_at(rig, {0, 0}), -1.0); // the old bed is not filled in
}

TEST(MoveWaterPoint, RiverPointTakesTheLandsLevelHeldByItsNeighbours) {
    struct Case {
        const char *name;
        Vec2 to;
        double level;
    };
    const Case cases[] = {
        {"up a hill: no higher than upstream", {0, 40}, 5.0},
        {"down a pit: no lower than downstream", {0, -40}, 1.0},
        {"onto land between them", {0, 20}, 3.0},
        {"along its own bed: no lower than the river was there", {4, 2}, 2.73},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig = water_rig(true);
        // Falling eastward 5 m to 1 m, with a hill far to one side and a pit to the other.
        rig.editor.doc.terrain = land([](int col, int row) {
            if (row >= 18)
                return 2000;
            if (row <= -18)
                return -2000;
            if (row >= 8)
                return 300;
            return col <= -10 ? 500 : col >= 10 ? 100 : 300;
        });
        finish(rig, {{-30, 0}, {0, 0}, {30, 0}});
        Water before = rig.editor.doc.waters[0];
        velbase::MapDoc start = rig.editor.doc;
        drag_point(rig, 1, c.to);
        const auto &river = std::get<water_shape::River>(rig.editor.doc.waters[0].shape);
        // The hill's 20 m is held down to the upstream 5.0, and the pit's -20 m is held up to the
        // downstream 1.0. At (4, 2) the land is the river's own dug bed, so the old surface counts
        // instead: 3 - 2 * 4 / 30 = 2.733, floored to 2.73.
        EXPECT_EQ(river.levels[1], c.level);
        EXPECT_EQ(river.levels[0], std::get<water_shape::River>(before.shape).levels[0]);
        EXPECT_EQ(rig.last_step(), "Move water point");
        rig.undo();
        EXPECT_EQ(rig.editor.doc, start);
    }
}

TEST(MoveWaterPoint, MissingWaterRecordsNothing) {
    ToolRig rig = water_rig();
    Water ghost;
    ghost.id = 77;
    ghost.shape = water_shape::Lake{square};
    // The water is looked up by its id, and the document has none with 77, so there is no move to
    // record.
    move_water_point(rig.editor, ghost, 0);
    EXPECT_EQ(rig.steps(), 0u);
}

// ---- The panel's operations ----

TEST(WaterPanel, DigTwiceRecordsOneStep) {
    ToolRig rig = water_rig();
    rig.editor.doc.terrain = land([](int, int) { return 100; });
    // The lake is put in the document without digging, so the land is still flat at the water
    // level when the first dig starts.
    std::uint64_t id = testing::put_lake(rig.editor.doc, square);
    rig.editor.doc.waters[0].level = 1.0;
    velbase::MapDoc before = rig.editor.doc;
    dig_water_bed(rig.plan, rig.editor, id);
    // The bed already has its shape, so this call changes no sample and must not add an empty undo
    // step.
    dig_water_bed(rig.plan, rig.editor, id);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.last_step(), "Dig water bed");
    EXPECT_LT(height_at(rig, {0, 0}), -1.0);
    rig.undo();
    EXPECT_EQ(rig.editor.doc, before);
}

TEST(WaterPanel, DeleteAndFillRaisesTheBedToTheLevel) {
    for (bool river : {false, true}) {
        SCOPED_TRACE(river);
        ToolRig rig = water_rig(river);
        rig.editor.doc.terrain = land([](int, int) { return 100; });
        finish(rig, river ? std::vector<Vec2>{{-20, 0}, {20, 0}} : square);
        std::uint64_t id = rig.editor.doc.waters.at(0).id;
        // Without this check the test could pass on land that was never dug, since the fill brings
        // it back to the same 1 m.
        ASSERT_LT(height_at(rig, {0, 0}), 0.0);
        velbase::MapDoc before = rig.editor.doc;
        delete_water_and_fill(rig.plan, rig.editor, id);
        rig.check_revisions();
        EXPECT_TRUE(rig.editor.doc.waters.empty());
        // The level was taken from flat land at 1 m, so filling up to the level also restores the
        // old ground here.
        EXPECT_NEAR(height_at(rig, {0, 0}), 1.0, 1e-9);
        EXPECT_EQ(rig.last_step(), "Delete water and fill it in");
        EXPECT_FALSE(rig.plan.water);
        rig.undo();
        EXPECT_EQ(rig.editor.doc, before);
    }
}

TEST(WaterPanel, PendingEditIsRecordedBeforeTheAction) {
    ToolRig rig = water_rig(true);
    finish(rig, {{-20, 0}, {20, 0}});
    Water before = rig.editor.doc.waters[0];
    std::get<water_shape::River>(rig.editor.doc.waters[0].shape).width = 20;
    velbase::mark_changed(rig.editor.history, velbase::land_parts);
    // This is how the panel holds an edit in progress: the document has the new width of 20
    // already, while water_edit keeps the water from before it.
    rig.plan.water_edit = before;
    delete_water_and_fill(rig.plan, rig.editor, before.id);
    rig.check_revisions();
    EXPECT_FALSE(rig.plan.water_edit);
    EXPECT_EQ(rig.last_step(), "Delete water and fill it in");
    // The deletion comes off first. The water returns with the edited width, which shows that the
    // edit was recorded as a step of its own underneath.
    rig.undo();
    EXPECT_EQ(rig.last_step(), "Change water");
    EXPECT_EQ(std::get<water_shape::River>(rig.editor.doc.waters.at(0).shape).width, 20.0);
    rig.undo();
    EXPECT_EQ(rig.editor.doc.waters.at(0), before);
}

TEST(WaterPanel, BridgeRoadsRecordsOnlyWhenARoadCrosses) {
    ToolRig rig = water_rig();
    rig.plan.bridge_new_water = false;
    finish(rig, square);
    std::uint64_t id = rig.editor.doc.waters.at(0).id;
    bridge_roads_over_water(rig.plan, rig.editor, id);
    // The one step is the lake itself; bridging with no road in the way adds none.
    EXPECT_EQ(rig.steps(), 1u);
    testing::put_road(rig.editor.doc, {{-40, 0}, {40, 0}});
    // The road is put straight into the document with no undo step, so all parts are marked
    // changed by hand.
    velbase::mark_changed(rig.editor.history, velbase::all_doc_parts);
    velbase::MapDoc before = rig.editor.doc;
    bridge_roads_over_water(rig.plan, rig.editor, id);
    rig.check_revisions();
    EXPECT_EQ(rig.last_step(), "Bridge roads over water");
    EXPECT_FALSE(rig.editor.doc.polylines[0].overrides.empty());
    // Only the road may change: the water and the land stay as they were.
    EXPECT_EQ(rig.editor.doc.waters, before.waters);
    EXPECT_EQ(rig.editor.doc.terrain, before.terrain);
    rig.undo();
    EXPECT_EQ(rig.editor.doc, before);
}

TEST(WaterPanel, MissingIdDoesNothing) {
    ToolRig rig = water_rig();
    finish(rig, square);
    velbase::MapDoc before = rig.editor.doc;
    // The three operations have the same signature, so one loop covers them. The single step
    // counted afterwards is the lake's.
    for (auto op : {delete_water_and_fill, dig_water_bed, bridge_roads_over_water})
        op(rig.plan, rig.editor, 999);
    EXPECT_EQ(rig.editor.doc, before);
    EXPECT_EQ(rig.steps(), 1u);
}

} // namespace
} // namespace velmark::water_ui
