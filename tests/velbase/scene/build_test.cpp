// The scene assembly: the fixed order of the lists, the terrain fit, the road solids, the
// by-products, the plant merge, and the same result on any number of threads.
#include "velbase/scene/build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/mesh_checks.h"
#include "tests/velbase/scene_maps.h"
#include "tests/velbase/shapes.h"
#include "velbase/generate/land/drape.h"
#include "velbase/generate/roads/bridge.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/generate/roads/markings.h"
#include "velbase/generate/roads/props.h"

namespace velbase::geom {
namespace {

using namespace scene_maps;

// With no vertices the result is the largest float and its negative, so lo comes out above hi. The
// start of hi is -lo and not numeric_limits<float>::min(), which is the smallest positive float
// and would hide heights below zero.
std::pair<float, float> height_range(const std::vector<MeshBucket> &buckets) {
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (const MeshBucket &b : buckets)
        for (const Vec3f &p : b.mesh.positions) {
            lo = std::min(lo, p[1]);
            hi = std::max(hi, p[1]);
        }
    return {lo, hi};
}

// Copies the matching buckets in their list order, so a caller may hold the result or loop over it
// directly while the scene stays untouched.
std::vector<MeshBucket> of_kind(const std::vector<MeshBucket> &buckets, SurfaceKind kind) {
    std::vector<MeshBucket> out;
    std::copy_if(buckets.begin(), buckets.end(), std::back_inserter(out),
                 [&](const MeshBucket &b) { return b.kind == kind; });
    return out;
}

TEST(SceneBuild, EmptyMapHasOnlyThePlaneAroundTheTerrain) {
    SceneBuild s = build_scene(empty_map_document(), std::nullopt);
    EXPECT_TRUE(s.buckets.empty());
    EXPECT_TRUE(s.marking_buckets.empty());
    EXPECT_TRUE(s.prop_buckets.empty());
    EXPECT_TRUE(s.building_buckets.empty());
    EXPECT_TRUE(s.terrain_export_buckets.empty());
    EXPECT_TRUE(s.regions.empty());
    // The lone terrain bucket is the plane around the map. It is in the view's list only: the
    // export list, checked above, stays empty as long as no land is raised.
    ASSERT_EQ(s.terrain_buckets.size(), 1u);
    EXPECT_EQ(s.terrain_buckets[0].kind, SurfaceKind::Grass);
    EXPECT_FALSE(s.terrain_buckets[0].material);
    EXPECT_FALSE(s.terrain_buckets[0].mesh.indices.empty());
}

TEST(SceneBuild, TheBuildNamesTheStairsItCapped) {
    // a stored map may hold a storey far taller than the panel allows; its stairs were capped
    // without a word
    MapDoc doc = empty_map_document();
    Building tower;
    tower.id = 4;
    tower.points = rect(0, 0, 10, 10);
    tower.stories = 2;
    // storey_height is 3 m here, but storey 0 takes ground_height, the 190 m set next. Climbing
    // that in at most 1,000 risers would need steps of 0.19 m, and the build reports the stair
    // instead of dropping it silently.
    tower.storey_height = 3;
    tower.ground_height = 190;
    tower.floors.resize(2);
    tower.floors[0].stairs = {{{1, 1}, 0, 1, StairShape::Straight, false}};
    doc.buildings = {tower};
    SceneBuild s = build_scene(doc, std::nullopt);
    EXPECT_EQ(s.buildings_left_out,
              std::vector<std::string>{"building #4, storey 0: 1 stair(s): A stair has at most "
                                       "1000 risers: this storey is too tall for one"});
    // With an ordinary 3 m storey the same stair fits, so the message above came from the height
    // and not from the stair's position or shape.
    doc.buildings[0].ground_height = 3;
    EXPECT_TRUE(build_scene(doc, std::nullopt).buildings_left_out.empty());
}

TEST(SceneBuild, GroundSlabsStopAtBuildingWalls) {
    MapDoc doc = empty_map_document();
    Ground g;
    g.id = 1;
    g.area = {{{{0, 0}, {50, 0}, {50, 50}, {0, 50}}}};
    doc.grounds = {g};
    Building b;
    b.id = 2;
    b.points = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    doc.buildings = {b};
    doc.next_id = 3;
    SceneBuild s = build_scene(doc, std::nullopt);
    // Reads the main list only. The plane around the terrain is grass as well, but it lies in
    // terrain_buckets and would spoil both the count and the area.
    const std::vector<MeshBucket> grass = of_kind(s.buckets, SurfaceKind::Grass);
    ASSERT_EQ(grass.size(), 1u);
    const MeshPart &m = grass[0].mesh;
    // the top cap: the ground grown 0.15 m under its edges, less the 10 m square of the house
    double top = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3f &p = m.positions[m.indices[t]], &q = m.positions[m.indices[t + 1]],
                    &r = m.positions[m.indices[t + 2]];
        // Only triangles facing up count, judged by the normal of their first corner; the slab's
        // sides and underside are passed over. Half the cross product of two edges in x and z is
        // the triangle's plan area.
        if (m.normals[m.indices[t]][1] > 0.99f)
            top += std::abs((q[0] - p[0]) * (r[2] - p[2]) - (r[0] - p[0]) * (q[2] - p[2])) / 2;
    }
    // The 50 m square grows by 0.15 m on each side to 50.3 m, so the cap is 2530.09 m2, less the
    // 100 m2 of the house. A slab running on under the house would miss this by the full 100.
    EXPECT_NEAR(top, 50.3 * 50.3 - 100, 1e-2);
}

// The height of the terrain mesh at plan points, from its triangles put into 4 m cells.
class TerrainHeights {
  public:
    // Each triangle is copied into every cell that its bounding box touches. That is what lets
    // at() look into a single cell and still find each triangle over its point, whatever the
    // triangle's size.
    explicit TerrainHeights(const std::vector<MeshBucket> &buckets) {
        for (const MeshBucket &b : buckets)
            for (std::size_t t = 0; t + 2 < b.mesh.indices.size(); t += 3) {
                Tri tri;
                for (std::size_t k = 0; k < 3; ++k)
                    tri.v[k] = b.mesh.positions[b.mesh.indices[t + k]];
                auto [lx, hx] = std::minmax({tri.v[0][0], tri.v[1][0], tri.v[2][0]});
                auto [lz, hz] = std::minmax({tri.v[0][2], tri.v[1][2], tri.v[2][2]});
                // Both ends are included: a triangle over x 3 to 5 goes into cells 0 and 1, and is
                // found from a point on either side of x = 4.
                for (int x = cell(lx); x <= cell(hx); ++x)
                    for (int z = cell(lz); z <= cell(hz); ++z)
                        cells_[{x, z}].push_back(tri);
            }
    }

    // The highest terrain under the point, if any covers it.
    std::optional<double> at(double x, double z) const {
        // Solves for the point's weights u and v on two edges of each triangle in the cell, then
        // applies the same weights to the corner heights. The result is empty where no triangle
        // lies over the point, so callers must test it before use.
        auto it = cells_.find({cell(x), cell(z)});
        if (it == cells_.end())
            return std::nullopt;
        std::optional<double> best;
        for (const Tri &t : it->second) {
            const Vec3f &a = t.v[0], &b = t.v[1], &c = t.v[2];
            double d = (double(b[0]) - a[0]) * (double(c[2]) - a[2]) -
                       (double(c[0]) - a[0]) * (double(b[2]) - a[2]);
            // d is twice the signed plan area. It is near zero for a triangle that stands upright,
            // which has no single height over a point and would make the divisions below blow up.
            if (std::abs(d) < 1e-9)
                continue;
            double u =
                ((x - a[0]) * (double(c[2]) - a[2]) - (double(c[0]) - a[0]) * (z - a[2])) / d;
            double v =
                ((double(b[0]) - a[0]) * (z - a[2]) - (x - a[0]) * (double(b[2]) - a[2])) / d;
            // The small margin lets a point on an edge shared by two triangles be found by at
            // least one of them when rounding puts it just outside both.
            if (u < -1e-4 || v < -1e-4 || u + v > 1 + 1e-4)
                continue;
            double h = a[1] + u * (double(b[1]) - a[1]) + v * (double(c[1]) - a[1]);
            best = best ? std::max(*best, h) : h;
        }
        return best;
    }

  private:
    struct Tri {
        Vec3f v[3];
    };
    // Rounding down keeps the cells below zero as wide as the others: -1 m falls into cell -1,
    // where a plain cast would put it into cell 0 together with +1 m.
    static int cell(double v) { return static_cast<int>(std::floor(v / 4)); }
    std::map<std::pair<int, int>, std::vector<Tri>> cells_;
};

constexpr double kRoadSampleStep = 0.5; // m, a quarter of the terrain grid

// Random small networks on rolling land: rings, crossings, a road drawn twice, long segments.
MapDoc random_network(std::mt19937 &rng) {
    MapDoc doc = empty_map_document();
    // The grid step is 2 m, so samples -10 to 89 make hills from -20 m to 178 m on both axes. The
    // points drawn between 0 and 160 below therefore fall on raised land.
    for (int r = -10; r < 90; ++r)
        for (int c = -10; c < 90; ++c)
            set_terrain_sample(
                doc.terrain, c, r,
                static_cast<std::int16_t>(300 * std::sin(c / 7.0) * std::cos(r / 9.0)));
    std::uniform_real_distribution<double> at(0, 160);
    std::uniform_int_distribution<int> shape(0, 3);
    std::uint64_t id = 1;
    // Four draws give five roads, because the first is stored twice.
    for (int k = 0; k < 4; ++k) {
        std::vector<Vec2> points;
        bool closed = false;
        switch (shape(rng)) {
        case 0: { // a ring
            // The corner lies at 0 to 80 m and the side is 20 to 60 m, so a ring ends by 140 m and
            // stays on the hills. The three draws happen in the order they are written, as
            // separate declarators do.
            double x = at(rng) / 2, y = at(rng) / 2, s = 20 + at(rng) / 4;
            points = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
            closed = true;
            break;
        }
        case 1: // right across the map, so that the roads cross
            // A braced list is evaluated from left to right, so the order of the draws is fixed
            // here too, which function arguments would not promise.
            points = {{-20, at(rng)}, {180, at(rng)}};
            break;
        case 2: // 8.6 km: across more than 4,096 grid lines
            points = {{at(rng), -4200}, {at(rng), 4400}};
            break;
        default:
            points = {{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}};
            break;
        }
        Polyline road = street(id++, points);
        road.closed = closed;
        doc.polylines.push_back(road);
        // The copy has its own id but the very same points, so two roads cover each other exactly
        // over their whole length, crossings included.
        if (k == 0) { // the same road drawn again on the first
            road.id = id++;
            doc.polylines.push_back(road);
        }
    }
    doc.next_id = id;
    return doc;
}

TEST(SceneBuild, RandomNetworksStayFiniteAndOnTheTerrain) {
    // The fixed seed gives the same maps on each run. The engine's numbers are set by the standard
    // but the distributions' results are not, so a failing map number may not repeat with another
    // standard library.
    std::mt19937 rng(11);
    for (int map = 0; map < 6; ++map) {
        SCOPED_TRACE("map " + std::to_string(map));
        MapDoc doc = random_network(rng);
        // Map 0 still draws its random network first, so the maps after it don't depend on this
        // replacement. Samples -5000 to 5000 at 2 m are the full 20 km, and columns 30 to 50 are x
        // 60 to 100 m, a strip that holds the road's run from x 70 to 90.
        if (map == 0) { // a 20 km straight road alone, over hills all along its length
            doc.polylines = {street(1, {{70, -10000}, {90, 10000}})};
            for (int r = -5000; r <= 5000; ++r)
                for (int c = 30; c <= 50; ++c)
                    set_terrain_sample(
                        doc.terrain, c, r,
                        static_cast<std::int16_t>(300 * std::sin(c / 7.0) * std::cos(r / 9.0)));
        }
        const SceneBuild s = build_scene(doc, std::nullopt);
        // The ASSERTs in expect_sound end only that call, not this test, so a fault in one list
        // still lets the other lists and the checks below run.
        for (const auto *list : {&s.buckets, &s.marking_buckets, &s.terrain_buckets,
                                 &s.prop_buckets, &s.building_buckets})
            expect_sound(*list);
        // Taken from the view's list, which also has the plane around the raised land. Road
        // vertices beyond the hills are thus compared with ground as well.
        const TerrainHeights terrain(s.terrain_buckets);
        // Vertices without terrain under them are skipped, so this count keeps the test from
        // passing without a single comparison.
        std::size_t tested = 0;
        for (const MeshBucket &b : of_kind(s.buckets, SurfaceKind::Road))
            for (std::size_t i = 0; i < b.mesh.positions.size(); ++i) {
                const Vec3f &p = b.mesh.positions[i];
                if (b.mesh.normals[i][1] < 0.5f)
                    continue; // the solids' sides and undersides reach into the ground
                if (std::optional<double> ground = terrain.at(p[0], p[2])) {
                    ++tested;
                    // Two millimetres are allowed for rounding: the road heights and the terrain
                    // triangles are floats that reach this point by different sums.
                    ASSERT_GE(p[1], *ground - 2e-3)
                        << "a road under the terrain at " << p[0] << ", " << p[2];
                }
            }
        EXPECT_GT(tested, 0u);

        // between its vertices too: a long segment left undraped passes over its own ends but
        // runs under the hills between them
        const TerrainHeights road_top(of_kind(s.buckets, SurfaceKind::Road));
        std::size_t sampled = 0;
        for (const Polyline &road : doc.polylines)
            for (std::size_t i = 0; i < segment_count(road); ++i) {
                // The modulo takes the last segment of a closed road from its last point back to
                // point 0; on an open road it changes nothing.
                const Vec2 a = road.points[i], b = road.points[(i + 1) % road.points.size()];
                // Rounding up keeps the samples no further apart than 0.5 m. The 20 km road is
                // 20,000.01 m long because of its slant, so it gets 40,001 steps. A segment of
                // zero length would give zero steps and a division of 0 by 0 below.
                const int steps = static_cast<int>(std::ceil(distance(a, b) / kRoadSampleStep));
                for (int k = 0; k <= steps; ++k) {
                    const double t = double(k) / steps;
                    const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
                    std::optional<double> ground = terrain.at(x, y), top = road_top.at(x, y);
                    // Either mesh may have nothing at a sample. Such samples are left out, and the
                    // count after the loops shows that some remained.
                    if (!ground || !top)
                        continue;
                    ++sampled;
                    ASSERT_GE(*top, *ground - 2e-3)
                        << "road #" << road.id << " under the terrain at " << x << ", " << y;
                }
            }
        EXPECT_GT(sampled, 0u);
    }
}

TEST(SceneBuild, FlatMapKeepsItsBuiltHeights) {
    MapDoc doc = land_and_water();
    // Clearing the terrain leaves nothing to fit to, so the heights below are those the generators
    // built: road solids from 0 to 0.01 m and ground slabs from 0 to 0.08 m.
    doc.terrain = {};
    SceneBuild s = build_scene(doc, std::nullopt);
    auto [road_lo, road_hi] = height_range(of_kind(s.buckets, SurfaceKind::Road));
    EXPECT_FLOAT_EQ(road_lo, 0);
    EXPECT_FLOAT_EQ(road_hi, 0.01f);
    auto [grass_lo, grass_hi] = height_range(of_kind(s.buckets, SurfaceKind::Grass));
    EXPECT_FLOAT_EQ(grass_lo, 0);
    EXPECT_FLOAT_EQ(grass_hi, 0.08f);
    // ground patches come first, then the roads, then the water
    ASSERT_FALSE(s.buckets.empty());
    EXPECT_EQ(s.buckets.front().kind, SurfaceKind::Grass);
    EXPECT_EQ(s.buckets.back().kind, SurfaceKind::Water);
    EXPECT_EQ(s.regions.size(), 1u); // the block closed in by the four roads
    EXPECT_FALSE(s.ground_surfaces.empty());
    EXPECT_TRUE(s.terrain_export_buckets.empty());
}

TEST(SceneBuild, TerrainLiftsRoadsPropsAndPlants) {
    const MapDoc doc = land_and_water();
    SceneBuild s = build_scene(doc, std::nullopt);
    // the crossing at the origin lies on the 3 m hilltop; flat, it would be at 0 to 0.01
    float top_at_origin = -1;
    for (const MeshBucket &b : of_kind(s.buckets, SurfaceKind::Road))
        for (const Vec3f &p : b.mesh.positions)
            if (std::abs(p[0]) < 1 && std::abs(p[2]) < 1)
                top_at_origin = std::max(top_at_origin, p[1]);
    // The search starts at -1, so the check also fails when no road vertex lies within 1 m of the
    // origin.
    EXPECT_NEAR(top_at_origin, 3.0, 0.05);
    // every split and draped triangle still has a unit normal
    for (const MeshBucket &b : s.buckets)
        for (const Vec3f &n : b.mesh.normals)
            ASSERT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-4);
    // both terrain lists hold the flat cells; only the view's has the plane around them
    ASSERT_FALSE(s.terrain_export_buckets.empty());
    EXPECT_GT(s.terrain_buckets[0].mesh.indices.size(),
              s.terrain_export_buckets[0].mesh.indices.size());
    // trees and rocks stand on the hill, not at 0
    auto [plant_lo, plant_hi] = height_range(s.prop_buckets);
    // A plant standing on a hill of about 3 m has its lowest vertex above 2 m. A single plant left
    // at height 0 would pull the minimum down and fail here.
    EXPECT_GT(plant_lo, 2.0f);
    EXPECT_GT(plant_hi, plant_lo);
}

TEST(SceneBuild, TerrainFitCutsOnlyWhatReachesRaisedLand) {
    MapDoc doc = empty_map_document();
    doc.polylines = {street(1, {{-600, 3}, {600, 3}})};
    raise_hill(doc.terrain, 40, 40, 300); // raised within 80 m of the origin
    const std::optional<TerrainSurface> surface = terrain_surface(doc);
    // The surface is dereferenced in the loop below, so the test must stop here if the raised map
    // yields none.
    ASSERT_TRUE(surface);
    std::size_t cut_everywhere = 0;
    // Each bucket is taken by value because split_at_grid changes it in place. The sum is what the
    // fit would cost if every road triangle were cut along the 2 m grid.
    for (MeshBucket b : road_network_surfaces(doc)) {
        split_at_grid(b, 2);
        cut_everywhere += b.mesh.indices.size();
    }
    std::size_t fitted = 0;
    for (const MeshBucket &b : build_scene(doc, std::nullopt).buckets) {
        fitted += b.mesh.indices.size();
        // every top face lies on the graded surface, its solid's height (at least 0.01 m) up
        const double top = std::max(b.height, 0.01);
        for (std::size_t i = 0; i < b.mesh.positions.size(); ++i) {
            const Vec3f &p = b.mesh.positions[i];
            if (b.mesh.normals[i][1] < 0.5f)
                continue;
            // Taking the graded ground away from a vertex leaves its height over the land, which
            // must be the same all over the top face. Checking each vertex also covers those that
            // the cutting added.
            ASSERT_NEAR(p[1] - sample_graded_grid(surface->ground, p[0], p[2]), top, 1e-4)
                << p[0] << " " << p[2];
        }
        for (const Vec3f &n : b.mesh.normals)
            ASSERT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-4);
    }
    // the 1,200 m road crosses about 320 m of raised chunks
    EXPECT_LT(fitted, cut_everywhere * 2 / 3);
}

TEST(SceneBuild, RaisedRoadsAndTheirPropsFollowTheRoad) {
    MapDoc doc = raised_and_sunk();
    raise_hill(doc.terrain, 80, 80, 200);
    SceneBuild s = build_scene(doc, std::nullopt);
    ASSERT_FALSE(s.prop_placements.empty());
    EXPECT_EQ(s.props_left_out, 0u);
    // placements keep the heights they were placed at; the meshes are raised
    const PropPlacement placed = place_roadside_props(doc, road_pieces(doc));
    // Placement is run again on its own and must match exactly: lifting the meshes may not write
    // the raised heights back into prop_placements.
    EXPECT_EQ(s.prop_placements, placed.props);
    auto [lo, hi] = height_range(s.prop_buckets);
    EXPECT_GT(hi, 6.0f); // lamps on the deck over the hill
    EXPECT_FALSE(s.cut_outlines.empty());
}

TEST(SceneBuild, RoadSolidsByLevelAndSlope) {
    const ShapeList square{{rect(0, 0, 4, 4)}};
    struct Case {
        const char *name;
        FootprintItem group;
        std::optional<GroundFit> fit; // none: no bucket
        float low, high;
    };
    const SlopedPath ramp{{{0, 2}, {4, 2}}, 0, 0.24};
    // The fourth and fifth values are the piece's own height and its level. A piece off the ground
    // gets a body reaching 0.6 m below its level: the bridge piece spans 5 - 0.6 = 4.4 to 5 + 0.15
    // = 5.15, and the tunnel piece -6.6 to -6. Pieces at level 0 start at 0 instead.
    const Case cases[] = {
        {"at grade",
         {square, {}, {}, 0.01, 0, SurfaceKind::Road},
         GroundFit::SplitGround,
         0,
         0.01f},
        {"on a bridge",
         {square, {}, 7, 0.15, 5, SurfaceKind::Footpath},
         GroundFit::SplitRoad,
         4.4f,
         5.15f},
        {"in a tunnel",
         {square, {}, {}, 0, -6, SurfaceKind::Road},
         GroundFit::SplitRoad,
         -6.6f,
         -6},
        {"on a ramp, standing on the ground",
         {square, ramp, {}, 0, 0, SurfaceKind::Road},
         GroundFit::SplitGround,
         0,
         0.24f},
        {"without shapes", {{}, {}, {}, 0, 0, SurfaceKind::Road}, std::nullopt, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MeshBucket> b = road_piece_bucket(c.group, {});
        // A group without shapes must give no bucket at all, not an empty one, so callers need not
        // filter the result.
        ASSERT_EQ(b.has_value(), c.fit.has_value());
        if (!b)
            continue;
        EXPECT_EQ(b->fit, *c.fit);
        EXPECT_EQ(b->kind, c.group.kind);
        EXPECT_EQ(b->material, c.group.material);
        // The bucket's height leaves the slope out: for the ramp it is 0, though the mesh rises to
        // 0.24 m.
        EXPECT_EQ(b->height, c.group.level_height + c.group.height);
        auto [lo, hi] = height_range({*b});
        EXPECT_NEAR(lo, c.low, 1e-5);
        EXPECT_NEAR(hi, c.high, 1e-5);
    }
}

// The heights at which the triangles over a plan point meet the vertical line through it.
std::vector<double> heights_over(const MeshPart &m, double x, double y) {
    // Unlike TerrainHeights::at, this keeps each hit, so the underside of a body shows up as well
    // as its top. A point on an edge shared by two triangles can give the same height twice, which
    // does no harm where only the lowest and highest are read.
    std::vector<double> out;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3f &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                    &c = m.positions[m.indices[t + 2]];
        const double d = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
        if (std::abs(d) < 1e-12)
            continue; // a wall seen edge-on
        const double u = ((x - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (y - a[2])) / d;
        const double v = ((b[0] - a[0]) * (y - a[2]) - (x - a[0]) * (b[2] - a[2])) / d;
        if (u < 0 || v < 0 || u + v > 1)
            continue;
        out.push_back(a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]));
    }
    return out;
}

TEST(SceneBuild, RampBodyOverAnUnderpassKeepsOnlyItsCap) {
    // a ramp rising from 0 to 6 over x 0 to 100; the piece lies over x 40 to 44
    const SlopedPath ramp{{{0, 2}, {100, 2}}, 0, 6};
    const FootprintItem piece{{{rect(40, 0, 44, 4)}}, ramp, {}, 0, 0, SurfaceKind::Road};
    // The band is 2 m wide in x and longer than the piece in y, so it cuts right across and leaves
    // 1 m of the piece at each side. x = 42 is its middle, and x = 40.5 lies in the part left
    // standing.
    const ShapeList band{{rect(41, -10, 43, 10)}};
    const double top = slope_height_offset(ramp, 0)(42, 2);
    const double cap = slope_capped_top(ramp)(42, 2);
    // The underside of the cap must be well above the ground, or a body reaching down to 0 could
    // not be told from one that keeps only its cap.
    ASSERT_GT(cap, 0.5);
    struct Case {
        const char *name;
        std::vector<RampUnderpass> underpasses;
        double bottom; // of the body over the band's middle
    };
    // An underpass belongs to the piece only if its ramp equals the piece's own, end heights
    // included: the same path rising to 5 and not 6 is another ramp. The first match decides, so
    // one without shapes hides a later one that has them.
    const Case cases[] = {
        {"no underpass", {}, 0},
        {"an underpass of this ramp", {{ramp, band}}, cap},
        {"an underpass of this ramp without shapes", {{ramp, {}}}, 0},
        {"an underpass of another ramp", {{SlopedPath{ramp.path, 0, 5}, band}}, 0},
        {"the second underpass of this ramp is not looked at", {{ramp, {}}, {ramp, band}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MeshBucket> b = road_piece_bucket(piece, c.underpasses);
        ASSERT_TRUE(b);
        expect_sound({*b});
        std::vector<double> at = heights_over(b->mesh, 42, 2);
        ASSERT_FALSE(at.empty());
        EXPECT_NEAR(*std::min_element(at.begin(), at.end()), c.bottom, 1e-4);
        // The top must be the same in each case: an underpass takes material away from below and
        // leaves the road surface as it was.
        EXPECT_NEAR(*std::max_element(at.begin(), at.end()), top, 1e-4);
        // beside the band the body still stands on the ground
        std::vector<double> beside = heights_over(b->mesh, 40.5, 2);
        ASSERT_FALSE(beside.empty());
        EXPECT_NEAR(*std::min_element(beside.begin(), beside.end()), 0, 1e-4);
    }
}

TEST(SceneBuild, PropsOffTheRoadInsideAnUnderpassAreDropped) {
    // The first shape is a 10 m square whose reversed inner ring makes a hole from 4 to 6; the
    // second is a separate square over x 20 to 30. Together they test holes and more than one
    // shape.
    const ShapeList under{{rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))}, {rect(20, 0, 30, 10)}};
    auto prop = [](double x, double y, bool on_road) {
        PlacedProp p;
        p.x = x;
        p.y = y;
        p.on_road = on_road;
        return p;
    };
    std::vector<PlacedProp> props = {prop(2, 2, false), prop(5, 5, false),  prop(25, 5, false),
                                     prop(2, 2, true),  prop(15, 5, false), prop(25, 5, true)};
    // The two off-road props at (2, 2) and (25, 5) go, one from each shape. Their doubles with
    // on_road set stay, so the flag alone decides at those points.
    drop_props_on_underpasses(props, under);
    // kept: in the hole, on the road, between the shapes; in order
    EXPECT_EQ(props, (std::vector<PlacedProp>{prop(5, 5, false), prop(2, 2, true),
                                              prop(15, 5, false), prop(25, 5, true)}));
    std::vector<PlacedProp> all = {prop(2, 2, false)};
    // With no underpass shapes nothing may be dropped, which is the case for each map without a
    // road under a ramp.
    drop_props_on_underpasses(all, {});
    EXPECT_EQ(all.size(), 1u);
}

TEST(SceneBuild, StructuresComeIntoTheScene) {
    struct Case {
        const char *name;
        MapDoc doc;
        std::vector<SurfaceKind> kinds; // in the main list
        bool markings;
    };
    const Case cases[] = {
        {"a flyover with a street under its ramp",
         flyover_with_road_under(),
         {SurfaceKind::Concrete, SurfaceKind::Metal},
         true},
        {"a bridge over a river",
         bridge_over_river(),
         {SurfaceKind::Water, SurfaceKind::Concrete, SurfaceKind::Metal},
         true},
        {"a street in a tunnel", raised_and_sunk(), {SurfaceKind::Concrete}, true},
        {"a roundabout", roundabout(), {SurfaceKind::Road}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SceneBuild s = build_scene(c.doc, std::nullopt);
        for (const auto *list : {&s.buckets, &s.marking_buckets, &s.terrain_buckets,
                                 &s.prop_buckets, &s.building_buckets})
            expect_sound(*list);
        for (SurfaceKind k : c.kinds)
            EXPECT_FALSE(of_kind(s.buckets, k).empty()) << static_cast<int>(k);
        EXPECT_EQ(!s.marking_buckets.empty(), c.markings);

        // flat maps: every generator's buckets as built, bridges last
        const RoadItemLists lists = road_pieces(c.doc);
        EXPECT_EQ(s.marking_buckets, build_road_markings(c.doc, lists));
        const std::vector<MeshBucket> bridges =
            build_bridges(c.doc, collect_road_footprints(lists), nullptr);
        // This must hold before the next line steps back from the end of the list by that many
        // buckets, which would otherwise go past its beginning.
        ASSERT_GE(s.buckets.size(), bridges.size());
        EXPECT_TRUE(std::equal(bridges.begin(), bridges.end(), s.buckets.end() - bridges.size()));
        EXPECT_EQ(s.low_clearances, find_low_clearances(c.doc));
        EXPECT_EQ(s.bridges_in_hills, find_bridges_in_hills(c.doc));
    }
}

TEST(SceneBuild, UnderpassRoadPassesThroughTheRamp) {
    const MapDoc doc = flyover_with_road_under();
    const SceneBuild s = build_scene(doc, std::nullopt);
    const RoadItemLists lists = road_pieces(doc);
    const std::vector<FootprintItem> groups = group_road_pieces(lists);
    const RampSurfaces ramps = ramp_surfaces(doc, groups);
    ASSERT_EQ(ramps.underpasses.size(), 1u);
    const ShapeList under = underpass_shapes(ramps.underpasses);
    // the scene's road solids are cut for the underpass, as the export check's are
    EXPECT_EQ(road_network_surfaces(doc), road_surface_buckets(groups, ramps.underpasses));
    // Shows that the underpass really cuts something. Without this, the equality above would also
    // hold if both sides ignored underpasses.
    EXPECT_NE(road_surface_buckets(groups, {}), road_surface_buckets(groups, ramps.underpasses));
    // no tree off the road is left standing in the underpass
    const std::vector<PlacedProp> placed = place_roadside_props(doc, lists).props;
    ASSERT_FALSE(placed.empty());
    // Each placement must be on the road or outside the shapes. Shapes are tested one at a time,
    // with holes taken into account by the even-odd rule.
    for (const PlacedProp &p : s.prop_placements)
        for (const Shape &shape : under)
            EXPECT_TRUE(p.on_road || !inside_shape_even_odd(shape, {p.x, p.y}));
    // The loop above would pass even if too many props were gone. Dropping from the full placement
    // and comparing shows that the rest are all there, in the same order.
    std::vector<PlacedProp> kept = placed;
    drop_props_on_underpasses(kept, under);
    EXPECT_EQ(s.prop_placements, kept);
}

TEST(SceneBuild, BuildingsOnRoadsNeedMoreThanHalfASquareMetre) {
    const ShapeList road{{rect(0, 0, 100, 10)}};
    struct Case {
        const char *name;
        std::vector<Vec2> outline;
        bool on_road;
    };
    // Each of the first two outlines is 10 m wide and dips under the road's edge at y = 10: by
    // 0.05 m for 0.5 m2, which is still allowed, and by 0.06 m for 0.6 m2, which counts as
    // standing on the road.
    const Case cases[] = {
        {"covers 0.5 m2", {{10, 9.95}, {20, 9.95}, {20, 20}, {10, 20}}, false},
        {"covers 0.6 m2", {{10, 9.94}, {20, 9.94}, {20, 20}, {10, 20}}, true},
        {"beside the road", {{10, 11}, {20, 11}, {20, 20}, {10, 20}}, false},
        {"an outline that cleans away", {{10, 5}, {20, 5}, {30, 5}}, false},
    };
    std::vector<Building> buildings;
    std::vector<std::uint64_t> want;
    for (const Case &c : cases) {
        Building b;
        b.id = 100 + buildings.size();
        b.points = c.outline;
        EXPECT_EQ(building_overlaps(b, road), c.on_road) << c.name;
        if (c.on_road)
            want.push_back(b.id);
        buildings.push_back(b);
    }
    // The search over the whole list must agree with the single test above and give the ids, here
    // only 101, not positions in the list.
    EXPECT_EQ(find_buildings_on_roads(buildings, road), want);
}

TEST(SceneBuild, BuildingsOnRoadsOfANetworkMeasureTheWholeFootprint) {
    // the footprint of a network is one shape with its blocks as holes
    const ShapeList footprint = collect_road_footprints(road_pieces(roundabout()));
    const std::vector<std::vector<Vec2>> outlines = {
        rect(16, 16, 30, 30),     // inside the block, clear of the roundabout
        rect(10, -3, 20, 3),      // across road 1
        rect(-5, -5, 5, 5),       // on the roundabout
        rect(-20, 20, -10, 45),   // across road 3 only at its end
        rect(-2, -2, 42, 42),     // around the whole block, over its hole
        rect(500, 500, 510, 510), // far off
        rect(37, 10, 45, 12),     // just reaching onto road 4
    };
    std::vector<Building> buildings;
    std::vector<std::uint64_t> want;
    for (const std::vector<Vec2> &o : outlines) {
        Building b;
        b.id = buildings.size() + 1;
        b.points = o;
        if (building_overlaps(b, footprint))
            want.push_back(b.id);
        buildings.push_back(b);
    }
    // Ids start at 1 in the order of the outlines, so 1, inside the block, and 6, far off, are the
    // clear ones. Building 5 covers the hole but still crosses the roads around it, so a test of
    // its middle or corners alone would not be enough.
    EXPECT_EQ(want, (std::vector<std::uint64_t>{2, 3, 4, 5, 7}));
    EXPECT_EQ(find_buildings_on_roads(buildings, footprint), want);
}

TEST(SceneBuild, TheBenchmarkHousesStandBesideTheRoads) {
    // the view benchmarks edit houses that stand clear of every road
    MapDoc doc = bench::street_grid(1000);
    bench::add_block_houses(doc, 1000, 300);
    // Without this count, a helper that placed no houses would make the empty result below
    // meaningless.
    ASSERT_EQ(doc.buildings.size(), 300u);
    const ShapeList footprint = collect_road_footprints(road_pieces(doc));
    EXPECT_EQ(find_buildings_on_roads(doc.buildings, footprint), std::vector<std::uint64_t>{});
}

TEST(SceneBuild, PlantBucketsMergeByMaterialKey) {
    auto bucket = [](SurfaceKind kind, std::optional<MaterialId> m, int triangles) {
        MeshBucket b;
        b.kind = kind;
        b.material = m;
        // The triangles are identical, since only their number matters: each adds three indices,
        // which is how the merged sizes are told apart below.
        for (int i = 0; i < triangles; ++i)
            push_triangle(b.mesh, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});
        return b;
    };
    std::vector<MeshBucket> props{bucket(SurfaceKind::Trunk, {}, 1),
                                  bucket(SurfaceKind::Leaves, 7, 1)};
    merge_by_material_key(props, {bucket(SurfaceKind::Trunk, {}, 2),    // joins the trunks
                                  bucket(SurfaceKind::Leaves, {}, 1),   // no material: new bucket
                                  bucket(SurfaceKind::Leaves, 7, 3),    // same id: joins
                                  bucket(SurfaceKind::Leaves, 8, 1),    // another id: new
                                  bucket(SurfaceKind::Leaves, {}, 1)}); // joins the pushed one
    ASSERT_EQ(props.size(), 4u);
    // The sums show what joined what: trunks 1 + 2 = 3, leaves with material 7 1 + 3 = 4, leaves
    // without material 1 + 1 = 2, and leaves with material 8 alone with 1. Buckets already there
    // keep their places and new ones follow in order of arrival.
    const std::size_t triangles[] = {3, 4, 2, 1};
    for (std::size_t i = 0; i < props.size(); ++i)
        EXPECT_EQ(props[i].mesh.indices.size(), 3 * triangles[i]) << i;
    EXPECT_EQ(props[2].material, std::nullopt);
    EXPECT_EQ(props[3].material, 8u);
}

TEST(SceneBuild, TerrainStyleMaterialsGoToTheTerrainBuckets) {
    MapDoc doc = land_and_water();
    doc.terrain_style = {.flat = 110, .steep = 120};
    SceneBuild s = build_scene(doc, std::nullopt);
    for (const std::vector<MeshBucket> *list : {&s.terrain_buckets, &s.terrain_export_buckets})
        for (const MeshBucket &b : *list) {
            // Terrain buckets carry their final heights, so they are marked Absolute and are not
            // to be fitted to the ground again.
            EXPECT_EQ(b.fit, GroundFit::Absolute);
            EXPECT_EQ(b.material, b.kind == SurfaceKind::Grass ? 110u : 120u);
        }
}

// A grid of long streets over a wide hill: buckets large enough that the terrain fit cuts
// them in runs on threads.
MapDoc streets_over_a_hill() {
    MapDoc doc = empty_map_document();
    for (int k = 0; k < 10; ++k) {
        // The streets lie 60 m apart from -270 to 270, ten each way, and each runs on 30 m past
        // the outermost crossing.
        const double at = -270 + 60 * k;
        doc.polylines.push_back(street(doc.next_id++, {{-300, at}, {300, at}}));
        doc.polylines.push_back(street(doc.next_id++, {{at, -300}, {at, 300}}));
    }
    raise_hill(doc.terrain, 160, 160, 400);
    return doc;
}

TEST(SceneBuild, SameSceneOnEveryThreadCount) {
    const MapDoc hill = streets_over_a_hill();
    const std::vector<MeshBucket> on_the_hill = build_scene(hill, std::nullopt, {1}).buckets;
    // 300,000 indices are 100,000 triangles. If the map ever became smaller, the comparisons below
    // would still pass but might no longer reach the threaded cutting, so the size is checked
    // first.
    ASSERT_TRUE(std::any_of(on_the_hill.begin(), on_the_hill.end(), [](const MeshBucket &b) {
        return b.mesh.indices.size() > 300000;
    }));
    for (const MapDoc &doc : {land_and_water(), raised_and_sunk(), building_with_interior(),
                              roundabout(), flyover_with_road_under(), bridge_over_river(), hill}) {
        const SceneBuild one = build_scene(doc, std::nullopt, {1});
        // The scene built on one thread is the reference, and equality is exact, floats included.
        // Work split over threads must therefore be joined in a fixed order, not in the order in
        // which it finishes.
        EXPECT_EQ(build_scene(doc, std::nullopt, {3}), one);
        EXPECT_EQ(build_scene(doc, std::nullopt, {8}), one);
    }
}

TEST(SceneBuild, CutAwayLeavesOutTheUpperStoreys) {
    const MapDoc doc = building_with_interior();
    auto triangles = [](const SceneBuild &s) {
        std::size_t n = 0;
        for (const MeshBucket &b : s.building_buckets)
            n += b.mesh.indices.size();
        return n;
    };
    const std::size_t whole = triangles(build_scene(doc, std::nullopt));
    const std::size_t ground_floor = triangles(build_scene(doc, CutAway{2, 0}));
    EXPECT_GT(whole, ground_floor);
    EXPECT_GT(ground_floor, 0u);
    // With 99 in place of 2 nothing is cut, so a cut-away that names no building of the map must
    // leave the scene whole and not empty.
    EXPECT_EQ(triangles(build_scene(doc, CutAway{99, 0})), whole);
}

TEST(SceneBuild, RoadSurfacesAloneAreTheSceneRoadBuckets) {
    EXPECT_TRUE(road_network_surfaces(empty_map_document()).empty());
    MapDoc doc = roundabout();
    // The export check uses this function without building a scene, so its buckets have to stay
    // equal to the scene's, in content and in order.
    std::vector<MeshBucket> alone = road_network_surfaces(doc);
    ASSERT_FALSE(alone.empty());
    SceneBuild s = build_scene(doc, std::nullopt);
    // no ground, water or cuttings here: the scene's main list is the road surfaces
    EXPECT_EQ(s.buckets, alone);
}

} // namespace
} // namespace velbase::geom
