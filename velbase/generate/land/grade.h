// The land graded to the roads and building plots: each road's base line along the terrain,
// the index that answers graded ground and road-surface heights, the per-chunk height grids
// the scene build samples once, and the reach test of one road segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase::geom {

// [SECTION] Grading

// The base line of one road: five parallel lists, one entry per sample (flags: none for the
// last sample).
struct RoadSamples {
    std::vector<Vec2> points;
    std::vector<double> stations;
    std::vector<double> elevations;
    std::vector<std::uint8_t> ground_flags;
    std::vector<std::uint64_t> segment_indices;
    bool operator==(const RoadSamples &) const = default;
};

// One stretch between two consecutive samples.
struct GradeSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double start_elevation = 0;
    double end_elevation = 0;
    double half_width = 0;
    std::uint64_t road_index = 0; // position in the document's road list
    bool operator==(const GradeSegment &) const = default;
};

// A building plot held level.
struct LevelArea {
    std::vector<Vec2> outline;
    double level = 0;
    bool operator==(const LevelArea &) const = default;
};

// A 16 m cell of the grading index.
struct GradeCell {
    std::int32_t i = 0;
    std::int32_t j = 0;
    bool operator==(const GradeCell &) const = default;
};
struct GradeCellHash {
    std::size_t operator()(GradeCell c) const {
        std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.i)) << 32) |
                          static_cast<std::uint32_t>(c.j);
        return std::hash<std::uint64_t>{}(k * 0x9E3779B97F4A7C15ull);
    }
};

// The positions first to last, both included.
struct GradeRun {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
using GradeCellMap = std::unordered_map<GradeCell, std::vector<GradeRun>, GradeCellHash>;

// Positions (ascending, in runs: the stretches of a road follow each other and share their
// cells) into one of the index's lists, per cell. Level 0 has the 16 m cells;
// an item whose reach would cover too many of them goes to the first coarser level (cells 16
// times as wide each level) where it does not, so that a very long stretch stays cheap. What
// fits no level is kept in `set_aside`, which every query looks at.
struct GradeCells {
    std::vector<GradeCellMap> levels;
    std::vector<std::uint32_t> set_aside;
};

// What the grading needs for point queries; refers to the document's terrain, which must
// outlive it.
struct GradingIndex {
    std::vector<GradeSegment> ground_segments;
    std::vector<GradeSegment> off_ground_segments;
    std::vector<RoadSamples> road_samples;
    std::vector<LevelArea> level_areas;
    const Terrain *terrain = nullptr;
    GradeCells ground_cells;
    GradeCells off_ground_cells;
    GradeCells area_cells;
};

RoadSamples sample_road_elevations(const Terrain &terrain, const Polyline &road);
std::vector<LevelArea> building_level_areas(const std::vector<Building> &buildings,
                                            const Terrain &terrain);
// The roads are sampled on up to `threads` threads.
GradingIndex build_grading_index(const MapDoc &doc, unsigned threads = 1);
double graded_ground_height(const GradingIndex &index, double x, double y);
// The base line of a bridge or tunnel stretch within reach, else the graded ground.
double road_surface_height_at(const GradingIndex &index, double x, double y);

// A road segment within reach of a picked point.
struct RoadSegmentHit {
    double level_offset = 0;
    Vec2 foot;
    std::uint64_t road_id = 0;
    std::size_t segment = 0;
    double distance = 0;
    bool operator==(const RoadSegmentHit &) const = default;
};
std::optional<RoadSegmentHit> road_segment_distance(const Polyline &road, std::size_t segment,
                                                    Vec2 point,
                                                    const std::function<bool(double)> &level_ok,
                                                    double tolerance);

// [SECTION] Surface grids

inline constexpr int grid_side = 33;
inline constexpr int grid_values = grid_side * grid_side;
// Heights of one 64 m chunk every 2 m: column l, row k at k * 33 + l; row and column 32 lie on
// the next chunks' first ones.
using Grid = std::array<float, grid_values>;

struct ChunkKeyHash {
    std::size_t operator()(ChunkKey c) const { return GradeCellHash{}(GradeCell{c.x, c.y}); }
};
using ChunkGrids = std::unordered_map<ChunkKey, Grid, ChunkKeyHash>;

struct TerrainSurface {
    GradingIndex index;
    ChunkGrids ground;
    std::optional<ChunkGrids> road; // only when some stretch is off the ground
};

// None when no chunk holds a non-zero sample. The chunks' grids are sampled on up to `threads`
// threads.
std::optional<TerrainSurface> terrain_surface(const MapDoc &doc, unsigned threads = 1);
ChunkGrids terrain_height_grids(const Terrain &terrain);
// The height on the grid facet under the point; 0 where no grid covers its chunk.
double sample_graded_grid(const ChunkGrids &grids, double x, double y);
// The same, keeping the chunk it found last: the samples around one point mostly fall in one.
class GridSampler {
  public:
    explicit GridSampler(const ChunkGrids &grids) : grids_(grids) {}
    double at(double x, double y);

  private:
    const ChunkGrids &grids_;
    ChunkKey key_{};
    const Grid *grid_ = nullptr; // of `key_`; none where no grid covers it
    bool looked_ = false;
};

} // namespace velbase::geom
