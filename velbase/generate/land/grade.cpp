// The grading of the land to roads and plots, and the per-chunk grids sampled from it.
//
// [SECTION] Road base lines
// [SECTION] Grading index
// [SECTION] Queries
// [SECTION] Road pick
// [SECTION] Surface grids
#include "velbase/generate/land/grade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "velbase/document/terrain.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/threads.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr double kSampleSpacing = 0.25; // samples per metre: at most 4 m apart
// A segment longer than 16 km gets its samples further apart, so that one absurdly long road
// costs a bounded number of samples.
constexpr double kMaxSamplesPerSegment = 4096;
constexpr double kMaxGrade = 0.1; // the base line climbs at most 10 %
constexpr int kSmoothRadius = 2;  // samples each side in one smoothing pass
constexpr int kSmoothPasses = 2;
constexpr double kShoulder = 1.0;       // level ground beside a road or plot
constexpr double kSideSlope = 0.5;      // then 1 in 2
constexpr double kGroundReach = 41.0;   // how far beyond the half width the grading reaches
constexpr double kOffGroundReach = 3.0; // bridge and tunnel base lines reach this far
constexpr double kCell = 16.0;
constexpr double kZeroLength2 = 1e-12;
constexpr double kLeastSpan = 1e-9; // a station span never divides by less
// An item listed in more cells than this, or whose own extent (without its reach) spans more
// than the second figure, goes to a coarser level: a stretch of a road up to about 29 m wide
// stays in the 16 m cells, and one absurdly long road costs few cells.
constexpr double kMaxCellsPerItem = 100;
constexpr double kMaxCoreCellsPerItem = 16;
// A street grid's cell holds a run or two of every road that passes it.
constexpr std::size_t kFirstCellCapacity = 4;
constexpr double kChunkSize = 64.0;
constexpr double kGridStep = 2.0;

bool on_ground(const Level &l) {
    return std::holds_alternative<level::Ground>(l);
}

double half_width(const Profile &p) {
    double sum = 0;
    for (const Strip &s : p.strips)
        sum += s.width;
    return sum * 0.5;
}

constexpr int kCellLevels = 8;      // 16 m up to 16 * 16^7 m cells
constexpr double kLevelFactor = 16; // each level's cells are this many times wider

std::int32_t cell_of(double v, double size) {
    return saturate_i32(std::floor(v / size));
}

double level_cell_size(std::size_t level) {
    return kCell * std::pow(kLevelFactor, static_cast<double>(level));
}

// As a double: the saturated extremes multiply past 64 bits.
double cells_in_box(double x0, double y0, double x1, double y1, double size) {
    std::int64_t i0 = cell_of(x0, size), i1 = cell_of(x1, size);
    std::int64_t j0 = cell_of(y0, size), j1 = cell_of(y1, size);
    return i1 < i0 || j1 < j0 ? 0
                              : static_cast<double>(i1 - i0 + 1) * static_cast<double>(j1 - j0 + 1);
}

// Lists positions, ascending, in every cell of each item's box widened by its reach, at the
// finest level where that takes few enough cells. A cell's run stays open while the items that
// follow one another keep listing it, so that the next stretch of a road, whose box mostly
// overlaps the last one, touches only the cells it enters or leaves.
class CellLister {
  public:
    explicit CellLister(GradeCells &cells) : cells_(cells) {}
    ~CellLister() { close_all(); }
    CellLister(const CellLister &) = delete;
    CellLister &operator=(const CellLister &) = delete;

    void add(std::uint32_t pos, double x0, double y0, double x1, double y1, double reach) {
        if (open_ && pos != last_ + 1)
            close_all();
        double wx0 = x0 - reach, wy0 = y0 - reach, wx1 = x1 + reach, wy1 = y1 + reach;
        for (std::size_t level = 0; level < kCellLevels; ++level) {
            double size = level_cell_size(level);
            double count = cells_in_box(wx0, wy0, wx1, wy1, size);
            if (count == 0) {
                close_all(); // listed nowhere
                return;
            }
            if (cells_in_box(x0, y0, x1, y1, size) > kMaxCoreCellsPerItem ||
                count > kMaxCellsPerItem)
                continue;
            if (cells_.levels.size() <= level)
                cells_.levels.resize(level + 1);
            move_to(pos, level, cell_of(wx0, size), cell_of(wx1, size), cell_of(wy0, size),
                    cell_of(wy1, size));
            return;
        }
        close_all();
        cells_.set_aside.push_back(pos);
    }

  private:
    struct Open {
        std::vector<GradeRun> *list;
        std::uint32_t first;
    };

    bool in_box(std::int64_t i, std::int64_t j) const {
        return i >= i0_ && i <= i1_ && j >= j0_ && j <= j1_;
    }
    Open &open_at(std::int64_t i, std::int64_t j) {
        return runs_[static_cast<std::size_t>((i - i0_) * (j1_ - j0_ + 1) + (j - j0_))];
    }

    void move_to(std::uint32_t pos, std::size_t level, std::int32_t i0, std::int32_t i1,
                 std::int32_t j0, std::int32_t j1) {
        bool same_level = open_ && level_ == level;
        if (same_level && i0 == i0_ && i1 == i1_ && j0 == j0_ && j1 == j1_) {
            last_ = pos;
            return;
        }
        std::vector<Open> next;
        next.reserve(
            static_cast<std::size_t>((std::int64_t{i1} - i0 + 1) * (std::int64_t{j1} - j0 + 1)));
        for (std::int64_t i = i0; i <= i1; ++i)
            for (std::int64_t j = j0; j <= j1; ++j) {
                if (same_level && in_box(i, j)) {
                    next.push_back(open_at(i, j));
                    continue;
                }
                std::vector<GradeRun> &list = cells_.levels[level][{static_cast<std::int32_t>(i),
                                                                    static_cast<std::int32_t>(j)}];
                if (list.capacity() == 0)
                    list.reserve(kFirstCellCapacity);
                next.push_back({&list, pos});
            }
        if (open_) {
            for (std::int64_t i = i0_; i <= i1_; ++i)
                for (std::int64_t j = j0_; j <= j1_; ++j)
                    if (!same_level || i < i0 || i > i1 || j < j0 || j > j1) {
                        const Open &o = open_at(i, j);
                        o.list->push_back({o.first, last_});
                    }
        }
        runs_ = std::move(next);
        open_ = true;
        level_ = level;
        i0_ = i0, i1_ = i1, j0_ = j0, j1_ = j1;
        last_ = pos;
    }

    void close_all() {
        if (!open_)
            return;
        for (const Open &o : runs_)
            o.list->push_back({o.first, last_});
        runs_.clear();
        open_ = false;
    }

    GradeCells &cells_;
    bool open_ = false;
    std::size_t level_ = 0;
    std::int64_t i0_ = 0, i1_ = -1, j0_ = 0, j1_ = -1;
    std::uint32_t last_ = 0;
    std::vector<Open> runs_; // row by row over j
};

void list_segments(GradeCells &cells, const std::vector<GradeSegment> &segs, double reach) {
    // most stretches are short and share their cells with their neighbours
    cells.levels.resize(1);
    cells.levels[0].reserve(segs.size() * 2);
    CellLister lister(cells);
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const GradeSegment &s = segs[k];
        double r = s.half_width + reach;
        lister.add(static_cast<std::uint32_t>(k), std::min(s.x0, s.x1), std::min(s.y0, s.y1),
                   std::max(s.x0, s.x1), std::max(s.y0, s.y1), r);
    }
}

// Calls f with every position listed for the point's cells and set aside, ascending.
template <class F> void for_each_near(const GradeCells &cells, double x, double y, F &&f) {
    const std::vector<GradeRun> *lists[kCellLevels];
    std::size_t n = 0;
    for (std::size_t level = 0; level < cells.levels.size(); ++level) {
        double size = level_cell_size(level);
        auto it = cells.levels[level].find({cell_of(x, size), cell_of(y, size)});
        if (it != cells.levels[level].end())
            lists[n++] = &it->second;
    }
    if (cells.set_aside.empty()) {
        if (n == 0)
            return;
        if (n == 1) {
            for (GradeRun run : *lists[0])
                for (std::uint32_t pos = run.first;; ++pos) {
                    f(pos);
                    if (pos == run.last)
                        break;
                }
            return;
        }
    }
    std::vector<std::uint32_t> all = cells.set_aside;
    for (std::size_t k = 0; k < n; ++k)
        for (GradeRun run : *lists[k])
            for (std::uint32_t pos = run.first;; ++pos) {
                all.push_back(pos);
                if (pos == run.last)
                    break;
            }
    if (n > 0)
        std::sort(all.begin(), all.end()); // an item sits in one level only: no duplicates
    for (std::uint32_t pos : all)
        f(pos);
}

struct Foot {
    double u = 0;
    double w = 0;
};

Foot foot_on(const GradeSegment &s, double x, double y) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double len2 = dx * dx + dy * dy;
    double u =
        len2 < kZeroLength2 ? 0 : std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len2, 0.0, 1.0);
    double fx = x - (s.x0 + u * dx), fy = y - (s.y0 + u * dy);
    // hypot's care for overflow would cost a fifth of the grid sampling
    return {u, std::sqrt(fx * fx + fy * fy)};
}

// Distance from the point to the area's outline, 0 inside it.
double distance_to_area(const LevelArea &a, Vec2 p) {
    if (inside_even_odd(a.outline, p))
        return 0;
    if (a.outline.size() == 1)
        return std::hypot(p.x - a.outline[0].x, p.y - a.outline[0].y);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < a.outline.size(); ++i)
        best = std::min(
            best,
            project_onto_segment(p, a.outline[i], a.outline[(i + 1) % a.outline.size()]).dist);
    return best;
}

} // namespace

// [SECTION] Road base lines

RoadSamples sample_road_elevations(const Terrain &terrain, const Polyline &road) {
    RoadSamples out;
    std::size_t n_points = road.points.size();
    std::size_t segs = n_points < 2 ? 0 : segment_count(road);
    if (segs == 0)
        return out;
    double station = 0;
    std::uint8_t last_flag = 1;
    for (std::size_t s = 0; s < segs; ++s) {
        Vec2 p = road.points[s], q = road.points[(s + 1) % n_points];
        double d = std::hypot(q.x - p.x, q.y - p.y);
        double want = std::ceil(d * kSampleSpacing);
        auto n = static_cast<std::size_t>(
            std::clamp(std::isnan(want) ? 1.0 : want, 1.0, kMaxSamplesPerSegment));
        last_flag = on_ground(effective_profile(road, s).level) ? 1 : 0;
        for (std::size_t j = 0; j < n; ++j) {
            double f = static_cast<double>(j) / static_cast<double>(n);
            out.points.push_back({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)});
            out.stations.push_back(station + f * d);
            out.ground_flags.push_back(last_flag);
            out.segment_indices.push_back(s);
        }
        station += d;
    }
    out.points.push_back(road.closed && n_points > 2 ? road.points.front() : road.points.back());
    out.stations.push_back(station);
    out.segment_indices.push_back(segs - 1);

    std::size_t n = out.points.size();
    std::vector<double> &h = out.elevations;
    h.reserve(n);
    for (const Vec2 &p : out.points) {
        double t = terrain_height(terrain, p.x, p.y);
        h.push_back(std::isfinite(t) ? t : 0.0);
    }
    auto grounded = [&](std::size_t k) {
        return (k < out.ground_flags.size() ? out.ground_flags[k] : last_flag) == 1;
    };

    // bridges and tunnels take their line from the ground around them, not the land beneath
    const std::vector<double> terrain_h = h;
    for (std::size_t l = 0; l < n;) {
        if (grounded(l)) {
            ++l;
            continue;
        }
        std::size_t e = l;
        while (e < n && !grounded(e))
            ++e;
        if (l > 0 && e < n) {
            double span = std::max(out.stations[e] - out.stations[l - 1], kLeastSpan);
            for (std::size_t k = l; k < e; ++k)
                h[k] = terrain_h[l - 1] + (out.stations[k] - out.stations[l - 1]) / span *
                                              (terrain_h[e] - terrain_h[l - 1]);
        } else if (e < n) {
            std::fill(h.begin() + l, h.begin() + e, terrain_h[e]);
        } else if (l > 0) {
            std::fill(h.begin() + l, h.end(), terrain_h[l - 1]);
        } else {
            double sum = 0;
            for (double v : terrain_h)
                sum += v;
            std::fill(h.begin(), h.end(), sum / static_cast<double>(n));
        }
        l = e;
    }

    for (int pass = 0; pass < kSmoothPasses; ++pass) {
        const std::vector<double> prev = h;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t a = k >= kSmoothRadius ? k - kSmoothRadius : 0;
            std::size_t b = std::min(n - 1, k + kSmoothRadius);
            double sum = 0;
            for (std::size_t i = a; i <= b; ++i)
                sum += prev[i];
            h[k] = sum / static_cast<double>(b - a + 1);
        }
    }

    auto step = [&](std::size_t k) {
        return std::hypot(out.points[k].x - out.points[k - 1].x,
                          out.points[k].y - out.points[k - 1].y);
    };
    for (std::size_t k = 1; k < n; ++k) {
        double dk = kMaxGrade * step(k);
        h[k] = std::clamp(h[k], h[k - 1] - dk, h[k - 1] + dk);
    }
    for (std::size_t k = n - 1; k >= 1; --k) {
        double dk = kMaxGrade * step(k);
        h[k - 1] = std::clamp(h[k - 1], h[k] - dk, h[k] + dk);
    }
    return out;
}

// [SECTION] Grading index

std::vector<LevelArea> building_level_areas(const std::vector<Building> &buildings,
                                            const Terrain &terrain) {
    std::vector<LevelArea> out;
    for (const Building &b : buildings) {
        std::optional<Contour> outline = clean_polygon(b.points);
        std::optional<double> level = mean_terrain_height(terrain, b.points);
        if (outline && level)
            out.push_back({std::move(*outline), *level});
    }
    return out;
}

GradingIndex build_grading_index(const MapDoc &doc, unsigned threads) {
    GradingIndex index;
    index.terrain = &doc.terrain;
    std::vector<RoadSamples> sampled(doc.polylines.size());
    parallel_for(threads, sampled.size(), [&](std::size_t r) {
        sampled[r] = sample_road_elevations(doc.terrain, doc.polylines[r]);
    });
    for (std::size_t r = 0; r < doc.polylines.size(); ++r) {
        const Polyline &road = doc.polylines[r];
        RoadSamples &samples = sampled[r];
        for (std::size_t k = 0; k + 1 < samples.points.size(); ++k) {
            GradeSegment s{samples.points[k].x,
                           samples.points[k].y,
                           samples.points[k + 1].x,
                           samples.points[k + 1].y,
                           samples.elevations[k],
                           samples.elevations[k + 1],
                           half_width(effective_profile(road, samples.segment_indices[k])),
                           r};
            (samples.ground_flags[k] == 1 ? index.ground_segments : index.off_ground_segments)
                .push_back(s);
        }
        index.road_samples.push_back(std::move(samples));
    }
    index.level_areas = building_level_areas(doc.buildings, doc.terrain);
    list_segments(index.ground_cells, index.ground_segments, kGroundReach);
    list_segments(index.off_ground_cells, index.off_ground_segments, kOffGroundReach);
    {
        CellLister lister(index.area_cells);
        for (std::size_t k = 0; k < index.level_areas.size(); ++k) {
            const std::vector<Vec2> &o = index.level_areas[k].outline;
            if (o.empty())
                continue;
            double x0 = o[0].x, x1 = o[0].x, y0 = o[0].y, y1 = o[0].y;
            for (const Vec2 &p : o) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
            lister.add(static_cast<std::uint32_t>(k), x0, y0, x1, y1, kGroundReach);
        }
    } // the last runs close here, before the index is handed out
    return index;
}

// [SECTION] Queries

double graded_ground_height(const GradingIndex &index, double x, double y) {
    double t = index.terrain ? terrain_height(*index.terrain, x, y) : 0.0;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    bool any = false;
    auto limit = [&](double e, double slack) {
        lo = std::max(lo, e - slack);
        hi = std::min(hi, e + slack);
        any = true;
    };

    // each road offers only its nearest stretch; a road's stretches are listed together
    bool have = false;
    std::uint64_t road = 0;
    double best_w = 0, best_e = 0, best_hw = 0;
    auto flush = [&] {
        if (have)
            limit(best_e, std::max(best_w - best_hw - kShoulder, 0.0) * kSideSlope);
    };
    for_each_near(index.ground_cells, x, y, [&](std::uint32_t pos) {
        const GradeSegment &s = index.ground_segments[pos];
        Foot f = foot_on(s, x, y);
        if (!(f.w <= s.half_width + kGroundReach))
            return;
        if (have && s.road_index == road) {
            if (f.w < best_w) {
                best_w = f.w;
                best_e = s.start_elevation + f.u * (s.end_elevation - s.start_elevation);
                best_hw = s.half_width;
            }
            return;
        }
        flush();
        have = true;
        road = s.road_index;
        best_w = f.w;
        best_e = s.start_elevation + f.u * (s.end_elevation - s.start_elevation);
        best_hw = s.half_width;
    });
    flush();

    for_each_near(index.area_cells, x, y, [&](std::uint32_t pos) {
        const LevelArea &a = index.level_areas[pos];
        if (a.outline.empty())
            return;
        double d = distance_to_area(a, {x, y});
        if (d > kGroundReach)
            return;
        limit(a.level, std::max(d - kShoulder, 0.0) * kSideSlope);
    });

    if (!any)
        return t;
    if (hi < lo)
        return (lo + hi) * 0.5; // limits that cannot all be met: the middle of them
    return std::clamp(t, lo, hi);
}

namespace {

// The base line of the nearest bridge or tunnel stretch within reach, if any.
std::optional<double> off_ground_height(const GradingIndex &index, double x, double y) {
    bool found = false;
    double best_w = 0, best_h = 0;
    for_each_near(index.off_ground_cells, x, y, [&](std::uint32_t pos) {
        const GradeSegment &s = index.off_ground_segments[pos];
        Foot f = foot_on(s, x, y);
        if (!(f.w <= s.half_width + kOffGroundReach))
            return;
        if (!found || f.w < best_w) {
            found = true;
            best_w = f.w;
            best_h = s.start_elevation + f.u * (s.end_elevation - s.start_elevation);
        }
    });
    return found ? std::optional<double>(best_h) : std::nullopt;
}

} // namespace

double road_surface_height_at(const GradingIndex &index, double x, double y) {
    std::optional<double> h = off_ground_height(index, x, y);
    return h ? *h : graded_ground_height(index, x, y);
}

// [SECTION] Road pick

std::optional<RoadSegmentHit> road_segment_distance(const Polyline &road, std::size_t segment,
                                                    Vec2 point,
                                                    const std::function<bool(double)> &level_ok,
                                                    double tolerance) {
    std::size_t n = road.points.size();
    if (segment >= n || n < 2)
        return std::nullopt;
    const Profile &cs = effective_profile(road, segment);
    double offset = level_offset(cs.level);
    if (!level_ok(offset))
        return std::nullopt;
    Vec2 a = road.points[segment], b = road.points[(segment + 1) % n];
    SegmentProjection pr = project_onto_segment(point, a, b);
    double edge = 0;
    for (const EdgeItem &e : cs.edges)
        edge = std::max(edge, e.thickness);
    double reach = half_width(cs) + edge + tolerance;
    if (!(pr.dist <= reach))
        return std::nullopt;
    return RoadSegmentHit{offset, a + (b - a) * pr.t, road.id, segment, pr.dist};
}

// [SECTION] Surface grids

namespace {

template <class F> Grid sample_grid(ChunkKey key, F &&height) {
    Grid g;
    double x0 = kChunkSize * key.x, y0 = kChunkSize * key.y;
    for (int k = 0; k < grid_side; ++k)
        for (int l = 0; l < grid_side; ++l)
            g[k * grid_side + l] =
                static_cast<float>(height(x0 + kGridStep * l, y0 + kGridStep * k));
    return g;
}

} // namespace

std::optional<TerrainSurface> terrain_surface(const MapDoc &doc, unsigned threads) {
    if (terrain_is_flat(doc.terrain))
        return std::nullopt;
    std::set<ChunkKey> near;
    for (ChunkKey k : terrain_chunk_keys(doc.terrain))
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                std::int64_t x = k.x + dx, y = k.y + dy;
                // no neighbour past the end of the key range
                if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
                    near.insert({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
            }
    const std::vector<ChunkKey> keys(near.begin(), near.end());
    TerrainSurface out{build_grading_index(doc, threads), {}, std::nullopt};
    std::vector<Grid> ground(keys.size());
    parallel_for(threads, keys.size(), [&](std::size_t i) {
        ground[i] = sample_grid(
            keys[i], [&](double x, double y) { return graded_ground_height(out.index, x, y); });
    });
    std::vector<Grid> road;
    if (!out.index.off_ground_segments.empty()) {
        road.resize(keys.size());
        parallel_for(threads, keys.size(), [&](std::size_t i) {
            // away from the bridges and tunnels the road surface is the graded ground, which
            // the ground grid already holds for the very same point
            const ChunkKey k = keys[i];
            double x0 = kChunkSize * k.x, y0 = kChunkSize * k.y;
            for (int r = 0; r < grid_side; ++r)
                for (int c = 0; c < grid_side; ++c) {
                    int at = r * grid_side + c;
                    std::optional<double> h =
                        off_ground_height(out.index, x0 + kGridStep * c, y0 + kGridStep * r);
                    road[i][at] = h ? static_cast<float>(*h) : ground[i][at];
                }
        });
    }
    out.ground.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        out.ground.emplace(keys[i], ground[i]);
    if (!road.empty()) {
        out.road.emplace();
        out.road->reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            out.road->emplace(keys[i], road[i]);
    }
    return out;
}

ChunkGrids terrain_height_grids(const Terrain &terrain) {
    ChunkGrids out;
    for (ChunkKey k : terrain_chunk_keys(terrain))
        out.emplace(
            k, sample_grid(k, [&](double x, double y) { return terrain_height(terrain, x, y); }));
    return out;
}

namespace {

// The height on the facet of the grid under (u, v), in grid steps from the origin.
double facet_height(const Grid &g, std::int32_t col, std::int32_t row, double u, double v) {
    // past the end of the index range the facet is held at its edge rather than extrapolated
    double fx = std::clamp(u - col, 0.0, 1.0), fy = std::clamp(v - row, 0.0, 1.0);
    int s = (row & 31) * grid_side + (col & 31);
    double c00 = g[s], c10 = g[s + 1], c01 = g[s + grid_side], c11 = g[s + grid_side + 1];
    if (fx >= fy)
        return c00 + fx * (c10 - c00) + fy * (c11 - c10);
    return c00 + fy * (c01 - c00) + fx * (c11 - c01);
}

} // namespace

double sample_graded_grid(const ChunkGrids &grids, double x, double y) {
    if (grids.empty() || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    double u = x * 0.5, v = y * 0.5;
    std::int32_t col = saturate_i32(std::floor(u)), row = saturate_i32(std::floor(v));
    auto it = grids.find({col >> 5, row >> 5});
    if (it == grids.end())
        return 0;
    return facet_height(it->second, col, row, u, v);
}

double GridSampler::at(double x, double y) {
    if (grids_.empty() || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    double u = x * 0.5, v = y * 0.5;
    std::int32_t col = saturate_i32(std::floor(u)), row = saturate_i32(std::floor(v));
    const ChunkKey key{col >> 5, row >> 5};
    if (!looked_ || !(key == key_)) {
        auto it = grids_.find(key);
        grid_ = it == grids_.end() ? nullptr : &it->second;
        key_ = key;
        looked_ = true;
    }
    return grid_ ? facet_height(*grid_, col, row, u, v) : 0;
}

} // namespace velbase::geom
