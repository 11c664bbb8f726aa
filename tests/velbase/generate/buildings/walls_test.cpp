// Wall pieces round openings, the bands of the looks, the room looks and junctions a wall
// meets, and interior walls as half-thickness footprints.
#include "velbase/generate/buildings/walls.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/generate/buildings/building.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Leaves the two trailing material ids unset; two_rooms writes the braces out in full where it
// needs ids 3 and 4.
WallLook look(WallStyle style, double split = 0.6) {
    return {style, split, {}, {}};
}

// Takes the sill before the height, while Opening stores the height before the sill, so the two
// swap places on the way in. The position is the centre: at 1.5 with width 1 the window runs from
// 1 to 2.
Opening window_at(double at, double width, double sill, double height) {
    return {OpeningKind::Window, at, width, height, sill};
}

// opening_span turns a centre and a width into a start and an end, cuts them to the wall and the
// storey, and gives nothing when too little is left or a number is NaN.
TEST(WallSpans, OpeningsClippedToWallAndStorey) {
    struct Case {
        const char *name;
        Opening opening;
        std::optional<OpeningSpan> want; // on a 3 m wall, 2.7 m storey
    };
    // The window at 2.8 would run from 2.3 to 3.3 and is cut at the wall's end, 3. At 3.47 the
    // start is 2.97, which leaves 0.03 m, so the result is empty although the opening itself is 1
    // m wide: the size has to be judged after clipping.
    const Case cases[] = {
        {"window", window_at(1.5, 1, 0.9, 1.2), OpeningSpan{1, 2, 0.9, 2.1, OpeningKind::Window}},
        {"sill below the floor", window_at(1.5, 1, -0.5, 1.5),
         OpeningSpan{1, 2, 0, 1, OpeningKind::Window}},
        {"past the ceiling", window_at(1.5, 1, 2, 3),
         OpeningSpan{1, 2, 2, 2.7, OpeningKind::Window}},
        {"past the wall end", window_at(2.8, 1, 0.9, 1.2),
         OpeningSpan{2.3, 3, 0.9, 2.1, OpeningKind::Window}},
        {"narrower than 0.05 once clipped", window_at(3.47, 1, 0.9, 1.2), std::nullopt},
        {"beyond the wall", window_at(5, 1, 0.9, 1.2), std::nullopt},
        {"too low", window_at(1.5, 1, 0.9, 0.04), std::nullopt},
        {"NaN centre", window_at(kNaN, 1, 0.9, 1.2), std::nullopt},
        {"NaN height", window_at(1.5, 1, 0.9, kNaN), std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<OpeningSpan> got = opening_span(c.opening, 3, 2.7);
        // Ends the test when just one side has a value, so inside the branch below want can be
        // dereferenced whenever got can.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(got->start, c.want->start, 1e-12) << c.name;
            EXPECT_NEAR(got->end, c.want->end, 1e-12) << c.name;
            EXPECT_NEAR(got->bottom, c.want->bottom, 1e-12) << c.name;
            EXPECT_NEAR(got->top, c.want->top, 1e-12) << c.name;
        }
    }
}

TEST(WallPieces, SolidPiecesRoundSpans) {
    using P = WallPiece;
    struct Case {
        const char *name;
        std::vector<OpeningSpan> spans;
        std::vector<WallPiece> want;
    };
    const OpeningSpan win{1, 2, 0.9, 2.1, OpeningKind::Window};
    // Pieces come from left to right: the full-height stretch before a span, then the part below
    // it, the part above it, and finally the rest of the wall. Parts of no size are left out,
    // which is why the door from floor to ceiling at 0 leaves a single piece. The gap from 1.5 to
    // 2.5 counts from 2, where the window ends, and the wall resumes at 2.5.
    const Case cases[] = {
        {"no openings", {}, {P{0, 3, 0, 2.7}}},
        {"one window",
         {win},
         {P{0, 1, 0, 2.7}, P{1, 2, 0, 0.9}, P{1, 2, 2.1, 2.7}, P{2, 3, 0, 2.7}}},
        {"door to the ceiling at the wall start",
         {{0, 1, 0, 2.7, OpeningKind::Door}},
         {P{1, 3, 0, 2.7}}},
        {"overlapping spans: the second starts where the first ends",
         {win, {1.5, 2.5, 0, 2.7, OpeningKind::Gap}},
         {P{0, 1, 0, 2.7}, P{1, 2, 0, 0.9}, P{1, 2, 2.1, 2.7}, P{2.5, 3, 0, 2.7}}},
        {"a span inside another adds nothing",
         {win, {1.2, 1.8, 0.5, 1, OpeningKind::Window}},
         {P{0, 1, 0, 2.7}, P{1, 2, 0, 0.9}, P{1, 2, 2.1, 2.7}, P{2, 3, 0, 2.7}}},
    };
    for (const Case &c : cases) {
        // Exact comparison works because piece edges are taken over from the spans and the wall
        // limits and are not computed.
        EXPECT_EQ(solid_wall_pieces(3, 0, 2.7, c.spans), c.want) << c.name;
    }
}

TEST(WallLooks, BandsByStyle) {
    using B = WallBand;
    struct Case {
        const char *name;
        WallLook look;
        double height;
        std::vector<WallBand> want;
    };
    // On 3 m the trims are 0.18 at the foot and 0.12 at the top. On 0.4 m both come out at 0.1, a
    // quarter of the height, so that a body of 0.2 remains between them. The two-tone split is
    // held to 0.15 and 0.85 of the height: 0.95 on 2 m gives 1.7, not 1.9.
    const Case cases[] = {
        {"plain", {}, 3, {B{0, 3, false}}},
        {"trim on 0.4 m",
         look(WallStyle::Trim),
         0.4,
         {B{0, 0.1, true}, B{0.1, 0.3, false}, B{0.3, 0.4, true}}},
        {"trim on 3 m",
         look(WallStyle::Trim),
         3,
         {B{0, 0.18, true}, B{0.18, 2.88, false}, B{2.88, 3, true}}},
        {"two-tone split 0.95 stops at 0.85",
         look(WallStyle::TwoTone, 0.95),
         2,
         {B{0, 1.7, false}, B{1.7, 2, true}}},
        {"two-tone split 0.1 starts at 0.15",
         look(WallStyle::TwoTone, 0.1),
         2,
         {B{0, 0.3, false}, B{0.3, 2, true}}},
        {"glass top", look(WallStyle::GlassTop, 0.5), 3, {B{0, 1.5, false}, B{1.5, 3, true}}},
    };
    for (const Case &c : cases) {
        std::vector<WallBand> got = wall_look_bands(c.look, c.height);
        // The loop indexes both lists by the size of got, so a differing count must end the test
        // first.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].lo, c.want[i].lo, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(got[i].hi, c.want[i].hi, 1e-12) << c.name << " " << i;
            EXPECT_EQ(got[i].accent, c.want[i].accent) << c.name << " " << i;
        }
    }
}

TEST(WallLooks, OuterFaceBandsGoToMainAndAccent) {
    BucketList buckets;
    // building_bucket returns an index and not a reference, so main stays usable after the accent
    // bucket is appended to the list.
    std::size_t main = building_bucket(buckets, SurfaceKind::Brick, std::nullopt, 3);
    std::size_t accent = building_bucket(buckets, SurfaceKind::Plaster, 7, 3);
    FaceFrame frame{{0, 0}, {1, 0}, {0, -1}, 4};
    // a trimmed storey 3 m high on base 3: trim, body, trim; the piece is the whole wall
    push_wall_face(buckets, main, accent, look(WallStyle::Trim), 3, 3, frame, {0, 4, 3, 6});
    // A rectangle is two triangles, or 6 indices: the body makes one, the two trims make 12.
    EXPECT_EQ(buckets[main].mesh.indices.size(), 6u);
    EXPECT_EQ(buckets[accent].mesh.indices.size(), 12u);
    for (const Vec3f &n : buckets[accent].mesh.normals) {
        EXPECT_EQ(n, (Vec3f{0, 0, -1}));
    }
    // a piece below a window only meets the lower trim and the body
    BucketList again = {buckets[0], buckets[1]};
    // Emptying the meshes but keeping the buckets lets the counts start from zero while main and
    // accent still point at the right entries.
    again[0].mesh = {};
    again[1].mesh = {};
    // Bands are measured from the storey's base, so this piece covers 0 to 0.9 of the 3 m. It
    // meets the trim up to 0.18 and the body above it, but not the upper trim, which starts at
    // 2.88.
    push_wall_face(again, main, accent, look(WallStyle::Trim), 3, 3, frame, {1, 2, 3, 3.9});
    EXPECT_EQ(again[main].mesh.indices.size(), 6u);
    EXPECT_EQ(again[accent].mesh.indices.size(), 6u);
}

// A repeated kind and material gives back the same index, and the bucket keeps the largest height
// asked for: 6 then 12 gives 12, 3 then 2 stays 3. No material is a key of its own, apart from id
// 1000.
TEST(WallBuckets, LookupRaisesHeightAndKeysByMaterial) {
    BucketList buckets;
    EXPECT_EQ(building_bucket(buckets, SurfaceKind::Plaster, std::nullopt, 6), 0u);
    EXPECT_EQ(building_bucket(buckets, SurfaceKind::Plaster, 1000, 3), 1u);
    EXPECT_EQ(building_bucket(buckets, SurfaceKind::Plaster, std::nullopt, 12), 0u);
    EXPECT_EQ(building_bucket(buckets, SurfaceKind::Plaster, 1000, 2), 1u);
    EXPECT_DOUBLE_EQ(buckets[0].height, 12);
    EXPECT_DOUBLE_EQ(buckets[1].height, 3);
    EXPECT_EQ(buckets[0].fit, GroundFit::Absolute);
}

// A 10 x 6 storey split by a wall at x = 5; the west room's label asks for a two-tone look.
Building two_rooms(Vec2 wall_a = {5, 0}, Vec2 wall_b = {5, 6}) {
    Building b;
    b.points = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
    b.stories = 1;
    // Has to run before floors[0] is used, since it sets up the floor plans that the walls and
    // rooms are written into.
    ensure_floor_plans(b);
    b.floors[0].walls.push_back({wall_a, wall_b, {}});
    // The first two labels stand in the same room, at x = 2 and x = 3, with different looks, so
    // the order of this list matters. The east label keeps the default look.
    b.floors[0].rooms = {{{2, 3}, "west", FloorFinish::Plain, {WallStyle::TwoTone, 0.6, 3, 4}},
                         {{3, 2}, "west again", FloorFinish::Plain, look(WallStyle::Trim)},
                         {{8, 3}, "east", FloorFinish::Plain, {}}};
    return b;
}

// Three labels give one entry: "west again" lies in a room that already has its look, and the east
// room's default look needs none.
TEST(WallJunctions, RoomLooksFirstLabelWins) {
    Building b = two_rooms();
    std::vector<RoomLook> looks = rooms_with_wall_look(b, 0);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].look.style, WallStyle::TwoTone);
    Building plain = b;
    for (RoomInfo &r : plain.floors[0].rooms) {
        r.walls = {};
    }
    EXPECT_TRUE(rooms_with_wall_look(plain, 0).empty());
}

TEST(WallJunctions, CutPositionsWhereInteriorWallsMeet) {
    struct Case {
        const char *name;
        Vec2 end; // the interior wall's end near the south wall
        std::vector<double> cuts;
    };
    // The wall counts as meeting the south wall up to a distance between 0.14 and 0.16, and the
    // cut then falls at its position along that wall, 5. A cut 0.01 from the corner is dropped, as
    // it would leave a sliver of an interval.
    const Case cases[] = {
        {"on the wall", {5, 0}, {0, 5, 10}},
        {"0.14 m away", {5, 0.14}, {0, 5, 10}},
        {"0.16 m away", {5, 0.16}, {0, 10}},
        {"within 0.02 of the wall's end", {9.99, 0}, {0, 10}},
    };
    for (const Case &c : cases) {
        Building b = two_rooms(c.end, {5, 6});
        std::vector<RoomLook> looks = rooms_with_wall_look(b, 0);
        ASSERT_FALSE(looks.empty()) << c.name;
        std::vector<JunctionInterval> ivs = wall_junctions(b, 0, {0, 0}, {10, 0}, {}, looks);
        // Rebuilds the cuts from the first start and the ends that follow, so two intervals give
        // three numbers. With no intervals the list is just 0, which fails the comparison without
        // reading front() of an empty vector.
        std::vector<double> cuts{ivs.empty() ? 0 : ivs.front().from};
        for (const JunctionInterval &iv : ivs) {
            cuts.push_back(iv.to);
        }
        EXPECT_EQ(cuts, c.cuts) << c.name;
    }
    Building b = two_rooms();
    std::vector<JunctionInterval> ivs =
        wall_junctions(b, 0, {0, 0}, {10, 0}, {}, rooms_with_wall_look(b, 0));
    ASSERT_EQ(ivs.size(), 2u);
    EXPECT_EQ(ivs[0].left.style, WallStyle::TwoTone); // the inside of the south wall, west
    EXPECT_EQ(ivs[1].left, WallLook{});
    EXPECT_EQ(ivs[0].right, WallLook{}); // outside the building
    // A wall with both ends at one point has no direction and no length to divide, so it gives no
    // intervals.
    EXPECT_TRUE(wall_junctions(b, 0, {1, 1}, {1, 1}, {}, {}).empty());
}

TEST(WallJunctions, InnerFacesTakeTheRoomLook) {
    Building b = two_rooms();
    std::vector<JunctionInterval> ivs =
        wall_junctions(b, 0, {0, 0}, {10, 0}, {}, rooms_with_wall_look(b, 0));
    BucketList buckets;
    FaceFrame frame{{10, 0}, {1, 0}, {0, -1}, 10};
    // The piece covers the full 10 m, so the faces have to be split at x = 5 by the intervals. The
    // two-tone split falls at 0.6 * 3 = 1.8.
    dress_wall_faces(buckets, ivs, frame, {0, 10, 0, 3}, 0, 3, 3);
    // west: wood below 1.8 with the lower id, plaster above with the upper; east: plaster
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets[0].kind, SurfaceKind::Wood);
    EXPECT_EQ(buckets[0].material, std::optional<MaterialId>(3));
    EXPECT_EQ(buckets[1].kind, SurfaceKind::Plaster);
    EXPECT_EQ(buckets[1].material, std::optional<MaterialId>(4));
    EXPECT_EQ(buckets[2].kind, SurfaceKind::Plaster);
    EXPECT_EQ(buckets[2].material, std::nullopt);
    for (const MeshBucket &bk : buckets) {
        for (const Vec3f &n : bk.mesh.normals) {
            EXPECT_EQ(n, (Vec3f{0, 0, 1})); // facing into the building
        }
    }
    float west_max_x = 0;
    for (const Vec3f &p : buckets[0].mesh.positions) {
        west_max_x = std::max(west_max_x, p[0]);
    }
    // The wood ends at the interior wall although the piece runs on to 10.
    EXPECT_FLOAT_EQ(west_max_x, 5);
}

TEST(InteriorWalls, HalfThicknessFootprintsPerLook) {
    Building b = two_rooms();
    std::vector<InteriorWallGroup> groups = build_interior_walls(b, 0);
    // west side two-tone (wood up to 1.8, plaster above, with ids), east side plain plaster
    ASSERT_EQ(groups.size(), 3u);
    struct Want {
        double bottom, top;
        SurfaceKind kind;
        std::optional<MaterialId> material;
    };
    // The two sides of the wall are built apart because they face rooms with different looks. The
    // two-tone side is stacked from two groups, the plain side is one group of full height.
    const Want want[] = {{0, 1.8, SurfaceKind::Wood, 3},
                         {1.8, 3, SurfaceKind::Plaster, 4},
                         {0, 3, SurfaceKind::Plaster, std::nullopt}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(groups[i].bottom, want[i].bottom, 1e-12) << i;
        EXPECT_NEAR(groups[i].top, want[i].top, 1e-12) << i;
        EXPECT_EQ(groups[i].kind, want[i].kind) << i;
        EXPECT_EQ(groups[i].material, want[i].material) << i;
        // half of 0.15, over the 6 m wall and 0.075 past each end
        EXPECT_NEAR(net_area(groups[i].shapes), 0.075 * 6.15, 1e-9) << i;
    }
}

TEST(InteriorWalls, CrossingWallsOfOneLookUnite) {
    Building b;
    b.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ensure_floor_plans(b);
    // The walls cross at (5, 5). The window is centred 1 m along the second wall, so it opens y
    // from 2.5 to 3.5 and leaves a stub below the crossing. The third wall has no length and must
    // add nothing.
    b.floors[0].walls = {
        {{2, 5}, {8, 5}, {}}, {{5, 2}, {5, 8}, {window_at(1, 1, 0.9, 1.2)}}, {{3, 3}, {3, 3}, {}}};
    std::vector<InteriorWallGroup> groups = build_interior_walls(b, 0);
    ASSERT_FALSE(groups.empty());
    // full height plaster: the crossing as one shape, and the stub before the window
    EXPECT_EQ(groups[0].kind, SurfaceKind::Plaster);
    EXPECT_NEAR(groups[0].top, 3, 1e-12);
    ASSERT_EQ(groups[0].shapes.size(), 2u);
    // Both walls are 6.15 long with their ends, the second loses 1 m to the window, and the 0.15
    // square at the crossing may count once: 0.15 * 11.3 - 0.0225 = 1.6725.
    EXPECT_NEAR(net_area(groups[0].shapes), 0.15 * (6.15 + 6.15 - 1) - 0.15 * 0.15, 1e-9);
    // the window cuts the second wall: the groups below and above it hold only that wall
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_NEAR(groups[1].top, 0.9, 1e-12);
    EXPECT_NEAR(groups[2].bottom, 2.1, 1e-12);
    EXPECT_NEAR(net_area(groups[1].shapes), 0.15 * 1, 1e-9);
    // Walls were given to floor 0 alone, so index 3 has to give an empty list.
    EXPECT_TRUE(build_interior_walls(b, 3).empty());
}

} // namespace
} // namespace velbase::geom
