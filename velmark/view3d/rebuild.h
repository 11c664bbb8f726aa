// The background rebuild: the revisions of the document the scene shows, the change test that
// starts one build at a time, and the swap that hands the renderer a whole new scene at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/history/history.h"
#include "velbase/scene/build.h"
#include "velbase/scene/walk.h"
#include "velmark/app/background_task.h"
#include "velmark/renderer/frame.h"
#include "velmark/view3d/scene_materials.h"
#include "velmark/view3d/stretches.h"
#include "velmark/view3d/view3d.h"

namespace velmark::rebuild {

using velbase::geom::CutAway;

// What one build hands back to the frame.
struct BuildResult {
    velbase::geom::SharedBuckets buckets; // in drawing order, the large ones as stretches
    // Each bucket as the renderer uploads it, made on the worker for the buckets the last
    // build did not hand over already; an empty one leaves the work to the upload.
    std::vector<renderer::UploadMesh> uploads;
    std::vector<renderer::MeshRuns> runs; // with the uploads, for the same buckets
    velbase::geom::ShapeList cut_outlines;
    velbase::geom::ShapeList regions;
    std::vector<velbase::geom::GroundSurface> ground_pieces;
    std::vector<std::uint64_t> buildings_on_roads;
    std::vector<velbase::geom::LowClearance> low_clearances;
    std::vector<velbase::geom::BridgeInHill> bridges_in_hills;
    std::vector<std::string> buildings_left_out;
    std::vector<velbase::MaterialDef> materials; // the document's own, as the build saw them
    std::vector<velbase::geom::PlacedProp> props;
    std::vector<view3d::GridLine> grid; // cut by `cut_outlines` here, off the frame
    velbase::Vec2 origin{0, 0};         // the meshes' and the grid's, in map coordinates
    // Made only by a build started in walk mode.
    std::shared_ptr<const velbase::WalkWorld> walk_world;
    float ms = 0;
};

// One render-ready mesh of the scene: its vertices in metres about the scene's origin and the
// material it is drawn with; no material means the surface kind's default look.
struct SceneMesh {
    std::shared_ptr<const velbase::geom::MeshBucket> bucket; // shared with the build's cache
    std::uint64_t id = 0;                                    // of the bucket's contents
    const velbase::geom::MeshPart &mesh() const { return bucket->mesh; }
    velbase::geom::SurfaceKind kind = velbase::geom::SurfaceKind::Road;
    std::optional<velbase::MaterialDef> material;
    MaterialHandle material_handle = 0; // set when the swap is given the scene materials
    renderer::UploadMesh upload;        // `renderer::upload_mesh` of `mesh`, until uploaded
    renderer::MeshRuns runs;            // `renderer::mesh_runs` with the upload
};

// A build from nothing.
BuildResult run_build_task(std::optional<CutAway> interior, velbase::MapDoc doc, bool walk_mode);

// What the builds of one document keep between them: the scene's pieces and the buckets the
// last build handed over, so that only what an edit touched is built and uploaded again.
struct KeptBuild {
    velbase::geom::SceneCache scene;
    view3d::StretchMemo stretches;
    std::unordered_set<std::uint64_t> handed_over;
};
// A build of the document at these revisions that makes again only what changed since the
// last build with `kept`, and gives the scene a build from nothing gives.
BuildResult run_kept_build(std::optional<CutAway> interior, const velbase::MapDoc &doc,
                           const velbase::Revisions &revisions, bool walk_mode, KeptBuild &kept,
                           velbase::geom::BuildCounts *counts = nullptr);

// The body of a build on a worker: owns its interior, document copy and walk flag, and is
// given the document's revisions and what the builds before it kept.
using BuildFn = std::function<BuildResult(std::optional<CutAway>, velbase::MapDoc, bool,
                                          const velbase::Revisions &, KeptBuild &)>;
BuildResult run_kept_task(std::optional<CutAway> interior, velbase::MapDoc doc, bool walk_mode,
                          const velbase::Revisions &revisions, KeptBuild &kept);

struct Rebuild {
    // What the last build started from: the document's revisions and the interior open.
    std::optional<velbase::Revisions> revisions;
    std::optional<CutAway> interior;

    bool built = false;    // a build of the snapshot was applied; cleared to force one
    bool building = false; // started and not yet applied
    bool walk_mode = false;
    std::optional<float> last_ms;
    std::uint64_t triangle_count = 0;

    // By-products of the last applied build.
    std::vector<velbase::geom::PlacedProp> props;
    velbase::geom::ShapeList regions;
    velbase::geom::ShapeList cut_outlines;
    std::vector<velbase::geom::GroundSurface> ground_pieces;
    std::vector<std::uint64_t> buildings_on_roads;
    std::vector<velbase::geom::LowClearance> low_clearances;
    std::vector<velbase::geom::BridgeInHill> bridges_in_hills;
    std::vector<std::string> buildings_left_out; // what the building builder capped or left out
    std::vector<view3d::GridLine> grid_lines;
    std::shared_ptr<const velbase::WalkWorld> walk_world; // while walk mode is open

    // The scene the renderer shows; `scene_generation` grows by one with every swap.
    std::vector<SceneMesh> scene;
    std::uint64_t scene_generation = 0;
    // Where the shown scene's meshes, grid and walk world stand: the map point they take as
    // their origin (0, 0 unless the map lies far from it).
    velbase::Vec2 origin{0, 0};

    BuildFn build = run_kept_task;
    // Used by one build at a time: the task that holds it is the only one running.
    std::shared_ptr<KeptBuild> kept = std::make_shared<KeptBuild>();
    app::BackgroundTask<BuildResult> task; // at most one build
};

// Whether the document's revisions (or the interior open) differ from those the last build
// started from.
bool scene_is_stale(const Rebuild &r, const velbase::Revisions &revisions,
                    const std::optional<CutAway> &interior);
// Starts a build of the document at these revisions when none runs and the scene is stale;
// says whether it started.
bool start_rebuild(Rebuild &r, const velbase::MapDoc &doc, const velbase::Revisions &revisions,
                   const std::optional<CutAway> &interior);
// Takes a finished build's result without waiting and swaps the scene; says whether it did.
bool apply_rebuild(Rebuild &r);
// The same, and each new mesh gets its material handle from the cache of scene materials.
bool apply_rebuild(Rebuild &r, SceneMaterials &materials);

// The material a bucket is drawn with: its id among the build's document materials, then the
// built-in list; none for the surface kind's default.
std::optional<velbase::MaterialDef>
bucket_material(const velbase::geom::MeshBucket &bucket,
                const std::vector<velbase::MaterialDef> &materials);

} // namespace velmark::rebuild
