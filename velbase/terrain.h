// The chunked terrain height store: 2 m sample grid, 32 x 32 samples a chunk, heights in cm.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <vector>

namespace velbase {

struct ChunkKey {
    std::int32_t x = 0;
    std::int32_t y = 0;
    auto operator<=>(const ChunkKey &) const = default;
};

inline constexpr int chunk_side = 32;
inline constexpr int chunk_samples = chunk_side * chunk_side;
// Samples row by row: local column c, row r at index r * 32 + c.
using Chunk = std::array<std::int16_t, chunk_samples>;

// Chunks exist only where some sample may be non-zero; an absent sample reads 0.
struct Terrain {
    std::map<ChunkKey, Chunk> chunks;
    bool operator==(const Terrain &) const = default;
};

// One changed sample: global column and row, heights before and after in centimetres.
struct TerrainChange {
    std::int32_t col = 0;
    std::int32_t row = 0;
    std::int16_t old = 0;
    std::int16_t new_ = 0;
    bool operator==(const TerrainChange &) const = default;
};

constexpr ChunkKey chunk_key_of(std::int32_t col, std::int32_t row) {
    return {col >> 5, row >> 5}; // arithmetic shift: floor division by 32
}
constexpr int chunk_index_of(std::int32_t col, std::int32_t row) {
    return (row & 31) * 32 + (col & 31);
}

// Stored height of a sample in centimetres, 0 where no chunk holds it.
std::int16_t terrain_sample(const Terrain &t, std::int32_t col, std::int32_t row);
// Stores a sample; a zero where no chunk exists creates none.
void set_terrain_sample(Terrain &t, std::int32_t col, std::int32_t row, std::int16_t height);
// Removes every chunk whose samples are all 0.
void prune_flat_chunks(Terrain &t);
// Height in metres at a plan point, bilinear over the four samples around (x / 2, y / 2).
double terrain_height(const Terrain &t, double x, double y);
// True when no chunk holds a non-zero sample.
bool terrain_is_flat(const Terrain &t);
// Replays a change list: `new_` heights first to last, or `old` heights last to first; then
// prunes.
void replay_terrain_changes(Terrain &t, const std::vector<TerrainChange> &changes, bool forward);

} // namespace velbase
