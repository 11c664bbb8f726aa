// The floor panel's own rows: the card's texts, the floor list, the tool palette and its hint,
// the selected wall and "Done", and a live edit recorded as its own step before any of them
// changes the storey, the tool or the building.
#include "velmark/floor/floor_panel.h"

#include <gtest/gtest.h>

#include "tests/velmark/floor/floor_fixture.h"
#include "tests/velmark/tool_driver.h"
#include "velmark/floor/floor_shape_ui.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::floor_panel {
namespace {

using velbase::Building;
using velmark_test::HouseRig;
using viewport2d::InteriorTool;
using viewport2d::InteriorToolKind;
using K = InteriorToolKind;

TEST(FloorPanelTexts, SubtitleFloorButtonsAndFloorsLine) {
    Building b = velmark_test::four_storey_house();
    EXPECT_EQ(inside_subtitle(b, 0), "Ground floor · 2 walls");
    // Cut to a single wall for the singular "1 wall" in the next line.
    b.floors[2].walls.resize(1);
    EXPECT_EQ(inside_subtitle(b, 2), "Floor 2 · 1 wall");
    EXPECT_EQ(inside_subtitle(b, 3), "Floor 3 · 0 walls");
    // The house has plans 0 to 3, so storey 7 must be counted as no walls instead of being read
    // from the list.
    EXPECT_EQ(inside_subtitle(b, 7), "Floor 7 · 0 walls"); // no floor plan there
    EXPECT_EQ(floor_button_labels(4), (std::vector<std::string>{"G", "1", "2", "3"}));
    EXPECT_EQ(floors_line(b), "4 floors · 3.0 m per floor");
    // one storey: a single button and no singular in the line
    b.stories = 1;
    EXPECT_EQ(floor_button_labels(1), (std::vector<std::string>{"G"}));
    EXPECT_EQ(floors_line(b), "1 floors · 3.0 m per floor");
    EXPECT_TRUE(floor_button_labels(0).empty());
}

TEST(FloorPanelTexts, HintForTheToolAndItsPoints) {
    struct Case {
        // The tool's kind and its data byte. The byte picks the variant: Opening 1 is the window,
        // Area 0 adds to the floor and Area 1 cuts out.
        InteriorTool tool;
        bool drawing;
        // Only the beginning of the hint is compared, so the key help after it can be reworded
        // without touching these cases.
        const char *starts;
    };
    const Case cases[] = {
        {{K::Select, 0}, false, "Click a wall, door, window, column or piece of furniture"},
        {{K::Wall, 0}, false, "Click to start a wall · "},
        {{K::Wall, 0}, true, "Click: next point · "},
        {{K::Opening, 1}, false, "Click on a wall to place it · "},
        {{K::Stairs, 0}, false, "Click to put the stairs down · "},
        {{K::Furniture, 0}, false, "Click to put it down · "},
        {{K::Area, 0}, false, "Click the corners of the area to add to this floor"},
        {{K::Area, 1}, false, "Click the corners of the area to cut out · "},
        {{K::Area, 1}, true, "Click: next corner · "},
        {{K::Column, 0}, false, "Click to put a column down · "},
        {{K::ColumnRow, 0}, false, "Click where the row starts · Esc: leave"},
        {{K::ColumnRow, 0}, true, "Click where the row ends · "},
        {{K::Erase, 0}, false, "Click a wall, door or window to delete it · Esc: leave"},
    };
    for (const Case &c : cases) {
        viewport2d::InteriorState s;
        s.tool = c.tool;
        // One placed point is enough to count as drawing: it turns "Click to start a wall" into
        // "Click: next point".
        if (c.drawing)
            s.drawn_points = {{1, 1}};
        const std::string hint = tool_hint(s);
        // substr takes at most the length of the expected start. A hint shorter than that comes
        // back whole and fails the comparison, and the full hint is printed with the failure.
        EXPECT_EQ(hint.substr(0, std::string_view(c.starts).size()), c.starts) << hint;
    }
}

TEST(FloorPanelRows, PaletteClicks) {
    struct Case {
        const char *name;
        InteriorTool was, clicked, now;
        // Points belong to the tool they were drawn with. They survive only when the click leaves
        // the tool as it was, by picking the same one again or by naming a kind that does not
        // exist.
        bool points_kept;
    };
    const Case cases[] = {
        {"Window while Door", {K::Opening, 0}, {K::Opening, 1}, {K::Opening, 1}, false},
        {"the selected Wall again", {K::Wall, 0}, {K::Wall, 0}, {K::Wall, 0}, true},
        {"Cut area while Add area", {K::Area, 0}, {K::Area, 1}, {K::Area, 1}, false},
        {"Stairs while Wall", {K::Wall, 0}, {K::Stairs, 0}, {K::Stairs, 0}, false},
        {"a data byte on a tool without data is dropped",
         {K::Wall, 0},
         {K::Column, 4},
         {K::Column, 0},
         false},
        {"no such tool", {K::Wall, 0}, {InteriorToolKind(9), 0}, {K::Wall, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HouseRig rig;
        rig.interior().tool = c.was;
        rig.interior().drawn_points = {{1, 1}, {2, 2}};
        rig.interior().selected_wall = 1;
        // Choosing a tool goes through a normal frame, so the commit at its end runs too; it must
        // find nothing to record.
        rig.frame([&](PanelInputs &in) { choose_tool(in, c.clicked); });
        EXPECT_EQ(rig.interior().tool, c.now);
        EXPECT_EQ(rig.interior().drawn_points.size(), c.points_kept ? 2u : 0u);
        EXPECT_EQ(rig.interior().selected_wall, 1u); // the selection stays
        EXPECT_TRUE(rig.steps().empty());
    }
}

TEST(FloorPanelRows, AnotherFloorClearsTheSelectionAndPointsButKeepsTheRest) {
    HouseRig rig;
    viewport2d::InteriorState &s = rig.interior();
    s.tool = {K::Wall, 0};
    s.selected_wall = 1;
    s.selected_stairs = 0;
    s.selected_room = velbase::Vec2{3, 3};
    s.selected_furniture = 2;
    s.selected_column = 0;
    s.selected_floor_opening = 0;
    s.selected_opening = viewport2d::OpeningRef{0, 1, 0};
    s.drawn_points = {{1, 1}};
    s.message = "That area is too small";
    s.opening_templates[0].width = 1.1;
    s.stairs_span = {2, 1};
    // Taken after all the fields are set and before the switch. What is not reset below, namely
    // the tool, the message, the opening templates and the stairs span, therefore has to come
    // through unchanged, and a newly added field is compared as well if the state's equality
    // covers it.
    viewport2d::InteriorState expected = s;
    expected.storey = 2;
    expected.selected_wall.reset();
    expected.selected_stairs.reset();
    expected.selected_room.reset();
    expected.selected_furniture.reset();
    expected.selected_column.reset();
    expected.selected_floor_opening.reset();
    expected.selected_opening.reset();
    expected.drawn_points.clear();
    rig.frame([](PanelInputs &in) { switch_floor(in, 2); });
    EXPECT_EQ(rig.interior(), expected);
    // there is no fifth floor to go to
    rig.frame([](PanelInputs &in) { switch_floor(in, 4); });
    // Four storeys are numbered 0 to 3, so a switch to 4 is ignored and not cut to the top floor:
    // the storey is still 2 from the switch before.
    EXPECT_EQ(rig.interior().storey, 2u);
    EXPECT_TRUE(rig.steps().empty());
}

TEST(FloorPanelRows, TheSelectedWallAndItsDelete) {
    HouseRig rig;
    Building b = rig.house();
    viewport2d::InteriorState &s = rig.interior();
    // Nothing is selected yet, which gives no length rather than 0.
    EXPECT_FALSE(selected_wall_length(b, s));
    s.selected_wall = 1;
    ASSERT_TRUE(selected_wall_length(b, s));
    // Wall 1 runs from (2, 1) to (6, 1), so it is 6 - 2 = 4 m long.
    EXPECT_DOUBLE_EQ(*selected_wall_length(b, s), 4);
    // The ground floor has walls 0 and 1, so 2 is the first index past the end.
    s.selected_wall = 2;
    EXPECT_FALSE(selected_wall_length(b, s)); // no such wall
    s.selected_wall = 0;
    s.storey = 7;
    EXPECT_FALSE(selected_wall_length(b, s)); // no such floor plan
    s.storey = 0;
    // Storey 0 and wall 0 are set again by now, so the delete has a real target.
    rig.frame([](PanelInputs &in) { delete_selected_wall(in); });
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Delete wall"}));
    ASSERT_EQ(rig.house().floors[0].walls.size(), 1u);
    // Deleting wall 0 moves the former wall 1 to index 0. Its end at (6, 1) shows that the right
    // one was removed, as the other wall ended at (1, 6).
    EXPECT_EQ(rig.house().floors[0].walls[0].b, (velbase::Vec2{6, 1}));
}

// A live edit still open when a row changes the storey, the tool or the building is recorded
// first as its own step, so that undoing the row's change leaves the edit in place.
TEST(FloorPanelRows, AnOpenLiveEditIsItsOwnStepFirst) {
    struct Case {
        const char *name;
        std::function<void(PanelInputs &)> row;
        // The labels expected right after the row has run, oldest first. "Change" is the pitch
        // edit; a second label is there only when the row changes the building itself.
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"another floor", [](PanelInputs &in) { switch_floor(in, 1); }, {"Change"}},
        {"another tool",
         [](PanelInputs &in) {
             choose_tool(in, {K::Stairs, 0});
         },
         {"Change"}},
        {"delete wall",
         [](PanelInputs &in) { delete_selected_wall(in); },
         {"Change", "Delete wall"}},
        {"give the shape",
         [](PanelInputs &in) {
             floor_shape_events(in, std::vector<ShapeEvent>{{ShapeRow::GiveShape, 0, {true}, {}}});
         },
         {"Change", "Copy floor shape"}},
        {"Done", [](PanelInputs &in) { leave_building(in); }, {"Change"}},
        {"an undo or a file action next",
         [](PanelInputs &in) { pending_edit::commit_pending_edits(in.plan, in.editor); },
         {"Change"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HouseRig rig;
        // the top floor's pitch is being dragged: the field stays busy
        rig.interior().storey = 3;
        // The second flag marks the field as still held. That makes the frame busy, so the rig
        // skips its commit: the pitch is 45 in the map, but no step exists yet.
        rig.frame([](PanelInputs &in) {
            roof_events(in, std::vector<ShapeEvent>{{ShapeRow::Pitch, 45, {true, true}, {}}});
        });
        ASSERT_TRUE(rig.steps().empty());
        // The storey is set directly, because switch_floor would itself record the open edit and
        // leave nothing for the row under test to do.
        rig.interior().storey = 0;
        rig.interior().selected_wall = 0;
        // One floor above, so that "give the shape" copies floor 0's shape to floor 1. The other
        // rows don't depend on it.
        rig.interior().copy_shape_span = {1, 0};
        const Building building = rig.house();
        const viewport2d::InteriorState copy = rig.interior();
        // The inputs are built by hand instead of through rig.frame, whose commit at the end could
        // record the edit in the row's place. Each step seen below must come from the row.
        PanelInputs in{building, copy, rig.plan, rig.editor};
        in.busy = true; // the row acts while the field still holds the keyboard
        c.row(in);
        EXPECT_EQ(rig.steps(), c.steps);
        EXPECT_DOUBLE_EQ(rig.house().roof.pitch, 45);
        // undoing the row's own step leaves the pitch; undoing the "Change" takes it back
        while (rig.editor.history.undo_steps.size() > 1)
            velbase::undo_edit(rig.editor.history, rig.editor.doc);
        EXPECT_DOUBLE_EQ(rig.house().roof.pitch, 45);
        velbase::undo_edit(rig.editor.history, rig.editor.doc);
        // 30 is the pitch the house started with. Had the row's change and the pitch shared a
        // step, the check before this undo would already have failed.
        EXPECT_DOUBLE_EQ(rig.house().roof.pitch, 30);
    }
}

TEST(FloorPanelRows, DoneLeavesAndTheNextVisitStartsWithNoPendingBuilding) {
    HouseRig rig;
    rig.interior().storey = 3;
    rig.frame([](PanelInputs &in) {
        roof_events(in, std::vector<ShapeEvent>{{ShapeRow::Pitch, 45, {true, true}, {}}});
    });
    // While the edit is open, the interior state holds the building as it was before it. Leaving
    // drops that state, so the edit has to be recorded before it goes.
    ASSERT_TRUE(rig.interior().pending_building);
    rig.frame([](PanelInputs &in) { leave_building(in); });
    // Asked of the plan itself, since rig.interior() dereferences the optional, which is empty
    // now. The commit at the end of the frame also runs with no interior state here.
    EXPECT_FALSE(rig.plan.interior);
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Change"}));
    indoor_ui::enter_interior(rig.plan, rig.editor, velmark_test::house_id);
    ASSERT_TRUE(rig.plan.interior);
    // A leftover building from the last visit would make the next commit compare against an
    // outdated state.
    EXPECT_FALSE(rig.interior().pending_building);
    // The last visit ended on storey 3; entering again starts on the ground floor.
    EXPECT_EQ(rig.interior().storey, 0u);
}

TEST(FloorPanelRows, ALiveEditWithoutTheLiveStateIsNotMade) {
    HouseRig rig;
    // Both copies are taken before the reset, as in a real frame, where the panel goes on with its
    // copies although the live state has been cleared.
    const Building building = rig.house();
    const viewport2d::InteriorState copy = rig.interior();
    rig.plan.interior.reset(); // cleared earlier in the frame
    PanelInputs in{building, copy, rig.plan, rig.editor};
    // The building from before an edit is kept in the interior state. Without that state the edit
    // could not be recorded or undone, so it must not touch the map at all.
    live_edit(in, [](Building &b) { b.stories = 9; });
    // Must not bring the interior state back just to write the storey into it.
    edit_interior(in, [](viewport2d::InteriorState &s) { s.storey = 2; });
    EXPECT_EQ(rig.house(), building);
    EXPECT_FALSE(rig.plan.interior);
}

// The plan's interior tools run before the panel in a frame: a press or a key that may change
// the selection or the building records the panel's open edit first.
TEST(FloorPanelRows, APlanClickOrKeyRecordsTheOpenEditFirst) {
    struct Case {
        const char *name;
        testing::Frame frame;
        std::vector<std::string> steps;
    };
    // The pointer at (50, 50) is well outside the 10 x 8 m house, so only the key can have an
    // effect.
    testing::Frame typing = testing::Frame().at({50, 50}).key(app::key::Delete);
    // With the focus in a text field, Delete belongs to the text being typed. It must neither
    // delete in the plan nor end the open edit.
    typing.input.text_focus = true;
    const Case cases[] = {
        {"a click on the floor", testing::Frame().at({5, 3}).click(), {"Change"}},
        {"Delete", testing::Frame().at({50, 50}).key(app::key::Delete), {"Change"}},
        {"Delete typed into the field", typing, {}},
        {"the pointer only moving", testing::Frame().at({5, 3}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::ToolRig rig;
        rig.tool = ui::PlanTool::Select;
        rig.plan.scale = testing::plan_scale;
        rig.editor.doc.buildings = {velmark_test::four_storey_house()};
        viewport2d::InteriorState entered;
        entered.building = velmark_test::house_id;
        // The top floor has no walls and nothing is selected on it, so the click and the key have
        // nothing of their own to record. The only step that can appear is that of the open edit.
        entered.storey = 3;
        rig.plan.interior = entered;
        {
            const Building building = rig.editor.doc.buildings[0];
            const viewport2d::InteriorState copy = *rig.plan.interior;
            // Leaves a held pitch drag behind without any commit, the state in which the panel
            // would end a busy frame.
            PanelInputs in{building, copy, rig.plan, rig.editor};
            roof_events(in, std::vector<ShapeEvent>{{ShapeRow::Pitch, 45, {true, true}, {}}});
        }
        // Runs the plan's tools for one frame and not the panel, so a recorded step can only come
        // from their side.
        rig.run(c.frame);
        std::vector<std::string> steps;
        for (const auto &step : rig.editor.history.undo_steps)
            steps.push_back(step->label());
        EXPECT_EQ(steps, c.steps);
        // The pitch stays at 45 in each case. Recording an edit, or leaving it open, must not take
        // it back.
        EXPECT_DOUBLE_EQ(rig.editor.doc.buildings[0].roof.pitch, 45);
    }
}

} // namespace
} // namespace velmark::floor_panel
