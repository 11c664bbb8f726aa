// Floor openings: cutting with the refusal sentences, the shared floors above, removal,
// picking, the inside test and the railing lines.
#include "velbase/generate/buildings/voids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/floorshape.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A square of 10 x 10 whose number of floor plans is set apart from its number of storeys. Passing
// fewer plans than storeys exercises the paths where a storey exists but has no plan yet.
Building block(std::uint32_t stories, std::size_t plans) {
    Building b;
    b.points = rect(0, 0, 10, 10);
    b.stories = stories;
    b.floors.resize(plans);
    return b;
}

TEST(VoidsCut, RefusalSentences) {
    // A null refusal means the cut must succeed, and voids then says how many openings the storey
    // ends up with.
    struct Case {
        const char *name;
        std::size_t storey;
        std::vector<Vec2> points;
        const char *refusal; // null: accepted
        std::size_t voids = 0;
    };
    // The size limit applies twice, to the area as drawn and to what is left of it on the floor.
    // The triangles of 0.29 and 0.31 m2 bracket the first. The rectangle from x 9.8 to 10.8 is 1
    // m2 as drawn, but 0.2 m2 of it lies inside x = 10, so it gets the other sentence. SIZE_MAX is
    // there because adding one to it wraps to zero, which would slip past a bound written as
    // storey + 1.
    const Case cases[] = {
        {"storey 5 of 3", 5, rect(1, 1, 2, 2), "There is no such floor"},
        {"storey index at the limit", SIZE_MAX, rect(1, 1, 2, 2), "There is no such floor"},
        {"no points", 0, {}, "That area is too small"},
        {"two points", 0, {{1, 1}, {3, 3}}, "That area is too small"},
        {"0.29 m2 triangle", 0, {{1, 1}, {2, 1}, {1, 1.58}}, "That area is too small"},
        {"repeated points", 0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, "That area is too small"},
        {"NaN point", 0, {{1, 1}, {kNaN, 1}, {1, 3}}, "That area is too small"},
        {"0.31 m2 wholly outside",
         0,
         {{11, 1}, {12, 1}, {11, 1.62}},
         "An opening has to be on the floor"},
        {"0.2 m2 on the floor", 0, rect(9.8, 1, 10.8, 2), "An opening has to be on the floor"},
        {"1e9 m away", 0, rect(1e9, 1, 1e9 + 1, 2), "An opening has to be on the floor"},
        {"0.31 m2 triangle inside", 0, {{1, 1}, {2, 1}, {1, 1.62}}, nullptr, 1},
        // a bow tie with lobes of 1.8 and 0.8 m2 wound opposite ways: each becomes an opening
        {"self-crossing", 0, {{1, 1}, {3, 3}, {3, 1}, {1, 4}}, nullptr, 2},
    };
    for (const Case &c : cases) {
        Building b = block(3, 1);
        std::optional<std::string> refused = cut_floor_opening(b, c.storey, c.points);
        EXPECT_EQ(b.floors.size(), 3u) << c.name; // the missing plans come first
        if (c.refusal) {
            EXPECT_EQ(refused, std::string(c.refusal)) << c.name;
            // A refused cut may still have added empty plans, so the check is that no plan holds a
            // void, not that the building is unchanged.
            for (const FloorPlan &f : b.floors) {
                EXPECT_TRUE(f.voids.empty()) << c.name;
            }
        } else {
            EXPECT_EQ(refused, std::nullopt) << c.name;
            EXPECT_EQ(b.floors[c.storey].voids.size(), c.voids) << c.name;
        }
    }
    // a building of no storeys has no floor
    Building none = block(0, 0);
    EXPECT_EQ(cut_floor_opening(none, 0, rect(1, 1, 2, 2)), "There is no such floor");
}

TEST(VoidsCut, TrimmedMergedAndCounterclockwise) {
    Building b = block(3, 1);
    // storey 2 of a building with one plan: the two missing plans come first
    EXPECT_EQ(cut_floor_opening(b, 2, reversed(rect(8, 4, 12, 6))), std::nullopt);
    ASSERT_EQ(b.floors.size(), 3u);
    ASSERT_EQ(b.floors[2].voids.size(), 1u);
    // This reference points into the voids of storey 2, which the next cut changes, so it is read
    // before that cut.
    const Ring &v = b.floors[2].voids[0];
    EXPECT_GT(signed_area(v), 0);         // drawn clockwise, stored counterclockwise
    EXPECT_NEAR(signed_area(v), 4, 1e-9); // trimmed to the outline at x = 10

    // an overlapping second opening merges into the first
    EXPECT_EQ(cut_floor_opening(b, 2, rect(7, 5, 9, 7)), std::nullopt);
    ASSERT_EQ(b.floors[2].voids.size(), 1u);
    // The first opening covers 8 to 10 by 4 to 6 and the second 7 to 9 by 5 to 7. Their overlap, 8
    // to 9 by 5 to 6, is 1 m2 and must count once, giving 7.
    EXPECT_NEAR(signed_area(b.floors[2].voids[0]), 4 + 4 - 1, 1e-9);
    // a separate one is a second void
    EXPECT_EQ(cut_floor_opening(b, 2, rect(1, 1, 2, 2)), std::nullopt);
    EXPECT_EQ(b.floors[2].voids.size(), 2u);

    // a ring of openings swallows the floor it closes in
    Building ring = block(1, 1);
    // These three strips meet along edges without overlapping and form a C that is open to the
    // east, so the middle is still joined to the rest of the floor.
    for (const Contour &c : {rect(2, 2, 8, 3), rect(2, 7, 8, 8), rect(2, 3, 3, 7)}) {
        ASSERT_EQ(cut_floor_opening(ring, 0, c), std::nullopt);
    }
    ASSERT_EQ(cut_floor_opening(ring, 0, rect(7, 3, 8, 7)), std::nullopt);
    ASSERT_EQ(ring.floors[0].voids.size(), 1u);
    // The four strips add up to 6 + 6 + 4 + 4 = 20 m2. The expected 36 is the full 6 x 6 square,
    // so the 4 x 4 island in the middle has become part of the one void.
    EXPECT_NEAR(signed_area(ring.floors[0].voids[0]), 36, 1e-9);
}

// One count for each plan, lowest storey first. The length is compared too, so an expected list of
// four also proves that four plans exist.
std::vector<std::size_t> void_counts(const Building &b) {
    std::vector<std::size_t> counts;
    for (const FloorPlan &f : b.floors) {
        counts.push_back(f.voids.size());
    }
    return counts;
}

TEST(VoidsShared, CutsTheUnbrokenRunAbove) {
    using Counts = std::vector<std::size_t>;
    Building same = block(4, 0);
    // The cut goes upwards from storey 1 and leaves storey 0 alone. The result counts the storeys
    // cut, the starting one included: 1, 2 and 3 make 3.
    Result<std::size_t> cut = cut_floor_opening_shared(same, 1, rect(4, 4, 6, 6));
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(*cut, 3u);
    EXPECT_EQ(void_counts(same), (Counts{0, 1, 1, 1}));

    Building differs = block(4, 4);
    // The opening at 4 to 6 would fit on this 10 x 8 floor as well, so it is the different shape
    // that ends the run, not a lack of room.
    differs.floors[2].footprint = std::vector<Shape>{{rect(0, 0, 10, 8)}};
    cut = cut_floor_opening_shared(differs, 1, rect(4, 4, 6, 6));
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(*cut, 1u); // storey 3 shares the shape but lies beyond storey 2
    EXPECT_EQ(void_counts(differs), (Counts{0, 1, 0, 0}));

    Building refused = block(4, 4);
    cut = cut_floor_opening_shared(refused, 1, rect(20, 20, 22, 22));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "An opening has to be on the floor");
    // A refusal on the starting storey must leave the storeys above it uncut too.
    EXPECT_EQ(void_counts(refused), (Counts{0, 0, 0, 0}));
    cut = cut_floor_opening_shared(refused, 9, rect(4, 4, 6, 6));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "There is no such floor");
    Building hundred = block(100, 0);
    cut = cut_floor_opening_shared(hundred, 0, rect(4, 4, 6, 6));
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(*cut, 100u);
}

TEST(VoidsRemove, TheRunOfIdenticalCopiesOnly) {
    using Counts = std::vector<std::size_t>;
    Building b = block(6, 6);
    ASSERT_TRUE(cut_floor_opening_shared(b, 1, rect(4, 4, 6, 6)).ok());
    // Clearing storey 4 breaks the run, leaving identical copies on storeys 1 to 3 and a detached
    // one on storey 5.
    b.floors[4].voids.clear();
    b.floors[0].voids.push_back(rect(1, 1, 2, 2)); // another void below the run
    ASSERT_EQ(void_counts(b), (Counts{1, 1, 1, 1, 0, 1}));
    // Starting from the middle of the run shows that removal spreads both ways: down to storey 1,
    // stopping at the different void on storey 0, and up to storey 3, stopping at the gap on
    // storey 4.
    remove_void(b, 2, 0);
    EXPECT_EQ(void_counts(b), (Counts{1, 0, 0, 0, 0, 1})); // storey 5 keeps its copy
    // Three calls that must do nothing: storey 2 has no void left, storey 9 does not exist, and
    // storey 5 has one void, so index 3 is past its end.
    remove_void(b, 2, 0);
    remove_void(b, 9, 0);
    remove_void(b, 5, 3);
    EXPECT_EQ(void_counts(b), (Counts{1, 0, 0, 0, 0, 1}));
}

TEST(VoidsPick, FirstVoidHoldingThePoint) {
    Building b = block(2, 1);
    b.floors[0].voids = {rect(1, 1, 3, 3), rect(2, 2, 4, 4)};
    // The point lies in both rectangles, which overlap from 2 to 3, and the lower index wins.
    EXPECT_EQ(void_at(b, 0, {2.5, 2.5}), 0u);
    EXPECT_EQ(void_at(b, 0, {3.5, 3.5}), 1u);
    EXPECT_EQ(void_at(b, 0, {5, 5}), std::nullopt);
    // Storey 1 exists but has no plan, so the lookup has to answer empty instead of indexing past
    // the plans.
    EXPECT_EQ(void_at(b, 1, {2.5, 2.5}), std::nullopt);
    EXPECT_EQ(void_at(b, 0, {kNaN, 2.5}), std::nullopt);
}

TEST(VoidsInside, DrawnAreaWhollyOnTheFloor) {
    Building b = block(1, 0);
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        bool inside;
    };
    // Unlike a cut, which trims a drawing to the outline, this test rejects one that crosses it.
    // It also wants some clearance: an edge at x = 9.99 is inside the floor but too close to the
    // wall at 10. The 0.5 x 0.5 square is 0.25 m2, too small wherever it lies.
    const Case cases[] = {
        {"inside", rect(2, 2, 4, 4), true},
        {"drawn clockwise", reversed(rect(2, 2, 4, 4)), true},
        {"0.01 from the wall", rect(8, 2, 9.99, 4), false},
        {"across the outline", rect(8, 2, 12, 4), false},
        {"too small", rect(2, 2, 2.5, 2.5), false},
        {"two points", {{2, 2}, {4, 4}}, false},
        {"NaN", {{2, 2}, {kNaN, 2}, {4, 4}}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(area_inside_floor(b, 0, c.points), c.inside) << c.name;
    }
}

TEST(VoidsRailings, FreeEdgesMovedOntoTheFloor) {
    Building b = block(1, 1);
    // against the east wall: the edge on x = 10 is wall, the other three get railings
    b.floors[0].voids.push_back(rect(8, 4, 10, 6));
    b.floors[0].voids.push_back({{1, 1}, {1.04, 1}, {1.04, 3}, {1, 3}}); // 0.04 edges: skipped
    std::vector<RailingLine> lines = void_railing_lines(b, 0);
    ASSERT_EQ(lines.size(), 5u);
    // Each line is its edge moved 0.04 away from the void, so the railing stands on the floor and
    // not over the hole. The edge from (8, 4) to (10, 4) moves to y = 3.96, while its ends keep
    // their x. Lines follow the order of the voids and then of their edges: three from the first
    // and the two long sides of the second.
    const RailingLine want[] = {
        {{8, 3.96}, {10, 3.96}}, {{10, 6.04}, {8, 6.04}}, {{7.96, 6}, {7.96, 4}},
        {{1.08, 1}, {1.08, 3}},  {{0.96, 3}, {0.96, 1}},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].first.x, want[i].first.x, 1e-12) << i;
        EXPECT_NEAR(lines[i].first.y, want[i].first.y, 1e-12) << i;
        EXPECT_NEAR(lines[i].second.x, want[i].second.x, 1e-12) << i;
        EXPECT_NEAR(lines[i].second.y, want[i].second.y, 1e-12) << i;
    }
    EXPECT_TRUE(void_railing_lines(b, 3).empty());
}

TEST(VoidsClip, AFloorCutTakesTheOpeningsOutsideWithIt) {
    // storey 1 keeps its west half; its openings once stayed and stood railed outside
    struct Case {
        const char *name;
        Ring opening;
        std::size_t left;
        double area;
    };
    // Areas after the cut at x = 5: the opening from x 3 to 8 keeps 2 x 3 = 6 m2, and the sliver
    // from 4.95 would keep 0.05 x 3 = 0.15 m2, which is dropped altogether.
    const Case cases[] = {
        {"wholly on the kept half", rect(1, 1, 3, 3), 1, 4},
        {"across the cut", rect(3, 2, 8, 5), 1, 6},
        {"wholly on the cut half", rect(6, 2, 9, 5), 0, 0},
        {"a sliver left on the floor", rect(4.95, 2, 8, 5), 0, 0},
    };
    for (const Case &c : cases) {
        Building b = block(2, 2);
        // The opening has to be in place before the floor changes, since it is the floor change
        // that must trim it.
        b.floors[1].voids = {c.opening};
        ASSERT_EQ(change_floor_area(b, 1, true, rect(5, -1, 11, 11)), std::nullopt) << c.name;
        ASSERT_EQ(b.floors[1].voids.size(), c.left) << c.name;
        double area = 0;
        for (const Ring &v : b.floors[1].voids) {
            EXPECT_GT(signed_area(v), 0) << c.name;
            area += signed_area(v);
        }
        EXPECT_NEAR(area, c.area, 1e-3) << c.name;
        // The bound is the new edge at x = 5 plus a little more than the 0.04 by which railings
        // are moved off their edges.
        for (const RailingLine &l : void_railing_lines(b, 1)) {
            EXPECT_LE(std::max(l.first.x, l.second.x), 5.05) << c.name;
        }
    }
    // a stored map with an opening outside its storey builds no railing out there
    Building stored = block(2, 2);
    // Footprint and void are set directly, so no floor change has trimmed the void and the railing
    // code itself has to leave out edges beyond the floor.
    stored.floors[1].footprint = ShapeList{Shape{rect(0, 0, 5, 10)}};
    stored.floors[1].voids = {rect(6, 2, 9, 5)};
    EXPECT_TRUE(void_railing_lines(stored, 1).empty());
}

} // namespace
} // namespace velbase::geom
