// The select tool driven frame by frame as a user would: picks, the click chain, box selection,
// the drags with their one step each, cancelling, the keys, and Delete's precedence.
#include "velmark/tools/select_tool.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"
#include "velbase/document/io.h"

namespace velmark::tools {
namespace {

using testing::Frame;
using testing::put_building;
using testing::put_lake;
using testing::put_road;
using testing::ToolRig;
using velbase::Vec2;
using viewport2d::CrossSectionRow;
using viewport2d::RoadIndex;
namespace drag = viewport2d::plan_drag;

// Snapping starts off so that a pointer position given in a test reaches the map unchanged and
// results can be compared exactly. The tests about snapping turn it back on themselves.
struct SelectRig : ToolRig {
    SelectRig() {
        tool = ui::PlanTool::Select;
        plan.snap = false;
    }
    // After the fixture's items are in place: the history starts from them.
    void settle() { editor::set_document(editor, velbase::MapDoc(editor.doc)); }
    // The whole document as text. Comparing two of these catches a change in any item that gets
    // written, not just in the one a test looks at.
    std::string written() const { return velbase::json_text(editor.doc, false); }
    // Looks up by id because deleting or pasting shifts positions in the list. The reference
    // points into the live document, so take it afresh after each step. An unknown id throws,
    // which fails the test instead of reading a wrong road.
    const velbase::Polyline &road(std::uint64_t id) const {
        for (const auto &r : editor.doc.polylines)
            if (r.id == id)
                return r;
        throw std::out_of_range("no road");
    }
    // True once no drag is in progress, whether it ended by release, refusal or Escape.
    bool idle() const { return std::holds_alternative<drag::Idle>(plan.drag); }
};

// [SECTION] clicks

TEST(SelectClicks, RepeatedClicksGoRoadThenSegmentThenElement) {
    SelectRig rig;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}, {40, 0}});
    // Added before settle(), so the strip belongs to the starting state and the step count below
    // still begins at zero.
    rig.editor.doc.polylines.back().profile.strips.push_back(
        {velbase::StripKind::Solid, 2, 0.2, std::nullopt});
    rig.settle();
    // The strips lie side by side across the road: 7 m of lane, then 2 m of solid.
    rig.click_at({30, 0});
    EXPECT_EQ(rig.plan.roads, std::set<std::uint64_t>{id});
    EXPECT_FALSE(rig.plan.segment);
    // The same spot again: x = 30 lies between the points at 20 and 40, so the second click
    // narrows the pick to segment 1.
    rig.click_at({30, 0});
    EXPECT_EQ(rig.plan.segment, (RoadIndex{id, 1}));
    // The 9 m cross-section is centred on the road line and runs from -4.5 to 4.5. The lane takes
    // -4.5 to 2.5 and the solid strip 2.5 to 4.5, so 3.8 falls in strip 1. Positive y is the
    // right-hand side because the road runs towards positive x.
    rig.click_at({30, 3.8}); // in the solid strip, on the right of the direction of travel
    ASSERT_TRUE(rig.plan.cross_section_pick);
    EXPECT_EQ(rig.plan.cross_section_pick->row, CrossSectionRow::Strip);
    EXPECT_EQ(rig.plan.cross_section_pick->index, 1u);
    // Picking is not an edit: three clicks leave the undo history empty.
    EXPECT_EQ(rig.steps(), 0u);

    // Escape goes up one level a press.
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.cross_section_pick);
    EXPECT_TRUE(rig.plan.segment);
    rig.run(Frame().key(app::key::Escape));
    EXPECT_FALSE(rig.plan.segment);
    EXPECT_FALSE(rig.plan.roads.empty());
    rig.run(Frame().key(app::key::Escape));
    EXPECT_TRUE(rig.plan.roads.empty());
}

// Three roads cross at the origin, and the one added last counts as the topmost.
TEST(SelectClicks, CtrlClickCyclesThroughStackedRoadsTopmostFirst) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{-20, 0}, {20, 0}});
    std::uint64_t b = put_road(rig.editor.doc, {{0, -20}, {0, 20}});
    std::uint64_t c = put_road(rig.editor.doc, {{-20, -20}, {20, 20}});
    rig.settle();
    std::vector<std::uint64_t> seen;
    rig.click_at({0, 0});
    seen.push_back(*rig.plan.roads.begin());
    // The plain click took c. Three Ctrl clicks then go down to b and a and wrap round to c, so
    // the cycle is seen to close.
    for (int i = 0; i < 3; ++i) {
        rig.run(Frame().at({0, 0}).ctrl().click());
        // Ctrl replaces the selection rather than adding to it. The check also stops the test
        // before begin() is read from an empty set.
        ASSERT_EQ(rig.plan.roads.size(), 1u);
        seen.push_back(*rig.plan.roads.begin());
    }
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{c, b, a, c}));
}

TEST(SelectClicks, ShiftTogglesARoadAndADoubleClickInsertsAPoint) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    std::uint64_t b = put_road(rig.editor.doc, {{0, 20}, {20, 20}});
    rig.settle();
    rig.click_at({10, 0});
    rig.run(Frame().at({10, 20}).shift().click());
    EXPECT_EQ(rig.plan.roads, (std::set<std::uint64_t>{a, b}));
    rig.run(Frame().at({10, 0}).shift().click());
    EXPECT_EQ(rig.plan.roads, std::set<std::uint64_t>{b});

    // A double click arrives as two events, a plain click and then one with a count of 2, so both
    // are played in that order.
    rig.click_at({7, 20.5});
    rig.click_at({7, 20.5}, 2);
    EXPECT_EQ(rig.last_step(), "Add point");
    ASSERT_EQ(rig.road(b).points.size(), 3u);
    // The click was half a metre off the road, at y = 20.5. The new point is put on the road line
    // itself, so adding it does not bend the road.
    EXPECT_EQ(rig.road(b).points[1], (Vec2{7, 20}));
    // The new point becomes the selected vertex. It sits at index 1, between the two old ends.
    EXPECT_EQ(rig.plan.vertex, (RoadIndex{b, 1}));
}

TEST(SelectClicks, AClickOffRoadsPicksTheBuildingThenTheWaterThenNothing) {
    SelectRig rig;
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::uint64_t lake = put_lake(rig.editor.doc, {{15, 0}, {35, 0}, {35, 20}, {15, 20}});
    rig.settle();
    rig.click_at({5, 5});
    EXPECT_EQ(rig.plan.building, house);
    // Picking the lake must also drop the building, so that one primary item is left.
    rig.click_at({25, 10});
    EXPECT_EQ(rig.plan.building, std::nullopt);
    EXPECT_EQ(rig.plan.water, lake);
    // Empty ground clears what was picked before instead of leaving it in place.
    rig.click_at({-35, -25});
    EXPECT_EQ(rig.plan.water, std::nullopt);
    EXPECT_EQ(rig.plan.ground, std::nullopt);
}

TEST(SelectHover, TheHoveredRoadItsSegmentAndThePointerShape) {
    SelectRig rig;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}, {20, 20}});
    rig.settle();
    using viewport2d::SelectPointer;
    // One metre off the centre line is still on the road, whose lane reaches 3.5 m to each side.
    rig.run(Frame().at({10, 1}));
    EXPECT_EQ(rig.plan.hover_road, id);
    EXPECT_FALSE(rig.plan.hover_segment); // the road is not selected yet
    EXPECT_EQ(rig.plan.pointer_shape, SelectPointer::Move);
    // Set directly instead of by a click, so that hovering is tested apart from the click chain.
    rig.plan.roads = {id};
    // Segment 1 runs from {20, 0} to {20, 20}. With its road selected, the segment under the
    // pointer is now reported too.
    rig.run(Frame().at({20.5, 10}));
    EXPECT_EQ(rig.plan.hover_segment, (RoadIndex{id, 1}));
    // This point is on the road as well as near its corner; the vertex wins, so the shape is Hand
    // and not Move.
    rig.run(Frame().at({20.5, 0.5})); // a vertex of the selected road
    EXPECT_EQ(rig.plan.pointer_shape, SelectPointer::Hand);
    rig.run(Frame().at({-20, -20}));
    EXPECT_EQ(rig.plan.hover_road, std::nullopt);
    EXPECT_EQ(rig.plan.pointer_shape, SelectPointer::Default);
}

// [SECTION] segment keys, Ctrl+A, clipboard

TEST(SelectKeys, SegmentStepsWrapAndAOneSegmentRoadStaysOnIt) {
    // One key press: the road's points, whether it is closed, the segment picked beforehand (none
    // if empty) and the segment expected after.
    struct Case {
        std::vector<Vec2> points;
        bool closed;
        std::optional<std::size_t> from;
        int key;
        std::size_t to;
    };
    // An open road of three points has segments 0 and 1, so stepping left from 0 wraps to 1.
    // Closed, it also has segment 2, from the last point back to the first, and stepping right
    // from 2 wraps to 0. With nothing picked, the left bracket enters at the last segment.
    const Case cases[] = {
        {{{0, 0}, {20, 0}}, false, std::nullopt, app::key::LeftBracket, 0},
        {{{0, 0}, {20, 0}}, false, std::nullopt, app::key::RightBracket, 0},
        {{{0, 0}, {20, 0}}, false, 0, app::key::LeftBracket, 0},
        {{{0, 0}, {20, 0}, {20, 20}}, false, 0, app::key::LeftBracket, 1},
        {{{0, 0}, {20, 0}, {20, 20}}, true, 2, app::key::RightBracket, 0},
        {{{0, 0}, {20, 0}, {20, 20}}, true, std::nullopt, app::key::LeftBracket, 2},
    };
    for (const Case &c : cases) {
        // A fresh rig for each case, so no selection carries over from the one before.
        SelectRig rig;
        std::uint64_t id = put_road(rig.editor.doc, c.points);
        rig.editor.doc.polylines.back().closed = c.closed;
        rig.settle();
        rig.plan.roads = {id};
        // Tests whether a segment is given, not its value: a start at segment 0 must count as
        // picked.
        if (c.from)
            rig.plan.segment = RoadIndex{id, *c.from};
        rig.run(Frame().key(c.key));
        EXPECT_EQ(rig.plan.segment, (RoadIndex{id, c.to})) << c.points.size() << c.closed;
    }
}

// The plural sets hold everything selected, while the singular field names the one primary item. A
// selection of one building fills both; once a road joins it there is no primary any more.
TEST(SelectKeys, CtrlASelectsEverythingAndALoneItemBecomesThePrimary) {
    SelectRig rig;
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    rig.settle();
    rig.run(Frame().ctrl().key(app::key::A));
    EXPECT_EQ(rig.plan.buildings, std::set<std::uint64_t>{house});
    EXPECT_EQ(rig.plan.building, house);
    std::uint64_t road = put_road(rig.editor.doc, {{0, 30}, {20, 30}});
    rig.settle();
    rig.run(Frame().ctrl().key(app::key::A));
    EXPECT_EQ(rig.plan.roads, std::set<std::uint64_t>{road});
    EXPECT_EQ(rig.plan.building, std::nullopt);
}

// Each failed paste is checked by the number of roads, and the last part shows that the same keys
// work once the conditions are met.
TEST(SelectKeys, PasteNeedsTheCursorAndAClipboardAndTypingActsOnNothing) {
    SelectRig rig;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    rig.settle();
    rig.run(Frame().at({5, 20}).ctrl().key(app::key::V)); // empty clipboard
    EXPECT_EQ(rig.steps(), 0u);
    rig.plan.roads = {id};
    // Copying needs a selection but no pointer position. Pasting needs the position, so the next
    // frame does nothing.
    rig.run(Frame().ctrl().key(app::key::C));
    rig.run(Frame().ctrl().key(app::key::V)); // the pointer is off the plan
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);

    Frame typing;
    // Built as a named frame because the chain ends in an assignment to the input, whose result is
    // not a frame that could be passed to run().
    typing.at({5, 20}).ctrl().key(app::key::V).key(app::key::Delete).input.text_focus = true;
    rig.run(typing);
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);

    rig.run(Frame().at({5, 20}).ctrl().key(app::key::V));
    EXPECT_EQ(rig.editor.doc.polylines.size(), 2u);
    // Duplicating works without a pointer position, unlike pasting.
    rig.run(Frame().ctrl().key(app::key::D));
    EXPECT_EQ(rig.editor.doc.polylines.size(), 3u);
}

// [SECTION] delete

TEST(SelectDelete, EachSelectionDeletesWhatItNames) {
    SelectRig rig;
    std::uint64_t two = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    std::uint64_t three = put_road(rig.editor.doc, {{0, 30}, {20, 30}, {40, 30}});
    std::uint64_t house = put_building(rig.editor.doc, {{0, 60}, {10, 60}, {10, 70}, {0, 70}});
    rig.settle();

    // Both a vertex and its road are selected. The vertex is the narrower pick and goes first, so
    // the road survives with two of its three points.
    rig.plan.vertex = RoadIndex{three, 1};
    rig.plan.roads = {three};
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete point");
    EXPECT_EQ(rig.road(three).points.size(), 2u);

    // A vertex of a two-point road takes the whole road.
    rig.plan.vertex = RoadIndex{two, 0};
    // Both roads are selected, but the vertex names just one of them. Road three must therefore
    // survive and stay selected. Backspace does the same as Delete.
    rig.plan.roads = {two, three};
    rig.run(Frame().key(app::key::Backspace));
    EXPECT_EQ(rig.last_step(), "Delete");
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);
    EXPECT_EQ(rig.plan.roads, std::set<std::uint64_t>{three});

    rig.plan.building = house;
    // With no road left in the selection, the primary building is what Delete names.
    rig.plan.roads.clear();
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete building");
    EXPECT_FALSE(rig.plan.building);

    // Nothing waits while a drag runs.
    rig.plan.roads = {three};
    // The drag state is planted directly, without a press, since it is enough that one is running
    // for Delete to be ignored.
    rig.plan.drag = drag::Roads{{}, {0, 0}};
    rig.run(Frame().key(app::key::Delete).dragging());
    EXPECT_EQ(rig.editor.doc.polylines.size(), 1u);
}

TEST(SelectDelete, APickedStripGoesAndThePickWithItSoTheNextDeleteTakesTheSegment) {
    SelectRig rig;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}, {40, 0}});
    // A reference into the current document. It is used before settle(), which puts a new document
    // in place, and not after; later checks go through road().
    auto &r = rig.editor.doc.polylines.back();
    r.profile.strips.push_back({velbase::StripKind::Solid, 2, 0.2, std::nullopt});
    rig.settle();
    rig.plan.roads = {id};
    rig.plan.segment = RoadIndex{id, 1};
    // Aims at strip 0, the lane, on segment 1 only. The road's shared profile holds the lane and
    // the solid strip.
    rig.plan.cross_section_pick = viewport2d::CrossSectionPick{
        velbase::profile_target::Segment{velbase::PolyId{id}, 1}, CrossSectionRow::Strip, 0};
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Change segment");
    EXPECT_FALSE(rig.plan.cross_section_pick);
    // Overrides are held by segment index and may be empty, hence the checks before reading entry
    // 1. Removing the lane there leaves the solid strip as the segment's own single strip.
    ASSERT_EQ(rig.road(id).overrides.size(), 2u);
    ASSERT_TRUE(rig.road(id).overrides[1]);
    EXPECT_EQ(rig.road(id).overrides[1]->strips.size(), 1u);
    EXPECT_EQ(rig.road(id).overrides[1]->strips[0].kind, velbase::StripKind::Solid);

    // With the strip pick gone, the segment is the narrowest selection left. Had the pick stayed,
    // this press would have gone to the strips again.
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete segment");
}

// [SECTION] drags

TEST(SelectDrags, AVertexDragIsOneStepAndOneEndingWhereItBeganIsNone) {
    SelectRig rig;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    rig.settle();
    rig.plan.roads = {id};
    // The vertex moves off, passes over the road's other end and comes back to {20, 0}. The step
    // is judged by the start and the end, not by the frames between.
    rig.run(Frame().at({20, 5}).drag_from({20, 0}));
    rig.run(Frame().at({0, 0}).dragging());
    rig.run(Frame().at({20, 0}).dragging());
    rig.run(Frame().at({20, 0}).release());
    EXPECT_EQ(rig.steps(), 0u);
    EXPECT_TRUE(rig.idle());

    rig.drag({20, 0}, {25, 5});
    EXPECT_EQ(rig.last_step(), "Move vertex");
    EXPECT_EQ(rig.road(id).points[1], (Vec2{25, 5}));
    // Undo goes back to the position before the press, so the whole drag is a single step.
    rig.undo();
    EXPECT_EQ(rig.road(id).points[1], (Vec2{20, 0}));
}

TEST(SelectDrags, ADraggedVertexSnapsToOtherRoadsButNotToItsOwnSegments) {
    SelectRig rig;
    rig.plan.snap = true;
    rig.plan.grid_step = 0; // only the map snap
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}, {20, 20}});
    put_road(rig.editor.doc, {{40, 0}, {40, 20}});
    rig.settle();
    rig.plan.roads = {id};
    // Over its own next segment: taken as it is.
    rig.run(Frame().at({20.5, 10}).drag_from({20, 0}));
    EXPECT_EQ(rig.road(id).points[1], (Vec2{20.5, 10}));
    // Near the other road's end: onto it.
    rig.run(Frame().at({40.4, 0.3}).dragging());
    EXPECT_EQ(rig.road(id).points[1], (Vec2{40, 0}));
    rig.run(Frame().at({40.4, 0.3}).release());
    EXPECT_EQ(rig.last_step(), "Move vertex");
}

TEST(SelectDrags, DraggingARoadKeepsItsFirstPointOnTheGridUnlessAltIsHeld) {
    SelectRig rig;
    rig.plan.snap = true;
    rig.plan.grid_step = 1;
    std::uint64_t id = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    rig.settle();
    // The pointer moves by (3.3, 2.6), which would take the first point from {0, 0} to {3.3, 2.6};
    // on a 1 m grid that becomes {3, 3}. The road's point is snapped, not the pointer.
    rig.drag({10, 0}, {13.3, 2.6});
    EXPECT_EQ(rig.road(id).points[0], (Vec2{3, 3}));
    EXPECT_EQ(rig.last_step(), "Move");
    // The road now starts at {3, 3}. With Alt held the move of (0.3, 0.4) is applied as it is, and
    // the comparison allows for rounding in the sums.
    rig.run(Frame().at({13, 3}).drag_from({13, 3}).alt());
    rig.run(Frame().at({13.3, 3.4}).dragging().alt());
    EXPECT_NEAR(rig.road(id).points[0].x, 3.3, 1e-9);
    EXPECT_NEAR(rig.road(id).points[0].y, 3.4, 1e-9);
}

TEST(SelectDrags, PressingOnASelectedRoadMovesAllSelectedRoadsAsOneStep) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    std::uint64_t b = put_road(rig.editor.doc, {{0, 10}, {20, 10}});
    std::uint64_t c = put_road(rig.editor.doc, {{0, 20}, {20, 20}});
    rig.settle();
    rig.plan.roads = {a, b};
    // The press lands on road b, yet a moves by the same (5, 5) because it is selected too. Road c
    // is left out and stays.
    rig.drag({10, 10}, {15, 15});
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.road(a).points[0], (Vec2{5, 5}));
    EXPECT_EQ(rig.road(b).points[0], (Vec2{5, 15}));
    EXPECT_EQ(rig.road(c).points[0], (Vec2{0, 20}));
}

TEST(SelectDrags, AMixedSelectionMovesBuildingAndWaterTogether) {
    SelectRig rig;
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::uint64_t lake = put_lake(rig.editor.doc, {{15, 0}, {35, 0}, {35, 20}, {15, 20}});
    rig.settle();
    // Filled through the plural sets, with no primary item, so the press inside the building drags
    // the whole selection by (3, 4).
    rig.plan.buildings = {house};
    rig.plan.waters = {lake};
    rig.drag({5, 5}, {8, 9});
    EXPECT_EQ(rig.last_step(), "Move");
    EXPECT_EQ(rig.editor.doc.buildings[0].points[0], (Vec2{3, 4}));
    const auto &outline = std::get<velbase::water_shape::Lake>(rig.editor.doc.waters[0].shape);
    EXPECT_EQ(outline.points[0], (Vec2{18, 4}));
    rig.undo();
    EXPECT_EQ(rig.editor.doc.buildings[0].points[0], (Vec2{0, 0}));
}

TEST(SelectDrags, CornersBuildingsAndWaterPointsEachRecordTheirOwnStep) {
    SelectRig rig;
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::uint64_t lake = put_lake(rig.editor.doc, {{15, 0}, {35, 0}, {35, 20}, {15, 20}});
    rig.settle();
    rig.drag({5, 5}, {6, 5}); // an unselected building is picked and moved
    EXPECT_EQ(rig.plan.building, house);
    EXPECT_EQ(rig.last_step(), "Move building");
    // The previous drag moved the building by 1, so corner 1 is now at {11, 0} and no longer at
    // {10, 0}.
    rig.drag({11, 0}, {12, -2});
    EXPECT_EQ(rig.last_step(), "Move corner");
    EXPECT_EQ(rig.editor.doc.buildings[0].points[1], (Vec2{12, -2}));
    // Hands the primary role from the building to the lake, whose own points can then be dragged.
    rig.plan.building.reset();
    rig.plan.water = lake;
    rig.drag({35, 20}, {38, 25});
    EXPECT_EQ(rig.last_step(), "Move water point");
    EXPECT_EQ(std::get<velbase::water_shape::Lake>(rig.editor.doc.waters[0].shape).points[2],
              (Vec2{38, 25}));
}

TEST(SelectDrags, ACornerDraggedAcrossTheOutlineGoesBackWithAWord) {
    SelectRig rig;
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    rig.settle();
    // A press and release without movement just picks the building, so that its corners can be
    // grabbed next.
    rig.drag({5, 5}, {5, 5});
    ASSERT_EQ(rig.plan.building, house);
    std::size_t steps = rig.steps();
    // From {-5, 5} the edge to {10, 10} would cross the left side, x = 0, at about y = 6.7.
    rig.drag({10, 0}, {-5, 5});
    EXPECT_EQ(rig.plan.refusal, std::optional<std::string>("The outline crosses itself"));
    EXPECT_EQ(rig.editor.doc.buildings[0].points[1], (Vec2{10, 0}));
    EXPECT_EQ(rig.steps(), steps);
}

TEST(SelectDrags, ADragBeyondTheMapsReachGoesBackWithTheLoadChecksWord) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{-30, -20}, {-10, -20}});
    std::uint64_t house = put_building(rig.editor.doc, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::uint64_t lake = put_lake(rig.editor.doc, {{15, 0}, {35, 0}, {35, 20}, {15, 20}});
    rig.settle();
    const std::string before = rig.written();
    // In metres: 2e7 is 20,000 km, twice the limit, so each dragged item ends up outside it.
    const Vec2 far{0, 2e7}; // beyond 10,000 km
    const std::string too_far = " has a point farther than 10,000 km from the origin";
    struct Case {
        const char *what;
        std::function<void(SelectRig &)> select;
        Vec2 press;
        std::string refusal;
    };
    // The first case selects nothing beforehand, as the press itself picks the building. In the
    // mixed selection both items go too far, but the message names the road.
    const Case cases[] = {
        {"building", [](SelectRig &) {}, {5, 5}, fmt::format("building #{}{}", house, too_far)},
        {"selection of a road and a lake",
         [&](SelectRig &r) { r.plan.waters = {lake}, r.plan.roads = {a}; },
         {25, 10},
         fmt::format("road #{}{}", a, too_far)},
        {"selection of a lake",
         [&](SelectRig &r) { r.plan.waters = {lake}; },
         {25, 10},
         fmt::format("water #{}{}", lake, too_far)},
    };
    for (const Case &c : cases) {
        c.select(rig);
        // Cleared so that a case cannot pass on the message left by the one before.
        rig.plan.refusal.reset();
        rig.drag(c.press, c.press + far);
        EXPECT_EQ(rig.plan.refusal.value_or(""), c.refusal) << c.what;
        EXPECT_EQ(rig.written(), before) << c.what;
        EXPECT_TRUE(rig.idle()) << c.what;
        EXPECT_EQ(rig.steps(), 0u) << c.what;
        // The rig is shared between the cases, so everything a case or its press selected is
        // cleared again.
        rig.plan.roads.clear(), rig.plan.waters.clear(), rig.plan.buildings.clear();
        rig.plan.building.reset(), rig.plan.water.reset();
    }
}

TEST(SelectDrags, EscapePutsTheMapBackByteForByteAndTheReleaseRecordsNothing) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{-30, -20}, {-10, -20}});
    std::uint64_t house = put_building(rig.editor.doc, {{-30, 0}, {-20, 0}, {-20, 10}, {-30, 10}});
    std::uint64_t lake = put_lake(rig.editor.doc, {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    rig.settle();
    const std::string before = rig.written();
    struct Case {
        const char *what;
        std::function<void(SelectRig &)> select;
        Vec2 press;
    };
    // The press point and the selection together decide which drag starts. For road a, {-10, -20}
    // is an end and drags the vertex, while {-20, -20} is the middle and drags the road.
    const Case cases[] = {
        {"vertex", [&](SelectRig &r) { r.plan.roads = {a}; }, {-10, -20}},
        {"roads", [&](SelectRig &r) { r.plan.roads = {a}; }, {-20, -20}},
        {"corner", [&](SelectRig &r) { r.plan.building = house; }, {-20, 10}},
        {"building", [&](SelectRig &) {}, {-25, 5}},
        {"water point", [&](SelectRig &r) { r.plan.water = lake; }, {20, 20}},
        {"selection", [&](SelectRig &r) { r.plan.waters = {lake}, r.plan.roads = {a}; }, {10, 10}},
    };
    for (const Case &c : cases) {
        c.select(rig);
        rig.run(Frame().at(c.press + Vec2{3, 4}).drag_from(c.press));
        // Makes sure the drag really changed the map; otherwise finding it restored below would
        // prove nothing.
        ASSERT_NE(rig.written(), before) << c.what;
        rig.run(Frame().at(c.press + Vec2{3, 4}).dragging().key(app::key::Escape));
        EXPECT_EQ(rig.written(), before) << c.what;
        // The button is still down after Escape. Moving on must not bring the cancelled drag back
        // to life.
        rig.run(Frame().at(c.press + Vec2{5, 2}).dragging());
        EXPECT_EQ(rig.written(), before) << c.what;
        rig.run(Frame().at(c.press + Vec2{5, 2}).release());
        EXPECT_TRUE(rig.idle());
        EXPECT_EQ(rig.steps(), 0u) << c.what;
        rig.plan.roads.clear(), rig.plan.waters.clear(), rig.plan.buildings.clear();
        rig.plan.building.reset(), rig.plan.water.reset();
    }
}

TEST(SelectDrags, AnotherToolTakesTheDragBackAndTheSelectToolWorksAgainAfterwards) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    rig.settle();
    rig.plan.roads = {a};
    rig.run(Frame().at({14, 4}).drag_from({10, 0}));
    // Switched in the middle of the drag. The next frame, now run for the other tool, has to undo
    // the preview, because the select tool will not see the release.
    rig.tool = ui::PlanTool::Pan;
    rig.run(Frame().at({14, 4}).dragging());
    EXPECT_EQ(rig.road(a).points[0], (Vec2{0, 0}));
    rig.run(Frame().at({14, 4}).release()); // the release falls to the other tool
    rig.tool = ui::PlanTool::Select;
    // Delete is ignored while a drag runs, so its working here shows that no drag was left behind.
    rig.run(Frame().key(app::key::Delete));
    EXPECT_EQ(rig.last_step(), "Delete");
    EXPECT_TRUE(rig.editor.doc.polylines.empty());
}

TEST(SelectDrags, ABoxSelectsWhatItTouchesAndShiftAddsToTheSelection) {
    SelectRig rig;
    std::uint64_t a = put_road(rig.editor.doc, {{0, 0}, {20, 0}});
    std::uint64_t b = put_road(rig.editor.doc, {{0, 10}, {20, 10}});
    std::uint64_t c = put_road(rig.editor.doc, {{0, -20}, {20, -20}});
    std::uint64_t house = put_building(rig.editor.doc, {{30, 0}, {35, 0}, {35, 5}, {30, 5}});
    rig.settle();
    // The box covers x from -5 to 25 and y from -5 to 15. Roads a and b lie in it; c at y = -20
    // and the building from x = 30 do not.
    rig.run(Frame().at({25, 15}).drag_from({-5, -5}));
    ASSERT_TRUE(rig.plan.box_rect);
    rig.run(Frame().at({25, 15}).release());
    EXPECT_EQ(rig.plan.roads, (std::set<std::uint64_t>{a, b}));
    EXPECT_TRUE(rig.plan.buildings.empty());

    // This box holds just road c. Shift keeps a and b selected beside it.
    rig.run(Frame().at({25, -15}).drag_from({-5, -25}).shift());
    rig.run(Frame().at({25, -15}).release().shift());
    EXPECT_EQ(rig.plan.roads, (std::set<std::uint64_t>{a, b, c}));
    // An empty press without Shift starts afresh; only the building this time.
    rig.run(Frame().at({38, 6}).drag_from({29, -1}));
    rig.run(Frame().at({38, 6}).release());
    EXPECT_TRUE(rig.plan.roads.empty());
    EXPECT_EQ(rig.plan.buildings, std::set<std::uint64_t>{house});
    EXPECT_EQ(rig.plan.building, house);
    // A box released with the pointer off the window selects nothing.
    rig.run(Frame().at({38, 6}).drag_from({-5, -5}));
    // A frame without a position stands for a pointer off the window. The box just drawn covered
    // road a, which would have been selected had the release counted.
    Frame off;
    off.release();
    rig.run(off);
    EXPECT_TRUE(rig.plan.roads.empty());
    EXPECT_EQ(rig.steps(), 0u);
}

// [SECTION] the cross-section pick

TEST(CrossSectionPickAt, EdgeItemsThenStripsAcrossTheSegment) {
    // Works on a bare document without a rig, as the function under test is called directly and
    // needs no frames.
    velbase::MapDoc doc = velbase::empty_map_document();
    std::uint64_t id = put_road(doc, {{0, 0}, {20, 0}});
    velbase::Profile &p = doc.polylines.back().profile;
    // Strips of 2 m and 6 m make 8 m, centred on the line: strip 0 spans -4 to -2 and strip 1
    // spans -2 to 4.
    p.strips = {{velbase::StripKind::Solid, 2, 0.2, {}},
                {velbase::lane(velbase::Dir::Both), 6, 0.2, {}}};
    p.edges = {{velbase::Side::Right, velbase::EdgeKind::Wall, 1, 0.5, {}},
               {velbase::Side::Left, velbase::EdgeKind::Wall, 1, 0.5, {}}};
    struct Case {
        double across; // metres to the right of the direction of travel
        std::optional<std::pair<CrossSectionRow, std::size_t>> pick;
    };
    using R = CrossSectionRow;
    // 3.9 is still inside the lane's span but gives the right wall, so edge items are tried before
    // strips. 3.5 is far enough from the wall to give the lane, and 6.0 is beyond both.
    const Case cases[] = {
        {-3.6, std::pair{R::Strip, 0}}, {-1.5, std::pair{R::Strip, 1}},
        {3.5, std::pair{R::Strip, 1}},  {3.9, std::pair{R::Edge, 0}},
        {-4.25, std::pair{R::Edge, 1}}, {6.0, std::nullopt},
    };
    for (const Case &c : cases) {
        auto pick = pick_cross_section_element(doc, {}, 10, {10, c.across}, id, 0);
        std::optional<std::pair<CrossSectionRow, std::size_t>> got;
        // Row and index are compared as a pair, so that a missing pick and a wrong one both show
        // up in a single check.
        if (pick)
            got = std::pair{pick->row, pick->index};
        EXPECT_EQ(got, c.pick) << c.across;
    }
    // A road of two points has segment 0 alone. An index beyond it must give no pick, not a read
    // past the end.
    EXPECT_FALSE(pick_cross_section_element(doc, {}, 10, {10, 0}, id, 5));
}

} // namespace
} // namespace velmark::tools
