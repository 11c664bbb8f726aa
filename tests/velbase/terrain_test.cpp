// The terrain height store: chunk addressing, sample writes, pruning and bilinear heights.
#include "velbase/terrain.h"

#include <gtest/gtest.h>

using namespace velbase;

namespace {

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
        {-0.5, 0, 0.25},  // u = -0.25: column -1 weighted 0.25, column 0 (absent) 0.75
        {-2, 0, 1.0},     // on the sample
        {-2, 1, 0.5},     // half way to the absent row below
        {-3, 0, 0.5},     // half way to column -2
        {0, 0, 0.0},
        {-1, -1, 0.25},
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
