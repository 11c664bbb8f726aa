// One storey's contents in the building mesh: slabs at their heights with the holes of the
// stairs below, treads over those holes, columns, finishes and interior wall panels.
#include "velbase/generate/buildings/storeymesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/rooms.h"

namespace velbase::geom {
namespace {

struct Build {
    BucketList buckets;
    StoreySlots slots;
    Build() {
        slots.concrete = building_bucket(buckets, SurfaceKind::Concrete, std::nullopt, 9);
        slots.window = building_bucket(buckets, SurfaceKind::Window, std::nullopt, 9);
        slots.door = building_bucket(buckets, SurfaceKind::Door, std::nullopt, 9);
        slots.plaster = building_bucket(buckets, SurfaceKind::Plaster, std::nullopt, 9);
    }
    const MeshBucket *find(SurfaceKind kind, std::optional<MaterialId> m = std::nullopt) const {
        for (const MeshBucket &b : buckets) {
            if (b.kind == kind && b.material == m) {
                return &b;
            }
        }
        return nullptr;
    }
};

// The storey built as the assembly builds it, with its rooms worked out first.
void contents(Build &m, const Building &b, std::size_t s) {
    build_storey_contents(m.buckets, m.slots, b, s, 9, false, room_shapes(b, s),
                          build_interior_walls(b, s, rooms_with_wall_look(b, s)));
}

std::pair<float, float> height_range(const MeshPart &m) {
    float lo = INFINITY, hi = -INFINITY;
    for (const Vec3f &p : m.positions) {
        lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
    }
    return {lo, hi};
}

Building tower() {
    Building b;
    b.points = {{0, 0}, {12, 0}, {12, 8}, {0, 8}};
    b.stories = 3;
    b.ground_height = 3.5;
    b.storey_height = 3;
    b.floors.resize(2); // storey 2 has no plan
    return b;
}

TEST(StoreyContents, SlabsBelowEachFloor) {
    struct Case {
        std::size_t storey;
        float lo, hi;
    };
    for (Case c : {Case{0, -0.2f, 0}, Case{1, 3.3f, 3.5f}, Case{2, 6.3f, 6.5f}}) {
        Build m;
        contents(m, tower(), c.storey);
        auto [lo, hi] = height_range(m.buckets[m.slots.concrete].mesh);
        EXPECT_FLOAT_EQ(lo, c.lo) << c.storey;
        EXPECT_FLOAT_EQ(hi, c.hi) << c.storey;
    }
}

TEST(StoreyContents, StairOverTheStairBelowGetsTreads) {
    Building b = tower();
    Stair stair{{1, 1}, 0, 1, StairShape::Straight, false};
    b.floors[0].stairs = {stair};
    b.floors[1].stairs = {stair};
    // the slab of storey 2 (no plan of its own) still has the hole of the stair of storey 1
    Build top, plain;
    contents(top, b, 2);
    contents(plain, tower(), 2);
    EXPECT_GT(top.buckets[top.slots.concrete].mesh.indices.size(),
              plain.buckets[plain.slots.concrete].mesh.indices.size());
    // storey 1: the lower steps stand over the hole of the stair below and are 0.2 thick
    Build m;
    contents(m, b, 1);
    const MeshPart &c = m.buckets[m.slots.concrete].mesh;
    float lowest_step_bottom = INFINITY;
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        const Vec3f &p = c.positions[i];
        // the steps from x 2.4 on, inside their guards
        bool on_stair = p[0] > 2.45f && p[0] < 5.45f && p[2] > 0.65f && p[2] < 1.35f;
        if (on_stair && p[1] > 3.45f) {
            lowest_step_bottom = std::min(lowest_step_bottom, p[1]);
        }
    }
    // blocks over the hole start 0.2 below their top, never on the floor at 3.5
    EXPECT_GT(lowest_step_bottom, 3.5f);
}

TEST(StoreyContents, ColumnsFinishesAndPanels) {
    Building b = tower();
    b.floors[1].columns = {{{6, 4}, ColumnShape::Round, 0.5, 0, 1000}};
    b.floors[1].walls = {{{6, 0}, {6, 8}, {{OpeningKind::Door, 4, 1, 2.1, 0}}},
                         {{2, 2}, {2, 2 + 1e-7}, {{OpeningKind::Door, 0, 1, 2, 0}}}};
    b.floors[1].rooms = {{{3, 4}, "west", FloorFinish::Tile, {}}};
    Build m;
    contents(m, b, 1);
    const MeshBucket *column = m.find(SurfaceKind::Concrete, 1000);
    ASSERT_TRUE(column);
    auto [lo, hi] = height_range(column->mesh);
    EXPECT_FLOAT_EQ(lo, 3.5f);
    EXPECT_FLOAT_EQ(hi, 6.48f);                                   // 2.98 m on a 3 m storey
    EXPECT_EQ(column->mesh.indices.size() / 3, 20u * 2 + 2 * 18); // 20 sides and two caps
    const MeshBucket *tile = m.find(SurfaceKind::Tile);
    ASSERT_TRUE(tile);
    EXPECT_FLOAT_EQ(height_range(tile->mesh).first, 3.506f);
    // one door panel pushed both ways in the wall's centre plane; the short wall gets none
    const MeshPart &door = m.buckets[m.slots.door].mesh;
    ASSERT_EQ(door.indices.size(), 12u);
    for (const Vec3f &p : door.positions) {
        EXPECT_FLOAT_EQ(p[0], 6);
    }
}

} // namespace
} // namespace velbase::geom
