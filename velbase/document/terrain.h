// The chunked terrain height store (2 m sample grid, 32 x 32 samples a chunk, heights in cm),
// its sculpt brush and the lake and river beds cut into it.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/geometry/plane.h"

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
// A height in metres floored to whole centimetres, as water levels are kept.
double floor_to_cm(double h);
// True when every sample of the chunk is 0.
bool chunk_is_flat(const Chunk &c);
// Removes every chunk whose samples are all 0.
void prune_flat_chunks(Terrain &t);
// Height in metres at a plan point, bilinear over the four samples around (x / 2, y / 2).
double terrain_height(const Terrain &t, double x, double y);
// True when no chunk holds a non-zero sample.
bool terrain_is_flat(const Terrain &t);
// Replays a change list: `new_` heights first to last, or `old` heights last to first; then
// prunes.
void replay_terrain_changes(Terrain &t, const std::vector<TerrainChange> &changes, bool forward);

// Keys, in map order, of the chunks that hold a non-zero sample.
std::vector<ChunkKey> terrain_chunk_keys(const Terrain &t);
// (lowest, highest) sample in metres; both start from 0, so lowest <= 0 <= highest.
std::pair<double, double> terrain_height_range(const Terrain &t);
// Mean height over the cleaned outline's vertices and their plain centre, each weighted alike;
// none when the outline cleans away.
std::optional<double> mean_terrain_height(const Terrain &t, const std::vector<Vec2> &points);

// ---- Sculpt brush ----

enum class BrushMode : std::uint8_t { Raise, Lower, Smooth, Flatten };

// The undo label of a stroke: "Raise terrain", "Lower terrain", ...
const char *brush_undo_label(BrushMode mode);

// A global sample, ordered by column first, then row.
struct SampleKey {
    std::int32_t col = 0;
    std::int32_t row = 0;
    auto operator<=>(const SampleKey &) const = default;
};

// The height (cm) each sample had before the running stroke first changed it.
using StrokeStartHeights = std::map<SampleKey, std::int16_t>;

// One dab. `strength` is metres for Raise and Lower, a blend factor for Smooth and Flatten;
// `target` is the flatten height in metres. Records first-touched samples in `start`; never
// prunes. A huge radius reaches only a window of samples around the centre.
void apply_terrain_brush(Terrain &t, BrushMode mode, double x, double y, double radius,
                         double strength, double target, StrokeStartHeights &start);
// One change per recorded sample whose height differs from its start, in key order.
std::vector<TerrainChange> terrain_stroke_changes(const Terrain &t,
                                                  const StrokeStartHeights &start);
// Ends a stroke: one change per recorded sample in key order, those back at their start height
// dropped (an empty list means no undo step); prunes the chunks the stroke left flat.
std::vector<TerrainChange> close_terrain_stroke(Terrain &t, const StrokeStartHeights &start);
// Abandons a stroke: writes every recorded height back, then prunes.
void cancel_terrain_stroke(Terrain &t, const StrokeStartHeights &start);

// ---- Lake and river beds ----
// Each returns the changes in scan order (rows ascending, columns ascending), one per sample,
// computed against the current store without changing it. A huge box is scanned only in a
// window around its middle.

// Lowers the samples inside the outline (even-odd) to the level, falling along a smoothstep
// to the full depth at max(3 * depth, 0.5) m from the shore.
std::vector<TerrainChange> dig_lake_bed(const Terrain &t, const std::vector<Vec2> &outline,
                                        double level, double depth);
// Lowers the samples within half the width of the centre line to the interpolated level minus
// min((width / 2 - distance) / 2, depth).
std::vector<TerrainChange> dig_river_bed(const Terrain &t, const std::vector<Vec2> &points,
                                         double width, const std::vector<double> &levels,
                                         double depth);
// Raises the samples inside the outline that lie below the level up to it.
std::vector<TerrainChange> fill_lake_bed(const Terrain &t, const std::vector<Vec2> &outline,
                                         double level);
// Raises the samples of the river's band that lie below its interpolated level up to it.
std::vector<TerrainChange> fill_river_bed(const Terrain &t, const std::vector<Vec2> &points,
                                          double width, const std::vector<double> &levels);
// The distance of p from a river's centre line and the level interpolated at the nearest point
// of it. Needs at least 2 points and one level per point.
struct RiverSpot {
    double dist = 0;
    double level = 0;
};
RiverSpot river_spot(const std::vector<Vec2> &points, const std::vector<double> &levels, Vec2 p);
// One level per point from the terrain, non-increasing from the higher end, floored to cm.
std::vector<double> river_levels(const Terrain &t, const std::vector<Vec2> &points);
// The same from the land's height at each point.
std::vector<double> river_levels(std::vector<double> heights);
// The levels with point `k` given the terrain's level at its place, held between its upstream
// and downstream neighbours.
std::vector<double> relevel_river_point(const Terrain &t, const std::vector<Vec2> &points,
                                        const std::vector<double> &levels, std::size_t k);
// The same for land `ground` metres high at the point's place.
std::vector<double> relevel_river_point(const std::vector<double> &levels, std::size_t k,
                                        double ground);

} // namespace velbase
