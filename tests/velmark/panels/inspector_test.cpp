// The inspector's dispatch: which cards, with which titles, for each selection and tool; the
// stale slots it closes first; and the road summaries.
#include "velmark/panels/inspector.h"
#include "velmark/editor/profile_edit.h"

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"

using namespace velmark;
using namespace velmark::inspector;
using ui::PlanTool;
using K = CardKind;

namespace {

// A small shared map for the dispatch tests: roads 1 and 2, building 6, lake 5 and ground 8.
// GoogleTest builds a new fixture for each test, so a test may change the document or the plan
// freely. The ids, lengths and heights set here reappear as literals in the expected cards, so
// change both together.
struct InspectorTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;
    intersections::Intersections junctions;

    void SetUp() override {
        auto &d = editor.doc;
        // Road 1 has two segments, 30 m and 40 m, which gives the 70.0 m in its subtitle. Road 2
        // has a single segment, so segment index 1 exists on road 1 but not on road 2.
        d.polylines = {velbase::lane_road(1, {{0, 0}, {30, 0}, {30, 40}}),
                       velbase::lane_road(2, {{0, 30}, {20, 30}})};
        d.buildings = {velbase::small_house(6, -40, -40)};
        d.buildings[0].stories = 3;
        d.waters = {velbase::square_lake(5, 50, 50)};
        d.waters[0].level = -0.5;
        velbase::Ground g;
        g.id = 8;
        // A 10 by 10 m square, the source of the "100 m²" subtitle.
        g.area = {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}};
        d.grounds = {g};
        // Kept above the ids used here, the highest of which is 8.
        d.next_id = 10;
        intersections::JunctionPoint j;
        // The corner of road 1. Junction selections in the tests are matched against this point.
        j.point = {30, 0};
        junctions.junction_points = {j};
    }

    // Reads the plan and document as they are at the call. A list taken earlier doesn't follow
    // later changes, so tests call this again after changing the selection.
    std::vector<CardPlan> cards(PlanTool tool = PlanTool::Select) {
        return inspector_cards(plan, editor.doc, junctions, tool);
    }
    // Keeps the order of the cards, so comparing the result checks their sequence as well as which
    // ones appear.
    static std::vector<K> kinds(const std::vector<CardPlan> &cs) {
        std::vector<K> out;
        for (const CardPlan &c : cs)
            out.push_back(c.kind);
        return out;
    }
};

// Each row compares the whole card list, so an extra card fails a row just as a missing one does.
TEST_F(InspectorTest, DispatchTable) {
    using P = viewport2d::PlanState;
    struct Case {
        const char *name;
        std::function<void(P &)> select;
        PlanTool tool;
        std::vector<K> kinds;
    };
    const Case cases[] = {
        {"nothing selected", [](P &) {}, PlanTool::Select, {K::NothingSelected, K::NewRoads}},
        {"nothing, road tool", [](P &) {}, PlanTool::Road, {K::NothingSelected, K::NewRoads}},
        {"nothing, building tool", [](P &) {}, PlanTool::Building, {K::NewBuilding}},
        {"nothing, sculpt tool", [](P &) {}, PlanTool::Terrain, {K::Terrain}},
        {"nothing, scenery tool", [](P &) {}, PlanTool::Scenery, {K::Scenery}},
        {"nothing, water tool", [](P &) {}, PlanTool::Water, {K::NewWater}},
        {"one road",
         [](P &p) { p.roads = {1}; },
         PlanTool::Select,
         {K::Roads, K::RoadCrossSection}},
        {"two equal roads",
         [](P &p) {
             // Both roads come from the same helper and differ only in id and points, so no
             // RoadsDiffer card is expected. The cross-section card is expected for a single road
             // only.
             p.roads = {1, 2};
         },
         PlanTool::Select,
         {K::Roads}},
        {"missing first road",
         [](P &p) { p.roads = {0}; },
         PlanTool::Select,
         {K::NothingSelected, K::NewRoads}},
        {"segment",
         [](P &p) {
             // The pair is road id, then segment index counted from 0: this is the leg from (30,
             // 0) to (30, 40).
             p.segment = {{1, 1}};
             p.roads = {1};
         },
         PlanTool::Select,
         {K::Segment, K::SegmentCrossSection}},
        {"segment out of range falls through",
         [](P &p) {
             // Road 2 has two points and so only segment 0. Index 1 matches nothing, and the road
             // selection decides the cards instead.
             p.segment = {{2, 1}};
             p.roads = {2};
         },
         PlanTool::Select,
         {K::Roads, K::RoadCrossSection}},
        {"water", [](P &p) { p.water = 5; }, PlanTool::Select, {K::Water}},
        {"water with a road",
         [](P &p) {
             // The single water slot gives way to a selected road and no mixed card appears.
             // Compare the "mixed" row, which fills the buildings list.
             p.water = 5;
             p.roads = {1};
         },
         PlanTool::Select,
         {K::Roads, K::RoadCrossSection}},
        {"building", [](P &p) { p.building = 6; }, PlanTool::Select, {K::Building}},
        {"missing building",
         [](P &p) { p.building = 60; },
         PlanTool::Select,
         {K::NothingSelected, K::NewRoads}},
        {"ground", [](P &p) { p.ground = 8; }, PlanTool::Select, {K::Ground}},
        {"missing ground shows nothing", [](P &p) { p.ground = 80; }, PlanTool::Select, {}},
        {"mixed",
         [](P &p) {
             p.buildings = {6};
             p.roads = {1};
         },
         PlanTool::Select,
         {K::Selection}},
        {"junction then nothing",
         [](P &p) {
             // 5 mm away from the junction at (30, 0), so the match has to allow a small distance.
             // The junction card goes in front and the cards for an empty selection still follow
             // it.
             p.junction = velbase::Vec2{30.005, 0};
         },
         PlanTool::Select,
         {K::Intersection, K::NothingSelected, K::NewRoads}},
        {"tool card first",
         [](P &p) { p.building = 6; },
         PlanTool::Terrain,
         {K::Terrain, K::Building}},
        {"inside a building",
         [](P &p) {
             // The interior wins over both the selected road and the Terrain tool: neither of them
             // adds a card.
             p.interior = viewport2d::InteriorState{.building = 6, .storey = 0};
             p.roads = {1};
         },
         PlanTool::Terrain,
         {K::Interior}},
    };
    for (const Case &c : cases) {
        // The rows share the fixture's plan, so without this reset a selection from one row would
        // leak into the next.
        plan = {};
        c.select(plan);
        EXPECT_EQ(kinds(cards(c.tool)), c.kinds) << c.name;
    }
}

TEST_F(InspectorTest, TitlesAndSubtitles) {
    struct Case {
        const char *name;
        std::function<void(viewport2d::PlanState &)> select;
        PlanTool tool;
        // Position in the card list. It is 0 except for "new roads", whose card comes second,
        // behind the one for nothing selected.
        std::size_t card;
        std::string title;
        std::optional<std::string> subtitle;
        widgets::CardAccent accent;
    };
    const Case cases[] = {
        {"road", [](auto &p) { p.roads = {1}; }, PlanTool::Select, 0, "Road #1",
         "3 points · 70.0 m long", widgets::accent::road},
        {"roads",
         [](auto &p) {
             p.roads = {1, 2};
         },
         PlanTool::Select, 0, "2 roads", "Changing a value sets it on all of them",
         widgets::accent::road},
        {"segment",
         [](auto &p) {
             // Index 1 is shown counted from 1, as "Segment 2 of 2". Its length is that of the
             // second leg alone, 40 m, and no road needs to be selected as well.
             p.segment = {{1, 1}};
         },
         PlanTool::Select, 0, "Segment 2 of 2", "Road #1 · 40.0 m long", widgets::accent::segment},
        {"lake", [](auto &p) { p.water = 5; }, PlanTool::Select, 0, "Lake",
         "1.0 m deep · level -0.50 m", widgets::accent::water},
        {"building", [](auto &p) { p.building = 6; }, PlanTool::Select, 0, "Building",
         "4 corners · 48 m² · 9.0 m tall", widgets::accent::building},
        {"ground", [](auto &p) { p.ground = 8; }, PlanTool::Select, 0, "Ground", "100 m²",
         widgets::accent::ground},
        {"mixed",
         [](auto &p) {
             // One building, one water and two roads add up to the 4 in the title, so single slots
             // and lists are counted together.
             p.building = 6;
             p.waters = {5};
             p.roads = {1, 2};
         },
         PlanTool::Select, 0, "4 things selected", std::nullopt, widgets::accent::mixed},
        {"junction",
         [](auto &p) {
             p.junction = velbase::Vec2{30, 0};
         },
         PlanTool::Select, 0, "Intersection", "x 30.0   y 0.0 m", widgets::accent::intersection},
        {"flat land", [](auto &) {}, PlanTool::Terrain, 0, "Terrain", "The land is flat",
         widgets::accent::terrain},
        {"scenery", [](auto &) {}, PlanTool::Scenery, 0, "Scenery", "0 pieces on the map",
         widgets::accent::scenery},
        {"lake tool", [](auto &) {}, PlanTool::Water, 0, "New water", "Click the corners of a lake",
         widgets::accent::water},
        {"river tool", [](auto &p) { p.new_water_river = true; }, PlanTool::Water, 0, "New water",
         "Click along the river", widgets::accent::water},
        {"new building", [](auto &) {}, PlanTool::Building, 0, "New building",
         "Click its corners in the plan view", widgets::accent::building},
        {"new roads", [](auto &) {}, PlanTool::Pan, 1, "New roads",
         "Used for the next road you draw", widgets::accent::road},
    };
    for (const Case &c : cases) {
        plan = {};
        c.select(plan);
        auto cs = cards(c.tool);
        // Stops the test before the lines below could index past the end of a list that is too
        // short.
        ASSERT_GT(cs.size(), c.card) << c.name;
        EXPECT_EQ(cs[c.card].title, c.title) << c.name;
        EXPECT_EQ(cs[c.card].subtitle, c.subtitle) << c.name;
        EXPECT_EQ(cs[c.card].accent, c.accent) << c.name;
    }
}

TEST_F(InspectorTest, WallsAndDifferingRoads) {
    // A profile whose only strip is Solid turns road 2 into a wall in the title and the accent.
    editor.doc.polylines[1].profile.strips = {{velbase::StripKind::Solid, 0.4, 3.0, {}}};
    plan.roads = {2};
    auto cs = cards();
    EXPECT_EQ(cs[0].title, "Wall #2");
    EXPECT_EQ(cs[0].accent, widgets::accent::wall);
    plan.roads = {1, 2};
    cs = cards();
    // Asserted rather than expected, because the next lines read the second card.
    ASSERT_EQ(kinds(cs), (std::vector<K>{K::Roads, K::RoadsDiffer}));
    EXPECT_EQ(cs[1].title, "The selected roads differ; the first road's values are shown.");
    EXPECT_EQ(cs[1].accent, widgets::accent::differ);
    EXPECT_EQ(cs[0].accent, widgets::accent::road); // the first road's look
}

TEST_F(InspectorTest, StaleSlotsCloseBeforeTheNewSelectionIsShown) {
    // a live edit of the building, then another selection
    plan.building = 6;
    // A copy, so the change reaches the document through the edit slot and not directly.
    velbase::Building b = editor.doc.buildings[0];
    b.stories = 5;
    pending_edit::track_building_edit(plan, editor, b);
    plan.building.reset();
    plan.roads = {1};
    close_stale_edits(plan, editor, junctions);
    EXPECT_FALSE(plan.building_edit);
    // Closing the slot records the edit as one undo step; it isn't thrown away.
    ASSERT_EQ(editor.history.undo_steps.size(), 1u);
    EXPECT_EQ(*velbase::undo_label(editor.history), "Change building");

    // another building selected while the first one's edit is open
    editor.doc.buildings.push_back(velbase::small_house(7, 40, 40));
    plan.roads.clear();
    plan.building = 6;
    b.stories = 2;
    pending_edit::track_building_edit(plan, editor, b);
    // A building is selected before and after, so the slot must be compared by id: a check that
    // some building is selected would leave it open.
    plan.building = 7;
    close_stale_edits(plan, editor, junctions);
    EXPECT_FALSE(plan.building_edit);
    ASSERT_EQ(editor.history.undo_steps.size(), 2u);
    // The edit stays with building 6, for which it was opened, although 7 is selected by now.
    EXPECT_EQ(editor.doc.buildings[0].stories, 2u);
    // Drops the second step by hand so that the final count starts from one. Steps and revisions
    // are parallel lists and must shrink together. The document isn't rolled back: building 6
    // keeps its 2 stories.
    editor.history.undo_steps.pop_back();
    editor.history.undo_revisions.pop_back();
    plan.building.reset();

    // a junction selection that no longer matches is cleared
    plan.junction = velbase::Vec2{5, 5};
    close_stale_edits(plan, editor, junctions);
    EXPECT_FALSE(plan.junction);

    // a segment slot for another segment closes
    pending_edit::edit_segment_width(plan, editor, 1, 0, {true, true, false},
                                     {5, 0, velbase::Join::Round, false});
    // The slot was opened for segment 0 of road 1; only the segment index differs now.
    plan.segment = {{1, 1}};
    close_stale_edits(plan, editor, junctions);
    EXPECT_FALSE(plan.segment_edit);
    // The one step left after the pops, plus the one from closing the segment slot.
    EXPECT_EQ(editor.history.undo_steps.size(), 2u);
}

TEST_F(InspectorTest, ACrossSectionEditClosesWhenAnotherSegmentIsSelected) {
    plan.roads = {1};
    plan.segment = {{1, 0}};
    // Names the same road and segment as the selection above, which is why the first close call
    // must leave the slot alone.
    velbase::profile_target::Segment first{velbase::PolyId{1}, 0};
    velbase::Profile p = editor.doc.polylines[0].profile;
    // The profile has to differ from the one in the document, so that closing has a change to
    // record.
    p.strips[0].width += 2;
    profile_edit::begin_profile_edit(plan, editor, first, p);
    close_stale_edits(plan, editor, junctions); // the same target: stays open
    EXPECT_TRUE(plan.profile_edit);
    EXPECT_TRUE(editor.history.undo_steps.empty());
    plan.segment = {{1, 1}};
    close_stale_edits(plan, editor, junctions);
    EXPECT_FALSE(plan.profile_edit);
    ASSERT_EQ(editor.history.undo_steps.size(), 1u);
    EXPECT_EQ(*velbase::undo_label(editor.history), "Change segment");
}

TEST_F(InspectorTest, IdleCardsCloseTheirSlots) {
    plan.roads = {1};
    pending_edit::edit_road_width(plan, editor, {1}, {true, true, false}, 6);
    // Taken while road 1 is selected, so it holds two cards, Roads and RoadCrossSection. The flags
    // passed below line up with them by position.
    auto cs = cards();
    close_idle_edits(plan, editor, cs, {true, false}); // the road card's row still held
    EXPECT_TRUE(plan.road_props_edit);
    close_idle_edits(plan, editor, cs, {false, false});
    EXPECT_FALSE(plan.road_props_edit);
    EXPECT_EQ(editor.history.undo_steps.size(), 1u);

    // with nothing selected the road slot still closes
    pending_edit::edit_road_width(plan, editor, {1}, {true, true, false}, 7);
    plan.roads.clear();
    // The Terrain tool with no selection yields only the terrain card, so no road card is left to
    // report its row as idle.
    close_idle_edits(plan, editor, cards(PlanTool::Terrain), {});
    EXPECT_FALSE(plan.road_props_edit);
    EXPECT_EQ(editor.history.undo_steps.size(), 2u);
}

TEST(InspectorSummaries, LengthsLabelsNodesAndBadges) {
    EXPECT_DOUBLE_EQ(polyline_length({}), 0);
    EXPECT_DOUBLE_EQ(polyline_length({{1, 1}}), 0);
    // A 3-4-5 leg of 5 plus a straight leg of 6.
    EXPECT_DOUBLE_EQ(polyline_length({{0, 0}, {3, 4}, {3, 10}}), 11);

    // The last number is the gap, shown with one decimal: 1.26 becomes 1.3 and 0.04 becomes 0.0.
    // The pair 3 and 4 is left out of the labels because road 2 isn't in it.
    std::vector<velbase::geom::StripOverlap> overlaps = {
        {{0, 0}, 1, 2, 1.26}, {{0, 0}, 3, 4, 2}, {{0, 0}, 2, 5, 0.04}};
    EXPECT_EQ(selected_road_labels(overlaps, {2}),
              (std::vector<std::string>{"#1 and #2 (1.3 m apart)", "#2 and #5 (0.0 m apart)"}));
    EXPECT_TRUE(selected_road_labels(overlaps, {9}).empty());

    std::vector<velbase::Vec2> nodes = {{0, 0}, {1, 0}, {-1, 0}};
    // The node lies exactly 0.5 away, so the limit itself still counts as within reach.
    EXPECT_EQ(nearest_node_within(nodes, {0, 0.5}, 0.5), 0u);
    EXPECT_EQ(nearest_node_within(nodes, {0.5, 0}, 0.5), 0u); // the first of equal distances
    EXPECT_EQ(nearest_node_within(nodes, {5, 5}, 0.5), std::nullopt);

    viewport2d::PlanState plan;
    plan.roads = {1};
    plan.building = 4;
    // Building 4 is in both the single slot and the list but counts once. That gives 2 buildings,
    // and with one road and one water a total of 4.
    plan.buildings = {4, 7};
    plan.water = 9;
    EXPECT_EQ(selection_badges(plan),
              (std::vector<CountBadge>{
                  {"1 road", 0xff54b8ff}, {"2 buildings", 0xff6880e8}, {"1 water", 0xfffabe58}}));
    EXPECT_EQ(mixed_selection_count(plan), 4u);
}

TEST(InspectorSummaries, RoadsDifferSkipsMissingRoads) {
    velbase::MapDoc doc = velbase::empty_map_document();
    doc.polylines = {velbase::lane_road(1, {{0, 0}, {1, 0}}),
                     velbase::lane_road(2, {{0, 1}, {1, 1}})};
    // Taken before road 2 changes. It describes road 1, which stays as it is, so it serves both
    // checks.
    auto first = velbase::simple_cross_section(doc.polylines[0]);
    // Id 3 isn't in the document; it is skipped and not treated as a difference.
    EXPECT_FALSE(selected_roads_differ({1, 2, 3}, doc, first));
    // The join alone is enough to make two roads differ, even with equal widths.
    doc.polylines[1].join = velbase::Join::Bevel;
    EXPECT_TRUE(selected_roads_differ({1, 2}, doc, first));
}

} // namespace

// The whole pass through a toolkit context without a display.
#include "tests/velmark/headless_gui.h"
#include "velmark/shell/app.h"

namespace {

// Members are built in order and destroyed in reverse, so the toolkit context exists before the
// app and outlives it.
struct InspectorPass : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;

    void SetUp() override {
        app.editor.doc.polylines = {velbase::lane_road(1, {{0, 0}, {30, 0}})};
        app.editor.doc.next_id = 2;
        app.plan.roads = {1};
        app.layout.tool = PlanTool::Select;
    }
    // One complete frame around the inspector. Edits made between two calls are seen by the next
    // one, as if a row had changed them in the frame before.
    void pass(app::InputRecord input = {}) {
        // ImGui needs a positive time step, and no platform layer sets one here.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::Begin("inspector");
        show_inspector(app.plan, app.editor, app.layout, app.intersections, app.clearances, input,
                       false);
        ImGui::End();
        ImGui::EndFrame();
    }
    // Reads the document and not the edit slot, so it shows what the edit really left there.
    double width() const {
        return velbase::simple_cross_section(app.editor.doc.polylines[0]).width;
    }
};

TEST_F(InspectorPass, APassWithoutAnActiveRowRecordsTheEdit) {
    pass();
    pending_edit::edit_road_width(app.plan, app.editor, {1}, {true, true, false}, 6);
    // Joins the slot that the first call opened: two changes, 6 and then 8, end as one undo step
    // with the last width.
    pending_edit::edit_road_width(app.plan, app.editor, {1}, {true, true, false}, 8);
    pass();
    EXPECT_FALSE(app.plan.road_props_edit);
    ASSERT_EQ(app.editor.history.undo_steps.size(), 1u);
    EXPECT_DOUBLE_EQ(width(), 8);
}

TEST_F(InspectorPass, EscapeOrAnotherToolTakesTheEditBack) {
    // A full copy, so the comparisons below would also catch a leftover change outside the road's
    // width.
    velbase::MapDoc before = app.editor.doc;
    pass();
    pending_edit::edit_road_width(app.plan, app.editor, {1}, {true, true, false}, 6);
    app::InputRecord escape;
    escape.keys.push_back({app::key::Escape, 0, false, false});
    // Without the key this pass would record the edit, as in the test above. With it the old width
    // returns and the history stays empty.
    pass(escape);
    EXPECT_EQ(app.editor.doc, before);
    EXPECT_TRUE(app.editor.history.undo_steps.empty());

    pending_edit::edit_road_width(app.plan, app.editor, {1}, {true, true, false}, 6);
    // The earlier passes ran with Select, so the next one meets a changed tool while the edit is
    // open.
    app.layout.tool = PlanTool::Road;
    pass();
    EXPECT_EQ(app.editor.doc, before);
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
}

// Mainly checks that each pass gets through without a crash or a toolkit assertion.
TEST_F(InspectorPass, EverySelectionDraws) {
    app.editor.doc.buildings = {velbase::small_house(6, -40, -40)};
    app.editor.doc.waters = {velbase::square_lake(5, 50, 50)};
    app.plan.buildings = {6};
    pass(); // the selection card with its buttons
    app.plan = {};
    for (PlanTool t : {PlanTool::Select, PlanTool::Building, PlanTool::Terrain, PlanTool::Scenery,
                       PlanTool::Water}) {
        app.layout.tool = t;
        pass();
    }
    // The tool is still Water from the last turn of the loop, so this pass draws a tool card and a
    // segment together.
    app.plan.segment = {{1, 0}};
    pass();
    // Drawing alone must not add an undo step, whatever is selected.
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
}

} // namespace
