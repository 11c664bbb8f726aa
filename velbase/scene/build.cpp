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
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// [SECTION] Threads

// Runs every task once on up to `threads` threads. Each task writes only its own results, so
// the outcome does not depend on the count; with one thread they run in list order.
void run_tasks(unsigned threads, const std::vector<std::function<void()>> &tasks) {
    const unsigned n = std::min<std::size_t>(std::max(threads, 1u), tasks.size());
    if (n <= 1) {
        for (const std::function<void()> &t : tasks)
            t();
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();)
            tasks[i]();
    };
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    for (unsigned i = 1; i < n; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool)
        t.join();
}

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
        seconds_[stage] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    void report(std::vector<BuildStageTime> *out) const {
        if (!out)
            return;
        out->clear();
        for (std::size_t i = 0; i < stage_count; ++i)
            out->push_back({stage_names[i], seconds_[i]});
    }

  private:
    double seconds_[stage_count] = {};
};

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
    // the chunk a grid lookup of this coordinate reads (two samples to a metre, 32 to a chunk)
    static std::int64_t chunk_of(double v) { return saturate_i32(std::floor(v * 0.5)) >> 5; }
    std::unordered_set<ChunkKey, ChunkKeyHash> keys_;
    ChunkKey lo_{INT32_MAX, INT32_MAX}, hi_{INT32_MIN, INT32_MIN};
};

// The drape reads the slope 2 m to either side of a vertex; a cell more keeps clear of it.
constexpr double slope_reach = 4;
// A chunk's side: 32 cells of the 2 m grid.
constexpr double chunk_metres = 64;

// The triangles of a part sorted into those whose box (grown by the slope reach) may reach a
// raised chunk and the others, each triangle with its own three vertices.
std::pair<MeshPart, MeshPart> part_by_reach(const MeshPart &m, const RaisedChunks &raised) {
    std::pair<MeshPart, MeshPart> out;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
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

// Cuts at the 2 m grid what reaches a raised chunk; the rest stays whole, after the cut pieces.
// Long triangles are first cut at the chunk lines (which are grid lines too), so that only
// their pieces near raised land are cut finer.
void split_where_raised(MeshBucket &bucket, const RaisedChunks &raised) {
    auto [near, far] = part_by_reach(bucket.mesh, raised);
    if (far.indices.empty()) {
        split_at_grid(bucket, 2);
        return;
    }
    MeshBucket pieces = bucket;
    pieces.mesh = std::move(near);
    if (!pieces.mesh.indices.empty()) {
        split_at_grid(pieces, chunk_metres);
        auto [close, clear] = part_by_reach(pieces.mesh, raised);
        pieces.mesh = std::move(close);
        split_at_grid(pieces, 2);
        append_mesh(pieces.mesh, std::move(clear));
    }
    append_mesh(pieces.mesh, std::move(far));
    bucket.mesh = std::move(pieces.mesh);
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

void fit_to_terrain(MeshBucket &bucket, const FitGrids &grids) {
    switch (bucket.fit) {
    case GroundFit::SplitGround:
        split_where_raised(bucket, grids.raised_ground);
        drape_on_ground(bucket, grids.ground);
        break;
    case GroundFit::SplitRoad:
        split_where_raised(bucket, grids.raised_road);
        drape_on_ground(bucket, grids.road);
        break;
    case GroundFit::DrapeGround:
        drape_on_ground(bucket, grids.ground);
        break;
    case GroundFit::DrapeRoad:
        drape_on_ground(bucket, grids.road);
        break;
    case GroundFit::Absolute:
        break;
    }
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

void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)> &body) {
    std::vector<std::function<void()>> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        tasks.push_back([&body, i] { body(i); });
    run_tasks(threads, tasks);
}

unsigned build_thread_count(BuildOptions options) {
    if (options.threads > 0)
        return options.threads;
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_build_threads);
}

// [SECTION] Road surfaces

std::optional<MeshBucket> road_piece_bucket(const FootprintItem &group,
                                            const std::vector<RampUnderpass> &underpasses) {
    const double l = group.level_height, h = group.height;
    MeshBucket bucket;
    if (!group.slope) {
        bucket.mesh = prism_mesh(group.shapes, l == 0 ? 0 : l - deck_depth, l + h);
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
    parallel_for(threads, groups.size(),
                 [&](std::size_t i) { made[i] = road_piece_bucket(groups[i], underpasses); });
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
                              const std::vector<Building> &buildings) {
    ShapeList out;
    for (const std::vector<FootprintItem> &list : lists)
        for (const FootprintItem &item : list)
            if (item.slope)
                out.insert(out.end(), item.shapes.begin(), item.shapes.end());
    out.insert(out.end(), cut_outlines.begin(), cut_outlines.end());
    // a ground slab would run through the ground floor
    for (const Building &b : buildings) {
        ShapeList outline = storey_outline(b, 0);
        out.insert(out.end(), outline.begin(), outline.end());
    }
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

// [SECTION] The scene

namespace {

SceneBuild build_scene_here(const MapDoc &doc, std::optional<CutAway> cut_away,
                            BuildOptions options) {
    const unsigned n = build_thread_count(options);
    StageClock clock;
    SceneBuild out;

    // Each stage starts once what it reads is there and writes only its own results; on one
    // thread they run in this order.
    const bool threaded = n > 1;
    // found once: the road pieces are cut by them and the markings paint them
    std::vector<RoundaboutRecord> roundabouts;
    RoadItemLists lists;
    PropPlacement placement;
    ShapeList footprint, clear;
    std::vector<FootprintItem> groups;
    std::vector<MeshBucket> road_buckets;
    RampSurfaces ramps;
    std::vector<MeshBucket> bridge_buckets;
    CutsAndTunnels cuts;
    std::vector<MeshBucket> water;
    std::optional<TerrainSurface> surface;
    GroundSurfaceParts ground;
    std::vector<MeshBucket> plant_buckets;
    const bool has_terrain = !terrain_is_flat(doc.terrain);

    Started cut_stage = start(threaded, [&] {
        clock.time(cuttings_and_water, [&] {
            cuts = build_cuttings_and_tunnels(doc);
            water = water_meshes(doc);
        });
    });
    Started item_stage = start(threaded, [&] {
        clock.time(road_items, [&] {
            roundabouts = junction_specs(doc);
            lists =
                road_pieces(doc, roundabouts,
                            [n](std::size_t count, const std::function<void(std::size_t)> &body) {
                                parallel_for(n, count, body);
                            });
        });
    });
    std::optional<FitGrids> fit_grids;
    Started surface_stage = start(threaded, [&] {
        clock.time(terrain_grids, [&] {
            surface = terrain_surface(doc);
            if (surface)
                fit_grids.emplace(*surface);
        });
    });
    Started building_stage = start(threaded, [&] {
        clock.time(buildings, [&] {
            GroundLevelFn level = [&](const Building &b) {
                return has_terrain ? terrain_ground_level(doc, b) : flat_ground_level(b);
            };
            out.building_buckets = build_buildings(doc.buildings, level, cut_away);
            for (const Building &b : doc.buildings) {
                std::vector<std::string> lines = stairs_left_out(b);
                std::move(lines.begin(), lines.end(), std::back_inserter(out.buildings_left_out));
            }
        });
    });
    Started footprint_stage = start(threaded, [&] {
        item_stage.wait();
        clock.time(road_footprint, [&] { footprint = collect_road_footprints(lists); });
    });
    Started solid_stage = start(threaded, [&] {
        item_stage.wait();
        clock.time(surface_groups, [&] { groups = group_road_pieces(lists); });
        clock.time(road_solids, [&] {
            ramps = ramp_surfaces(doc, groups);
            road_buckets = road_surface_buckets(groups, ramps.underpasses, n);
        });
    });
    Started clear_stage = start(threaded, [&] {
        item_stage.wait();
        cut_stage.wait();
        clock.time(ground_clearing, [&] {
            clear = union_shapes(ground_clear_shapes(lists, cuts.cut_outlines, doc.buildings));
        });
    });
    Started region_stage = start(threaded, [&] {
        footprint_stage.wait();
        clear_stage.wait();
        clock.time(regions_and_ground_patches, [&] {
            out.regions = enclosed_regions(footprint);
            out.ground_surfaces = ground_surfaces(doc.grounds, out.regions);
            out.buckets = ground_surface_buckets(out.ground_surfaces, clear);
        });
    });
    Started on_road_stage = start(threaded, [&] {
        footprint_stage.wait();
        clock.time(buildings_on_roads, [&] {
            out.buildings_on_roads = find_buildings_on_roads(doc.buildings, footprint);
        });
    });
    Started prop_stage = start(threaded, [&] {
        item_stage.wait();
        surface_stage.wait();
        solid_stage.wait();
        clock.time(roadside_props, [&] {
            placement = place_roadside_props(doc, lists);
            if (!ramps.underpasses.empty())
                drop_props_on_underpasses(placement.props, underpass_shapes(ramps.underpasses));
            std::vector<PlacedProp> placed =
                surface ? props_on_terrain(placement.props, *surface) : placement.props;
            out.prop_buckets = street_prop_shapes(placed);
        });
    });
    Started ground_stage = start(threaded, [&] {
        surface_stage.wait();
        cut_stage.wait();
        clock.time(ground_mesh, [&] {
            const std::optional<PlanBox> content = map_content_box(doc);
            ground = surface ? ground_surface_mesh(surface->ground, cuts.cut_outlines, content)
                             : ground_surface_mesh(terrain_height_grids(doc.terrain),
                                                   cuts.cut_outlines, content);
        });
    });
    Started plant_stage = start(threaded, [&] {
        surface_stage.wait();
        clock.time(plants, [&] {
            HeightFn at = [&](double x, double y) {
                return surface ? graded_height_at(*surface, x, y) : 0.0;
            };
            plant_buckets = scenery_meshes(doc.scenery, at);
        });
    });
    Started bridge_stage = start(threaded, [&] {
        footprint_stage.wait();
        surface_stage.wait();
        clock.time(bridges, [&] {
            bridge_buckets = build_bridges(doc, footprint, surface ? &*surface : nullptr);
        });
    });
    Started marking_stage = start(threaded, [&] {
        item_stage.wait();
        clock.time(road_markings, [&] {
            out.marking_buckets = build_road_markings(
                doc, lists, roundabouts,
                [n](std::size_t count, const std::function<void(std::size_t)> &body) {
                    parallel_for(n, count, body);
                });
        });
        // each bucket is fitted on its own, so the markings need not wait for the main list
        surface_stage.wait();
        clock.time(marking_fit, [&] {
            if (fit_grids)
                parallel_for(n, out.marking_buckets.size(), [&](std::size_t i) {
                    fit_to_terrain(out.marking_buckets[i], *fit_grids);
                });
        });
    });
    Started clearance_stage = start(threaded, [&] {
        clock.time(clearance_checks, [&] {
            out.low_clearances = find_low_clearances(doc);
            out.bridges_in_hills = find_bridges_in_hills(doc);
        });
    });
    Started fit_stage = start(threaded, [&] {
        for (const Started *s :
             {&region_stage, &solid_stage, &cut_stage, &bridge_stage, &surface_stage})
            s->wait();
        for (std::vector<MeshBucket> *list :
             {&road_buckets, &ramps.buckets, &water, &cuts.buckets, &bridge_buckets})
            std::move(list->begin(), list->end(), std::back_inserter(out.buckets));
        clock.time(terrain_fit, [&] {
            if (fit_grids)
                parallel_for(n, out.buckets.size(),
                             [&](std::size_t i) { fit_to_terrain(out.buckets[i], *fit_grids); });
        });
    });
    for (const Started *s :
         {&building_stage, &solid_stage, &region_stage, &on_road_stage, &prop_stage, &ground_stage,
          &plant_stage, &bridge_stage, &marking_stage, &clearance_stage, &fit_stage})
        s->wait();

    merge_by_material_key(out.prop_buckets, std::move(plant_buckets));

    clock.time(terrain_buckets, [&] {
        const std::optional<MaterialId> flat = doc.terrain_style.flat,
                                        steep = doc.terrain_style.steep;
        out.terrain_export_buckets =
            keep_filled_buckets({merge_into_bucket(SurfaceKind::Grass, flat, {ground.flat}),
                                 merge_into_bucket(SurfaceKind::Dirt, steep, {ground.steep})});
        out.terrain_buckets = keep_filled_buckets(
            {merge_into_bucket(SurfaceKind::Grass, flat,
                               {std::move(ground.plane), std::move(ground.flat)}),
             merge_into_bucket(SurfaceKind::Dirt, steep, {std::move(ground.steep)})});
    });

    out.cut_outlines = std::move(cuts.cut_outlines);
    out.prop_placements = std::move(placement.props);
    out.props_left_out = placement.left_out;
    clock.report(options.stage_times);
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

SceneBuild build_scene(const MapDoc &doc, std::optional<CutAway> cut_away, BuildOptions options) {
    const Vec2 origin = scene_origin(doc);
    if (origin == Vec2{0, 0})
        return build_scene_here(doc, cut_away, options);
    MapDoc moved = doc;
    move_map(moved, Vec2{-origin.x, -origin.y});
    SceneBuild out = build_scene_here(moved, cut_away, options);
    out.origin = origin;
    // the plan's outputs go back where the map is; the meshes stay about the origin
    move_shapes(out.regions, origin);
    move_shapes(out.cut_outlines, origin);
    for (GroundSurface &g : out.ground_surfaces)
        move_shapes(g.polygons, origin);
    for (LowClearance &c : out.low_clearances)
        c.point = c.point + origin;
    for (BridgeInHill &b : out.bridges_in_hills)
        b.point = b.point + origin;
    for (PlacedProp &p : out.prop_placements) {
        p.x += origin.x;
        p.y += origin.y;
    }
    return out;
}

} // namespace velbase::geom
