// The interior's picks and snaps: ties between walls, corners against wall ends, the grid and
// the Shift lock, the spans openings sit on, furniture against walls, and where an opening fits.
#include "velmark/plan/indoor_hits.h"

#include <cmath>

#include <gtest/gtest.h>

#include "velbase/generate/buildings/stairs.h"
#include "velmark/plan/viewport2d.h"

namespace velmark::indoor_hits {
namespace {

using velbase::Building;
using velbase::Opening;
using velbase::OpeningKind;
using velbase::Vec2;

constexpr double kPi = 3.141592653589793;

// A 10 x 8 building of two storeys, 3 m each, with empty floor plans.
Building house(std::vector<Vec2> points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}}) {
    // The default outline runs counter-clockwise, so edge 0 is the south wall from (0, 0) to (10,
    // 0), followed by east, north and west. Only storeys 0 and 1 have a plan. The tests use higher
    // indices to ask for one that is missing.
    Building b;
    b.id = 1;
    b.points = std::move(points);
    b.stories = 2;
    b.floors.resize(2);
    return b;
}

velbase::InteriorWall wall(Vec2 a, Vec2 b, std::vector<Opening> openings = {}) {
    return {a, b, std::move(openings)};
}

// The position is the middle of the door measured along its wall, not its near side: door(3, 1.2)
// covers 2.4 to 3.6. The door stands on the floor and is 2.1 m high.
Opening door(double at, double width = 0.95) {
    return {OpeningKind::Door, at, width, 2.1, 0};
}

TEST(InteriorWallPick, TheNearestWallWithinReachAndTiesGoToTheEarlier) {
    Building b = house();
    // Walls 1 and 2 cross at (5, 4), where both distances are 0. Wall 0 lies well away from the
    // points tested.
    b.floors[0].walls = {wall({1, 1}, {3, 1}), wall({2, 4}, {8, 4}), wall({5, 1}, {5, 7})};
    struct Case {
        const char *name;
        Vec2 at;
        std::optional<std::size_t> want;
    };
    // With a tolerance of 0.4 the reach is 0.65 m. (3, 4.5) is 0.5 from wall 1 and 2 from wall 2,
    // so only wall 1 counts, while (8, 6) is 2 m or more from each of them. At (5, 4.2) wall 2 is
    // at distance 0 and beats wall 1 at 0.2, so the order decides only real ties.
    const Case cases[] = {
        {"two walls crossing under the pointer: the earlier", {5, 4}, 1},
        {"a later wall strictly nearer", {5, 4.2}, 2},
        {"only one within tolerance + 0.25", {3, 4.5}, 1},
        {"nothing in reach", {8, 6}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wall_at(b, 0, c.at, 0.4), c.want) << c.name;
        EXPECT_EQ(storey_wall_at(b, 0, c.at, 0.4), c.want) << c.name;
        std::optional<SpanHit> span = wall_span_at(b, 0, c.at, 0.4);
        // Stops the test on a mismatch. Past this point a span implies an expected index, which is
        // dereferenced below.
        ASSERT_EQ(span.has_value(), c.want.has_value()) << c.name;
        if (span) {
            // Kind 0 is an interior wall, with its index as the key. Kind 1, used further down, is
            // an outer wall with the edge as its key.
            EXPECT_EQ(span->span.kind, 0u) << c.name;
            EXPECT_EQ(span->span.key, *c.want) << c.name;
        }
    }
    // The wall starts at x = 2, so the point at 6.5 lies 4.5 m along it and 0.1 m to its side.
    std::optional<SpanHit> hit = wall_span_at(b, 0, {6.5, 4.1}, 0.4);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->along, 4.5);
    EXPECT_NEAR(hit->distance, 0.1, 1e-12);
    // A storey without a plan holds nothing.
    EXPECT_EQ(wall_at(b, 2, {5, 4}, 0.4), std::nullopt);
    EXPECT_TRUE(storey_wall_spans(b, 2).empty());
}

TEST(InteriorWallPick, OuterSpansRunAlongTheirEdgeKeyEvenOnAClockwiseOutline) {
    // clockwise: the cleaned ring runs the other way, so every edge comes back reversed
    Building b = house({{0, 0}, {0, 8}, {10, 8}, {10, 0}});
    // One interior wall and four edges make five spans, with the interior ones first. Other tests
    // here rely on this order when they take span 0.
    b.floors[0].walls = {wall({2, 2}, {2, 6})};
    std::vector<WallSpan> spans = storey_wall_spans(b, 0);
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0], (WallSpan{0, 0, {2, 2}, {2, 6}, 4}));
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const WallSpan &s = spans[i];
        ASSERT_EQ(s.kind, 1u);
        ASSERT_LT(s.key, 4u);
        // Openings are stored as distances along their edge from points[key]. A span left reversed
        // would mirror them: on a 10 m edge a door at 3 would turn up at 7.
        EXPECT_EQ(s.start, b.points[s.key]) << s.key;
        EXPECT_EQ(s.end, b.points[(s.key + 1) % 4]) << s.key;
        EXPECT_DOUBLE_EQ(s.length, velbase::distance(s.start, s.end));
    }
}

TEST(InteriorWallEnds, TheStartWinsWhenBothAreNear) {
    // 10 points at 20 points a metre: 0.5 m
    EXPECT_EQ(wall_end_at({0, 0}, {0.4, 0}, {0.2, 0}, 20), 0);
    EXPECT_EQ(wall_end_at({0, 0}, {0.8, 0}, {0.6, 0}, 20), 1);
    EXPECT_EQ(wall_end_at({0, 0}, {3, 0}, {1.5, 0}, 20), std::nullopt);
}

TEST(InteriorOpeningPick, TheFirstSpanWithAnOpeningUnderThePointWins) {
    Building b = house();
    // the outer openings of edge 0 (the south wall), among one of edge 2
    b.floors[0].outer = {{2, door(5)}, {0, door(7)}, {0, door(3, 1.2)}};
    struct Case {
        const char *name;
        std::vector<Opening> on_wall;
        Vec2 at;
        std::optional<viewport2d::OpeningRef> want;
    };
    // The interior wall starts at x = 1, so its door(2.0) is centred at x = 3, right in front of
    // the outer door. Without it, door(0.5) reaches only to x = 1.975 and the pick falls through
    // to the outer wall. That door ends at 3.6, so with a tolerance of 0.1 a point at 3.65 still
    // hits and one at 3.75 does not.
    const Case cases[] = {
        {"interior wall before the outer wall",
         {door(0.5), door(2.0)},
         {3, 0.1},
         viewport2d::OpeningRef{0, 0, 1}},
        {"the interior wall has none there: the outer one, counted on its edge",
         {door(0.5)},
         {3, 0.1},
         viewport2d::OpeningRef{1, 0, 1}},
        {"within the tolerance past the opening's side",
         {},
         {3.65, 0},
         viewport2d::OpeningRef{1, 0, 1}},
        {"beyond it", {}, {3.75, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        b.floors[0].walls = {wall({1, 0.2}, {5, 0.2}, c.on_wall)};
        EXPECT_EQ(opening_at(b, 0, c.at, 0.1), c.want) << c.name;
    }
    // The order of the list is kept, because the position in this result is the index that
    // OpeningRef uses.
    EXPECT_EQ(outer_openings_of_edge(b.floors[0].outer, 0),
              (std::vector<Opening>{door(7), door(3, 1.2)}));
    EXPECT_EQ(opening_at(b, 3, {3, 0}, 0.1), std::nullopt);
}

TEST(InteriorItemPick, ColumnsAndFurnitureOnTopWinStairsTheEarlier) {
    Building b = house();
    // A reference into the building, so whatever is added to it later in the test is seen by the
    // picks that take b or b.floors.
    velbase::FloorPlan &f = b.floors[0];
    // Both columns are 1 m wide and overlap. The point (5.2, 5) is inside both, and the later one,
    // drawn on top, wins. (4.6, 5) is 0.8 from the second centre, more than half the square's
    // diagonal of 0.71, so only the first is hit.
    f.columns = {{{5, 5}, velbase::ColumnShape::Round, 1, 0, std::nullopt},
                 {{5.4, 5}, velbase::ColumnShape::Square, 1, 0.3, std::nullopt}};
    // The bed covers x 1 to 3 and y 1.5 to 2.5. The table, turned by a quarter, covers x 2 to 3
    // and y 1 to 3. A hit test that ignored the angle would take the table for 2 m wide along x.
    f.furniture = {{velbase::FurnitureKind::Bed, {2, 2}, 0, 2, 1},
                   {velbase::FurnitureKind::Table, {2.5, 2}, kPi / 2, 2, 1}};
    velbase::Stair stair{{3, 5}, 0, 1.1, velbase::StairShape::Straight, false};
    // Two identical stairs lie on top of each other to force a tie. Unlike columns and furniture,
    // stairs give it to the earlier one.
    f.stairs = {stair, stair, {{8, 1}, kPi / 2, 1.1, velbase::StairShape::Straight, false}};

    EXPECT_EQ(column_at(b.floors, 0, {5.2, 5}), 1u);
    EXPECT_EQ(column_at(b.floors, 0, {4.6, 5}), 0u);
    EXPECT_EQ(column_at(b.floors, 0, {7, 7}), std::nullopt);
    EXPECT_EQ(furniture_at(b.floors, 0, {2.4, 2.2}), 1u);
    EXPECT_EQ(furniture_at(b.floors, 0, {1.2, 2}), 0u); // outside the turned table
    EXPECT_EQ(furniture_at(b.floors, 0, {9, 7}), std::nullopt);

    // Takes its point from the same layout that builds the steps, so the test need not know their
    // sizes. The factor 0.25 assumes four corners to a step.
    auto centre_of_first_step = [&](const velbase::Stair &s) {
        auto steps = velbase::geom::lay_out_stairs(s, b.ground_height);
        Vec2 sum{0, 0};
        for (Vec2 p : steps.at(0).corners)
            sum = sum + p * 0.25;
        return sum;
    };
    EXPECT_EQ(stairs_at(b, 0, centre_of_first_step(stair)), 0u);
    EXPECT_EQ(stairs_at(b, 0, centre_of_first_step(f.stairs[2])), 2u);
    EXPECT_EQ(stairs_at(b, 0, {0.5, 7.5}), std::nullopt);
    EXPECT_EQ(column_at(b.floors, 4, {5, 5}), std::nullopt);

    // Asked before any wall exists: an index past the end gives nothing. The later call on storey
    // 1 checks the same for a storey that has a plan but no walls.
    EXPECT_EQ(clone_wall(b.floors, 0, 0), std::nullopt);
    f.walls = {wall({1, 1}, {2, 1}, {door(0.5)})};
    EXPECT_EQ(clone_wall(b.floors, 0, 0), f.walls[0]);
    EXPECT_EQ(clone_wall(b.floors, 1, 0), std::nullopt);
}

TEST(InteriorRoomPick, APointInARoomIsKeptElseNone) {
    Building b = house();
    b.floors[0].walls = {wall({5, 0}, {5, 8})};
    // The wall splits the building into two rooms. A point that lies in one of them comes back
    // unchanged and is not moved to a centre.
    EXPECT_EQ(point_in_rooms(Vec2{2, 2}, b, 0), (Vec2{2, 2}));
    EXPECT_EQ(point_in_rooms(Vec2{5, 2}, b, 0), std::nullopt); // inside the wall
    EXPECT_EQ(point_in_rooms(Vec2{12, 2}, b, 0), std::nullopt);
    EXPECT_EQ(point_in_rooms(std::nullopt, b, 0), std::nullopt);
}

TEST(InteriorSnap, CornersAndWallEndsThenTheOuterWallThenTheGrid) {
    Building b = house();
    // the upper storey is smaller: the corners of the ground floor below are extra candidates
    b.floors[1].footprint = std::vector<velbase::Shape>{{{{1, 1}, {9, 1}, {9, 7}, {1, 7}}}};
    b.floors[1].walls = {wall({0.5, 0}, {4, 0.5})};
    struct Case {
        const char *name;
        std::size_t storey;
        Vec2 pointer;
        double grid;
        bool snap;
        std::optional<WallEndFilter> filter;
        WallSnap want;
    };
    // At (0.25, 0) the corner and the wall end (0.5, 0) are both 0.25 away and the corner wins. At
    // (0.3, 0) the end is nearer, 0.2 against 0.3. The filter then takes out end 0 of wall 0,
    // without which an end being dragged would stick to its own old place. Corners pull even with
    // snapping off. A step of 1.0 is cut to 0.5, so (4.3, 3.8) goes to (4.5, 4), while 0.25 is
    // kept and gives (4.25, 3.75).
    const Case cases[] = {
        {"corner below and wall end equally near: the corner",
         1,
         {0.25, 0},
         1,
         true,
         {},
         {{0, 0}, 0}},
        {"the wall end nearer", 1, {0.3, 0}, 1, true, {}, {{0.5, 0}, 0}},
        {"the dragged end is not a candidate",
         1,
         {0.3, 0},
         1,
         true,
         WallEndFilter{0, 0},
         {{0, 0}, 0}},
        {"this storey's own corner", 1, {1.2, 1.1}, 1, true, {}, {{1, 1}, 0}},
        {"the corners of the storey above", 0, {1.3, 6.8}, 1, false, {}, {{1, 7}, 0}},
        {"on the outer wall, snapping off", 0, {4.3, 0.4}, 1, false, {}, {{4.3, 0}, 3}},
        {"grid 1.0 gives a 0.5 m grid", 0, {4.3, 3.8}, 1, true, {}, {{4.5, 4}, 3}},
        {"a finer grid is kept", 0, {4.3, 3.8}, 0.25, true, {}, {{4.25, 3.75}, 3}},
        {"snapping off: the pointer", 0, {4.3, 3.8}, 1, false, {}, {{4.3, 3.8}, 3}},
        {"no grid step: the pointer", 0, {4.3, 3.8}, 0, true, {}, {{4.3, 3.8}, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snap_wall_point(c.grid, c.snap, b, c.storey, c.pointer, 10, c.filter), c.want)
            << c.name;
}

TEST(InteriorCursor, ShiftLocksTheAngleFromTheLastPointWhileDrawing) {
    // The outline is so large that its corners and walls are 17 m or more from the pointer, which
    // leaves only the angle lock and the grid to act on it.
    Building b = house({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}});
    viewport2d::PlanState plan = viewport2d::default_plan_state();
    plan.scale = 10;
    plan.grid_step = 0.25;
    plan.snap = true;
    // The interior state is optional and must be created before its fields are written.
    plan.interior.emplace();
    plan.interior->building = b.id;
    plan.interior->tool = {viewport2d::InteriorToolKind::Wall, 0};
    const Vec2 last{2, 2};
    plan.interior->drawn_points = {{0, 0}, last};
    const double deg = kPi / 180;
    // Set 1 degree off the diagonal and 1 cm off a multiple of the grid, so that the lock has to
    // correct both: the angle to 45 degrees and the length from 1.26 to 1.25.
    const Vec2 pointer = last + Vec2{std::cos(44 * deg), std::sin(44 * deg)} * 1.26;

    WallSnap locked = interior_cursor(plan, b, pointer, true);
    EXPECT_EQ(locked.kind, 3);
    EXPECT_NEAR(velbase::distance(locked.point, last), 1.25, 1e-12);
    EXPECT_NEAR(std::atan2(locked.point.y - last.y, locked.point.x - last.x), 45 * deg, 1e-12);

    // With the pointer on the last point there is no direction to lock, so the point itself has to
    // come back and not a NaN from a zero length.
    EXPECT_EQ(interior_cursor(plan, b, last, true), (WallSnap{last, 3}));
    // without Shift, or with a tool that does not draw: the grid
    const WallSnap grid{{3, 3}, 3};
    EXPECT_EQ(interior_cursor(plan, b, pointer, false), grid);
    plan.interior->tool = {viewport2d::InteriorToolKind::Furniture, 0};
    EXPECT_EQ(interior_cursor(plan, b, pointer, true), grid);
    // snapping off: the angle only
    plan.interior->tool = {viewport2d::InteriorToolKind::Area, 1};
    plan.snap = false;
    // Without snapping the length of 1.26 stays as it is, while the Shift lock still turns the
    // direction.
    WallSnap free = interior_cursor(plan, b, pointer, true);
    EXPECT_NEAR(velbase::distance(free.point, last), 1.26, 1e-12);
}

TEST(FurnitureAgainstWall, PushedOutToTheWallFaceOnThePointersSide) {
    Building b = house({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    b.floors[0].walls = {wall({5, 10}, {15, 10})};
    const velbase::Furniture bed{velbase::FurnitureKind::Bed, {0, 0}, 0.3, 1.6, 0.1};
    velbase::Furniture shallow = bed;
    // Differs from the bed in depth alone, to show that the reach of the snap grows with the depth
    // of the piece: at 0.5 m from the wall, 0.1 deep snaps and 0.08 does not.
    shallow.depth = 0.08;
    struct Case {
        const char *name;
        velbase::Furniture item;
        Vec2 pointer;
        bool snapping;
        Vec2 at;
        double angle;
    };
    // The bed's centre ends half its depth, 0.05, plus 0.085 from an interior wall's line, so at
    // 10.135 or 9.865 depending on the side. At the outer wall it is 0.05 plus 0.06, so 0.11. The
    // piece also turns its back to the wall, which is why the far side gives half a turn. With the
    // pointer exactly on the line, the left side of the wall's direction is taken, here the one
    // with larger y.
    const Case cases[] = {
        {"0.08 deep at 0.5 m stays free", shallow, {10, 10.5}, true, {10, 10.5}, 0.3},
        {"0.1 deep at 0.5 m snaps", bed, {10, 10.5}, true, {10, 10.135}, 0},
        {"the other side turns it round", bed, {10, 9.5}, true, {10, 9.865}, kPi},
        {"right on the line: the left normal's side", bed, {10, 10}, true, {10, 10.135}, 0},
        {"snapping off: at the pointer, unturned", bed, {10, 10.2}, false, {10, 10.2}, 0.3},
        {"near the outer wall", bed, {10, 0.3}, true, {10, 0.11}, 0},
    };
    for (const Case &c : cases) {
        velbase::Furniture got = snap_furniture_to_wall(b, 0, c.item, c.pointer, c.snapping);
        EXPECT_NEAR(got.at.x, c.at.x, 1e-12) << c.name;
        EXPECT_NEAR(got.at.y, c.at.y, 1e-12) << c.name;
        // Compares the angles modulo a full turn, since pi and -pi are the same direction and
        // either may come back.
        EXPECT_NEAR(std::remainder(got.angle - c.angle, 2 * kPi), 0, 1e-12) << c.name;
        EXPECT_EQ(got.width, c.item.width) << c.name;
        EXPECT_EQ(got.kind, c.item.kind) << c.name;
    }
}

TEST(OpeningOnWall, CentredOnFiveCentimetresAndFittedUnderTheCeiling) {
    struct Case {
        const char *name;
        double wall_length;
        std::vector<Opening> existing;
        double ground_height;
        OpeningKind kind;
        double width, height, sill, along;
        std::optional<Opening> want;
    };
    const OpeningKind D = OpeningKind::Door, W = OpeningKind::Window;
    // A 0.95 door in the middle of a 1.0 wall would leave only 0.025 at each end, which is too
    // little. Clamped on the 2.0 wall it stands at 0.55 and leaves 0.075. The window under a 2.0
    // ceiling keeps its sill at 0.9 and is cut to 1.05, so its top is at 1.95. The door at 0.55
    // ends at 1.025: a new one at 1.5 starts just there and is allowed, but at 1.45 it would start
    // at 0.975 and overlap.
    const Case cases[] = {
        {"a 0.95 door on a 1.0 wall runs off it", 1.0, {}, 3, D, 0.95, 2.1, 0, 0.5, std::nullopt},
        {"on a 2.0 wall the centre rounds to 1.05",
         2.0,
         {},
         3,
         D,
         0.95,
         2.1,
         0,
         1.03,
         Opening{D, 1.05, 0.95, 2.1, 0}},
        {"clamped off the wall's end",
         2.0,
         {},
         3,
         D,
         0.95,
         2.1,
         0,
         0.1,
         Opening{D, 0.55, 0.95, 2.1, 0}},
        {"a window cut to the ceiling of a 2.0 storey",
         3.0,
         {},
         2,
         W,
         1.2,
         1.2,
         0.9,
         1.5,
         Opening{W, 1.5, 1.2, 1.05, 0.9}},
        {"touching the door there",
         3.0,
         {door(0.55)},
         3,
         D,
         0.95,
         2.1,
         0,
         1.5,
         Opening{D, 1.5, 0.95, 2.1, 0}},
        {"overlapping it", 3.0, {door(0.55)}, 3, D, 0.95, 2.1, 0, 1.45, std::nullopt},
        {"narrower than 0.2", 3.0, {}, 3, D, 0.19, 2.1, 0, 1.5, std::nullopt},
        {"a negative sill", 3.0, {}, 3, W, 1.2, 1.2, -0.1, 1.5, std::nullopt},
        {"a sill above the ceiling", 3.0, {}, 3, W, 1.2, 1.2, 3.5, 1.5, std::nullopt},
        {"too little room under the ceiling", 3.0, {}, 3, W, 1.2, 1.2, 2.8, 1.5, std::nullopt},
    };
    for (const Case &c : cases) {
        Building b = house();
        b.ground_height = c.ground_height;
        b.floors[0].walls = {wall({1, 1}, {1 + c.wall_length, 1}, c.existing)};
        // Span 0 is the interior wall just added, because interior walls come before the outer
        // edges.
        WallSpan span = storey_wall_spans(b, 0)[0];
        std::optional<Opening> got =
            opening_on_wall(b, 0, span, c.along, c.kind, c.width, c.height, c.sill);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->kind, c.want->kind) << c.name;
        // Position and height are calculated, so they get a small tolerance. Width and sill are
        // expected back exactly as they were passed in.
        EXPECT_NEAR(got->at, c.want->at, 1e-12) << c.name;
        EXPECT_EQ(got->width, c.want->width) << c.name;
        EXPECT_NEAR(got->height, c.want->height, 1e-12) << c.name;
        EXPECT_EQ(got->sill, c.want->sill) << c.name;
    }
}

TEST(OpeningOnWall, TheOuterWallCountsOnlyTheOpeningsOfItsEdge) {
    Building b = house();
    // The same distance means another place on another edge. Edge 1's door at 3 must not block
    // edge 0 at 3, where a new door covers 2.525 to 3.475 and stays clear of edge 0's own door
    // from 4.4 to 5.6.
    b.floors[0].outer = {{1, door(3)}, {0, door(5, 1.2)}};
    std::vector<WallSpan> spans = storey_wall_spans(b, 0);
    ASSERT_EQ(spans.at(0).key, 0u);
    EXPECT_EQ(opening_on_wall(b, 0, spans[0], 5, OpeningKind::Door, 0.95, 2.1, 0), std::nullopt);
    EXPECT_TRUE(opening_on_wall(b, 0, spans[0], 3, OpeningKind::Door, 0.95, 2.1, 0));
    // a span naming a wall the storey no longer has
    WallSpan stale{0, 4, {0, 0}, {3, 0}, 3};
    EXPECT_EQ(opening_on_wall(b, 0, stale, 1.5, OpeningKind::Door, 0.95, 2.1, 0), std::nullopt);
    // The lowest storey takes its height from ground_height and the one above from storey_height,
    // so the ceiling that limits an opening depends on the storey.
    EXPECT_EQ(storey_height_of(b, 0), b.ground_height);
    b.storey_height = 2.7;
    EXPECT_EQ(storey_height_of(b, 1), 2.7);
}

} // namespace
} // namespace velmark::indoor_hits
