// Terrain store reads and writes, the sculpt brush, and the lake and river beds.
#include "velbase/document/terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/util.h"

namespace velbase {

// The micro-centimetre of slack keeps a level of 4.56 m (455.999... cm in binary) at 4.56
// instead of 4.55.
double floor_to_cm(double h) {
    return std::floor(h * 100 + 1e-6) / 100;
}

bool chunk_is_flat(const Chunk &c) {
    return std::all_of(c.begin(), c.end(), [](std::int16_t s) { return s == 0; });
}

namespace {

// Scan windows are capped so that a huge radius or coordinate cannot make a dab or a bed run
// without end or grow without bound: a dab looks at no more than 1025 x 1025 samples around its
// centre (a radius of about 1 km), a bed at no more than 4097 x 4097 around the middle of its
// box (about 8 km across). Beyond that the land is left as it is.
constexpr std::int64_t brush_half_span = 512;
constexpr std::int64_t bed_half_span = 2048;

// Reads samples, remembering the last chunk: scans walk along rows, 32 samples to a chunk.
class SampleReader {
  public:
    explicit SampleReader(const Terrain &t) : t_(t) {}
    std::int16_t operator()(std::int32_t col, std::int32_t row) {
        ChunkKey key = chunk_key_of(col, row);
        if (!valid_ || key != key_) {
            auto it = t_.chunks.find(key);
            chunk_ = it == t_.chunks.end() ? nullptr : &it->second;
            key_ = key;
            valid_ = true;
        }
        return chunk_ ? (*chunk_)[chunk_index_of(col, row)] : 0;
    }

  private:
    const Terrain &t_;
    const Chunk *chunk_ = nullptr;
    ChunkKey key_;
    bool valid_ = false;
};

// Sample indices, both ends included; empty when first > last.
struct IndexRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// Indices from floor(lo / 2) to ceil(hi / 2), saturated to 32 bits (NaN gives 0).
IndexRange index_range(double lo, double hi) {
    return {saturate_i32(std::floor(lo * 0.5)), saturate_i32(std::ceil(hi * 0.5))};
}

IndexRange clip_around(IndexRange r, std::int64_t centre, std::int64_t half) {
    return {std::max(r.first, centre - half), std::min(r.last, centre + half)};
}

IndexRange clip_to_middle(IndexRange r, std::int64_t half) {
    return clip_around(r, (r.first + r.last) / 2, half);
}

// A neighbour index that stays on the 32-bit grid instead of wrapping.
std::int32_t on_grid(std::int64_t i) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        i, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A height in metres as a sample: clamped to +-300 m, rounded half away from zero. None for NaN,
// so that a NaN strength, level or target leaves the land alone instead of writing 0.
std::optional<std::int16_t> height_sample(double metres) {
    if (std::isnan(metres))
        return std::nullopt;
    return saturate_i16(round_half_away(std::clamp(metres, -300.0, 300.0) * 100));
}

double smoothstep(double k) {
    return k * k * (3 - 2 * k);
}

// ---- Bed geometry ----

double shore_distance(const std::vector<Vec2> &o, Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
        best = std::min(best, project_onto_segment(p, o[j], o[i]).dist);
    return best;
}

struct ScanBox {
    IndexRange cols, rows;
};

// The samples of the points' bounding box widened by `widen` on every side.
ScanBox bed_box(const std::vector<Vec2> &pts, double widen) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minx = inf, miny = inf, maxx = -inf, maxy = -inf;
    for (const Vec2 &p : pts) { // fmin/fmax pass over NaN coordinates
        minx = std::fmin(minx, p.x);
        miny = std::fmin(miny, p.y);
        maxx = std::fmax(maxx, p.x);
        maxy = std::fmax(maxy, p.y);
    }
    return {clip_to_middle(index_range(minx - widen, maxx + widen), bed_half_span),
            clip_to_middle(index_range(miny - widen, maxy + widen), bed_half_span)};
}

// Walks the box in scan order; `change(at, current)` gives the new sample of a listed sample.
template <class F>
std::vector<TerrainChange> scan_bed(const Terrain &t, const ScanBox &box, F change) {
    std::vector<TerrainChange> out;
    SampleReader sample(t);
    for (std::int64_t r = box.rows.first; r <= box.rows.last; ++r) {
        for (std::int64_t c = box.cols.first; c <= box.cols.last; ++c) {
            auto col = static_cast<std::int32_t>(c), row = static_cast<std::int32_t>(r);
            std::int16_t cur = sample(col, row);
            std::optional<std::int16_t> next = change(Vec2{2.0 * c, 2.0 * r}, cur);
            if (next)
                out.push_back({col, row, cur, *next});
        }
    }
    return out;
}
} // namespace

std::int16_t terrain_sample(const Terrain &t, std::int32_t col, std::int32_t row) {
    auto it = t.chunks.find(chunk_key_of(col, row));
    return it == t.chunks.end() ? 0 : it->second[chunk_index_of(col, row)];
}

void set_terrain_sample(Terrain &t, std::int32_t col, std::int32_t row, std::int16_t height) {
    ChunkKey key = chunk_key_of(col, row);
    auto it = t.chunks.find(key);
    if (it == t.chunks.end()) {
        if (height == 0)
            return;
        it = t.chunks.emplace(key, Chunk{}).first;
    }
    it->second[chunk_index_of(col, row)] = height;
}

void prune_flat_chunks(Terrain &t) {
    std::erase_if(t.chunks, [](const auto &kv) { return chunk_is_flat(kv.second); });
}

double terrain_height(const Terrain &t, double x, double y) {
    double u = x * 0.5, v = y * 0.5;
    double fu = std::floor(u), fv = std::floor(v);
    std::int32_t col = saturate_i32(fu), row = saturate_i32(fv);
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
    prune_flat_chunks(t);
}

std::vector<ChunkKey> terrain_chunk_keys(const Terrain &t) {
    std::vector<ChunkKey> keys;
    for (const auto &[key, chunk] : t.chunks)
        if (!chunk_is_flat(chunk))
            keys.push_back(key);
    return keys;
}

std::pair<double, double> terrain_height_range(const Terrain &t) {
    std::int16_t lo = 0, hi = 0;
    for (const auto &kv : t.chunks) {
        auto [mn, mx] = std::minmax_element(kv.second.begin(), kv.second.end());
        lo = std::min(lo, *mn);
        hi = std::max(hi, *mx);
    }
    return {lo / 100.0, hi / 100.0};
}

std::optional<double> mean_terrain_height(const Terrain &t, const std::vector<Vec2> &points) {
    std::optional<std::vector<Vec2>> ring = geom::clean_polygon(points);
    if (!ring)
        return std::nullopt;
    double sx = 0, sy = 0, sum = 0;
    for (const Vec2 &p : *ring) {
        sx += p.x;
        sy += p.y;
        sum += terrain_height(t, p.x, p.y);
    }
    // the plain mean of the vertices, not the area centroid, weighted like one more vertex
    double n = static_cast<double>(ring->size());
    sum += terrain_height(t, sx / n, sy / n);
    return sum / (n + 1);
}

const char *brush_undo_label(BrushMode mode) {
    switch (mode) {
    case BrushMode::Raise:
        return "Raise terrain";
    case BrushMode::Lower:
        return "Lower terrain";
    case BrushMode::Smooth:
        return "Smooth terrain";
    case BrushMode::Flatten:
        return "Flatten terrain";
    }
    return "Raise terrain"; // not reached: the four modes are all there are
}

void apply_terrain_brush(Terrain &t, BrushMode mode, double x, double y, double radius,
                         double strength, double target, StrokeStartHeights &start) {
    IndexRange cols = clip_around(index_range(x - radius, x + radius),
                                  saturate_i32(std::floor(x * 0.5)), brush_half_span);
    IndexRange rows = clip_around(index_range(y - radius, y + radius),
                                  saturate_i32(std::floor(y * 0.5)), brush_half_span);
    if (cols.first > cols.last || rows.first > rows.last)
        return;

    struct Dabbed {
        std::int32_t col, row;
        double height;
    };
    // every new height comes from the grid as it was before this dab: collect, then write
    std::vector<Dabbed> dabbed;
    SampleReader sample(t);
    for (std::int64_t r = rows.first; r <= rows.last; ++r) {
        for (std::int64_t c = cols.first; c <= cols.last; ++c) {
            double dx = 2.0 * c - x, dy = 2.0 * r - y;
            double d = std::sqrt(dx * dx + dy * dy);
            if (!(d < radius))
                continue;
            auto col = static_cast<std::int32_t>(c), row = static_cast<std::int32_t>(r);
            double h = sample(col, row) / 100.0;
            double w = smoothstep(std::clamp(1 - d / radius, 0.0, 1.0));
            double next = h;
            switch (mode) {
            case BrushMode::Raise:
                next = h + w * strength;
                break;
            case BrushMode::Lower:
                next = h - w * strength;
                break;
            case BrushMode::Smooth: {
                int sum = sample(on_grid(c - 1), row) + sample(on_grid(c + 1), row) +
                          sample(col, on_grid(r - 1)) + sample(col, on_grid(r + 1));
                next = h + std::clamp(w * strength, 0.0, 1.0) * (sum / 400.0 - h);
                break;
            }
            case BrushMode::Flatten:
                next = h + std::clamp(w * strength, 0.0, 1.0) * (target - h);
                break;
            }
            dabbed.push_back({col, row, next});
        }
    }

    for (const Dabbed &s : dabbed) {
        std::optional<std::int16_t> c = height_sample(s.height);
        std::int16_t cur = terrain_sample(t, s.col, s.row);
        if (!c || *c == cur)
            continue;
        start.try_emplace(SampleKey{s.col, s.row}, cur); // keeps the height before the stroke
        set_terrain_sample(t, s.col, s.row, *c);
    }
}

std::vector<TerrainChange> terrain_stroke_changes(const Terrain &t,
                                                  const StrokeStartHeights &start) {
    std::vector<TerrainChange> changes;
    for (const auto &[key, old] : start) {
        std::int16_t now = terrain_sample(t, key.col, key.row);
        if (now != old)
            changes.push_back({key.col, key.row, old, now});
    }
    return changes;
}

std::vector<TerrainChange> close_terrain_stroke(Terrain &t, const StrokeStartHeights &start) {
    std::vector<TerrainChange> changes = terrain_stroke_changes(t, start);
    // a stroke that ends where it began records nothing, so its flat chunks go here
    prune_flat_chunks(t);
    return changes;
}

void cancel_terrain_stroke(Terrain &t, const StrokeStartHeights &start) {
    for (const auto &[key, old] : start)
        set_terrain_sample(t, key.col, key.row, old);
    prune_flat_chunks(t);
}

// A later segment wins only when strictly nearer.
RiverSpot river_spot(const std::vector<Vec2> &pts, const std::vector<double> &levels, Vec2 p) {
    SegmentProjection best = project_onto_segment(p, pts[0], pts[1]);
    std::size_t seg = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        SegmentProjection q = project_onto_segment(p, pts[i], pts[i + 1]);
        if (q.dist < best.dist) {
            best = q;
            seg = i;
        }
    }
    return {best.dist, levels[seg] + best.t * (levels[seg + 1] - levels[seg])};
}

std::vector<TerrainChange> dig_lake_bed(const Terrain &t, const std::vector<Vec2> &outline,
                                        double level, double depth) {
    if (outline.size() < 3 || std::isnan(depth))
        return {};
    double ramp = std::max(3 * depth, 0.5);
    return scan_bed(t, bed_box(outline, 0),
                    [&](Vec2 p, std::int16_t cur) -> std::optional<std::int16_t> {
                        if (!inside_even_odd(outline, p))
                            return std::nullopt;
                        double s = std::clamp(shore_distance(outline, p) / ramp, 0.0, 1.0);
                        auto target = height_sample(level - smoothstep(s) * depth);
                        if (target && *target < cur) // a bed never raises land
                            return target;
                        return std::nullopt;
                    });
}

std::vector<TerrainChange> dig_river_bed(const Terrain &t, const std::vector<Vec2> &points,
                                         double width, const std::vector<double> &levels,
                                         double depth) {
    if (points.size() < 2 || levels.size() != points.size() || std::isnan(depth))
        return {};
    double half = width / 2;
    return scan_bed(
        t, bed_box(points, half), [&](Vec2 p, std::int16_t cur) -> std::optional<std::int16_t> {
            RiverSpot spot = river_spot(points, levels, p);
            if (!(spot.dist < half))
                return std::nullopt;
            // banks falling 1 in 2 from the band's edge to a flat bottom
            auto target = height_sample(spot.level - std::min((half - spot.dist) * 0.5, depth));
            if (target && *target < cur)
                return target;
            return std::nullopt;
        });
}

std::vector<TerrainChange> fill_lake_bed(const Terrain &t, const std::vector<Vec2> &outline,
                                         double level) {
    std::optional<std::int16_t> target = height_sample(level);
    if (outline.size() < 3 || !target)
        return {};
    return scan_bed(t, bed_box(outline, 0),
                    [&](Vec2 p, std::int16_t cur) -> std::optional<std::int16_t> {
                        if (cur < *target && inside_even_odd(outline, p))
                            return target;
                        return std::nullopt;
                    });
}

std::vector<TerrainChange> fill_river_bed(const Terrain &t, const std::vector<Vec2> &points,
                                          double width, const std::vector<double> &levels) {
    if (points.size() < 2 || levels.size() != points.size())
        return {};
    double half = width / 2;
    return scan_bed(t, bed_box(points, half),
                    [&](Vec2 p, std::int16_t cur) -> std::optional<std::int16_t> {
                        RiverSpot spot = river_spot(points, levels, p);
                        if (!(spot.dist < half))
                            return std::nullopt;
                        auto target = height_sample(spot.level);
                        if (target && cur < *target)
                            return target;
                        return std::nullopt;
                    });
}

std::vector<double> river_levels(const Terrain &t, const std::vector<Vec2> &points) {
    std::vector<double> h;
    h.reserve(points.size());
    for (const Vec2 &p : points)
        h.push_back(terrain_height(t, p.x, p.y));
    return river_levels(std::move(h));
}

std::vector<double> river_levels(std::vector<double> h) {
    for (double &v : h)
        if (std::isnan(v)) // a point off the grid (NaN, infinite) reads flat
            v = 0;
    // the river runs from its higher end: walk from there so the levels never rise downstream
    bool backward = h.size() >= 2 && h.back() > h.front();
    if (backward)
        std::reverse(h.begin(), h.end());
    for (std::size_t i = 1; i < h.size(); ++i)
        h[i] = std::min(h[i], h[i - 1]);
    if (backward)
        std::reverse(h.begin(), h.end());
    for (double &v : h)
        v = floor_to_cm(v);
    return h;
}

std::vector<double> relevel_river_point(const Terrain &t, const std::vector<Vec2> &points,
                                        const std::vector<double> &levels, std::size_t k) {
    if (points.size() != levels.size() || k >= points.size())
        return levels;
    return relevel_river_point(levels, k, terrain_height(t, points[k].x, points[k].y));
}

std::vector<double> relevel_river_point(const std::vector<double> &levels, std::size_t k,
                                        double g) {
    std::vector<double> out = levels;
    std::size_t n = levels.size();
    if (n < 2 || k >= n || std::isnan(g)) // a point nowhere on the grid keeps its level
        return out;
    constexpr double top = std::numeric_limits<double>::max();
    constexpr double bottom = std::numeric_limits<double>::lowest();
    // a missing (or NaN) neighbour leaves its side unbounded
    auto bound = [&](bool present, std::size_t i, double unbounded) {
        return present && !std::isnan(levels[i]) ? levels[i] : unbounded;
    };
    bool forward = levels.front() >= levels.back();
    bool has_prev = k > 0, has_next = k + 1 < n;
    double upper = forward ? bound(has_prev, k - 1, top) : bound(has_next, k + 1, top);
    double lower = forward ? bound(has_next, k + 1, bottom) : bound(has_prev, k - 1, bottom);
    out[k] = std::clamp(floor_to_cm(g), std::min(upper, lower), std::max(upper, lower));
    return out;
}

} // namespace velbase
