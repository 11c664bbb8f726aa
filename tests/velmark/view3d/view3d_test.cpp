// The orbit camera's rules, the camera override and the ground grid's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velbase/document/terrain.h"
#include "velmark/view3d/view3d.h"

namespace {

namespace view3d = velmark::view3d;
namespace key = velmark::app::key;
using velbase::MapDoc;
using velbase::Vec2;
using velmark::app::InputRecord;
using view3d::Orbit;

// A road without a cross-section, so its extents are its points' box.
MapDoc road_map(std::vector<Vec2> points) {
    // A single polyline with id 1; the framing tests use it as the whole document.
    MapDoc doc;
    velbase::Polyline p;
    p.id = 1;
    p.points = std::move(points);
    doc.polylines.push_back(p);
    return doc;
}

// The window of the editor with its 3D view on the right half.
view3d::ViewFrame window_frame(double seconds = 0) {
    // The viewport reads left, top, width, height, so x from 640 up to 1280 is the 3D view.
    // Pointer x 900 is over it and 100 is over the plan.
    return {1280, 800, view3d::Viewport{640, 0, 640, 800}, seconds};
}

InputRecord pointer_at(double x, double y) {
    InputRecord in;
    in.pointer = {x, y};
    return in;
}

TEST(OrbitFraming, DistanceFollowsTheRoadsAndTheViewportShape) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::optional<view3d::Viewport> viewport;
        float distance;
        view3d::Vec3 target;
    };
    // For a square view the distances come to 1.50888 times the longer side of the box: 100 gives
    // 150.888 and 600 gives 905.330. A view half as wide as high doubles that, a wider one changes
    // nothing. The results are then held between 20 and 3000, so 4 metres (about 6) and 5000
    // metres (about 7544) hit the clamps. The target is the middle of the box, with the map's y as
    // z.
    const Case cases[] = {
        {"short road clamps to 20",
         {{0, 0}, {4, 0}},
         view3d::Viewport{0, 0, 800, 800},
         20,
         {2, 0, 0}},
        {"square view",
         {{0, 0}, {100, 40}},
         view3d::Viewport{0, 0, 800, 800},
         150.888f,
         {50, 0, 20}},
        {"wide view keeps the vertical angle",
         {{0, 0}, {100, 40}},
         view3d::Viewport{0, 0, 1600, 800},
         150.888f,
         {50, 0, 20}},
        {"tall view twice as far",
         {{0, 0}, {100, 40}},
         view3d::Viewport{0, 0, 400, 800},
         301.777f,
         {50, 0, 20}},
        {"no viewport", {{-10, -300}, {10, 300}}, std::nullopt, 905.330f, {0, 0, 0}},
        {"huge road clamps to 3000",
         {{0, 0}, {0, 5000}},
         view3d::Viewport{0, 0, 800, 800},
         3000,
         {0, 0, 2500}},
    };
    for (const Case &c : cases) {
        Orbit o;
        // Angles other than the start values, so that the checks below show that framing leaves
        // the user's view direction alone.
        o.yaw = 0.3f;
        o.pitch = 1.1f;
        view3d::frame_camera(o, road_map(c.points), c.viewport, false, std::nullopt);
        EXPECT_NEAR(o.distance, c.distance, 0.01) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(o.target[i], c.target[i]) << c.name;
        EXPECT_FLOAT_EQ(o.yaw, 0.3f) << c.name;
        EXPECT_FLOAT_EQ(o.pitch, 1.1f) << c.name;
        EXPECT_TRUE(o.framed) << c.name;
    }
}

TEST(OrbitFraming, FramesOncePerDocumentAndFRefreshesOrResets) {
    MapDoc roads = road_map({{0, 0}, {100, 40}});
    InputRecord f_over_view = pointer_at(900, 400), f_over_plan = pointer_at(100, 400);
    f_over_view.keys.push_back({key::F});
    f_over_plan.keys.push_back({key::F});

    Orbit o;
    // The first call frames without any key, because a new orbit is not framed yet.
    view3d::orbit_camera(o, InputRecord{}, window_frame(), roads, std::nullopt);
    EXPECT_TRUE(o.framed);
    // A distance that framing would not give, so another framing can't go unnoticed.
    o.distance = 77;
    view3d::orbit_camera(o, f_over_plan, window_frame(), roads, std::nullopt);
    EXPECT_FLOAT_EQ(o.distance, 77) << "F over the plan view does nothing";
    view3d::orbit_camera(o, f_over_view, window_frame(), roads, std::nullopt);
    // The view is 640 x 800, an aspect of 0.8, and 150.888 / 0.8 = 188.610.
    EXPECT_NEAR(o.distance, 188.610f, 0.01) << "F over the view frames again";

    // Without roads: the framing re-arms, and F returns to the start values.
    Orbit moved;
    // Values away from the start, so that both keeping them and resetting them can be seen.
    moved.target = {5, 6, 7};
    moved.yaw = 2;
    moved.distance = 300;
    moved.framed = true;
    MapDoc no_roads;
    // Raised terrain alone doesn't count as something to frame; the map still has no roads.
    velbase::set_terrain_sample(no_roads.terrain, 3, 3, 250);
    // Clearing `framed` lets the first road drawn later be framed, while the camera itself is not
    // touched.
    view3d::orbit_camera(moved, f_over_plan, window_frame(), no_roads, std::nullopt);
    EXPECT_FALSE(moved.framed);
    EXPECT_FLOAT_EQ(moved.distance, 300) << "the view stays where the user left it";
    view3d::orbit_camera(moved, f_over_view, window_frame(), no_roads, std::nullopt);
    // A fresh orbit supplies the start values, so the test follows them if they change.
    Orbit start;
    EXPECT_EQ(moved.target, start.target);
    EXPECT_FLOAT_EQ(moved.yaw, start.yaw);
    EXPECT_FLOAT_EQ(moved.pitch, start.pitch);
    EXPECT_FLOAT_EQ(moved.distance, start.distance);
}

TEST(CameraOverride, AppliedAfterFramingOnlyWhenItIsWholeAndSound) {
    struct Case {
        const char *text;
        bool applies;
        float yaw, pitch, distance, target_y;
    };
    // The numbers are yaw, pitch, distance and, if given, the target's height. Pieces that aren't
    // numbers are skipped and those past the fourth are ignored. Fewer than three numbers, a value
    // that is not finite as a float (1e50 overflows) or a distance not above zero rejects the
    // whole text, even if the other numbers are good.
    const Case cases[] = {
        {"0.5, 1.0, 120", true, 0.5f, 1.0f, 120, 0},
        {"0.5,x,1.0,120", true, 0.5f, 1.0f, 120, 0},
        {" +0.5 ,1e0, 1.2e2 ", true, 0.5f, 1.0f, 120, 0},
        {"0,3,10", true, 0, 3, 10, 0},
        {"0.5,1.0,120,7,99", true, 0.5f, 1.0f, 120, 7},
        {"0.5,1.0", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"nan,0,10", false, 0, 0, 0, 0},
        {"0.5,1.0,120,inf", false, 0, 0, 0, 0},
        {"1e50,0.5,1.0", false, 0, 0, 0, 0},
        {"0.5,1.0,0", false, 0, 0, 0, 0},
        {"0.5,1.0,-5", false, 0, 0, 0, 0},
    };
    MapDoc roads = road_map({{0, 0}, {100, 40}});
    for (const Case &c : cases) {
        Orbit o;
        view3d::frame_camera(o, roads, view3d::Viewport{0, 0, 800, 800}, false,
                             std::string(c.text));
        EXPECT_TRUE(o.framed) << c.text;
        // A refused text must leave no trace: the angles are the start values and the distance is
        // the framed one for this square view.
        if (!c.applies) {
            EXPECT_FLOAT_EQ(o.yaw, 0.8f) << c.text;
            EXPECT_FLOAT_EQ(o.pitch, 0.7f) << c.text;
            EXPECT_NEAR(o.distance, 150.888f, 0.01) << c.text;
            EXPECT_FLOAT_EQ(o.target[1], 0) << c.text;
            continue;
        }
        EXPECT_FLOAT_EQ(o.yaw, c.yaw) << c.text;
        EXPECT_FLOAT_EQ(o.pitch, c.pitch) << c.text;
        EXPECT_FLOAT_EQ(o.distance, c.distance) << c.text;
        EXPECT_FLOAT_EQ(o.target[1], c.target_y) << c.text;
        // The override changes the height of the target at most, so x is still the middle of the
        // road from the framing before it.
        EXPECT_FLOAT_EQ(o.target[0], 50) << c.text;
    }

    // The override is never read for a map without roads.
    Orbit empty;
    view3d::frame_camera(empty, MapDoc{}, std::nullopt, false, std::string("0.5,1.0,120"));
    // 45 is the start distance: with nothing to frame, a valid text changes nothing either.
    EXPECT_FLOAT_EQ(empty.distance, 45);

    // A pitch taken as it is stays until the next drag clamps it.
    Orbit steep;
    // The numbers are set without the pitch limit, so 3 stays in the orbit for now.
    view3d::apply_camera_numbers(steep, {0, 3, 10});
    InputRecord drag = pointer_at(900, 400);
    drag.buttons_pressed[view3d::right_button] = drag.buttons_down[view3d::right_button] = true;
    // Neither motion nor time is passed in, so the change comes from the clamp alone: a drag
    // brings the pitch back to 1.52 even when the mouse stands still.
    view3d::drag_camera(steep, drag, true, 0, velbase::Terrain{});
    EXPECT_FLOAT_EQ(steep.pitch, 1.52f);
}

TEST(OrbitDrag, TurnsAndFliesOnlyDuringARightButtonDragBegunOverTheView) {
    struct Case {
        const char *name;
        // `pressed` means that the button went down in this frame and `held` that it is down now.
        // Only a press over the view starts a drag; once begun, it goes on outside the view for as
        // long as the button is held.
        bool pressed, held, hovered, was_dragging;
        std::pair<double, double> motion;
        std::vector<int> keys;
        float distance;
        bool dragging;
        float yaw, pitch;
        view3d::Vec3 target; // after one second
    };
    // Turning takes 0.006 radians per unit of motion: 100 gives yaw -0.6, and -50 takes the pitch
    // from 0.7 to 0.4. Flying covers a quarter of the distance per second, 45 giving 11.25, but at
    // least 4. Shift triples it, so at distance 2 the diagonal covers 12 metres, or 8.485 along
    // each axis. W, A, S and D keep the target's height despite the tilted view.
    const Case cases[] = {
        {"W without the right button",
         false,
         false,
         true,
         false,
         {0, 0},
         {key::W},
         45,
         false,
         0,
         0.7f,
         {0, 0, 0}},
        {"press outside the view",
         true,
         true,
         false,
         false,
         {10, 0},
         {key::W},
         45,
         false,
         0,
         0.7f,
         {0, 0, 0}},
        {"turn by the motion",
         true,
         true,
         true,
         false,
         {100, -50},
         {},
         45,
         true,
         -0.6f,
         0.4f,
         {0, 0, 0}},
        {"pitch clamps low",
         false,
         true,
         false,
         true,
         {0, -1000},
         {},
         45,
         true,
         0,
         0.05f,
         {0, 0, 0}},
        {"forward looks toward -z at yaw 0",
         false,
         true,
         false,
         true,
         {0, 0},
         {key::W},
         45,
         true,
         0,
         0.7f,
         {0, 0, -11.25f}},
        {"slow speed is at least 4",
         false,
         true,
         false,
         true,
         {0, 0},
         {key::D},
         2,
         true,
         0,
         0.7f,
         {4, 0, 0}},
        {"diagonal is normalised, shift triples",
         false,
         true,
         false,
         true,
         {0, 0},
         {key::S, key::A, key::LeftShift},
         2,
         true,
         0,
         0.7f,
         {-8.485281f, 0, 8.485281f}},
        {"Q sinks but not below the ground",
         false,
         true,
         false,
         true,
         {0, 0},
         {key::Q},
         45,
         true,
         0,
         0.7f,
         {0, 0, 0}},
        {"E rises",
         false,
         true,
         false,
         true,
         {0, 0},
         {key::E, key::RightShift},
         45,
         true,
         0,
         0.7f,
         {0, 33.75f, 0}},
        {"release ends the drag",
         false,
         false,
         true,
         true,
         {100, 0},
         {key::W},
         45,
         false,
         0,
         0.7f,
         {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Orbit o;
        // With yaw 0 the flying directions fall on the axes: forward is -z and right is +x.
        o.yaw = 0;
        o.distance = c.distance;
        o.dragging = c.was_dragging;
        InputRecord in;
        in.buttons_pressed[view3d::right_button] = c.pressed;
        in.buttons_down[view3d::right_button] = c.held;
        in.motion = c.motion;
        in.keys_held = c.keys;
        // One second passes, so the target's shift equals the speed; the flat terrain is the floor
        // that stops Q at height 0.
        view3d::drag_camera(o, in, c.hovered, 1.0, velbase::Terrain{});
        // On release the drag ends before the input is used, so the motion and the key of that
        // same frame have no effect.
        EXPECT_EQ(o.dragging, c.dragging) << c.name;
        EXPECT_NEAR(o.yaw, c.yaw, 1e-6) << c.name;
        EXPECT_NEAR(o.pitch, c.pitch, 1e-6) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(o.target[i], c.target[i], 1e-4) << c.name << " axis " << i;
    }
}

TEST(OrbitZoom, WheelScalesTheDistanceWithinItsClamps) {
    struct Case {
        const char *name;
        double wheel;
        bool pixels, hovered;
        float start, distance;
    };
    // One line scales the distance by exp(-0.12), taking 45 to about 39.9, and 30 pixels count as
    // one line. Scaling by a factor keeps the steps even near and far; the result is held between
    // 2 and 3000.
    const Case cases[] = {
        {"one line forward", 1, false, true, 45, 45 * std::exp(-0.12f)},
        {"pixels step finer", -30, true, true, 45, 45 * std::exp(0.12f)},
        {"not over the view", 5, false, false, 45, 45},
        {"near clamp", 100, false, true, 45, 2},
        {"far clamp", -100, false, true, 45, 3000},
    };
    for (const Case &c : cases) {
        Orbit o;
        o.distance = c.start;
        InputRecord in;
        in.wheel = c.wheel;
        in.wheel_in_pixels = c.pixels;
        view3d::zoom_camera(o, in, c.hovered);
        EXPECT_NEAR(o.distance, c.distance, 1e-3) << c.name;
    }
}

TEST(OrbitHover, OnlyTheViewportRectangleCounts) {
    struct Case {
        const char *name;
        std::optional<std::pair<double, double>> pointer;
        bool viewport, over;
    };
    // The left and top edges belong to the view and the right edge doesn't, so a pointer on a
    // shared border is over one view at most. Half a pixel to the left, at 639.5, is already the
    // plan.
    const Case cases[] = {
        {"inside", std::pair{640.0, 0.0}, true, true},
        {"right edge is outside", std::pair{1280.0, 10.0}, true, false},
        {"over the plan view", std::pair{639.5, 10.0}, true, false},
        {"no pointer", std::nullopt, true, false},
        {"no viewport", std::pair{900.0, 400.0}, false, false},
    };
    for (const Case &c : cases) {
        InputRecord in;
        in.pointer = c.pointer;
        view3d::ViewFrame f = window_frame();
        if (!c.viewport)
            f.viewport.reset();
        EXPECT_EQ(view3d::pointer_over_view(in, f), c.over) << c.name;
    }
}

TEST(OrbitPlacement, EyeFollowsTheAnglesAndStaysAboveTheGround) {
    // The angles are zeroed so that the eye's place can be read off: straight along z at the
    // orbit's distance.
    Orbit o;
    o.yaw = 0;
    o.pitch = 0;
    o.distance = 10;
    velbase::Terrain flat;
    view3d::CameraPose pose = view3d::place_camera(o, flat);
    EXPECT_NEAR(pose.eye[0], 0, 1e-6);
    // At pitch 0 the eye would lie at height 0, on the ground itself, and the clearance of 1.5
    // metres lifts it.
    EXPECT_NEAR(pose.eye[1], 1.5, 1e-6) << "level with the target, lifted off flat ground";
    EXPECT_NEAR(pose.eye[2], 10, 1e-6) << "yaw 0 puts the eye on the +z side";

    // A hill behind the target: the eye rises 1.5 m above it and the orbit is left alone.
    velbase::Terrain hill;
    // Samples are in centimetres, so 800 is a hill of 8 metres, wide enough to lie under the eye
    // at z 10. The clearance then gives 8 + 1.5 = 9.5.
    for (int col = -2; col <= 2; ++col)
        for (int row = 3; row <= 7; ++row)
            velbase::set_terrain_sample(hill, col, row, 800);
    pose = view3d::place_camera(o, hill);
    EXPECT_NEAR(pose.eye[1], 9.5, 1e-5);
    EXPECT_FLOAT_EQ(o.distance, 10);
    // Only the eye is lifted; the pose still looks at the orbit's own target.
    EXPECT_EQ(pose.target, o.target);
}

// A far map's camera stands about the scene's origin, as its meshes do: the pose about the
// origin is the near pose, to the centimetre, however far the map lies.
TEST(OrbitPlacement, AboutAFarOriginTheCameraKeepsItsCentimetres) {
    Orbit near;
    near.yaw = 0.3f;
    near.pitch = 0.4f;
    near.distance = 25;
    near.target = {5.25f, 1, -7.5f};
    const velbase::Vec2 origin{500736, 4999680};
    Orbit far = near;
    // The sums are made in double and then stored as float. Near 5 million a float moves in steps
    // of 0.5, and -7.5 + 4999680 falls on such a step, so the target itself loses nothing.
    far.target = {float(5.25 + origin.x), 1, float(-7.5 + origin.y)};
    velbase::Terrain flat;
    const view3d::CameraPose a = view3d::place_camera(near, flat);
    // The origin has to come off the target before the eye's offset is added. Added at full map
    // coordinates, the offset would be rounded to half metres along z, far outside the centimetre
    // allowed below.
    const view3d::CameraPose b = view3d::place_camera(far, flat, origin);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.eye[k], a.eye[k], 0.01) << k;
        EXPECT_NEAR(b.target[k], a.target[k], 0.01) << k;
    }
}

TEST(GroundGrid, LinesStopAtCutOutlinesAndVanishOverRaisedTerrain) {
    using velbase::Shape;
    // A rectangle from x0 to x1 that reaches five metres to either side of the line at z 0, so the
    // line crosses it fully.
    auto band = [](double x0, double x1) { return Shape{{{x0, -5}, {x1, -5}, {x1, 5}, {x0, 5}}}; };
    struct Case {
        const char *name;
        velbase::geom::ShapeList outlines;
        std::vector<std::pair<float, float>> pieces; // x ranges drawn on the line z = 0
    };
    // What is left of the line is listed from left to right. In the hole case the second ring cuts
    // an opening into the first, so the line is drawn again from 15 to 25, inside the outline.
    const Case cases[] = {
        {"no outline", {}, {{-50, 50}}},
        {"outline from 10.3 to 20.7", {band(10.3, 20.7)}, {{-50, 10}, {21, 50}}},
        {"outline from 10.7 to 20.3", {band(10.7, 20.3)}, {{-50, 11}, {21, 50}}},
        {"a hole keeps its middle",
         {Shape{{{10, -5}, {30, -5}, {30, 5}, {10, 5}}, {{15, -2}, {15, 2}, {25, 2}, {25, -2}}}},
         {{-50, 10}, {15, 25}, {30, 50}}},
    };
    for (const Case &c : cases) {
        std::vector<view3d::GridLine> out;
        view3d::grid_line_segments(out, {-50, 0, 0}, {50, 0, 0}, {1, 0, 0}, c.outlines);
        // The count is asserted first because the loop uses one index for both lists.
        ASSERT_EQ(out.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].a[0], c.pieces[i].first, 1e-4) << c.name;
            EXPECT_NEAR(out[i].b[0], c.pieces[i].second, 1e-4) << c.name;
            EXPECT_EQ(out[i].a[2], 0) << c.name;
            EXPECT_EQ(out[i].colour, (view3d::Vec3{1, 0, 0})) << c.name;
        }
    }

    // There are 101 positions from -50 to 50 and two lines at each, so 202 in all.
    std::vector<view3d::GridLine> grid = view3d::ground_grid_lines({});
    ASSERT_EQ(grid.size(), 202u);
    struct Line {
        std::size_t index;
        view3d::Vec3 a, b, colour;
    };
    // Lines come in pairs for each position, first the one with fixed x, then the one with fixed
    // z. Position p starts at index 2 * (p + 50), so 0 is at 100 and 101. Three colours appear:
    // one for the axes through the middle, one for the border and one for the line at -49.
    const Line lines[] = {
        {0, {-50, 0, -50}, {-50, 0, 50}, {0.30f, 0.34f, 0.42f}},
        {1, {-50, 0, -50}, {50, 0, -50}, {0.30f, 0.34f, 0.42f}},
        {2, {-49, 0, -50}, {-49, 0, 50}, {0.16f, 0.18f, 0.23f}},
        {100, {0, 0, -50}, {0, 0, 50}, {0.55f, 0.60f, 0.70f}},
        {101, {-50, 0, 0}, {50, 0, 0}, {0.55f, 0.60f, 0.70f}},
        {201, {-50, 0, 50}, {50, 0, 50}, {0.30f, 0.34f, 0.42f}},
    };
    for (const Line &l : lines) {
        EXPECT_EQ(grid[l.index].a, l.a) << l.index;
        EXPECT_EQ(grid[l.index].b, l.b) << l.index;
        EXPECT_EQ(grid[l.index].colour, l.colour) << l.index;
    }

    // The grid is drawn whole or not at all. A single sample of 1 centimetre empties it.
    velbase::Terrain terrain;
    EXPECT_EQ(view3d::draw_ground_grid(terrain, grid).size(), 202u);
    velbase::set_terrain_sample(terrain, 400, -90, 1);
    EXPECT_TRUE(view3d::draw_ground_grid(terrain, grid).empty());
    // A sample set back to 0 counts as flat again, so the decision rests on the heights and not on
    // whether the terrain was ever edited.
    velbase::set_terrain_sample(terrain, 400, -90, 0);
    EXPECT_EQ(view3d::draw_ground_grid(terrain, grid).size(), 202u);
}

} // namespace
