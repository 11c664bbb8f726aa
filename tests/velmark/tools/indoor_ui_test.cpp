// Entering and leaving a building, the one-step wrappers of the interior, and floor names.
#include "velmark/tools/indoor_ui.h"

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"

namespace velmark::indoor_ui {
namespace {

using testing::Frame;
using testing::ToolRig;
using velbase::Vec2;

struct InsideRig : ToolRig {
    // The id the tests enter by. Adding to it gives an id that no building has.
    std::uint64_t house = 0;
    InsideRig() {
        tool = ui::PlanTool::Select;
        house = testing::put_building(editor.doc, {{0, 0}, {10, 0}, {10, 8}, {0, 8}});
        editor.doc.buildings.back().stories = 3;
        // Loading the map this way leaves the history empty, which is why the tests can count
        // steps from 0.
        editor::set_document(editor, velbase::MapDoc(editor.doc));
    }
};

TEST(EnterInterior, AFreshBuildingTakesOneAddInteriorStepWithEveryStoreyCustom) {
    InsideRig rig;
    enter_interior(rig.plan, rig.editor, rig.house);
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_EQ(rig.plan.interior->building, rig.house);
    // Entering is itself an edit the first time, because the building has no floor plans of its
    // own yet. One step covers all three storeys, so a single undo takes the interior out again.
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.last_step(), "Add interior");
    const velbase::Building &b = rig.editor.doc.buildings.back();
    ASSERT_EQ(b.floors.size(), 3u);
    for (const velbase::FloorPlan &f : b.floors)
        EXPECT_TRUE(f.custom);

    // Its floors are custom now: entering again records nothing.
    rig.plan.interior.reset();
    enter_interior(rig.plan, rig.editor, rig.house);
    EXPECT_EQ(rig.steps(), 1u);
    rig.check_revisions();
}

TEST(EnterInterior, AMissingBuildingCreatesNoState) {
    InsideRig rig;
    // No building has this id, so the call must neither open a state nor record a step.
    enter_interior(rig.plan, rig.editor, rig.house + 50);
    EXPECT_FALSE(rig.plan.interior);
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(EnterInterior, EveryVisitStartsAfreshOnTheGroundFloor) {
    InsideRig rig;
    enter_interior(rig.plan, rig.editor, rig.house);
    // This reference dies with the reset below and is not used after it.
    viewport2d::InteriorState &in = *rig.plan.interior;
    in.storey = 2;
    in.tool = {viewport2d::InteriorToolKind::Wall, 0};
    in.drawn_points = {{1, 1}};
    in.opening_templates[0].width = 3;
    in.row_spacing = 9;
    rig.plan.interior.reset();
    enter_interior(rig.plan, rig.editor, rig.house);
    // Compares the whole state with a new one that has only the building set. A field that lasted
    // from one visit to the next would fail here without being named.
    EXPECT_EQ(*rig.plan.interior, viewport2d::InteriorState{.building = rig.house});
    EXPECT_EQ(rig.plan.interior->opening_templates.size(), 3u);
    EXPECT_EQ(rig.plan.interior->furniture_template.depth, 2.0);
}

TEST(EnterInterior, TheSelectToolsDoubleClickOnABuildingEntersIt) {
    InsideRig rig;
    // A single click only selects. The second call carries click count 2, and that is what enters.
    rig.click_at({5, 4});
    EXPECT_EQ(rig.plan.building, rig.house);
    EXPECT_FALSE(rig.plan.interior);
    rig.click_at({5, 4}, 2);
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_EQ(rig.last_step(), "Add interior");
}

TEST(LeaveInterior, UndoingTheBuildingLeavesOnTheNextFrame) {
    ToolRig rig;
    // The building is drawn with the tool, not put in directly, so that adding it is a step that
    // undo can take back.
    rig.tool = ui::PlanTool::Building;
    for (Vec2 p : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 8}})
        rig.click_at(p);
    rig.click_at({0, 8}, 2);
    ASSERT_EQ(rig.editor.doc.buildings.size(), 1u);
    enter_interior(rig.plan, rig.editor, rig.editor.doc.buildings[0].id);
    rig.undo(); // "Add interior"
    rig.undo(); // "Add building"
    ASSERT_TRUE(rig.editor.doc.buildings.empty());
    // An empty frame, without pointer or key, is enough for the tools to notice that the building
    // is gone.
    rig.run(Frame());
    EXPECT_FALSE(rig.plan.interior);
}

TEST(LeaveInterior, EscapeCancelsADrawingThenClearsTheSelectionThenLeaves) {
    InsideRig rig;
    enter_interior(rig.plan, rig.editor, rig.house);
    viewport2d::InteriorState &in = *rig.plan.interior;
    in.tool = {viewport2d::InteriorToolKind::Wall, 0};
    in.drawn_points = {{1, 1}, {4, 1}};
    rig.run(Frame().key(app::key::Escape));
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_TRUE(rig.plan.interior->drawn_points.empty());

    // The drawing is finished with, so the tool goes back to its default and a selection takes its
    // place as the thing for Escape to undo.
    rig.plan.interior->tool = {};
    rig.plan.interior->selected_wall = 0;
    rig.run(Frame().key(app::key::Escape));
    ASSERT_TRUE(rig.plan.interior);
    EXPECT_FALSE(rig.plan.interior->selected_wall);

    // Typing in a panel field never leaves.
    Frame typing;
    typing.key(app::key::Escape).input.text_focus = true;
    rig.run(typing);
    EXPECT_TRUE(rig.plan.interior);
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.interior);

    // The other tools leave at once.
    enter_interior(rig.plan, rig.editor, rig.house);
    rig.plan.interior->tool = {viewport2d::InteriorToolKind::Stairs, 0};
    // A selection is present here too, yet with this tool Escape does not stop to clear it.
    rig.plan.interior->selected_stairs = 0;
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.interior);
}

TEST(FloorNames, GroundFloorThenNumbersAndTheRefusalNamesThem) {
    EXPECT_EQ(floor_name(0), "Ground floor");
    EXPECT_EQ(floor_name(1), "Floor 1");
    // No failed floors give no text at all, so a caller can tell success from an empty message.
    EXPECT_EQ(floor_names_text({}), std::nullopt);
    EXPECT_EQ(floor_names_text({0, 3}),
              "They did not fit on the Ground floor, Floor 3: something is in the way.");
}

TEST(InteriorWrappers, OneStepForAChangeNoneForNoChangeOrAMissingBuilding) {
    InsideRig rig;
    enter_interior(rig.plan, rig.editor, rig.house);
    std::size_t steps = rig.steps();
    // The floor already has the building's outline, so the edit changes nothing and must not leave
    // an empty step behind.
    reset_floor_shape_edit(rig.editor, "Reset floor shape", rig.house, 1); // already the outline
    reset_floor_shape_edit(rig.editor, "Reset floor shape", rig.house + 9, 1);
    EXPECT_EQ(rig.steps(), steps);

    // The 99 is a marker. A call for a missing building must leave the list alone, while a call
    // that runs must empty it, even when every floor succeeds.
    std::vector<std::size_t> failed{99};
    velbase::Column column{{5, 4}, velbase::ColumnShape::Round, 0.5, 0, std::nullopt};
    spread_column_edit(rig.editor, "Change columns on other floors", rig.house + 9,
                       {0, column, 2, 0, &failed});
    EXPECT_EQ(failed, std::vector<std::size_t>{99});
    // Starting from storey 0 and reaching two storeys up, the column goes to floors 1 and 2 in one
    // step.
    spread_column_edit(rig.editor, "Change columns on other floors", rig.house,
                       {0, column, 2, 0, &failed});
    EXPECT_EQ(rig.steps(), steps + 1);
    EXPECT_EQ(rig.last_step(), "Change columns on other floors");
    EXPECT_TRUE(failed.empty());
    for (std::size_t s : {1, 2})
        EXPECT_EQ(rig.editor.doc.buildings.back().floors[s].columns.size(), 1u) << s;
}

TEST(ClearRoomInfo, TakesOutTheRecordsInTheRoomAndKeepsTheOrderOfTheRest) {
    std::vector<velbase::RoomInfo> rooms(4);
    rooms[0].at = {1, 1};
    rooms[1].at = {20, 1};
    rooms[2].at = {2, 2};
    rooms[3].at = {30, 1};
    rooms[3].name = "last";
    // The first polygon holds the records at (1, 1) and (2, 2), the second those at (20, 1) and
    // (30, 1). Clearing room 0 therefore removes entries 0 and 2, which are not neighbours, and
    // the other two must close up in order.
    std::vector<velbase::Shape> polygons = {{{{0, 0}, {5, 0}, {5, 5}, {0, 5}}},
                                            {{{10, 0}, {40, 0}, {40, 5}, {10, 5}}}};
    clear_room_info(rooms, polygons, 0);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].at, (Vec2{20, 1}));
    EXPECT_EQ(rooms[1].name, "last");
    // There are two polygons, so index 7 is out of range and must change nothing.
    clear_room_info(rooms, polygons, 7); // no such room
    EXPECT_EQ(rooms.size(), 2u);
}

} // namespace
} // namespace velmark::indoor_ui
