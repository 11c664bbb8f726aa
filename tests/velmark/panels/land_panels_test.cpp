// The Terrain, New water, water and ground cards driven by row events: the document, the tool
// settings and the history labels they leave, the bed dug after a width edit, and the cards
// drawn for frames without input.
#include "velmark/panels/land_panels.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "tests/velbase/road_block.h"
#include "velbase/edit/commands.h"
#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"

using namespace velmark;
using namespace velmark::land_panels;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The three flags say that the value changed in this frame, that the row is still held and that
// the edit ended in this frame. A drag frame has the first two, so it must leave the edit open.
RowEvent drag(Row row, double v) {
    return {row, v, std::nullopt, {true, true, false}};
}
// The frame after the last drag: nothing changes any more, the value is repeated and the end of
// the edit is reported.
RowEvent release(Row row, double v) {
    return {row, v, std::nullopt, {false, false, true}};
}
// Changes and ends within one frame without being held, so an edit has to open and close in a
// single pass.
RowEvent typed(Row row, double v) {
    return {row, v, std::nullopt, {true, false, true}};
}
// Reports a change with no hold and no end; rows that act at once need the changed flag alone.
RowEvent pick(Row row, double v) {
    return {row, v, std::nullopt, {true, false, false}};
}
// Carries its payload in the optional id, with a value of 0 and the default flags; nullopt asks
// for the default material.
RowEvent material(Row row, std::optional<velbase::MaterialId> m) {
    return {row, 0, m};
}
RowEvent click(Row row) {
    return pick(row, 0);
}

std::vector<std::string> labels(const velbase::History &h) {
    std::vector<std::string> out;
    for (const auto &step : h.undo_steps)
        out.push_back(step->label());
    return out;
}

// Runs straight from (20, 60) to (60, 60) with a depth of 2. Tests compare whole Water values, so
// the expected rivers are built through this same function and differ in width and depth alone.
velbase::Water river(std::uint64_t id, double width) {
    velbase::Water w;
    w.id = id;
    w.shape = velbase::water_shape::River{{{20, 60}, {60, 60}}, width, {0, 0}};
    w.depth = 2;
    return w;
}

// Applies the dig straight to the terrain without a history step. The fixture uses it to prepare
// beds, and the width test to work out the terrain it expects.
void dig_into(velbase::Terrain &t, const velbase::Water &w) {
    velbase::replay_terrain_changes(t, velbase::dig_water_bed(t, w), true);
}

// A lake (1) and a river (2) with their beds dug, a ground fitted in the block of roads (its
// id in `attached`) and an independent gravel ground (9).
struct LandTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;
    std::uint64_t attached = 0;

    // Also called by hand between table cases, so it first clears the editor and the plan; a
    // selection or an open edit from the last case must not survive.
    void SetUp() override {
        editor = {};
        plan = {};
        editor.doc = velbase::geom::block_of_four_roads();
        // Lies above the ids 1, 2 and 9 given by hand, so the ground made by the command below
        // cannot take one of them.
        editor.doc.next_id = 20;
        editor.doc.waters = {velbase::square_lake(1, 20, 20), river(2, 6)};
        for (const velbase::Water &w : editor.doc.waters)
            dig_into(editor.doc.terrain, w);
        auto added = velbase::add_ground_command(editor.doc, {50, 50}, velbase::GroundKind::Grass);
        ASSERT_TRUE(added);
        attached = added->first;
        velbase::apply_and_push(editor.history, std::move(added->second), editor.doc);
        velbase::Ground gravel;
        gravel.id = 9;
        gravel.kind = velbase::GroundKind::Gravel;
        editor.doc.grounds.push_back(gravel);
        // Drops the step that added the ground, so the labels compared in a test are those of its
        // own events.
        editor.history = {};
    }
    // Gives null once the water is deleted. The pointer leads into the document's list, so it must
    // not be kept across an edit of that list.
    const velbase::Water *water(std::uint64_t id) const {
        return pending_edit::find_item(editor.doc.waters, id);
    }
    const velbase::Ground *ground(std::uint64_t id) const {
        return pending_edit::find_item(editor.doc.grounds, id);
    }
    // One inspector pass over the water card: the edit closes when no row was active.
    void water_frame(std::uint64_t id, const std::vector<RowEvent> &events) {
        // water_card_events reports whether a row is active and leaves the commit to its caller.
        // Frames with a held row therefore share one edit, and a long drag ends up as one step.
        if (!water_card_events(plan, editor, id, events))
            pending_edit::commit_water_edit(plan, editor);
    }
};

TEST_F(LandTest, TerrainCardRowEvents) {
    struct Case {
        const char *name;
        std::vector<std::vector<RowEvent>> frames;
        viewport2d::Brush brush;
        velbase::TerrainStyle style;
        std::vector<std::string> steps;
    };
    using viewport2d::BrushMode;
    // Brush settings belong to the tool and leave no step, while land materials belong to the
    // document and do. The brush starts at radius 30, strength 3 and Raise; a radius is held
    // within 5 and 150, and a strength of 40 becomes 12.
    const Case cases[] = {
        {"a radius of 0 is the least radius",
         {{pick(Row::BrushRadius, 0)}},
         {5, 3, BrushMode::Raise},
         {},
         {}},
        {"a radius of 1e6 is the greatest radius",
         {{pick(Row::BrushRadius, 1e6)}},
         {150, 3, BrushMode::Raise},
         {},
         {}},
        {"a radius that is not a number keeps the radius",
         {{pick(Row::BrushRadius, nan)}},
         {30, 3, BrushMode::Raise},
         {},
         {}},
        {"strength past its range",
         {{pick(Row::BrushStrength, 40)}},
         {30, 12, BrushMode::Raise},
         {},
         {}},
        {"Flatten mode", {{pick(Row::BrushMode, 3)}}, {30, 3, BrushMode::Flatten}, {}, {}},
        {"an unknown mode changes nothing", {{pick(Row::BrushMode, 7)}}, {}, {}, {}},
        {"a land material picked is one step",
         {{material(Row::FlatMaterial, 1001)}},
         {},
         {1001, std::nullopt},
         {"Change land material"}},
        {"the same material picked again records nothing more",
         {{material(Row::SteepMaterial, 1002)}, {material(Row::SteepMaterial, 1002)}},
         {},
         {std::nullopt, 1002},
         {"Change land material"}},
        {"both slots in one frame are one step",
         {{material(Row::FlatMaterial, 1001), material(Row::SteepMaterial, 1002)}},
         {},
         {1001, 1002},
         {"Change land material"}},
        {"back to the default is no id",
         {{material(Row::FlatMaterial, 1001)}, {material(Row::FlatMaterial, std::nullopt)}},
         {},
         {},
         {"Change land material", "Change land material"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Hands over a frame's events together, which is what lets two material slots changed in
        // the same frame end up as one step.
        for (const auto &frame : c.frames)
            terrain_card_events(plan, editor, frame);
        EXPECT_EQ(plan.brush.radius, c.brush.radius);
        EXPECT_EQ(plan.brush.strength, c.brush.strength);
        EXPECT_EQ(plan.brush.mode, c.brush.mode);
        EXPECT_EQ(editor.doc.terrain_style, c.style);
        EXPECT_EQ(labels(editor.history), c.steps);
    }
}

TEST_F(LandTest, FlattenAllTerrainIsOneStepThatUndoes) {
    // The fixture's dug beds would count as something to flatten, so waters and terrain are
    // cleared before the check on flat land.
    editor.doc.waters.clear();
    editor.doc.terrain = {};
    terrain_card_events(plan, editor, {click(Row::FlattenAll)});
    EXPECT_TRUE(labels(editor.history).empty()) << "nothing to flatten on flat land";

    // a hill across the corner of four chunks, raised like a stroke would
    velbase::StrokeStartHeights start;
    velbase::apply_terrain_brush(editor.doc.terrain, velbase::BrushMode::Raise, 0, 0, 12, 2, 0,
                                 start);
    velbase::close_terrain_stroke(editor.doc.terrain, start);
    const velbase::Terrain hill = editor.doc.terrain;
    ASSERT_EQ(velbase::terrain_chunk_keys(hill).size(), 4u);
    std::size_t raised = nonzero_terrain_samples(hill).size();
    // Makes sure the hill has heights to lose; otherwise a button that does nothing could pass the
    // flat check below.
    ASSERT_GT(raised, 0u);

    terrain_card_events(plan, editor, {click(Row::FlattenAll)});
    EXPECT_TRUE(velbase::terrain_is_flat(editor.doc.terrain));
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Flatten terrain"});
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_EQ(editor.doc.terrain, hill);
}

TEST_F(LandTest, NewWaterCardRowEvents) {
    struct Case {
        const char *name;
        std::vector<RowEvent> events;
        bool river;
        double width, depth;
        bool bridge;
    };
    // The settings start as a lake with width 12, depth 3 and bridges on. Width stays within 2 and
    // 80, and a depth of 0 becomes 0.5. The last case holds the depth row at 9 with the changed
    // flag off, so the setting must stay 3.
    const Case cases[] = {
        {"River", {pick(Row::NewWaterKind, 1)}, true, 12, 3, true},
        {"Lake after River keeps the width for the next river",
         {pick(Row::NewWaterKind, 1), typed(Row::NewWaterWidth, 30), pick(Row::NewWaterKind, 0)},
         false,
         30,
         3,
         true},
        {"a width of 0 is the least width", {typed(Row::NewWaterWidth, 0)}, false, 2, 3, true},
        {"a negative width is the least width", {typed(Row::NewWaterWidth, -5)}, false, 2, 3, true},
        {"a width of 1e9 is the greatest width",
         {typed(Row::NewWaterWidth, 1e9)},
         false,
         80,
         3,
         true},
        {"a width that is not a number", {typed(Row::NewWaterWidth, nan)}, false, 12, 3, true},
        {"a depth of 0 is the least depth", {typed(Row::NewWaterDepth, 0)}, false, 12, 0.5, true},
        {"no bridges", {pick(Row::BridgeNewWater, 0)}, false, 12, 3, false},
        {"a drag without a change",
         {{Row::NewWaterDepth, 9, std::nullopt, {false, true, false}}},
         false,
         12,
         3,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the plan is enough here: the function is given no editor, so the fixture's
        // document and history stay out of these cases.
        plan = {};
        for (const RowEvent &e : c.events)
            new_water_row_event(plan, e);
        EXPECT_EQ(plan.new_water_river, c.river);
        EXPECT_EQ(plan.new_water_width, c.width);
        EXPECT_EQ(plan.new_water_depth, c.depth);
        EXPECT_EQ(plan.bridge_new_water, c.bridge);
    }
}

TEST_F(LandTest, WaterCardRowEvents) {
    struct Case {
        const char *name;
        std::uint64_t water;
        std::vector<std::vector<RowEvent>> frames;
        std::optional<velbase::Water> after;
        std::vector<std::string> steps;
    };
    auto lake = [](double level, double depth) {
        velbase::Water w = velbase::square_lake(1, 20, 20);
        w.level = level;
        w.depth = depth;
        return w;
    };
    auto river_of = [](double width, double depth) {
        velbase::Water w = river(2, width);
        w.depth = depth;
        return w;
    };
    // A river widened from 6 to 10 leaves two steps, the width and then the dig. Narrowed to 2 it
    // leaves one, as the bed of width 6 already covers the narrower one. The lake starts at depth
    // 1, so a drag to 4 and back to 1 is no change, and a drag to depth 3 does not dig.
    const Case cases[] = {
        {"a depth drag of many frames is one step",
         1,
         {{drag(Row::Depth, 1.5)},
          {drag(Row::Depth, 2.5)},
          {drag(Row::Depth, 3)},
          {release(Row::Depth, 3)}},
         lake(0, 3),
         {"Change water"}},
        {"a depth changed and changed back records nothing",
         1,
         {{drag(Row::Depth, 4)}, {drag(Row::Depth, 1)}, {release(Row::Depth, 1)}},
         lake(0, 1),
         {}},
        {"a typed level past its range",
         1,
         {{typed(Row::Level, 1000)}},
         lake(300, 1),
         {"Change water"}},
        {"a lake has no width", 1, {{typed(Row::Width, 30)}}, lake(0, 1), {}},
        {"a river has no water level", 2, {{typed(Row::Level, 5)}}, river_of(6, 2), {}},
        {"a depth of 0 is the least depth",
         2,
         {{typed(Row::Depth, 0)}},
         river_of(6, 0.5),
         {"Change water"}},
        {"a width of 0 is the least width; a narrower bed digs nothing",
         2,
         {{typed(Row::Width, 0)}},
         river_of(2, 2),
         {"Change water"}},
        {"a negative width is the least width",
         2,
         {{typed(Row::Width, -3)}},
         river_of(2, 2),
         {"Change water"}},
        {"a width of 1e9 is the greatest width and digs the wider bed",
         2,
         {{typed(Row::Width, 1e9)}},
         river_of(80, 2),
         {"Change water", "Dig water bed"}},
        {"a width that is not a number changes nothing",
         2,
         {{typed(Row::Width, nan)}},
         river_of(6, 2),
         {}},
        {"a width drag is one step, then the dig",
         2,
         {{drag(Row::Width, 8)}, {drag(Row::Width, 10)}, {release(Row::Width, 10)}},
         river_of(10, 2),
         {"Change water", "Dig water bed"}},
        {"digging a bed already dug records nothing",
         2,
         {{click(Row::DigBed)}},
         river_of(6, 2),
         {}},
        {"no road to bridge", 2, {{click(Row::BridgeRoads)}}, river_of(6, 2), {}},
        {"Delete", 1, {{click(Row::DeleteWater)}}, std::nullopt, {"Delete water"}},
        {"a depth edit then Delete are two steps",
         1,
         {{drag(Row::Depth, 2)}, {click(Row::DeleteWater)}},
         std::nullopt,
         {"Change water", "Delete water"}},
        {"Delete and fill in",
         1,
         {{click(Row::DeleteAndFill)}},
         std::nullopt,
         {"Delete water and fill it in"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        plan.water = c.water;
        for (const auto &frame : c.frames)
            water_frame(c.water, frame);
        const velbase::Water *w = water(c.water);
        // Ends the test when just one of the two is there, so that the pointer and the optional
        // can both be read below.
        ASSERT_EQ(bool(w), bool(c.after));
        if (w)
            EXPECT_EQ(*w, *c.after);
        else
            EXPECT_EQ(plan.water, std::nullopt);
        EXPECT_EQ(labels(editor.history), c.steps);
        // Holds for deletes too: when a depth drag is followed by Delete, the open edit is
        // committed first as its own step and must not outlive its water.
        EXPECT_FALSE(plan.water_edit);
    }
}

TEST_F(LandTest, AFinishedWidthEditDigsTheBedOfTheNewWidth) {
    // Copied from the fixture as GoogleTest has just set it up. The later SetUp calls build an
    // equal document, which is why the final comparison with this copy can hold.
    const velbase::MapDoc before = editor.doc;
    velbase::Terrain wanted = before.terrain;
    dig_into(wanted, river(2, 16));
    // If the wider bed changed nothing, the terrain checks below would pass without a dig.
    ASSERT_NE(wanted, before.terrain);
    plan.water = 2;

    for (const char *how : {"dragged", "typed"}) {
        SCOPED_TRACE(how);
        SetUp();
        plan.water = 2;
        if (std::string(how) == "dragged") {
            water_frame(2, {drag(Row::Width, 10)});
            // The width passes through 10 on its way to 16; a dig at either frame would break the
            // check for an untouched terrain.
            water_frame(2, {drag(Row::Width, 16)});
            EXPECT_EQ(editor.doc.terrain, before.terrain) << "no dig while the drag runs";
            EXPECT_TRUE(editor.history.undo_steps.empty());
            water_frame(2, {release(Row::Width, 16)});
        } else {
            water_frame(2, {typed(Row::Width, 16)});
        }
        // Equals one dig at width 16 on the original terrain, so dragging and typing must give the
        // same bed.
        EXPECT_EQ(editor.doc.terrain, wanted);
        EXPECT_EQ(labels(editor.history),
                  (std::vector<std::string>{"Change water", "Dig water bed"}));
        // The first undo takes back the dig and the second the width; after both, the whole
        // document has to match, not the terrain alone.
        velbase::undo_edit(editor.history, editor.doc);
        velbase::undo_edit(editor.history, editor.doc);
        EXPECT_EQ(editor.doc, before);
    }
}

TEST_F(LandTest, GroundCardRowEvents) {
    using velbase::GroundKind;
    struct Case {
        const char *name;
        bool on_attached; // else the gravel ground
        std::vector<RowEvent> events;
        bool exists;
        GroundKind kind;
        std::optional<velbase::MaterialId> material;
        bool is_attached;
        GroundKind next_kind;
        std::vector<std::string> steps;
    };
    // Indices 1 and 3 stand for Sand and Gravel, and 9 is no kind. Picking the kind a ground
    // already has records nothing and also leaves the kind for the next ground at Dirt.
    const Case cases[] = {
        {"Sand is one step and the next ground's kind",
         true,
         {pick(Row::GroundType, 1)},
         true,
         GroundKind::Sand,
         std::nullopt,
         true,
         GroundKind::Sand,
         {"Change ground"}},
        {"the kind it has records nothing",
         false,
         {pick(Row::GroundType, 3)},
         true,
         GroundKind::Gravel,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {}},
        {"an unknown kind records nothing",
         false,
         {pick(Row::GroundType, 9)},
         true,
         GroundKind::Gravel,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {}},
        {"a material picked twice is one step",
         false,
         {material(Row::GroundMaterial, 1001), material(Row::GroundMaterial, 1001)},
         true,
         GroundKind::Gravel,
         1001,
         false,
         GroundKind::Dirt,
         {"Change ground material"}},
        {"the default on a ground without a material records nothing",
         false,
         {material(Row::GroundMaterial, std::nullopt)},
         true,
         GroundKind::Gravel,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {}},
        {"Detach",
         true,
         {click(Row::Detach)},
         true,
         GroundKind::Grass,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {"Detach ground"}},
        {"an independent ground has nothing to detach",
         false,
         {click(Row::Detach)},
         true,
         GroundKind::Gravel,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {}},
        {"Delete",
         false,
         {click(Row::DeleteGround)},
         false,
         GroundKind::Gravel,
         std::nullopt,
         false,
         GroundKind::Dirt,
         {"Delete ground"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::uint64_t id = c.on_attached ? attached : 9;
        plan.ground = id;
        // Dirt is the kind of neither ground and is picked in no case, so a stray write to this
        // setting shows.
        plan.ground_kind = GroundKind::Dirt;
        // Events arrive one by one here, with no frame to group them, so the second of two equal
        // material picks must be dropped because the ground already has that material.
        for (const RowEvent &e : c.events)
            ground_row_event(plan, editor, id, e);
        const velbase::Ground *g = ground(id);
        ASSERT_EQ(bool(g), c.exists);
        if (g) {
            EXPECT_EQ(g->kind, c.kind);
            EXPECT_EQ(g->material, c.material);
            EXPECT_EQ(g->attached, c.is_attached);
        } else {
            EXPECT_EQ(plan.ground, std::nullopt);
        }
        EXPECT_EQ(plan.ground_kind, c.next_kind);
        EXPECT_EQ(labels(editor.history), c.steps);
    }

    SetUp(); // no ground selected
    // Ground 9 exists and its id is passed in, but the delete depends on plan.ground, which SetUp
    // has cleared.
    ground_row_event(plan, editor, 9, click(Row::DeleteGround));
    EXPECT_TRUE(ground(9)) << "Delete with no selected ground does nothing";
}

TEST_F(LandTest, GroundCardView) {
    std::optional<GroundCardView> gravel = ground_card_view(editor.doc, 9);
    ASSERT_TRUE(gravel);
    EXPECT_EQ(gravel->look.name, "Gravel");
    EXPECT_EQ(gravel->look.colour, (velbase::Rgb{0.52f, 0.49f, 0.43f}));
    EXPECT_FALSE(gravel->detach_shown);
    EXPECT_EQ(gravel->badge, "independent of the roads");
    EXPECT_EQ(gravel->badge_colour, 0xffa6958bu);

    // This ground is still attached, so Detach is offered; on the gravel one the same button would
    // have nothing to do.
    std::optional<GroundCardView> fitted = ground_card_view(editor.doc, attached);
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(fitted->detach_shown);
    EXPECT_EQ(fitted->badge, "follows the roads around it");
    EXPECT_EQ(fitted->badge_colour, 0xff96cc5cu);
    EXPECT_FALSE(ground_card_view(editor.doc, 77));
}

} // namespace

// The cards drawn through a toolkit context without a display.
#include "tests/velmark/headless_gui.h"
#include "tests/velmark/panel_passes.h"
#include "velmark/panels/inspector.h"
#include "velmark/shell/app.h"

namespace {

TEST_F(LandTest, CardsDrawnForFramesWithoutInputChangeNothing) {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;
    app.editor.doc = editor.doc;
    velbase::StrokeStartHeights start;
    velbase::apply_terrain_brush(app.editor.doc.terrain, velbase::BrushMode::Raise, -30, -30, 10, 2,
                                 0, start);
    const velbase::MapDoc before = app.editor.doc;
    // Compared beside the document, so an edit that leaves the content equal but moves the
    // revisions fails as well.
    const velbase::Revisions revisions = app.editor.history.revisions;

    struct Shown {
        const char *name;
        ui::PlanTool tool;
        std::optional<std::uint64_t> water, ground;
    };
    // The first two cards follow from the tool alone with nothing selected; the others need the
    // Select tool and an id.
    const Shown shown[] = {{"Terrain", ui::PlanTool::Terrain, {}, {}},
                           {"New water", ui::PlanTool::Water, {}, {}},
                           {"Lake", ui::PlanTool::Select, 1, {}},
                           {"River", ui::PlanTool::Select, 2, {}},
                           {"Ground", ui::PlanTool::Select, {}, attached},
                           {"independent ground", ui::PlanTool::Select, {}, 9}};
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.name);
        app.layout.tool = s.tool;
        app.plan.water = s.water;
        app.plan.ground = s.ground;
        // The toolkit keeps state from frame to frame, so a row that writes back a clamped or
        // rounded value may do so after the first frame. The app is not rebuilt between cards, so
        // a change would also show in later ones.
        for (int frame = 0; frame < 4; ++frame)
            velmark_test::inspector_pass(app);
        EXPECT_EQ(app.editor.doc, before);
        EXPECT_EQ(app.editor.history.revisions, revisions);
        EXPECT_TRUE(app.editor.history.undo_steps.empty());
        // Showing a water's rows must not open an edit, which could later be committed as a step
        // that no input caused.
        EXPECT_FALSE(app.plan.water_edit);
    }
}

} // namespace
