// The plan's drawing tools driven by scripted frames: what each action adds to the map, its undo
// step, and the snapping and locks of drawn points.
#include "velmark/tools/tools.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/plan_input.h"
#include "velmark/drawing/plan_marks.h"
#include "velmark/shell/app.h"

namespace velmark::tools {
namespace {

using testing::Frame;
using testing::ToolRig;
using ui::PlanTool;
using velbase::Vec2;

// For points that come out of a projection or a sine and cosine, where rounding rules out exact
// equality. Points that land on whole grid steps are compared exactly elsewhere.
void expect_near(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// ---- Road tool ----

TEST(RoadTool, ClicksThenDoubleClickAddOneRoadAndUndoTakesItBack) {
    // The double click's two releases in separate frames, and both within one frame.
    for (bool one_frame : {false, true}) {
        SCOPED_TRACE(one_frame);
        ToolRig rig;
        velbase::MapDoc before = rig.editor.doc;
        // The clicks are a little off on purpose: with snapping on, (0.2, -0.1) becomes (0, 0) and
        // (20, 0.3) becomes (20, 0).
        rig.click_at({0.2, -0.1});
        rig.click_at({20, 0.3});
        if (one_frame) {
            // The two releases carry click counts 1 and 2. The tool has to go through both in
            // order, as the first adds the point and the second finishes the road.
            rig.run(Frame().at({20, 10}).click(1).click(2));
        } else {
            rig.click_at({20, 10});
            rig.click_at({20, 10}, 2);
        }
        ASSERT_EQ(rig.editor.doc.polylines.size(), 1u);
        const velbase::Polyline &road = rig.editor.doc.polylines[0];
        // Three points, not four: the second release of the double click falls on the point just
        // added and must not repeat it.
        EXPECT_EQ(road.points, (std::vector<Vec2>{{0, 0}, {20, 0}, {20, 10}}));
        // With the settings untouched a road is a single two-way strip, 7 m wide and 0.2 m high,
        // lying on the ground.
        ASSERT_EQ(road.profile.strips.size(), 1u);
        EXPECT_EQ(road.profile.strips[0].kind, velbase::StripKind::LaneBoth);
        EXPECT_EQ(road.profile.strips[0].width, 7.0);
        EXPECT_EQ(road.profile.strips[0].height, 0.2);
        EXPECT_TRUE(std::holds_alternative<velbase::level::Ground>(road.profile.level));
        EXPECT_FALSE(road.closed);
        EXPECT_TRUE(road.ramps);
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.last_step(), "Add polyline");
        // The draft must be empty after finishing, or the next click would carry on the old road.
        EXPECT_TRUE(rig.plan.road_draft.empty());
        EXPECT_TRUE(rig.plan.roads.empty()); // the new road is not selected
        rig.undo();
        EXPECT_EQ(rig.editor.doc, rig.same_ids(before));
    }
}

TEST(RoadTool, NewRoadSettingsShapeTheRoad) {
    ToolRig rig;
    // Width, height and join, then a flag that makes the strip Solid where the default gives
    // LaneBoth.
    rig.plan.new_road = {4.0, 1.5, velbase::Join::Miter, true};
    rig.click_at({0, 0});
    rig.click_at({10, 0});
    // Enter finishes the draft as the double click does. The pointer is over the plan in this
    // frame, but without a click it adds no point.
    rig.run(Frame().at({10, 0}).key(app::key::Enter));
    ASSERT_EQ(rig.editor.doc.polylines.size(), 1u);
    const velbase::Polyline &road = rig.editor.doc.polylines[0];
    EXPECT_EQ(road.join, velbase::Join::Miter);
    ASSERT_EQ(road.profile.strips.size(), 1u);
    EXPECT_EQ(road.profile.strips[0].kind, velbase::StripKind::Solid);
    EXPECT_EQ(road.profile.strips[0].width, 4.0);
    EXPECT_EQ(road.profile.strips[0].height, 1.5);
}

TEST(RoadTool, DraftKeys) {
    // The last column serves twice: it is the number of roads and also of undo steps, as a
    // finished road is one step and a dropped or shortened draft is none.
    struct Case {
        const char *name;
        std::vector<Vec2> clicks;
        int key;
        std::size_t draft_after;
        std::size_t roads_after;
    };
    // Enter empties the draft even when it adds no road, so a lone point does not linger. Two
    // clicks on the same spot count as one point, which is too few. Backspace removes a single
    // point and is harmless on an empty draft.
    const Case cases[] = {
        {"enter with one point adds nothing", {{1, 1}}, app::key::Enter, 0, 0},
        {"enter on a double point adds nothing", {{1, 1}, {1, 1}}, app::key::Enter, 0, 0},
        {"enter with two points adds the road", {{1, 1}, {5, 1}}, app::key::Enter, 0, 1},
        {"escape drops the draft", {{1, 1}, {5, 1}}, app::key::Escape, 0, 0},
        {"backspace takes the last point back", {{1, 1}, {5, 1}}, app::key::Backspace, 1, 0},
        {"backspace with one point empties it", {{1, 1}}, app::key::Backspace, 0, 0},
        {"backspace with no point does nothing", {}, app::key::Backspace, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        for (Vec2 p : c.clicks)
            rig.click_at(p);
        // The key is pressed with the pointer away from the clicked points, so a tool that took
        // the pointer's place as a further point would show it in the draft count or in a road
        // from one click.
        rig.run(Frame().at({30, 30}).key(c.key));
        EXPECT_EQ(rig.plan.road_draft.size(), c.draft_after);
        EXPECT_EQ(rig.editor.doc.polylines.size(), c.roads_after);
        EXPECT_EQ(rig.steps(), c.roads_after);
    }
}

TEST(RoadTool, ClickWithSpaceHeldIsAPanAndAddsNoPoint) {
    ToolRig rig;
    // The frame has a click as well as the pan, so the tool must look at the pan first and leave
    // the click alone.
    rig.run(Frame().at({3, 3}).panning().click());
    EXPECT_TRUE(rig.plan.road_draft.empty());
}

TEST(RoadTool, PressAndReleaseWithinOneFrameIsAClick) {
    ToolRig rig;
    Frame f = Frame().at({3, 4}).click();
    // This guards the test itself: if the button still read as down, the frame would not show that
    // the tool works from the list of clicks.
    ASSERT_FALSE(f.input.buttons_down[0]); // the button is up again when the frame runs
    rig.run(f);
    EXPECT_EQ(rig.plan.road_draft, (std::vector<Vec2>{{3, 4}}));
}

TEST(RoadTool, ClickOutsideThePlanAddsNoPoint) {
    ToolRig rig;
    Frame f;
    f.input.clicks.push_back({0, 900, 300, 1}); // right of the plan area
    rig.run(f);
    EXPECT_TRUE(rig.plan.road_draft.empty());
    // Without a pointer over the plan there is no cursor, so nothing is drawn at a point the user
    // is not pointing to.
    EXPECT_FALSE(rig.plan.cursor);
}

// The order matters as well as the distance. Pointer (0.6, 0.7) is 0.92 m from the road's end and
// only 0.7 m from its line, yet the vertex wins. At (20.3, 0.9) no vertex is near and the point
// drops onto the road with its x kept. At (20.3, 1.2) the road is 12 px off, so the grid rounds to
// (20, 1).
TEST(RoadTool, SnapsToRoadsThenGridWithinTenPixels) {
    struct Case {
        const char *name;
        Vec2 pointer;
        bool snap, alt;
        Vec2 point;
        std::uint8_t kind;
    };
    // A road from (0, 0) to (40, 0); 10 px is 1 m.
    const Case cases[] = {
        {"vertex within the radius", {0.6, 0.7}, true, false, {0, 0}, snap_kind::vertex},
        {"point on the road", {20.3, 0.9}, true, false, {20.3, 0}, snap_kind::on_road},
        {"nothing near: the grid", {20.3, 1.2}, true, false, {20, 1}, snap_kind::grid},
        {"snapping off", {20.3, 0.9}, false, false, {20.3, 0.9}, snap_kind::free},
        {"alt holds snapping back", {20.3, 0.9}, true, true, {20.3, 0.9}, snap_kind::free},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        testing::put_road(rig.editor.doc, {{0, 0}, {40, 0}});
        rig.plan.snap = c.snap;
        Frame f = Frame().at(c.pointer);
        if (c.alt)
            f.alt();
        rig.run(f);
        ASSERT_TRUE(rig.plan.cursor);
        expect_near(*rig.plan.cursor, c.point);
        // A marker is expected even when nothing snaps; its kind is then free and its point is the
        // pointer itself.
        ASSERT_TRUE(rig.plan.snap_marker);
        EXPECT_EQ(rig.plan.snap_marker->kind, c.kind);
        expect_near(rig.plan.snap_marker->point, c.point);
    }
}

TEST(RoadTool, ShiftLocksTheAngleToFifteenDegrees) {
    const double r15 = 15 * M_PI / 180;
    struct Case {
        const char *name;
        Vec2 pointer;
        bool alt;
        double grid;
        Vec2 point;
    };
    // Both angle and length are measured from the last draft point. Pointer (0.3, 0.02) is about 4
    // degrees up, which locks to 0, and its length of 0.3 would round to nothing, so it is raised
    // to one step. Pointer (0.4, 7.6) is at 87 degrees and 7.61 m, giving 90 degrees and 8 m.
    const Case cases[] = {
        // 11.3 degrees and 10.2 m: 15 degrees, 10 whole grid steps
        {"angle and length", {10, 2}, false, 1, {10 * std::cos(r15), 10 * std::sin(r15)}},
        {"never shorter than a step", {0.3, 0.02}, false, 1, {1, 0}},
        {"alt keeps the length",
         {10, 2},
         true,
         1,
         {std::hypot(10, 2) * std::cos(r15), std::hypot(10, 2) * std::sin(r15)}},
        {"no grid step: length kept",
         {10, 2},
         false,
         0,
         {std::hypot(10, 2) * std::cos(r15), std::hypot(10, 2) * std::sin(r15)}},
        {"steep pointer: 90 degrees", {0.4, 7.6}, false, 1, {0, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        // A step of 0 means no grid. The length must then be left as it is, not divided by the
        // step.
        rig.plan.grid_step = c.grid;
        // The lock needs a point to measure from, so the draft starts with one at the origin.
        rig.plan.road_draft = {{0, 0}};
        Frame f = Frame().at(c.pointer).shift().click();
        if (c.alt)
            f.alt();
        rig.run(f);
        ASSERT_EQ(rig.plan.road_draft.size(), 2u);
        expect_near(rig.plan.road_draft[1], c.point);
        // The locked point is not pulled to a vertex, road or grid point, so its marker is free.
        EXPECT_EQ(rig.plan.snap_marker->kind, snap_kind::free);
    }
}

TEST(RoadTool, ShiftWithAnEmptyDraftDoesNotLock) {
    ToolRig rig;
    // With no earlier point there is no angle to lock, so shift is ignored and the pointer (10.2,
    // 2.1) snaps to the grid as usual.
    rig.run(Frame().at({10.2, 2.1}).shift());
    expect_near(*rig.plan.cursor, {10, 2});
    EXPECT_EQ(rig.plan.snap_marker->kind, snap_kind::grid);
}

TEST(RoadTool, CrossingPreviewShowsWhereTheDraftCrossesRoads) {
    ToolRig rig;
    testing::put_road(rig.editor.doc, {{10, -20}, {10, 20}});
    rig.plan.road_draft = {{0, 0}};
    // No click is needed: the preview tests the stretch from the last draft point to the pointer,
    // here (0, 0) to (20, 0), which meets the road at x = 10.
    rig.run(Frame().at({20, 0}));
    ASSERT_EQ(rig.plan.crossing_preview.size(), 1u);
    expect_near(rig.plan.crossing_preview[0], {10, 0});
    // Gone in the next frame without a pointer, and never a road of the map.
    rig.run(Frame());
    // The preview holds for one frame and is worked out anew, so without a pointer to end the
    // stretch it has to be empty.
    EXPECT_TRUE(rig.plan.crossing_preview.empty());
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);
}

// ---- Building tool ----

TEST(BuildingTool, ClickOnTheFirstCornerClosesAndSelectsTheBuilding) {
    // The snapped point decides: on the grid the click lands on the corner itself; without
    // snapping it lies 0.92 m, 9.2 px, from it.
    for (bool snap : {true, false}) {
        SCOPED_TRACE(snap);
        ToolRig rig;
        rig.tool = PlanTool::Building;
        rig.plan.snap = snap;
        // A road is selected beforehand, so that selecting the new building is seen to clear the
        // other selection. The id need not exist for that.
        rig.plan.roads = {77};
        velbase::MapDoc before = rig.editor.doc;
        rig.click_at({0, 0});
        rig.click_at({10, 0});
        rig.click_at({10, 10});
        // With snapping, (0.4, 0.3) rounds to the first corner exactly; without it, (0.6, 0.7)
        // stays where it is and is close enough to close the outline.
        rig.click_at(snap ? Vec2{0.4, 0.3} : Vec2{0.6, 0.7});
        ASSERT_EQ(rig.editor.doc.buildings.size(), 1u);
        const velbase::Building &b = rig.editor.doc.buildings[0];
        // The closing click ends the outline and adds no fourth corner.
        EXPECT_EQ(b.points, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}));
        EXPECT_EQ(b.stories, 3u); // the template's
        EXPECT_EQ(b.storey_height, 3.2);
        EXPECT_EQ(b.ground_height, 4.0);
        EXPECT_EQ(rig.last_step(), "Add building");
        EXPECT_EQ(rig.steps(), 1u);
        EXPECT_EQ(rig.plan.building, b.id);
        EXPECT_TRUE(rig.plan.roads.empty());
        EXPECT_TRUE(rig.plan.building_draft.empty());
        rig.undo();
        EXPECT_EQ(rig.editor.doc, rig.same_ids(before));
    }
}

TEST(BuildingTool, TemplateGivesTheNewBuildingItsProperties) {
    ToolRig rig;
    rig.tool = PlanTool::Building;
    rig.plan.building_template.stories = 7;
    rig.plan.building_template.style = velbase::BuildingStyle::Glass;
    // The template is given floors that must not carry over: the new building takes its stories
    // and style but starts with an empty floor list.
    rig.plan.building_template.floors.resize(2);
    // Setting the draft directly skips the clicks, so the test depends only on what Enter does
    // with a finished outline.
    rig.plan.building_draft = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    rig.run(Frame().at({30, 30}).key(app::key::Enter));
    ASSERT_EQ(rig.editor.doc.buildings.size(), 1u);
    const velbase::Building &b = rig.editor.doc.buildings[0];
    EXPECT_EQ(b.stories, 7u);
    EXPECT_EQ(b.style, velbase::BuildingStyle::Glass);
    EXPECT_TRUE(b.floors.empty());
    EXPECT_NE(b.id, 0u);
}

TEST(BuildingTool, OutlinesThatFailThePolygonTestAddNothing) {
    struct Case {
        const char *name;
        std::vector<Vec2> corners;
    };
    // The collinear corners enclose no area and the small triangle only 0.25 square metres. In the
    // last row two corners lie half a millimetre apart and count as one, which leaves two corners
    // and no outline.
    const Case cases[] = {
        {"three collinear corners", {{0, 0}, {10, 0}, {20, 0}}},
        {"two corners", {{0, 0}, {10, 0}}},
        {"under a square metre", {{0, 0}, {1, 0}, {1, 0.5}}},
        {"a repeated corner leaves two", {{0, 0}, {10, 0}, {10, 0.0005}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.tool = PlanTool::Building;
        rig.plan.building_draft = c.corners;
        // Read before Enter, to compare afterwards: an id may be taken only once the outline has
        // been accepted.
        std::uint64_t next = rig.editor.doc.next_id;
        rig.run(Frame().at({30, 30}).key(app::key::Enter));
        EXPECT_TRUE(rig.editor.doc.buildings.empty());
        EXPECT_EQ(rig.steps(), 0u);
        // The draft is dropped although nothing was added, so the next click starts a new outline.
        EXPECT_TRUE(rig.plan.building_draft.empty());
        EXPECT_EQ(rig.editor.doc.next_id, next); // a refused outline takes no id
    }
}

TEST(BuildingTool, OutlinesThatCrossThemselvesAreRefusedWithAWord) {
    struct Case {
        const char *name;
        std::vector<Vec2> corners;
        bool refused;
    };
    // In the bow tie two sides cross at (5, 5); in the third row x = 10 and y = 10 cross at (10,
    // 10). Both have lobes that wind opposite ways, so their signed area cancels to 0, and they
    // must still be refused with the message and not just dropped as too small. The second row
    // only narrows between y = 5 and y = 10 at x = 10, where its sides do not meet, so it is
    // allowed.
    const Case cases[] = {
        {"a bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"a figure eight",
         {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 15}, {10, 15}, {10, 10}, {0, 10}},
         false},
        {"a figure eight through itself",
         {{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 10}, {0, 10}},
         true},
        {"a plain L", {{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.tool = PlanTool::Building;
        rig.plan.building_draft = c.corners;
        rig.run(Frame().at({30, 30}).key(app::key::Enter));
        EXPECT_EQ(rig.editor.doc.buildings.empty(), c.refused);
        if (c.refused) {
            // The refusal text is left in the plan, so that the user learns why no building
            // appeared.
            EXPECT_EQ(rig.plan.refusal, std::optional<std::string>("The outline crosses itself"));
            EXPECT_EQ(rig.steps(), 0u);
        } else {
            EXPECT_FALSE(rig.plan.refusal);
        }
    }
}

// The click is 0.71 m, about 7 px, from the first corner, near enough to close an outline of
// three. Two corners cannot make a building, so it counts as an ordinary third corner.
TEST(BuildingTool, NearTheFirstOfTwoCornersAddsAThird) {
    ToolRig rig;
    rig.tool = PlanTool::Building;
    rig.plan.building_draft = {{0, 0}, {10, 0}};
    // Snapping is off so that the click stays at (0.5, 0.5) and does not become the first corner
    // itself.
    rig.plan.snap = false;
    rig.click_at({0.5, 0.5});
    EXPECT_EQ(rig.plan.building_draft.size(), 3u);
    EXPECT_TRUE(rig.editor.doc.buildings.empty());
}

// The lock depends on the draft. After one corner there is no side yet, so the angle goes to steps
// of 15 degrees as for roads. From two corners on, the new side stands at right angles to the last
// one.
TEST(BuildingTool, ShiftLocks) {
    struct Case {
        const char *name;
        std::vector<Vec2> draft;
        Vec2 pointer;
        bool snap;
        Vec2 point;
    };
    // Pointer (9.9, 0.8) is about 5 degrees up and 9.93 m out, giving 0 degrees and 10 m. At (13,
    // 6.4) the 3 m along the last side are dropped and only the distance across it counts: 6.4
    // rounds to 6 with snapping and is kept without.
    const Case cases[] = {
        {"one corner: 15 degrees", {{0, 0}}, {9.9, 0.8}, true, {10, 0}},
        {"right angle, rounded to the grid", {{0, 0}, {10, 0}}, {13, 6.4}, true, {10, 6}},
        {"right angle, snapping off", {{0, 0}, {10, 0}}, {13, 6.4}, false, {10, 6.4}},
        // the normal distance 10 / sqrt 2 = 7.07 m rounds to 7 grid steps
        {"right angle on a slanted side",
         {{0, 0}, {10, 10}},
         {5, 15},
         true,
         {10 - 7 / std::sqrt(2.0), 10 + 7 / std::sqrt(2.0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.tool = PlanTool::Building;
        rig.plan.snap = c.snap;
        rig.plan.building_draft = c.draft;
        rig.run(Frame().at(c.pointer).shift());
        ASSERT_TRUE(rig.plan.cursor);
        expect_near(*rig.plan.cursor, c.point);
        // The locked point is reported as free, even where its length was rounded to the grid.
        EXPECT_EQ(rig.plan.snap_marker->kind, snap_kind::free);
    }
}

TEST(BuildingTool, SnapsToAnotherBuildingsCorner) {
    ToolRig rig;
    rig.tool = PlanTool::Building;
    testing::put_building(rig.editor.doc, {{5.3, 5.3}, {15, 5}, {15, 15}});
    // The pointer is 0.58 m, about 6 px, from the corner. The grid would have given (6, 6), so the
    // result shows that the corner is tried first.
    rig.run(Frame().at({5.8, 5.6}));
    expect_near(*rig.plan.cursor, {5.3, 5.3});
    // A building corner has the same marker kind as an unsnapped point, so the kind alone does not
    // tell the two apart.
    EXPECT_EQ(rig.plan.snap_marker->kind, snap_kind::free);
}

TEST(Dispatcher, SwitchingToolsDropsTheOtherDraftsAndClearsFrameState) {
    ToolRig rig;
    // State of several tools is planted at once, together with a hover and a selection box left
    // over from an earlier frame, to see what one frame of another tool clears.
    rig.plan.road_draft = {{0, 0}};
    rig.plan.building_draft = {{0, 0}};
    rig.plan.water_draft = {{0, 0}};
    rig.plan.hover_segment = viewport2d::RoadIndex{1, 0};
    rig.plan.box_rect = viewport2d::ScreenRect{0, 0, 5, 5};
    rig.tool = PlanTool::Building;
    rig.run(Frame().at({3, 3}));
    EXPECT_TRUE(rig.plan.road_draft.empty());
    EXPECT_TRUE(rig.plan.water_draft.empty());
    // Only the drafts of the other tools go. The chosen tool's own draft must survive the frame,
    // or no outline could ever be finished.
    EXPECT_EQ(rig.plan.building_draft.size(), 1u);
    EXPECT_FALSE(rig.plan.hover_segment);
    EXPECT_FALSE(rig.plan.box_rect);
    rig.tool = PlanTool::Pan;
    rig.run(Frame().at({3, 3}).click());
    // Pan has no draft of its own, so the last one goes too, and its click draws nothing. The
    // cursor still follows the pointer, but without a snap marker, as no point is being placed.
    EXPECT_TRUE(rig.plan.building_draft.empty());
    expect_near(*rig.plan.cursor, {3, 3});
    EXPECT_FALSE(rig.plan.snap_marker);
    EXPECT_EQ(rig.steps(), 0u);
}

// ---- Erase tool ----

TEST(EraseTool, OneItemAClickInTheOrderRoadBuildingWater) {
    // Lake, building and road all cover the point (1, 1), and they are added in the reverse of the
    // order in which they should go.
    ToolRig rig;
    rig.tool = PlanTool::Erase;
    std::uint64_t lake =
        testing::put_lake(rig.editor.doc, {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}});
    std::uint64_t building =
        testing::put_building(rig.editor.doc, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});
    std::uint64_t road = testing::put_road(rig.editor.doc, {{-30, 0}, {30, 0}});
    // The road is selected so that erasing it can be seen to take its id out of the selection as
    // well.
    rig.plan.roads = {road};
    velbase::MapDoc before = rig.editor.doc;
    // A frame without a click only hovers, and it must name the same item that the next click
    // erases.
    rig.run(Frame().at({1, 1}));
    EXPECT_EQ(rig.plan.hover_road, road);

    // Each click takes one item and records its own step. The labels tell which item it was; a
    // road's is plain "Delete".
    const char *labels[] = {"Delete", "Delete building", "Delete water"};
    for (const char *label : labels) {
        rig.run(Frame().at({1, 1}).click());
        EXPECT_EQ(rig.last_step(), label);
    }
    EXPECT_TRUE(rig.plan.roads.empty());
    EXPECT_TRUE(rig.editor.doc.polylines.empty());
    EXPECT_TRUE(rig.editor.doc.buildings.empty());
    EXPECT_TRUE(rig.editor.doc.waters.empty());
    // A click on empty ground must add no step, or the three undos below would not reach the
    // starting map.
    rig.run(Frame().at({1, 1}).click()); // nothing left
    EXPECT_EQ(rig.steps(), 3u);
    for (int i = 0; i < 3; ++i)
        rig.undo();
    // The copy was taken after the three items were put in, so equality means that they all came
    // back unchanged.
    EXPECT_EQ(rig.editor.doc, before);
    (void)lake;
    (void)building;
}

TEST(EraseTool, ClickWithSpaceHeldNeverErases) {
    ToolRig rig;
    rig.tool = PlanTool::Erase;
    testing::put_road(rig.editor.doc, {{-30, 0}, {30, 0}});
    testing::put_building(rig.editor.doc, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});
    rig.run(Frame().at({0, 0}).panning().click());
    // The second try is a double click on a spot that both the road and the building cover, so
    // neither the click count nor the item below may get round the pan.
    rig.run(Frame().at({0, 3}).panning().click(2));
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);
    EXPECT_EQ(rig.editor.doc.buildings.size(), 1u);
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(EraseTool, TopmostRoadFirstAndLayersHideRoads) {
    // A bridge over a ground road, crossing at the origin.
    struct Case {
        const char *name;
        viewport2d::PlanLayers layers;
        bool bridge_first; // which road the first click erases
    };
    // With all layers shown the bridge lies above and goes first. With only the ground shown it
    // can be neither seen nor hit, so the same click must pass through it to the road below.
    const Case cases[] = {
        {"all roads: the bridge on top", viewport2d::PlanLayers::All, true},
        {"ground only: the bridge is not there", viewport2d::PlanLayers::GroundOnly, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.tool = PlanTool::Erase;
        rig.plan.layers = c.layers;
        // The bridge is put in before the ground road, so its place on top has to come from its
        // level and not from being the last in the list.
        std::uint64_t bridge =
            testing::put_road(rig.editor.doc, {{0, -30}, {0, 30}}, velbase::level::Bridge{6});
        std::uint64_t ground = testing::put_road(rig.editor.doc, {{-30, 0}, {30, 0}});
        rig.run(Frame().at({0, 0}).click());
        ASSERT_EQ(rig.editor.doc.polylines.size(), 1u);
        // What is compared is the road that is left: the ground road when the bridge went first,
        // otherwise the bridge.
        EXPECT_EQ(rig.editor.doc.polylines[0].id, c.bridge_first ? ground : bridge);
    }
}

TEST(EraseTool, ThreePixelsBeyondTheRoadsEdge) {
    ToolRig rig;
    rig.tool = PlanTool::Erase;
    // 3.5 m half width and 3 px, 0.3 m, beyond it
    testing::put_road(rig.editor.doc, {{-30, 0}, {30, 0}});
    // The limit is 3.5 + 0.3 = 3.8 m from the centre line, and the two frames try 0.01 m to either
    // side of it.
    rig.run(Frame().at({0, 3.79}));
    EXPECT_TRUE(rig.plan.hover_road);
    rig.run(Frame().at({0, 3.81}));
    EXPECT_FALSE(rig.plan.hover_road);
}

} // namespace
} // namespace velmark::tools

namespace velmark::tools {
namespace {

// The tests above use the rig, while this one sends input through the whole panel with an App's
// own state, to show that the panel passes clicks and keys on to the chosen tool.
TEST(PlanPanel, FramesReachTheRoadToolAndSpaceHeldClicksDoNot) {
    app::App app;
    app.layout.tool = PlanTool::Road;
    viewport2d::PlanRegion region{{0, 0, 800, 600}, true, false};
    paint::RecordingPainter painter;
    // Runs one panel frame with a single click at a place given in pixels, not metres; with space
    // set, the key is held during that click.
    auto frame = [&](double x, double y, bool space) {
        app::InputRecord input;
        input.pointer = {x, y};
        input.clicks.push_back({0, x, y, 1});
        if (space)
            input.keys_held.push_back(app::key::Space);
        viewport2d::plan_panel_frame(app::plan_panel_state(app), region, input, false, painter);
    };
    // The space frame comes first, while the draft is empty, so a point that slipped through could
    // not be mistaken for one of the four below.
    frame(100, 100, true);
    EXPECT_TRUE(app.plan.road_draft.empty());
    // The corners are at least 300 px apart, so none comes within the ten pixel snap radius of
    // another and four separate points are expected.
    for (auto [x, y] : {std::pair{100.0, 100.0}, {400, 100}, {400, 400}, {100, 400}})
        frame(x, y, false);
    EXPECT_EQ(app.plan.road_draft.size(), 4u);
    // This record sets no pointer and has no click: finishing the draft needs only the key.
    app::InputRecord enter;
    enter.keys.push_back({app::key::Enter, 0, false, false});
    viewport2d::plan_panel_frame(app::plan_panel_state(app), region, enter, false, painter);
    ASSERT_EQ(app.editor.doc.polylines.size(), 1u);
    EXPECT_EQ(app.editor.doc.polylines[0].points.size(), 4u);
    EXPECT_EQ(velbase::undo_label(app.editor.history), "Add polyline");
}

} // namespace
} // namespace velmark::tools

namespace velmark::tools {
namespace {

// On the frame of a click the pointer stands on the point just added: the preview is still the
// band of the road's width through the clicked points, with no point twice.
TEST(RoadToolPreview, TheFrameOfAClickDrawsTheBandOfTheRoadsWidth) {
    testing::ToolRig rig;
    rig.tool = ui::PlanTool::Road;
    // Without snapping the cursor is the clicked point itself, which the exact comparison below
    // relies on.
    rig.plan.snap = false;
    rig.click_at({0, 0});
    rig.click_at({20, 0});
    ASSERT_EQ(rig.plan.road_draft.size(), 2u);
    // The case under test: the cursor equals the last draft point, so a preview that simply added
    // the cursor would end in a stretch of no length.
    ASSERT_EQ(rig.plan.cursor, (velbase::Vec2{20, 0}));
    paint::RecordingPainter painter;
    // The view uses the rig's scale, so that the width limit below can be worked out in pixels
    // from the road's width in metres.
    viewport2d::PlanTransform view{{0, 0, 800, 600}, {0, 0}, testing::plan_scale};
    viewport2d::paint_road_draft(painter, view, rig.plan);
    std::vector<const paint::Record *> bands = painter.of(paint::Call::Band);
    // With no band recorded the loop below would check nothing and the test would pass for the
    // wrong reason.
    ASSERT_FALSE(bands.empty());
    for (const paint::Record *band : bands) {
        ASSERT_EQ(band->points.size(), 2u);
        // A band is one stretch between two different points. Equal ends would be the doubled
        // point, which has no direction to lay a width across.
        EXPECT_NE(band->points[0], band->points[1]);
        // The stroke is in pixels: 7 m at 10 px a metre is 70, and 3 px are allowed on top, so 73
        // is the most for a default road.
        EXPECT_LE(band->stroke.width, rig.plan.new_road.width * testing::plan_scale + 3);
    }
}

} // namespace
} // namespace velmark::tools
