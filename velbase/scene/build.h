// The whole scene of a map: every generator in its fixed order, each fed the earlier ones'
// results, the ground-following buckets fitted to the terrain and the plants merged into the
// roadside props; the road surfaces alone for the export's check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/land/grade.h"
#include "velbase/generate/land/ground_mesh.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/generate/roads/props.h"
#include "velbase/generate/roads/ramps.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/threads.h"
#include "velbase/history/history.h"

namespace velbase::geom {

// What one build hands back. The view joins terrain, main, marking, prop and building buckets;
// the export joins main, export terrain, marking, prop and building buckets.
// A map far from the origin is built about an origin near its middle, so that its meshes keep
// centimetres in floats: mesh vertices are relative to `origin` (plan x and y, 3D x and z);
// every plan output (regions, outlines, grounds, points) is in map coordinates.
struct SceneBuild {
    Vec2 origin{0, 0};
    // ground patches, road surfaces, ramp tubes, water, cuttings and tunnels, bridges
    std::vector<MeshBucket> buckets;
    ShapeList regions;
    std::vector<GroundSurface> ground_surfaces;
    std::vector<MeshBucket> marking_buckets;
    std::vector<MeshBucket> terrain_buckets;        // with the plane around the terrain
    std::vector<MeshBucket> terrain_export_buckets; // without it
    ShapeList cut_outlines;
    std::vector<MeshBucket> building_buckets;
    std::vector<std::uint64_t> buildings_on_roads;
    std::vector<LowClearance> low_clearances;
    std::vector<BridgeInHill> bridges_in_hills;
    std::vector<MeshBucket> prop_buckets; // roadside props with the plants and rocks merged in
    std::vector<PlacedProp> prop_placements;
    std::uint64_t props_left_out = 0;            // placements the prop cap refused
    std::vector<std::string> buildings_left_out; // what the builders capped or left out
    bool operator==(const SceneBuild &) const = default;
};

// The wall time one stage of a build took; stages on other threads overlap.
struct BuildStageTime {
    std::string_view stage;
    double seconds = 0;
};

// What a build made again rather than took from its cache.
struct BuildCounts {
    std::vector<std::string_view> stages; // in stage order
    std::size_t buildings = 0;            // buildings built again
};

// How a build runs; the scene is the same for every thread count.
struct BuildOptions {
    unsigned threads = 0;                               // 0: one per core, at most the maximum
    std::vector<BuildStageTime> *stage_times = nullptr; // filled in stage order when given
    BuildCounts *counts = nullptr;                      // filled when given
};
inline constexpr unsigned max_build_threads = 8;

SceneBuild build_scene(const MapDoc &doc, std::optional<CutAway> cut_away,
                       BuildOptions options = {});

// A bucket that builds share without copying. `id` is new for every bucket made, so that
// equal ids mean the same contents: the renderer keeps what it uploaded of an id it has.
struct SharedBucket {
    std::shared_ptr<const MeshBucket> bucket;
    std::uint64_t id = 0;
};
using SharedBuckets = std::vector<SharedBucket>;
SharedBuckets share_buckets(std::vector<MeshBucket> buckets);

// A scene whose buckets are shared with the cache that built it.
struct SharedScene {
    SceneBuild info; // the by-products and the origin; its bucket lists stay empty
    SharedBuckets buckets, terrain_buckets, terrain_export_buckets, marking_buckets, prop_buckets;
    // The buildings' buckets by stretches of the building list, each with its material key's
    // place among the keys: the stretches of one key, joined in order, make its bucket.
    SharedBuckets building_buckets;
    std::vector<std::size_t> building_keys;
    // In the view's drawing order: main, terrain, marking, prop and building buckets.
    SharedBuckets view_buckets() const;
};
// The scene as one value: buckets no one else holds are moved, the others copied.
SceneBuild to_scene_build(SharedScene scene);

// What the last build of a document made, stage by stage and building by building, with the
// revisions and inputs each piece was made from. A build with the cache makes again only the
// pieces whose inputs changed and gives the scene a build from nothing gives. One build at a
// time uses a cache.
class SceneCache {
  public:
    SceneCache();
    ~SceneCache();
    SceneCache(SceneCache &&) noexcept;
    SceneCache &operator=(SceneCache &&) noexcept;
    void clear();
    // The bytes of the meshes, shapes and grids it keeps, counting a shared bucket once.
    std::size_t kept_bytes() const;
    struct Kept;

  private:
    friend SharedScene build_scene_shared(const MapDoc &, std::optional<CutAway>, const Revisions &,
                                          SceneCache &, BuildOptions);
    friend SceneBuild build_scene(const MapDoc &, std::optional<CutAway>, BuildOptions);
    std::unique_ptr<Kept> kept_;
};

// The scene of `doc`, whose parts are at `revisions` (the history's numbers: equal numbers
// must mean equal contents), reusing what the cache kept.
SharedScene build_scene_shared(const MapDoc &doc, std::optional<CutAway> cut_away,
                               const Revisions &revisions, SceneCache &cache,
                               BuildOptions options = {});

// Maps whose content lies within this of the origin are built where they are.
inline constexpr double far_map_distance = 10000;
// The origin a map's scene is built about: none (0, 0) near the origin, else the middle of its
// content rounded to whole 1,024 m, so that the terrain's chunks move as they are.
Vec2 scene_origin(const MapDoc &doc);

// The threads a build with these options runs on.
unsigned build_thread_count(BuildOptions options);

// The road-surface buckets of the map alone; empty means there is nothing to export.
std::vector<MeshBucket> road_network_surfaces(const MapDoc &doc);

// The solid of one surface group: a prism from 0.6 m under its level (from 0 at level 0) to its
// top, or the body of a sloped piece, capped where an underpass runs beneath it; none without
// triangles. The same on any number of threads.
std::optional<MeshBucket> road_piece_bucket(const FootprintItem &group,
                                            const std::vector<RampUnderpass> &underpasses,
                                            PrismMemo *memo = nullptr, unsigned threads = 1);
// One bucket per group that has triangles, in group order, whatever the thread count.
std::vector<MeshBucket> road_surface_buckets(const std::vector<FootprintItem> &groups,
                                             const std::vector<RampUnderpass> &underpasses,
                                             unsigned threads = 1);

// Where no ground patch is built: the sloped items' shapes, then the cut outlines, then the
// outlines of the buildings' ground storeys, `storey_outline(b, 0)` of each (not united).
ShapeList ground_clear_shapes(const RoadItemLists &lists, const ShapeList &cut_outlines,
                              const std::vector<ShapeList> &ground_floors);

// Every underpass's shapes, in order.
ShapeList underpass_shapes(const std::vector<RampUnderpass> &underpasses);
// Removes the placements off the road that stand inside an underpass shape; the rest keep
// their order.
void drop_props_on_underpasses(std::vector<PlacedProp> &props, const ShapeList &shapes);

// Ids of the buildings, in document order, that cover more than 0.5 m2 of the footprint.
std::vector<std::uint64_t> find_buildings_on_roads(const std::vector<Building> &buildings,
                                                   const ShapeList &footprint);
bool building_overlaps(const Building &building, const ShapeList &shapes);

// Copies raised onto the road grids (props on a bridge or in a tunnel) or the ground grids.
std::vector<PlacedProp> props_on_terrain(const std::vector<PlacedProp> &props,
                                         const TerrainSurface &surface);

// Each bucket appended to the first of the same material key, or pushed at the end.
void merge_by_material_key(std::vector<MeshBucket> &into, std::vector<MeshBucket> buckets);

// The buckets with at least one index, in order.
std::vector<MeshBucket> keep_filled_buckets(std::vector<MeshBucket> buckets);

// Ground levels and heights the generators stand on.
double flat_ground_level(const Building &building);
double terrain_ground_level(const MapDoc &doc, const Building &building);
double graded_height_at(const TerrainSurface &surface, double x, double y);

} // namespace velbase::geom
