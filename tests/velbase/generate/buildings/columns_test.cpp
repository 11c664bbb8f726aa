// Column outlines, fit, rows and copies, and the furniture fit test.
#include "velbase/generate/buildings/columns.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 10 x 10 building of 3 m storeys.
Building block(std::uint32_t stories, std::size_t plans) {
    // Storeys and plans are counted separately so that a test can have storeys without a plan, as
    // block(3, 0) does.
    Building b;
    b.points = rect(0, 0, 10, 10);
    b.stories = stories;
    b.ground_height = 3;
    b.storey_height = 3;
    b.floors.resize(plans);
    return b;
}

Column round(Vec2 at, double size) {
    return {at, ColumnShape::Round, size, 0, std::nullopt};
}
Column square(Vec2 at, double size, double angle = 0) {
    return {at, ColumnShape::Square, size, angle, std::nullopt};
}

TEST(ColumnsOutline, SquareTurnedAndRoundFromPlusX) {
    Contour sq = column_outline(square({1, 1}, 2, std::numbers::pi / 2));
    // Size is the full side, so the unturned square runs from (0,0) to (2,2). A quarter turn about
    // its centre (1,1) takes the corner (0,0) to (2,0), which is why the list starts there.
    Contour want{{2, 0}, {2, 2}, {0, 2}, {0, 0}};
    ASSERT_EQ(sq.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sq[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(sq[i].y, want[i].y, 1e-12) << i;
    }
    Contour rd = column_outline(round({1, 1}, 2));
    ASSERT_EQ(rd.size(), 20u);
    EXPECT_EQ(rd[0], (Vec2{2, 1}));
    // Twenty points stand 18 degrees apart, so the fifth after the start is a quarter turn on,
    // straight above the centre at (1,2).
    EXPECT_NEAR(rd[5].x, 1, 1e-12);
    EXPECT_NEAR(rd[5].y, 2, 1e-12);
    EXPECT_EQ(column_shape(round({1, 1}, 2)), (ShapeList{{rd}}));

    EXPECT_TRUE(column_contains(round({0, 0}, 1), {0.5, 0})); // on the circle, off the polygon
    EXPECT_TRUE(column_contains(square({0, 0}, 1), {0.49, 0.49}));
    EXPECT_FALSE(column_contains(square({0, 0}, 1), {0.51, 0}));
}

TEST(ColumnsFit, SizesEdgesAndNeighbours) {
    Building storeys = block(2, 2);
    // storey 1 reaches 3 m further east than storey 0 (a column may stand under it)
    storeys.floors[1].footprint = std::vector<Shape>{{rect(0, 0, 13, 10)}};
    Building pair = block(1, 1);
    pair.floors[0].columns.push_back(round({5, 5}, 0.3));
    struct Case {
        const char *name;
        Building b;
        std::size_t storey;
        Column column;
        std::optional<std::size_t> skip;
        bool fits;
    };
    // Sizes from 0.15 to 3 are allowed, both ends included. The centre decides whether a column is
    // on the floor: the square at (0,0) fits with three quarters of it outside. Two 0.3 columns
    // touch at 0.30 apart; an overlap of 0.01 is tolerated and 0.02 is not.
    const Case cases[] = {
        {"size 0.15", block(1, 1), 0, round({5, 5}, 0.15), std::nullopt, true},
        {"size 3", block(1, 1), 0, square({5, 5}, 3), std::nullopt, true},
        {"size 0.1499", block(1, 1), 0, round({5, 5}, 0.1499), std::nullopt, false},
        {"size 3.0001", block(1, 1), 0, round({5, 5}, 3.0001), std::nullopt, false},
        {"size NaN", block(1, 1), 0, round({5, 5}, kNaN), std::nullopt, false},
        {"centre on the edge", block(1, 1), 0, round({0, 5}, 0.4), std::nullopt, true},
        {"0.02 further out", block(1, 1), 0, round({-0.02, 5}, 0.4), std::nullopt, false},
        {"square corner in a floor corner", block(1, 1), 0, square({0, 0}, 0.4), std::nullopt,
         true},
        {"under the floor above", storeys, 0, round({12, 5}, 0.4), std::nullopt, true},
        {"beyond both floors", storeys, 0, round({14, 5}, 0.4), std::nullopt, false},
        {"top storey", block(2, 2), 1, round({5, 5}, 0.4), std::nullopt, true},
        {"beyond the storeys", block(2, 2), 2, round({5, 5}, 0.4), std::nullopt, false},
        {"no storeys", block(0, 0), 0, round({5, 5}, 0.4), std::nullopt, false},
        {"neighbour 0.29 away", pair, 0, round({5.29, 5}, 0.3), std::nullopt, true},
        {"neighbour 0.28 away", pair, 0, round({5.28, 5}, 0.3), std::nullopt, false},
        {"over itself, skipped", pair, 0, round({5, 5}, 0.3), 0, true},
        {"no plan: size and outline only", block(3, 0), 1, round({5, 5}, 0.3), std::nullopt, true},
        {"NaN place", block(1, 1), 0, round({kNaN, 5}, 0.3), std::nullopt, false},
        {"1e9 m away", block(1, 1), 0, round({1e9, 5}, 0.3), std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(column_fits(c.b, c.storey, c.column, c.skip), c.fits) << c.name;
    }
}

TEST(ColumnsFit, StepsAndTheHoleOfTheStairBelow) {
    // a straight stair from (1, 4.5) along +x, 1 wide (y 4.5 to 5.5) on a 3 m ground floor: 16
    // steps to x = 5.48; the hole above runs from its 6th step, x = 2.4
    Building b = block(3, 3);
    b.floors[0].stairs.push_back({{1, 5}, 0, 1, StairShape::Straight, false});
    struct Case {
        const char *name;
        std::size_t storey;
        double y; // centre of a square column 0.2 wide: over the stair by 0.2 * (5.6 - y)
        bool fits;
    };
    // The column's lower edge is at y - 0.1 and the stair ends at 5.5. At 5.58 they share a strip
    // 0.02 deep, 0.004 m2, and at 5.57 one 0.03 deep, 0.006 m2. The same tolerance must hold for
    // steps and for the hole above them. The stair has no effect two floors up.
    const Case cases[] = {
        {"over a step by 0.004 m2", 0, 5.58, true},   {"over a step by 0.006 m2", 0, 5.57, false},
        {"over the hole by 0.004 m2", 1, 5.58, true}, {"over the hole by 0.006 m2", 1, 5.57, false},
        {"two floors up, no hole", 2, 5.0, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(column_fits(b, c.storey, square({4, c.y}, 0.2), std::nullopt), c.fits) << c.name;
    }
    // beside the stair below the hole is only where the head room is short
    EXPECT_TRUE(column_fits(b, 1, square({1.5, 5}, 0.2), std::nullopt));
}

TEST(ColumnsRow, IntervalsAndTurning) {
    struct Case {
        const char *name;
        Column tmpl;
        Vec2 a, b;
        double spacing;
        std::size_t columns;
    };
    // A spacing under 0.3 or NaN becomes 0.3, and the length divided by it is rounded to whole
    // intervals: 1.0 / 0.3 is 3.33, so 3 intervals and 4 columns. A row with any length keeps both
    // ends, one without length has a single column, and an unusable or far too long row is empty.
    const Case cases[] = {
        {"1.0 long at 0.2 is laid at 0.3", round({}, 0.3), {0, 0}, {1, 0}, 0.2, 4},
        {"0.75 at 0.3: 2.5 rounds up", round({}, 0.3), {0, 0}, {0.75, 0}, 0.3, 4},
        {"shorter than the spacing", round({}, 0.3), {0, 0}, {0.1, 0}, 1, 2},
        {"zero length", round({}, 0.3), {2, 2}, {2, 2}, 1, 1},
        {"NaN spacing is 0.3", round({}, 0.3), {0, 0}, {0.9, 0}, kNaN, 4},
        {"NaN end", round({}, 0.3), {0, 0}, {kNaN, 0}, 1, 0},
        {"1e9 m long", round({}, 0.3), {0, 0}, {1e9, 0}, 1, 0},
    };
    for (const Case &c : cases) {
        std::vector<Column> row = column_row_positions(c.tmpl, c.a, c.b, c.spacing);
        ASSERT_EQ(row.size(), c.columns) << c.name;
        if (!row.empty()) {
            EXPECT_EQ(row.front().at, c.a) << c.name;
            // The intervals are stretched or squeezed so that the last column lands on the end
            // point: 1.0 m in 3 intervals puts them 0.333 apart, not 0.3.
            EXPECT_NEAR(row.back().at.x, c.b.x, 1e-12) << c.name;
        }
    }
    Column sq = square({}, 0.3, 0.1);
    sq.material = 1001;
    std::vector<Column> turned = column_row_positions(sq, {0, 0}, {0, 3}, 1);
    ASSERT_EQ(turned.size(), 4u);
    for (const Column &c : turned) {
        // Squares turn to face along the row, so the template's 0.1 is replaced by the direction
        // of +y. Material and size carry over.
        EXPECT_DOUBLE_EQ(c.angle, std::numbers::pi / 2);
        EXPECT_EQ(c.material, 1001u);
        EXPECT_EQ(c.size, 0.3);
    }
    EXPECT_NEAR(turned[1].at.y, 1, 1e-12);
    Column rd = round({}, 0.3);
    rd.angle = 0.1;
    // Round columns keep the template's angle, since turning them to the row would not change
    // their place.
    for (const Column &c : column_row_positions(rd, {0, 0}, {0, 3}, 1)) {
        EXPECT_EQ(c.angle, 0.1);
    }
    // A row without length has no direction to turn to, so even a square keeps its own angle.
    EXPECT_EQ(column_row_positions(sq, {1, 1}, {1, 1}, 1)[0].angle, 0.1);
}

TEST(ColumnsCopies, SpreadReachesTheTopStorey) {
    Building b = block(4, 4);
    Column c = round({5, 5}, 0.4);
    b.floors[1].columns.push_back(c);
    b.floors[3].columns.push_back(round({5.1, 5}, 0.4)); // in the way on storey 3
    // The last two arguments are the numbers of storeys to cover above and below storey 1;
    // SIZE_MAX means up to the top. The returned list holds the storeys that refused the column,
    // here 3, and the others still receive it.
    EXPECT_EQ(spread_column(b, 1, c, SIZE_MAX, 1), (std::vector<std::size_t>{3}));
    EXPECT_EQ(b.floors[0].columns.size(), 1u);
    EXPECT_EQ(b.floors[2].columns.size(), 1u);
    b.floors[3].columns.clear();
    // Asking for 5 storeys above is cut off at the top. Storeys 0 and 2 already hold the column
    // and must neither refuse it nor gain a second one.
    EXPECT_TRUE(spread_column(b, 1, c, 5, 1).empty());
    ASSERT_EQ(b.floors[3].columns.size(), 1u); // the top storey takes columns

    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Each pair is a storey and an index in its column list. The search starts at storey 2 and
    // runs both ways, so it finds the same set from any storey of the stack.
    EXPECT_EQ(matching_columns(b, 2, c), (Pairs{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    Column other = c;
    other.material = 5;
    EXPECT_TRUE(matching_columns(b, 2, other).empty());

    // The counts state the wanted extent, not an addition: spreading to 0 above and 0 below
    // removes the copies on the other storeys and leaves the one on storey 1.
    EXPECT_TRUE(spread_column(b, 1, c, 0, 0).empty());
    EXPECT_EQ(matching_columns(b, 1, c), (Pairs{{1, 0}}));
    // Unlike a spread of 0 and 0, this also removes the column on the starting storey.
    remove_column_copies(b, 1, c);
    for (const FloorPlan &f : b.floors) {
        EXPECT_TRUE(f.columns.empty());
    }
}

TEST(ColumnsItemFit, FloorOpeningsStairsAndWalls) {
    Building b = block(2, 2);
    // a wall along x = 2.075: its band runs from x = 2 to 2.15
    b.floors[0].walls.push_back({{2.075, 1}, {2.075, 9}, {}});
    b.floors[0].walls.push_back({{7, 7}, {7, 7}, {}}); // no length: no band
    b.floors[0].voids.push_back(rect(6, 1, 8, 3));
    // This stair covers y from 4.5 to 5.5 and starts at x = 6. With steps 0.28 deep, its hole in
    // storey 1 begins five steps on, at x = 7.4.
    b.floors[0].stairs.push_back({{6, 5}, 0, 1, StairShape::Straight, false});
    auto item = [](Vec2 at, double w, double d, double angle = 0) {
        return Furniture{FurnitureKind::Bed, at, angle, w, d};
    };
    struct Case {
        const char *name;
        std::size_t storey;
        Furniture item;
        bool fits;
    };
    // An overlap with a wall must stay below 0.005 m2, but 1 mm outside the outline is already too
    // much. At 9.4 an unturned unit square ends at 9.9, while turned by 45 degrees its corner
    // reaches 10.107. The item at (2,5) on storey 1 stands above storey 0's wall, which binds only
    // its own storey.
    const Case cases[] = {
        {"clear", 0, item({4, 5}, 1, 1), true},
        {"into the wall band by 0.0049 m2", 0, item({1.5049, 5}, 1, 1), true},
        {"into the wall band by 0.005 m2", 0, item({1.505, 5}, 1, 1), false},
        {"a corner 1 mm outside", 0, item({9.501, 5}, 1, 1), false},
        {"turned a corner outside", 0, item({9.4, 5}, 1, 1, std::numbers::pi / 4), false},
        {"over a floor opening", 0, item({5.6, 2}, 1, 1), false},
        {"over a step", 0, item({7, 5.9}, 1, 1), false},
        {"over the hole from below", 1, item({10 - 1.1, 5}, 1, 1), false},
        {"above the lowest steps", 1, item({6.3, 6.1}, 0.5, 1), true},
        {"no plan: outline only", 1, item({2, 5}, 1, 1), true},
        {"zero size", 0, item({4, 5}, 0, 0), true},
        {"NaN place", 0, item({kNaN, 5}, 1, 1), false},
        {"storey beyond the building", 5, item({4, 5}, 1, 1), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(item_fits_floor(b, c.storey, c.item), c.fits) << c.name;
    }
    EXPECT_EQ(floor_opening_shapes(b.floors[0].voids), (ShapeList{{rect(6, 1, 8, 3)}}));
    EXPECT_TRUE(stair_hole_overlaps(b.floors[0].stairs, 3, {{rect(9, 5, 10, 6)}}));
    // This rectangle ends at x = 6.5, before the hole begins at 7.4, so it lies above steps that
    // still have floor over them.
    EXPECT_FALSE(stair_hole_overlaps(b.floors[0].stairs, 3, {{rect(6, 5, 6.5, 6)}}));
}

TEST(ColumnsRow, RowsTooLongForTheirSpacingAreNamed) {
    struct Case {
        const char *name;
        Vec2 b;
        double spacing;
        bool refused;
    };
    // The spacing is raised to 0.3 before the intervals are counted: 300 m at 0.1 makes 1000 of
    // them, not 3000, and is accepted.
    const Case cases[] = {
        {"1000 intervals", {1000, 0}, 1, false},
        {"1001 intervals", {1001, 0}, 1, true},
        {"the least spacing holds", {300, 0}, 0.1, false},
        {"zero length", {0, 0}, 1, false},
    };
    Column tmpl{{0, 0}, ColumnShape::Round, 0.4, 0, std::nullopt};
    for (const Case &c : cases) {
        std::optional<std::string> problem = column_row_problem({0, 0}, c.b, c.spacing);
        EXPECT_EQ(problem.has_value(), c.refused) << c.name;
        // a refused row is exactly one that would have come out empty
        EXPECT_EQ(column_row_positions(tmpl, {0, 0}, c.b, c.spacing).empty(), c.refused) << c.name;
        if (problem) {
            EXPECT_EQ(*problem,
                      "A row holds at most 1000 columns: space them wider or draw a shorter row");
        }
    }
}

} // namespace
} // namespace velbase::geom
