// The scene assembly: the fixed order of the lists, the terrain fit, the road solids, the
// by-products, the plant merge, and the same result on any number of threads.
#include "velbase/geom/build.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/velbase/geom/shapes.h"
#include "tests/velbase/scene_maps.h"
#include "velbase/geom/drape.h"
#include "velbase/geom/props.h"

namespace velbase::geom {
namespace {

using namespace scene_maps;

std::pair<float, float> height_range(const std::vector<MeshBucket> &buckets) {
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (const MeshBucket &b : buckets)
        for (const Vec3f &p : b.mesh.positions) {
            lo = std::min(lo, p[1]);
            hi = std::max(hi, p[1]);
        }
    return {lo, hi};
}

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
    ASSERT_EQ(s.terrain_buckets.size(), 1u);
    EXPECT_EQ(s.terrain_buckets[0].kind, SurfaceKind::Grass);
    EXPECT_FALSE(s.terrain_buckets[0].material);
    EXPECT_FALSE(s.terrain_buckets[0].mesh.indices.empty());
}

TEST(SceneBuild, FlatMapKeepsItsBuiltHeights) {
    MapDoc doc = land_and_water();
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
    EXPECT_GT(plant_lo, 2.0f);
    EXPECT_GT(plant_hi, plant_lo);
}

TEST(SceneBuild, TerrainFitCutsOnlyWhatReachesRaisedLand) {
    MapDoc doc = empty_map_document();
    doc.polylines = {street(1, {{-600, 3}, {600, 3}})};
    raise_hill(doc.terrain, 40, 40, 300); // raised within 80 m of the origin
    const std::optional<TerrainSurface> surface = terrain_surface(doc);
    ASSERT_TRUE(surface);
    std::size_t cut_everywhere = 0;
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
    EXPECT_EQ(s.prop_placements, placed.props);
    auto [lo, hi] = height_range(s.prop_buckets);
    EXPECT_GT(hi, 6.0f); // lamps on the deck over the hill
    EXPECT_FALSE(s.cut_outlines.empty());
}

TEST(SceneBuild, RoadSolidsByLevelAndSlope) {
    const ShapeList square{{rect(0, 0, 4, 4)}};
    struct Case {
        const char *name;
        SurfaceGroup group;
        std::optional<GroundFit> fit; // none: no bucket
        float low, high;
    };
    const SlopedPath ramp{{{0, 2}, {4, 2}}, 0, 0.24};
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
        std::optional<MeshBucket> b = road_piece_bucket(c.group);
        ASSERT_EQ(b.has_value(), c.fit.has_value());
        if (!b)
            continue;
        EXPECT_EQ(b->fit, *c.fit);
        EXPECT_EQ(b->kind, c.group.kind);
        EXPECT_EQ(b->material, c.group.material);
        EXPECT_EQ(b->height, c.group.level_height + c.group.height);
        auto [lo, hi] = height_range({*b});
        EXPECT_NEAR(lo, c.low, 1e-5);
        EXPECT_NEAR(hi, c.high, 1e-5);
    }
}

TEST(SceneBuild, BuildingsOnRoadsNeedMoreThanHalfASquareMetre) {
    const ShapeList road{{rect(0, 0, 100, 10)}};
    struct Case {
        const char *name;
        std::vector<Vec2> outline;
        bool on_road;
    };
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
    EXPECT_EQ(want, (std::vector<std::uint64_t>{2, 3, 4, 5, 7}));
    EXPECT_EQ(find_buildings_on_roads(buildings, footprint), want);
}

TEST(SceneBuild, PlantBucketsMergeByMaterialKey) {
    auto bucket = [](SurfaceKind kind, std::optional<MaterialId> m, int triangles) {
        MeshBucket b;
        b.kind = kind;
        b.material = m;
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
            EXPECT_EQ(b.fit, GroundFit::Absolute);
            EXPECT_EQ(b.material, b.kind == SurfaceKind::Grass ? 110u : 120u);
        }
}

TEST(SceneBuild, SameSceneOnEveryThreadCount) {
    for (const MapDoc &doc :
         {land_and_water(), raised_and_sunk(), building_with_interior(), roundabout()}) {
        const SceneBuild one = build_scene(doc, std::nullopt, {1});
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
    EXPECT_EQ(triangles(build_scene(doc, CutAway{99, 0})), whole);
}

TEST(SceneBuild, RoadSurfacesAloneAreTheSceneRoadBuckets) {
    EXPECT_TRUE(road_network_surfaces(empty_map_document()).empty());
    MapDoc doc = roundabout();
    std::vector<MeshBucket> alone = road_network_surfaces(doc);
    ASSERT_FALSE(alone.empty());
    SceneBuild s = build_scene(doc, std::nullopt);
    // no ground, water or cuttings here: the scene's main list is the road surfaces
    EXPECT_EQ(s.buckets, alone);
}

} // namespace
} // namespace velbase::geom
