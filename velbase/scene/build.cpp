// Scene assembly: the generators in their fixed order, the terrain fit and the bucket merges.
//
// [SECTION] Threads
// [SECTION] Road surfaces
// [SECTION] By-products
// [SECTION] Heights
// [SECTION] The scene
#include "velbase/scene/build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <iterator>
#include <thread>
#include <unordered_set>
#include <utility>

#include "velbase/document/query.h"
#include "velbase/document/terrain.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/generate/land/drape.h"
#include "velbase/generate/land/ground_mesh.h"
#include "velbase/generate/land/plants.h"
#include "velbase/generate/land/water.h"
#include "velbase/generate/roads/bridge.h"
#include "velbase/generate/roads/cutting.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/generate/roads/markings.h"
#include "velbase/geometry/threads.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// [SECTION] Threads

// A stage under way; waiting on it is safe from any thread, any number of times.
using Started = std::shared_future<void>;

// Starts a stage on a thread of its own, or runs it at once when the build has one thread.
Started start(bool threaded, std::function<void()> stage) {
    if (threaded)
        return std::async(std::launch::async, std::move(stage)).share();
    stage();
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
}

// Stages of a build, in the order their times are reported.
enum Stage : std::size_t {
    cuttings_and_water,
    road_items,
    road_footprint,
    surface_groups,
    road_solids,
    ground_clearing,
    terrain_grids,
    buildings,
    regions_and_ground_patches,
    roadside_props,
    buildings_on_roads,
    ground_mesh,
    plants,
    bridges,
    road_markings,
    clearance_checks,
    terrain_fit,
    marking_fit,
    terrain_buckets,
    stage_count
};
constexpr std::string_view stage_names[stage_count] = {"cuttings and water",
                                                       "road items",
                                                       "road footprint",
                                                       "surface groups",
                                                       "road solids",
                                                       "ground clearing",
                                                       "terrain grids",
                                                       "buildings",
                                                       "regions and ground patches",
                                                       "roadside props",
                                                       "buildings on roads",
                                                       "ground mesh",
                                                       "plants",
                                                       "bridges",
                                                       "road markings",
                                                       "clearance checks",
                                                       "terrain fit",
                                                       "marking fit",
                                                       "terrain buckets"};

// Times each stage into its own slot, so stages on different threads never share one.
class StageClock {
  public:
    template <class F> void time(Stage stage, F &&f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        // a stage timed in several steps adds them up
        seconds_[stage] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ran_[stage] = true;
    }
    void forget(Stage stage) { ran_[stage] = false; }
    bool ran(Stage stage) const { return ran_[stage]; }
    void report(std::vector<BuildStageTime> *out, BuildCounts *counts) const {
        if (out) {
            out->clear();
            for (std::size_t i = 0; i < stage_count; ++i)
                out->push_back({stage_names[i], seconds_[i]});
        }
        if (counts) {
            counts->stages.clear();
            for (std::size_t i = 0; i < stage_count; ++i)
                if (ran_[i])
                    counts->stages.push_back(stage_names[i]);
        }
    }

  private:
    double seconds_[stage_count] = {};
    bool ran_[stage_count] = {};
};

// The chunk a grid lookup of this coordinate reads (two samples to a metre, 32 to a chunk).
std::int64_t chunk_of(double v) {
    return saturate_i32(std::floor(v * 0.5)) >> 5;
}

// The chunks whose grid holds a height other than 0. Elsewhere the grids lie level at 0, so a
// triangle there drapes onto one plane whether it is cut at the grid or not: cutting only what
// touches raised chunks gives the same surface with far fewer pieces on a large map.
class RaisedChunks {
  public:
    explicit RaisedChunks(const ChunkGrids &grids) {
        for (const auto &[key, grid] : grids) {
            if (std::all_of(grid.begin(), grid.end(), [](float v) { return v == 0; }))
                continue;
            keys_.insert(key);
            lo_ = {std::min(lo_.x, key.x), std::min(lo_.y, key.y)};
            hi_ = {std::max(hi_.x, key.x), std::max(hi_.y, key.y)};
        }
    }

    bool same_extent(const RaisedChunks &o) const { return lo_ == o.lo_ && hi_ == o.hi_; }

    // Whether the plan box may reach a raised chunk; boxes of many chunks are taken as raised.
    bool touches(double x0, double y0, double x1, double y1) const {
        if (keys_.empty())
            return false;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return true;
        const std::int64_t cx0 = std::max<std::int64_t>(chunk_of(x0), lo_.x),
                           cy0 = std::max<std::int64_t>(chunk_of(y0), lo_.y),
                           cx1 = std::min<std::int64_t>(chunk_of(x1), hi_.x),
                           cy1 = std::min<std::int64_t>(chunk_of(y1), hi_.y);
        if (cx0 > cx1 || cy0 > cy1)
            return false;
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > max_probed_chunks)
            return true;
        for (std::int64_t cy = cy0; cy <= cy1; ++cy)
            for (std::int64_t cx = cx0; cx <= cx1; ++cx)
                if (keys_.count({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)}))
                    return true;
        return false;
    }

  private:
    static constexpr std::int64_t max_probed_chunks = 64;
    std::unordered_set<ChunkKey, ChunkKeyHash> keys_;
    ChunkKey lo_{INT32_MAX, INT32_MAX}, hi_{INT32_MIN, INT32_MIN};
};

// The drape reads the slope 2 m to either side of a vertex; a cell more keeps clear of it.
constexpr double slope_reach = 4;
// A chunk's side: 32 cells of the 2 m grid.
constexpr double chunk_metres = 64;

// The triangles of a part sorted into those whose box (grown by the slope reach) may reach a
// raised chunk and the others, each triangle with its own three vertices.
std::pair<MeshPart, MeshPart> part_by_reach(const MeshPart &m, const RaisedChunks &raised,
                                            std::size_t first, std::size_t last) {
    std::pair<MeshPart, MeshPart> out;
    for (std::size_t t = 3 * first; t < 3 * last && t + 2 < m.indices.size(); t += 3) {
        const std::uint32_t tri[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
        const Vec3f &a = m.positions[tri[0]], &b = m.positions[tri[1]], &c = m.positions[tri[2]];
        const bool near = raised.touches(
            std::min({a[0], b[0], c[0]}) - slope_reach, std::min({a[2], b[2], c[2]}) - slope_reach,
            std::max({a[0], b[0], c[0]}) + slope_reach, std::max({a[2], b[2], c[2]}) + slope_reach);
        MeshPart &to = near ? out.first : out.second;
        const std::uint32_t base = static_cast<std::uint32_t>(to.positions.size());
        for (int k = 0; k < 3; ++k) {
            to.positions.push_back(m.positions[tri[k]]);
            to.normals.push_back(tri[k] < m.normals.size() ? m.normals[tri[k]] : Vec3f{0, 0, 0});
            to.uvs.push_back(tri[k] < m.uvs.size() ? m.uvs[tri[k]] : Vec2f{0, 0});
            to.indices.push_back(base + k);
        }
    }
    return out;
}

// A fit pass on threads works in runs of about this many triangles.
constexpr std::size_t fit_run_triangles = 1024;
// A bucket the fit cuts into about this many pieces or more is fitted on all the threads.
constexpr double large_fit = 8192;

// About how many pieces the fit may cut a part into: its triangles and the 2 m cells their
// boxes cover.
double fit_weight(const MeshPart &m) {
    double w = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3f &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                    &c = m.positions[m.indices[t + 2]];
        const double dx = std::max({a[0], b[0], c[0]}) - std::min({a[0], b[0], c[0]});
        const double dz = std::max({a[2], b[2], c[2]}) - std::min({a[2], b[2], c[2]});
        w += 1 + (dx * dz) / 4;
    }
    return std::isfinite(w) ? w : large_fit;
}

// The starts of the runs of `count` items, about `per_run` each, for a pass on up to `threads`
// threads, and the end: one run on one thread.
std::vector<std::size_t> run_starts(std::size_t count, std::size_t per_run, unsigned threads) {
    const std::size_t runs =
        threads <= 1 ? 1 : std::clamp<std::size_t>(count / per_run, 1, 4 * threads);
    std::vector<std::size_t> starts;
    for (std::size_t r = 0; r <= runs; ++r)
        starts.push_back(r * count / runs);
    return starts;
}

// The runs of a part's triangles for a fit pass.
std::vector<std::size_t> fit_runs(const MeshPart &m, unsigned threads) {
    return run_starts(m.indices.size() / 3, fit_run_triangles, threads);
}

// A pass whose every triangle gives pieces of their own, run by runs of triangles on threads:
// the runs' pieces joined in order are what one pass over the part gives.
template <class Pass> MeshPart by_runs(const MeshPart &m, unsigned threads, Pass &&pass) {
    const std::vector<std::size_t> starts = fit_runs(m, threads);
    if (starts.size() == 2)
        return pass(starts[0], starts[1]);
    std::vector<MeshPart> parts(starts.size() - 1);
    parallel_for(threads, parts.size(),
                 [&](std::size_t r) { parts[r] = pass(starts[r], starts[r + 1]); });
    return join_mesh_parts(std::move(parts), for_each_on(threads));
}

std::pair<MeshPart, MeshPart> part_by_reach(const MeshPart &m, const RaisedChunks &raised,
                                            unsigned threads) {
    const std::vector<std::size_t> starts = fit_runs(m, threads);
    if (starts.size() == 2)
        return part_by_reach(m, raised, starts[0], starts[1]);
    std::vector<MeshPart> near(starts.size() - 1), far(starts.size() - 1);
    parallel_for(threads, near.size(), [&](std::size_t r) {
        std::tie(near[r], far[r]) = part_by_reach(m, raised, starts[r], starts[r + 1]);
    });
    return {join_mesh_parts(std::move(near), for_each_on(threads)),
            join_mesh_parts(std::move(far), for_each_on(threads))};
}

MeshPart split_at_grid(const MeshPart &m, double step, unsigned threads) {
    return by_runs(m, threads, [&](std::size_t first, std::size_t last) {
        return split_triangles_at_grid(m, first, last, step);
    });
}

// Cuts at the 2 m grid what reaches a raised chunk; the rest stays whole, after the cut pieces.
// Long triangles are first cut at the chunk lines (which are grid lines too), so that only
// their pieces near raised land are cut finer.
MeshPart split_where_raised(const MeshPart &m, const RaisedChunks &raised, unsigned threads) {
    auto [near, far] = part_by_reach(m, raised, threads);
    if (far.indices.empty())
        return split_at_grid(m, 2, threads);
    MeshPart pieces = std::move(near);
    if (!pieces.indices.empty()) {
        pieces = split_at_grid(pieces, chunk_metres, threads);
        auto [close, clear] = part_by_reach(pieces, raised, threads);
        pieces = split_at_grid(close, 2, threads);
        append_mesh(pieces, std::move(clear));
    }
    append_mesh(pieces, std::move(far));
    return pieces;
}

void drape_on_ground(MeshBucket &bucket, const ChunkGrids &grids, unsigned threads) {
    MeshPart &m = bucket.mesh;
    const std::vector<std::size_t> starts =
        run_starts(m.positions.size(), 3 * fit_run_triangles, threads);
    parallel_for(threads, starts.size() - 1,
                 [&](std::size_t r) { drape_vertices(m, starts[r], starts[r + 1], grids); });
}

// The surface grids and where they are raised, for the terrain fit.
struct FitGrids {
    explicit FitGrids(const TerrainSurface &surface)
        : ground(surface.ground), road(surface.road ? *surface.road : surface.ground),
          raised_ground(ground), raised_road(road) {}
    const ChunkGrids &ground;
    const ChunkGrids &road;
    RaisedChunks raised_ground;
    RaisedChunks raised_road;
};

// What a new surface changed against the one before it: the chunks whose grids differ, or
// everywhere when there was none or the raised extent moved (it bounds every reach test).
struct SurfaceChange {
    std::uint64_t number = 0, before = 0; // the surface now and the one before it
    bool everywhere = true;
    std::vector<ChunkKey> chunks;

    // Whether a fit of what lies in the plan box may come out otherwise on the new surface.
    bool meets(double x0, double y0, double x1, double y1) const {
        if (everywhere)
            return true;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return true;
        // the drape's slope probes and the reach tests read this far around a point
        constexpr double reach = slope_reach + 2;
        const std::int64_t cx0 = chunk_of(x0 - reach), cy0 = chunk_of(y0 - reach),
                           cx1 = chunk_of(x1 + reach), cy1 = chunk_of(y1 + reach);
        return std::any_of(chunks.begin(), chunks.end(), [&](ChunkKey c) {
            return c.x >= cx0 && c.x <= cx1 && c.y >= cy0 && c.y <= cy1;
        });
    }
};

void add_changed_chunks(const ChunkGrids &before, const ChunkGrids &now,
                        std::vector<ChunkKey> &out) {
    for (const auto &[key, grid] : now) {
        auto it = before.find(key);
        if (it == before.end() || it->second != grid)
            out.push_back(key);
    }
    for (const auto &[key, grid] : before)
        if (!now.count(key))
            out.push_back(key);
}

SurfaceChange surface_change(const FitGrids *before, const FitGrids *now,
                             std::uint64_t before_number, std::uint64_t number) {
    SurfaceChange change{number, before_number, true, {}};
    if (!before || !now || !before->raised_ground.same_extent(now->raised_ground) ||
        !before->raised_road.same_extent(now->raised_road))
        return change;
    change.everywhere = false;
    add_changed_chunks(before->ground, now->ground, change.chunks);
    add_changed_chunks(before->road, now->road, change.chunks);
    return change;
}

// The bucket fitted to the terrain, each pass on up to `threads` threads: what one thread makes.
MeshBucket fitted_to_terrain(const MeshBucket &raw, const FitGrids &grids, unsigned threads) {
    MeshBucket out = bucket_like(raw);
    const bool split = raw.fit == GroundFit::SplitGround || raw.fit == GroundFit::SplitRoad;
    const bool on_road = raw.fit == GroundFit::SplitRoad || raw.fit == GroundFit::DrapeRoad;
    if (split)
        out.mesh = split_where_raised(raw.mesh, on_road ? grids.raised_road : grids.raised_ground,
                                      threads);
    else
        out.mesh = raw.mesh;
    if (raw.fit != GroundFit::Absolute)
        drape_on_ground(out, on_road ? grids.road : grids.ground, threads);
    return out;
}

// The box around every point of the rings; NaN corners when a coordinate is not a number,
// which then meet every box.
PlanBox box_of_rings(const Shape &rings) {
    PlanBox b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Ring &r : rings)
        for (Vec2 p : r) {
            if (std::isnan(p.x) || std::isnan(p.y))
                return {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x),
                 std::max(b.y1, p.y)};
        }
    return b;
}

bool boxes_meet(const PlanBox &a, const PlanBox &b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// A building's box is grown this much before the footprint is cut to it.
constexpr double box_margin = 1;

// The ring cut to the box edge by edge (Sutherland-Hodgman): inside the box it winds as the
// ring did, so the non-zero area it covers there is the same.
Ring clip_ring_to_box(const Ring &ring, const PlanBox &box) {
    Ring in = ring, out;
    auto clip = [&](auto inside, auto cross_at) {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const Vec2 a = in[i], b = in[(i + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross_at(a, b));
        }
        std::swap(in, out);
    };
    auto at_x = [](double x) {
        return [x](Vec2 a, Vec2 b) { return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto at_y = [](double y) {
        return [y](Vec2 a, Vec2 b) { return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clip([&](Vec2 p) { return p.x >= box.x0; }, at_x(box.x0));
    clip([&](Vec2 p) { return p.x <= box.x1; }, at_x(box.x1));
    clip([&](Vec2 p) { return p.y >= box.y0; }, at_y(box.y0));
    clip([&](Vec2 p) { return p.y <= box.y1; }, at_y(box.y1));
    return in;
}

// The deck underside of a raised flat piece lies this far under its surface.
constexpr double deck_depth = 0.6;
// A building covering more road than this (m2) stands on the road.
constexpr double building_on_road_area = 0.5;

} // namespace

unsigned build_thread_count(BuildOptions options) {
    if (options.threads > 0)
        return options.threads;
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_build_threads);
}

// [SECTION] Road surfaces

namespace {

// `body(i, threads)` for every group: the small ones side by side on one thread each, then the
// few that hold most of the pieces one after another on all the threads.
void each_group_bucket(const std::vector<FootprintItem> &groups, unsigned threads,
                       const std::function<void(std::size_t, unsigned)> &body) {
    constexpr std::size_t large = 256; // pieces
    std::vector<std::size_t> small;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].shapes.size() < large)
            small.push_back(i);
    parallel_for(threads, small.size(), [&](std::size_t j) { body(small[j], 1); });
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].shapes.size() >= large)
            body(i, threads);
}

} // namespace

std::optional<MeshBucket> road_piece_bucket(const FootprintItem &group,
                                            const std::vector<RampUnderpass> &underpasses,
                                            PrismMemo *memo, unsigned threads) {
    const double l = group.level_height, h = group.height;
    MeshBucket bucket;
    if (!group.slope) {
        bucket.mesh = prism_mesh(group.shapes, l == 0 ? 0 : l - deck_depth, l + h,
                                 SharedEdges::Open, memo, threads);
        bucket.fit = l == 0 ? GroundFit::SplitGround : GroundFit::SplitRoad;
    } else {
        const SlopedPath &slope = *group.slope;
        const auto same =
            std::find_if(underpasses.begin(), underpasses.end(), [&](const RampUnderpass &u) {
                return u.slope.start_height == slope.start_height &&
                       u.slope.end_height == slope.end_height && u.slope.path == slope.path;
            });
        const auto top = slope_height_offset(slope, h);
        if (same != underpasses.end() && !same->shapes.empty()) {
            // over the roads beneath, the body keeps only a cap so that they pass through
            const ShapeList &under = same->shapes;
            bucket.mesh = solid_between_fields(subtract_shapes(group.shapes, under), top,
                                               slope_underside_height(slope));
            const ShapeList over = intersect_shapes(group.shapes, under);
            if (!over.empty())
                append_mesh(bucket.mesh, solid_between_fields(over, top, slope_capped_top(slope)));
        } else {
            bucket.mesh = solid_between_fields(group.shapes, top, slope_underside_height(slope));
        }
        bucket.fit = GroundFit::SplitGround;
    }
    if (bucket.mesh.indices.empty())
        return std::nullopt;
    bucket.material = group.material;
    bucket.kind = group.kind;
    bucket.height = l + h;
    return bucket;
}

std::vector<MeshBucket> road_surface_buckets(const std::vector<FootprintItem> &groups,
                                             const std::vector<RampUnderpass> &underpasses,
                                             unsigned threads) {
    std::vector<std::optional<MeshBucket>> made(groups.size());
    each_group_bucket(groups, threads, [&](std::size_t i, unsigned on) {
        made[i] = road_piece_bucket(groups[i], underpasses, nullptr, on);
    });
    std::vector<MeshBucket> out;
    for (std::optional<MeshBucket> &b : made)
        if (b)
            out.push_back(std::move(*b));
    return out;
}

std::vector<MeshBucket> road_network_surfaces(const MapDoc &doc) {
    const std::vector<FootprintItem> groups = group_road_pieces(road_pieces(doc));
    return road_surface_buckets(groups, ramp_surfaces(doc, groups).underpasses, 1);
}

// [SECTION] By-products

ShapeList ground_clear_shapes(const RoadItemLists &lists, const ShapeList &cut_outlines,
                              const std::vector<ShapeList> &ground_floors) {
    ShapeList out;
    for (const std::vector<FootprintItem> &list : lists)
        for (const FootprintItem &item : list)
            if (item.slope)
                out.insert(out.end(), item.shapes.begin(), item.shapes.end());
    out.insert(out.end(), cut_outlines.begin(), cut_outlines.end());
    // a ground slab would run through the ground floor
    for (const ShapeList &outline : ground_floors)
        out.insert(out.end(), outline.begin(), outline.end());
    return out;
}

ShapeList underpass_shapes(const std::vector<RampUnderpass> &underpasses) {
    ShapeList out;
    for (const RampUnderpass &u : underpasses)
        out.insert(out.end(), u.shapes.begin(), u.shapes.end());
    return out;
}

void drop_props_on_underpasses(std::vector<PlacedProp> &props, const ShapeList &shapes) {
    std::erase_if(props, [&](const PlacedProp &p) {
        return !p.on_road && std::any_of(shapes.begin(), shapes.end(), [&](const Shape &s) {
            return inside_shape_even_odd(s, {p.x, p.y});
        });
    });
}

bool building_overlaps(const Building &building, const ShapeList &shapes) {
    std::optional<Contour> outline = clean_polygon(building.points);
    if (!outline)
        return false;
    return intersection_area({{std::move(*outline)}}, shapes) > building_on_road_area;
}

std::vector<std::uint64_t> find_buildings_on_roads(const std::vector<Building> &buildings,
                                                   const ShapeList &footprint) {
    // The footprint of a street network is one shape the size of the map: each building is
    // measured against it cut down to the building's box, which leaves the overlap as it is.
    std::vector<std::vector<PlanBox>> boxes(footprint.size());
    for (std::size_t i = 0; i < footprint.size(); ++i)
        for (const Ring &r : footprint[i])
            boxes[i].push_back(box_of_rings({r}));
    std::vector<std::uint64_t> out;
    for (const Building &b : buildings) {
        PlanBox box = box_of_rings({b.points});
        box = {box.x0 - box_margin, box.y0 - box_margin, box.x1 + box_margin, box.y1 + box_margin};
        ShapeList near;
        for (std::size_t i = 0; i < footprint.size(); ++i) {
            if (boxes[i].empty() || !boxes_meet(box, boxes[i][0]))
                continue;
            Shape cut;
            for (std::size_t r = 0; r < footprint[i].size(); ++r) {
                if (!boxes_meet(box, boxes[i][r]))
                    continue;
                Ring ring = clip_ring_to_box(footprint[i][r], box);
                if (ring.size() >= 3)
                    cut.push_back(std::move(ring));
                else if (r == 0)
                    break;
            }
            if (!cut.empty())
                near.push_back(std::move(cut));
        }
        if (building_overlaps(b, near))
            out.push_back(b.id);
    }
    return out;
}

std::vector<PlacedProp> props_on_terrain(const std::vector<PlacedProp> &props,
                                         const TerrainSurface &surface) {
    const ChunkGrids &road = surface.road ? *surface.road : surface.ground;
    std::vector<PlacedProp> out = props;
    for (PlacedProp &p : out)
        p.base_height += sample_graded_grid(p.on_road ? road : surface.ground, p.x, p.y);
    return out;
}

void merge_by_material_key(std::vector<MeshBucket> &into, std::vector<MeshBucket> buckets) {
    for (MeshBucket &b : buckets) {
        auto same = std::find_if(into.begin(), into.end(),
                                 [&](const MeshBucket &o) { return same_material_key(o, b); });
        if (same == into.end())
            into.push_back(std::move(b));
        else
            append_mesh(same->mesh, std::move(b.mesh));
    }
}

std::vector<MeshBucket> keep_filled_buckets(std::vector<MeshBucket> buckets) {
    std::erase_if(buckets, [](const MeshBucket &b) { return b.mesh.indices.empty(); });
    return buckets;
}

// [SECTION] Heights

double flat_ground_level(const Building &) {
    return 0;
}

double terrain_ground_level(const MapDoc &doc, const Building &building) {
    return mean_terrain_height(doc.terrain, building.points).value_or(0);
}

double graded_height_at(const TerrainSurface &surface, double x, double y) {
    return sample_graded_grid(surface.ground, x, y);
}

// [SECTION] Shared buckets

namespace {
std::atomic<std::uint64_t> last_bucket_id{0};
} // namespace

SharedBuckets share_buckets(std::vector<MeshBucket> buckets) {
    SharedBuckets out;
    out.reserve(buckets.size());
    for (MeshBucket &b : buckets)
        out.push_back({std::make_shared<MeshBucket>(std::move(b)), ++last_bucket_id});
    return out;
}

namespace {

// The buckets shared; one equal to a bucket of `before` is that one (each at most once), so
// that the view keeps what it uploaded of it.
SharedBuckets share_buckets_like(std::vector<MeshBucket> buckets, const SharedBuckets &before,
                                 unsigned threads) {
    std::unordered_multimap<std::size_t, std::size_t> by_size; // indices: the earlier buckets
    for (std::size_t j = 0; j < before.size(); ++j)
        by_size.emplace(before[j].bucket->mesh.indices.size(), j);
    std::vector<std::vector<std::size_t>> equal(buckets.size()); // earlier buckets equal to it
    parallel_for(threads, buckets.size(), [&](std::size_t i) {
        auto [first, last] = by_size.equal_range(buckets[i].mesh.indices.size());
        for (auto it = first; it != last; ++it)
            if (*before[it->second].bucket == buckets[i])
                equal[i].push_back(it->second);
        std::sort(equal[i].begin(), equal[i].end());
    });
    SharedBuckets out;
    out.reserve(buckets.size());
    std::vector<char> taken(before.size(), 0);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const auto same = std::find_if(equal[i].begin(), equal[i].end(),
                                       [&](std::size_t j) { return !taken[j]; });
        if (same != equal[i].end()) {
            taken[*same] = 1;
            out.push_back(before[*same]);
        } else {
            out.push_back({std::make_shared<MeshBucket>(std::move(buckets[i])), ++last_bucket_id});
        }
    }
    return out;
}

} // namespace

SharedBuckets SharedScene::view_buckets() const {
    SharedBuckets out;
    for (const SharedBuckets *list : {&buckets, &terrain_buckets, &marking_buckets, &prop_buckets})
        out.insert(out.end(), list->begin(), list->end());
    for (const SharedBucket &b : building_buckets)
        if (!b.bucket->mesh.indices.empty())
            out.push_back(b);
    return out;
}

namespace {

std::vector<MeshBucket> take_buckets(SharedBuckets &&shared) {
    std::vector<MeshBucket> out;
    out.reserve(shared.size());
    for (SharedBucket &s : shared) {
        if (s.bucket.use_count() == 1)
            // made by `share_buckets` from a bucket that is not const, and held nowhere else
            out.push_back(std::move(const_cast<MeshBucket &>(*s.bucket)));
        else
            out.push_back(*s.bucket);
        s.bucket.reset();
    }
    return out;
}

} // namespace

SceneBuild to_scene_build(SharedScene scene) {
    SceneBuild out = std::move(scene.info);
    out.buckets = take_buckets(std::move(scene.buckets));
    out.terrain_buckets = take_buckets(std::move(scene.terrain_buckets));
    out.terrain_export_buckets = take_buckets(std::move(scene.terrain_export_buckets));
    out.marking_buckets = take_buckets(std::move(scene.marking_buckets));
    out.prop_buckets = take_buckets(std::move(scene.prop_buckets));
    // one bucket of each key, joined from its stretches in order, as `build_buildings` makes
    std::vector<MeshBucket> stretches = take_buckets(std::move(scene.building_buckets));
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (i > 0 && i < scene.building_keys.size() &&
            scene.building_keys[i] == scene.building_keys[i - 1]) {
            MeshBucket &to = out.building_buckets.back();
            to.height = std::max(to.height, stretches[i].height);
            append_mesh(to.mesh, std::move(stretches[i].mesh));
        } else {
            out.building_buckets.push_back(std::move(stretches[i]));
        }
    }
    out.building_buckets = keep_filled_buckets(std::move(out.building_buckets));
    return out;
}

// [SECTION] The scene

namespace {

// The parts of the inputs a piece was made from: the document's revisions of the parts it
// reads, and numbers that change with the values a revision covers too coarsely (the
// buildings' outlines change far less often than the buildings).
enum KeySlot : std::size_t {
    roads_slot,
    grounds_slot,
    land_slot,
    surface_plan_slot, // the building outlines the terrain is levelled under; 0 when flat
    plan_slot,         // the building outlines
    ground_floor_slot, // the ground storeys' outlines
    content_slot,      // the box of the map's content
    clear_slot,        // the ground cleared under roads, cuttings and ground storeys
    slot_count
};
using Key = std::array<std::uint64_t, slot_count>;

struct Reads {
    bool roads = false, grounds = false, land = false, surface = false, plan = false,
         ground_floor = false, content = false, clear = false;
};

struct Fitted {
    std::optional<Key> key;
    SharedBuckets buckets;
    std::vector<std::uint64_t> from; // the id of the bucket each was fitted from
    std::uint64_t surface = 0;       // the number of the surface they were fitted on
};

// A building as last built, with the inputs it was built from.
struct KeptBuilding {
    Building value;
    double ground_level = 0;
    std::optional<CutAway> cut;
    BuildingParts parts;
    std::vector<std::string> left_out;
    std::uint64_t serial = 0; // new with every build of it
};

// A road's own pieces before the roundabouts cut them, and the footprint of its list as last
// cut, with what each was made from.
struct KeptRoad {
    Polyline value;
    std::vector<FootprintItem> stroked;
    // cut by the roundabouts near the road; empty when none is
    std::vector<RoundaboutRecord> near;
    std::vector<FootprintItem> cut;
    bool cut_made = false;
    // the footprint of `cut` as it is, once made
    bool footprint_made = false;
    ShapeList footprint;
};
using KeptRoundaboutList = std::pair<std::vector<RoundaboutRecord>, std::vector<FootprintItem>>;

// A box around each roundabout's circle, grown a metre past the cut it makes.
std::vector<PlaneBox> circle_boxes(const std::vector<RoundaboutRecord> &records) {
    std::vector<PlaneBox> out;
    out.reserve(records.size());
    for (const RoundaboutRecord &r : records) {
        const double reach = r.island_r + r.ring_w + 1;
        out.push_back(
            {{r.centre.x - reach, r.centre.y - reach}, {r.centre.x + reach, r.centre.y + reach}});
    }
    return out;
}

// One joined building bucket and the pieces it was joined from: (building serial, bucket).
struct KeptRun {
    std::vector<std::pair<std::uint64_t, std::size_t>> pieces;
    SharedBucket bucket;
};

// The buildings of one stretch of the list: a key's bucket is joined, and shared, stretch by
// stretch, so that an edit of one building joins and hands over its stretch alone.
constexpr std::size_t buildings_per_stretch = 16;

// The terrain surface with the fit grids that refer into it, kept at one address.
struct SurfaceFit {
    TerrainSurface surface;
    FitGrids grids;
    explicit SurfaceFit(TerrainSurface s) : surface(std::move(s)), grids(surface) {}
};

} // namespace

struct SceneCache::Kept {
    Vec2 origin{0, 0};
    bool one_shot = false; // a build from nothing that keeps nothing: fits in place
    std::array<std::optional<Key>, stage_count> keys;

    // the values behind the finer key slots, and their numbers
    std::vector<std::vector<Vec2>> plan;
    std::vector<ShapeList> ground_floors;
    std::optional<PlanBox> content;
    std::uint64_t plan_number = 0, ground_floor_number = 0, content_number = 0, last_number = 0;
    std::uint64_t clear_number = 0; // of `clear`, set by its stage

    ShapeList cut_outlines;
    SharedBuckets cut_buckets, water;
    std::vector<RoundaboutRecord> roundabouts;
    RoadItemLists lists;
    std::unordered_map<std::uint64_t, KeptRoad> roads;
    KeptRoundaboutList roundabout_list;
    std::unique_ptr<SurfaceFit> surface;
    SurfaceChange surface_change; // of the kept surface against the one before it
    std::unordered_map<std::uint64_t, KeptBuilding> buildings;
    std::uint64_t last_serial = 0;
    std::vector<KeptRun> runs;
    SharedBuckets building_buckets;         // a bucket for each stretch of each key
    std::vector<std::size_t> building_keys; // the key of each
    std::vector<std::string> buildings_left_out;
    ShapeList footprint;
    TileMemo footprint_tiles;
    std::vector<FootprintItem> groups;
    TileMemo group_tiles;
    std::vector<PrismMemo> group_prisms; // one for each group
    std::vector<RampUnderpass> underpasses;
    SharedBuckets road_buckets, ramp_buckets;
    ShapeList clear;
    ShapeList regions;
    std::vector<GroundSurface> ground_surfaces;
    std::optional<Key> region_key;
    SharedBuckets patches;
    std::vector<std::uint64_t> on_roads;
    PropPlacement placement;
    std::optional<Key> placement_key;
    SharedBuckets street_props;
    SharedBuckets terrain, terrain_export;
    SharedBuckets plants;
    SharedBuckets bridges;
    BridgeLayout bridge_layout; // where each raised road lies in `bridges`
    SharedBuckets markings;
    Fitted fitted_markings;
    std::vector<LowClearance> low_clearances;
    std::vector<BridgeInHill> bridges_in_hills;
    // the main list's parts in their order, each fitted to the terrain
    std::array<Fitted, 6> fitted;
    Fitted props;
};

SceneCache::SceneCache() : kept_(std::make_unique<Kept>()) {}
SceneCache::~SceneCache() = default;
SceneCache::SceneCache(SceneCache &&) noexcept = default;
SceneCache &SceneCache::operator=(SceneCache &&) noexcept = default;

void SceneCache::clear() {
    kept_ = std::make_unique<Kept>();
}

namespace {

std::size_t mesh_bytes(const MeshPart &m) {
    return m.positions.size() * sizeof(Vec3f) + m.normals.size() * sizeof(Vec3f) +
           m.uvs.size() * sizeof(Vec2f) + m.indices.size() * sizeof(std::uint32_t);
}

std::size_t shape_bytes(const ShapeList &shapes) {
    std::size_t n = 0;
    for (const Shape &s : shapes)
        for (const Ring &r : s)
            n += r.size() * sizeof(Vec2);
    return n;
}

std::size_t grid_bytes(const ChunkGrids &grids) {
    std::size_t n = 0;
    for (const auto &[key, grid] : grids)
        n += grid.size() * sizeof(float);
    return n;
}

} // namespace

std::size_t SceneCache::kept_bytes() const {
    const Kept &k = *kept_;
    std::unordered_set<const MeshBucket *> seen;
    std::size_t n = 0;
    auto buckets = [&](const SharedBuckets &list) {
        for (const SharedBucket &b : list)
            if (b.bucket && seen.insert(b.bucket.get()).second)
                n += mesh_bytes(b.bucket->mesh);
    };
    for (const SharedBuckets *list :
         {&k.cut_buckets, &k.water, &k.building_buckets, &k.road_buckets, &k.ramp_buckets,
          &k.patches, &k.street_props, &k.terrain, &k.terrain_export, &k.plants, &k.bridges,
          &k.markings, &k.fitted_markings.buckets, &k.props.buckets})
        buckets(*list);
    for (const Fitted &f : k.fitted)
        buckets(f.buckets);
    for (const KeptRun &r : k.runs)
        buckets({r.bucket});
    for (const auto &[id, b] : k.buildings)
        for (const MeshBucket &part : b.parts)
            n += mesh_bytes(part.mesh);
    auto items = [&](const std::vector<FootprintItem> &list) {
        for (const FootprintItem &item : list)
            n += shape_bytes(item.shapes);
    };
    for (const RoadItemLists::value_type &list : k.lists)
        items(list);
    for (const auto &[id, r] : k.roads) {
        items(r.stroked);
        items(r.cut);
        n += shape_bytes(r.footprint);
    }
    for (const FootprintItem &item : k.groups)
        n += shape_bytes(item.shapes);
    n += k.footprint_tiles.bytes() + k.group_tiles.bytes();
    for (const PrismMemo &m : k.group_prisms)
        n += m.bytes();
    for (const BridgeLayout::Road &r : k.bridge_layout.roads)
        n += r.road.points.size() * sizeof(Vec2);
    for (const ShapeList *shapes : {&k.cut_outlines, &k.footprint, &k.clear, &k.regions})
        n += shape_bytes(*shapes);
    for (const GroundSurface &g : k.ground_surfaces)
        n += shape_bytes(g.polygons);
    if (k.surface) {
        n += grid_bytes(k.surface->surface.ground);
        if (k.surface->surface.road)
            n += grid_bytes(*k.surface->surface.road);
    }
    return n;
}

namespace {

// The plan box of a mesh's points (x and z); not finite when it has none or a coordinate is not
// a number.
PlanBox plan_box(const MeshPart &m) {
    PlanBox b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Vec3f &p : m.positions) {
        if (std::isnan(p[0]) || std::isnan(p[2]))
            return {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
        b = {std::min<double>(b.x0, p[0]), std::min<double>(b.y0, p[2]),
             std::max<double>(b.x1, p[0]), std::max<double>(b.y1, p[2])};
    }
    return b;
}

// The buckets fitted to the terrain; those the fit leaves as they are stay shared, and a bucket
// fitted before from the same source is kept, with its id, where the surface under it did not
// change. A build that keeps nothing hands the raw buckets over and fits them in place.
void fit_buckets(Fitted &f, SharedBuckets &raw, const FitGrids *grids, const SurfaceChange &change,
                 unsigned threads, bool one_shot) {
    SharedBuckets out = raw;
    std::vector<std::uint64_t> from(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        from[i] = raw[i].id;
    if (one_shot)
        raw.clear();
    if (grids) {
        const bool same_surface = f.surface == change.number;
        std::unordered_map<std::uint64_t, std::size_t> before;
        if (same_surface || f.surface == change.before)
            for (std::size_t j = 0; j < f.from.size(); ++j)
                before.emplace(f.from[j], j);
        auto fit = [&](std::size_t i, unsigned on) {
            if (out[i].bucket->fit == GroundFit::Absolute)
                return;
            if (auto it = before.find(from[i]); it != before.end()) {
                const PlanBox box = plan_box(out[i].bucket->mesh);
                if (same_surface || !change.meets(box.x0, box.y0, box.x1, box.y1)) {
                    out[i] = f.buckets[it->second];
                    return;
                }
            }
            MeshBucket made = fitted_to_terrain(*out[i].bucket, *grids, on);
            if (out[i].bucket.use_count() == 1) // held nowhere else: keeps its id
                const_cast<MeshBucket &>(*out[i].bucket) = std::move(made);
            else
                out[i] = {std::make_shared<MeshBucket>(std::move(made)), ++last_bucket_id};
        };
        // the small buckets side by side, then each large one on all the threads
        std::vector<std::size_t> small, large;
        for (std::size_t i = 0; i < out.size(); ++i)
            (out[i].bucket->fit == GroundFit::Absolute ||
                     fit_weight(out[i].bucket->mesh) < large_fit
                 ? small
                 : large)
                .push_back(i);
        parallel_for(threads, small.size(), [&](std::size_t j) { fit(small[j], 1); });
        for (std::size_t i : large)
            fit(i, threads);
    }
    f.buckets = std::move(out);
    f.from = std::move(from);
    f.surface = change.number;
}

// The number of a finer key slot: a value other than the kept one takes a new number.
template <class T>
std::uint64_t slot_number(T &kept, std::uint64_t &number, std::uint64_t &last, T now) {
    if (number == 0 || !(kept == now)) {
        kept = std::move(now);
        number = ++last;
    }
    return number;
}

// Every road's pieces cut by the roundabouts, as `road_pieces` makes them; a road stroked
// before is taken as it was.
RoadItemLists road_lists_kept(const MapDoc &doc, const std::vector<RoundaboutRecord> &roundabouts,
                              unsigned threads, std::unordered_map<std::uint64_t, KeptRoad> &kept,
                              KeptRoundaboutList &roundabout_list) {
    const std::vector<Polyline> &roads = doc.polylines;
    std::vector<KeptRoad> now(roads.size());
    std::vector<std::size_t> to_stroke;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        auto same = kept.find(roads[i].id);
        if (same != kept.end() && same->second.value == roads[i]) {
            now[i] = std::move(same->second);
            kept.erase(same);
        } else {
            now[i] = KeptRoad{};
            now[i].value = roads[i];
            to_stroke.push_back(i);
        }
    }
    parallel_for(threads, to_stroke.size(), [&](std::size_t j) {
        now[to_stroke[j]].stroked = stroke_roads(roads[to_stroke[j]]);
    });
    // Each road is cut by the circles near it alone, which gives what a cut by all of them
    // gives; a road and circles as they were keep their cut.
    const std::vector<PlaneBox> circles = circle_boxes(roundabouts);
    const bool all_finite = std::all_of(circles.begin(), circles.end(), [](const PlaneBox &b) {
        return std::isfinite(b.lo.x) && std::isfinite(b.lo.y) && std::isfinite(b.hi.x) &&
               std::isfinite(b.hi.y);
    });
    RoadItemLists lists(roads.size());
    lists.reserve(roads.size() + 1); // the roundabout list
    parallel_for(threads, roads.size(), [&](std::size_t i) {
        KeptRoad &r = now[i];
        std::vector<RoundaboutRecord> near;
        if (!roundabouts.empty()) {
            ShapeList all;
            for (const FootprintItem &item : r.stroked)
                all.insert(all.end(), item.shapes.begin(), item.shapes.end());
            const PlaneBox box = shapes_box(all);
            const bool finite = std::isfinite(box.lo.x) && std::isfinite(box.lo.y) &&
                                std::isfinite(box.hi.x) && std::isfinite(box.hi.y);
            for (std::size_t c = 0; c < roundabouts.size(); ++c)
                if (!finite || !all_finite || circles[c].overlaps(box))
                    near.push_back(roundabouts[c]);
        }
        if (!(r.cut_made && r.near == near)) {
            // with no circle near, the cut is the stroke: not kept twice
            r.cut.clear();
            if (!near.empty()) {
                RoadItemLists one{r.stroked};
                cut_road_lists(one, near, {1});
                r.cut = std::move(one[0]);
            }
            r.near = std::move(near);
            r.cut_made = true;
            r.footprint_made = false;
        }
        lists[i] = r.near.empty() ? r.stroked : r.cut;
    });
    if (!roundabouts.empty()) {
        if (!(roundabout_list.first == roundabouts))
            roundabout_list = {roundabouts, roundabout_items(roundabouts)};
        lists.push_back(roundabout_list.second);
    }
    kept.clear();
    for (KeptRoad &r : now)
        kept.insert_or_assign(r.value.id, std::move(r));
    return lists;
}

// `road_surface_buckets`, shared, with a memo for each group: the pieces a group's last prism
// meshed are copied from it, and each memo then holds its group's new prism. A bucket equal to
// one of `before` is that one, so that the view keeps what it uploaded of it.
SharedBuckets road_surface_buckets_kept(const std::vector<FootprintItem> &groups,
                                        const std::vector<RampUnderpass> &underpasses,
                                        unsigned threads, std::vector<PrismMemo> &memos,
                                        const SharedBuckets &before) {
    memos.resize(groups.size());
    std::vector<std::optional<MeshBucket>> made(groups.size());
    each_group_bucket(groups, threads, [&](std::size_t i, unsigned on) {
        made[i] = road_piece_bucket(groups[i], underpasses, &memos[i], on);
        memos[i].sweep();
    });
    std::vector<MeshBucket> buckets;
    std::vector<std::size_t> group_of; // the group each bucket was made for
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (made[i]) {
            buckets.push_back(std::move(*made[i]));
            group_of.push_back(i);
        }
    SharedBuckets out = share_buckets_like(std::move(buckets), before, threads);
    for (std::size_t j = 0; j < out.size(); ++j)
        memos[group_of[j]].hold(
            std::shared_ptr<const MeshPart>(out[j].bucket, &out[j].bucket->mesh));
    return out;
}

// `collect_road_footprints` of the lists, each road's own footprint taken as it was when its
// list is, and each tile of pieces met before from `tiles` when given.
ShapeList road_footprint_kept(const MapDoc &doc, const RoadItemLists &lists, unsigned threads,
                              std::unordered_map<std::uint64_t, KeptRoad> &kept, TileMemo *tiles) {
    std::vector<KeptRoad *> roads(lists.size(), nullptr);
    std::unordered_set<std::uint64_t> seen;
    for (std::size_t i = 0; i < lists.size() && i < doc.polylines.size(); ++i) {
        auto at = kept.find(doc.polylines[i].id);
        // two roads of one id keep nothing: each would take the other's
        if (seen.insert(doc.polylines[i].id).second && at != kept.end() &&
            at->second.value == doc.polylines[i])
            roads[i] = &at->second;
    }
    std::vector<ShapeList> each(lists.size());
    parallel_for(threads, lists.size(), [&](std::size_t i) {
        // a road's list is its kept cut: the lists were taken from the roads just now
        KeptRoad *road = roads[i];
        if (road && road->footprint_made) {
            each[i] = road->footprint;
            return;
        }
        each[i] = list_footprint(lists[i]);
        if (road) {
            road->footprint = each[i];
            road->footprint_made = true;
        }
    });
    ShapeList all;
    for (ShapeList &road : each)
        all.insert(all.end(), std::make_move_iterator(road.begin()),
                   std::make_move_iterator(road.end()));
    return unite_list_footprints(all, tiles, threads);
}

// Builds the buildings whose inputs changed and joins the buckets whose pieces changed; says
// whether anything was made again.
bool build_buildings_kept(const MapDoc &doc, std::optional<CutAway> cut_away, bool has_terrain,
                          unsigned threads, SceneCache::Kept &k, std::size_t &built) {
    const std::vector<Building> &list = doc.buildings;
    std::vector<KeptBuilding> now(list.size());
    std::vector<std::size_t> to_build;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Building &b = list[i];
        const double level = has_terrain ? terrain_ground_level(doc, b) : flat_ground_level(b);
        std::optional<CutAway> cut;
        if (cut_away && cut_away->building == b.id)
            cut = cut_away;
        auto kept = k.buildings.find(b.id);
        if (kept != k.buildings.end() && kept->second.value == b &&
            kept->second.ground_level == level && kept->second.cut == cut) {
            now[i] = std::move(kept->second);
            k.buildings.erase(kept);
            continue;
        }
        now[i].value = b;
        now[i].ground_level = level;
        now[i].cut = cut;
        now[i].serial = ++k.last_serial;
        to_build.push_back(i);
    }
    parallel_for(threads, to_build.size(), [&](std::size_t j) {
        KeptBuilding &b = now[to_build[j]];
        b.parts = build_building_parts(b.value, b.ground_level, b.cut);
        b.left_out = stairs_left_out(b.value);
    });
    built = to_build.size();

    std::vector<const BuildingParts *> parts;
    parts.reserve(now.size());
    for (const KeptBuilding &b : now)
        parts.push_back(&b.parts);
    // each key's run cut where the list crosses into another stretch of buildings
    std::vector<BuildingKeyRun> stretches;
    std::vector<std::size_t> stretch_keys;
    const std::vector<BuildingKeyRun> key_runs = building_key_runs(parts);
    for (std::size_t key = 0; key < key_runs.size(); ++key)
        for (auto piece : key_runs[key].pieces) {
            const std::size_t stretch = piece.first / buildings_per_stretch;
            if (stretch_keys.empty() || stretch_keys.back() != key ||
                stretches.back().pieces.back().first / buildings_per_stretch != stretch) {
                stretches.push_back({});
                stretch_keys.push_back(key);
            }
            stretches.back().pieces.push_back(piece);
        }
    std::vector<KeptRun> runs(stretches.size());
    std::vector<std::size_t> to_join;
    for (std::size_t j = 0; j < stretches.size(); ++j) {
        KeptRun &r = runs[j];
        for (auto [b, i] : stretches[j].pieces)
            r.pieces.push_back({now[b].serial, i});
        auto same = std::find_if(k.runs.begin(), k.runs.end(),
                                 [&](const KeptRun &o) { return o.pieces == r.pieces; });
        if (same != k.runs.end())
            r.bucket = std::move(same->bucket);
        else
            to_join.push_back(j);
    }
    parallel_for(threads, to_join.size(), [&](std::size_t j) {
        runs[to_join[j]].bucket =
            share_buckets({join_building_run(parts, stretches[to_join[j]])}).front();
    });
    const bool joined = !to_join.empty();
    const bool changed = built > 0 || joined || runs.size() != k.runs.size();
    k.runs = std::move(runs);
    k.building_buckets.clear();
    k.building_keys = std::move(stretch_keys);
    for (const KeptRun &r : k.runs)
        k.building_buckets.push_back(r.bucket);
    k.buildings_left_out.clear();
    for (const KeptBuilding &b : now)
        k.buildings_left_out.insert(k.buildings_left_out.end(), b.left_out.begin(),
                                    b.left_out.end());
    k.buildings.clear();
    for (KeptBuilding &b : now)
        k.buildings.insert_or_assign(b.value.id, std::move(b));
    return changed;
}

SharedScene build_scene_here(const MapDoc &doc, std::optional<CutAway> cut_away,
                             const Revisions &rev, SceneCache::Kept &k, BuildOptions options) {
    const unsigned n = build_thread_count(options);
    StageClock clock;
    const bool threaded = n > 1;
    const bool has_terrain = !terrain_is_flat(doc.terrain);

    std::vector<std::vector<Vec2>> plan;
    std::vector<ShapeList> ground_floors;
    plan.reserve(doc.buildings.size());
    ground_floors.reserve(doc.buildings.size());
    for (const Building &b : doc.buildings) {
        plan.push_back(b.points);
        ground_floors.push_back(storey_outline(b, 0));
    }
    const std::uint64_t plan_no =
                            slot_number(k.plan, k.plan_number, k.last_number, std::move(plan)),
                        floor_no = slot_number(k.ground_floors, k.ground_floor_number,
                                               k.last_number, std::move(ground_floors)),
                        content_no = slot_number(k.content, k.content_number, k.last_number,
                                                 map_content_box(doc));
    auto key = [&](Reads r) {
        return Key{r.roads ? rev.roads : 0,    r.grounds ? rev.grounds : 0,
                   r.land ? rev.land : 0,      r.surface && has_terrain ? plan_no : 0,
                   r.plan ? plan_no : 0,       r.ground_floor ? floor_no : 0,
                   r.content ? content_no : 0, r.clear ? k.clear_number : 0};
    };
    const Key roads_key = key({.roads = true}), land_key = key({.roads = true, .land = true}),
              surface_key = key({.roads = true, .land = true, .surface = true});
    // Runs a stage's body when what it was made from changed, and keeps the key it ran for;
    // each stage writes only its own slot.
    auto run = [&](Stage stage, const Key &made_from, auto &&body) {
        if (k.keys[stage] == made_from)
            return false;
        k.keys[stage].reset();
        clock.time(stage, body);
        k.keys[stage] = made_from;
        return true;
    };
    const FitGrids *grids = nullptr;

    Started cut_stage = start(threaded, [&] {
        run(cuttings_and_water, land_key, [&] {
            CutsAndTunnels cuts = build_cuttings_and_tunnels(doc);
            k.cut_outlines = std::move(cuts.cut_outlines);
            k.cut_buckets = share_buckets(std::move(cuts.buckets));
            k.water = share_buckets(water_meshes(doc));
        });
    });
    Started item_stage = start(threaded, [&] {
        run(road_items, roads_key, [&] {
            k.roundabouts = junction_specs(doc);
            k.lists = road_lists_kept(doc, k.roundabouts, n, k.roads, k.roundabout_list);
        });
    });
    Started surface_stage = start(threaded, [&] {
        const bool made = run(terrain_grids, surface_key, [&] {
            std::optional<TerrainSurface> surface = terrain_surface(doc, n);
            auto fresh = surface ? std::make_unique<SurfaceFit>(std::move(*surface)) : nullptr;
            const std::uint64_t number = k.surface_change.number + 1;
            k.surface_change =
                surface_change(k.surface ? &k.surface->grids : nullptr,
                               fresh ? &fresh->grids : nullptr, k.surface_change.number, number);
            k.surface = std::move(fresh);
        });
        // the kept index reads the terrain of the document it was made from, equal to this one
        if (!made && k.surface)
            k.surface->surface.index.terrain = &doc.terrain;
        grids = k.surface ? &k.surface->grids : nullptr;
    });
    std::size_t buildings_built = 0;
    Started building_stage = start(threaded, [&] {
        bool changed = false;
        clock.time(buildings, [&] {
            changed = build_buildings_kept(doc, cut_away, has_terrain, n, k, buildings_built);
        });
        if (!changed)
            clock.forget(buildings);
    });
    // the footprint and the surface groups run beside the markings: they share the threads
    const unsigned beside_markings = std::max(1u, n / 2);
    Started footprint_stage = start(threaded, [&] {
        item_stage.wait();
        run(road_footprint, roads_key, [&] {
            k.footprint = road_footprint_kept(doc, k.lists, beside_markings, k.roads,
                                              k.one_shot ? nullptr : &k.footprint_tiles);
        });
    });
    Started solid_stage = start(threaded, [&] {
        item_stage.wait();
        run(surface_groups, roads_key, [&] {
            k.groups =
                group_road_pieces(k.lists, k.one_shot ? nullptr : &k.group_tiles, beside_markings);
        });
        run(road_solids, roads_key, [&] {
            RampSurfaces ramps = ramp_surfaces(doc, k.groups, n);
            k.road_buckets =
                k.one_shot ? share_buckets(road_surface_buckets(k.groups, ramps.underpasses, n))
                           : road_surface_buckets_kept(k.groups, ramps.underpasses, n,
                                                       k.group_prisms, k.road_buckets);
            k.underpasses = std::move(ramps.underpasses);
            k.ramp_buckets = share_buckets_like(std::move(ramps.buckets), k.ramp_buckets, n);
        });
    });
    Started clear_stage = start(threaded, [&] {
        item_stage.wait();
        cut_stage.wait();
        run(ground_clearing, key({.roads = true, .land = true, .ground_floor = true}), [&] {
            // a number of its own, so that an edit which clears the same ground (most sculpts)
            // keeps the patches
            slot_number(
                k.clear, k.clear_number, k.last_number,
                union_shapes(ground_clear_shapes(k.lists, k.cut_outlines, k.ground_floors)));
        });
    });
    Started region_stage = start(threaded, [&] {
        footprint_stage.wait();
        clear_stage.wait();
        // the regions and grounds read the roads and grounds alone; their patches the
        // clearing too
        const bool regions_made = k.region_key != key({.roads = true, .grounds = true});
        if (regions_made)
            k.region_key.reset();
        run(regions_and_ground_patches, key({.roads = true, .grounds = true, .clear = true}), [&] {
            if (regions_made) {
                k.regions = enclosed_regions(k.footprint);
                k.ground_surfaces = ground_surfaces(doc.grounds, k.regions);
                k.region_key = key({.roads = true, .grounds = true});
            }
            k.patches = share_buckets_like(ground_surface_buckets(k.ground_surfaces, k.clear, n),
                                           k.patches, n);
        });
    });
    Started on_road_stage = start(threaded, [&] {
        footprint_stage.wait();
        run(buildings_on_roads, key({.roads = true, .plan = true}),
            [&] { k.on_roads = find_buildings_on_roads(doc.buildings, k.footprint); });
    });
    Started prop_stage = start(threaded, [&] {
        item_stage.wait();
        surface_stage.wait();
        solid_stage.wait();
        run(roadside_props, surface_key, [&] {
            // where the props stand along the roads reads the roads alone: a sculpt only lifts
            // them again
            if (k.placement_key != roads_key) {
                k.placement_key.reset();
                k.placement = place_roadside_props(doc, k.lists);
                if (!k.underpasses.empty())
                    drop_props_on_underpasses(k.placement.props, underpass_shapes(k.underpasses));
                k.placement_key = roads_key;
            }
            std::vector<PlacedProp> placed =
                grids ? props_on_terrain(k.placement.props, k.surface->surface) : k.placement.props;
            k.street_props = share_buckets(street_prop_shapes(placed));
        });
    });
    Started ground_stage = start(threaded, [&] {
        surface_stage.wait();
        cut_stage.wait();
        run(ground_mesh, key({.roads = true, .land = true, .surface = true, .content = true}), [&] {
            GroundSurfaceParts ground =
                k.surface
                    ? ground_surface_mesh(k.surface->surface.ground, k.cut_outlines, k.content, n)
                    : ground_surface_mesh(terrain_height_grids(doc.terrain), k.cut_outlines,
                                          k.content, n);
            clock.time(terrain_buckets, [&] {
                const std::optional<MaterialId> flat = doc.terrain_style.flat,
                                                steep = doc.terrain_style.steep;
                // the export's grass is the view's less the plane around the map: both are
                // copied from the ground's parts side by side; the steep ground is one bucket
                // in both lists
                MeshBucket view_grass, export_grass;
                for (MeshBucket *b : {&view_grass, &export_grass}) {
                    b->kind = SurfaceKind::Grass;
                    b->material = flat;
                }
                const unsigned half = std::max(1u, n / 2);
                run_tasks(2, {[&] {
                                  view_grass.mesh = join_mesh_copies({&ground.plane, &ground.flat},
                                                                     for_each_on(half));
                              },
                              [&] {
                                  export_grass.mesh =
                                      join_mesh_copies({&ground.flat}, for_each_on(half));
                              }});
                const SharedBuckets dirt = share_buckets(keep_filled_buckets(
                    {merge_into_bucket(SurfaceKind::Dirt, steep, {std::move(ground.steep)})}));
                k.terrain_export = share_buckets(keep_filled_buckets({std::move(export_grass)}));
                k.terrain = share_buckets(keep_filled_buckets({std::move(view_grass)}));
                for (SharedBuckets *list : {&k.terrain_export, &k.terrain})
                    list->insert(list->end(), dirt.begin(), dirt.end());
            });
        });
    });
    Started plant_stage = start(threaded, [&] {
        surface_stage.wait();
        run(plants, surface_key, [&] {
            HeightFn at = [&](double x, double y) {
                return k.surface ? graded_height_at(k.surface->surface, x, y) : 0.0;
            };
            k.plants = share_buckets(scenery_meshes(doc.scenery, at));
        });
    });
    Started bridge_stage = start(threaded, [&] {
        footprint_stage.wait();
        surface_stage.wait();
        run(bridges, surface_key, [&] {
            std::vector<const MeshBucket *> before;
            for (const SharedBucket &b : k.bridges)
                before.push_back(b.bucket.get());
            BridgeBuild made =
                build_bridges_kept(doc, k.footprint, k.surface ? &k.surface->surface : nullptr, n,
                                   &k.bridge_layout, before);
            k.bridge_layout = std::move(made.layout);
            if (!made.as_before)
                k.bridges = share_buckets_like(std::move(made.buckets), k.bridges, n);
        });
    });
    Started marking_stage = start(threaded, [&] {
        item_stage.wait();
        const bool made = run(road_markings, roads_key, [&] {
            k.markings = share_buckets_like(
                build_road_markings(doc, k.lists, k.roundabouts, for_each_on(n)), k.markings, n);
        });
        // each bucket is fitted on its own, so the markings need not wait for the main list
        surface_stage.wait();
        if (made)
            k.fitted_markings.key.reset();
        if (k.fitted_markings.key != surface_key)
            clock.time(marking_fit, [&] {
                fit_buckets(k.fitted_markings, k.markings, grids, k.surface_change, n, k.one_shot);
                k.fitted_markings.key = surface_key;
            });
    });
    Started clearance_stage = start(threaded, [&] {
        surface_stage.wait();
        run(clearance_checks, land_key, [&] {
            // the road samples of the surface's grading, which reads the same roads and land
            const GradingIndex *grading = k.surface ? &k.surface->surface.index : nullptr;
            k.low_clearances = find_low_clearances(doc, nullptr, grading);
            k.bridges_in_hills = find_bridges_in_hills(doc, grading);
        });
    });
    Started fit_stage = start(threaded, [&] {
        for (const Started *s :
             {&region_stage, &solid_stage, &cut_stage, &bridge_stage, &surface_stage})
            s->wait();
        // the main list's parts, each made again when its source was
        const std::array<std::pair<SharedBuckets *, Key>, 6> parts = {{
            {&k.patches, key({.roads = true,
                              .grounds = true,
                              .land = true,
                              .surface = true,
                              .ground_floor = true})},
            {&k.road_buckets, surface_key},
            {&k.ramp_buckets, surface_key},
            {&k.water, surface_key},
            {&k.cut_buckets, surface_key},
            {&k.bridges, surface_key},
        }};
        const std::array<Stage, 6> sources = {
            regions_and_ground_patches, road_solids,        road_solids,
            cuttings_and_water,         cuttings_and_water, bridges};
        std::vector<std::size_t> refit;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (clock.ran(sources[i]))
                k.fitted[i].key.reset();
            if (k.fitted[i].key != parts[i].second)
                refit.push_back(i);
        }
        // the parts side by side: each fit has stretches of copying that one thread does
        if (!refit.empty())
            clock.time(terrain_fit, [&] {
                parallel_for(n, refit.size(), [&](std::size_t j) {
                    const std::size_t i = refit[j];
                    fit_buckets(k.fitted[i], *parts[i].first, grids, k.surface_change, n,
                                k.one_shot);
                    k.fitted[i].key = parts[i].second;
                });
            });
    });
    for (const Started *s :
         {&building_stage, &solid_stage, &region_stage, &on_road_stage, &prop_stage, &ground_stage,
          &plant_stage, &bridge_stage, &marking_stage, &clearance_stage, &fit_stage})
        s->wait();

    if (clock.ran(roadside_props) || clock.ran(plants))
        k.props.key.reset();
    if (k.props.key != surface_key) {
        // a build that keeps nothing hands its buckets over; the others copy the kept ones
        auto buckets_of = [&](SharedBuckets &list) {
            if (k.one_shot)
                return take_buckets(std::move(list));
            std::vector<MeshBucket> copies;
            for (const SharedBucket &b : list)
                copies.push_back(*b.bucket);
            return copies;
        };
        std::vector<MeshBucket> merged = buckets_of(k.street_props);
        merge_by_material_key(merged, buckets_of(k.plants));
        k.props.buckets = share_buckets(std::move(merged));
        k.props.key = surface_key;
    }

    SharedScene out;
    SceneBuild &info = out.info;
    info.regions = k.regions;
    info.ground_surfaces = k.ground_surfaces;
    info.cut_outlines = k.cut_outlines;
    info.buildings_on_roads = k.on_roads;
    info.low_clearances = k.low_clearances;
    info.bridges_in_hills = k.bridges_in_hills;
    info.prop_placements = k.placement.props;
    info.props_left_out = k.placement.left_out;
    info.buildings_left_out = k.buildings_left_out;
    for (const Fitted &f : k.fitted)
        out.buckets.insert(out.buckets.end(), f.buckets.begin(), f.buckets.end());
    out.terrain_buckets = k.terrain;
    out.terrain_export_buckets = k.terrain_export;
    out.marking_buckets = k.fitted_markings.buckets;
    out.prop_buckets = k.props.buckets;
    out.building_buckets = k.building_buckets;
    out.building_keys = k.building_keys;
    clock.report(options.stage_times, options.counts);
    if (options.counts)
        options.counts->buildings = buildings_built;
    return out;
}

void move_shapes(ShapeList &shapes, Vec2 d) {
    for (Shape &shape : shapes)
        for (Ring &ring : shape)
            for (Vec2 &p : ring)
                p = p + d;
}

} // namespace

Vec2 scene_origin(const MapDoc &doc) {
    std::optional<PlanBox> box = map_content_box(doc);
    if (!box)
        return {0, 0};
    const double reach =
        std::max({std::abs(box->x0), std::abs(box->x1), std::abs(box->y0), std::abs(box->y1)});
    if (!(reach > far_map_distance) || !std::isfinite(reach))
        return {0, 0};
    constexpr double step = 1024;
    return {std::round((box->x0 + box->x1) / 2 / step) * step,
            std::round((box->y0 + box->y1) / 2 / step) * step};
}

SharedScene build_scene_shared(const MapDoc &doc, std::optional<CutAway> cut_away,
                               const Revisions &revisions, SceneCache &cache,
                               BuildOptions options) {
    const Vec2 origin = scene_origin(doc);
    if (cache.kept_->origin != origin) {
        const bool one_shot = cache.kept_->one_shot;
        cache.clear();
        cache.kept_->origin = origin;
        cache.kept_->one_shot = one_shot;
    }
    try {
        if (origin == Vec2{0, 0})
            return build_scene_here(doc, cut_away, revisions, *cache.kept_, options);
        MapDoc moved = doc;
        move_map(moved, Vec2{-origin.x, -origin.y});
        SharedScene out = build_scene_here(moved, cut_away, revisions, *cache.kept_, options);
        SceneBuild &info = out.info;
        info.origin = origin;
        // the plan's outputs go back where the map is; the meshes stay about the origin
        move_shapes(info.regions, origin);
        move_shapes(info.cut_outlines, origin);
        for (GroundSurface &g : info.ground_surfaces)
            move_shapes(g.polygons, origin);
        for (LowClearance &c : info.low_clearances)
            c.point = c.point + origin;
        for (BridgeInHill &b : info.bridges_in_hills)
            b.point = b.point + origin;
        for (PlacedProp &p : info.prop_placements) {
            p.x += origin.x;
            p.y += origin.y;
        }
        return out;
    } catch (...) {
        // a piece half made must not be taken for a whole one
        cache.clear();
        throw;
    }
}

SceneBuild build_scene(const MapDoc &doc, std::optional<CutAway> cut_away, BuildOptions options) {
    SceneCache cache;
    cache.kept_->one_shot = true;
    SharedScene scene = build_scene_shared(doc, cut_away, Revisions{}, cache, options);
    cache.clear();
    return to_scene_build(std::move(scene));
}

} // namespace velbase::geom
