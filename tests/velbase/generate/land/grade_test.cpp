// Grading of the land: road base lines, graded ground and road-surface heights, the road pick,
// and the per-chunk surface grids with their lookup.
#include "velbase/generate/land/grade.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/document/terrain.h"

namespace velbase::geom {
namespace {

// Checks the grading of land around roads and building plots, from single samples up to whole
// chunk grids. Terrain is painted in blocks of samples 2 m apart, roads and plots are laid over
// it, and the results are compared with heights worked out by hand. The tests follow the data:
// sample_road_elevations gives each road its base line, build_grading_index gathers roads and
// plots, the point queries read that index, and terrain_surface stores their answers in grids that
// sample_graded_grid reads back. Several tests set two routes to the same answer against each
// other and ask for exact equality.
Profile street(Level level = level::Ground{}) {
    Profile p;
    p.strips = {{StripKind::LaneBoth, 7.0, 0.0, std::nullopt}}; // half width 3.5
    p.level = level;
    return p;
}

// All roads made here share id 7 and the 7 m street profile, so a test that needs to tell roads
// apart must set the ids itself.
Polyline road(std::vector<Vec2> points, bool closed = false) {
    Polyline r;
    r.id = 7;
    r.points = std::move(points);
    r.closed = closed;
    r.profile = street();
    return r;
}

// Every sample in the block of columns and rows set to h metres.
void fill(Terrain &t, int col0, int col1, int row0, int row1, double h) {
    // Samples are whole centimetres in 16 bits, so h has to stay within about 327 m either way.
    // Column c lies at x = 2c metres, and a later fill overwrites an earlier one.
    for (int r = row0; r <= row1; ++r)
        for (int c = col0; c <= col1; ++c)
            set_terrain_sample(t, c, r, static_cast<std::int16_t>(std::lround(h * 100)));
}

// A sorted set lets two grids be compared by the chunks they cover, whatever order their own
// container keeps.
std::set<ChunkKey> keys_of(const ChunkGrids &g) {
    std::set<ChunkKey> out;
    for (const auto &kv : g)
        out.insert(kv.first);
    return out;
}

// Raised land with a valley and a hill, a road bridging the valley, a bent road starting in a
// tunnel, and three building plots.
MapDoc graded_map() {
    MapDoc d;
    fill(d.terrain, -20, 120, -40, 50, 1);
    // Columns 42 to 58 are x = 84 to 116, so the bridge from 80 to 120 below has both ends on land
    // 1 m high.
    fill(d.terrain, 42, 58, -40, 50, -8);
    fill(d.terrain, 70, 90, 20, 50, 4);
    Polyline bridged = road({{0, 0}, {80, 0}, {120, 0}, {200, 0}});
    // Overrides go by segment, not by point: four points make three segments, and the middle one
    // is the bridge.
    bridged.overrides = {std::nullopt, street(level::Bridge{6}), std::nullopt};
    Polyline bent = road({{10, -50}, {60, 30}, {150, 70}, {140, -30}});
    bent.id = 8;
    bent.overrides = {street(level::Tunnel{6}), std::nullopt, std::nullopt};
    d.polylines = {bridged, bent};
    // The plot at 150 reaches onto the hill, the one at 100 straddles the valley's edge at 116,
    // and the one at -30 stands on level land.
    for (double x0 : {150.0, 100.0, -30.0}) {
        Building plot;
        plot.points = {{x0, 20}, {x0 + 20, 20}, {x0 + 20, 45}, {x0, 45}};
        d.buildings.push_back(plot);
    }
    return d;
}

// Each segment is split into equal steps of at most 4 m and sampled at the start of each step,
// with one final sample closing the road. For 10 m that makes 3 steps of 3.33 m; the closing side
// of the triangle is 5 m long and takes 2 steps of 2.5 m.
TEST(RoadSamples, SamplesEverySegmentAtMostFourMetresApart) {
    struct Case {
        const char *name;
        Polyline road;
        std::vector<double> stations;
        std::vector<std::uint64_t> segments;
    } cases[] = {
        {"no point", road({}), {}, {}},
        {"one point", road({{1, 1}}), {}, {}},
        {"a 10 m segment: 3 samples and the final one",
         road({{0, 0}, {10, 0}}),
         {0, 10.0 / 3, 20.0 / 3, 10},
         {0, 0, 0, 0}},
        {"a zero-length segment gets one sample",
         road({{0, 0}, {0, 0}, {4, 0}}),
         {0, 0, 4},
         {0, 1, 1}},
        {"a closed triangle ends back at its first point",
         road({{0, 0}, {4, 0}, {4, 3}}, true),
         {0, 4, 7, 7 + 2.5, 12},
         {0, 1, 2, 2, 2}},
    };
    for (const Case &c : cases) {
        RoadSamples s = sample_road_elevations(Terrain{}, c.road);
        ASSERT_EQ(s.stations.size(), c.stations.size()) << c.name;
        for (std::size_t i = 0; i < c.stations.size(); ++i)
            EXPECT_NEAR(s.stations[i], c.stations[i], 1e-9) << c.name << " sample " << i;
        // The final sample has no segment of its own and carries the index of the last one.
        EXPECT_EQ(s.segment_indices, c.segments) << c.name;
        EXPECT_EQ(s.points.size(), s.stations.size()) << c.name;
        EXPECT_EQ(s.elevations.size(), s.stations.size()) << c.name;
        // Flags belong to the stretches between samples, so there is one fewer than samples, and
        // none for an empty road. The empty case is split off because 0 - 1 would wrap round.
        EXPECT_EQ(s.ground_flags.size(), s.stations.empty() ? 0 : s.stations.size() - 1) << c.name;
    }
    RoadSamples closed = sample_road_elevations(Terrain{}, cases[4].road);
    EXPECT_EQ(closed.points.back(), (Vec2{0, 0}));
}

TEST(RoadSamples, BridgeTakesTheLineOfTheGroundAroundItNotTheValley) {
    // land rising 5 % along x with a 12 m deep valley under the bridge
    Terrain t;
    // Column c lies at 2c metres, so a 5 % slope gives 0.1 m per column, which whole centimetres
    // hold exactly.
    for (int c = -10; c <= 110; ++c)
        fill(t, c, c, -4, 4, 0.05 * 2 * c);
    fill(t, 45, 55, -4, 4, -12);
    Polyline r = road({{0, 0}, {80, 0}, {120, 0}, {200, 0}});
    r.overrides = {std::nullopt, street(level::Bridge{6}), std::nullopt};
    RoadSamples s = sample_road_elevations(t, r);
    // The 80, 40 and 80 m segments make 20, 10 and 20 steps. Sample 20 is therefore the start of
    // the bridge, and flag 19 marks the last stretch on the ground before it.
    ASSERT_EQ(s.stations.size(), 20u + 10 + 20 + 1);
    EXPECT_EQ(s.ground_flags[20], 0);
    EXPECT_EQ(s.ground_flags[19], 1);
    // away from the ends the smoothing keeps a straight line straight
    for (std::size_t k = 4; k + 4 < s.stations.size(); ++k)
        EXPECT_NEAR(s.elevations[k], 0.05 * s.stations[k], 1e-9) << k;
}

// With ground on one side only there is nothing to draw a line between, so the bridged half holds
// the 2 m of its neighbour, even over the land at 8 m from x = 40 on.
TEST(RoadSamples, OffGroundRunsAtTheEndsHoldTheirGroundNeighbour) {
    Terrain t;
    fill(t, -5, 60, -3, 3, 2.0);
    fill(t, 20, 60, -3, 3, 8.0); // a step up that the bridged half never sees
    struct Case {
        const char *name;
        std::vector<std::optional<Profile>> overrides;
        double expected;
    } cases[] = {
        {"a road starting on a bridge", {street(level::Bridge{5}), std::nullopt}, 2.0},
        {"a road ending on a bridge", {std::nullopt, street(level::Bridge{5})}, 2.0},
    };
    for (const Case &c : cases) {
        // The points are reversed when the bridge comes first, which keeps the bridged half over x
        // = 30 to 60 in both cases.
        Polyline r = road(c.overrides[0] ? std::vector<Vec2>{{60, 0}, {30, 0}, {0, 0}}
                                         : std::vector<Vec2>{{0, 0}, {30, 0}, {60, 0}});
        r.overrides = c.overrides;
        RoadSamples s = sample_road_elevations(t, r);
        for (std::size_t k = 0; k < s.elevations.size(); ++k)
            EXPECT_NEAR(s.elevations[k], c.expected, 1e-9) << c.name << " sample " << k;
    }
    // wholly on a bridge: the mean terrain height of its samples everywhere
    Polyline all = road({{0, 0}, {40, 0}});
    // With the whole profile off the ground no neighbour is left to hold on to.
    all.profile = street(level::Bridge{5});
    RoadSamples s = sample_road_elevations(t, all);
    double mean = 0;
    // Ten samples stand on land at 2 m and the one at x = 40 on 8 m, so the mean is 28 / 11, about
    // 2.55 m.
    for (const Vec2 &p : s.points)
        mean += terrain_height(t, p.x, p.y);
    mean /= static_cast<double>(s.points.size());
    for (double e : s.elevations)
        EXPECT_NEAR(e, mean, 1e-9);
}

TEST(RoadSamples, RoadOverAHillIsHeldToTenPercent) {
    // a 5 m cliff, then a 40 m hill: both far steeper than the road may climb
    Terrain t;
    fill(t, -5, 105, -3, 3, 0);
    fill(t, 20, 105, -3, 3, 5);
    fill(t, 50, 60, -3, 3, 40);
    RoadSamples s = sample_road_elevations(t, road({{0, 0}, {200, 0}}));
    double highest = 0;
    for (std::size_t k = 1; k < s.elevations.size(); ++k) {
        double dk =
            std::hypot(s.points[k].x - s.points[k - 1].x, s.points[k].y - s.points[k - 1].y);
        // Samples 4 m apart may differ by 0.4 m at most.
        EXPECT_LE(std::abs(s.elevations[k] - s.elevations[k - 1]), 0.1 * dk + 1e-9) << k;
        highest = std::max(highest, s.elevations[k]);
    }
    // The two bounds belong together: a flat line would also keep the slope limit, and a road that
    // followed the terrain would reach 40 m.
    EXPECT_GT(highest, 5.0); // it still climbs the hill
    EXPECT_LT(highest, 40.0);
}

TEST(GradedGround, ShoulderAndSideSlopesBesideARoad) {
    // the road runs in a level cutting at 0 through land 30 m high
    MapDoc d;
    fill(d.terrain, -120, 120, -40, 40, 30);
    // Rows -2 to 2 cover y = -4 to 4, just wider than the road, so its base line is 0 while the
    // untouched land beside it climbs steeply to 30 m.
    fill(d.terrain, -120, 120, -2, 2, 0);
    d.polylines.push_back(road({{-200, 0}, {200, 0}}));
    GradingIndex index = build_grading_index(d);
    struct Case {
        const char *name;
        double y;
        double expected;
        double within;
    } cases[] = {
        {"on the road", 0, 0, 1e-9},
        {"1 m beyond the half width: the shoulder", 4.5, 0, 1e-9},
        {"3 m beyond: within 1 m of the road", 6.5, 1.0, 1e-9},
        {"41.5 m beyond: the plain terrain", 45, 30, 1e-9},
    };
    // The land may leave the road's height by half the distance beyond a 1 m shoulder: 0 at 1 m,
    // and (3 - 1) / 2 = 1 m at 3 m. At 41.5 m the same rule would still hold the land down to
    // about 20 m, so the expected 30 shows that the road's reach has ended.
    for (const Case &c : cases)
        EXPECT_NEAR(graded_ground_height(index, 0, c.y), c.expected, c.within) << c.name;
}

TEST(GradedGround, ConflictingRoadsMeetAtTheMiddle) {
    // road A at 0 along y = 0, road B at 10 along y = 19; (0, 9.5) is 6 m beyond both
    MapDoc d;
    fill(d.terrain, -120, 120, -10, 1, 0);
    fill(d.terrain, -120, 120, 8, 20, 10);
    d.polylines.push_back(road({{-200, 0}, {200, 0}}));
    d.polylines.push_back(road({{-200, 19}, {200, 19}}));
    GradingIndex index = build_grading_index(d);
    // Each road is 400 m long in 100 steps, so sample 50 lies at x = 0, level with the point asked
    // for.
    EXPECT_NEAR(index.road_samples[0].elevations[50], 0, 1e-9);
    EXPECT_NEAR(index.road_samples[1].elevations[50], 10, 1e-9);
    // Six metres out each road allows 2.5 m, so one wants at most 2.5 and the other at least 7.5.
    // No height satisfies both, and the middle is taken.
    EXPECT_NEAR(graded_ground_height(index, 0, 9.5), 5.0, 1e-9);
}

TEST(GradedGround, BuildingPlotOnASlopeIsLevel) {
    MapDoc d;
    for (int c = -40; c <= 40; ++c)
        fill(d.terrain, c, c, -40, 40, 0.4 * 2 * c); // 40 % slope up along x
    Building b;
    b.points = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    d.buildings.push_back(b);
    GradingIndex index = build_grading_index(d);
    ASSERT_EQ(index.level_areas.size(), 1u);
    // The slope is even, so the mean is its height at the middle of the plot: 0.4 * 10 = 4 m.
    double level = *mean_terrain_height(d.terrain, b.points);
    EXPECT_NEAR(level, 4.0, 1e-9);
    EXPECT_NEAR(graded_ground_height(index, 15, 5), level, 1e-12);    // inside
    EXPECT_NEAR(graded_ground_height(index, -0.5, 5), level, 1e-12);  // on the shoulder
    // The terrain here is 10 m high. Five metres out the slack is (5 - 1) / 2 = 2, so the land is
    // cut down to 6.
    EXPECT_NEAR(graded_ground_height(index, 25, 5), level + 2, 1e-9); // 5 m out, slack 2
    EXPECT_NEAR(graded_ground_height(index, 70, 5), 28.0, 1e-9);      // beyond reach
    // no roads and no buildings: the terrain itself
    MapDoc bare;
    bare.terrain = d.terrain;
    GradingIndex plain = build_grading_index(bare);
    // Without anything to grade for, the answer is the bare slope: 0.4 * 15 = 6.
    EXPECT_NEAR(graded_ground_height(plain, 15, 5), 6.0, 1e-9);
}

TEST(RoadSurface, BridgeBaseLineWithinReachElseGradedGround) {
    MapDoc d;
    fill(d.terrain, -10, 110, -30, 30, 1);
    fill(d.terrain, 42, 58, -30, 30, -8); // a valley under the bridge
    Polyline r = road({{0, 0}, {80, 0}, {120, 0}, {200, 0}});
    r.overrides = {std::nullopt, street(level::Bridge{6}), std::nullopt};
    d.polylines.push_back(r);
    GradingIndex index = build_grading_index(d);
    ASSERT_FALSE(index.off_ground_segments.empty());
    EXPECT_NEAR(road_surface_height_at(index, 100, 6.4), 1.0, 1e-9); // hw 3.5 + 3 covers it
    // Past 6.5 m from the centre line the bridge no longer counts, and the query must answer
    // exactly as the ground query does, with no blend between the two.
    EXPECT_NEAR(road_surface_height_at(index, 100, 6.6), graded_ground_height(index, 100, 6.6),
                1e-12);
    // The road's stretches on the ground end 20 m away on either side, too far to hold the land up
    // near the deck.
    EXPECT_LT(graded_ground_height(index, 100, 6.6), -5); // down towards the valley
}

// The cells only narrow down what a query looks at: an index that sets every item aside, so
// that each query scans them all in order, answers the same to the last bit.
TEST(GradingIndex, CellsAnswerAsAFullScan) {
    MapDoc d = graded_map();
    Polyline loop = road({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, true);
    Polyline wide = road({{-2e6, 30}, {2e6, 30}});        // stretches in coarser cells
    Polyline endless = road({{-1e15, -20}, {1e15, -20}}); // stretches that fit no cells
    // The first road is added a second time, so some queries meet two roads at equal distance and
    // the order of the scan could show. The list holds copies, made before the vector grows.
    d.polylines.insert(d.polylines.end(), {loop, wide, endless, d.polylines[0]});
    for (std::size_t r = 0; r < d.polylines.size(); ++r)
        d.polylines[r].id = r + 1;
    GradingIndex index = build_grading_index(d);
    // These two checks make sure that the long roads really reach the set-aside list and the
    // coarser levels; otherwise the comparison would pass without trying them.
    ASSERT_FALSE(index.ground_cells.set_aside.empty());
    ASSERT_GT(index.ground_cells.levels.size(), 1u);
    GradingIndex scan = index;
    // All three cell indexes are emptied and every item goes on the set-aside list in rising
    // order, which is the order a plain scan would take.
    for (auto [cells, n] : {std::pair{&scan.ground_cells, scan.ground_segments.size()},
                            std::pair{&scan.off_ground_cells, scan.off_ground_segments.size()},
                            std::pair{&scan.area_cells, scan.level_areas.size()}}) {
        *cells = {};
        for (std::size_t k = 0; k < n; ++k)
            cells->set_aside.push_back(static_cast<std::uint32_t>(k));
    }
    std::size_t graded = 0;
    // The uneven steps land on few grid points, giving about 3,400 queries spread over land,
    // valley, bridge, tunnel and plots.
    for (double y = -80; y <= 100; y += 3.7)
        for (double x = -60; x <= 240; x += 4.3) {
            double g = graded_ground_height(index, x, y);
            // Exact equality is meant: if the cells left out an item that matters, or visited
            // items in an order that matters, a near match could hide it.
            ASSERT_EQ(g, graded_ground_height(scan, x, y)) << x << ", " << y;
            ASSERT_EQ(road_surface_height_at(index, x, y), road_surface_height_at(scan, x, y))
                << x << ", " << y;
            graded += g != terrain_height(d.terrain, x, y);
        }
    EXPECT_GT(graded, 500u); // most of the points lie within reach of something
}

TEST(RoadPick, MeasuresToTheSegmentWithinItsReach) {
    Polyline ring = road({{0, 0}, {10, 0}, {10, 10}}, true);
    ring.overrides = {std::nullopt, street(level::Tunnel{6}), std::nullopt};
    // The wall is set on the road's own profile, so the tunnel's override, which has a profile of
    // its own, is without it.
    ring.profile.edges = {{Side::Left, EdgeKind::Wall, 1, 0.5, std::nullopt}};
    auto any = [](double) { return true; };
    auto ground_only = [](double offset) { return offset == 0; };
    struct Case {
        const char *name;
        std::size_t segment;
        Vec2 point;
        bool ground_only;
        std::optional<RoadSegmentHit> expected;
    } cases[] = {
        {"closing segment measures to the first point",
         2,
         {4, 6},
         false,
         RoadSegmentHit{0, {5, 5}, 7, 2, std::sqrt(2.0)}},
        {"within half width, edge and tolerance",
         0,
         {5, -4.4},
         false,
         RoadSegmentHit{0, {5, 0}, 7, 0, 4.4}},
        {"beyond the reach", 0, {5, -4.6}, false, std::nullopt},
        {"a tunnel reports its depth below",
         1,
         {11, 5},
         false,
         RoadSegmentHit{-6, {10, 5}, 7, 1, 1}},
        {"a filtered level gives nothing", 1, {11, 5}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // The reach is half width, edge and tolerance: 3.5 + 0.5 + 0.4 = 4.4 m. The case at 4.4
        // lies right on the limit and still counts, while 4.6 is out. The filter is given the
        // level offset, so the tunnel at -6 is refused although the point is only 1 m away.
        auto hit = road_segment_distance(ring, c.segment, c.point,
                                         c.ground_only ? std::function<bool(double)>(ground_only)
                                                       : std::function<bool(double)>(any),
                                         0.4);
        ASSERT_EQ(hit.has_value(), c.expected.has_value()) << c.name;
        if (hit) {
            EXPECT_EQ(hit->level_offset, c.expected->level_offset) << c.name;
            EXPECT_NEAR(hit->foot.x, c.expected->foot.x, 1e-12) << c.name;
            EXPECT_NEAR(hit->foot.y, c.expected->foot.y, 1e-12) << c.name;
            EXPECT_EQ(hit->road_id, 7u) << c.name;
            EXPECT_EQ(hit->segment, c.segment) << c.name;
            EXPECT_NEAR(hit->distance, c.expected->distance, 1e-12) << c.name;
        }
    }
}

// Neighbours are included because grading reaches past a chunk's edge. A sample written as 0, or a
// chunk full of zeros, raises nothing.
TEST(SurfaceGrids, ChunkSetIsEveryRaisedChunkAndItsNeighbours) {
    MapDoc flat;
    fill(flat.terrain, 0, 3, 0, 3, 0);
    Chunk zero{};
    flat.terrain.chunks[{5, 5}] = zero; // a chunk of zeros counts as flat
    EXPECT_FALSE(terrain_surface(flat).has_value());

    MapDoc one;
    set_terrain_sample(one.terrain, 5, 5, 100);
    auto s1 = terrain_surface(one);
    ASSERT_TRUE(s1);
    std::set<ChunkKey> nine;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            nine.insert({x, y});
    EXPECT_EQ(keys_of(s1->ground), nine);
    // Without an off-ground stretch the road surface is the ground itself, and no second set of
    // grids is made.
    EXPECT_FALSE(s1->road.has_value());

    MapDoc two = one;
    // Chunks are 32 columns wide, so column 40 falls in chunk 1. The two blocks of nine overlap
    // and cover 4 by 3 chunks.
    set_terrain_sample(two.terrain, 40, 5, 100);
    Polyline r = road({{-300, 0}, {-200, 0}});
    r.profile = street(level::Bridge{5}); // one bridge stretch anywhere
    two.polylines.push_back(r);
    auto s2 = terrain_surface(two);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->ground.size(), 12u);
    ASSERT_TRUE(s2->road.has_value());
    // The bridge lies far outside these chunks. It calls for road grids over the same chunks as
    // the ground but adds none of its own.
    EXPECT_EQ(keys_of(*s2->road), keys_of(s2->ground));
    // grids store the graded height at their points, shared along chunk edges
    const Grid &g00 = s2->ground.at({0, 0}), &g10 = s2->ground.at({1, 0});
    EXPECT_EQ(g00[5 * 33 + 5], 1.0f); // the raised sample at (10, 10)
    // The last column of chunk 0 and the first of chunk 1 are the same points at x = 64. They are
    // stored twice and must agree, or the surface would tear along the edge.
    for (int k = 0; k < 33; ++k)
        EXPECT_EQ(g00[k * 33 + 32], g10[k * 33]) << k;
}

// The grids hold what the point queries give at every grid point, bridges, tunnels and plots
// among the roads.
TEST(SurfaceGrids, GridsHoldThePointQueries) {
    MapDoc d = graded_map();
    Polyline diagonal = road({{-20, 60}, {90, -40}});
    diagonal.id = 9;
    d.polylines.push_back(diagonal);
    auto s = terrain_surface(d);
    ASSERT_TRUE(s && s->road);
    std::size_t off_ground = 0;
    for (const auto &[key, ground] : s->ground) {
        const Grid &road_grid = s->road->at(key);
        for (int k = 0; k < grid_side; ++k)
            for (int l = 0; l < grid_side; ++l) {
                // Chunks measure 64 m and grid points lie 2 m apart, with k counting along y and l
                // along x.
                double x = 64.0 * key.x + 2.0 * l, y = 64.0 * key.y + 2.0 * k;
                // The grids hold floats, so the query's double is rounded the same way before the
                // exact comparison.
                float g = static_cast<float>(graded_ground_height(s->index, x, y));
                float r = static_cast<float>(road_surface_height_at(s->index, x, y));
                ASSERT_EQ(ground[k * grid_side + l], g) << x << ", " << y;
                ASSERT_EQ(road_grid[k * grid_side + l], r) << x << ", " << y;
                off_ground += g != r;
            }
    }
    EXPECT_GT(off_ground, 100u); // the bridge and the tunnel show in the road grid
}

TEST(SurfaceGrids, LookupReadsTheFacetUnderThePoint) {
    ChunkGrids grids;
    Grid a{}, b{};
    // Heights equal to the index rise by 1 per column and 33 per row, so a wrong index shows in
    // the value, and the 10000 tells which chunk was read.
    for (int i = 0; i < grid_values; ++i) {
        a[i] = static_cast<float>(i);
        b[i] = static_cast<float>(10000 + i);
    }
    grids[{0, 0}] = a;
    grids[{1, 0}] = b;
    struct Case {
        const char *name;
        double x, y;
        double expected;
    } cases[] = {
        {"at a grid point", 4, 6, 3 * 33 + 2},
        {"fx >= fy takes c10 then c11", 1, 0.5, 0 + 0.5 * 1 + 0.25 * 33},
        {"fx < fy takes c01 then c11", 0.5, 1, 0 + 0.5 * 33 + 0.25 * 1},
        {"x = 63.9 reads columns 31 and 32 of chunk 0", 63.9, 0, 31 + 0.95 * 1},
        {"x = 64 reads column 0 of chunk 1", 64, 0, 10000},
        {"a chunk without a grid gives 0", 200, 0, 0},
        {"below the origin, no grid", -0.5, 3, 0},
    };
    // At (1, 0.5) the fractions are 0.5 and 0.25, giving 0.5 + 8.25 = 8.75. At 63.9 the chunk's
    // own last column is used, while 64 already belongs to the next chunk. A negative x must round
    // down to chunk -1, not towards 0.
    for (const Case &c : cases)
        EXPECT_NEAR(sample_graded_grid(grids, c.x, c.y), c.expected, 1e-4) << c.name;
    EXPECT_EQ(sample_graded_grid(ChunkGrids{}, 4, 6), 0.0);
}

TEST(SurfaceGrids, PlainTerrainGridsHoldOnlyTheRaisedChunks) {
    Terrain t;
    set_terrain_sample(t, 33, 1, 250);
    // Unlike the graded surface, the plain grids take in no neighbours: one raised sample, one
    // chunk.
    ChunkGrids g = terrain_height_grids(t);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.at({1, 0})[1 * 33 + 1], 2.5f);
    // The sample lies at x = 66, and a quarter of a cell further on three quarters of its 2.5 m
    // remain.
    EXPECT_NEAR(sample_graded_grid(g, 66.5, 2), 2.5 * 0.75, 1e-6);
}

// Odd but accepted input builds without a crash, a hang or a NaN.
TEST(GradingBadInput, OddMapsStayFinite) {
    struct Case {
        const char *name;
        MapDoc doc;
        Vec2 probe;
    };
    std::vector<Case> cases;
    {
        MapDoc d;
        fill(d.terrain, -5, 5, -5, 5, 3);
        d.polylines.push_back(road({{-5e7, 1}, {5e7, 3}}));
        d.polylines.push_back(road({{-5e7, -5e7}, {5e7, 5e7}}));
        cases.push_back({"a road of 1e8 m over terrain", d, {0, 1}});
    }
    {
        MapDoc d;
        // Column INT32_MAX lies at about 4.29e9 m, more than 32 bits can hold, so positions have
        // to be worked out in a wider type.
        for (std::int32_t col : {INT32_MIN, INT32_MAX})
            for (std::int32_t row : {INT32_MIN, INT32_MAX})
                set_terrain_sample(d.terrain, col, row, 500);
        d.polylines.push_back(road({{0, 0}, {50, 0}}));
        cases.push_back({"chunks at the corners of the i32 range", d, {4.29e9, 4.29e9}});
    }
    {
        MapDoc d;
        fill(d.terrain, -5, 5, -5, 5, 3);
        Building b;
        // The two loops of this outline wind opposite ways and its signed area is 0, so a mean
        // divided by that area would not be finite.
        b.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}}; // crosses itself
        d.buildings.push_back(b);
        Building huge;
        // A plot 2e8 m wide would cover 1e16 samples, so its mean height cannot come from visiting
        // each of them.
        huge.points = {{-1e8, -1e8}, {1e8, -1e8}, {1e8, 1e8}, {-1e8, 1e8}};
        d.buildings.push_back(huge);
        cases.push_back({"a crossed and a huge building", d, {5, 2}});
    }
    // the 1e8 m segments are sampled 4096 times each, not every 4 m
    EXPECT_EQ(sample_road_elevations(cases[0].doc.terrain, cases[0].doc.polylines[0]).points.size(),
              4097u);
    for (const Case &c : cases) {
        auto surface = terrain_surface(c.doc);
        // All three maps have raised terrain, so a surface has to come back before its values can
        // be checked.
        ASSERT_TRUE(surface) << c.name;
        for (const auto &kv : surface->ground)
            for (float v : kv.second)
                ASSERT_TRUE(std::isfinite(v)) << c.name;
        EXPECT_TRUE(std::isfinite(graded_ground_height(surface->index, c.probe.x, c.probe.y)))
            << c.name;
        EXPECT_TRUE(std::isfinite(sample_graded_grid(surface->ground, c.probe.x, c.probe.y)))
            << c.name;
    }
}

} // namespace
} // namespace velbase::geom
