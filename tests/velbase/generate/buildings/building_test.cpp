// Storey outlines and wall edges with their keys, shape cleaning, net areas, insets and the
// same-shape test, with the bad footprints the editor can hand in.
#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Building building(std::vector<Vec2> points, std::uint32_t stories) {
    Building b;
    b.points = std::move(points);
    b.stories = stories;
    return b;
}

// A key is the stored index where an edge starts in stored order, so walls keep their keys
// whichever way the outline winds. Walked backward, that is the index of the edge's end point:
// pts[4] to pts[3] carries 3, and the closing edge pts[0] to pts[4] carries 4.
TEST(BuildingWallEdges, ClockwiseFootprintRunsBackwardWithStoredKeys) {
    // stored clockwise: 0 (0,0), 1 (0,10), 2 (5,12), 3 (10,10), 4 (10,0)
    std::vector<Vec2> pts{{0, 0}, {0, 10}, {5, 12}, {10, 10}, {10, 0}};
    std::vector<WallEdge> edges = footprint_wall_edges(pts);
    std::vector<WallEdge> want{{pts[4], pts[3], 3, true},
                               {pts[3], pts[2], 2, true},
                               {pts[2], pts[1], 1, true},
                               {pts[1], pts[0], 0, true},
                               {pts[0], pts[4], 4, true}};
    EXPECT_EQ(edges, want);
}

TEST(BuildingWallEdges, FootprintCleaning) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::vector<std::uint64_t> keys; // empty: no edges
    };
    // Two limits show in these rows. Points 5e-7 apart count as one, also across the closing side,
    // and the later point of the pair goes. A footprint needs at least 1 m2, so 1 by 1 passes and
    // 0.99 by 1 gives no edges.
    const Case cases[] = {
        {"square", rect(0, 0, 10, 10), {0, 1, 2, 3}},
        {"closing repeat", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5e-7}}, {0, 1, 2, 3}},
        // the point 5e-7 after stored point 1 is the same point; keys stay stored indices
        {"near duplicate", {{0, 0}, {10, 0}, {10, 5e-7}, {10, 10}, {0, 10}}, {0, 1, 3, 4}},
        {"1 m by 1 m", rect(0, 0, 1, 1), {0, 1, 2, 3}},
        {"0.99 m by 1 m", rect(0, 0, 0.99, 1), {}},
        {"two points", {{0, 0}, {10, 0}}, {}},
        {"repeated points only", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {}},
        {"self-crossing bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {}},
        {"NaN point", {{0, 0}, {10, 0}, {kNaN, 10}, {0, 10}}, {}},
        {"beyond 1e9 m", {{0, 0}, {2e9, 0}, {2e9, 10}, {0, 10}}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::uint64_t> keys;
        // The rows that yield edges are all stored counterclockwise, so none of their edges may be
        // marked reversed. For a row without edges this loop does not run, and the key comparison
        // below does the checking.
        for (const WallEdge &e : footprint_wall_edges(c.points)) {
            keys.push_back(e.key);
            EXPECT_FALSE(e.reversed) << c.name;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST(BuildingOutline, StoreyWithoutOwnShapeTakesTheFootprint) {
    // Storey 0 has a plan without a shape of its own, storeys 1 and 2 have no plan, and storey 7
    // lies above the building. All of them must fall back to the footprint, stored clockwise here
    // and returned counterclockwise.
    Building b = building(reversed(rect(0, 0, 10, 8)), 3);
    b.floors.resize(1);
    ShapeList want{{rect(0, 0, 10, 8)}};
    for (std::size_t s : {0u, 1u, 2u, 7u}) {
        EXPECT_EQ(storey_outline(b, s), want) << s;
        EXPECT_EQ(storey_wall_edges(b, s).size(), 4u) << s;
    }
    // One NaN coordinate makes the whole footprint unusable: the storey then has an empty outline
    // and no walls, rather than a shape built from the two good points.
    Building bad = building({{0, 0}, {1e9, 0}, {kNaN, 1}}, 1);
    EXPECT_TRUE(storey_outline(bad, 0).empty());
    EXPECT_TRUE(storey_wall_edges(bad, 0).empty());
}

TEST(BuildingOutline, OwnShapeLosesSpikesAndKeysCountStoredPoints) {
    Building b = building(rect(0, 0, 10, 10), 2);
    b.floors.resize(2);
    // outer: a spike out to (15, 5) at stored index 3 and back, and a straight-through point
    // at index 6; hole: a courtyard of 4 points
    Contour outer{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {10, 5.000001}, {10, 10}, {5, 10}, {0, 10}};
    Contour hole = reversed(rect(4, 4, 6, 6));
    b.floors[1].footprint = std::vector<Shape>{{outer, hole}};

    ShapeList outline = storey_outline(b, 1);
    ASSERT_EQ(outline.size(), 1u);
    ASSERT_EQ(outline[0].size(), 2u);
    // The spike's two foot points are 1e-6 apart. That is far more than the 1e-9 below which the
    // reference routine further down treats points as repeated, so both stay and a very short wall
    // keeps key 2.
    Contour want_outer{{0, 0}, {10, 0}, {10, 5}, {10, 5.000001}, {10, 10}, {5, 10}, {0, 10}};
    EXPECT_EQ(outline[0][0], want_outer); // the tip gone, the straight points stay
    EXPECT_EQ(outline[0][1], hole);

    std::vector<std::uint64_t> keys;
    // Keys must skip removed points instead of closing the gap, so that a key still finds its
    // stored point. Renumbering after the cleaning would give 3 to the wall that starts at stored
    // index 4.
    for (const WallEdge &e : storey_wall_edges(b, 1)) {
        keys.push_back(e.key);
    }
    // stored index 3 is gone; the hole's keys start after the outer contour's 8 stored points
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(BuildingDespike, RemovesTurnBacksOnly) {
    struct Case {
        const char *name;
        Contour points;
        std::vector<std::size_t> kept;
    };
    // Three points are left alone even when they lie on a line. Of a repeated pair the earlier
    // point goes, because its next side has no length: {0, 2, 3, 4}. In the last row the tip at
    // index 3 goes first, which leaves indices 2 and 4 on the same spot, so index 2 follows.
    const Case cases[] = {
        {"degenerate triangle", {{0, 0}, {1, 0}, {2, 0}}, {0, 1, 2}},
        {"spike", {{0, 0}, {10, 0}, {20, 0}, {10, 0.001}, {10, 10}}, {0, 1, 3, 4}},
        {"straight point stays", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 3, 4}},
        {"repeated point", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 2, 3, 4}},
        {"two spikes in a row",
         {{0, 0}, {10, 0}, {10, 10}, {10, 20}, {10, 10}, {0, 10}},
         {0, 1, 4, 5}},
    };
    for (const Case &c : cases) {
        std::vector<std::size_t> kept;
        // Each entry pairs a surviving point with its index in the input. Both are checked, since
        // wall keys are built on these indices and a point with the wrong index would still look
        // right.
        for (const auto &[i, p] : despike_outline(c.points)) {
            EXPECT_EQ(p, c.points[i]) << c.name;
            kept.push_back(i);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

// The rule as written: remove the first spike in order, then scan again from the start.
std::vector<std::size_t> despike_by_rescanning(const Contour &c) {
    // Holds the stored indices of the points still standing. Erasing from this list leaves the
    // contour untouched, so the result can be compared directly with the indices from
    // despike_outline.
    std::vector<std::size_t> idx(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        idx[i] = i;
    }
    bool removed = true;
    // Stops at three points, the fewest that can bound an area. Each further pass removes exactly
    // one point, so the loop ends.
    while (removed && idx.size() > 3) {
        removed = false;
        for (std::size_t k = 0; k < idx.size(); ++k) {
            Vec2 p = c[idx[(k + idx.size() - 1) % idx.size()]], v = c[idx[k]],
                 s = c[idx[(k + 1) % idx.size()]];
            Vec2 a = v - p, b = s - v;
            double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
            double dot = a.x * b.x + a.y * b.y, cross = a.x * b.y - a.y * b.x;
            // The length tests catch repeated points, for which the dot product is zero and would
            // not. A turn-back has a negative dot product and a sine of at most 0.001. For (10,0),
            // (20,0), (10,0.001) the cross product is 0.01 against a limit of about 0.1, so the
            // tip goes.
            if (la < 1e-9 || lb < 1e-9 || (dot < 0 && 0.001 * la * lb >= std::abs(cross))) {
                idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
                removed = true;
                // A removal gives both neighbours a new side, so a point already passed may now be
                // a spike. Leaving the scan here makes the next pass begin at index 0 again, which
                // fixes the order of removal.
                break;
            }
        }
    }
    return idx;
}

TEST(BuildingDespike, SameAsRescanningFromTheStart) {
    std::mt19937 rng(7);
    // A 4 by 4 grid makes repeats, straight runs and turn-backs frequent. A nonzero cross product
    // here is at least 1 while 0.001 * la * lb stays below 0.02, so only exact reversals count.
    // The near-reversal tolerance is left to the table above.
    std::uniform_int_distribution<int> coord(0, 3), count(3, 14);
    for (int trial = 0; trial < 3000; ++trial) {
        Contour c(static_cast<std::size_t>(count(rng)));
        for (Vec2 &p : c) {
            p = {static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
        }
        std::vector<std::size_t> kept;
        for (const auto &entry : despike_outline(c)) {
            kept.push_back(entry.first);
        }
        // The surviving indices are compared, not the points, because on so small a grid two
        // different removal orders could leave equal coordinates. The fixed seed lets a failing
        // trial number be found again with the same standard library.
        ASSERT_EQ(kept, despike_by_rescanning(c)) << "trial " << trial;
    }
}

TEST(BuildingCleanShapes, CleansOrientsAndDrops) {
    struct Case {
        const char *name;
        ShapeList in;
        ShapeList out;
    };
    // Unlike despike_outline, this cleaning also removes straight-through points. The 1 m2 limit
    // applies to the area left after the holes: 2 by 2 less 1.8 by 1.8 is 0.76, so that shape
    // goes. A bad hole is dropped alone, but a bad outer contour takes its holes with it, even a
    // usable one.
    const Case cases[] = {
        {"straight point removed, outer turned counterclockwise",
         {{reversed({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}})}},
         {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}}},
        {"hole turned clockwise",
         {{rect(0, 0, 10, 10), rect(2, 2, 4, 4)}},
         {{rect(0, 0, 10, 10), reversed(rect(2, 2, 4, 4))}}},
        {"hole of two points dropped",
         {{rect(0, 0, 10, 10), {{2, 2}, {3, 3}}}},
         {{rect(0, 0, 10, 10)}}},
        {"closing duplicate and a spike",
         {{{{0, 0}, {10, 0}, {10, 10}, {10, 12}, {10, 10}, {0, 10}, {0, 0}}}},
         {{rect(0, 0, 10, 10)}}},
        {"under 1 m2 dropped, order kept",
         {{rect(0, 0, 0.9, 1)}, {rect(5, 5, 7, 7)}, {rect(0, 0, 3, 3)}},
         {{rect(5, 5, 7, 7)}, {rect(0, 0, 3, 3)}}},
        {"net area under 1 m2 dropped", {{rect(0, 0, 2, 2), rect(0.1, 0.1, 1.9, 1.9)}}, {}},
        {"outer of repeated points drops the shape",
         {{{{1, 1}, {1, 1}, {1, 1}}, rect(0, 0, 1, 1)}},
         {}},
        {"NaN outer drops the shape", {{{{0, 0}, {kNaN, 0}, {10, 10}, {0, 10}}}}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(clean_shapes(c.in), c.out) << c.name;
    }
}

TEST(BuildingAreas, NetAreaIgnoresWinding) {
    Contour outer = rect(0, 0, 10, 10), hole = rect(4, 4, 6, 6);
    // Outer and hole are tried in all four combinations of winding. Adding signed areas would give
    // 104 when both turn the same way; the result must be 100 - 4 each time.
    for (const Shape &s : {Shape{outer, hole}, Shape{reversed(outer), hole},
                           Shape{outer, reversed(hole)}, Shape{reversed(outer), reversed(hole)}}) {
        EXPECT_DOUBLE_EQ(net_shape_area(s), 96);
    }
    EXPECT_EQ(net_shape_area({}), 0);

    ShapeList square{{rect(0, 0, 10, 10)}};
    EXPECT_EQ(intersection_area({}, square), 0);
    EXPECT_EQ(intersection_area(square, {{rect(20, 0, 30, 10)}}), 0);
    EXPECT_DOUBLE_EQ(intersection_area(square, square), 100);
    // The squares share only the part from (5,5) to (10,10), hence 25.
    EXPECT_DOUBLE_EQ(intersection_area(square, {{rect(5, 5, 20, 20)}}), 25);

    // The limit is inclusive: 0.29 is dropped, while exactly 0.3 stays beside the 1 m2 shape.
    ShapeList kept = shapes_with_area_at_least(
        {{rect(0, 0, 1, 0.29)}, {rect(0, 0, 1, 0.3)}, {rect(0, 0, 1, 1)}}, 0.3);
    EXPECT_EQ(kept.size(), 2u);
}

TEST(BuildingOffsets, GrowAndShrinkStayBounded) {
    ShapeList square{{rect(0, 0, 10, 10)}};
    EXPECT_NEAR(net_area(inset_outline(square, 0.05)), 9.9 * 9.9, 1e-6);
    // Growing by 1 on every side gives 12 by 12, so square corners must stay sharp. Rounded ones
    // would give 100 + 40 + pi, about 143.14.
    EXPECT_NEAR(net_area(offset_shapes(square, 1)), 144, 1e-6);
    // a courtyard grows when the outline shrinks
    ShapeList yard{{rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))}};
    EXPECT_NEAR(net_area(inset_outline(yard, 0.5)), 81 - 9, 1e-6);

    // a sliver with a corner of about 0.6 degrees: a plain mitre would reach 190 m past the tip
    ShapeList sliver{{{{0, 0}, {100, 0}, {100, 1}}}};
    // The sharp corner lies at the origin and points along -x, so the largest -x over the outer
    // contours is how far the grown shape extends past the tip.
    double reach = 0;
    for (const Shape &s : offset_shapes(sliver, 1)) {
        for (const Vec2 &p : s[0]) {
            reach = std::max(reach, -p.x);
        }
    }
    EXPECT_GT(reach, 0.9);
    // The tip may extend to about twice the offset. The lower bound above makes sure the corner is
    // not simply cut off at its old place.
    EXPECT_LT(reach, 2.01);
    // nothing left of the sliver once shrunk by more than its width
    EXPECT_LT(net_area(inset_outline(sliver, 1)), 1e-6);
    // A NaN distance returns the input unchanged, so a bad setting does not make the outline
    // disappear.
    EXPECT_EQ(inset_outline(square, kNaN), square);
}

TEST(BuildingSameShape, UnbrokenRunOfFloorsAbove) {
    Building b = building(rect(0, 0, 10, 10), 5);
    b.floors.resize(5);
    ShapeList ref = storey_outline(b, 1);
    EXPECT_EQ(floors_sharing_shape(b, ref, 2), (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(floors_sharing_opening_shape(b, ref, 2), (std::vector<std::size_t>{2, 3, 4}));
    // storey 3 has a notch: the run stops at 2 although storey 4 matches again
    b.floors[3].footprint = std::vector<Shape>{
        {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 9}, {4, 9}, {4, 10}, {0, 10}}}};
    EXPECT_EQ(floors_sharing_shape(b, ref, 2), (std::vector<std::size_t>{2}));
    EXPECT_EQ(floors_sharing_opening_shape(b, ref, 2), (std::vector<std::size_t>{2}));
    // the same area elsewhere is not the same shape
    b.floors[2].footprint = std::vector<Shape>{{rect(20, 0, 30, 10)}};
    // Storey 2, where the search starts, now differs, so the run is empty at once. A start above
    // the top storey and a building without storeys also give an empty list.
    EXPECT_TRUE(floors_sharing_shape(b, ref, 2).empty());
    EXPECT_TRUE(floors_sharing_shape(b, ref, 9).empty());
    Building none = building(rect(0, 0, 10, 10), 0);
    EXPECT_TRUE(floors_sharing_shape(none, ref, 0).empty());
}

TEST(BuildingFrame, StoreyFloorsAndClimbs) {
    Building b = building(rect(0, 0, 10, 10), 100);
    b.ground_height = 4;
    b.storey_height = 3;
    EXPECT_EQ(storey_floor(b, 0), 0);
    EXPECT_EQ(storey_floor(b, 1), 4);
    // Storey 99 stands on one ground storey and 98 upper ones, 4 + 294 = 298.
    EXPECT_EQ(storey_floor(b, 99), 4 + 98 * 3);
    EXPECT_EQ(storey_climb(b, 0), 4);
    EXPECT_EQ(storey_climb(b, 5), 3);
    ensure_floor_plans(b);
    EXPECT_EQ(b.floors.size(), 100u);
    b.stories = 2;
    ensure_floor_plans(b);
    EXPECT_EQ(b.floors.size(), 100u); // a longer list is left alone
}

TEST(BuildingSelfCrossing, CrossingsFoundAndSplitAtTheCrossing) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        bool crosses;
        std::size_t pieces;
        double area;
    };
    // A bow tie's two lobes wind in opposite directions, so its plain signed area is 0; split at
    // (5,5) it gives two triangles of 25. The touching squares pass through (10,10) twice without
    // crossing, so they stay one piece of 200.
    const Case cases[] = {
        {"square", rect(0, 0, 10, 10), false, 1, 100},
        {"clockwise L", reversed({{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}}), false, 1,
         96},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true, 2, 50},
        {"figure eight", {{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 10}, {0, 10}}, true, 2, 200},
        {"corners touching at a point",
         {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}},
         false,
         1,
         200},
        {"near-degenerate sliver corner",
         {{0, 0}, {10, 0}, {10, 1e-7}, {10, 10}, {0, 10}},
         false,
         1,
         100},
        {"unusable", {{0, 0}, {1, 0}}, false, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(outline_crosses_itself(c.points), c.crosses) << c.name;
        std::vector<Contour> pieces = footprint_pieces(c.points);
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        double area = 0;
        for (const Contour &p : pieces) {
            // Every piece must come out counterclockwise and simple, including the lobe that ran
            // clockwise in the input. Only then can the signed areas be added up without
            // cancelling.
            EXPECT_GT(signed_area(p), 0) << c.name;
            EXPECT_FALSE(outline_crosses_itself(p)) << c.name;
            area += signed_area(p);
        }
        EXPECT_NEAR(area, c.area, 1e-3) << c.name;
    }
}

TEST(BuildingSelfCrossing, NoticeNamesTheBuildings) {
    std::vector<Building> buildings(8);
    for (std::size_t k = 0; k < buildings.size(); ++k) {
        buildings[k].id = 10 + k;
        // Only building #11 is simple, so seven of the eight cross. The notice names the first
        // five and counts the other two, which keeps its length bounded.
        buildings[k].points =
            k == 1 ? rect(0, 0, 5, 5) : std::vector<Vec2>{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    }
    EXPECT_EQ(self_crossing_notice({buildings.begin() + 1, buildings.begin() + 2}), std::nullopt);
    EXPECT_EQ(self_crossing_notice({buildings.begin(), buildings.begin() + 2}),
              "The outline of building #10 crosses itself: only its simple parts are built");
    EXPECT_EQ(self_crossing_notice(buildings),
              "The outlines of buildings #10, #12, #13, #14, #15 and 2 more cross themselves: "
              "only their simple parts are built");
}

} // namespace
} // namespace velbase::geom
