// Terrain store reads and writes.
#include "velbase/terrain.h"

#include <algorithm>
#include <cmath>

#include "velbase/util.h"

namespace velbase {

namespace {
bool chunk_is_flat(const Chunk &c) {
    return std::all_of(c.begin(), c.end(), [](std::int16_t s) { return s == 0; });
}
} // namespace

std::int16_t terrain_sample(const Terrain &t, std::int32_t col, std::int32_t row) {
    auto it = t.chunks.find(chunk_key_of(col, row));
    // Negative coordinates need no special case: column -1, row 0 falls in chunk (-1, 0) at index
    // 31.
    return it == t.chunks.end() ? 0 : it->second[chunk_index_of(col, row)];
}

void set_terrain_sample(Terrain &t, std::int32_t col, std::int32_t row, std::int16_t height) {
    ChunkKey key = chunk_key_of(col, row);
    auto it = t.chunks.find(key);
    if (it == t.chunks.end()) {
        if (height == 0)
            return;
        // The braces zero the whole chunk, so its other 1023 samples still read 0.
        it = t.chunks.emplace(key, Chunk{}).first;
    }
    // A zero written here can leave the chunk all zero; it stays in the map until
    // prune_flat_chunks runs.
    it->second[chunk_index_of(col, row)] = height;
}

void prune_flat_chunks(Terrain &t) {
    std::erase_if(t.chunks, [](const auto &kv) { return chunk_is_flat(kv.second); });
}

double terrain_height(const Terrain &t, double x, double y) {
    double u = x * 0.5, v = y * 0.5;
    double fu = std::floor(u), fv = std::floor(v);
    std::int32_t col = saturate_i32(fu), row = saturate_i32(fv);
    // The fractions come from the floored doubles, not from col and row, so for finite input a
    // saturated index cannot push a weight outside 0 to 1.
    double fx = u - fu, fy = v - fv;
    double h00 = 0, h10 = 0, h01 = 0, h11 = 0;
    if (!t.chunks.empty()) {
        // the neighbours of the last column or row saturate rather than wrap
        std::int32_t col1 = col == INT32_MAX ? col : col + 1;
        std::int32_t row1 = row == INT32_MAX ? row : row + 1;
        h00 = terrain_sample(t, col, row) / 100.0;
        h10 = terrain_sample(t, col1, row) / 100.0;
        h01 = terrain_sample(t, col, row1) / 100.0;
        h11 = terrain_sample(t, col1, row1) / 100.0;
    }
    // Blends along x in both rows, then along y. With x = 3, y = 0 and samples of 100 cm at column
    // 1 and 200 cm at column 2, fx is 0.5 and fy is 0, which gives 1.5 m.
    return (1 - fy) * ((1 - fx) * h00 + fx * h10) + fy * ((1 - fx) * h01 + fx * h11);
}

bool terrain_is_flat(const Terrain &t) {
    return std::all_of(t.chunks.begin(), t.chunks.end(),
                       [](const auto &kv) { return chunk_is_flat(kv.second); });
}

void replay_terrain_changes(Terrain &t, const std::vector<TerrainChange> &changes, bool forward) {
    // undo runs from last to first, so a sample named twice ends at its first old height
    if (forward) {
        for (const TerrainChange &c : changes)
            set_terrain_sample(t, c.col, c.row, c.new_);
    } else {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            set_terrain_sample(t, it->col, it->row, it->old);
    }
    // Equality compares the chunk maps, so a leftover zero chunk would make an undone edit differ
    // from untouched terrain.
    prune_flat_chunks(t);
}

} // namespace velbase
