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
    // Two storeys but only one floor plan, so storey 1 serves as the case of a storey without a
    // plan.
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
    // Sorted so that the expected areas do not depend on the order in which the rooms are found.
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
    // A wall takes up a band 0.15 wide. Closing the short arm at y = 6, it leaves 6 x 3.925 =
    // 23.55 above; below, its band bites 6.075 x 0.075 out of the 72, leaving 71.54. The stub's
    // band ends at x = 5.9, and the gap of 0.1 keeps everything one room. The closet is dropped
    // altogether: its area is missing from the remaining room and it is not listed itself.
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
        // A fresh building for each case, so walls and voids do not carry over from the one
        // before.
        Building b = l_shape();
        b.floors[0].walls = c.walls;
        b.floors[0].voids = c.voids;
        std::vector<double> got = areas(room_polygons(b, 0));
        // The lengths have to agree before the loop below may index both lists.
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
        // In a concave room the middle of the bounding box can fall outside the polygon, so lying
        // inside is checked on its own.
        EXPECT_TRUE(shape_contains(r.polygon, r.label));
    }
    // a square room: the grid point nearest the centre, first in row order
    Building sq;
    sq.points = rect(0, 0, 4, 4);
    sq.floors.resize(1);
    std::vector<Room> rooms = room_polygons(sq, 0);
    ASSERT_EQ(rooms.size(), 1u);
    // The grid step is 4 / 40 = 0.1 with the first point at 0.05, so the centre 2 falls between
    // 1.95 and 2.05. Four points are equally far from the walls, and the first in row order has
    // the lower value on both axes.
    EXPECT_NEAR(rooms[0].label.x, 1.95, 1e-9);
    EXPECT_NEAR(rooms[0].label.y, 1.95, 1e-9);
}

// Every grid point of the room's box, 40 steps along its longer side (at least 0.1 m): the first
// in row order of those inside that lie farthest from the edges.
Vec2 farthest_grid_point(const Shape &shape) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Ring &ring : shape) {
        for (Vec2 p : ring) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    // The whole L is 12 m long, which gives a step of 0.3. A room shorter than 4 m keeps 0.1 and
    // so gets fewer than 40 steps. The points sit in the middle of the grid cells, half a step in
    // from the box.
    const double step = std::max(std::max(x1 - x0, y1 - y0) / 40, 0.1), half = step / 2;
    // The middle of the box remains the answer when no grid point lies inside the shape.
    Vec2 best{(x0 + x1) / 2, (y0 + y1) / 2};
    // Below any real distance, so the first point inside is taken even if it lies on an edge.
    double best_dist = -1;
    for (double j = 0; y0 + half + j * step < y1; ++j) {
        for (double i = 0; x0 + half + i * step < x1; ++i) {
            // Each coordinate is computed from its index and not by adding up steps, which would
            // gather rounding errors. The test compares labels exactly, so the order of these
            // operations matters.
            const Vec2 p{x0 + half + i * step, y0 + half + j * step};
            if (!shape_contains(shape, p)) {
                continue;
            }
            double d = INFINITY;
            for (const Ring &ring : shape) {
                for (std::size_t k = 0; k < ring.size(); ++k) {
                    // The distance runs over the edges of every ring, so holes push the label away
                    // just as the outer walls do. The modulo closes each ring from its last corner
                    // to its first.
                    d = std::min(
                        d, project_onto_segment(p, ring[k], ring[(k + 1) % ring.size()]).dist);
                }
            }
            // Strictly greater, so of equally distant points the first in row order stays.
            if (d > best_dist) {
                best_dist = d;
                best = p;
            }
        }
    }
    return best;
}

TEST(RoomsPolygons, LabelIsTheFirstFarthestGridPointWhateverTheRoomsShape) {
    struct Case {
        const char *name;
        std::vector<InteriorWall> walls;
        std::vector<Ring> voids;
    };
    const Case cases[] = {
        {"one room of an L", {}, {}},
        {"closet stubs", {{{3.5, 0}, {3.5, 1.2}, {}}, {{1.5, 10}, {1.5, 8.8}, {}}}, {}},
        {"two rooms and a slanted wall", {{{0, 6}, {6, 6}, {}}, {{7, 0}, {11, 5.5}, {}}}, {}},
        {"a hole in the floor", {{{6, 0}, {6, 6}, {}}}, {rect(2, 2, 4, 3.5), rect(8, 1, 10, 2)}},
        {"far from the origin", {{{3, 0}, {3, 4}, {}}}, {}}};
    for (const Case &c : cases) {
        Building b = l_shape();
        // This case moves the outline and the walls by the same offset, so the room keeps its
        // shape and only the size of the coordinates changes.
        if (std::string(c.name) == "far from the origin") {
            for (Vec2 &p : b.points) {
                p = p + Vec2{81234.5, -40211.25};
            }
            for (const InteriorWall &w : c.walls) {
                b.floors[0].walls.push_back(
                    {w.a + Vec2{81234.5, -40211.25}, w.b + Vec2{81234.5, -40211.25}, {}});
            }
        } else {
            b.floors[0].walls = c.walls;
        }
        // Voids are not moved along, so the far case has to be listed without any.
        b.floors[0].voids = c.voids;
        const std::vector<Room> rooms = room_polygons(b, 0);
        ASSERT_FALSE(rooms.empty()) << c.name;
        for (const Room &r : rooms) {
            // An exact comparison: a quicker search has to find the very same grid point, ties
            // included, and not merely one just as good.
            EXPECT_EQ(r.label, farthest_grid_point(r.polygon)) << c.name;
        }
    }
}

TEST(RoomsFinishes, PatchesPerKindWithStairsCutOut) {
    Building b = l_shape();
    b.floors.resize(2);
    b.floors[0].walls.push_back({{0, 6}, {6, 6}, {}});
    // a straight stair of 16 steps, 4.48 x 1, in the long arm
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    // The storey climbs 3 m, which takes 17 risers and so 16 steps of 0.28, 4.48 m in all.
    b.floors[0].stairs.push_back(stair);
    b.floors[1].stairs.clear();
    RoomInfo wood{{3, 3}, "hall", FloorFinish::Wood, {}};
    RoomInfo carpet{{3, 8}, "den", FloorFinish::Carpet, {}};
    // Lies in the same upper room as the carpet and comes before it in the list used below. A
    // plain finish makes no patch and does not claim the room, so the carpet still gets it.
    RoomInfo plain{{3, 8.5}, "", FloorFinish::Plain, {}};
    RoomInfo second{{4, 4}, "same room", FloorFinish::Tile, {}}; // its room is taken

    b.floors[0].rooms = {plain};
    EXPECT_TRUE(room_floor_finishes(b, 0).empty());

    b.floors[0].rooms = {wood, plain, carpet, second};
    std::vector<FinishPatch> patches = room_floor_finishes(b, 0);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].kind, SurfaceKind::Parquet);
    // The long arm below the wall, 71.54, less the 4.48 m2 under the stair that stands in it.
    EXPECT_NEAR(net_area(patches[0].shapes), 72 - 6.075 * 0.075 - 4.48, 1e-6);
    EXPECT_EQ(patches[1].kind, SurfaceKind::Fabric);
    EXPECT_NEAR(net_area(patches[1].shapes), 6 * 3.925, 1e-6);

    // upstairs, the hole of the stair below is cut out of the finish
    b.floors[1].rooms = {{{10, 3}, "", FloorFinish::Tile, {}}};
    patches = room_floor_finishes(b, 1);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].kind, SurfaceKind::Tile);
    EXPECT_NEAR(net_area(patches[0].shapes), 96 - net_area(stair_hole(stair, 3)), 1e-6);
    // With a rise of 3 / 17 = 0.176, the fifth step at 0.88 leaves 2.12 m of head room and the
    // sixth, at 1.06, only 1.94. The first five steps, 5 x 0.28 = 1.4, therefore stay covered by
    // the floor above.
    EXPECT_NEAR(net_area(stair_hole(stair, 3)), 4.48 - 1.4, 1e-6);
    // A storey index beyond the plans gives an empty list.
    EXPECT_TRUE(room_floor_finishes(b, 7).empty());
}

} // namespace
} // namespace velbase::geom
