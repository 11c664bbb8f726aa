// Floor shape operations on a 20 x 10 brick building of four storeys: the refusals, the
// shared-floor counts, and the exterior openings carried onto the changed outline.
#include "velbase/generate/buildings/floorshape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/facade.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Building block() {
    Building b;
    b.points = rect(0, 0, 20, 10);
    b.stories = 4;
    return b;
}

// An opening as the user sees it: its kind and centre point on the plan.
struct Placed {
    OpeningKind kind;
    Vec2 centre;
    double width;
};

std::vector<Placed> placed(const Building &b, std::size_t s) {
    std::vector<WallEdge> edges = storey_wall_edges(b, s);
    std::vector<Placed> out;
    for (const OuterOpening &o : b.floors[s].outer) {
        auto e = std::find_if(edges.begin(), edges.end(),
                              [&](const WallEdge &x) { return x.key == o.edge; });
        EXPECT_NE(e, edges.end());
        if (e == edges.end()) {
            continue;
        }
        Vec2 d = e->end - e->start;
        double l = std::hypot(d.x, d.y);
        double t = e->reversed ? l - o.opening.at : o.opening.at;
        out.push_back({o.opening.kind, e->start + d * (t / l), o.opening.width});
    }
    return out;
}

bool has_window_at(const std::vector<Placed> &p, Vec2 c) {
    return std::any_of(p.begin(), p.end(), [&](const Placed &x) {
        return x.kind == OpeningKind::Window && std::abs(x.centre.x - c.x) < 1e-6 &&
               std::abs(x.centre.y - c.y) < 1e-6;
    });
}

std::size_t windows_on_line_x(const std::vector<Placed> &p, double x, double y0, double y1) {
    return static_cast<std::size_t>(std::count_if(p.begin(), p.end(), [&](const Placed &o) {
        return std::abs(o.centre.x - x) < 1e-6 && o.centre.y > y0 && o.centre.y < y1;
    }));
}

TEST(FloorShape, RefusalsLeaveTheBuildingAsItWas) {
    struct Case {
        const char *name;
        std::size_t storey;
        bool cut;
        std::vector<Vec2> points;
        const char *refusal;
    };
    const Case cases[] = {
        {"storey past the plans", 4, false, rect(1, 1, 3, 3), "There is no such floor"},
        {"two points", 1, true, {{1, 1}, {5, 5}}, "That area is too small"},
        {"0.9 m2", 1, true, rect(1, 1, 1.9, 2), "That area is too small"},
        {"self-crossing with no area",
         1,
         false,
         {{1, 1}, {5, 5}, {5, 1}, {1, 5}},
         "That area is too small"},
        {"NaN point", 1, true, {{1, 1}, {kNaN, 1}, {3, 3}}, "That area is too small"},
        {"cut the whole floor", 1, true, rect(-1, -1, 21, 11), "That would leave no floor"},
        {"cut all but 0.9 x 0.9",
         1,
         true,
         {{0.9, -1}, {21, -1}, {21, 11}, {-1, 11}, {-1, 0.9}, {0.9, 0.9}},
         "That would leave no floor"},
    };
    for (const Case &c : cases) {
        Building b = block();
        Building want = b;
        ensure_floor_plans(want);
        EXPECT_EQ(change_floor_area(b, c.storey, c.cut, c.points), std::string(c.refusal))
            << c.name;
        EXPECT_EQ(b, want) << c.name;
        Building shared = block();
        Result<std::size_t> r = change_floor_area_shared(shared, c.storey, c.cut, c.points);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.refusal) << c.name;
        EXPECT_EQ(shared, want) << c.name;
    }
    Building exact = block();
    EXPECT_EQ(change_floor_area(exact, 1, true, rect(0, 0, 1, 1)), std::nullopt); // 1 m2 is enough
}

TEST(FloorShape, SharedCutCountsTheFloorsAbove) {
    Building b = block();
    Result<std::size_t> r = change_floor_area_shared(b, 1, true, rect(15, -1, 21, 4));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 3u);
    EXPECT_FALSE(b.floors[0].footprint);
    for (std::size_t s = 1; s < 4; ++s) {
        ASSERT_TRUE(b.floors[s].footprint) << s;
        EXPECT_NEAR(net_area(*b.floors[s].footprint), 200 - 20, 1e-6) << s;
    }
    Building c = block();
    ensure_floor_plans(c);
    c.floors[2].footprint = ShapeList{Shape{rect(0, 0, 10, 10)}};
    r = change_floor_area_shared(c, 1, true, rect(15, -1, 21, 4));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 1u);
    EXPECT_NEAR(net_area(*c.floors[2].footprint), 100, 1e-9);
    EXPECT_FALSE(c.floors[3].footprint);
}

TEST(FloorShape, AddingInsideKeepsTheOutlineAndClockwiseIsAccepted) {
    Building b = block();
    Contour inside = rect(2, 2, 5, 5);
    std::reverse(inside.begin(), inside.end());
    EXPECT_EQ(change_floor_area(b, 2, false, inside), std::nullopt);
    EXPECT_FALSE(b.floors[2].footprint);
    for (const FloorPlan &f : b.floors) {
        EXPECT_TRUE(f.custom);
    }
    // a clockwise notch cut from the corner works as the counterclockwise one
    Contour notch = rect(15, -1, 21, 4);
    std::reverse(notch.begin(), notch.end());
    EXPECT_EQ(change_floor_area(b, 2, true, notch), std::nullopt);
    EXPECT_NEAR(net_area(storey_outline(b, 2)), 180, 1e-6);
}

TEST(FloorShape, OpeningsCarriedOntoTheNewOutline) {
    Building b = block();
    // the south edge shortened to 15.77: its last window (17.2..18.4) no longer fits and goes,
    // the one at 14.6..15.8 is pushed in to end at the new corner
    ASSERT_EQ(change_floor_area(b, 1, true, rect(15.77, -1, 21, 4)), std::nullopt);
    std::vector<Placed> p = placed(b, 1);
    EXPECT_TRUE(has_window_at(p, {1.6 + 0.6, 0}));
    EXPECT_TRUE(has_window_at(p, {15.77 - 0.6, 0}));
    EXPECT_FALSE(has_window_at(p, {17.8, 0}));
    // the east edge keeps its windows at y 5 and 7.6 (on the old wall: no new ones added there)
    EXPECT_TRUE(has_window_at(p, {20, 5}));
    EXPECT_TRUE(has_window_at(p, {20, 7.6}));
    EXPECT_EQ(windows_on_line_x(p, 20, 0, 10), 2u);
    // the new 4 m wall of the notch gets one automatic window
    EXPECT_EQ(windows_on_line_x(p, 15.77, 0, 4), 1u);
    EXPECT_TRUE(has_window_at(p, {15.77, 2}));
}

TEST(FloorShape, DoorOnARemovedEdgeIsNotReplaced) {
    Building b = block();
    make_floors_custom(b);
    auto doors = [](const Building &x) {
        return std::count_if(
            x.floors[0].outer.begin(), x.floors[0].outer.end(),
            [](const OuterOpening &o) { return o.opening.kind == OpeningKind::Door; });
    };
    ASSERT_EQ(doors(b), 1); // on the later 20 m edge, the north one
    b.floors[0].outer.push_back({99, {OpeningKind::Window, 1, 1, 1, 1}}); // a stale key
    std::size_t before = b.floors[0].outer.size();
    ASSERT_EQ(change_floor_area(b, 0, true, rect(-1, 8, 21, 11)), std::nullopt);
    EXPECT_EQ(doors(b), 0);
    std::vector<Placed> p = placed(b, 0);
    // the stale opening is gone; the new north wall at y = 8 has the 7 windows of a 20 m edge
    EXPECT_EQ(std::count_if(p.begin(), p.end(),
                            [](const Placed &o) { return std::abs(o.centre.y - 8) < 1e-6; }),
              7);
    EXPECT_LT(b.floors[0].outer.size(), before + 7);
}

TEST(FloorShape, CopyAndReset) {
    Building b = block();
    ASSERT_EQ(change_floor_area(b, 3, true, rect(15, -1, 21, 4)), std::nullopt);
    copy_floor_shape(b, 3, {0, 3, 9});
    ASSERT_TRUE(b.floors[0].footprint);
    EXPECT_NEAR(net_area(*b.floors[0].footprint), 180, 1e-6);
    // a storey on the building's outline copied puts the targets back on it
    copy_floor_shape(b, 1, {0, 3});
    EXPECT_FALSE(b.floors[0].footprint);
    EXPECT_FALSE(b.floors[3].footprint);
    EXPECT_NEAR(net_area(storey_outline(b, 3)), 200, 1e-9);
    // reset of a storey without a shape of its own changes nothing
    Building same = b;
    reset_floor_shape(b, 2);
    reset_floor_shape(b, 9);
    EXPECT_EQ(b, same);
}

} // namespace
} // namespace velbase::geom
