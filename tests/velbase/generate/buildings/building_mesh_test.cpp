// Whole buildings into buckets: the L-shaped fixture built whole and cut away, a hip roof over
// an L without gaps, the lift onto a slope, the bucket keys and heights, and bad buildings
// that must come out empty or sound.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/floorshape.h"
#include "velbase/generate/buildings/roof.h"

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// With the ground at 0, the heights in the meshes can be compared directly with sums of storey
// heights.
const GroundLevelFn kFlat = [](const Building &) { return 0.0; };

// The L of the storey fixture: 12 x 6 with 6 x 4 on its west half, three storeys of 3 m, a
// stair, two columns, a wall closing off the short arm, a floor opening on storey 1, a sofa.
Building l_building() {
    Building b;
    b.id = 7;
    // Edge 0 is the 12 m side from (0, 0) to (12, 0); the corner at (6, 6) is the one that turns
    // inward.
    b.points = {{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}};
    b.stories = 3;
    b.roof = {RoofShape::Gable, 30, 0.3, false, 0, std::nullopt};
    // Has to run after the storey count is set and before the lines below, which index b.floors up
    // to 2.
    ensure_floor_plans(b);
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    b.floors[0].stairs = {stair};
    b.floors[1].stairs = {stair};
    for (FloorPlan &f : b.floors) {
        f.columns = {{{9, 3}, ColumnShape::Round, 0.4, 0, std::nullopt},
                     {{3, 8}, ColumnShape::Round, 0.4, 0, std::nullopt}};
    }
    b.floors[0].walls.push_back({{0, 6}, {6, 6}, {{OpeningKind::Door, 3, 0.9, 2.1, 0}}});
    // The wall along y = 6 separates the two room points: (3, 3) lies in the hall, (3, 8) in the
    // study.
    b.floors[0].rooms = {{{3, 3}, "hall", FloorFinish::Wood, {}},
                         {{3, 8}, "study", FloorFinish::Carpet, {}}};
    b.floors[0].furniture = {{FurnitureKind::Sofa, {9, 5}, 0, 2, 0.9}};
    // Storeys 1 and 2 get the same 2 x 2 m opening, so a view cut at storey 1 loses the one on
    // storey 2 and the amount of railing drops.
    b.floors[1].voids = {rect(8, 2, 10, 4)};
    b.floors[2].voids = {rect(8, 2, 10, 4)};
    return b;
}

// Leaving out m asks for the bucket without a material id, not for one with whatever id. The
// result points into buckets, so the list must outlive it; null means there is no such bucket.
const MeshBucket *find(const std::vector<MeshBucket> &buckets, SurfaceKind kind,
                       std::optional<MaterialId> m = std::nullopt) {
    for (const MeshBucket &b : buckets) {
        if (b.kind == kind && b.material == m) {
            return &b;
        }
    }
    return nullptr;
}

float highest(const std::vector<MeshBucket> &buckets) {
    // Starting from minus infinity keeps heights below 0 correct; an empty list gives minus
    // infinity back.
    float hi = -INFINITY;
    for (const MeshBucket &b : buckets) {
        for (const Vec3f &p : b.mesh.positions) {
            hi = std::max(hi, p[1]);
        }
    }
    return hi;
}

// Unit normals, no NaN, no triangle of no area, indices in range, attribute lists equal.
void expect_sound(const std::vector<MeshBucket> &buckets, const char *what) {
    // An empty list passes, so tests that need geometry must check for it themselves. A failed
    // ASSERT leaves this helper but not the test that called it.
    for (const MeshBucket &b : buckets) {
        const MeshPart &m = b.mesh;
        ASSERT_EQ(m.positions.size(), m.normals.size()) << what;
        ASSERT_EQ(m.positions.size(), m.uvs.size()) << what;
        ASSERT_FALSE(m.indices.empty()) << what;
        EXPECT_EQ(b.fit, GroundFit::Absolute) << what;
        for (const Vec3f &n : m.normals) {
            float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            ASSERT_NEAR(l, 1, 1e-4) << what;
        }
        // Written as i + 2 < size because the size is unsigned: size - 2 would wrap round to a
        // huge number for a list shorter than two.
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            // Must come before the corners are read below; a failed ASSERT returns, so a bad index
            // is never used to reach into positions.
            ASSERT_LT(std::max({m.indices[i], m.indices[i + 1], m.indices[i + 2]}),
                      m.positions.size())
                << what;
            const Vec3f &p = m.positions[m.indices[i]], &q = m.positions[m.indices[i + 1]],
                        &r = m.positions[m.indices[i + 2]];
            for (const Vec3f *v : {&p, &q, &r}) {
                for (float c : *v) {
                    ASSERT_TRUE(std::isfinite(c)) << what;
                }
            }
            // The cross product of two sides has twice the triangle's area as its length. It is
            // zero for repeated corners and for corners in a line: sides (1, 0, 0) and (2, 0, 0)
            // give (0, 0, 0).
            float ax = q[0] - p[0], ay = q[1] - p[1], az = q[2] - p[2];
            float bx = r[0] - p[0], by = r[1] - p[1], bz = r[2] - p[2];
            float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
            ASSERT_GT(cx * cx + cy * cy + cz * cz, 0) << what << " kind " << int(b.kind);
        }
    }
}

TEST(BuildingMesh, FixtureBuiltWholeAndCutAway) {
    Building b = l_building();
    std::vector<MeshBucket> whole = build_buildings({b}, kFlat, std::nullopt);
    expect_sound(whole, "whole");
    // the seven slots that get triangles, then the kinds the contents look up
    for (SurfaceKind k : {SurfaceKind::Brick, SurfaceKind::Window, SurfaceKind::Door,
                          SurfaceKind::Roof, SurfaceKind::Plaster, SurfaceKind::Concrete,
                          SurfaceKind::Rail, SurfaceKind::Parquet, SurfaceKind::Fabric}) {
        EXPECT_TRUE(find(whole, k)) << surface_kind_name(k);
    }
    for (const MeshBucket &bk : whole) {
        // Three storeys of 3 m: the bucket height counts storeys and leaves out the roof, which
        // the next check finds above 9.
        EXPECT_DOUBLE_EQ(bk.height, 9);
    }
    // the gable over the L: ridge from the 12 m edge, eave 0.3 out
    EXPECT_GT(highest(whole), 9.0f);

    // Building 7 is cut above storey 1, so storeys 0 and 1 remain and the bucket height falls from
    // 9 to 2 x 3 = 6.
    std::vector<MeshBucket> cut = build_buildings({b}, kFlat, CutAway{7, 1});
    expect_sound(cut, "cut");
    EXPECT_FALSE(find(cut, SurfaceKind::Roof));
    // the walls of storey 1 end at its top; only its stair's guards reach above
    EXPECT_FLOAT_EQ(highest({*find(cut, SurfaceKind::Brick)}), 6.0f);
    for (const MeshBucket &bk : cut) {
        EXPECT_DOUBLE_EQ(bk.height, 6);
    }
    // the storey 2 slab with its opening and railings is gone: less rail than whole
    ASSERT_TRUE(find(cut, SurfaceKind::Rail));
    EXPECT_LT(find(cut, SurfaceKind::Rail)->mesh.indices.size(),
              find(whole, SurfaceKind::Rail)->mesh.indices.size());

    // another building's id, or a storey past the top, leaves the storeys whole
    EXPECT_EQ(build_buildings({b}, kFlat, CutAway{8, 1}), whole);
    // Unlike a wrong id, which changes nothing, a storey past the top still takes the roof off;
    // with storeys 0 to 2 there is just no storey left to remove.
    std::vector<MeshBucket> past = build_buildings({b}, kFlat, CutAway{7, 5});
    EXPECT_FALSE(find(past, SurfaceKind::Roof));
    EXPECT_FLOAT_EQ(highest(past), 9.0f); // no top slab, no roof, all three storeys
}

TEST(BuildingMesh, HipRoofOverAnLLeavesNoGap) {
    Building b = l_building();
    b.floors.clear();
    b.roof = {RoofShape::Hip, 35, 0.5, false, 0, std::nullopt};
    std::vector<MeshBucket> out = build_buildings({b}, kFlat, std::nullopt);
    expect_sound(out, "hip");
    const MeshBucket *roof = find(out, SurfaceKind::Roof);
    ASSERT_TRUE(roof);
    double up = 0;
    const MeshPart &m = roof->mesh;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        if (m.normals[m.indices[i]][1] <= 0.01f) {
            continue; // the underside and the eave walls
        }
        const Vec3f &p = m.positions[m.indices[i]], &q = m.positions[m.indices[i + 1]],
                    &r = m.positions[m.indices[i + 2]];
        // Half the cross product of two sides taken in x and z alone, which is the triangle's area
        // seen from above. The pitch drops out, so the sum can be compared with a flat outline: a
        // gap makes it too small, an overlap too large.
        up += std::abs((q[0] - p[0]) * (r[2] - p[2]) - (q[2] - p[2]) * (r[0] - p[0])) / 2;
    }
    Contour ring = *clean_polygon(b.points);
    // The offset must equal the overhang given to the roof above. If the outline moves out by 0.5
    // with square corners, it covers 13 x 7 plus 7 x 4, so 119 m2. The area is signed, so the ring
    // has to run in the positive direction.
    EXPECT_NEAR(up, signed_area(offset_roof_outline(ring, 0.5)), 1e-2);
    // without floors: no slabs, no plaster inside, only walls, panels and roof
    EXPECT_FALSE(find(out, SurfaceKind::Concrete));
    EXPECT_FALSE(find(out, SurfaceKind::Plaster));
}

TEST(BuildingMesh, LiftedToTheGroundLevel) {
    Building b = l_building();
    Building other = b;
    other.id = 8;
    // Set well apart from the L, which ends near x = 12, so that the loop below can tell from x
    // alone which building a vertex belongs to.
    other.points = rect(30, 0, 40, 10);
    other.floors.clear();
    std::vector<MeshBucket> flat = build_buildings({b, other}, kFlat, std::nullopt);
    std::vector<MeshBucket> slope = build_buildings(
        {b, other}, [](const Building &x) { return x.id == 7 ? 2.5 : -1.0; }, std::nullopt);
    ASSERT_EQ(flat.size(), slope.size());
    for (std::size_t i = 0; i < flat.size(); ++i) {
        ASSERT_EQ(flat[i].mesh.positions.size(), slope[i].mesh.positions.size());
        // A lift may change heights and nothing else. Comparing vertex by vertex also relies on
        // both builds putting out the same vertices in the same order.
        EXPECT_EQ(flat[i].mesh.normals, slope[i].mesh.normals);
        EXPECT_EQ(flat[i].mesh.uvs, slope[i].mesh.uvs);
        for (std::size_t v = 0; v < flat[i].mesh.positions.size(); ++v) {
            const Vec3f &p = flat[i].mesh.positions[v], &q = slope[i].mesh.positions[v];
            // 20 lies between the two buildings: left of it is house 7, raised by 2.5, and right
            // of it house 8, lowered by 1.
            float lift = p[0] < 20 ? 2.5f : -1.0f;
            ASSERT_FLOAT_EQ(q[1], p[1] + lift) << surface_kind_name(flat[i].kind);
        }
    }
}

TEST(BuildingMesh, BucketKeysAndHeights) {
    Building low;
    low.points = rect(0, 0, 10, 8);
    low.stories = 2;
    Building high = low;
    high.points = rect(20, 0, 30, 8);
    high.stories = 4;
    high.materials.walls = 1001;
    std::vector<MeshBucket> out = build_buildings({low, high}, kFlat, std::nullopt);
    ASSERT_TRUE(find(out, SurfaceKind::Window));
    // Both houses share the window bucket, which takes the height of the taller one, 4 x 3 = 12.
    // The walls part by material: plain brick belongs to the low house at 2 x 3 = 6, material 1001
    // to the high one.
    EXPECT_DOUBLE_EQ(find(out, SurfaceKind::Window)->height, 12);
    EXPECT_DOUBLE_EQ(find(out, SurfaceKind::Brick)->height, 6);
    EXPECT_DOUBLE_EQ(find(out, SurfaceKind::Brick, 1001)->height, 12);

    struct Case {
        const char *name;
        BuildingStyle style;
        WallStyle look;
        SurfaceKind main, accent;
    };
    const Case cases[] = {
        {"plaster two-tone", BuildingStyle::Plaster, WallStyle::TwoTone, SurfaceKind::Wood,
         SurfaceKind::Plaster},
        {"plaster trim", BuildingStyle::Plaster, WallStyle::Trim, SurfaceKind::Plaster,
         SurfaceKind::Wood},
        {"brick trim", BuildingStyle::Brick, WallStyle::Trim, SurfaceKind::Brick,
         SurfaceKind::Plaster},
    };
    for (const Case &c : cases) {
        Building b = low;
        b.style = c.style;
        // The main part is left without a material and the accent gets 1002, which is why the
        // checks below look for main with no id and for accent with 1002.
        b.wall_look = {c.look, 0.6, std::nullopt, 1002};
        std::vector<MeshBucket> o = build_buildings({b}, kFlat, std::nullopt);
        EXPECT_TRUE(find(o, c.main)) << c.name;
        EXPECT_TRUE(find(o, c.accent, 1002)) << c.name;
    }
    // glass top: accent bands in a window bucket of the look's id, apart from the windows
    Building g = low;
    g.style = BuildingStyle::Glass;
    g.wall_look = {WallStyle::GlassTop, 0.6, std::nullopt, 1003};
    std::vector<MeshBucket> o = build_buildings({g}, kFlat, std::nullopt);
    EXPECT_TRUE(find(o, SurfaceKind::Window, 1003));
    EXPECT_TRUE(find(o, SurfaceKind::Window));
    EXPECT_TRUE(find(o, SurfaceKind::CurtainWall));
}

TEST(BuildingMesh, TerraceWithFlatCapAndParapet) {
    Building b;
    b.points = rect(0, 0, 10, 8);
    b.stories = 2;
    ensure_floor_plans(b);
    // Storey 1 covers y from 0 to 4 of a house 8 deep, so the ground floor is left open to the sky
    // from 4 to 8.
    b.floors[1].footprint = ShapeList{Shape{rect(0, 0, 10, 4)}};
    std::vector<MeshBucket> out = build_buildings({b}, kFlat, std::nullopt);
    expect_sound(out, "terrace");
    // the terrace over the north half at 3.02, and a 0.9 m parapet above the ground floor
    const MeshBucket *roof = find(out, SurfaceKind::Roof);
    ASSERT_TRUE(roof);
    bool cap = std::any_of(roof->mesh.positions.begin(), roof->mesh.positions.end(),
                           [](const Vec3f &p) { return std::abs(p[1] - 3.02f) < 1e-5f; });
    EXPECT_TRUE(cap);
    const MeshBucket *brick = find(out, SurfaceKind::Brick);
    ASSERT_TRUE(brick);
    // 3 m of storey plus 0.9 m of parapet gives 3.9. Plan y is z in the mesh, and z > 4.5 keeps
    // out the wall of storey 1, which ends at 4 and could have a vertex at that height.
    bool parapet =
        std::any_of(brick->mesh.positions.begin(), brick->mesh.positions.end(),
                    [](const Vec3f &p) { return std::abs(p[1] - 3.9f) < 1e-5f && p[2] > 4.5f; });
    EXPECT_TRUE(parapet);
}

TEST(BuildingMesh, BadBuildingsComeOutEmptyOrSound) {
    // Every case starts from a new L with its floors already planned, so a change to the outline
    // also tests plans that were made for another shape.
    auto with = [](auto change) {
        Building b = l_building();
        change(b);
        return b;
    };
    struct Case {
        const char *name;
        Building b;
        bool empty;
    };
    const Case cases[] = {
        {"footprint under 1 m2", with([](Building &b) { b.points = rect(0, 0, 0.9, 1); }), true},
        {"two points", with([](Building &b) {
             b.points = {{0, 0}, {5, 0}};
         }),
         true},
        {"NaN point", with([](Building &b) { b.points[2].x = kNaN; }), true},
        {"NaN storey height", with([](Building &b) { b.storey_height = kNaN; }), true},
        {"no storeys", with([](Building &b) { b.stories = 0; }), true},
        {"no floors", with([](Building &b) { b.floors.clear(); }), false},
        {"pitch 0", with([](Building &b) { b.roof.pitch = 0; }), false},
        {"pitch 85", with([](Building &b) { b.roof.pitch = 85; }), false},
        {"negative overhang", with([](Building &b) { b.roof.overhang = -3; }), false},
        {"NaN overhang and parapet",
         with([](Building &b) { b.roof = {RoofShape::Flat, 30, kNaN, false, kNaN, std::nullopt}; }),
         false},
        {"self-crossing outline", with([](Building &b) {
             // The side from (10, 0) to (0, 6) crosses the closing side from (4, 6) to (0, 0) near
             // (2.86, 4.29).
             b.points = {{0, 0}, {10, 0}, {0, 6}, {4, 6}};
             b.roof.shape = RoofShape::Hip;
         }),
         false},
        {"spike", with([](Building &b) {
             // Pulls the 12 m side out to a point 5 m beyond the outline, after the floors were
             // planned for the straight side.
             b.points.insert(b.points.begin() + 1, {6, -5});
         }),
         false},
        {"overlapping and stray openings", with([](Building &b) {
             make_floors_custom(b);
             // The window and the door on side 0 overlap, being 3 and 2 m wide and only 0.5 m
             // apart. Of the other three, one sits at 50 on a 12 m side, one names side 99, which
             // does not exist, and one has no usable position.
             b.floors[0].outer.push_back({0, {OpeningKind::Window, 5, 3, 2, 0.5}});
             b.floors[0].outer.push_back({0, {OpeningKind::Door, 5.5, 2, 2, 0}});
             b.floors[0].outer.push_back({0, {OpeningKind::Window, 50, 2, 2, 0}});
             b.floors[0].outer.push_back({99, {OpeningKind::Window, 2, 1, 1, 1}});
             b.floors[0].outer.push_back({1, {OpeningKind::Window, kNaN, 1, 1, 1}});
         }),
         false},
        {"zero-length walls", with([](Building &b) {
             // Both ends are the same point, so the wall has no direction, and dividing by its
             // length would give 0 / 0; the door on it has nowhere to go.
             b.floors[1].walls.push_back({{3, 3}, {3, 3}, {{OpeningKind::Door, 0, 1, 2, 0}}});
         }),
         false},
        {"storey shape that cuts everything",
         with([](Building &b) { b.floors[1].footprint = ShapeList{}; }), false},
    };
    for (const Case &c : cases) {
        std::vector<MeshBucket> out = build_buildings({c.b}, kFlat, std::nullopt);
        EXPECT_EQ(out.empty(), c.empty) << c.name;
        expect_sound(out, c.name);
        // The same building is also cut down to its ground floor, because a cut view builds
        // different geometry. For the cases that come out empty, this passes without looking at a
        // triangle.
        std::vector<MeshBucket> cut = build_buildings({c.b}, kFlat, CutAway{c.b.id, 0});
        expect_sound(cut, c.name);
    }
}

// Storeys of one plan share what they work out once. A wall of no length far outside, which
// builds nothing, gives every storey a plan of its own: the buckets must come out the same.
TEST(BuildingMesh, StoreysOfOnePlanBuildAsIfEachHadItsOwn) {
    auto house = [](auto change) {
        Building b;
        b.id = 3;
        b.points = {{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}};
        b.stories = 3;
        b.roof = {RoofShape::Hip, 30, 0.3, false, 0, std::nullopt};
        ensure_floor_plans(b);
        for (FloorPlan &f : b.floors) {
            // The two walls meet at the inner corner (6, 6) and split the L into three rooms, with
            // one room point below in each.
            f.walls = {{{0, 6}, {6, 6}, {{OpeningKind::Door, 3, 0.9, 2.1, 0}}},
                       {{6, 0}, {6, 6}, {{OpeningKind::Window, 2, 1, 1.2, 1}}}};
            f.rooms = {{{3, 3}, "hall", FloorFinish::Tile, {WallStyle::TwoTone, 0.5, 3, 4}},
                       {{3, 8}, "study", FloorFinish::Wood, {}},
                       {{9, 3}, "east", FloorFinish::Plain, {WallStyle::Trim, 0.6, {}, {}}}};
        }
        b.floors[0].stairs = {{{8, 1}, 0, 1, StairShape::Straight, false}};
        b.floors[1].stairs = b.floors[0].stairs;
        // Runs last, so a case can override what was set above, the floor plans included.
        change(b);
        return b;
    };
    struct Case {
        const char *name;
        Building b;
    };
    const Case cases[] = {
        {"one plan throughout", house([](Building &) {})},
        {"taller ground storey", house([](Building &b) { b.ground_height = 4.2; })},
        {"own outline on every storey", house([](Building &b) {
             for (FloorPlan &f : b.floors) {
                 f.footprint = ShapeList{{b.points}};
             }
         })},
        {"a void on the top storey",
         house([](Building &b) { b.floors[2].voids = {rect(8, 7, 10, 9)}; })},
        {"other room looks on storey 1",
         house([](Building &b) { b.floors[1].rooms[0].walls = {}; })},
    };
    for (const Case &c : cases) {
        Building apart = c.b;
        // Storey 0 keeps its plan, and the others get walls at different places, (-101, -100) and
        // (-102, -100), so no two of the three plans are equal.
        for (std::size_t s = 1; s < apart.floors.size(); ++s) {
            Vec2 far{-100 - static_cast<double>(s), -100};
            apart.floors[s].walls.push_back({far, far, {}});
        }
        std::vector<MeshBucket> shared = build_buildings({c.b}, kFlat, std::nullopt);
        // Two empty lists would also compare equal, so the comparison below means something only
        // if the house was built at all.
        EXPECT_FALSE(shared.empty()) << c.name;
        EXPECT_EQ(shared, build_buildings({apart}, kFlat, std::nullopt)) << c.name;
    }
}

TEST(BuildingMesh, RandomFloorShapeEditsStaySound) {
    // drawn areas of any kind, crossing or spiky, added and cut on random storeys: every
    // operation answers, and the building still builds into sound buckets
    std::mt19937 rng(11);
    // The L spans 0 to 12 by 0 to 10, so drawn areas can stick out past it or miss it altogether.
    std::uniform_real_distribution<double> coord(-3, 15);
    // The L has storeys 0 to 2, so a draw of 3 names a storey past the top, which the edits and
    // the cut view have to cope with as well.
    std::uniform_int_distribution<int> count(3, 7), storey(0, 3), coin(0, 1);
    // Declared outside the loop, so the edits pile up and later rounds work on shapes that earlier
    // ones left behind.
    Building b = l_building();
    int changed = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Vec2> drawn(static_cast<std::size_t>(count(rng)));
        for (Vec2 &p : drawn) {
            p = {coord(rng), coord(rng)};
        }
        auto s = static_cast<std::size_t>(storey(rng));
        bool cut = coin(rng) == 1;
        if (coin(rng)) {
            // The two functions report differently: this one returns a value when it refuses, the
            // shared one answers with ok(). Either way changed counts the edits that went through.
            changed += !change_floor_area(b, s, cut, drawn).has_value();
        } else {
            changed += change_floor_area_shared(b, s, cut, drawn).ok();
        }
        for (std::size_t k = 0; k < b.stories; ++k) {
            // Holds after refused edits too: no cut may leave a storey without area.
            EXPECT_FALSE(storey_outline(b, k).empty()) << round;
            for (const OuterOpening &o : b.floors[k].outer) {
                ASSERT_TRUE(std::isfinite(o.opening.at)) << round;
            }
        }
        // Builds after rounds 7, 15, 23, 31 and 39, while the cheaper checks above run in every
        // round.
        if (round % 8 == 7) {
            expect_sound(build_buildings({b}, kFlat, std::nullopt), "random edits");
            expect_sound(build_buildings({b}, kFlat, CutAway{b.id, s}), "random edits cut");
        }
    }
    // If nearly all edits were refused, the checks above would keep testing the same building;
    // more than 10 of the 40 have to take effect.
    EXPECT_GT(changed, 10);
}

// The plan area of the upward-facing roof triangles, split at x = 5.
std::pair<double, double> roof_areas_by_half(const std::vector<MeshBucket> &buckets) {
    double west = 0, east = 0;
    for (const MeshBucket &b : buckets) {
        if (b.kind != SurfaceKind::Roof) {
            continue;
        }
        const MeshPart &m = b.mesh;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const Vec3f &p = m.positions[m.indices[i]], &q = m.positions[m.indices[i + 1]],
                        &r = m.positions[m.indices[i + 2]];
            // The first corner's normal stands for the whole triangle; undersides and upright
            // faces are left out, since they would count the same plan area again or add none.
            if (m.normals[m.indices[i]][1] <= 0.01f) {
                continue;
            }
            // A triangle goes whole to the side where its middle lies and is not cut at x = 5.
            // That suits the bow tie below, whose halves touch only at (5, 5).
            double a = std::abs((q[0] - p[0]) * (r[2] - p[2]) - (q[2] - p[2]) * (r[0] - p[0])) / 2;
            ((p[0] + q[0] + r[0]) / 3 < 5 ? west : east) += a;
        }
    }
    return {west, east};
}

TEST(BuildingMesh, SelfCrossingFootprintStandsAsItsSimpleParts) {
    // a bow tie once vanished whole, and other crossings were built inside out
    for (RoofShape shape : {RoofShape::Flat, RoofShape::Gable, RoofShape::Hip}) {
        Building b;
        b.id = 3;
        // The diagonals cross at (5, 5) and leave two triangles with a base of 10 and a height of
        // 5, so 25 m2 each. They run in opposite directions, so the signed area of the whole
        // outline is 0 although it covers 50 m2.
        b.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
        b.roof.shape = shape;
        std::vector<MeshBucket> out = build_buildings({b}, kFlat, std::nullopt);
        expect_sound(out, "bow tie");
        auto [west, east] = roof_areas_by_half(out);
        EXPECT_NEAR(west, 25, 0.05) << int(shape);
        EXPECT_NEAR(east, 25, 0.05) << int(shape);
    }
}

TEST(BuildingMesh, RandomBuildingsWithCourtyardsStaySound) {
    // concave footprints, courtyards cut into the upper storeys, near-straight corners and every
    // roof kind: sound buckets, and no roof over a courtyard
    std::mt19937 rng(6);
    std::uniform_int_distribution<int> corners(5, 30), kind(0, 2), coin(0, 1);
    std::uniform_real_distribution<double> radius(14, 20), pitch(5, 60);
    for (int round = 0; round < 24; ++round) {
        Building b;
        b.id = static_cast<std::uint64_t>(round + 1);
        int n = corners(rng);
        for (int i = 0; i < n; ++i) {
            // Angles grow in equal steps and only the radius varies, so the outline can be concave
            // but never crosses itself.
            double a = 6.283185307179586 * i / n, r = radius(rng);
            b.points.push_back({r * std::cos(a), r * std::sin(a)});
        }
        if (coin(rng) == 0) { // a corner that bends its edge by 1e-7
            Vec2 p = b.points[0], q = b.points[1], d = q - p;
            // (d.y, -d.x) is at right angles to the side and, as the corners run counterclockwise,
            // points outward; dividing by the length makes the bend 1e-7 whatever the length of
            // the side.
            Vec2 bend = (p + q) * 0.5 + Vec2{d.y, -d.x} * (1e-7 / std::hypot(d.x, d.y));
            b.points.insert(b.points.begin() + 1, bend);
        }
        b.stories = 2;
        // Values inside braces are evaluated from left to right, so the random draws happen in a
        // fixed order; as plain function arguments they would not.
        b.roof = {static_cast<RoofShape>(kind(rng)),
                  pitch(rng),
                  coin(rng) ? 0.4 : 0,
                  coin(rng) == 1,
                  0.5,
                  std::nullopt};
        bool ring = coin(rng) == 1;
        if (ring) {
            ensure_floor_plans(b);
            // The courtyard runs against the outline, which marks it as a hole. It always fits:
            // even with five corners at radius 14 the sides stay over 11 m from the centre, and
            // its own corners are 5.7 m out.
            b.floors[1].footprint =
                ShapeList{Shape{*clean_polygon(b.points), reversed(rect(-4, -4, 4, 4))}};
        }
        // expect_sound gets the same text in every round, so this is what tells which round
        // failed.
        SCOPED_TRACE(::testing::Message() << "round " << round << " ring " << ring);
        std::vector<MeshBucket> out = build_buildings({b}, kFlat, std::nullopt);
        expect_sound(out, "random building");
        if (!ring) {
            continue;
        }
        for (const MeshBucket &bucket : out) {
            if (bucket.kind != SurfaceKind::Roof) {
                continue;
            }
            const MeshPart &m = bucket.mesh;
            // the ground floor's terrace lies in the courtyard, the top roof never does
            double top = storey_floor(b, 1) + storey_climb(b, 1);
            for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                float x = 0, y = 0, z = 0;
                for (std::size_t k = 0; k < 3; ++k) {
                    x += m.positions[m.indices[i + k]][0] / 3;
                    y += m.positions[m.indices[i + k]][1] / 3;
                    z += m.positions[m.indices[i + k]][2] / 3;
                }
                // The courtyard reaches 4 m from the centre; testing within 3 leaves room for an
                // overhang of 0.4 along its edge. With two storeys of 3 m the top is 6, so roof
                // above 5.5 counts and the terrace near 3 does not.
                EXPECT_FALSE(std::abs(x) < 3 && std::abs(z) < 3 && y > top - 0.5)
                    << "roof over the courtyard";
            }
        }
    }
}

} // namespace
} // namespace velbase::geom
