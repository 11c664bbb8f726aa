// Scene assembly: the generators in their fixed order, the terrain fit and the bucket merges.
//
// [SECTION] Threads
// [SECTION] Road surfaces
// [SECTION] By-products
// [SECTION] Heights
// [SECTION] The scene
#include "velbase/geom/build.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "velbase/geom/cutting.h"
#include "velbase/geom/drape.h"
#include "velbase/geom/elevation.h"
#include "velbase/geom/ground_mesh.h"
#include "velbase/geom/plants.h"
#include "velbase/geom/water.h"
#include "velbase/terrain.h"

namespace velbase::geom {

namespace {

// [SECTION] Threads

// Runs every task once on up to `threads` threads. Each task writes only its own results, so
// the outcome does not depend on the count; with one thread they run in list order.
void run_tasks(unsigned threads, const std::vector<std::function<void()>> &tasks) {
    // The count is held between one and the number of tasks: 8 threads for 4 tasks give 4, and 0
    // threads give 1. An empty list gives 0 and falls into the plain loop, which then does
    // nothing.
    const unsigned n = std::min<std::size_t>(std::max(threads, 1u), tasks.size());
    if (n <= 1) {
        for (const std::function<void()> &t : tasks)
            t();
        return;
    }
    // `fetch_add` hands each index to exactly one worker, so no task runs twice and a worker that
    // finishes early takes the next one. Each worker stops on drawing its first index past the
    // end.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();)
            tasks[i]();
    };
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    // The calling thread works too, so only n - 1 threads are started.
    for (unsigned i = 1; i < n; ++i)
        pool.emplace_back(worker);
    worker();
    // The workers hold references to `next` and `tasks`, so all must be joined before this frame
    // ends. After the joins the caller can read what the tasks wrote.
    for (std::thread &t : pool)
        t.join();
}

// `body(i)` for every i below `count`, spread over the threads.
void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)> &body) {
    std::vector<std::function<void()>> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        tasks.push_back([&body, i] { body(i); });
    run_tasks(threads, tasks);
}

// Each road stroked on its own, then the roundabouts cut in: the same lists as `road_pieces`.
RoadItemLists stroked_road_pieces(const MapDoc &doc, unsigned threads) {
    // Every road gets its slot before the threads start, so each writes `lists[i]` without the
    // outer vector growing. The extra place reserved is for the list of roundabout items that may
    // follow.
    RoadItemLists lists(doc.polylines.size());
    lists.reserve(doc.polylines.size() + 1);
    parallel_for(threads, doc.polylines.size(),
                 [&](std::size_t i) { lists[i] = stroke_roads(doc.polylines[i]); });
    cut_roundabouts(lists, junction_specs(doc));
    return lists;
}

// Splitting comes before draping, because draping can only follow the grid where the mesh has
// vertices. Without a separate road grid, the road cases use the ground grid.
void fit_to_terrain(MeshBucket &bucket, const TerrainSurface &surface) {
    const ChunkGrids &road = surface.road ? *surface.road : surface.ground;
    switch (bucket.fit) {
    case GroundFit::SplitGround:
        split_at_grid(bucket, 2);
        drape_on_ground(bucket, surface.ground);
        break;
    case GroundFit::SplitRoad:
        split_at_grid(bucket, 2);
        drape_on_ground(bucket, road);
        break;
    case GroundFit::DrapeGround:
        drape_on_ground(bucket, surface.ground);
        break;
    case GroundFit::DrapeRoad:
        drape_on_ground(bucket, road);
        break;
    case GroundFit::Absolute:
        break;
    }
}

// The deck underside of a raised flat piece lies this far under its surface.
constexpr double deck_depth = 0.6;
// A building covering more road than this (m2) stands on the road.
constexpr double building_on_road_area = 0.5;

} // namespace

unsigned build_thread_count(BuildThreads threads) {
    // A requested count is taken as it stands, even above `max_build_threads`. The clamp applies
    // only to the detected count, which may be 0 when the hardware does not tell.
    if (threads.count > 0)
        return threads.count;
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_build_threads);
}

// [SECTION] Road surfaces

std::optional<MeshBucket> road_piece_bucket(const SurfaceGroup &group) {
    const double l = group.level_height, h = group.height;
    MeshBucket bucket;
    if (!group.slope) {
        // At level 0 the piece reaches down to 0, and at any other level it hangs `deck_depth`
        // below its surface. With height 0.2, level 0 gives a solid from 0 to 0.2 and level 5 one
        // from 4.4 to 5.2.
        bucket.mesh = prism_mesh(group.shapes, l == 0 ? 0 : l - deck_depth, l + h);
        bucket.fit = l == 0 ? GroundFit::SplitGround : GroundFit::SplitRoad;
    } else {
        // A sloped piece takes its top and underside from its path, so `l` plays no part in the
        // mesh and counts only in `bucket.height` below.
        bucket.mesh = solid_between_fields(group.shapes, slope_height_offset(*group.slope, h),
                                           slope_underside_height(*group.slope));
        bucket.fit = GroundFit::SplitGround;
    }
    if (bucket.mesh.indices.empty())
        return std::nullopt;
    bucket.material = group.material;
    bucket.kind = group.kind;
    bucket.height = l + h;
    return bucket;
}

// The order of the groups is kept, and groups whose mesh came out empty are left out.
std::vector<MeshBucket> road_surface_buckets(const std::vector<SurfaceGroup> &groups) {
    std::vector<MeshBucket> out;
    for (const SurfaceGroup &g : groups)
        if (std::optional<MeshBucket> b = road_piece_bucket(g))
            out.push_back(std::move(*b));
    return out;
}

// The buckets are returned with `fit` set but not yet applied, so their heights are still relative
// to the terrain.
std::vector<MeshBucket> road_network_surfaces(const MapDoc &doc) {
    return road_surface_buckets(group_road_pieces(road_pieces(doc)));
}

// [SECTION] By-products

ShapeList ground_clear_shapes(const RoadItemLists &lists, const ShapeList &cut_outlines) {
    // Flat items are passed over at every level; only sloped pieces and the cut outlines count.
    // The shapes may overlap, so `build_scene` unites them before use.
    ShapeList out;
    for (const std::vector<FootprintItem> &list : lists)
        for (const FootprintItem &item : list)
            if (item.slope)
                out.insert(out.end(), item.shapes.begin(), item.shapes.end());
    out.insert(out.end(), cut_outlines.begin(), cut_outlines.end());
    return out;
}

bool building_overlaps(const Building &building, const ShapeList &shapes) {
    std::optional<Contour> outline = clean_polygon(building.points);
    if (!outline)
        return false;
    // The test is strict: an overlap of exactly 0.5 m2 does not count, 0.6 does. An outline that
    // cannot be cleaned never overlaps.
    return intersection_area({{std::move(*outline)}}, shapes) > building_on_road_area;
}

std::vector<std::uint64_t> find_buildings_on_roads(const std::vector<Building> &buildings,
                                                   const ShapeList &footprint) {
    std::vector<std::uint64_t> out;
    for (const Building &b : buildings)
        if (building_overlaps(b, footprint))
            out.push_back(b.id);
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

// Only the mesh of a later bucket is taken over; all other fields stay those of the first bucket
// with that key. Incoming buckets also merge with each other, since each new key joins `into` at
// once.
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
    // This reads the document's terrain, not the graded surface, so it can run while
    // `terrain_surface` is still at work. With no mean height the building stands at 0.
    return mean_terrain_height(doc.terrain, building.points).value_or(0);
}

double graded_height_at(const TerrainSurface &surface, double x, double y) {
    return sample_graded_grid(surface.ground, x, y);
}

// [SECTION] The scene

SceneBuild build_scene(const MapDoc &doc, std::optional<CutAway> cut_away, BuildThreads threads) {
    const unsigned n = build_thread_count(threads);
    SceneBuild out;

    // The stages that read only the document run side by side.
    RoadItemLists lists;
    PropPlacement placement;
    ShapeList footprint;
    std::vector<SurfaceGroup> groups;
    std::vector<MeshBucket> road_buckets;
    CutsAndTunnels cuts;
    std::vector<MeshBucket> water;
    std::optional<TerrainSurface> surface;
    // Taken from the document up front, because `surface` is being written by another task of the
    // same batch and must not be read there.
    const bool has_terrain = !terrain_is_flat(doc.terrain);
    run_tasks(n, {
                     [&] {
                         // One thread is passed because this is already a task of the pool. The
                         // four steps stay in one task as each needs the result of an earlier one.
                         lists = stroked_road_pieces(doc, 1);
                         footprint = collect_road_footprints(lists);
                         groups = group_road_pieces(lists);
                         road_buckets = road_surface_buckets(groups);
                     },
                     [&] { surface = terrain_surface(doc); },
                     [&] {
                         GroundLevelFn level = [&](const Building &b) {
                             return has_terrain ? terrain_ground_level(doc, b)
                                                : flat_ground_level(b);
                         };
                         out.building_buckets = build_buildings(doc.buildings, level, cut_away);
                     },
                     [&] {
                         cuts = build_cuttings_and_tunnels(doc);
                         water = water_meshes(doc);
                     },
                 });

    // Then what stands on the roads, the regions and the land.
    GroundSurfaceParts ground;
    std::vector<MeshBucket> plants;
    // The second batch starts only when the first has been joined. Its tasks share `lists`,
    // `footprint`, `surface` and `cuts` for reading, and each writes its own results.
    run_tasks(n,
              {
                  [&] {
                      placement = place_roadside_props(doc, lists);
                      std::vector<PlacedProp> placed =
                          surface ? props_on_terrain(placement.props, *surface) : placement.props;
                      out.prop_buckets = street_prop_shapes(placed);
                  },
                  [&] {
                      // The regions come first because the ground surfaces are made from them, and
                      // the buckets from those surfaces.
                      out.regions = enclosed_regions(footprint);
                      out.ground_surfaces = ground_surfaces(doc.grounds, out.regions);
                      out.buildings_on_roads = find_buildings_on_roads(doc.buildings, footprint);
                      out.buckets = ground_surface_buckets(
                          out.ground_surfaces,
                          union_shapes(ground_clear_shapes(lists, cuts.cut_outlines)));
                  },
                  [&] {
                      const std::optional<PlanBox> content = map_content_box(doc);
                      ground =
                          surface ? ground_surface_mesh(surface->ground, cuts.cut_outlines, content)
                                  : ground_surface_mesh(terrain_height_grids(doc.terrain),
                                                        cuts.cut_outlines, content);
                  },
                  [&] {
                      HeightFn at = [&](double x, double y) {
                          return surface ? graded_height_at(*surface, x, y) : 0.0;
                      };
                      plants = scenery_meshes(doc.scenery, at);
                  },
              });

    // The lists are appended only now because a task above assigns `out.buckets` as a whole.
    // Moving `cuts.buckets` leaves `cuts.cut_outlines` intact for the end.
    for (std::vector<MeshBucket> *list : {&road_buckets, &water, &cuts.buckets})
        std::move(list->begin(), list->end(), std::back_inserter(out.buckets));

    // Buildings, props and plants are not fitted here, as they got their ground heights while
    // being made. Without a surface the buckets keep their heights.
    if (surface) {
        parallel_for(n, out.buckets.size(),
                     [&](std::size_t i) { fit_to_terrain(out.buckets[i], *surface); });
        parallel_for(n, out.marking_buckets.size(),
                     [&](std::size_t i) { fit_to_terrain(out.marking_buckets[i], *surface); });
    }

    merge_by_material_key(out.prop_buckets, std::move(plants));

    const std::optional<MaterialId> flat = doc.terrain_style.flat, steep = doc.terrain_style.steep;
    // The export buckets leave out `ground.plane`. They copy the flat and steep meshes, so they
    // must be made before the next statement moves those away.
    out.terrain_export_buckets =
        keep_filled_buckets({merge_into_bucket(SurfaceKind::Grass, flat, {ground.flat}),
                             merge_into_bucket(SurfaceKind::Dirt, steep, {ground.steep})});
    out.terrain_buckets = keep_filled_buckets(
        {merge_into_bucket(SurfaceKind::Grass, flat,
                           {std::move(ground.plane), std::move(ground.flat)}),
         merge_into_bucket(SurfaceKind::Dirt, steep, {std::move(ground.steep)})});

    out.cut_outlines = std::move(cuts.cut_outlines);
    // These are the placements as first made, with base heights that do not include the terrain;
    // only the copy used for the prop meshes was raised.
    out.prop_placements = std::move(placement.props);
    out.props_left_out = placement.left_out;
    return out;
}

} // namespace velbase::geom
