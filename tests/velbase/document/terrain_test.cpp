// The terrain height store (addressing, writes, pruning, heights, ranges), the sculpt brush and
// its strokes, the lake and river beds and the river levels.
#include "velbase/document/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "velbase/document/doc.h"

using namespace velbase;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

void fill_block(Terrain &t, int col0, int col1, int row0, int row1, std::int16_t h) {
    for (int r = row0; r <= row1; ++r)
        for (int c = col0; c <= col1; ++c)
            set_terrain_sample(t, c, r, h);
}

// A change list by sample, failing when a sample is named twice.
std::map<std::pair<int, int>, TerrainChange> by_sample(const std::vector<TerrainChange> &list) {
    std::map<std::pair<int, int>, TerrainChange> m;
    for (const TerrainChange &c : list)
        EXPECT_TRUE(m.emplace(std::pair{c.col, c.row}, c).second) << c.col << "," << c.row;
    return m;
}

bool in_scan_order(const std::vector<TerrainChange> &list) {
    for (std::size_t i = 1; i < list.size(); ++i)
        if (std::pair{list[i - 1].row, list[i - 1].col} >= std::pair{list[i].row, list[i].col})
            return false;
    return true;
}

TEST(TerrainStore, AddressesChunksByFloorDivision) {
    struct Case {
        std::int32_t col, row;
        ChunkKey key;
        int index;
    } cases[] = {
        {0, 0, {0, 0}, 0},
        {31, 0, {0, 0}, 31},
        {32, 1, {1, 0}, 32},
        {-1, 0, {-1, 0}, 31},
        {-32, -33, {-1, -2}, 31 * 32},
        {-33, 5, {-2, 0}, 5 * 32 + 31},
        {INT32_MIN, INT32_MAX, {INT32_MIN / 32, INT32_MAX / 32}, 31 * 32},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(chunk_key_of(c.col, c.row), c.key) << c.col << "," << c.row;
        EXPECT_EQ(chunk_index_of(c.col, c.row), c.index) << c.col << "," << c.row;
        Terrain t;
        set_terrain_sample(t, c.col, c.row, 7);
        ASSERT_EQ(t.chunks.size(), 1u);
        EXPECT_EQ(t.chunks.begin()->first, c.key);
        EXPECT_EQ(t.chunks.begin()->second[c.index], 7);
        EXPECT_EQ(terrain_sample(t, c.col, c.row), 7);
    }
}

TEST(TerrainStore, ZerosCreateNoChunkAndPruningRemovesFlatOnes) {
    Terrain t;
    set_terrain_sample(t, 3, 4, 0);
    EXPECT_TRUE(t.chunks.empty());
    set_terrain_sample(t, 3, 4, 5);
    ASSERT_EQ(t.chunks.size(), 1u);
    int nonzero = 0;
    for (std::int16_t s : t.chunks.begin()->second)
        nonzero += s != 0;
    EXPECT_EQ(nonzero, 1);
    set_terrain_sample(t, 3, 4, 0);
    EXPECT_EQ(t.chunks.size(), 1u); // kept until pruned
    EXPECT_TRUE(terrain_is_flat(t));
    set_terrain_sample(t, 100, 100, -3);
    prune_flat_chunks(t);
    ASSERT_EQ(t.chunks.size(), 1u);
    EXPECT_EQ(t.chunks.begin()->first, (ChunkKey{3, 3}));
    EXPECT_FALSE(terrain_is_flat(t));
}

TEST(TerrainStore, BilinearHeights) {
    Terrain t;
    set_terrain_sample(t, -1, 0, 100);
    struct Case {
        double x, y, height;
    } cases[] = {
        {-0.5, 0, 0.25}, // u = -0.25: column -1 weighted 0.25, column 0 (absent) 0.75
        {-2, 0, 1.0},    // on the sample
        {-2, 1, 0.5},    // half way to the absent row below
        {-3, 0, 0.5},    // half way to column -2
        {0, 0, 0.0},     {-1, -1, 0.25},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(terrain_height(t, c.x, c.y), c.height) << c.x << "," << c.y;

    // a point between two chunks interpolates across them
    Terrain u;
    set_terrain_sample(u, 31, 0, 200);
    set_terrain_sample(u, 32, 0, 400);
    EXPECT_DOUBLE_EQ(terrain_height(u, 63, 0), 3.0);
    EXPECT_EQ(terrain_height(Terrain{}, 1e300, -1e300), 0.0);
    EXPECT_EQ(terrain_height(u, 1e300, -1e300), 0.0); // saturated far corner, no chunk there
}

TEST(TerrainStore, ReplayUndoesInReverseOrder) {
    Terrain t;
    set_terrain_sample(t, 0, 0, 10);
    // one list that names the same sample twice: 10 -> 20 -> 30
    std::vector<TerrainChange> list{{0, 0, 10, 20}, {0, 0, 20, 30}, {40, 0, 0, 5}};
    replay_terrain_changes(t, list, true);
    EXPECT_EQ(terrain_sample(t, 0, 0), 30);
    EXPECT_EQ(terrain_sample(t, 40, 0), 5);
    replay_terrain_changes(t, list, false);
    EXPECT_EQ(terrain_sample(t, 0, 0), 10);
    EXPECT_EQ(t.chunks.size(), 1u); // the chunk of column 40 went flat and was pruned
}

} // namespace

namespace {

TEST(TerrainStore, ChunkKeysSkipFlatChunksBeforePruning) {
    EXPECT_TRUE(terrain_chunk_keys(Terrain{}).empty());
    Terrain t;
    set_terrain_sample(t, 5, 70, 1);    // chunk (0, 2)
    set_terrain_sample(t, -40, 170, 2); // chunk (-2, 5)
    set_terrain_sample(t, 0, -70, 3);   // chunk (0, -3)
    set_terrain_sample(t, 100, 100, 4); // chunk (3, 3), written back to 0 below
    set_terrain_sample(t, 100, 100, 0);
    std::vector<ChunkKey> want{{-2, 5}, {0, -3}, {0, 2}};
    EXPECT_EQ(terrain_chunk_keys(t), want);
    EXPECT_EQ(t.chunks.size(), 4u);
}

TEST(TerrainStore, HeightRangeStartsFromZero) {
    struct Case {
        const char *name;
        std::vector<std::int16_t> samples;
        double lowest, highest;
    } cases[] = {
        {"empty store", {}, 0, 0},
        {"all positive", {250, 1000}, 0, 10},
        {"all negative", {-30000, -5}, -300, 0},
        {"mixed", {-1234, 560, 7}, -12.34, 5.6},
    };
    for (const Case &c : cases) {
        Terrain t;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            set_terrain_sample(t, static_cast<int>(i) * 40, 3, c.samples[i]); // own chunks
        auto [lo, hi] = terrain_height_range(t);
        EXPECT_DOUBLE_EQ(lo, c.lowest) << c.name;
        EXPECT_DOUBLE_EQ(hi, c.highest) << c.name;
    }
}

TEST(TerrainStore, MeanHeightOfVerticesAndTheirCentre) {
    Terrain slope; // rises 1 m per metre in x
    for (int c = 0; c <= 10; ++c)
        fill_block(slope, c, c, -3, 3, static_cast<std::int16_t>(200 * c));
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::optional<double> mean;
    } cases[] = {
        {"square centred at x 10", {{8, -2}, {12, -2}, {12, 2}, {8, 2}}, 10.0},
        {"same square clockwise", {{8, 2}, {12, 2}, {12, -2}, {8, -2}}, 10.0},
        // plain vertex mean x 10.5, not the area centroid (about 10.44)
        {"trapezoid", {{8, -2}, {12, -2}, {12, 2}, {10, 2}}, 10.5},
        {"no points", {}, std::nullopt},
        {"one point", {{10, 0}}, std::nullopt},
        {"points within 1e-6", {{10, 0}, {10 + 4e-7, 0}, {10, 4e-7}}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<double> got = mean_terrain_height(slope, c.points);
        ASSERT_EQ(got.has_value(), c.mean.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.mean, 1e-12) << c.name;
        }
    }
}

TEST(TerrainBrush, UndoLabels) {
    struct Case {
        BrushMode mode;
        const char *label;
    } cases[] = {
        {BrushMode::Raise, "Raise terrain"},
        {BrushMode::Lower, "Lower terrain"},
        {BrushMode::Smooth, "Smooth terrain"},
        {BrushMode::Flatten, "Flatten terrain"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(brush_undo_label(c.mode), c.label);
}

TEST(TerrainBrush, ModesOnABump) {
    // a 4 m bump at sample (0, 0) of flat land; probes at (0,0), (1,0), (0,-1), (1,1), (2,0)
    const std::pair<int, int> probes[] = {{0, 0}, {1, 0}, {0, -1}, {1, 1}, {2, 0}};
    struct Case {
        const char *name;
        BrushMode mode;
        double radius, strength, target;
        std::int16_t want[5];
        std::size_t recorded;
    } cases[] = {
        // centre full strength, d = 2 weight 0.5, diagonal 0.207, rim (d = 4) untouched
        {"raise", BrushMode::Raise, 4, 1, 0, {500, 50, 50, 21, 0}, 9},
        {"lower", BrushMode::Lower, 4, 1, 0, {300, -50, -50, -21, 0}, 9},
        // every mean is taken before the dab writes: the centre sinks to its neighbours' 0
        // while they rise by 0.259 of their mean of 1 m
        {"smooth", BrushMode::Smooth, 3, 1, 0, {0, 26, 26, 0, 0}, 5},
        {"flatten to 1 m", BrushMode::Flatten, 4, 1, 1, {100, 50, 50, 21, 0}, 9},
    };
    for (const Case &c : cases) {
        Terrain t;
        set_terrain_sample(t, 0, 0, 400);
        StrokeStartHeights start;
        apply_terrain_brush(t, c.mode, 0, 0, c.radius, c.strength, c.target, start);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(terrain_sample(t, probes[i].first, probes[i].second), c.want[i])
                << c.name << " at " << probes[i].first << "," << probes[i].second;
        EXPECT_EQ(start.size(), c.recorded) << c.name;
        EXPECT_EQ(start[(SampleKey{0, 0})], 400) << c.name;
        EXPECT_FALSE(start.contains(SampleKey{2, 0})) << c.name;
    }
}

TEST(TerrainBrush, ClampsToThreeHundredMetres) {
    struct Case {
        const char *name;
        BrushMode mode;
        std::int16_t before;
        double strength;
        std::int16_t after;
    } cases[] = {
        {"raise to 300.004 m", BrushMode::Raise, 29999, 0.014, 30000},
        {"lower to -300.004 m", BrushMode::Lower, -29999, 0.014, -30000},
        {"raise by 1 km", BrushMode::Raise, 0, 1000, 30000},
        {"raise by infinity", BrushMode::Raise, 0, std::numeric_limits<double>::infinity(), 30000},
    };
    for (const Case &c : cases) {
        Terrain t;
        set_terrain_sample(t, 0, 0, c.before);
        StrokeStartHeights start;
        apply_terrain_brush(t, c.mode, 0, 0, 1, c.strength, 0, start);
        EXPECT_EQ(terrain_sample(t, 0, 0), c.after) << c.name;
    }
}

TEST(TerrainBrush, SmoothAveragesWithZerosOfAnAbsentChunk) {
    Terrain t;
    set_terrain_sample(t, 0, 0, 100);
    set_terrain_sample(t, 1, 0, 400);
    set_terrain_sample(t, 0, 1, 400);
    // (-1, 0) and (0, -1) lie in the absent chunks (-1, 0) and (0, -1)
    StrokeStartHeights start;
    apply_terrain_brush(t, BrushMode::Smooth, 0, 0, 1, 1, 0, start);
    EXPECT_EQ(terrain_sample(t, 0, 0), 200);
    EXPECT_EQ(t.chunks.size(), 1u);
}

TEST(TerrainBrush, FlattenWithStrengthTwoReachesTheTargetWhereWeightIsHalf) {
    Terrain t;
    StrokeStartHeights start;
    apply_terrain_brush(t, BrushMode::Flatten, 0, 0, 10, 2, 5, start);
    struct Probe {
        int col, row;
        std::int16_t want;
    } probes[] = {
        {0, 0, 500}, {2, 0, 500}, {2, 1, 500}, // d <= 5: weight >= 0.5, blend clamped to 1
        {2, 2, 402}, {3, 0, 352}, {4, 0, 104}, // partial blends
        {5, 0, 0},                             // the rim
    };
    for (const Probe &p : probes)
        EXPECT_EQ(terrain_sample(t, p.col, p.row), p.want) << p.col << "," << p.row;
}

TEST(TerrainBrush, StrokeRecordsFirstHeightsAndClosesToChanges) {
    Terrain t;
    set_terrain_sample(t, 0, 0, 100);
    StrokeStartHeights start;
    // radius 1 touches only the sample under the centre
    apply_terrain_brush(t, BrushMode::Raise, 0, 0, 1, 0.5, 0, start);    // 100 -> 150
    apply_terrain_brush(t, BrushMode::Raise, 0, 0, 1, 0.5, 0, start);    // 150 -> 200
    apply_terrain_brush(t, BrushMode::Raise, 10, 0, 1, 0.25, 0, start);  // (5, 0): 0 -> 25
    apply_terrain_brush(t, BrushMode::Raise, 100, 100, 1, 1, 0, start);  // (50, 50) in chunk (1, 1)
    apply_terrain_brush(t, BrushMode::Lower, 100, 100, 1, 1, 0, start);  // ... and back to 0
    apply_terrain_brush(t, BrushMode::Raise, 20, 0, 1, 0.004, 0, start); // rounds to no change
    StrokeStartHeights want{{{0, 0}, 100}, {{5, 0}, 0}, {{50, 50}, 0}};
    EXPECT_EQ(start, want);
    EXPECT_EQ(t.chunks.size(), 2u); // the brush never prunes

    std::vector<TerrainChange> changes = close_terrain_stroke(t, start);
    std::vector<TerrainChange> want_changes{{0, 0, 100, 200}, {5, 0, 0, 25}};
    EXPECT_EQ(changes, want_changes);
    EXPECT_EQ(t.chunks.size(), 1u); // chunk (1, 1) went back to flat and is gone

    // the change list undoes the stroke
    Terrain undone = t;
    replay_terrain_changes(undone, changes, false);
    Terrain before;
    set_terrain_sample(before, 0, 0, 100);
    EXPECT_EQ(undone, before);
}

TEST(TerrainBrush, CancelRestoresTheStore) {
    Terrain t;
    set_terrain_sample(t, 0, 0, 100);
    const Terrain before = t;
    StrokeStartHeights start;
    apply_terrain_brush(t, BrushMode::Smooth, 0, 0, 6, 1, 0, start);
    apply_terrain_brush(t, BrushMode::Raise, 100, 100, 6, 2, 0, start);
    ASSERT_NE(t, before);
    cancel_terrain_stroke(t, start);
    EXPECT_EQ(t, before);
}

TEST(TerrainBrush, NanAndHugeInputsDoNoHarm) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        BrushMode mode;
        double x, y, radius, strength, target;
    } cases[] = {
        {"NaN centre", BrushMode::Raise, nan, 0, 4, 1, 0},
        {"NaN radius", BrushMode::Raise, 0, 0, nan, 1, 0},
        {"NaN strength raise", BrushMode::Raise, 0, 0, 4, nan, 0},
        {"NaN strength smooth", BrushMode::Smooth, 0, 0, 4, nan, 0},
        {"NaN target", BrushMode::Flatten, 0, 0, 4, 1, nan},
        {"far centre", BrushMode::Raise, 1e300, -1e300, 4, 1, 0},
        {"infinite centre", BrushMode::Raise, inf, inf, 4, 1, 0},
        {"negative radius", BrushMode::Raise, 0, 0, -4, 1, 0},
    };
    for (const Case &c : cases) {
        Terrain t;
        set_terrain_sample(t, 0, 0, 400);
        set_terrain_sample(t, 1, 0, 200);
        const Terrain before = t;
        StrokeStartHeights start;
        apply_terrain_brush(t, c.mode, c.x, c.y, c.radius, c.strength, c.target, start);
        EXPECT_EQ(t, before) << c.name;
        EXPECT_TRUE(start.empty()) << c.name;
    }
}

TEST(TerrainBrush, HugeRadiusIsBoundedAroundTheCentre) {
    Terrain t;
    StrokeStartHeights start;
    apply_terrain_brush(t, BrushMode::Raise, 0, 0, 1e300, 0.01, 0, start);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.size(), 1025u * 1025u);
    EXPECT_EQ(start.begin()->first, (SampleKey{-512, -512}));
    EXPECT_EQ(start.rbegin()->first, (SampleKey{512, 512}));
    EXPECT_EQ(terrain_sample(t, 0, 0), 1);
}

TEST(TerrainBrush, SmoothAtTheGridEdgeStaysOnTheGrid) {
    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    Terrain t;
    set_terrain_sample(t, last, 0, 400);
    StrokeStartHeights start;
    // the missing column beyond the last reads as the last column itself
    apply_terrain_brush(t, BrushMode::Smooth, 2.0 * last, 0, 1, 1, 0, start);
    EXPECT_EQ(terrain_sample(t, last, 0), 100);
}

// ---- Lake and river beds ----

struct Probe {
    int col, row;
    int want; // the new height in cm, or -1 for a sample left out of the list
};

void expect_probes(const std::vector<TerrainChange> &list, const std::vector<Probe> &probes,
                   const char *name) {
    auto m = by_sample(list);
    for (const Probe &p : probes) {
        auto it = m.find({p.col, p.row});
        if (p.want < 0) {
            EXPECT_EQ(it, m.end()) << name << " lists " << p.col << "," << p.row;
        } else if (it == m.end()) {
            ADD_FAILURE() << name << " misses " << p.col << "," << p.row;
        } else {
            EXPECT_EQ(it->second.new_, p.want) << name << " at " << p.col << "," << p.row;
        }
    }
}

TEST(TerrainBeds, DigLakeFollowsTheShoreRamp) {
    Terrain t;
    fill_block(t, -2, 25, -2, 25, 1200);
    set_terrain_sample(t, 10, 12, 500); // already below any target
    const std::vector<Vec2> lake{{1, 1}, {41, 1}, {41, 41}, {1, 41}};
    std::vector<TerrainChange> dug = dig_lake_bed(t, lake, 10, 2); // ramp 6 m
    expect_probes(dug,
                  {
                      {1, 10, 985},  // 1 m inside: smoothstep(1/6) of the 2 m
                      {2, 10, 900},  // 3 m inside: half of the depth
                      {3, 10, 815},  // 5 m inside
                      {4, 10, 800},  // 7 m inside: full depth
                      {10, 10, 800}, // middle
                      {0, 10, -1},   // outside
                      {21, 10, -1},  // outside beyond the far shore
                      {10, 12, -1},  // lower land stays
                  },
                  "depth 2");
    EXPECT_EQ(dug.size(), 20u * 20u - 1);
    EXPECT_TRUE(in_scan_order(dug));
    for (const TerrainChange &c : dug)
        EXPECT_EQ(c.old, terrain_sample(t, c.col, c.row));

    // depth 0: ramp 0.5 m, the target is the level everywhere; only land above it is cut
    set_terrain_sample(t, 10, 12, 950);
    std::vector<TerrainChange> level_only = dig_lake_bed(t, lake, 10, 0);
    expect_probes(level_only, {{1, 10, 1000}, {10, 10, 1000}, {10, 12, -1}}, "depth 0");
    EXPECT_EQ(level_only.size(), 20u * 20u - 1);
    EXPECT_EQ(dig_lake_bed(t, {{1, 1}, {41, 1}}, 10, 2), std::vector<TerrainChange>{});
}

TEST(TerrainBeds, SamplesOnTheOutlineFollowTheCrossingRule) {
    Terrain t;
    fill_block(t, -2, 6, -2, 6, 1200);
    // samples on the low edges count as inside, those on the high edges as outside
    std::vector<TerrainChange> dug = dig_lake_bed(t, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 10, 2);
    std::vector<std::pair<int, int>> got, want;
    for (const TerrainChange &c : dug)
        got.push_back({c.row, c.col});
    for (int r = 0; r <= 3; ++r)
        for (int c = 0; c <= 3; ++c)
            want.push_back({r, c});
    EXPECT_EQ(got, want);
    expect_probes(dug, {{0, 2, 1000}, {1, 1, 948}}, "on the shore"); // shore at the level
}

TEST(TerrainBeds, DigRiverCutsBanksAndBottom) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        std::vector<double> levels;
        double width, depth;
        std::vector<Probe> probes;
    } cases[] = {
        {"centre on a sample row",
         {{0, 0}, {40, 0}},
         {10, 10},
         6,
         2,
         {{10, 0, 850},   // centre line: min(1.5, 2)
          {10, 1, 950},   // 2 m off: 0.5
          {10, 2, -1},    // 4 m off, beyond the band
          {-1, 0, 950}}}, // 2 m past the first point, measured to it
        {"centre between sample rows",
         {{0, 1}, {40, 1}},
         {10, 10},
         6,
         2,
         {{10, 0, 900}, {10, 1, 900}, {10, 2, -1}, {10, -1, -1}}}, // 1 m off, then the edge
        {"levels falling along the course",
         {{0, 0}, {40, 0}},
         {10, 6},
         6,
         2,
         {{10, 0, 650}, {0, 0, 850}, {20, 0, 450}}},
        {"shallow", {{0, 0}, {40, 0}}, {10, 10}, 6, 0.5, {{10, 0, 950}, {10, 1, 950}}},
        {"bend: the nearer segment wins",
         {{0, 0}, {20, 0}, {20, 20}},
         {10, 10, 6},
         6,
         2,
         {{10, 5, 650}, {5, 0, 850}}}, // (20, 10) is on the second segment half way
        {"three points and two levels", {{0, 0}, {20, 0}, {40, 0}}, {10, 10}, 6, 2, {{10, 0, -1}}},
    };
    for (const Case &c : cases) {
        Terrain t;
        fill_block(t, -5, 25, -5, 15, 1200);
        std::vector<TerrainChange> dug = dig_river_bed(t, c.points, c.width, c.levels, c.depth);
        expect_probes(dug, c.probes, c.name);
        EXPECT_TRUE(in_scan_order(dug)) << c.name;
    }
    Terrain low; // land below the bed is left alone
    fill_block(low, -5, 25, -5, 5, 100);
    EXPECT_TRUE(dig_river_bed(low, {{0, 0}, {40, 0}}, 6, {10, 10}, 2).empty());
}

TEST(TerrainBeds, FillRaisesLandBelowTheLevel) {
    Terrain t;
    set_terrain_sample(t, 10, 10, 1200); // above the level: kept
    set_terrain_sample(t, 30, 10, 500);  // below, outside the lake: kept
    set_terrain_sample(t, 5, 5, 500);    // below, inside: raised
    const std::vector<Vec2> lake{{1, 1}, {41, 1}, {41, 41}, {1, 41}};
    std::vector<TerrainChange> filled = fill_lake_bed(t, lake, 10);
    // never dug: every inside sample below 10 m is raised, absent chunks included
    expect_probes(filled, {{5, 5, 1000}, {1, 1, 1000}, {10, 10, -1}, {30, 10, -1}, {0, 5, -1}},
                  "lake");
    EXPECT_EQ(filled.size(), 20u * 20u - 1);
    EXPECT_TRUE(in_scan_order(filled));
    auto m = by_sample(filled);
    EXPECT_EQ(m.at({5, 5}).old, 500);
    EXPECT_EQ(m.at({1, 1}).old, 0);

    std::vector<TerrainChange> river = fill_river_bed(t, {{0, 0}, {40, 0}}, 6, {10, 6});
    expect_probes(river, {{10, 0, 800}, {10, 1, 800}, {10, 2, -1}, {0, 0, 1000}}, "river");
    EXPECT_TRUE(fill_river_bed(t, {{0, 0}, {20, 0}, {40, 0}}, 6, {10, 6}).empty());
    EXPECT_TRUE(fill_lake_bed(t, {{1, 1}, {41, 1}}, 10).empty());

    // dig, then fill: the bed comes back up to the level and no further
    Terrain land;
    fill_block(land, -2, 25, -2, 25, 1200);
    replay_terrain_changes(land, dig_lake_bed(land, lake, 10, 2), true);
    replay_terrain_changes(land, fill_lake_bed(land, lake, 10), true);
    EXPECT_EQ(terrain_sample(land, 10, 10), 1000);
    EXPECT_EQ(terrain_sample(land, 0, 10), 1200);
}

TEST(TerrainBeds, NanAndHugeInputsDoNoHarm) {
    Terrain t;
    fill_block(t, -2, 25, -2, 25, 1200);
    const std::vector<Vec2> lake{{1, 1}, {41, 1}, {41, 41}, {1, 41}};
    const std::vector<Vec2> course{{0, 0}, {40, 0}};
    EXPECT_TRUE(dig_lake_bed(t, lake, nan, 2).empty());
    EXPECT_TRUE(dig_lake_bed(t, lake, 10, nan).empty());
    EXPECT_TRUE(fill_lake_bed(Terrain{}, lake, nan).empty());
    EXPECT_TRUE(dig_river_bed(t, course, nan, {10, 10}, 2).empty());
    EXPECT_TRUE(dig_river_bed(t, course, 6, {nan, nan}, 2).empty());
    EXPECT_TRUE(dig_river_bed(t, course, 6, {10, 10}, nan).empty());
    EXPECT_TRUE(fill_river_bed(Terrain{}, course, nan, {10, 10}).empty());
    EXPECT_TRUE(fill_river_bed(Terrain{}, {{nan, nan}, {nan, 0}}, 6, {10, 10}).empty());

    // a lake 1e300 m long scans a bounded window of 4097 columns around its middle
    const std::vector<Vec2> vast{{-1e300, 1}, {1e300, 1}, {1e300, 41}, {-1e300, 41}};
    std::vector<TerrainChange> dug = dig_lake_bed(t, vast, 10, 0);
    EXPECT_EQ(dug.size(), 28u * 20u); // the rows of the raised block inside, cut to the level
    EXPECT_EQ(dug.back().new_, 1000);
    EXPECT_TRUE(fill_lake_bed(Terrain{}, vast, -300).empty());
    // an endless band cuts only the land above its bottom, inside the window
    std::vector<TerrainChange> band =
        dig_river_bed(t, course, std::numeric_limits<double>::infinity(), {10, 10}, 2);
    EXPECT_EQ(band.size(), 28u * 28u);
    EXPECT_EQ(band.front().new_, 800);
}

// ---- River levels ----

TEST(RiverLevels, FallFromTheHigherEndAndFloorToCentimetres) {
    struct Case {
        const char *name;
        std::vector<std::int16_t> heights; // samples under points 10 m apart
        std::vector<double> levels;
    } cases[] = {
        {"no points", {}, {}},
        {"one point", {456}, {4.56}},
        {"runs forward", {700, 800, 400, 500}, {7, 7, 4, 4}},
        {"runs backward", {300, 700, 400, 600}, {3, 4, 4, 6}},
        {"level ends run forward", {500, 600, 500}, {5, 5, 5}},
        {"4.56 stays 4.56", {456, 456}, {4.56, 4.56}},
        {"negative", {-456, -457}, {-4.56, -4.57}},
    };
    for (const Case &c : cases) {
        Terrain t;
        std::vector<Vec2> points;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            set_terrain_sample(t, 5 * static_cast<int>(i), 0, c.heights[i]);
            points.push_back({10.0 * static_cast<double>(i), 0});
        }
        EXPECT_EQ(river_levels(t, points), c.levels) << c.name;
    }

    Terrain t;
    set_terrain_sample(t, 0, 0, 456);
    set_terrain_sample(t, 1, 0, 457);
    set_terrain_sample(t, 10, 0, -1);
    // between samples: 4.567 m is floored, not rounded; -0.001 m goes down to -0.01
    std::vector<double> want{4.56, -0.01};
    EXPECT_EQ(river_levels(t, {{1.4, 0}, {18.2, 0}}), want);
    // a point off the grid reads flat land rather than giving a NaN level
    EXPECT_EQ(river_levels(t, {{nan, 0}}), std::vector<double>{0.0});
}

TEST(RiverLevels, RelevelHoldsAPointBetweenItsNeighbours) {
    const std::vector<Vec2> course{{0, 0}, {10, 0}, {20, 0}};
    struct Case {
        const char *name;
        std::vector<double> levels;
        std::size_t k;
        std::int16_t ground; // the sample under point k, in cm
        std::vector<double> want;
    } cases[] = {
        {"between its neighbours", {10, 8, 6}, 1, 950, {10, 9.5, 6}},
        {"held under the upstream level", {10, 8, 6}, 1, 1200, {10, 10, 6}},
        {"held over the downstream level", {10, 8, 6}, 1, 300, {10, 6, 6}},
        {"source end held above its neighbour", {10, 8, 6}, 0, 500, {8, 8, 6}},
        {"source end rises freely", {10, 8, 6}, 0, 2000, {20, 8, 6}},
        {"mouth end sinks freely", {10, 8, 6}, 2, 700, {10, 8, 7}},
        {"mouth end held under its neighbour", {10, 8, 6}, 2, 900, {10, 8, 8}},
        {"backward: upstream is k + 1", {6, 8, 10}, 1, 1200, {6, 10, 10}},
        {"backward: mouth at the first point", {6, 8, 10}, 0, 900, {8, 8, 10}},
        {"backward: source at the last point", {6, 8, 10}, 2, 500, {6, 8, 8}},
        {"index out of range", {10, 8, 6}, 3, 950, {10, 8, 6}},
        {"levels and points differ", {10, 8}, 1, 950, {10, 8}},
        {"no levels", {}, 0, 950, {}},
    };
    for (const Case &c : cases) {
        Terrain t;
        if (c.k < course.size())
            set_terrain_sample(t, 5 * static_cast<int>(c.k), 0, c.ground);
        EXPECT_EQ(relevel_river_point(t, course, c.levels, c.k), c.want) << c.name;
    }
    Terrain t;
    set_terrain_sample(t, 5, 0, 456); // 455.99999... cm in binary, floored to 4.56 m
    std::vector<double> want{10, 4.56, 0};
    EXPECT_EQ(relevel_river_point(t, course, {10, 8, 0}, 1), want);
    EXPECT_EQ(relevel_river_point(t, {{0, 0}, {nan, 0}, {20, 0}}, {10, 8, 6}, 1),
              (std::vector<double>{10, 8, 6}));
}

} // namespace
