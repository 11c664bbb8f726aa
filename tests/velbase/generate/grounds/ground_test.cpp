// Ground regions, ownership and slabs: the footprint holes that become regions, the overlap
// that makes a ground cover one, which ground owns it, how surfaces group into slab buckets, a
// block of four roads, and odd documents that must build without a NaN.
#include "velbase/generate/grounds/ground.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/road_block.h"
#include "tests/velbase/shapes.h"

namespace velbase::geom {
namespace {

// Wraps the contour as the single ring of a polygon, with no holes and without repeating the first
// point at the end.
CoordPolygon coords(const Contour &c) {
    CoordRing ring;
    for (Vec2 p : c)
        ring.push_back({p.x, p.y});
    return {ring};
}

// Several outlines become separate polygons of one ground, so a second outline adds area and never
// cuts a hole. Grounds are attached unless told otherwise, the opposite of surface() below.
Ground ground(std::uint64_t id, std::vector<Contour> outlines, bool attached = true,
              GroundKind kind = GroundKind::Grass, std::optional<MaterialId> material = {}) {
    Ground g;
    g.id = id;
    g.kind = kind;
    g.attached = attached;
    g.material = material;
    for (const Contour &c : outlines)
        g.area.push_back(coords(c));
    return g;
}

// Builds a surface directly, without matching grounds to regions, and leaves its id at the
// default. An empty outline still gives one shape holding one empty contour, which is how the
// empty surface case gets its input.
GroundSurface surface(GroundKind kind, std::optional<MaterialId> material, Contour outline,
                      bool attached = false) {
    GroundSurface s;
    s.attached = attached;
    s.kind = kind;
    s.material = material;
    s.polygons = {{std::move(outline)}};
    return s;
}

// What the export's validator refuses: a NaN anywhere, a normal of zero or not of unit length.
void expect_clean(const std::vector<MeshBucket> &buckets) {
    // A failed ASSERT leaves this helper but not the test that called it, so later cases still
    // run.
    for (const MeshBucket &b : buckets) {
        ASSERT_EQ(b.mesh.normals.size(), b.mesh.positions.size());
        for (const Vec3f &n : b.mesh.normals) {
            // Widened to double before squaring, so the length check adds no float rounding of its
            // own. A NaN component fails as well, because a comparison with NaN is false.
            double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            ASSERT_NEAR(len, 1.0, 1e-4);
        }
        for (const Vec3f &p : b.mesh.positions)
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        for (const Vec2f &t : b.mesh.uvs)
            ASSERT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]));
    }
}

TEST(GeomGround, FootprintHolesBecomeRegions) {
    struct Case {
        const char *name;
        ShapeList footprint;
        // The order is part of what is tested, since covered_regions and the owner list refer to
        // regions by their index.
        std::vector<double> areas; // of the regions, in order
        // Counts the outer contour too, so 2 means a region with one hole in it.
        std::size_t contours = 1;  // of the first region
    };
    // With the nested rings, a region reaches from the inner edge of one ring to the outer edge of
    // the next: 50 * 50 - 40 * 40 = 900, then 30 * 30 - 20 * 20 = 500, then the innermost 10 * 10.
    // The strip has an area of 20 square metres, far above the speck limit, so its width of 0.2 m
    // must be what rules it out.
    const Case cases[] = {
        {"no footprint", {}, {}},
        {"a footprint without holes", {{rect(0, 0, 20, 20)}}, {}},
        {"a ring road", {{rect(0, 0, 20, 20), reversed(rect(5, 5, 15, 15))}}, {100}},
        {"a road inside the ring is cut out",
         {{rect(0, 0, 20, 20), reversed(rect(5, 5, 15, 15))}, {rect(8, 8, 12, 12)}},
         {84},
         2},
        {"nested rings: the ground inside each ring is found once",
         {{rect(0, 0, 60, 60), reversed(rect(5, 5, 55, 55))},
          {rect(10, 10, 50, 50), reversed(rect(15, 15, 45, 45))},
          {rect(20, 20, 40, 40), reversed(rect(25, 25, 35, 35))}},
         {900, 500, 100},
         2},
        {"two holes, in order",
         {{rect(0, 0, 40, 20), reversed(rect(5, 5, 15, 15)), reversed(rect(20, 5, 35, 15))}},
         {100, 150}},
        {"0.9 square metres is a speck", {{rect(0, 0, 20, 20), reversed(rect(5, 5, 6, 5.9))}}, {}},
        {"1 m by 1 m is a region", {{rect(0, 0, 20, 20), reversed(rect(5, 5, 6, 6))}}, {1}},
        {"a strip 0.2 m wide is a sliver",
         {{rect(0, 0, 120, 20), reversed(rect(5, 5, 105, 5.2))}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShapeList regions = enclosed_regions(c.footprint);
        // The counts must agree before the loop reads areas by the index of a region.
        ASSERT_EQ(regions.size(), c.areas.size());
        for (std::size_t i = 0; i < regions.size(); ++i)
            EXPECT_NEAR(shape_area(regions[i]), c.areas[i], 1e-6);
        if (!regions.empty()) {
            EXPECT_EQ(regions[0].size(), c.contours);
        }
    }
}

TEST(GeomGround, IntersectionArea) {
    const ShapeList square = {{rect(0, 0, 10, 10)}};
    struct Case {
        const char *name;
        ShapeList a, b;
        double area;
    };
    // The corner overlap is 5 by 5, and a clip wound the other way must give the same 25 and not a
    // negative area. In the last case the clip covers the whole square apart from its 6 by 6 hole,
    // so 100 - 36 = 64 remains.
    const Case cases[] = {
        {"first empty", {}, square, 0},
        {"second empty", square, {}, 0},
        {"disjoint squares", square, {{rect(20, 0, 30, 10)}}, 0},
        {"a square with itself", square, square, 100},
        {"a corner overlap", square, {{rect(5, 5, 20, 20)}}, 25},
        {"clockwise clip", square, {{reversed(rect(5, 5, 20, 20))}}, 25},
        {"a hole in the clip", square, {{rect(-5, -5, 15, 15), reversed(rect(2, 2, 8, 8))}}, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(intersection_area(c.a, c.b), c.area, 1e-9);
    }
}

TEST(GeomGround, CoverNeedsAQuarterSquareMetre) {
    const ShapeList regions = {{rect(0, 0, 10, 10)}, {rect(20, 0, 30, 10)}};
    struct Case {
        const char *name;
        Contour outline;
        std::vector<std::uint64_t> covered;
    };
    // The first outline overlaps region 0 by 0.5 * 0.5 = 0.25, which is enough, so the limit is
    // inclusive. Moving its edge by 0.0001 leaves 0.4999 * 0.5 = 0.24995, which is not. The third
    // spans the gap between the regions and takes 50 square metres of both.
    const Case cases[] = {
        {"exactly 0.25", rect(9.5, 0, 10.5, 0.5), {0}},
        {"just under 0.25", rect(9.5001, 0, 10.5, 0.5), {}},
        {"both regions", rect(5, 0, 25, 10), {0, 1}},
        {"far away", rect(100, 100, 110, 110), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last two arguments are a half-open range of region indices, here the whole list. The
        // result holds indices into that list, not offsets from the start of the range, as the
        // check after the loop shows with 1.
        EXPECT_EQ(covered_regions(ground(1, {c.outline}), regions, 0, regions.size()), c.covered);
    }
    // only the range asked for is looked at
    EXPECT_EQ(covered_regions(ground(1, {rect(5, 0, 25, 10)}), regions, 1, 2),
              std::vector<std::uint64_t>{1});
}

TEST(GeomGround, OwnerIsTheLargestStoredAreaThenTheSmallerId) {
    const ShapeList regions = {{rect(0, 0, 10, 10)}, {rect(20, 0, 30, 10)}};
    using Owners = std::vector<std::optional<std::uint64_t>>;
    struct Case {
        const char *name;
        std::vector<Ground> grounds;
        // One entry for a region, holding the index of the owning ground in the list and not its
        // id; nullopt means that nobody owns it.
        Owners owner;
        std::vector<std::uint64_t> surface_ids; // the grounds shown, in order
    };
    // In the first case ground 2 overlaps by just 10 square metres but stores 200 against 100, so
    // it wins and ground 1, left without a region, is not shown. In the third, ground 2 stores
    // 1100 against 300 and takes region 0, while ground 1 still shows region 1. A detached ground
    // does not compete: with 100 against 64 it would otherwise have won.
    const Case cases[] = {
        {"the larger stored area wins, not the larger overlap",
         {ground(1, {rect(0, 0, 10, 10)}), ground(2, {rect(9, -100, 10, 100)})},
         {1, std::nullopt},
         {2}},
        {"equal areas go to the smaller id, wherever it stands",
         {ground(7, {rect(0, 0, 10, 10)}), ground(3, {rect(-5, 0, 5, 10)})},
         {1, std::nullopt},
         {3}},
        {"a loser that owns another region keeps it",
         {ground(1, {rect(0, 0, 30, 10)}), ground(2, {rect(-100, 0, 10, 10)})},
         {1, 0},
         {1, 2}},
        {"a detached ground keeps its outline beside the owner",
         {ground(1, {rect(0, 0, 10, 10)}, false), ground(2, {rect(1, 1, 9, 9)})},
         {1, std::nullopt},
         {1, 2}},
        {"an attached ground covering nothing shows its stored area",
         {ground(1, {rect(50, 50, 60, 60)}), ground(2, {rect(1, 1, 9, 9)})},
         {1, std::nullopt},
         {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_grounds_to_regions(c.grounds, regions).owner, c.owner);
        // Takes the same grounds and regions as the match above, so the ids show how ownership
        // decides which grounds appear. They keep the order of the list, not the order of the
        // owned regions.
        std::vector<GroundSurface> surfaces = ground_surfaces(c.grounds, regions);
        std::vector<std::uint64_t> ids;
        for (const GroundSurface &s : surfaces)
            ids.push_back(s.id);
        EXPECT_EQ(ids, c.surface_ids);
    }
}

TEST(GeomGround, SurfacesShowOwnedRegionsOrTheStoredArea) {
    const ShapeList regions = {{rect(0, 0, 10, 10)}, {rect(20, 0, 30, 10)}};
    // The attached ground reaches 1 m past both regions and across the gap between them, so its
    // stored outline differs from the regions it should end up showing.
    std::vector<Ground> grounds = {ground(4, {rect(-1, -1, 31, 11)}, true, GroundKind::Sand, 1001),
                                   ground(5, {rect(100, 0, 110, 10)}, false)};
    std::vector<GroundSurface> s = ground_surfaces(grounds, regions);
    ASSERT_EQ(s.size(), 2u);
    // The stored outline is replaced by the owned regions as they are: the margin and the strip
    // from x = 10 to 20 disappear. Kind, material, id and the attached flag are carried over.
    EXPECT_EQ(s[0], (GroundSurface{regions, 1001, 4, true, GroundKind::Sand}));
    EXPECT_EQ(s[1].polygons, ShapeList{{rect(100, 0, 110, 10)}});
    // no attached ground: nothing is matched, every ground shows its stored area
    grounds[0].attached = false;
    s = ground_surfaces(grounds, regions);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].polygons, ShapeList{{rect(-1, -1, 31, 11)}});
    // and with no regions an attached ground covers nothing
    grounds[0].attached = true;
    // The result keeps one empty list for each ground, so it can still be indexed by ground when
    // there are no regions.
    EXPECT_EQ(match_grounds_to_regions(grounds, {}).covered,
              (std::vector<std::vector<std::uint64_t>>{{}, {}}));
    EXPECT_EQ(ground_surfaces(grounds, {})[0].polygons, ShapeList{{rect(-1, -1, 31, 11)}});
}

TEST(GeomGround, SlabBucketsByKindAndMaterial) {
    struct Key {
        SurfaceKind kind;
        std::optional<MaterialId> material;
        double area; // of the top cap
    };
    // a 10 m square grown by 0.15 m: the mitred corners keep it square
    const double grown = 10.3 * 10.3;
    struct Case {
        const char *name;
        std::vector<GroundSurface> surfaces;
        ShapeList clear;
        std::vector<Key> keys;
    };
    // The clear shape is applied after growing and is not grown itself: the slab runs from -0.15
    // to 10.15 and is cut at 5, leaving 5.15. A detached ground cuts with its own grown edge, 5 -
    // 0.15 = 4.85, so the attached slab keeps exactly 5 m. Where kinds match, the outlines join
    // before the area is counted, so the 5 m of overlap counts once and the slab is 15.3 long.
    const Case cases[] = {
        {"one kind and material share a bucket",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10)),
          surface(GroundKind::Grass, {}, rect(20, 0, 30, 10))},
         {},
         {{SurfaceKind::Grass, {}, 2 * grown}}},
        {"two materials, two buckets in order of appearance",
         {surface(GroundKind::Dirt, 1002, rect(0, 0, 10, 10)),
          surface(GroundKind::Dirt, 1001, rect(20, 0, 30, 10)),
          surface(GroundKind::Dirt, 1002, rect(40, 0, 50, 10))},
         {},
         {{SurfaceKind::Dirt, 1002, 2 * grown}, {SurfaceKind::Dirt, 1001, grown}}},
        {"no material and a material never share",
         {surface(GroundKind::Sand, 1001, rect(0, 0, 10, 10)),
          surface(GroundKind::Sand, {}, rect(20, 0, 30, 10))},
         {},
         {{SurfaceKind::Sand, 1001, grown}, {SurfaceKind::Sand, {}, grown}}},
        {"grouped by kind: grass, sand, dirt, gravel, concrete",
         {surface(GroundKind::Concrete, {}, rect(0, 0, 10, 10)),
          surface(GroundKind::Gravel, {}, rect(20, 0, 30, 10)),
          surface(GroundKind::Dirt, {}, rect(40, 0, 50, 10)),
          surface(GroundKind::Sand, {}, rect(60, 0, 70, 10)),
          surface(GroundKind::Grass, {}, rect(80, 0, 90, 10))},
         {},
         {{SurfaceKind::Grass, {}, grown},
          {SurfaceKind::Sand, {}, grown},
          {SurfaceKind::Dirt, {}, grown},
          {SurfaceKind::Gravel, {}, grown},
          {SurfaceKind::Concrete, {}, grown}}},
        {"a clear shape cuts the slab",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10))},
         {{rect(5, -5, 20, 20)}},
         {{SurfaceKind::Grass, {}, 5.15 * 10.3}}},
        {"wholly under a ramp: no bucket",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10))},
         {{rect(-5, -5, 20, 20)}},
         {}},
        {"an empty surface adds nothing", {surface(GroundKind::Gravel, {}, {})}, {}, {}},
        {"a detached ground over an attached one: the attached slab is cut away under it",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10), true),
          surface(GroundKind::Sand, {}, rect(5, -5, 20, 20))},
         {},
         {{SurfaceKind::Grass, {}, 5 * 10.3}, {SurfaceKind::Sand, {}, 15.3 * 25.3}}},
        {"a detached ground of the attached one's own kind merges with it",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10), true),
          surface(GroundKind::Grass, {}, rect(5, 0, 15, 10))},
         {},
         {{SurfaceKind::Grass, {}, 15.3 * 10.3}}},
        {"attached grounds side by side are not cut",
         {surface(GroundKind::Grass, {}, rect(0, 0, 10, 10), true),
          surface(GroundKind::Sand, {}, rect(20, 0, 30, 10), true)},
         {},
         {{SurfaceKind::Grass, {}, grown}, {SurfaceKind::Sand, {}, grown}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MeshBucket> buckets = ground_surface_buckets(c.surfaces, c.clear);
        // Cases that expect no bucket pass here with an empty list, and the loop below is then
        // skipped.
        ASSERT_EQ(buckets.size(), c.keys.size());
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            const MeshBucket &b = buckets[i];
            EXPECT_EQ(b.kind, c.keys[i].kind);
            EXPECT_EQ(b.material, c.keys[i].material);
            EXPECT_EQ(b.height, 0.08);
            EXPECT_EQ(b.fit, GroundFit::SplitGround);
            // the top cap at 0.08 faces up; the walls have no bottom below them
            double top = 0;
            // Walks whole triangles; adding 2 to t, instead of subtracting from the unsigned size,
            // keeps an empty index list from wrapping round to a huge limit.
            for (std::size_t t = 0; t + 2 < b.mesh.indices.size(); t += 3) {
                const Vec3f &p = b.mesh.positions[b.mesh.indices[t]];
                const Vec3f &q = b.mesh.positions[b.mesh.indices[t + 1]];
                const Vec3f &r = b.mesh.positions[b.mesh.indices[t + 2]];
                // The slab's sides have a vertical component of 0 and the top cap 1. A bottom face
                // would give -1 and fail here.
                EXPECT_GE(b.mesh.normals[b.mesh.indices[t]][1], -1e-6);
                // Picks the top cap by its normal, so the sides do not add to the area. The area
                // is half the cross product in x and z, made positive so that the winding does not
                // matter.
                if (b.mesh.normals[b.mesh.indices[t]][1] > 0.99) {
                    EXPECT_FLOAT_EQ(p[1], 0.08f);
                    top +=
                        std::abs((q[0] - p[0]) * (r[2] - p[2]) - (r[0] - p[0]) * (q[2] - p[2])) / 2;
                }
            }
            // Positions are stored as floats and summed over many triangles, so the tolerance is
            // far wider than for the areas computed in double.
            EXPECT_NEAR(top, c.keys[i].area, 1e-2);
        }
        expect_clean(buckets);
    }
}

TEST(GeomGround, BlockOfFourRoadsIsOwnedByTheLargerGround) {
    MapDoc doc = block_of_four_roads();
    doc.grounds = {ground(1, {rect(10, 10, 60, 60)}), ground(2, {rect(-30, -30, 130, 130)}),
                   ground(3, {rect(300, 300, 310, 310)}, false, GroundKind::Gravel)};
    // Works from the whole document, so the regions come from the roads' own footprint and not
    // from hand-made shapes as in the tests above.
    ShapeList regions = ground_regions(doc);
    ASSERT_EQ(regions.size(), 1u);
    // the inside of the 8 m wide roads, the corners as the junctions leave them
    EXPECT_GT(shape_area(regions[0]), 8000);
    // The inner edges of the roads are 100 - 8 = 92 apart. Corners can take area away from that
    // square but not add any, so it is the upper bound.
    EXPECT_LE(shape_area(regions[0]), 92.0 * 92.0 + 1e-6);
    EXPECT_TRUE(inside_even_odd(regions[0][0], {50, 50}));
    // A point 2 m from the road's centre line is still on the road, which is 4 m wide to either
    // side.
    EXPECT_FALSE(inside_even_odd(regions[0][0], {50, 2}));

    GroundMatch m = match_grounds_to_regions(doc.grounds, regions);
    // Both attached grounds cover region 0, and the detached one has an empty list. Ground 2
    // stores 160 * 160 against 50 * 50, so the owner is index 1.
    EXPECT_EQ(m.covered, (std::vector<std::vector<std::uint64_t>>{{0}, {0}, {}}));
    EXPECT_EQ(m.owner, (std::vector<std::optional<std::uint64_t>>{1}));

    std::vector<GroundSurface> surfaces = ground_surfaces(doc.grounds, regions);
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].id, 2u);
    // Ground 2 stores an outline reaching past the roads, yet it is shown as the closed-in region.
    // Ground 1 lost that region and has no other, so it is missing from the list.
    EXPECT_EQ(surfaces[0].polygons, regions);
    EXPECT_EQ(surfaces[1].id, 3u);
    std::vector<MeshBucket> buckets = ground_surface_buckets(surfaces, {});
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].kind, SurfaceKind::Grass);
    EXPECT_EQ(buckets[1].kind, SurfaceKind::Gravel);
    expect_clean(buckets);

    // a stretch raised onto a bridge opens the block: nothing is closed in
    doc.polylines[0].profile.level = level::Bridge{6};
    // Regions are holes in the footprint, and with one of the four sides lifted out of it the ring
    // no longer closes.
    EXPECT_TRUE(ground_regions(doc).empty());
}

TEST(GeomGround, OddDocumentsBuildWithoutNaN) {
    struct Case {
        const char *name;
        MapDoc doc;
    };
    std::vector<Case> cases;
    // Makes a fresh block for each case and gives it one ground over the whole area, so that there
    // is a region and an owner before the odd part is added. The change runs last and sees a
    // complete document.
    auto with = [](auto change) {
        MapDoc doc = block_of_four_roads();
        doc.grounds = {ground(1, {rect(-30, -30, 130, 130)})};
        change(doc);
        return doc;
    };
    // The four points are joined in an order that makes a bow tie, so its two halves wind in
    // opposite directions.
    cases.push_back({"a ground outline that crosses itself", with([](MapDoc &d) {
                         d.grounds.push_back(ground(2, {{{0, 0}, {150, 150}, {150, 0}, {0, 150}}}));
                     })});
    cases.push_back({"a ground of two points and one of no rings", with([](MapDoc &d) {
                         d.grounds.push_back(ground(2, {{{0, 0}, {50, 50}}}));
                         d.grounds.push_back(ground(3, {}));
                         // Adds a polygon without even an outer ring, so code that reads the first
                         // ring unchecked would go past the end.
                         d.grounds.back().area.push_back({});
                     })});
    cases.push_back(
        {"a ground whose points repeat", with([](MapDoc &d) {
             // Repeated points give edges of length zero, which have no direction to offset or to
             // take a normal from.
             d.grounds.push_back(ground(2, {{{10, 10}, {10, 10}, {40, 10}, {40, 10}, {40, 40}}}));
         })});
    cases.push_back({"a water of three collinear points", with([](MapDoc &d) {
                         Water w;
                         // The points lie on one line, so the lake encloses no area.
                         w.shape = water_shape::Lake{{{10, 10}, {20, 20}, {30, 30}}};
                         d.waters.push_back(w);
                     })});
    cases.push_back({"a river of two points", with([](MapDoc &d) {
                         Water w;
                         w.shape = water_shape::River{{{10, 50}, {90, 50}}, 6, {}};
                         d.waters.push_back(w);
                     })});
    cases.push_back({"a road of 1e8 m", with([](MapDoc &d) {
                         // The road runs through the middle of the block at y = 50 and mixes
                         // coordinates of 5e7 with those of the 100 m block.
                         d.polylines.push_back(block_road(5, {{-5e7, 50}, {5e7, 50}}));
                     })});
    cases.push_back({"a ground far out", with([](MapDoc &d) {
                         // Floats near 1e9 are 64 apart, so the corners of this 10 m square fall
                         // together once stored as floats. Normals worked out from such positions
                         // would have no length.
                         d.grounds.push_back(ground(2, {rect(1e9, 1e9, 1e9 + 10, 1e9 + 10)}));
                     })});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No counts or areas are expected for these documents, just finite numbers through the
        // whole path from regions to surfaces to slabs. An empty result is acceptable too.
        ShapeList regions = ground_regions(c.doc);
        for (const Shape &s : regions)
            EXPECT_TRUE(std::isfinite(shape_area(s)));
        std::vector<GroundSurface> surfaces = ground_surfaces(c.doc.grounds, regions);
        expect_clean(ground_surface_buckets(surfaces, {}));
    }
}

} // namespace
} // namespace velbase::geom
