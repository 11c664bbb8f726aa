// The plan state's rules and the plan panel's frame: transforms, zoom, framing, the reset for
// a map without roads, the selection checked against the document, panning, and a modal
// window that leaves the plan painted but deaf.
#include "velmark/plan/viewport2d.h"

#include <cmath>
#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velmark/paint/painter.h"
#include "velmark/panels/plan_view.h"
#include "velmark/plan/plan_input.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_tools.h"

using namespace velmark;
using namespace velmark::viewport2d;
using velbase::lane_road;
using velbase::Vec2;

namespace {

constexpr ScreenRect area{100, 50, 900, 650}; // 800 x 600, middle (500, 350)

// Swaps the profile strips of lane_road for one lane strip, so the road's cross-section is exactly
// `width` wide. The framing tests can then work out the expected box by hand.
velbase::Polyline wide_road(std::uint64_t id, std::vector<Vec2> points, double width) {
    velbase::Polyline p = lane_road(id, std::move(points));
    p.profile.strips = {{velbase::StripKind::LaneBoth, width, 0, {}}};
    return p;
}

// Sets the pointer alone and leaves buttons, keys, wheel and clicks at their defaults, so a test
// adds just the input it is about.
app::InputRecord pointer_at(double x, double y) {
    app::InputRecord in;
    in.pointer = {{x, y}};
    return in;
}

} // namespace

TEST(PlanTransform, RoundTripsAndDoesNotFlipY) {
    const PlanTransform transforms[] = {
        {area, {0, 0}, 12}, {area, {-350.25, 1e4}, 0.5}, {{0, 0, 1, 1}, {3, -4}, 500}};
    const Vec2 points[] = {{0, 0}, {12.5, -7.25}, {-300, 210}};
    for (const PlanTransform &t : transforms)
        for (Vec2 p : points) {
            Vec2 back = to_world(t, to_screen(t, p));
            double slack = 1e-3 * std::max(1.0, std::abs(p.x) + std::abs(t.centre.y));
            EXPECT_NEAR(back.x, p.x, slack);
            EXPECT_NEAR(back.y, p.y, slack);
        }
    PlanTransform t{area, {0, 0}, 10};
    // A screen position is the middle of the area plus (world - centre) * scale. At 10 points per
    // metre the world point (1, 2) lands at (500 + 10, 350 + 20), and the screen point (490, 340)
    // goes back to (-1, -1).
    EXPECT_EQ(to_screen(t, {0, 0}), (paint::Pt{500, 350}));
    EXPECT_EQ(to_screen(t, {1, 2}), (paint::Pt{510, 370})); // larger y is lower on screen
    EXPECT_EQ(to_world(t, {490, 340}), (Vec2{-1, -1}));
}

TEST(PlanZoom, ExponentialClampedAndAnchoredAtThePointer) {
    struct Case {
        const char *name;
        double scale, d, want;
    };
    // The scale is multiplied by exp(0.002 * d) and then held within 0.5 to 500. A scroll of 100
    // gives 12 * exp(0.2), about 14.66. From 0.6 a scroll of -1000 would give about 0.08 and stops
    // at 0.5; from 450 a scroll of 1000 would pass 3300 and stops at 500.
    const Case cases[] = {
        {"in", 12, 100, 12 * std::exp(0.2)},
        {"out", 12, -250, 12 * std::exp(-0.5)},
        {"stops at the lower limit", 0.6, -1000, 0.5},
        {"stops at the upper limit", 450, 1000, 500},
        {"no scroll", 12, 0, 12},
    };
    // The pointer is off the middle (500, 350) on both axes. At the middle the anchor would hold
    // even if zooming left the centre alone, and the test would prove nothing.
    const paint::Pt pointer{700, 100};
    for (const Case &c : cases) {
        PlanState plan;
        plan.scale = c.scale;
        plan.centre = {20, -5};
        // The world point under the pointer has to be the same before and after the zoom. Here it
        // is x = 20 + 200 / 12 = 36.67; after zooming in to 14.66 points per metre the centre must
        // sit at x = 36.67 - 200 / 14.66 = 23.02 to keep it there.
        Vec2 under = to_world(plan_transform(plan, area), pointer);
        zoom_at(plan, area, pointer, c.d);
        EXPECT_NEAR(plan.scale, c.want, 1e-9) << c.name;
        Vec2 still = to_world(plan_transform(plan, area), pointer);
        EXPECT_NEAR(still.x, under.x, 1e-6) << c.name;
        EXPECT_NEAR(still.y, under.y, 1e-6) << c.name;
    }
    PlanState at_limit;
    at_limit.scale = 500;
    at_limit.centre = {1, 1};
    zoom_at(at_limit, area, pointer, 300);
    // The comparison is exact, not within a tolerance: a zoom that changes nothing must not let
    // the centre drift by rounding when the user keeps scrolling at the limit.
    EXPECT_EQ(at_limit.centre, (Vec2{1, 1})); // the scale did not change, so nothing moves
}

TEST(PlanZoom, WheelOnlyOverThePlan) {
    app::InputRecord in = pointer_at(500, 350);
    in.wheel = 2.5;
    in.wheel_in_pixels = true;
    EXPECT_EQ(wheel_points(in), 2.5);
    in.wheel_in_pixels = false;
    EXPECT_GT(wheel_points(in), 2.5); // lines are worth more than a point
    PlanState plan;
    // The pointer lies inside the area in both calls. Only the first flag after the rectangle
    // differs, so it is that flag, not the coordinates, that lets the wheel zoom.
    navigate_plan(plan, {area, false, false}, in, ui::PlanTool::Select, false, {});
    EXPECT_EQ(plan.scale, 12);
    navigate_plan(plan, {area, true, false}, in, ui::PlanTool::Select, false, {});
    EXPECT_GT(plan.scale, 12);
}

TEST(PlanFraming, BoxOfPointsGrownByHalfTheWidestCrossSection) {
    struct Case {
        const char *name;
        std::vector<velbase::Polyline> roads;
        Vec2 centre;
        double scale;
    };
    velbase::Polyline widened = wide_road(3, {{0, 0}, {100, 0}}, 7);
    // The road of 20 m is built just for its profile, which is why it has no points. As an
    // override it makes the box 100 + 20 = 120 m long, although the road's own strip is 7 m wide.
    widened.overrides = {wide_road(0, {}, 20).profile};
    // The expected scale is 0.85 * min(800 / box width, 600 / box height), held within 0.5 to 500.
    // A single point of a 7 m road has a 7 x 7 box, so the height decides; a 400 m road has a 407
    // x 7 box, so the width does. The 1 m box would give 0.85 * 600 = 510 and is cut to 500.
    const Case cases[] = {
        {"one point of a 7 m road", {wide_road(1, {{4, 5}}, 7)}, {4, 5}, 0.85 * 600 / 7},
        {"long road along x: x decides",
         {wide_road(2, {{0, 0}, {400, 0}}, 7)},
         {200, 0},
         0.85 * 800 / 407},
        {"the widest override counts", {widened}, {50, 0}, 0.85 * 800 / 120},
        {"a zero-width point is a 1 m box, clamped", {wide_road(4, {{1, 1}}, 0)}, {1, 1}, 500},
        {"a huge map stops at the lower limit",
         {wide_road(5, {{0, 0}, {1e6, 0}}, 7)},
         {5e5, 0},
         0.5},
    };
    for (const Case &c : cases) {
        PlanState plan;
        // Id 1 is missing from most of the road lists below, yet it must still be selected
        // afterwards: framing moves the view and does not check the selection.
        plan.roads = {1};
        EXPECT_TRUE(frame_view(plan, area, c.roads)) << c.name;
        EXPECT_NEAR(plan.centre.x, c.centre.x, 1e-9) << c.name;
        EXPECT_NEAR(plan.centre.y, c.centre.y, 1e-9) << c.name;
        EXPECT_NEAR(plan.scale, c.scale, 1e-9) << c.name;
        EXPECT_EQ(plan.roads, (std::set<std::uint64_t>{1})) << c.name;
    }
}

TEST(PlanFraming, WithoutRoadsResetsAllButTheUsersSettings) {
    // The checks below have force because fields are first moved away from their defaults: a
    // setting wrongly reset would show its default, and a leftover would show the value given
    // here.
    PlanState plan;
    // the settings that stay
    plan.snap = false;
    plan.junction_arms = true;
    plan.textures = false;
    plan.terrain_relief = false;
    plan.layers = PlanLayers::HideTunnels;
    plan.new_road = {9, 0.5, velbase::Join::Bevel, true};
    plan.brush = {12, 1, BrushMode::Smooth};
    plan.scenery.mode = SceneryMode::Pick;
    plan.scenery.brush.radius = 40;
    plan.scenery.seed = 77;
    plan.scenery.picked = 3;
    // the rest goes
    plan.centre = {40, 40};
    plan.scale = 80;
    plan.grid_step = 10;
    plan.roads = {1};
    plan.buildings = {2};
    plan.building = 2;
    plan.road_draft = {{1, 1}};
    // An empty clipboard still counts as present in the optional, so its absence after the reset
    // shows that the slot itself was cleared.
    plan.clipboard = velbase::Clipboard{};
    plan.interior = InteriorState{.building = 2, .storey = 1};
    plan.building_template.stories = 9;
    plan.new_water_river = true;
    plan.bridge_new_water = false;
    plan.new_water_width = 30;
    plan.new_water_depth = 1;
    plan.ground_kind = velbase::GroundKind::Sand;

    // The expected state is built the other way round, from the defaults plus the settings that
    // stay. The scenery settings are not copied into it and are compared with their literal values
    // further down.
    PlanState want = default_plan_state();
    want.snap = false;
    want.junction_arms = true;
    want.textures = false;
    want.terrain_relief = false;
    want.layers = PlanLayers::HideTunnels;
    want.new_road = plan.new_road;
    want.brush = plan.brush;

    // The list holds a road, but one without points, so there is no box to frame. What triggers
    // the reset is the lack of points, not an empty list.
    std::vector<velbase::Polyline> pointless = {lane_road(1, {})};
    PlanState framed = plan;
    frame_plan_view(framed, area, pointless);
    EXPECT_EQ(framed.centre, want.centre);
    EXPECT_EQ(framed.scale, 12);
    EXPECT_EQ(framed.grid_step, 1);
    EXPECT_TRUE(framed.roads.empty() && framed.buildings.empty() && !framed.building);
    EXPECT_TRUE(framed.road_draft.empty() && !framed.clipboard && !framed.interior);
    EXPECT_EQ(framed.building_template, default_building_template());
    EXPECT_FALSE(framed.new_water_river);
    EXPECT_TRUE(framed.bridge_new_water);
    EXPECT_EQ(framed.new_water_width, 12);
    EXPECT_EQ(framed.new_water_depth, 3);
    EXPECT_EQ(framed.ground_kind, velbase::GroundKind::Grass);
    EXPECT_EQ(framed.snap, want.snap);
    EXPECT_EQ(framed.junction_arms, want.junction_arms);
    EXPECT_EQ(framed.textures, want.textures);
    EXPECT_EQ(framed.terrain_relief, want.terrain_relief);
    EXPECT_EQ(framed.layers, want.layers);
    EXPECT_EQ(framed.new_road.width, 9);
    EXPECT_TRUE(framed.new_road.wall);
    EXPECT_EQ(framed.brush.mode, BrushMode::Smooth);
    EXPECT_EQ(framed.scenery.mode, SceneryMode::Pick);
    EXPECT_EQ(framed.scenery.brush.radius, 40);
    EXPECT_EQ(framed.scenery.seed, 77u);
    // Framing leaves the picked index alone because the map it points into is still the same one.
    EXPECT_EQ(framed.scenery.picked, 3u);

    // the view alone (the F key) keeps every item of the selection and every draft
    PlanState viewed = plan;
    // False reports that there was nothing to frame, yet the view does change: the scale goes from
    // 80 back to 12.
    EXPECT_FALSE(frame_view(viewed, area, pointless));
    EXPECT_EQ(viewed.scale, 12);
    EXPECT_EQ(viewed.roads, plan.roads);
    EXPECT_EQ(viewed.clipboard, plan.clipboard);
    EXPECT_TRUE(viewed.interior && viewed.building == 2u && viewed.road_draft.size() == 1);

    // a new map resets the same way and asks for framing
    PlanState opened = plan;
    // This call is given no screen rectangle, so it cannot frame the map itself. It leaves a
    // request that plan_panel_frame carries out once it has the area.
    reset_for_new_document(opened);
    EXPECT_TRUE(opened.frame_request);
    EXPECT_TRUE(opened.roads.empty() && !opened.clipboard && !opened.interior);
    EXPECT_FALSE(opened.snap);
    // The scenery brush stays, but no piece of the old map stays picked by its index.
    EXPECT_EQ(opened.scenery.brush.radius, 40);
    EXPECT_EQ(opened.scenery.picked, std::nullopt);
}

TEST(PlanFraming, DefaultStateAndBuildingTemplate) {
    PlanState p = default_plan_state();
    EXPECT_EQ(p.scale, 12);
    EXPECT_EQ(p.grid_step, 1);
    EXPECT_EQ(p.centre, (Vec2{0, 0}));
    EXPECT_TRUE(p.snap && p.textures && p.terrain_relief && p.bridge_new_water);
    EXPECT_FALSE(p.junction_arms || p.new_water_river || p.frame_request);
    EXPECT_EQ(p.new_road.width, 7);
    EXPECT_EQ(p.brush.radius, 30);
    EXPECT_EQ(p.brush.strength, 3);
    using velbase::SceneryKind;
    EXPECT_EQ(p.scenery.brush,
              (velbase::geom::SceneryBrush{
                  {SceneryKind::RoundTree, SceneryKind::Pine, SceneryKind::Bush}, 12, 0.35, 0.5}));
    EXPECT_EQ(p.scenery.mode, SceneryMode::Paint);
    EXPECT_EQ(p.scenery.seed, 1u);
    EXPECT_FALSE(p.scenery.erase_chosen_only || p.scenery.picked || p.scenery.stroke);
    const velbase::Building &b = p.building_template;
    // The template describes how a new building looks and has no identity or outline of its own,
    // hence id 0 and no points or floors.
    EXPECT_EQ(b.id, 0u);
    EXPECT_TRUE(b.points.empty() && b.floors.empty());
    EXPECT_EQ(b.stories, 3u);
    EXPECT_EQ(b.storey_height, 3.2);
    EXPECT_EQ(b.ground_height, 4.0);
    EXPECT_EQ(b.style, velbase::BuildingStyle::Brick);
    EXPECT_TRUE(velbase::is_default_roof(b.roof));
    EXPECT_EQ(b.wall_look, velbase::WallLook{});
}

TEST(PlanSelection, StaleEntriesAreDropped) {
    velbase::MapDoc doc = velbase::empty_map_document();
    // Road 1 is open with three points, so its valid vertices are 0 to 2 and its valid segments 0
    // and 1. The index cases below sit on both sides of these limits.
    doc.polylines = {lane_road(1, {{0, 0}, {10, 0}, {10, 10}}), lane_road(2, {{0, 5}, {5, 5}})};
    doc.buildings = {velbase::small_house(5, 0, 20)};
    doc.waters = {velbase::square_lake(7, 40, 0)};

    struct Case {
        const char *name;
        void (*set)(PlanState &);
        bool (*check)(const PlanState &);
    };
    // The single building and water slots follow the sets. With building 5 as the only selected
    // item its slot is filled even though the case left it empty; with water 7 selected as well,
    // neither slot may hold anything.
    const Case cases[] = {
        {"missing ids leave the sets",
         [](PlanState &p) {
             p.roads = {1, 9}, p.buildings = {5, 6}, p.waters = {8};
         },
         [](const PlanState &p) {
             return p.roads == std::set<std::uint64_t>{1} &&
                    p.buildings == std::set<std::uint64_t>{5} && p.waters.empty();
         }},
        {"one building alone becomes the primary, even from a box",
         [](PlanState &p) { p.buildings = {5}; },
         [](const PlanState &p) { return p.building == 5u && !p.water; }},
        {"a second item leaves the primary slots",
         [](PlanState &p) { p.buildings = {5}, p.waters = {7}, p.water = std::nullopt; },
         [](const PlanState &p) { return !p.building && !p.water; }},
        {"gone single slots clear",
         [](PlanState &p) { p.ground = 3, p.water = 70, p.building = 50, p.hover_road = 9; },
         [](const PlanState &p) { return !p.ground && !p.water && !p.building && !p.hover_road; }},
        {"vertex needs its road selected and in range",
         [](PlanState &p) {
             // A RoadIndex is a road id and an index. Index 3 is one past the last of three
             // points.
             p.roads = {1}, p.vertex = RoadIndex{1, 3};
         },
         [](const PlanState &p) { return !p.vertex; }},
        {"vertex kept",
         [](PlanState &p) {
             p.roads = {1}, p.vertex = RoadIndex{1, 2};
         },
         [](const PlanState &p) { return p.vertex.has_value(); }},
        {"vertex of an unselected road",
         [](PlanState &p) {
             // The vertex exists, but road 1 is not selected, and that alone is enough to drop it.
             p.vertex = RoadIndex{1, 0};
         },
         [](const PlanState &p) { return !p.vertex; }},
        {"segment kept while its road is the only selected one",
         [](PlanState &p) {
             p.roads = {1}, p.segment = RoadIndex{1, 1};
         },
         [](const PlanState &p) { return p.segment.has_value(); }},
        {"segment past the count",
         [](PlanState &p) {
             // Three points of an open road make two segments, so index 2 would be a valid vertex
             // but is not a valid segment.
             p.roads = {1}, p.segment = RoadIndex{1, 2};
         },
         [](const PlanState &p) { return !p.segment; }},
        {"segment with a second road selected",
         [](PlanState &p) {
             // The index is in range; it is the second selected road that removes the segment.
             p.roads = {1, 2}, p.segment = RoadIndex{1, 0};
         },
         [](const PlanState &p) { return !p.segment; }},
        {"strip pick on the only selected road",
         [](PlanState &p) {
             p.roads = {1};
             p.cross_section_pick = CrossSectionPick{velbase::profile_target::Road{{1}}};
         },
         [](const PlanState &p) { return p.cross_section_pick.has_value(); }},
        {"pick past the strips",
         [](PlanState &p) {
             p.roads = {1};
             // The pick names a strip by its index, and index 1 would need a second strip in the
             // road's profile.
             p.cross_section_pick =
                 CrossSectionPick{velbase::profile_target::Road{{1}}, CrossSectionRow::Strip, 1};
         },
         [](const PlanState &p) { return !p.cross_section_pick; }},
        {"road pick while a segment is the target",
         [](PlanState &p) {
             p.roads = {1};
             p.segment = RoadIndex{1, 0};
             // A pick has to aim at what is being edited. With a segment selected, that is the
             // segment, so a pick aimed at the whole road goes while the segment stays. The undo
             // test below shows the matching pair, a segment pick with its segment, being kept.
             p.cross_section_pick = CrossSectionPick{velbase::profile_target::Road{{1}}};
         },
         [](const PlanState &p) { return !p.cross_section_pick && p.segment; }},
        {"edge pick on a road without edge items",
         [](PlanState &p) {
             p.roads = {1};
             p.cross_section_pick =
                 CrossSectionPick{velbase::profile_target::Road{{1}}, CrossSectionRow::Edge, 0};
         },
         [](const PlanState &p) { return !p.cross_section_pick; }},
    };
    for (const Case &c : cases) {
        PlanState plan;
        c.set(plan);
        validate_selection(plan, doc);
        EXPECT_TRUE(c.check(plan)) << c.name;
    }
}

TEST(PlanSelection, UndoingASelectedRoadDropsItsVertexSegmentAndPick) {
    editor::Editor e;
    auto cmd = velbase::add_polyline_command(e.doc, lane_road(0, {{0, 0}, {10, 0}}));
    // Both the outer result and the command inside it can be empty, and the next statement moves
    // the command out, so the test has to stop here if either is missing.
    ASSERT_TRUE(cmd && *cmd);
    velbase::apply_and_push(e.history, std::move(*cmd), e.doc);
    // The road was added with id 0, so the id for the selection is read from the document, not
    // assumed.
    std::uint64_t id = e.doc.polylines.at(0).id;
    PlanState plan;
    plan.roads = {id};
    plan.vertex = RoadIndex{id, 1};
    plan.segment = RoadIndex{id, 0};
    plan.cross_section_pick = CrossSectionPick{velbase::profile_target::Segment{{id}, 0}};
    // The first check proves that vertex, segment and pick are valid while the road exists.
    // Without it, their absence after the undo could have another cause.
    validate_selection(plan, e.doc);
    ASSERT_TRUE(plan.vertex && plan.segment && plan.cross_section_pick);
    // Undo works on the history and the document and does not touch the plan state, so the stale
    // ids stay in it until validate_selection runs again.
    velbase::undo_edit(e.history, e.doc);
    validate_selection(plan, e.doc);
    EXPECT_TRUE(plan.roads.empty());
    EXPECT_FALSE(plan.vertex || plan.segment || plan.cross_section_pick);
}

TEST(PlanPan, PanToolMiddleButtonOrSpace) {
    struct Case {
        const char *name;
        ui::PlanTool tool;
        int button;
        bool space, dragged;
        bool pans;
        PlanCursor cursor;
    };
    // A pan needs a drag on the plan together with the middle button, or with the primary button
    // while the Pan tool is chosen or Space is held. When nothing pans, the cursor still tells the
    // tool: an open hand for Pan, an arrow for Select.
    const Case cases[] = {
        {"Pan tool, primary drag", ui::PlanTool::Pan, primary_button, false, true, true,
         PlanCursor::Grabbing},
        {"middle drag in any tool", ui::PlanTool::Road, middle_button, false, true, true,
         PlanCursor::Grabbing},
        {"Space turns a primary drag into a pan", ui::PlanTool::Select, primary_button, true, true,
         true, PlanCursor::Grabbing},
        {"primary drag of another tool", ui::PlanTool::Select, primary_button, false, true, false,
         PlanCursor::Arrow},
        {"held but not dragging the plan", ui::PlanTool::Pan, primary_button, false, false, false,
         PlanCursor::OpenHand},
        {"secondary drag", ui::PlanTool::Pan, secondary_button, false, true, false,
         PlanCursor::OpenHand},
    };
    for (const Case &c : cases) {
        PlanState plan;
        plan.scale = 10;
        plan.centre = {5, 5};
        app::InputRecord in = pointer_at(400, 300);
        in.buttons_down[c.button] = true;
        in.motion = {20, -30};
        if (c.space)
            in.keys_held = {app::key::Space};
        PlanNavigation nav = navigate_plan(plan, {area, true, c.dragged}, in, c.tool, c.space, {});
        EXPECT_EQ(nav.panned, c.pans) << c.name;
        EXPECT_EQ(nav.cursor, c.cursor) << c.name;
        // The centre moves against the pointer so that the map follows the hand. At 10 points per
        // metre a motion of (20, -30) is (2, -3) metres, which takes the centre from (5, 5) to (3,
        // 8).
        EXPECT_EQ(plan.centre, (c.pans ? Vec2{3, 8} : Vec2{5, 5})) << c.name;
    }
}

TEST(PlanPanel, FramesOnRequestAndFKeepsTheSelection) {
    app::App a;
    a.editor.doc.polylines = {wide_road(1, {{0, 0}, {100, 0}}, 7)};
    a.plan.frame_request = true;
    a.plan.roads = {1};
    a.plan.clipboard = velbase::Clipboard{};
    paint::RecordingPainter painter;
    app::InputRecord none;
    // The panel state is passed as a temporary, yet its changes are read from a.plan afterwards,
    // so it has to refer to the app's own plan. The pointer is not over the plan here: a framing
    // request does not depend on it.
    plan_panel_frame(app::plan_panel_state(a), {area, false, false}, none, false, painter);
    EXPECT_FALSE(a.plan.frame_request);
    // The road's box is 100 + 7 = 107 m long, which gives about 6.36 points per metre.
    EXPECT_NEAR(a.plan.scale, 0.85 * 800 / 107, 1e-9);

    // A scale of 3 is neither the default 12 nor the framed 6.36, so a reset and a framing would
    // both be noticed.
    a.plan.scale = 3;
    app::InputRecord f = pointer_at(500, 350);
    f.keys = {{app::key::F, app::mods::Ctrl, true, false}};
    plan_panel_frame(app::plan_panel_state(a), {area, false, false}, f, false, painter);
    EXPECT_EQ(a.plan.scale, 3); // outside the plan: nothing
    // The copy differs from `f` in the text focus alone, and the last call passes `f` itself over
    // the plan. The focus is therefore what blocks the key.
    app::InputRecord typed = f;
    typed.text_focus = true;
    plan_panel_frame(app::plan_panel_state(a), {area, true, false}, typed, false, painter);
    EXPECT_EQ(a.plan.scale, 3); // typed into a text field: nothing
    plan_panel_frame(app::plan_panel_state(a), {area, true, false}, f, false, painter);
    EXPECT_NEAR(a.plan.scale, 0.85 * 800 / 107, 1e-9);
    EXPECT_EQ(a.plan.roads, (std::set<std::uint64_t>{1}));
    EXPECT_TRUE(a.plan.clipboard.has_value());
}

TEST(PlanPanel, ModalPaintsButIgnoresWheelFDragsAndClicks) {
    app::App a;
    a.layout.tool = ui::PlanTool::Pan;
    a.editor.doc.polylines = {wide_road(1, {{0, 0}, {100, 0}}, 7)};
    const PlanState before = a.plan;
    // The one record carries several inputs that would each change the view without the modal
    // window: the wheel zooms, F frames the road, and a drag with the Pan tool moves the centre.
    app::InputRecord in = pointer_at(500, 350);
    in.wheel = 3;
    in.keys = {{app::key::F, 0, false, false}};
    in.buttons_down[0] = in.buttons_down[2] = true;
    in.motion = {40, 40};
    in.clicks = {{0, 500, 350, 1}};
    paint::RecordingPainter painter;
    plan_panel_frame(app::plan_panel_state(a), {area, true, true}, in, true, painter);
    EXPECT_EQ(a.plan.centre, before.centre);
    EXPECT_EQ(a.plan.scale, before.scale);
    // Input is ignored but painting is not, so the plan stays visible behind the modal window.
    EXPECT_FALSE(painter.records.empty());

    // a click of the road tool adds a point only without the modal window
    a.layout.tool = ui::PlanTool::Road;
    // A fresh record with nothing but the click goes into both calls below, and only the modal
    // flag differs between them.
    app::InputRecord click = pointer_at(500, 350);
    click.clicks = {{0, 500, 350, 1}};
    plan_panel_frame(app::plan_panel_state(a), {area, true, false}, click, true, painter);
    EXPECT_TRUE(a.plan.road_draft.empty());
    plan_panel_frame(app::plan_panel_state(a), {area, true, false}, click, false, painter);
    EXPECT_EQ(a.plan.road_draft.size(), 1u);
}

TEST(PlanTools, TablesFollowTheToolOrder) {
    EXPECT_STREQ(ui::tool_info(ui::PlanTool::Select).name, "Select");
    EXPECT_STREQ(ui::tool_info(ui::PlanTool::Terrain).name, "Sculpt terrain");
    EXPECT_STREQ(ui::tool_info(ui::PlanTool::Water).name, "Lake or river");
    EXPECT_STREQ(ui::tool_info(ui::PlanTool::Pan).key, "H");
    std::string keys;
    // Casting the index to a tool relies on the tools being numbered from 0 without gaps. Joining
    // their keys in that order catches a swapped, missing or added table row with a single
    // comparison.
    for (std::size_t i = 0; i < ui::tool_count; ++i)
        keys += ui::tool_info(ui::PlanTool(i)).key;
    EXPECT_EQ(keys, "VPBETSWH");
    EXPECT_STREQ(ui::tool_info(ui::PlanTool::Pan).hover,
                 "Drag to move the view. (The middle mouse button does this in any tool.)");
}

TEST(PlanTooltips, JunctionPointsBeforeStripOverlapsWithinNinePoints) {
    intersections::Intersections x;
    x.junction_points.resize(2);
    x.junction_points[0].point = {10, 0};
    x.junction_points[1].point = {0, 0};
    // At one point per metre the overlaps appear at (500, 350.5) and (500, 370), and the junction
    // points above at (510, 350) and (500, 350).
    x.strip_overlaps = {{{0, 0.5}, 1, 2, 3.0}, {{0, 20}, 3, 4, 2.0}};
    const PlanTransform t{area, {0, 0}, 1}; // world (0, 0) at (500, 350)
    struct Case {
        const char *name;
        paint::Pt pointer;
        PlanTooltipTarget want;
    };
    // The limit of 9 points is inclusive, and junction points win even over a nearer overlap: at
    // (500, 359) junction point 1 is 9 points away and overlap 0 only 8.5, yet the junction point
    // is chosen. At (505, 350) both junction points are 5 away and the earlier one wins. At (500,
    // 375) the nearest junction point is 25 away, so overlap 1, 5 away, is taken.
    const Case cases[] = {
        {"junction point at 9 points", {500, 359}, {1, std::nullopt}},
        {"the first in list order", {505, 350}, {0, std::nullopt}},
        {"an overlap when no junction is near", {500, 375}, {std::nullopt, 1}},
        {"nothing near", {560, 340}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plan_tooltip_target(x, t, c.pointer), c.want) << c.name;
}
