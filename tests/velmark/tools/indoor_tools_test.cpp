// The interior tools driven by scripted frames: drawing, placing, selecting, dragging, deleting
// and erasing on the storey being edited, each change one step.
#include "velmark/tools/indoor_ui.h"

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"
#include "velbase/document/mapfile.h"

namespace velmark::indoor_ui {
namespace {

using testing::Frame;
using testing::ToolRig;
using velbase::Vec2;
using Kind = viewport2d::InteriorToolKind;

// A 12 x 10 house of three 3 m storeys, entered on its ground floor.
struct IndoorRig : ToolRig {
    // Id given by put_building. The rig keeps it because enter_interior and InteriorState name a
    // building by id, not by its place in the list.
    std::uint64_t house = 0;
    IndoorRig() {
        tool = ui::PlanTool::Select;
        plan.scale = testing::plan_scale;
        house = testing::put_building(editor.doc, {{0, 0}, {12, 0}, {12, 10}, {0, 10}});
        velbase::Building &b = editor.doc.buildings.back();
        b.stories = 3;
        b.storey_height = 3;
        b.ground_height = 3;
        // The house was changed in place, so the map goes back in as a whole copy. This has to
        // come before enter_interior, which opens the building on the plan state that the tests
        // then drive.
        editor::set_document(editor, velbase::MapDoc(editor.doc));
        enter_interior(plan, editor, house);
    }
    // Dereferences the optional unchecked, so it may be called only while the plan is inside a
    // building. Tests that press Escape or remove the building look at plan.interior itself first.
    viewport2d::InteriorState &in() { return *plan.interior; }
    // Takes the last building, which is the house as long as a test adds no other one and does not
    // empty the list.
    const velbase::Building &b() const { return editor.doc.buildings.back(); }
    // The at() call throws for a storey without a floor plan, so a wrong index fails the test
    // instead of reading past the end.
    const velbase::FloorPlan &floor(std::size_t s = 0) const { return b().floors.at(s); }
    // Writes the tool straight into the state. Drawn points and selections stay as they were,
    // which lets a test switch tools with something still selected.
    void use(Kind kind, std::uint8_t data = 0) { in().tool = {kind, data}; }
    // The whole map as written text. Comparing two of these checks every value the writer puts
    // out, so a restore has to be exact and not merely close.
    std::string text() const { return velbase::write_map_document(editor.doc); }
    // A wall from a to b on the ground floor, added outside the history.
    void put_wall(Vec2 a, Vec2 e) {
        editor.doc.buildings.back().floors[0].walls.push_back({a, e, {}});
        // The history has to be told of an edit made directly in the document. The call adds no
        // undo step, so step counts taken afterwards cover only what the tool did.
        velbase::mark_changed(editor.history, velbase::building_parts);
    }
};

// Each pair of neighbouring points becomes one wall, so three points give (2, 2)-(6, 2) and (6,
// 2)-(6, 7), both in a single step. Enter comes with the pointer still on the last point and must
// not add it again.
TEST(WallTool, ThreeClicksAndEnterGiveTwoWallsAndADoubleClickAddsNoExtraPoint) {
    IndoorRig rig;
    rig.use(Kind::Wall);
    for (Vec2 p : {Vec2{2, 2}, Vec2{6, 2}, Vec2{6, 7}})
        rig.click_at(p);
    EXPECT_EQ(rig.in().drawn_points.size(), 3u);
    rig.run(Frame().at({6, 7}).key(app::key::Enter));
    ASSERT_EQ(rig.floor().walls.size(), 2u);
    EXPECT_EQ(rig.floor().walls[1].a, (Vec2{6, 2}));
    EXPECT_EQ(rig.floor().walls[1].b, (Vec2{6, 7}));
    EXPECT_EQ(rig.last_step(), "Add walls");
    EXPECT_TRUE(rig.in().drawn_points.empty());

    // A double-click is a click (one point) and then its second click, which finishes.
    rig.click_at({3, 5});
    // This click adds the second point, and the frame after it carries click count 2 at the same
    // place. Were that taken as a point too, a wall of no length would follow and the count would
    // be 4, not 3.
    rig.click_at({8, 5});
    rig.run(Frame().at({8, 5}).click(2));
    ASSERT_EQ(rig.floor().walls.size(), 3u);
    EXPECT_EQ(rig.floor().walls[2].b, (Vec2{8, 5}));
}

// Each press undoes the smallest thing left: Backspace one point of two, the first Escape the
// remaining point, and the second Escape, with nothing drawn, the visit itself.
TEST(WallTool, BackspaceTakesAPointEscapeTheDrawingThenTheBuilding) {
    IndoorRig rig;
    rig.use(Kind::Wall);
    rig.click_at({2, 2});
    rig.click_at({5, 2});
    rig.run(Frame().key(app::key::Backspace));
    EXPECT_EQ(rig.in().drawn_points, (std::vector<Vec2>{{2, 2}}));
    rig.run(Frame().key(app::key::Escape));
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_TRUE(rig.in().drawn_points.empty());
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.interior);
}

TEST(WallTool, ClicksSnapToCornersAndShiftLocksTheAngle) {
    IndoorRig rig;
    rig.use(Kind::Wall);
    // The click is 0.5 m from the corner at (0, 0), and the stored point is the corner itself, so
    // it compares equal without a tolerance.
    rig.click_at({0.4, 0.3}); // within 10 points of the corner
    EXPECT_EQ(rig.in().drawn_points.back(), (Vec2{0, 0}));
    EXPECT_EQ(rig.plan.snap_marker->kind, 0);
    // 44 degrees from the last point, with Shift: the cursor turns to 45.
    rig.plan.grid_step = 0.25;
    // The last point is the origin, so the polar form gives the pointer directly. Two roundings
    // are expected: the angle from 44 to 45 degrees, and the length from 1.26 to 1.25, the nearest
    // multiple of the 0.25 grid step.
    Vec2 p{1.26 * std::cos(44 * M_PI / 180), 1.26 * std::sin(44 * M_PI / 180)};
    rig.run(Frame().at(p).shift());
    ASSERT_TRUE(rig.plan.cursor);
    EXPECT_NEAR(rig.plan.cursor->x, 1.25 * std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(rig.plan.cursor->y, 1.25 * std::sin(M_PI / 4), 1e-9);
}

// Panning blocks new clicks only. Escape must still drop the drawing, and a drag begun earlier
// must go on following the pointer, or the wall would stop halfway.
TEST(SpaceHeld, NoClickIsHandledButEscapeAndARunningDragStillAre) {
    IndoorRig rig;
    rig.use(Kind::Wall);
    rig.run(Frame().at({2, 2}).click().panning());
    EXPECT_TRUE(rig.in().drawn_points.empty());
    rig.click_at({2, 2});
    rig.run(Frame().key(app::key::Escape).panning());
    EXPECT_TRUE(rig.in().drawn_points.empty());

    rig.put_wall({2, 5}, {8, 5});
    rig.use(Kind::Select);
    rig.run(Frame().at({5, 5}).drag_from({5, 5}));
    ASSERT_TRUE(rig.in().drag);
    // The pointer has gone 1 m up from where the drag began, so the wall's start goes from (2, 5)
    // to (2, 6) although this frame is panning.
    rig.run(Frame().at({5, 6}).dragging().panning());
    EXPECT_EQ(rig.floor().walls[0].a, (Vec2{2, 6}));
}

// Each kind of drag moves its item, is recorded under what it moved, and Escape puts the
// building back exactly with no step.
struct DragCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores, as GoogleTest demands.
    const char *name;
    Vec2 from, to;
    // The step name expected once the drag is released.
    const char *label;
};

class InteriorDrags : public ::testing::TestWithParam<DragCase> {};

TEST_P(InteriorDrags, MoveRecordsItsLabelAndEscapeRestoresTheMap) {
    const DragCase &c = GetParam();
    // Both endings start from a new rig, so the released drag cannot affect the cancelled one.
    for (bool cancel : {false, true}) {
        IndoorRig rig;
        velbase::FloorPlan &f = rig.editor.doc.buildings.back().floors[0];
        // The door sits 4 m along a wall that starts at (2, 8), which puts it at (6, 8). The
        // opening case presses there, while the wall case presses at (7, 8), clear of the door.
        f.walls.push_back({{2, 8}, {10, 8}, {{velbase::OpeningKind::Door, 4, 0.9, 2.1, 0}}});
        f.columns.push_back({{9, 3}, velbase::ColumnShape::Square, 0.5, 0, std::nullopt});
        f.furniture.push_back({velbase::FurnitureKind::Table, {6, 4}, 0, 1.0, 0.6});
        f.stairs.push_back({{2, 2}, 0, 1.1, velbase::StairShape::Straight, false});
        velbase::mark_changed(rig.editor.history, velbase::building_parts);
        // Text and step count are taken after the items are put in, so they describe the map just
        // before the drag.
        std::string before = rig.text();
        std::size_t steps = rig.steps();

        rig.run(Frame().at(c.from).drag_from(c.from));
        ASSERT_TRUE(rig.in().drag) << c.name;
        rig.run(Frame().at(c.to).dragging());
        // Guards the cancel branch: if the drag had moved nothing, the comparison after Escape
        // would pass without proving anything.
        EXPECT_NE(rig.text(), before) << c.name << ": the drag moved nothing";
        if (cancel) {
            // Escape arrives while the button is still down, so the release comes later as a
            // separate frame that must find no drag to record.
            rig.run(Frame().at(c.to).dragging().key(app::key::Escape));
            EXPECT_EQ(rig.text(), before) << c.name;
            EXPECT_EQ(rig.steps(), steps) << c.name;
            EXPECT_FALSE(rig.in().drag);
            // The drag's release afterwards records nothing either.
            rig.run(Frame().at(c.to).release());
            EXPECT_EQ(rig.steps(), steps) << c.name;
        } else {
            rig.run(Frame().at(c.to).release());
            EXPECT_EQ(rig.steps(), steps + 1) << c.name;
            EXPECT_EQ(rig.last_step(), c.label) << c.name;
            rig.undo();
            EXPECT_EQ(rig.text(), before) << c.name;
        }
    }
}

// Every press point lies on exactly the item its case names, and every move is 1 or 2 m, far
// enough to show in the written text. The lambda passes each case's name on to GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InteriorDrags,
    ::testing::Values(DragCase{"wall", {7, 8}, {7, 9}, "Move wall"},
                      DragCase{"opening", {6, 8}, {8, 8}, "Move opening"},
                      DragCase{"column", {9, 3}, {9, 4}, "Move column"},
                      DragCase{"furniture", {6, 4}, {6, 5}, "Move furniture"},
                      DragCase{"stairs", {2.5, 2.2}, {3.5, 2.2}, "Move stairs"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SelectTool, EscapeCancelsTheDragThenClearsTheSelectionThenLeaves) {
    IndoorRig rig;
    rig.put_wall({2, 5}, {8, 5});
    rig.run(Frame().at({5, 5}).drag_from({5, 5}));
    rig.run(Frame().at({5, 6}).dragging());
    rig.run(Frame().at({5, 6}).dragging().key(app::key::Escape));
    EXPECT_EQ(rig.floor().walls[0].a, (Vec2{2, 5}));
    // Pressing on the wall selected it, and cancelling the drag leaves that selection, so the next
    // Escape has something to clear.
    EXPECT_EQ(rig.in().selected_wall, 0u);
    // Release and Escape share a frame. The drag is already cancelled, so this Escape goes to the
    // selection and does not leave the building.
    rig.run(Frame().at({5, 6}).release().key(app::key::Escape));
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_FALSE(rig.in().selected_wall);
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.interior);
}

TEST(SelectTool, ASelectedWallsEndIsDraggedAndSnapsToTheOtherWall) {
    IndoorRig rig;
    rig.put_wall({2, 5}, {8, 5});
    rig.put_wall({4, 1}, {4, 3});
    // The wall has to be selected first: the press at (8, 5) then takes its end, not the whole
    // wall. This click is kept well away from both ends.
    rig.click_at({5, 5});
    ASSERT_EQ(rig.in().selected_wall, 0u);
    rig.run(Frame().at({8, 5}).drag_from({8, 5}));
    // The pointer is about 0.36 m from (4, 3), and the dragged end takes that point exactly.
    rig.run(Frame().at({4.3, 3.2}).dragging()); // within 10 points of the other wall's end
    EXPECT_EQ(rig.floor().walls[0].b, (Vec2{4, 3}));
    rig.run(Frame().at({4.3, 3.2}).release());
    EXPECT_EQ(rig.last_step(), "Move wall end");
}

TEST(SelectTool, AColumnDragMovesItsCopiesAboveUnlessShiftIsHeld) {
    for (bool shift : {false, true}) {
        IndoorRig rig;
        rig.use(Kind::Column);
        // With this span a click on the ground floor also places a copy on floors 1 and 2, as the
        // two asserts below confirm before the drag relies on it.
        rig.in().column_span = {2, 0};
        rig.click_at({9, 3});
        ASSERT_EQ(rig.floor(1).columns.size(), 1u);
        ASSERT_EQ(rig.floor(2).columns.size(), 1u);
        rig.use(Kind::Select);
        Frame start = Frame().at({9, 3}).drag_from({9, 3});
        Frame move = Frame().at({9, 5}).dragging();
        Frame release = Frame().at({9, 5}).release();
        // Shift is held through all three frames, so the result does not depend on which of them
        // the tool reads it from.
        if (shift) {
            start.shift();
            move.shift();
            release.shift();
        }
        rig.run(start);
        rig.run(move);
        rig.run(release);
        EXPECT_EQ(rig.floor(0).columns[0].at, (Vec2{9, 5}));
        // Without Shift the copies follow to (9, 5); with it they stay at (9, 3), and only the
        // ground floor's column has moved.
        for (std::size_t s : {1u, 2u})
            EXPECT_EQ(rig.floor(s).columns[0].at, (shift ? Vec2{9, 3} : Vec2{9, 5})) << s;
    }
}

TEST(SelectTool, DeleteTakesTheFloorOpeningBeforeTheColumnOnePerPress) {
    IndoorRig rig;
    rig.in().storey = 1;
    velbase::FloorPlan &f = rig.editor.doc.buildings.back().floors[1];
    f.voids.push_back({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    velbase::mark_changed(rig.editor.history, velbase::building_parts);
    rig.click_at({3, 3});
    ASSERT_EQ(rig.in().selected_floor_opening, 0u);
    // Placing a column selects it without dropping the selected floor opening. Two selections at
    // once are what the test needs, since Delete must then choose between them.
    rig.use(Kind::Column);
    rig.click_at({9, 7});
    ASSERT_EQ(rig.in().selected_column, 0u);
    EXPECT_EQ(rig.in().selected_floor_opening, 0u);
    rig.use(Kind::Select);
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete opening in floor");
    EXPECT_TRUE(rig.floor(1).voids.empty());
    EXPECT_EQ(rig.floor(1).columns.size(), 1u);
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete column");
    EXPECT_TRUE(rig.floor(1).columns.empty());
}

TEST(SelectTool, AClickOnAnEmptyRoomSelectsTheRoomAndOnNothingClearsAll) {
    IndoorRig rig;
    // The wall runs the full depth at x = 6 and so splits the house in two, which makes (3, 5) a
    // point in a closed room of its own.
    rig.put_wall({6, 0}, {6, 10});
    rig.click_at({3, 5});
    // A selected room is held as the point clicked, not as an index.
    EXPECT_EQ(rig.in().selected_room, (Vec2{3, 5}));
    rig.click_at({6, 5});
    EXPECT_EQ(rig.in().selected_wall, 0u);
    EXPECT_FALSE(rig.in().selected_room);
    rig.click_at({25, 25}); // outside the house
    EXPECT_FALSE(rig.in().selected_wall);
    EXPECT_FALSE(rig.in().selected_room);
}

TEST(OpeningTool, PlacesOnAWallAtTheRoundedCentreAndNothingOffWallsOrOnShortOnes) {
    IndoorRig rig;
    rig.put_wall({2, 5}, {4, 5}); // 2 m long
    // Though 1 m is more than the door's 0.95 m, only 0.05 m would be left over, and the tool
    // refuses.
    rig.put_wall({8, 5}, {9, 5}); // too short for a 0.95 m door
    rig.use(Kind::Opening, std::uint8_t(velbase::OpeningKind::Door));
    std::size_t steps = rig.steps();
    rig.click_at({5, 7}); // empty floor
    rig.click_at({8.5, 5});
    EXPECT_EQ(rig.steps(), steps);
    // The click is 1.03 m along the wall from its start at x = 2, and the opening's centre is
    // stored as 1.05.
    rig.click_at({3.03, 5});
    ASSERT_EQ(rig.floor().walls[0].openings.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.floor().walls[0].openings[0].at, 1.05);
    EXPECT_EQ(rig.last_step(), "Add opening");
    EXPECT_EQ(rig.in().selected_opening, (viewport2d::OpeningRef{0, 0, 0}));
}

TEST(PlacingTools, StairsColumnsAndRowsFollowTheirClicks) {
    IndoorRig rig;
    // A stair goes down and the tool turns to Select; a click on it with the stairs tool selects.
    rig.use(Kind::Stairs);
    rig.click_at({3, 3});
    ASSERT_EQ(rig.floor().stairs.size(), 1u);
    EXPECT_EQ(rig.last_step(), "Add stairs");
    EXPECT_EQ(rig.in().tool.kind, Kind::Select);
    rig.use(Kind::Stairs);
    std::size_t steps = rig.steps();
    // This point lies on the flight placed from (3, 3), so the tool selects that stair and places
    // no second one over it.
    rig.click_at({3.4, 3.2});
    EXPECT_EQ(rig.steps(), steps);
    EXPECT_EQ(rig.in().selected_stairs, 0u);
    EXPECT_EQ(rig.in().tool.kind, Kind::Select);

    // A row's second click 0.04 m from its first keeps the first point and adds nothing.
    rig.use(Kind::ColumnRow);
    rig.click_at({8, 8});
    steps = rig.steps();
    rig.click_at({8.04, 8});
    EXPECT_EQ(rig.in().drawn_points, (std::vector<Vec2>{{8, 8}}));
    EXPECT_EQ(rig.steps(), steps);
    rig.click_at({11, 8});
    EXPECT_EQ(rig.last_step(), "Add row of columns");
    EXPECT_TRUE(rig.in().drawn_points.empty());
    EXPECT_GE(rig.floor().columns.size(), 2u);

    // Furniture stands against the nearest wall; the tool stays.
    rig.use(Kind::Furniture);
    rig.in().furniture_template = {velbase::FurnitureKind::Chair, {0, 0}, 0, 0.5, 0.5};
    rig.click_at({6, 9.6});
    ASSERT_EQ(rig.floor().furniture.size(), 1u);
    // That is y = 9.69: the house ends at 10, and 0.25 is half the chair's 0.5 m. The click at 9.6
    // only says which wall is meant.
    EXPECT_NEAR(rig.floor().furniture[0].at.y, 10 - 0.05 - 0.25 - 0.01, 1e-9);
    EXPECT_EQ(rig.in().tool.kind, Kind::Furniture);
}

// What the builder could not build is refused where it is drawn, with its reason.
TEST(PlacingTools, StairsWithNothingToClimbAreRefusedWithTheirReason) {
    IndoorRig rig;
    // Overrides the 3 m the rig gave the ground floor; the height of the storeys above stays.
    rig.editor.doc.buildings.back().ground_height = 0;
    velbase::mark_changed(rig.editor.history, velbase::building_parts);
    rig.use(Kind::Stairs);
    std::size_t steps = rig.steps();
    rig.click_at({3, 3});
    EXPECT_EQ(rig.steps(), steps);
    EXPECT_EQ(rig.in().message, "A stair needs a storey height to climb");

}

TEST(EraseTool, TakesTheFirstThingUnderThePointerAndLeavesTheSelection) {
    IndoorRig rig;
    rig.put_wall({2, 5}, {8, 5});
    velbase::FloorPlan &f = rig.editor.doc.buildings.back().floors[0];
    f.columns.push_back({{5, 5}, velbase::ColumnShape::Round, 0.5, 0, std::nullopt});
    velbase::mark_changed(rig.editor.history, velbase::building_parts);
    // The selection is set by hand to a wall that the second click will erase, to show that
    // erasing does not touch it.
    rig.in().selected_wall = 0;
    rig.use(Kind::Erase);
    rig.click_at({5, 5});
    EXPECT_EQ(rig.last_step(), "Erase column");
    EXPECT_EQ(rig.floor().walls.size(), 1u);
    rig.click_at({5, 5});
    EXPECT_EQ(rig.last_step(), "Erase wall");
    EXPECT_TRUE(rig.floor().walls.empty());
    EXPECT_EQ(rig.in().selected_wall, 0u);
    // With the erase tool Escape leaves at once, although a wall is still selected; the select
    // tool would clear the selection first.
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.interior);
}

TEST(InteriorTools, TheBuildingGoneLeavesAndKeysWaitForAFocusedField) {
    IndoorRig rig;
    rig.use(Kind::Wall);
    rig.click_at({2, 2});
    Frame typing = Frame().key(app::key::Escape);
    // While a text field has the focus, Escape belongs to that field, so the drawn point must
    // survive the frame.
    typing.input.text_focus = true;
    rig.run(typing);
    EXPECT_EQ(rig.in().drawn_points.size(), 1u);
    rig.editor.doc.buildings.clear();
    velbase::mark_changed(rig.editor.history, velbase::building_parts);
    // This frame has no key and no click, so it is the missing building alone that ends the visit.
    // After the clear, the rig's b() and floor() have nothing to return.
    rig.run(Frame().at({2, 2}));
    EXPECT_FALSE(rig.plan.interior);
}

} // namespace
} // namespace velmark::indoor_ui
