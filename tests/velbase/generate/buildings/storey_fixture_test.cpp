// One small building worked out by hand across the storey operations, and a table of bad
// buildings that every operation must refuse or answer emptily, without NaN.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/furniture.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/generate/buildings/voids.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An L of 96 m2 (12 x 6 with 6 x 4 on its west half), three storeys of 3 m, and on the ground
// floor a straight stair at (1, 1) climbing east, two round columns, and a wall closing the
// short arm off as a room of its own.
struct LBuilding {
    Building b;
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    Column east{{9, 3}, ColumnShape::Round, 0.4, 0, std::nullopt};
    Column north{{3, 8}, ColumnShape::Round, 0.4, 0, std::nullopt};

    LBuilding() {
        b.points = {{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}};
        b.stories = 3;
        b.ground_height = 3;
        b.storey_height = 3;
        ensure_floor_plans(b);
        b.floors[0].walls.push_back({{0, 6}, {6, 6}, {}});
        b.floors[0].rooms = {{{3, 3}, "hall", FloorFinish::Wood, {}},
                             {{3, 8}, "study", FloorFinish::Carpet, {}}};
    }
};

TEST(StoreyFixture, LShapedBuildingByHand) {
    LBuilding l;
    Building &b = l.b;
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_DOUBLE_EQ(net_area(storey_outline(b, s)), 96) << s;
        EXPECT_EQ(storey_wall_edges(b, s).size(), 6u) << s;
    }
    EXPECT_EQ(floors_sharing_shape(b, storey_outline(b, 0), 1), (std::vector<std::size_t>{1, 2}));

    // the stair: 17 risers, 16 steps 4.48 m long; copied up to storey 1, never onto the top
    ASSERT_TRUE(stairs_fit(b, 0, l.stair, std::nullopt));
    b.floors[0].stairs.push_back(l.stair);
    EXPECT_TRUE(spread_stairs(b, 0, l.stair, 2, 0).empty());
    EXPECT_EQ(b.floors[1].stairs.size(), 1u);
    EXPECT_TRUE(b.floors[2].stairs.empty());
    EXPECT_EQ(lay_out_stairs(l.stair, 3).size(), 16u);
    // the hole over the steps from 6th on: x 2.4 to 5.48, 1 m wide
    EXPECT_NEAR(net_area(stair_hole(l.stair, 3)), 3.08, 1e-6);

    // two columns on every storey, clear of the stair
    for (const Column &c : {l.east, l.north}) {
        ASSERT_TRUE(column_fits(b, 0, c, std::nullopt));
        b.floors[0].columns.push_back(c);
        EXPECT_TRUE(spread_column(b, 0, c, 2, 0).empty());
    }
    Column on_stair{{4, 1}, ColumnShape::Round, 0.4, 0, std::nullopt};
    EXPECT_FALSE(column_fits(b, 0, on_stair, std::nullopt));
    EXPECT_FALSE(column_fits(b, 1, on_stair, std::nullopt)); // the hole of the stair below

    // a 2 x 2 opening cut from storey 1, shared by storey 2 above
    Result<std::size_t> cut = cut_floor_opening_shared(b, 1, rect(8, 2, 10, 4));
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(*cut, 2u);
    EXPECT_EQ(void_railing_lines(b, 1).size(), 4u);

    std::size_t stairs = 0, columns = 0, voids = 0;
    for (const FloorPlan &f : b.floors) {
        stairs += f.stairs.size();
        columns += f.columns.size();
        voids += f.voids.size();
    }
    EXPECT_EQ(stairs, 2u);
    EXPECT_EQ(columns, 6u);
    EXPECT_EQ(voids, 2u);

    // storey 1's slab: the floor less the opening and the hole of the stair below
    ShapeList slab = subtract_shapes(storey_outline(b, 1), floor_opening_shapes(b.floors[1].voids));
    slab = subtract_shapes(std::move(slab), stair_hole(l.stair, 3));
    EXPECT_NEAR(net_area(slab), 96 - 4 - 3.08, 1e-6);

    // the wall (0, 6)-(6, 6), 0.15 thick and 6.15 long, splits the ground floor in two
    std::vector<Room> rooms = room_polygons(b, 0);
    ASSERT_EQ(rooms.size(), 2u);
    double hall = 72 - 6.075 * 0.075, study = 6 * 3.925;
    EXPECT_NEAR(rooms[0].area + rooms[1].area, hall + study, 1e-6);
    EXPECT_NEAR(std::min(rooms[0].area, rooms[1].area), study, 1e-6);
    ASSERT_EQ(room_polygons(b, 1).size(), 1u);
    EXPECT_NEAR(room_polygons(b, 1)[0].area, 92, 1e-6);

    // parquet in the hall less the stair's 4.48 m2, carpet in the study
    std::vector<FinishPatch> finishes = room_floor_finishes(b, 0);
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[0].kind, SurfaceKind::Parquet);
    EXPECT_NEAR(net_area(finishes[0].shapes), hall - 4.48, 1e-6);
    EXPECT_EQ(finishes[1].kind, SurfaceKind::Fabric);
    EXPECT_NEAR(net_area(finishes[1].shapes), study, 1e-6);

    // a bed in the study fits; over the opening upstairs it does not
    EXPECT_TRUE(item_fits_floor(b, 0, {FurnitureKind::Bed, {1.5, 8.5}, 0, 1.6, 2}));
    EXPECT_FALSE(item_fits_floor(b, 1, {FurnitureKind::Bed, {9, 3}, 0, 1.6, 2}));
}

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(const ShapeList &shapes) {
    for (const Shape &s : shapes) {
        for (const Contour &c : s) {
            for (const Vec2 &p : c) {
                if (!finite(p)) {
                    return false;
                }
            }
        }
    }
    return true;
}

TEST(StoreyFixture, BadBuildingsAreRefusedWithoutNaN) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::uint32_t stories;
        double height;
        std::size_t storey;
        double stair_width;
        bool outline; // whether the storey has an outline
    };
    const std::vector<Vec2> square = rect(0, 0, 10, 10);
    const Case cases[] = {
        {"outline of two points", {{0, 0}, {10, 0}}, 3, 3, 0, 1, false},
        {"repeated points", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 3, 3, 0, 1, false},
        {"self-crossing outline", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 3, 3, 0, 1, false},
        {"lopsided self-crossing outline", {{0, 0}, {10, 10}, {10, 0}, {0, 4}}, 3, 3, 0, 1, true},
        {"NaN coordinate", {{0, 0}, {10, 0}, {10, kNaN}, {0, 10}}, 3, 3, 0, 1, false},
        {"1e9 m coordinates", rect(1e9 - 10, 0, 1e9, 10), 3, 3, 0, 1, true},
        {"beyond 1e9 m", rect(2e9, 0, 2e9 + 10, 10), 3, 3, 0, 1, false},
        {"storey beyond the storeys", square, 3, 3, 5, 1, true},
        {"NaN climb", square, 3, kNaN, 0, 1, true},
        {"negative climb", square, 3, -3, 0, 1, true},
        {"no storeys", square, 0, 3, 0, 1, true},
        {"100 storeys", square, 100, 3, 99, 1, true},
        {"stair wider than the building", square, 3, 3, 0, 40, true},
    };
    for (const Case &c : cases) {
        Building b;
        b.points = c.points;
        b.stories = c.stories;
        b.ground_height = c.height;
        b.storey_height = c.height;
        b.floors.resize(std::min<std::size_t>(c.stories, 3));
        Vec2 at = c.points.empty() ? Vec2{} : c.points[0] + Vec2{1, 1};
        Stair stair{at, 0, c.stair_width, StairShape::U, false};
        Column column{at, ColumnShape::Square, 0.3, 0, std::nullopt};
        Furniture bed{FurnitureKind::Bed, at, 0, 1, 1};

        ShapeList outline = storey_outline(b, c.storey);
        EXPECT_EQ(!outline.empty(), c.outline) << c.name;
        EXPECT_TRUE(finite(outline)) << c.name;
        for (const WallEdge &e : storey_wall_edges(b, c.storey)) {
            EXPECT_TRUE(finite(e.start) && finite(e.end)) << c.name;
        }
        double climb = storey_climb(b, c.storey);
        for (const StairStep &s : lay_out_stairs(stair, climb)) {
            EXPECT_TRUE(std::isfinite(s.top)) << c.name;
        }
        for (const StairGuard &g : stair_railings(stair, climb)) {
            EXPECT_TRUE(std::isfinite(g.top_a) && finite(g.a) && finite(g.normal)) << c.name;
        }
        EXPECT_TRUE(finite(stair_hole(stair, climb))) << c.name;
        bool stair_ok = stairs_fit(b, c.storey, stair, std::nullopt);
        if (!c.outline || !(c.height > 0) || c.stair_width > 10 || c.storey + 1 >= c.stories) {
            EXPECT_FALSE(stair_ok) << c.name;
        }
        spread_stairs(b, 0, stair, 200, 200);
        spread_column(b, 0, column, 200, 200);
        if (!c.outline || c.storey >= c.stories) {
            EXPECT_FALSE(column_fits(b, c.storey, column, std::nullopt)) << c.name;
            EXPECT_FALSE(item_fits_floor(b, c.storey, bed)) << c.name;
        }
        std::optional<std::string> refused =
            cut_floor_opening(b, c.storey, rect(at.x, at.y, at.x + 2, at.y + 2));
        if (!c.outline || c.storey >= c.stories) {
            EXPECT_TRUE(refused.has_value()) << c.name;
        }
        for (const Room &r : room_polygons(b, c.storey)) {
            EXPECT_TRUE(std::isfinite(r.area) && finite(r.label)) << c.name;
        }
        for (const FinishPatch &p : room_floor_finishes(b, c.storey)) {
            EXPECT_TRUE(finite(p.shapes)) << c.name;
        }
        for (const RailingLine &line : void_railing_lines(b, c.storey)) {
            EXPECT_TRUE(finite(line.first) && finite(line.second)) << c.name;
        }
        EXPECT_FALSE(area_inside_floor(b, c.storey, {{0, 0}, {kNaN, 0}, {1, 1}})) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
