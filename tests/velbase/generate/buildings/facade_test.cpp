// The automatic facade by building style, storeys turned custom, and one exterior wall edge
// built with its openings.
#include "velbase/generate/buildings/facade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

Building box(double w, double d, BuildingStyle style, std::uint32_t stories = 2) {
    Building b;
    b.points = {{0, 0}, {w, 0}, {w, d}, {0, d}};
    b.stories = stories;
    b.style = style;
    return b;
}

struct Span {
    double from, to;
};

std::vector<Span> window_spans(const std::vector<OuterOpening> &outer, std::uint64_t edge) {
    std::vector<Span> out;
    for (const OuterOpening &o : outer) {
        if (o.edge == edge && o.opening.kind == OpeningKind::Window) {
            out.push_back({o.opening.at - o.opening.width / 2, o.opening.at + o.opening.width / 2});
        }
    }
    return out;
}

TEST(Facade, WindowRowsByStyle) {
    struct Case {
        const char *name;
        BuildingStyle style;
        double length;
        std::vector<Span> want;
    };
    const Case cases[] = {
        {"brick 10 m", BuildingStyle::Brick, 10, {{1.8, 3.0}, {4.4, 5.6}, {7.0, 8.2}}},
        {"glass 10 m", BuildingStyle::Glass, 10, {{2.2, 4.8}, {5.2, 7.8}}},
        {"brick 3.01 m: one fits", BuildingStyle::Brick, 3.01, {{0.905, 2.105}}},
        {"brick 2.99 m: none", BuildingStyle::Brick, 2.99, {}},
    };
    for (const Case &c : cases) {
        Building b = box(c.length, 20, c.style);
        // storey 1, edge 0 (0,0)-(L,0)
        std::vector<OuterOpening> outer = facade_openings(b, footprint_wall_edges(b.points), 1);
        std::vector<Span> got = window_spans(outer, 0);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].from, c.want[i].from, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(got[i].to, c.want[i].to, 1e-9) << c.name << " " << i;
        }
    }
}

TEST(Facade, FrontDoorEdgeAndHeight) {
    EXPECT_EQ(door_edge_of({4.0, 3.0}), std::optional<std::size_t>(0));
    EXPECT_EQ(door_edge_of({3.99, 3.0}), std::nullopt);
    EXPECT_EQ(door_edge_of({12, 5, 12, 5}), std::optional<std::size_t>(2));
    struct Case {
        double ground, door;
    };
    for (Case c : {Case{2.5, 2.2}, Case{3.5, 2.5}, Case{0.6, 0.5}}) {
        Building b = box(10, 20, BuildingStyle::Brick);
        b.ground_height = c.ground;
        EXPECT_NEAR(front_door_height(b), c.door, 1e-12) << c.ground;
    }
}

TEST(Facade, DoorReplacesTheMiddleWindowOnTheGroundFloorOnly) {
    // 10 x 20: the door goes on the later 20 m edge, key 3 (0,20)-(0,0)
    Building b = box(20, 10, BuildingStyle::Brick);
    b.points = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    std::vector<WallEdge> edges = footprint_wall_edges(b.points);
    std::vector<OuterOpening> ground = facade_openings(b, edges, 0);
    ASSERT_FALSE(ground.empty());
    auto door = std::find_if(ground.begin(), ground.end(), [](const OuterOpening &o) {
        return o.opening.kind == OpeningKind::Door;
    });
    ASSERT_NE(door, ground.end());
    EXPECT_EQ(door->edge, 3u);
    EXPECT_NEAR(door->opening.at, 10, 1e-12);
    EXPECT_NEAR(door->opening.height, 2.5, 1e-12);
    // 20 m edge: 7 windows, the one over 9.4..10.6 gives way to the door
    EXPECT_EQ(window_spans(ground, 3).size(), 6u);
    std::vector<OuterOpening> upper = facade_openings(b, edges, 1);
    EXPECT_EQ(window_spans(upper, 3).size(), 7u);
    EXPECT_TRUE(std::none_of(upper.begin(), upper.end(), [](const OuterOpening &o) {
        return o.opening.kind == OpeningKind::Door;
    }));
    // a 10 m door edge: the brick window row keeps 1.8..3.0 and 7.0..8.2
    Building small = box(10, 3, BuildingStyle::Brick);
    std::vector<OuterOpening> g = facade_openings(small, footprint_wall_edges(small.points), 0);
    std::vector<Span> w = window_spans(g, 2);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0].from, 1.8, 1e-9);
    EXPECT_NEAR(w[1].from, 7.0, 1e-9);
}

TEST(Facade, MakeFloorsCustomKeepsTheFacadeOnReversedEdges) {
    Building b = box(10, 4, BuildingStyle::Brick, 2);
    std::reverse(b.points.begin(), b.points.end()); // stored clockwise
    Building before = b;
    make_floors_custom(b);
    ASSERT_EQ(b.floors.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_TRUE(b.floors[s].custom);
        EXPECT_EQ(b.floors[s].outer, facade_openings(before, storey_wall_edges(before, s), s));
    }
    // stored edge 0 runs (0,4) to (10,4) and is built reversed: its windows keep stored places
    std::vector<WallEdge> edges = footprint_wall_edges(b.points);
    auto e0 =
        std::find_if(edges.begin(), edges.end(), [](const WallEdge &e) { return e.key == 0; });
    ASSERT_TRUE(e0->reversed);
    std::vector<Span> w = window_spans(b.floors[1].outer, 0);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0].from, 7.0, 1e-9); // measured from the stored start (0,4)
    // a custom storey is left as it is
    b.floors[1].outer.clear();
    make_floors_custom(b);
    EXPECT_TRUE(b.floors[1].outer.empty());
}

std::size_t triangles(const MeshBucket &b) {
    return b.mesh.indices.size() / 3;
}

struct EdgeBuild {
    BucketList buckets;
    WallSlots slots;
    explicit EdgeBuild(const Building &b) {
        slots.main = building_bucket(buckets, SurfaceKind::Brick, std::nullopt, 6);
        slots.accent = slots.main;
        slots.window = building_bucket(buckets, SurfaceKind::Window, std::nullopt, 6);
        slots.door = building_bucket(buckets, SurfaceKind::Door, std::nullopt, 6);
        (void)b;
    }
};

TEST(OuterWallEdge, AutomaticAndCustomStoreys) {
    Building b = box(10, 3, BuildingStyle::Brick, 2);
    WallEdge south{{0, 0}, {10, 0}, 0, false};
    {
        EdgeBuild e(b); // no floor plans: one outer face, panels in front
        build_outer_wall_edge(e.buckets, e.slots, b, b.wall_look, {}, 0, south, true, 5, 6);
        EXPECT_EQ(e.buckets.size(), 3u); // no inner faces
        EXPECT_EQ(triangles(e.buckets[e.slots.main]), 2u);
        EXPECT_EQ(triangles(e.buckets[e.slots.window]), 4u);
        EXPECT_EQ(triangles(e.buckets[e.slots.door]), 2u);
        for (const Vec3f &p : e.buckets[e.slots.door].mesh.positions) {
            EXPECT_FLOAT_EQ(p[2], -0.04f); // in front of the wall
        }
    }
    make_floors_custom(b);
    {
        EdgeBuild e(b); // custom: cut openings, both-sided panels, plaster inside
        build_outer_wall_edge(e.buckets, e.slots, b, b.wall_look, {}, 0, south, true, 5, 6);
        // the door went to the later 10 m edge: here 4 pieces beside and 2 x 3 round windows
        EXPECT_EQ(triangles(e.buckets[e.slots.main]), 2u * (4 + 6));
        EXPECT_EQ(triangles(e.buckets[e.slots.window]), 2u * 2 * 3);
        EXPECT_EQ(triangles(e.buckets[e.slots.door]), 0u);
        ASSERT_EQ(e.buckets.size(), 4u);
        EXPECT_EQ(e.buckets[3].kind, SurfaceKind::Plaster);
        EXPECT_EQ(triangles(e.buckets[3]), triangles(e.buckets[e.slots.main]));
        // the north edge: 4 pieces beside, 2 x 2 round its two windows, 1 over the door
        WallEdge north{{10, 3}, {0, 3}, 2, false};
        EdgeBuild n(b);
        build_outer_wall_edge(n.buckets, n.slots, b, b.wall_look, {}, 0, north, true, 5, 6);
        EXPECT_EQ(triangles(n.buckets[n.slots.main]), 2u * (4 + 4 + 1));
        EXPECT_EQ(triangles(n.buckets[n.slots.door]), 2u * 2);
    }
    for (OuterOpening &o : b.floors[1].outer) {
        o.opening.kind = OpeningKind::Gap;
    }
    b.floors[1].outer.push_back({0, {OpeningKind::Window, 40, 1, 1, 1}}); // beyond the wall
    {
        EdgeBuild e(b); // gaps leave holes without panels
        build_outer_wall_edge(e.buckets, e.slots, b, b.wall_look, {}, 1, south, true, 5, 6);
        EXPECT_EQ(triangles(e.buckets[e.slots.window]), 0u);
        EXPECT_EQ(triangles(e.buckets[e.slots.main]), 2u * (4 + 6));
    }
    b.floors[1].outer.clear();
    {
        EdgeBuild e(b); // custom without openings: one closed piece
        build_outer_wall_edge(e.buckets, e.slots, b, b.wall_look, {}, 1, south, false, 5, 6);
        EXPECT_EQ(triangles(e.buckets[e.slots.main]), 2u);
        EXPECT_EQ(triangles(e.buckets[e.slots.window]), 0u);
        // and an edge of no length builds nothing at all
        build_outer_wall_edge(e.buckets, e.slots, b, b.wall_look, {}, 1, {{1, 1}, {1, 1}, 0, false},
                              false, 0, 6);
        EXPECT_EQ(triangles(e.buckets[e.slots.main]), 2u);
    }
}

} // namespace
} // namespace velbase::geom
