// The Building card driven by row events through the inspector's live edit, its rows and
// default looks, its buttons, and the card drawn without input recording nothing.
#include "velmark/panels/building_panel.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velbase/history/history.h"
#include "velmark/panels/inspector.h"

using namespace velmark;
using namespace velmark::building_panel;
using velbase::Building;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The three flags tell, in order, whether the value changed this frame, whether the field is still
// held, and whether the edit ended this frame. A drag has a new value and is still held, so the
// live edit stays open after the frame.
RowEvent drag(Row row, double v) {
    return {row, v, {true, true, false}, std::nullopt, {}};
}
RowEvent held(Row row, double v) { // dragged or focused without a new value
    return {row, v, {false, true, false}, std::nullopt, {}};
}
RowEvent release(Row row, double v) {
    return {row, v, {false, false, true}, std::nullopt, {}};
}
// A value entered and finished within one frame: changed and ended at once, so the edit opens and
// closes in the same pass.
RowEvent typed(Row row, double v) {
    return {row, v, {true, false, true}, std::nullopt, {}};
}
// A choice from a list or a button: changed, but with no held or ended field, since there is no
// edit that spans frames.
RowEvent pick(Row row, double v) {
    return {row, v, {true, false, false}, std::nullopt, {}};
}
// The part's index travels in the event's number: 0 walls, 1 windows, 2 roof, 3 door, as in the
// card's part rows. An empty material means the part goes back to its default look.
RowEvent material(std::size_t part, std::optional<velbase::MaterialId> m) {
    RowEvent e = pick(Row::Material, double(part));
    e.material = m;
    return e;
}
RowEvent wall(velbase::WallLook look) {
    RowEvent e = pick(Row::WallLook, 0);
    e.wall = look;
    return e;
}

// Oldest first, so a test can compare the whole history with a list written in the order of the
// edits.
std::vector<std::string> labels(const velbase::History &h) {
    std::vector<std::string> out;
    for (const auto &step : h.undo_steps)
        out.push_back(step->label());
    return out;
}

// Building 6 is the one selected and edited, and building 7 stands beside it to show that an edit
// stays with its own building. The tests pass events in by hand, so no toolkit context is needed.
struct BuildingPanelTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;
    intersections::Intersections junctions;

    // The starting values lie inside their ranges and away from the limits the cases clamp to, so
    // a clamped result differs from the start. The walls get an explicit material so that both
    // resetting it and picking it again can be tested. The next id is above both buildings' ids.
    void SetUp() override {
        Building b = velbase::small_house(6, 0, 0);
        b.stories = 3;
        b.storey_height = 3.2;
        b.ground_height = 4;
        b.materials.walls = 2;
        editor.doc.buildings = {b, velbase::small_house(7, 40, 0)};
        editor.doc.next_id = 10;
        plan.building = 6;
    }
    // One inspector pass of the card's rows: the rows, then the idle slots close.
    void frame(const std::vector<RowEvent> &events) {
        // The cards are listed from the state before the rows run, and the rows then report
        // whether one of them is still held. That answer decides whether the live edit survives
        // the frame: with a false it is closed, and becomes a history step if the building really
        // changed.
        auto cards = inspector::inspector_cards(plan, editor.doc, junctions, ui::PlanTool::Select);
        bool active = building_rows_frame(plan, editor, 6, events);
        inspector::close_idle_edits(plan, editor, cards, {active});
    }
    // Refers to the first building in the list at the moment of the call. Call it afresh after
    // adding or deleting: once building 6 is deleted the first entry is building 7.
    const Building &house() const { return editor.doc.buildings[0]; }
};

TEST_F(BuildingPanelTest, RowEventsOneFrameEach) {
    // Each case gives the events, the change they should make to a copy of the starting building,
    // and the step labels expected. A case that should do nothing has an empty change and no
    // steps, so both the document and the history are checked for it.
    struct Case {
        const char *name;
        std::vector<RowEvent> events;
        std::function<void(Building &)> change; // from the building as it began
        std::vector<std::string> steps;
    };
    const std::vector<std::string> one{"Change building"};
    const std::vector<std::string> none{};
    // Out-of-range numbers are brought to the nearest limit and still count as an edit: 200
    // stories become 100. Fractions of a story are rounded, 4.6 to 5. A value that is not a number
    // has no nearest limit and is dropped.
    const Case cases[] = {
        {"Stories 5", {typed(Row::Stories, 5)}, [](Building &b) { b.stories = 5; }, one},
        {"Stories 200 is 100",
         {typed(Row::Stories, 200)},
         [](Building &b) { b.stories = 100; },
         one},
        {"Stories 1e9 is 100",
         {typed(Row::Stories, 1e9)},
         [](Building &b) { b.stories = 100; },
         one},
        {"Stories 0 is 1", {typed(Row::Stories, 0)}, [](Building &b) { b.stories = 1; }, one},
        {"Stories -5 is 1", {typed(Row::Stories, -5)}, [](Building &b) { b.stories = 1; }, one},
        {"Stories are whole", {typed(Row::Stories, 4.6)}, [](Building &b) { b.stories = 5; }, one},
        {"Stories not a number", {typed(Row::Stories, nan)}, [](Building &) {}, none},
        {"a storey height drag of many frames is one step",
         {drag(Row::StoreyHeight, 3.3), drag(Row::StoreyHeight, 3.45), drag(Row::StoreyHeight, 3.6),
          release(Row::StoreyHeight, 3.6)},
         [](Building &b) { b.storey_height = 3.6; },
         one},
        {"changed and changed back records nothing",
         {drag(Row::StoreyHeight, 3.6), drag(Row::StoreyHeight, 3.2),
          release(Row::StoreyHeight, 3.2)},
         [](Building &) {},
         none},
        {"a field only focused records nothing",
         {held(Row::GroundHeight, 4), held(Row::GroundHeight, 4), release(Row::GroundHeight, 4)},
         [](Building &) {},
         none},
        {"storey height 1 is 2",
         {typed(Row::StoreyHeight, 1)},
         [](Building &b) { b.storey_height = 2; },
         one},
        {"ground floor 50 is 10",
         {typed(Row::GroundHeight, 50)},
         [](Building &b) { b.ground_height = 10; },
         one},
        {"Gable then Hip is two steps",
         {pick(Row::RoofShape, 1), pick(Row::RoofShape, 2)},
         [](Building &b) { b.roof.shape = velbase::RoofShape::Hip; },
         {"Change building", "Change building"}},
        {"pitch 80 is 70", {typed(Row::Pitch, 80)}, [](Building &b) { b.roof.pitch = 70; }, one},
        {"pitch 2 is 5", {typed(Row::Pitch, 2)}, [](Building &b) { b.roof.pitch = 5; }, one},
        {"overhang -1 is none", {typed(Row::Overhang, -1)}, [](Building &) {}, none},
        {"low wall 4 is 3", {typed(Row::Parapet, 4)}, [](Building &b) { b.roof.parapet = 3; }, one},
        {"ridge across",
         {pick(Row::RidgeAcross, 1)},
         [](Building &b) { b.roof.turned = true; },
         one},
        {"Glass",
         {pick(Row::Style, 3)},
         [](Building &b) { b.style = velbase::BuildingStyle::Glass; },
         one},
        {"a roof material", {material(2, 9)}, [](Building &b) { b.materials.roof = 9; }, one},
        {"the walls back to their default look",
         {material(0, std::nullopt)},
         [](Building &b) { b.materials.walls.reset(); },
         one},
        {"a pick of the current material records nothing",
         {material(0, 2)},
         [](Building &) {},
         none},
        {"an outside wall finish",
         {wall({velbase::WallStyle::Trim, 0.6, {}, 5})},
         [](Building &b) {
             b.wall_look = {velbase::WallStyle::Trim, 0.6, {}, 5};
         },
         one},
        {"a drag and a pick after it are two steps",
         {drag(Row::Stories, 6), release(Row::Stories, 6), pick(Row::Style, 2)},
         [](Building &b) {
             b.stories = 6;
             b.style = velbase::BuildingStyle::Plaster;
         },
         {"Change building", "Change building"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework runs this once per test, not once per case, so it is called again
        // here. It restores the document and the selection but not the history or the live edit,
        // which the next two lines clear; otherwise steps from one case would be counted in the
        // next.
        SetUp();
        editor.history = {};
        plan.building_edit.reset();
        // A copy, taken before the events run, so that the frames below can't change what is
        // expected.
        Building expected = house();
        c.change(expected);
        // One event per frame lets the idle edits close between events. That is why Gable and Hip
        // give two steps, while a drag, whose frames stay active, gives one.
        for (const RowEvent &e : c.events)
            frame({e});
        EXPECT_EQ(house(), expected);
        EXPECT_EQ(labels(editor.history), c.steps);
        // No case may leave an edit open, or its change would be missing from the history or be
        // merged into a later one.
        EXPECT_FALSE(plan.building_edit);
        EXPECT_EQ(editor.doc.buildings[1], velbase::small_house(7, 40, 0));
    }
}

TEST_F(BuildingPanelTest, ADragIsUndoneAtOnceAndTheNextBuildingStartsLikeIt) {
    // Kept to tell later whether the history is back at the very state it started from, not merely
    // at equal values.
    const velbase::Revisions began = editor.history.revisions;
    for (double h : {3.3, 3.5, 3.6})
        frame({drag(Row::StoreyHeight, h)});
    // While dragged, the height is already in the document but not yet in the history: the map
    // shows the new value and the step waits for the release.
    EXPECT_TRUE(editor.history.undo_steps.empty()); // still dragged
    EXPECT_DOUBLE_EQ(house().storey_height, 3.6);
    frame({release(Row::StoreyHeight, 3.6)});
    // Closing the edit also copies the building's settings into the template for the next new
    // building. Its outline and floors belong to this one house and are left out.
    EXPECT_DOUBLE_EQ(plan.building_template.storey_height, 3.6);
    EXPECT_TRUE(plan.building_template.points.empty());
    EXPECT_TRUE(plan.building_template.floors.empty());
    EXPECT_NE(editor.history.revisions, began);
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_DOUBLE_EQ(house().storey_height, 3.2);
    // the map reads as unmodified again
    EXPECT_EQ(editor.history.revisions, began);
}

// The second flag is on for all three shapes. The first is off only for Flat, the third is on only
// for Flat, and the fourth is on only for Gable, the one shape here for which it differs from Hip.
TEST(BuildingRows, RoofRowsByShape) {
    using velbase::RoofShape;
    EXPECT_EQ(roof_rows_shown(RoofShape::Flat), (RoofRows{false, true, true, false}));
    EXPECT_EQ(roof_rows_shown(RoofShape::Gable), (RoofRows{true, true, false, true}));
    EXPECT_EQ(roof_rows_shown(RoofShape::Hip), (RoofRows{true, true, false, false}));
}

// A part row holds its label, its index, the chosen material if there is one, and the look used
// without one. A chosen material does not replace the default look: the door has material 4 and
// still lists the door look. With no style set the walls default to brick, and the loop shows that
// look following the style.
TEST(BuildingRows, MaterialRowsAndTheWallsDefaultLook) {
    using S = SurfaceKind;
    Building b;
    b.materials.door = 4;
    auto rows = building_part_rows(b);
    EXPECT_EQ(rows[0], (PartRow{"Walls", 0, std::nullopt, S::Brick}));
    EXPECT_EQ(rows[1], (PartRow{"Windows", 1, std::nullopt, S::Window}));
    EXPECT_EQ(rows[2], (PartRow{"Roof", 2, std::nullopt, S::Roof}));
    EXPECT_EQ(rows[3], (PartRow{"Door", 3, 4u, S::Door}));
    const std::pair<velbase::BuildingStyle, S> styles[] = {
        {velbase::BuildingStyle::Brick, S::Brick},
        {velbase::BuildingStyle::Concrete, S::Concrete},
        {velbase::BuildingStyle::Plaster, S::Plaster},
        {velbase::BuildingStyle::Glass, S::CurtainWall}};
    for (auto [style, kind] : styles) {
        b.style = style;
        EXPECT_EQ(building_part_rows(b)[0].default_look, kind);
    }
    // the outside-wall finish gets the same kind: Trim on brick is plaster, on plaster wood
    EXPECT_EQ(wall_finish_ui::material_rows(velbase::WallStyle::Trim,
                                            wall_surface_kind(velbase::BuildingStyle::Brick),
                                            false),
              (std::vector<wall_finish_ui::MaterialRow>{{"Trim", 1, S::Plaster}}));
    EXPECT_EQ(wall_finish_ui::material_rows(velbase::WallStyle::Trim,
                                            wall_surface_kind(velbase::BuildingStyle::Plaster),
                                            false),
              (std::vector<wall_finish_ui::MaterialRow>{{"Trim", 1, S::Wood}}));
}

// The actions run on one fixture in sequence, so each part starts from what the one before left
// behind.
TEST_F(BuildingPanelTest, Buttons) {
    // designing the inside gives the building its floors
    editor.doc.buildings[0].floors.clear();
    EXPECT_STREQ(inside_button_text(house()), "Design the inside");
    building_action(plan, editor, 6, Action::EnterInside);
    ASSERT_TRUE(plan.interior);
    EXPECT_EQ(plan.interior->building, 6u);
    EXPECT_STREQ(inside_button_text(house()), "Edit the inside");
    // Leaves the inside again, so that the following actions work on the building from outside.
    plan.interior.reset();

    building_action(plan, editor, 6, Action::Duplicate);
    EXPECT_EQ(editor.doc.buildings.size(), 3u);

    // a live edit still open is its own step before the delete
    plan.building = 6;
    // A drag without a release: the edit is still open, so the count taken next does not include
    // it.
    frame({drag(Row::Stories, 8)});
    std::size_t before = editor.history.undo_steps.size();
    building_action(plan, editor, 6, Action::Delete);
    // Deleting also clears the selection, so the plan is not left naming a building that is gone.
    EXPECT_FALSE(plan.building);
    std::vector<std::string> steps = labels(editor.history);
    ASSERT_EQ(steps.size(), before + 2);
    EXPECT_EQ(steps[before], "Change building");
    EXPECT_EQ(steps[before + 1], "Delete building");
    // Two undos for two steps: the first brings the building back with the dragged 8 stories, the
    // second returns them to 3. It also regains its place at the front of the list.
    velbase::undo_edit(editor.history, editor.doc);
    velbase::undo_edit(editor.history, editor.doc);
    ASSERT_EQ(editor.doc.buildings.front().id, 6u);
    EXPECT_EQ(editor.doc.buildings.front().stories, 3u);

    // with no building selected Delete does nothing
    std::size_t count = editor.doc.buildings.size();
    // Building 6 is in the document again, but undo did not select it. The action goes by the
    // selection and not just by the id it is given.
    building_action(plan, editor, 6, Action::Delete);
    EXPECT_EQ(editor.doc.buildings.size(), count);
}

} // namespace

// The cards through the whole inspector pass in a toolkit context without a display.
#include "tests/velmark/headless_gui.h"
#include "velmark/shell/app.h"

namespace {

// Drawing a card must not write to the document: a widget that stored its own rounded copy of a
// value would mark the map as changed merely because someone looked at it.
TEST(BuildingCardPass, ShownWithoutInputItRecordsNothing) {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;
    app::InputRecord input;
    Building b = velbase::small_house(6, 0, 0);
    b.floors.clear();
    // The values here and below, such as 0.3333 and 3.137, have more decimals than a field is
    // likely to show, so rounding on display would show up as a changed document.
    b.wall_look = {velbase::WallStyle::GlassTop, 0.3333, 2, 3};
    b.roof.pitch = 32.5;
    b.storey_height = 3.137;
    app.editor.doc.buildings = {b};
    app.editor.doc.next_id = 7;
    app.plan.building = 6;
    for (velbase::RoofShape shape :
         {velbase::RoofShape::Flat, velbase::RoofShape::Gable, velbase::RoofShape::Hip}) {
        // Set directly in the document, past the history, and before the copies are taken, so the
        // shape itself is not counted as a change. Each shape brings its own set of roof rows.
        app.editor.doc.buildings[0].roof.shape = shape;
        const velbase::MapDoc doc = app.editor.doc;
        const velbase::Revisions revisions = app.editor.history.revisions;
        // The toolkit keeps state from one frame to the next, so a change that shows only once a
        // widget has been drawn before would be missed by a single frame.
        for (int frame = 0; frame < 4; ++frame) {
            // The pointer is outside the display, so no widget can be hovered or pressed.
            velmark_test::new_frame(ImVec2(-1, -1), false);
            ImGui::Begin("inspector");
            inspector::show_inspector(app.plan, app.editor, app.layout, app.intersections,
                                      app.clearances, input, false);
            ImGui::End();
            ImGui::EndFrame();
        }
        EXPECT_EQ(app.editor.doc, doc);
        EXPECT_EQ(app.editor.history.revisions, revisions);
        EXPECT_TRUE(app.editor.history.undo_steps.empty());
        EXPECT_FALSE(app.plan.building_edit);
    }
    // the New building card of the building tool
    app.plan.building.reset();
    // With no building selected and this tool active the inspector shows settings for a building
    // that does not exist yet, so there is no document value to compare, just the history.
    app.layout.tool = ui::PlanTool::Building;
    velmark_test::new_frame(ImVec2(-1, -1), false);
    ImGui::Begin("inspector");
    inspector::show_inspector(app.plan, app.editor, app.layout, app.intersections, app.clearances,
                              input, false);
    ImGui::End();
    ImGui::EndFrame();
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
}

} // namespace
