// The change test, the build task and the swap of the background rebuild.
#include "velmark/view3d/rebuild.h"

#include <chrono>
#include <utility>

#include "velbase/document/materials.h"
#include "velmark/renderer/frame.h"
#include "velmark/renderer/scene_data.h"

namespace velmark::rebuild {

namespace {

namespace geom = velbase::geom;

float ms_since(std::chrono::steady_clock::time_point start) {
    return float(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
}

// The build's outputs handed to the frame; uploads are made for the buckets `make_upload`
// picks.
template <class F>
BuildResult build_result(geom::SharedScene scene, std::vector<velbase::MaterialDef> materials,
                         bool walk_mode, view3d::StretchMemo &stretches, F &&make_upload) {
    BuildResult r;
    const geom::SharedBuckets buckets = scene.view_buckets();
    const unsigned threads = geom::build_thread_count({});
    // From here on `r.buckets` holds stretches with their own ids, so the uploads, the runs and
    // the ids a kept build remembers are per stretch. The local `buckets` still holds the uncut
    // ones, which the walk world is built from.
    r.buckets = view3d::view_stretches(buckets, stretches, threads);
    geom::SceneBuild &info = scene.info;
    r.cut_outlines = std::move(info.cut_outlines);
    r.regions = std::move(info.regions);
    r.ground_pieces = std::move(info.ground_surfaces);
    r.buildings_on_roads = std::move(info.buildings_on_roads);
    r.low_clearances = std::move(info.low_clearances);
    r.bridges_in_hills = std::move(info.bridges_in_hills);
    r.buildings_left_out = std::move(info.buildings_left_out);
    r.materials = std::move(materials);
    r.props = std::move(info.prop_placements);
    // The grid comes back in map coordinates, so it is made first and then moved by the origin
    // below: with the origin at x 500,000, a line end at x 500,010 becomes 10. The origin's y is
    // taken off the point's z, and the subtraction runs in double so that it rounds once, at the
    // end.
    r.grid = view3d::ground_grid_lines(r.cut_outlines);
    r.origin = info.origin;
    if (r.origin != velbase::Vec2{0, 0})
        for (view3d::GridLine &line : r.grid)
            for (view3d::Vec3 *p : {&line.a, &line.b}) {
                (*p)[0] = float(double((*p)[0]) - r.origin.x);
                (*p)[2] = float(double((*p)[2]) - r.origin.y);
            }
    // the upload would otherwise do this on the frame, one bucket after another
    r.uploads.resize(r.buckets.size());
    // Both lists get their full size before the workers start: worker i writes element i and
    // nothing else, so no lock is needed. A skipped bucket leaves its elements empty, which keeps
    // the indexes in step with `r.buckets`.
    r.runs.resize(r.buckets.size());
    geom::parallel_for(threads, r.buckets.size(), [&](std::size_t i) {
        // `make_upload` is called from several threads at once, so it may read shared state but
        // must not change it.
        if (!make_upload(r.buckets[i]))
            return;
        r.uploads[i] = renderer::upload_mesh(r.buckets[i].bucket->mesh);
        if (!r.uploads[i].indices.empty())
            r.runs[i] = renderer::mesh_runs(r.buckets[i].bucket->mesh);
    });
    if (walk_mode) {
        // These are borrowed pointers; the shared pointers in `buckets` keep the meshes alive
        // until the walk world is built.
        std::vector<const geom::MeshBucket *> walked;
        for (const geom::SharedBucket &b : buckets)
            walked.push_back(b.bucket.get());
        r.walk_world =
            std::make_shared<const velbase::WalkWorld>(velbase::build_walk_world(walked));
    }
    return r;
}

} // namespace

// With an empty cache and memo there is nothing to reuse, and the predicate that says yes to every
// bucket has all uploads made. The document is taken by value so that its materials can be moved
// into the result once the scene is built.
BuildResult run_build_task(std::optional<CutAway> interior, velbase::MapDoc doc, bool walk_mode) {
    auto start = std::chrono::steady_clock::now();
    geom::SceneCache cache;
    geom::SharedScene scene = geom::build_scene_shared(doc, interior, {}, cache);
    // No later build will use this cache, so it is emptied before the stretches and uploads are
    // made, not after them.
    cache.clear();
    view3d::StretchMemo stretches;
    BuildResult r = build_result(std::move(scene), std::move(doc.materials), walk_mode, stretches,
                                 [](const geom::SharedBucket &) { return true; });
    r.ms = ms_since(start);
    return r;
}

BuildResult run_kept_build(std::optional<CutAway> interior, const velbase::MapDoc &doc,
                           const velbase::Revisions &revisions, bool walk_mode, KeptBuild &kept,
                           geom::BuildCounts *counts) {
    auto start = std::chrono::steady_clock::now();
    geom::SharedScene scene =
        geom::build_scene_shared(doc, interior, revisions, kept.scene, {.counts = counts});
    // The document is const here, so its materials are copied. The predicate reads `handed_over`
    // as the last build left it, which is why the set is changed only after this call returns.
    BuildResult r =
        build_result(std::move(scene), doc.materials, walk_mode, kept.stretches,
                     [&](const geom::SharedBucket &b) { return !kept.handed_over.count(b.id); });
    // The set is replaced, not added to. If one build gave ids 7 and 8 and this one gives 8 and 9,
    // an upload is made for 9 alone and the set becomes 8 and 9; should 7 come back later, its
    // upload is made again.
    kept.handed_over.clear();
    for (const geom::SharedBucket &b : r.buckets)
        kept.handed_over.insert(b.id);
    r.ms = ms_since(start);
    return r;
}

BuildResult run_kept_task(std::optional<CutAway> interior, velbase::MapDoc doc, bool walk_mode,
                          const velbase::Revisions &revisions, KeptBuild &kept) {
    return run_kept_build(interior, doc, revisions, walk_mode, kept);
}

bool scene_is_stale(const Rebuild &r, const velbase::Revisions &revisions,
                    const std::optional<CutAway> &interior) {
    return !r.built || r.interior != interior || r.revisions != revisions;
}

bool start_rebuild(Rebuild &r, const velbase::MapDoc &doc, const velbase::Revisions &revisions,
                   const std::optional<CutAway> &interior) {
    if (r.task.busy() || !scene_is_stale(r, revisions, interior))
        return false;
    // The snapshot is noted at the start, not when the result arrives. An edit made during the
    // build then differs from it, so the scene is stale again and the next call after the build
    // starts another.
    r.revisions = revisions;
    r.interior = interior;
    r.building = true;
    // The worker gets its own copies of the document, revisions, interior and walk flag, so
    // editing can go on meanwhile. `kept` is a shared pointer, so it outlives the task even if the
    // `Rebuild` lets go of it.
    r.task.start([build = r.build, kept = r.kept, interior, copy = doc, revisions,
                  walk = r.walk_mode]() mutable {
        return build(interior, std::move(copy), walk, revisions, *kept);
    });
    return true;
}

std::optional<velbase::MaterialDef>
bucket_material(const geom::MeshBucket &bucket,
                const std::vector<velbase::MaterialDef> &materials) {
    if (!bucket.material)
        return std::nullopt;
    // The document's list is searched first, so a document material hides a built-in one with the
    // same id. An id found in neither list falls back to the kind's default look.
    for (const velbase::MaterialDef &m : materials)
        if (m.id == *bucket.material)
            return m;
    if (const velbase::MaterialDef *m = velbase::find_builtin_material(*bucket.material))
        return *m;
    return std::nullopt;
}

bool apply_rebuild(Rebuild &r) {
    std::optional<BuildResult> done = r.task.poll();
    if (!done)
        return false;
    BuildResult &res = *done;
    // A build that started before walk mode opened brings no walk world: leave the scene stale
    // so that the next frame builds one, instead of waiting for the next edit.
    r.built = res.walk_world || !r.walk_mode;
    // When walk mode was closed during the build, the world it brought is dropped with the result.
    if (r.walk_mode && res.walk_world)
        r.walk_world = std::move(res.walk_world);
    r.building = false;
    r.last_ms = res.ms;
    // Counted before the loop below, which moves the bucket pointers out of `res.buckets`.
    r.triangle_count = 0;
    for (const geom::SharedBucket &b : res.buckets)
        r.triangle_count += b.bucket->mesh.indices.size() / 3;
    r.regions = std::move(res.regions);
    r.cut_outlines = std::move(res.cut_outlines);
    r.ground_pieces = std::move(res.ground_pieces);
    r.buildings_on_roads = std::move(res.buildings_on_roads);
    r.low_clearances = std::move(res.low_clearances);
    r.bridges_in_hills = std::move(res.bridges_in_hills);
    r.buildings_left_out = std::move(res.buildings_left_out);
    r.props = std::move(res.props);
    r.grid_lines = std::move(res.grid);
    r.origin = res.origin;
    // Every mesh is replaced in one go, so no frame shows old and new pieces together.
    std::vector<SceneMesh> scene;
    scene.reserve(res.buckets.size());
    for (std::size_t i = 0; i < res.buckets.size(); ++i) {
        geom::SharedBucket &b = res.buckets[i];
        SceneMesh &m = scene.emplace_back();
        m.kind = b.bucket->kind;
        // The kind and the material are read through `b.bucket`, so both lines must come before
        // the move of that pointer.
        m.material = bucket_material(*b.bucket, res.materials);
        m.bucket = std::move(b.bucket);
        m.id = b.id;
        // `build` can be set to another function, so a result may carry fewer uploads or runs than
        // buckets; such a mesh keeps empty ones.
        if (i < res.uploads.size())
            m.upload = std::move(res.uploads[i]);
        if (i < res.runs.size())
            m.runs = std::move(res.runs[i]);
    }
    r.scene = std::move(scene);
    ++r.scene_generation;
    return true;
}

bool apply_rebuild(Rebuild &r, SceneMaterials &materials) {
    if (!apply_rebuild(r))
        return false;
    // Handles are given here and not on the worker because this can add to the material and image
    // stores, which the build task is not handed.
    for (SceneMesh &m : r.scene)
        m.material_handle = material_handle(materials, m.kind, m.material);
    return true;
}

} // namespace velmark::rebuild
