// Rooms cut out by interior walls, their label points, and floor finish patches.
#include "velbase/generate/buildings/rooms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/stairs.h"

namespace velbase::geom {
namespace {

// An L: 12 x 6 along the bottom, 6 x 4 on top of its west half (96 m2).
Building l_shape() {
    Building b;
    b.points = {{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}};
    b.stories = 2;
    b.ground_height = 3;
    b.storey_height = 3;
    b.floors.resize(1);
    return b;
}

std::vector<double> areas(const std::vector<Room> &rooms) {
    std::vector<double> out;
    for (const Room &r : rooms) {
        out.push_back(r.area);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RoomsPolygons, WallsDivideTheFloor) {
    struct Case {
        const char *name;
        std::vector<InteriorWall> walls;
        std::vector<Ring> voids;
        std::vector<double> areas; // ascending
    };
    const Case cases[] = {
        {"no walls: one room", {}, {}, {96}},
        // across the short arm at x = 3 from y = 6 to 10: the band reaches 0.075 past both ends
        {"a wall across the short arm", {{{3, 6}, {3, 10}, {}}}, {}, {96 - 0.15 * 4.075}},
        {"a wall closing the short arm",
         {{{0, 6}, {6, 6}, {}}},
         {},
         {6 * (4 - 0.075), 72 - 6.075 * 0.075}},
        {"a stub 0.1 m short of the outline", {{{0, 6}, {5.825, 6}, {}}}, {}, {96 - 5.9 * 0.15}},
        // a 1 x 0.5 closet in the corner: not a room
        {"a closet of 0.5 m2",
         {{{1.075, 0}, {1.075, 0.575}, {}}, {{0, 0.575}, {1.075, 0.575}, {}}},
         {},
         {96 - 0.5 - 0.15 * 0.65 - 1.075 * 0.15 + 0.15 * 0.075}},
        {"a zero-length wall is no wall", {{{3, 3}, {3, 3}, {}}}, {}, {96}},
        {"a void is no room", {}, {rect(8, 1, 10, 3)}, {92}},
    };
    for (const Case &c : cases) {
        Building b = l_shape();
        b.floors[0].walls = c.walls;
        b.floors[0].voids = c.voids;
        std::vector<double> got = areas(room_polygons(b, 0));
        ASSERT_EQ(got.size(), c.areas.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.areas[i], 1e-6) << c.name;
        }
    }
    Building b = l_shape();
    EXPECT_TRUE(room_polygons(b, 1).empty()); // no plan
    b.points = rect(0, 0, 0.5, 0.5);
    EXPECT_TRUE(room_polygons(b, 0).empty()); // no outline
}

TEST(RoomsPolygons, LabelPointLiesDeepInside) {
    Building b = l_shape();
    b.floors[0].walls.push_back({{0, 6}, {6, 6}, {}});
    for (const Room &r : room_polygons(b, 0)) {
        EXPECT_TRUE(shape_contains(r.polygon, r.label));
    }
    // a square room: the grid point nearest the centre, first in row order
    Building sq;
    sq.points = rect(0, 0, 4, 4);
    sq.floors.resize(1);
    std::vector<Room> rooms = room_polygons(sq, 0);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_NEAR(rooms[0].label.x, 1.95, 1e-9);
    EXPECT_NEAR(rooms[0].label.y, 1.95, 1e-9);
}

TEST(RoomsFinishes, PatchesPerKindWithStairsCutOut) {
    Building b = l_shape();
    b.floors.resize(2);
    b.floors[0].walls.push_back({{0, 6}, {6, 6}, {}});
    // a straight stair of 16 steps, 4.48 x 1, in the long arm
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    b.floors[0].stairs.push_back(stair);
    b.floors[1].stairs.clear();
    RoomInfo wood{{3, 3}, "hall", FloorFinish::Wood, {}};
    RoomInfo carpet{{3, 8}, "den", FloorFinish::Carpet, {}};
    RoomInfo plain{{3, 8.5}, "", FloorFinish::Plain, {}};
    RoomInfo second{{4, 4}, "same room", FloorFinish::Tile, {}}; // its room is taken

    b.floors[0].rooms = {plain};
    EXPECT_TRUE(room_floor_finishes(b, 0).empty());

    b.floors[0].rooms = {wood, plain, carpet, second};
    std::vector<FinishPatch> patches = room_floor_finishes(b, 0);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].kind, SurfaceKind::Parquet);
    EXPECT_NEAR(net_area(patches[0].shapes), 72 - 6.075 * 0.075 - 4.48, 1e-6);
    EXPECT_EQ(patches[1].kind, SurfaceKind::Fabric);
    EXPECT_NEAR(net_area(patches[1].shapes), 6 * 3.925, 1e-6);

    // upstairs, the hole of the stair below is cut out of the finish
    b.floors[1].rooms = {{{10, 3}, "", FloorFinish::Tile, {}}};
    patches = room_floor_finishes(b, 1);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].kind, SurfaceKind::Tile);
    EXPECT_NEAR(net_area(patches[0].shapes), 96 - net_area(stair_hole(stair, 3)), 1e-6);
    EXPECT_NEAR(net_area(stair_hole(stair, 3)), 4.48 - 1.4, 1e-6);
    EXPECT_TRUE(room_floor_finishes(b, 7).empty());
}

} // namespace
} // namespace velbase::geom
