// Stair layout by shape and climb, guards, the hole in the floor above, fit, copies on other
// floors and the railing mesh.
#include "velbase/generate/buildings/stairs.h"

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

Stair stair(StairShape shape, double width = 1, bool mirror = false) {
    // The foot line's middle is at the origin and the stair climbs along +x, so a 1 m wide step
    // spans y from -0.5 to 0.5.
    return {{0, 0}, 0, width, shape, mirror};
}

// A 20 x 10 building, every storey 3 m tall.
Building block(std::uint32_t stories, std::size_t plans) {
    Building b;
    b.points = rect(-5, -5, 15, 5);
    b.stories = stories;
    b.ground_height = 3;
    b.storey_height = 3;
    // The number of plans is separate from the number of storeys; with none, only the outline
    // bounds a stair.
    b.floors.resize(plans);
    return b;
}

void expect_corners(const StairStep &s, std::array<Vec2, 4> want, const char *name) {
    // The order counts: for a stair climbing along +x the corners run counterclockwise, starting
    // at the lower front one.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(s.corners[k].x, want[k].x, 1e-12) << name << " corner " << k;
        EXPECT_NEAR(s.corners[k].y, want[k].y, 1e-12) << name << " corner " << k;
    }
}

TEST(StairsLayout, RiserCounts) {
    struct Case {
        const char *name;
        double climb;
        std::size_t risers;
    };
    // A riser is at most 0.18 high: 3.0 / 0.18 = 16.7 gives 17. On paper 2.7 / 0.18 is just 15,
    // but the count is 16, and the 15 steps and the rise of 0.16875 in later tests rest on it. The
    // result stays between 2 and 1000, even for climbs that no stair can take.
    const Case cases[] = {
        {"0.36 m", 0.36, 2},
        {"2.7 m is 16, not 15", 2.7, 16},
        {"3.0 m", 3.0, 17},
        {"zero", 0, 2},
        {"negative", -3, 2},
        {"NaN", kNaN, 2},
        {"huge is capped", 1e300, 1000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stair_riser_count(c.climb), c.risers) << c.name;
    }
}

TEST(StairsLayout, ClimbsNoStairCanTakeAreNamed) {
    struct Case {
        const char *name;
        double climb;
        std::optional<std::string> problem;
    };
    // The riser count is capped silently, so this function is what tells a climb of 180 m, just
    // 1000 risers, from one that needs more.
    const Case cases[] = {
        {"3 m", 3, std::nullopt},
        {"exactly 1000 risers", 180, std::nullopt},
        {"one riser more", 180.1,
         "A stair has at most 1000 risers: this storey is too tall for one"},
        {"zero", 0, "A stair needs a storey height to climb"},
        {"negative", -3, "A stair needs a storey height to climb"},
        {"NaN", kNaN, "A stair needs a storey height to climb"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stair_climb_problem(c.climb), c.problem) << c.name;
    }
    // the builder's notes name the building, the storey and the reason
    Building b;
    b.id = 9;
    b.stories = 3;
    b.ground_height = 3;
    b.storey_height = 200;
    // Creates the plans that the next lines index.
    ensure_floor_plans(b);
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    // Storey 0 climbs only the ground height of 3, so its stair is not reported. Storey 1 climbs
    // 200, and its two stairs share one note.
    b.floors[0].stairs = {stair};
    b.floors[1].stairs = {stair, stair};
    EXPECT_EQ(stairs_left_out(b),
              std::vector<std::string>{"building #9, storey 1: 2 stair(s): A stair has at most "
                                       "1000 risers: this storey is too tall for one"});
}

TEST(StairsLayout, RecordsByShape) {
    struct Case {
        const char *name;
        StairShape shape;
        double climb;
        std::size_t records;
        std::size_t landing; // index of the landing, or records when none
    };
    // There is one record fewer than risers, because the last riser ends on the floor above. At
    // 3.0 m the 17 risers give 16 records: seven steps, the landing at index 7 and eight more
    // steps.
    const Case cases[] = {
        {"straight 0.36", StairShape::Straight, 0.36, 1, 1},
        {"turn 0.36 is its landing", StairShape::Turn, 0.36, 1, 0},
        {"u 0.36 is its landing", StairShape::U, 0.36, 1, 0},
        {"straight 2.7", StairShape::Straight, 2.7, 15, 15},
        {"turn 3.0", StairShape::Turn, 3.0, 16, 7},
        {"u 3.0", StairShape::U, 3.0, 16, 7},
    };
    for (const Case &c : cases) {
        std::vector<StairStep> steps = lay_out_stairs(stair(c.shape), c.climb);
        ASSERT_EQ(steps.size(), c.records) << c.name;
        // Adds the last riser back: 3.0 / (16 + 1) = 0.176.
        double rise = c.climb / static_cast<double>(c.records + 1);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i].top, rise * static_cast<double>(i + 1), 1e-12) << c.name;
            EXPECT_EQ(steps[i].landing, i == c.landing) << c.name << " record " << i;
        }
    }
    std::vector<StairStep> one = lay_out_stairs(stair(StairShape::Straight), 0.36);
    EXPECT_EQ(one[0].top, 0.18);
}

TEST(StairsLayout, CornersOfTurnAndU) {
    // 3.0 m: 17 risers, k = 7, the landing at 8 rises; 1 m wide, climbing along +x
    std::vector<StairStep> turn = lay_out_stairs(stair(StairShape::Turn), 3.0);
    expect_corners(turn[0], {{{0, -0.5}, {0.28, -0.5}, {0.28, 0.5}, {0, 0.5}}}, "first step");
    // Seven steps of 0.28 end at 1.96, and the landing is as long as the stair is wide.
    expect_corners(turn[7], {{{1.96, -0.5}, {2.96, -0.5}, {2.96, 0.5}, {1.96, 0.5}}},
                   "turn landing");
    // The landing already carries the direction of the second flight, not that of the first.
    EXPECT_EQ(turn[7].direction, (Vec2{0, 1}) * 1.0);
    expect_corners(turn[8], {{{1.96, 0.5}, {2.96, 0.5}, {2.96, 0.78}, {1.96, 0.78}}},
                   "turn second flight");

    std::vector<StairStep> u = lay_out_stairs(stair(StairShape::U), 3.0);
    // The landing spans both flights and the gap of 0.1 between them: 1 + 0.1 + 1 = 2.1, from -0.5
    // to 1.6.
    expect_corners(u[7], {{{1.96, -0.5}, {2.96, -0.5}, {2.96, 1.6}, {1.96, 1.6}}}, "u landing");
    expect_corners(u[8], {{{1.68, 0.6}, {1.96, 0.6}, {1.96, 1.6}, {1.68, 1.6}}}, "u back");
    // the last step of the second flight lies 0.28 behind the foot line
    expect_corners(u[15], {{{-0.28, 0.6}, {0, 0.6}, {0, 1.6}, {-0.28, 1.6}}}, "u last");
    EXPECT_NEAR(u[15].direction.x, -1, 1e-15);

    // mirrored, both fold to the other side
    std::vector<StairStep> mt = lay_out_stairs(stair(StairShape::Turn, 1, true), 3.0);
    // Mirroring flips the side but keeps each corner at its index, so corner 2 goes from 0.78 to
    // -0.78.
    EXPECT_NEAR(mt[8].corners[2].y, -0.78, 1e-12);
    std::vector<StairStep> mu = lay_out_stairs(stair(StairShape::U, 1, true), 3.0);
    EXPECT_NEAR(mu[15].corners[2].y, -1.6, 1e-12);

    // a narrow stair is laid out 0.5 wide
    std::vector<StairStep> narrow = lay_out_stairs(stair(StairShape::Straight, 0.3), 3.0);
    // Corners 1 and 2 span the width of the step.
    EXPECT_NEAR(narrow[0].corners[2].y - narrow[0].corners[1].y, 0.5, 1e-12);
    std::vector<StairStep> nan_width = lay_out_stairs(stair(StairShape::Straight, kNaN), 3.0);
    ASSERT_FALSE(nan_width.empty());
    EXPECT_NEAR(nan_width[0].corners[2].y, 0.25, 1e-12);
}

TEST(StairsLayout, BadInputGivesNoSteps) {
    struct Case {
        const char *name;
        Stair stair;
        double climb;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Nothing is laid out when the place, angle or climb is not finite, the climb is not above
    // zero, or the width is too large to compute with. A width that is NaN or too small is
    // different: it falls back to 0.5.
    const Case cases[] = {
        {"NaN climb", stair(StairShape::Straight), kNaN},
        {"negative climb", stair(StairShape::Turn), -2},
        {"zero climb", stair(StairShape::U), 0},
        {"infinite climb", stair(StairShape::Straight), inf},
        {"NaN place", {{kNaN, 0}, 0, 1, StairShape::Straight, false}, 3},
        {"NaN angle", {{0, 0}, kNaN, 1, StairShape::Straight, false}, 3},
        {"infinite width", stair(StairShape::U, inf), 3},
        {"width beyond doubles", stair(StairShape::U, 1.7e308), 3},
    };
    for (const Case &c : cases) {
        // The guards and the hole have to come out empty together with the steps, so no railing or
        // opening is left without a stair.
        EXPECT_TRUE(lay_out_stairs(c.stair, c.climb).empty()) << c.name;
        EXPECT_TRUE(stair_railings(c.stair, c.climb).empty()) << c.name;
        EXPECT_TRUE(stair_hole_edges(c.stair, c.climb).empty()) << c.name;
        EXPECT_TRUE(stair_hole(c.stair, c.climb).empty()) << c.name;
    }
    // a huge climb is laid out with the capped riser count, every top finite
    std::vector<StairStep> tall = lay_out_stairs(stair(StairShape::Straight), 1e300);
    // The capped 1000 risers, less the last one, which has no step of its own.
    ASSERT_EQ(tall.size(), 999u);
    EXPECT_TRUE(std::isfinite(tall.back().top));
}

TEST(StairsHole, StepsUnderLowHeadRoom) {
    // 2.7 m: the rise is 0.16875; steps from the 4th (top 0.675) leave less than 2.1 m
    std::vector<StairStep> steps = lay_out_stairs(stair(StairShape::Straight), 2.7);
    ShapeList hole_steps = stair_hole_steps(steps, 2.7);
    // The third step, at 0.506, still leaves 2.19 m and the fourth only 2.025, so steps 4 to 15
    // make up the hole.
    EXPECT_EQ(hole_steps.size(), 12u);
    EXPECT_EQ(step_quads(steps).size(), 15u);
    ShapeList hole = stair_hole(stair(StairShape::Straight), 2.7);
    // The twelve step quads are merged into a single shape.
    ASSERT_EQ(hole.size(), 1u);
    EXPECT_NEAR(net_area(hole), (4.2 - 0.84) * 1, 1e-6);

    // its guards: three sides, the arrival side at u = 4.2 left open, normals away from it
    std::vector<StairGuard> guards = stair_hole_edges(stair(StairShape::Straight), 2.7);
    ASSERT_EQ(guards.size(), 3u);
    for (const StairGuard &g : guards) {
        // The top is 0.9, where the flights' guards through the hole reach 2.7 + 0.9 = 3.6. The
        // heights here therefore count from the floor around the hole, and those of the flights
        // from the storey below.
        EXPECT_EQ(g.top_a, 0.9);
        EXPECT_EQ(g.top_b, 0.9);
        EXPECT_FALSE(std::abs(g.a.x - 4.2) < 1e-6 && std::abs(g.b.x - 4.2) < 1e-6);
        // A point 0.05 along the normal from the guard's middle. It has to lie on the floor beside
        // the hole.
        Vec2 mid = (g.a + g.b) * 0.5 + g.normal * 0.05;
        EXPECT_FALSE(shapes_contain(hole, mid)) << mid.x << " " << mid.y;
    }
}

TEST(StairsGuards, FlightsAndLandings) {
    // straight 2.7: steps 0 to 2 under the floor above (2.5 high), 3 to 14 through the hole
    std::vector<StairGuard> g = stair_railings(stair(StairShape::Straight), 2.7);
    ASSERT_EQ(g.size(), 4u);
    struct Want {
        Vec2 a, b, normal;
        double top;
    };
    // Each side is split at 3 x 0.28 = 0.84, where the hole begins. Before it the guard stops at
    // 2.7 - 0.2 = 2.5, below the floor above; after it the guard rises to 2.7 + 0.9 = 3.6. The
    // normals point towards the steps, unlike those round the hole.
    const Want want[] = {
        {{0, -0.5}, {0.84, -0.5}, {0, 1}, 2.5},
        {{0, 0.5}, {0.84, 0.5}, {0, -1}, 2.5},
        {{0.84, -0.5}, {4.2, -0.5}, {0, 1}, 3.6},
        {{0.84, 0.5}, {4.2, 0.5}, {0, -1}, 3.6},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(g[i].a.x, want[i].a.x, 1e-12) << i;
        EXPECT_NEAR(g[i].a.y, want[i].a.y, 1e-12) << i;
        EXPECT_NEAR(g[i].b.x, want[i].b.x, 1e-12) << i;
        EXPECT_NEAR(g[i].b.y, want[i].b.y, 1e-12) << i;
        EXPECT_NEAR(g[i].normal.y, want[i].normal.y, 1e-12) << i;
        EXPECT_NEAR(g[i].top_a, want[i].top, 1e-12) << i;
        EXPECT_EQ(g[i].top_a, g[i].top_b) << i;
    }

    // landings: guards on the open sides only, high by how far below the floor above they lie
    struct Case {
        const char *name;
        StairShape shape;
        double climb;
        std::size_t landing_guards;
        double top;
    };
    // A turn's landing is open on two sides, as the flights take the other two. A U's has both
    // flights on one side, so three remain. A landing with head room under the floor above ends at
    // 5 - 0.2 = 4.8; one below the hole reaches 3 + 0.9 = 3.9.
    const Case cases[] = {
        {"turn landing near the top", StairShape::Turn, 3.0, 2, 3.9},
        {"turn landing lower down", StairShape::Turn, 5.0, 2, 4.8},
        {"u landing", StairShape::U, 3.0, 3, 3.9},
    };
    for (const Case &c : cases) {
        std::vector<StairStep> steps = lay_out_stairs(stair(c.shape), c.climb);
        std::size_t landing = 0;
        // Relies on each of these shapes having a landing; a straight stair would run past the
        // end.
        while (!steps[landing].landing) {
            ++landing;
        }
        Vec2 centre = (steps[landing].corners[0] + steps[landing].corners[2]) * 0.5;
        std::size_t count = 0;
        for (const StairGuard &guard : stair_railings(stair(c.shape), c.climb)) {
            const auto &k = steps[landing].corners;
            bool on_landing = false;
            for (std::size_t e = 0; e < 4; ++e) {
                // Matched exactly, so a landing's guard has to use the landing's corners unchanged
                // and in their order.
                on_landing |= guard.a == k[e] && guard.b == k[(e + 1) % 4];
            }
            if (on_landing) {
                ++count;
                EXPECT_NEAR(guard.top_a, c.top, 1e-12) << c.name;
                Vec2 in = (guard.a + guard.b) * 0.5 + guard.normal * 0.1 - centre;
                Vec2 out = (guard.a + guard.b) * 0.5 - centre;
                // A small step along the normal brings the point closer to the centre, so the
                // guard faces into the landing.
                EXPECT_LT(std::hypot(in.x, in.y), std::hypot(out.x, out.y)) << c.name;
            }
        }
        EXPECT_EQ(count, c.landing_guards) << c.name;
    }
}

TEST(StairsFit, WhereAStairMayStand) {
    Stair s = stair(StairShape::Straight); // 4.48 m long at 3 m, 1 m wide
    struct Case {
        const char *name;
        Building b;
        std::size_t storey;
        Stair stair;
        std::optional<std::size_t> skip;
        bool fits;
    };
    Building with_void = block(3, 3);
    with_void.floors[0].voids.push_back(rect(2, 0.45, 3, 1)); // 0.05 m2 over the steps
    Building small_void = block(3, 3);
    small_void.floors[0].voids.push_back(rect(2, 0.495, 3, 1)); // 0.005 m2: still clear
    Building crowded = block(3, 3);
    crowded.floors[0].stairs.push_back(s);
    Building neighbour = block(3, 3);
    // Spans y from 0.49 to 1.49 and so overlaps the stair by 0.01 over its whole length, 0.045 m2.
    // The one below, at 1.0, shares only an edge.
    neighbour.floors[0].stairs.push_back({{0, 0.99}, 0, 1, StairShape::Straight, false});
    Building spaced = block(3, 3);
    spaced.floors[0].stairs.push_back({{0, 1.0}, 0, 1, StairShape::Straight, false});
    Building tiny = block(3, 0);
    tiny.points = rect(0, 0, 0.5, 0.5);
    Building one_storey = block(1, 1);
    Building none = block(0, 0);
    Building hundred = block(100, 0);
    // The building spans x from -5 to 15 and y from -5 to 5. Starting at x = 11 the stair ends at
    // 15.48; turned and starting at y = 1 it ends at 5.48; 11 m wide it reaches from -5.5 to 5.5.
    // The top storey has no floor above to climb to, so storey 98 is the last of a hundred. For
    // SIZE_MAX, adding 1 would wrap to 0 and look like a real storey.
    const Case cases[] = {
        {"ground floor", block(3, 3), 0, s, std::nullopt, true},
        {"no plan: outline only", block(3, 0), 1, s, std::nullopt, true},
        {"top storey", block(3, 3), 2, s, std::nullopt, false},
        {"single storey", one_storey, 0, s, std::nullopt, false},
        {"no storeys", none, 0, s, std::nullopt, false},
        {"hundred storeys, the 99th", hundred, 98, s, std::nullopt, true},
        {"storey beyond the building", block(3, 3), 7, s, std::nullopt, false},
        {"storey index at the limit", block(3, 3), SIZE_MAX, s, std::nullopt, false},
        {"a corner off the floor",
         block(3, 3),
         0,
         {{11, 0}, 0, 1, StairShape::Straight, false},
         std::nullopt,
         false},
        {"wider than the building", block(3, 3), 0, stair(StairShape::Straight, 11), std::nullopt,
         false},
        {"turned off the floor",
         block(3, 3),
         0,
         {{0, 1}, std::numbers::pi / 2, 1, StairShape::Straight, false},
         std::nullopt,
         false},
        {"over a floor opening", with_void, 0, s, std::nullopt, false},
        {"touching a floor opening", small_void, 0, s, std::nullopt, true},
        {"over itself", crowded, 0, s, std::nullopt, false},
        {"over itself, skipped", crowded, 0, s, 0, true},
        {"overlapping a neighbour", neighbour, 0, s, std::nullopt, false},
        {"beside a neighbour", spaced, 0, s, std::nullopt, true},
        {"no outline", tiny, 0, s, std::nullopt, false},
        {"NaN climb",
         [] {
             Building b = block(3, 3);
             b.ground_height = kNaN;
             return b;
         }(),
         0, s, std::nullopt, false},
        {"1e9 m away",
         block(3, 3),
         0,
         {{1e9, 0}, 0, 1, StairShape::Straight, false},
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        // The skip index leaves out one stair of that storey, so a stair already placed can be
        // tested without colliding with itself.
        EXPECT_EQ(stairs_fit(c.b, c.storey, c.stair, c.skip), c.fits) << c.name;
    }
}

TEST(StairsCopies, MatchingStopsAtTheFirstFloorWithout) {
    Stair s = stair(StairShape::Turn);
    Stair moved = s;
    // A millimetre is enough to make it a different stair.
    moved.at.x += 0.001;
    Building b = block(7, 7);
    for (std::size_t f : {0u, 1u, 2u, 4u, 5u}) {
        b.floors[f].stairs.push_back(f == 2 ? moved : s);
    }
    // Put in front, so that on storey 1 the matching stair has index 1 and the indices in the
    // pairs are tested too.
    b.floors[1].stairs.insert(b.floors[1].stairs.begin(), moved);
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Pairs of storey and index, lowest storey first. Upwards the run stops at storey 2, which
    // holds only the moved stair, and so the equal stairs on 4 and 5 are not reached.
    EXPECT_EQ(matching_stairs(b, 1, s), (Pairs{{0, 0}, {1, 1}}));
    EXPECT_EQ(matching_stairs(b, 5, s), (Pairs{{4, 0}, {5, 0}}));
    EXPECT_EQ(matching_stairs(b, 2, moved), (Pairs{{1, 0}, {2, 0}}));
    // Storey 3 holds no such stair, so there is no run to start from.
    EXPECT_TRUE(matching_stairs(b, 3, s).empty());
    EXPECT_TRUE(matching_stairs(b, 9, s).empty());
}

TEST(StairsCopies, SpreadAndRemove) {
    Stair s = stair(StairShape::Straight);
    Building b = block(5, 5);
    b.floors[0].voids.push_back(rect(1, -0.5, 2, 0.5)); // the stair does not fit on 0
    b.floors[2].stairs.push_back(s);
    // three up, two down: storeys 0 to 5, but never the top storey 4
    EXPECT_EQ(spread_stairs(b, 2, s, 3, 2), (std::vector<std::size_t>{0}));
    std::vector<std::size_t> counts;
    for (const FloorPlan &f : b.floors) {
        counts.push_back(f.stairs.size());
    }
    // Storey 0 was refused because of its void and is named in the result. The top storey gets no
    // copy, and it is not named either.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 1, 0}));

    // narrowing the span removes the copies outside it
    EXPECT_TRUE(spread_stairs(b, 2, s, 0, 0).empty());
    counts.clear();
    for (const FloorPlan &f : b.floors) {
        counts.push_back(f.stairs.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1, 0, 0}));

    // The spans are far larger than the building and have to be limited before they are added to
    // the storey, or the sum would wrap.
    spread_stairs(b, 2, s, SIZE_MAX, SIZE_MAX);
    // Removes the stair on storey 2 itself along with its copies.
    remove_stair_copies(b, 2, s);
    for (const FloorPlan &f : b.floors) {
        EXPECT_TRUE(f.stairs.empty());
    }
}

TEST(StairsRailingMesh, PiecesPerSegment) {
    struct Case {
        const char *name;
        std::vector<RailingLine> segments;
        std::size_t boxes;
    };
    // Each segment brings its own two posts, so where two segments meet there are two at the same
    // place. The 0.1 m segment adds 2 rails, 1 baluster and 2 posts.
    const Case cases[] = {
        {"none", {}, 0},
        // rails, the post at A, ceil(1 / 0.12) = 9 balusters, the post at B
        {"one metre", {{{0, 0}, {1, 0}}}, 2 + 1 + 9 + 1},
        {"too short: its end post only", {{{0, 0}, {5e-7, 0}}}, 1},
        {"two segments", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 0.1}}}, 13 + 2 + 1 + 1 + 1},
        {"NaN end", {{{0, 0}, {kNaN, 0}}}, 0},
    };
    for (const Case &c : cases) {
        MeshPart m = railing_mesh(c.segments, 3);
        // A box has 12 triangles and so 36 indices.
        EXPECT_EQ(m.indices.size(), c.boxes * 36) << c.name;
    }
    // the top rail first: 0.97 above the floor, 0.06 thick
    MeshPart m = railing_mesh({{{0, 0}, {1, 0}}}, 3);
    float top = -1;
    // A box has 24 vertices, 4 for each side, so this reads just the first box, the top rail.
    for (std::size_t i = 0; i < 24; ++i) {
        top = std::max(top, m.positions[i][1]);
    }
    // The rail's middle is at 3 + 0.97, and half its thickness, 0.03, brings the top to 4.
    EXPECT_FLOAT_EQ(top, 4.0f);
    // a huge segment is bounded
    MeshPart far = railing_mesh({{{-1e9, 0}, {1e9, 0}}}, 0);
    // At one per 0.12 m, 2e9 m would need about 17 billion balusters. They stop at 10000, and the
    // 4 stands for two rails and two posts.
    EXPECT_LE(far.indices.size(), (4 + 10000u) * 36);
}

} // namespace
} // namespace velbase::geom
