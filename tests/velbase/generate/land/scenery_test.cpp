// Scenery placement: the generator, the tries of a dab, the spacing rule, the scatter's
// snapping and determinism, picking, the erasing brush and the free-spot test.
#include "velbase/generate/land/scenery.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Scenery item(SceneryKind kind, Vec2 at, double size = 1) {
    return {kind, at, size, 0};
}

// The existing item is in the grid and the candidate is merely asked about, so swapping the
// arguments tests the rule the other way round.
bool blocked_by(const Scenery &existing, const Scenery &candidate) {
    SceneryGrid grid;
    scenery_grid_insert(grid, existing);
    return scenery_grid_blocked(grid, candidate);
}

// Hundredths are mostly not exact in binary: 0.29 * 100 comes out just below 29, hence the
// tolerance. NaN fails the comparison and counts as not on a hundredth.
bool on_hundredths(double v) {
    return std::abs(v * 100 - std::round(v * 100)) < 1e-6;
}

const ScenerySpotTaken kNothingTaken = [](double, double) { return false; };

TEST(SceneryRandom, XorshiftFromStateOne) {
    std::uint64_t s = 1;
    // By hand from 1: shifting left by 13 and combining by exclusive or gives 8193, shifting right
    // by 7 gives 8257, and shifting left by 17 gives 1082261504 + 8257 = 1082269761. The result is
    // also the new state, so stored seeds depend on these exact values.
    EXPECT_EQ(scenery_random_step(s), 1082269761u);
    EXPECT_EQ(s, 1082269761u);
    EXPECT_EQ(scenery_random_step(s), 1152992998833853505u);
    // The top 53 bits fill a double exactly, giving a value from 0 up to but not including 1.
    EXPECT_EQ(scenery_random_unit(1152992998833853505u),
              static_cast<double>(1152992998833853505u >> 11) * 0x1p-53);
    // With all bits set the result is (2^53 - 1) / 2^53. Scaling the full 64 bits would round up
    // to 1.0 and could index one past the end of a list.
    EXPECT_LT(scenery_random_unit(~std::uint64_t{0}), 1.0);
}

TEST(SceneryScatter, TriesFollowAreaAndDensity) {
    // The counts fit one try per 12 square metres, rounded up: 314.2 / 12 = 26.2 gives 27, and
    // 7854 / 12 = 654.5 gives 655 before the cap of 600. Density NaN ends up like density 0, with
    // one try. A radius of 1e200 squares to infinity in a double and must still give 600.
    struct Case {
        const char *name;
        double radius, density;
        std::uint32_t tries;
    } cases[] = {
        {"10 m at full density", 10, 1, 27},
        {"50 m capped from 655", 50, 1, 600},
        {"density 0 still tries once", 10, 0, 1},
        {"density above 1 is clamped", 10, 7, 27},
        {"density NaN", 10, kNaN, 1},
        {"radius 1e6", 1e6, 1, 600},
        {"radius past the doubles' squares", 1e200, 1, 600},
    };
    for (const Case &c : cases) {
        SceneryBrush brush{{SceneryKind::Rock}, c.radius, c.density, 0};
        EXPECT_EQ(scenery_dab_tries(brush), c.tries) << c.name;
        // every try moves the state five steps, kept or not
        std::uint64_t state = 99, expected = 99;
        SceneryGrid grid;
        // With each spot refused nothing is placed, so the steps counted are those of rejected
        // tries: 5 * 27 = 135 for the first case. A rejected try that drew fewer numbers would
        // shift the items after it.
        scatter_scenery(brush, 0, 0, state, grid, [](double, double) { return true; });
        for (std::uint32_t i = 0; i < 5 * c.tries; ++i)
            scenery_random_step(expected);
        EXPECT_EQ(state, expected) << c.name;
    }
}

TEST(SceneryScatter, BrushesThatCannotPaintLeaveEverythingAlone) {
    const double inf = std::numeric_limits<double>::infinity();
    // The brush holds its kinds, radius, density and variety in that order.
    struct Case {
        const char *name;
        SceneryBrush brush;
        double x;
    } cases[] = {
        {"no kinds", {{}, 10, 1, 1}, 0},
        {"radius 0", {{SceneryKind::Grass}, 0, 1, 1}, 0},
        {"negative radius", {{SceneryKind::Grass}, -3, 1, 1}, 0},
        {"radius NaN", {{SceneryKind::Grass}, kNaN, 1, 1}, 0},
        {"radius infinite", {{SceneryKind::Grass}, inf, 1, 1}, 0},
        {"centre NaN", {{SceneryKind::Grass}, 10, 1, 1}, kNaN},
    };
    for (const Case &c : cases) {
        std::uint64_t state = 12345;
        SceneryGrid grid;
        EXPECT_TRUE(scatter_scenery(c.brush, c.x, 0, state, grid, kNothingTaken).empty()) << c.name;
        // The state must stay at its seed, so a stroke that cannot paint does not change what the
        // next one places.
        EXPECT_EQ(state, 12345u) << c.name;
        EXPECT_TRUE(grid.cells.empty()) << c.name;
    }
}

TEST(ScenerySpacing, LimitsByClassAreStrict) {
    const SceneryKind trees[] = {SceneryKind::RoundTree, SceneryKind::Pine, SceneryKind::Birch,
                                 SceneryKind::Palm};
    struct Case {
        const char *name;
        Scenery existing, candidate;
        bool blocked;
    };
    // Distances lie on both sides of each limit: 1.70 is below 1.705 and blocked, 1.71 is above it
    // and free. The last two pairs are 6.2 m and 6.0 m apart, both well within 8.8 m; what differs
    // is that a cell border lies between x = 11.9 and x = 12.1. Items further apart than the
    // neighbouring cells are therefore not kept apart, whatever their size.
    std::vector<Case> cases = {
        // 0.55 x (1.6 + 1.5) = 1.705
        {"round tree and pine at 1.70", item(SceneryKind::RoundTree, {0, 0}),
         item(SceneryKind::Pine, {1.70, 0}), true},
        {"round tree and pine at 1.71", item(SceneryKind::RoundTree, {0, 0}),
         item(SceneryKind::Pine, {1.71, 0}), false},
        // 0.8 x (0.2 + 0.2) = 0.32
        {"two grass tufts at 0.31", item(SceneryKind::Grass, {0, 0}),
         item(SceneryKind::Grass, {0, 0.31}), true},
        {"two grass tufts at 0.33", item(SceneryKind::Grass, {0, 0}),
         item(SceneryKind::Grass, {0, 0.33}), false},
        // two palms of size 4 reach 8.8 m, but only the 3 x 3 cells are looked at
        {"palms two cells apart", item(SceneryKind::Palm, {5.9, 1}, 4),
         item(SceneryKind::Palm, {12.1, 1}, 4), false},
        {"palms in neighbouring cells", item(SceneryKind::Palm, {5.9, 1}, 4),
         item(SceneryKind::Palm, {11.9, 1}, 4), true},
    };
    // 0.5 x 0.2 + 0.4 x 2 = 0.9 for a grass tuft beside any tree of size 2, either way round
    for (SceneryKind tree : trees) {
        // One distance on each side of 0.9. Adding both orders for four trees gives 16 cases and
        // shows that it does not matter which of the two was there first.
        for (double d : {0.85, 0.95}) {
            Scenery t = item(tree, {3, 3}, 2), g = item(SceneryKind::Grass, {3 + d, 3});
            cases.push_back({"grass beside a tree", t, g, d < 0.9});
            cases.push_back({"tree beside grass", g, t, d < 0.9});
        }
    }
    for (const Case &c : cases)
        EXPECT_EQ(blocked_by(c.existing, c.candidate), c.blocked)
            << c.name << " (tree kind " << static_cast<int>(c.existing.kind) << ")";
    EXPECT_FALSE(scenery_grid_blocked(SceneryGrid{}, item(SceneryKind::Palm, {0, 0})));
}

TEST(SceneryScatter, PlacedItemsAreSnappedSpacedAndReproducible) {
    struct Case {
        const char *name;
        // The bounds fit sizes from 1 - 0.6 * variety to 1 + 0.6 * variety, so without variety the
        // size is exactly 1.
        double variety, least, most;
    } cases[] = {{"no variety", 0, 1.0, 1.0},
                 {"full variety", 1, 0.4, 1.6},
                 {"variety NaN counts as none", kNaN, 1.0, 1.0}};
    for (const Case &c : cases) {
        SceneryBrush brush{
            {SceneryKind::RoundTree, SceneryKind::Grass, SceneryKind::Rock}, 12, 1, c.variety};
        std::uint64_t state = 7;
        SceneryGrid grid;
        // the lower half is taken
        auto taken = [](double, double y) { return y < 100; };
        std::vector<Scenery> placed = scatter_scenery(brush, 50, 100, state, grid, taken);
        // Guards the loop below, which would pass without checking anything if nothing had been
        // placed.
        ASSERT_GT(placed.size(), 3u) << c.name;
        // The scatter's own grid already holds the whole dab, where an item would be blocked by
        // itself. This second grid is filled in placing order, so an item meets just those placed
        // before it.
        SceneryGrid before;
        for (const Scenery &s : placed) {
            EXPECT_GE(s.size, c.least) << c.name;
            EXPECT_LE(s.size, c.most) << c.name;
            for (double v : {s.at.x, s.at.y, s.size, s.angle})
                EXPECT_TRUE(on_hundredths(v)) << c.name << " " << v;
            EXPECT_GE(s.at.y, 100) << c.name;
            // Snapping to hundredths moves a point by at most 0.005 on each axis, about 0.007 in
            // all, which the extra 0.01 covers.
            EXPECT_LE(std::hypot(s.at.x - 50, s.at.y - 100), 12.01) << c.name;
            EXPECT_GE(s.angle, 0) << c.name;
            // A full turn is 6.283, which snaps to 6.28.
            EXPECT_LE(s.angle, 6.29) << c.name;
            // an item placed earlier in the dab blocks the later tries
            EXPECT_FALSE(scenery_grid_blocked(before, s)) << c.name;
            scenery_grid_insert(before, s);
        }
        // the same seed gives the same items; a second dab goes on from the state
        std::uint64_t again = 7;
        // A fresh grid is needed as well as the same seed: in the used one the first dab's items
        // would block their own repeats.
        SceneryGrid fresh;
        EXPECT_EQ(scatter_scenery(brush, 50, 100, again, fresh, taken), placed) << c.name;
        EXPECT_EQ(again, state) << c.name;
    }
}

TEST(SceneryScatter, HugeBrushDoesBoundedWork) {
    SceneryBrush brush{{SceneryKind::Pine, SceneryKind::Flowers}, 1e6, 1, 1};
    std::uint64_t state = 3;
    SceneryGrid grid;
    std::vector<Scenery> placed = scatter_scenery(brush, 10, -10, state, grid, kNothingTaken);
    EXPECT_LE(placed.size(), 600u);
    // The disc covers about 3.1e12 square metres, so losing ten of the tries to spacing is already
    // very unlikely.
    EXPECT_GT(placed.size(), 590u); // 600 tries over a vast disc rarely meet
    for (const Scenery &s : placed) {
        ASSERT_TRUE(std::isfinite(s.at.x) && std::isfinite(s.at.y) && std::isfinite(s.size));
        ASSERT_LE(std::hypot(s.at.x - 10, s.at.y + 10), 1e6 + 0.01);
    }
}

TEST(SceneryPick, NearestWithinFootprintOrHalfAMetre) {
    // The order matters, since the result is an index into this list.
    std::vector<Scenery> items = {
        item(SceneryKind::Grass, {0, 0}), item(SceneryKind::RoundTree, {10, 0}),
        item(SceneryKind::Rock, {11, 0}, 2), item(SceneryKind::Rock, {13, 0}, 2)};
    // At x = 10.6 the tree is 0.6 away and the rock at 11 is 0.4 away, so index 2 wins; at 10.4 it
    // is the reverse. At x = 12 the rocks at 11 and 13 are both 1 m away and the lower index is
    // kept.
    struct Case {
        const char *name;
        Vec2 at;
        std::optional<std::size_t> picked;
    } cases[] = {
        {"grass within half a metre", {0.45, 0}, 0},
        {"grass beyond half a metre", {0.55, 0}, std::nullopt},
        {"the nearer of two overlapping", {10.6, 0}, 2},
        {"the tree where it is nearer", {10.4, 0}, 1},
        {"equal distances keep the earlier", {12, 0}, 2},
        {"nothing there", {50, 50}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scenery_at(items, c.at.x, c.at.y), c.picked) << c.name;
}

TEST(SceneryBrushPick, RadiusAndKindFilter) {
    std::vector<Scenery> items = {item(SceneryKind::Rock, {0, 0}), item(SceneryKind::Pine, {1, 0}),
                                  item(SceneryKind::Rock, {0, 2}), item(SceneryKind::Rock, {5, 0})};
    using Kinds = std::optional<std::vector<SceneryKind>>;
    // The rock at (0, 2) lies exactly on the radius of 2 and counts as hit, while the one at x = 5
    // is out. No filter means every kind, but a filter with an empty list matches nothing.
    struct Case {
        const char *name;
        Kinds kinds;
        std::vector<std::size_t> hits;
    } cases[] = {
        {"every kind", std::nullopt, {0, 1, 2}},
        {"only rocks", Kinds{{SceneryKind::Rock}}, {0, 2}},
        {"an empty filter", Kinds{std::vector<SceneryKind>{}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scenery_in_brush(items, 0, 0, 2, c.kinds), c.hits) << c.name;
}

TEST(ScenerySpot, RoadsBuildingsAndWaterAreTaken) {
    MapDoc doc = empty_map_document();
    Water lake;
    lake.shape = water_shape::Lake{rect(100, 0, 110, 10)};
    Water river;
    // A path along x = 200 with width 8, so water reaches 4 m to either side: 203.9 is in it and
    // 204.1 is not.
    river.shape = water_shape::River{{{200, 0}, {200, 100}}, 8, {0.5, 0.5}};
    doc.waters = {lake, river};
    // The first shape has a hole, given as a ring wound the opposite way, and the spot (7, 7)
    // inside it must be free. Roads and buildings come in through this list, whereas water is read
    // from the document.
    ShapeList blocking = {{rect(0, 0, 20, 20), reversed(rect(5, 5, 10, 10))},
                          {rect(40, 0, 50, 10)}};
    struct Case {
        const char *name;
        Vec2 at;
        bool free;
    } cases[] = {
        {"on a road", {2, 2}, false},
        {"in the hole of a road", {7, 7}, true},
        {"in a building", {45, 5}, false},
        {"in a lake", {105, 5}, false},
        {"within half a river's width", {203.9, 50}, false},
        {"beside the river", {204.1, 50}, true},
        {"open land", {70, 70}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scenery_spot_free(doc, blocking, c.at.x, c.at.y), c.free) << c.name;
}

} // namespace
} // namespace velbase::geom
