// The change test, the build task and the swap of the background rebuild.
#include "velmark/view3d/rebuild.h"

#include <chrono>
#include <utility>

#include "velbase/document/materials.h"
#include "velmark/renderer/scene_data.h"

namespace velmark::rebuild {

namespace {

namespace geom = velbase::geom;

void append_buckets(std::vector<geom::MeshBucket> &out, std::vector<geom::MeshBucket> &&more) {
    for (geom::MeshBucket &b : more)
        out.push_back(std::move(b));
}

} // namespace

BuildResult run_build_task(std::optional<CutAway> interior, velbase::MapDoc doc, bool walk_mode) {
    auto start = std::chrono::steady_clock::now();
    geom::SceneBuild scene = geom::build_scene(doc, interior);
    BuildResult r;
    r.buckets = std::move(scene.buckets);
    append_buckets(r.buckets, std::move(scene.terrain_buckets));
    append_buckets(r.buckets, std::move(scene.marking_buckets));
    append_buckets(r.buckets, std::move(scene.prop_buckets));
    append_buckets(r.buckets, std::move(scene.building_buckets));
    r.cut_outlines = std::move(scene.cut_outlines);
    r.regions = std::move(scene.regions);
    r.ground_pieces = std::move(scene.ground_surfaces);
    r.buildings_on_roads = std::move(scene.buildings_on_roads);
    r.low_clearances = std::move(scene.low_clearances);
    r.bridges_in_hills = std::move(scene.bridges_in_hills);
    r.buildings_left_out = std::move(scene.buildings_left_out);
    r.materials = std::move(doc.materials);
    r.props = std::move(scene.prop_placements);
    r.grid = view3d::ground_grid_lines(r.cut_outlines);
    r.origin = scene.origin;
    if (r.origin != velbase::Vec2{0, 0})
        for (view3d::GridLine &line : r.grid)
            for (view3d::Vec3 *p : {&line.a, &line.b}) {
                (*p)[0] = float(double((*p)[0]) - r.origin.x);
                (*p)[2] = float(double((*p)[2]) - r.origin.y);
            }
    // the upload would otherwise do this on the frame, one bucket after another
    r.uploads.resize(r.buckets.size());
    geom::parallel_for(geom::build_thread_count({}), r.buckets.size(), [&](std::size_t i) {
        r.uploads[i] = renderer::upload_mesh(r.buckets[i].mesh);
    });
    if (walk_mode)
        r.walk_world =
            std::make_shared<const velbase::WalkWorld>(velbase::build_walk_world(r.buckets));
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    r.ms = float(spent.count());
    return r;
}

bool scene_is_stale(const Rebuild &r, const velbase::Revisions &revisions,
                    const std::optional<CutAway> &interior) {
    return !r.built || r.interior != interior || r.revisions != revisions;
}

bool start_rebuild(Rebuild &r, const velbase::MapDoc &doc, const velbase::Revisions &revisions,
                   const std::optional<CutAway> &interior) {
    if (r.task.busy() || !scene_is_stale(r, revisions, interior))
        return false;
    r.revisions = revisions;
    r.interior = interior;
    r.building = true;
    r.task.start([build = r.build, interior, copy = doc, walk = r.walk_mode]() mutable {
        return build(interior, std::move(copy), walk);
    });
    return true;
}

std::optional<velbase::MaterialDef>
bucket_material(const geom::MeshBucket &bucket,
                const std::vector<velbase::MaterialDef> &materials) {
    if (!bucket.material)
        return std::nullopt;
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
    if (r.walk_mode && res.walk_world)
        r.walk_world = std::move(res.walk_world);
    r.building = false;
    r.last_ms = res.ms;
    r.triangle_count = 0;
    for (const geom::MeshBucket &b : res.buckets)
        r.triangle_count += b.mesh.indices.size() / 3;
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
        geom::MeshBucket &b = res.buckets[i];
        SceneMesh &m = scene.emplace_back();
        m.mesh = std::move(b.mesh);
        m.kind = b.kind;
        m.material = bucket_material(b, res.materials);
        if (i < res.uploads.size())
            m.upload = std::move(res.uploads[i]);
    }
    r.scene = std::move(scene);
    ++r.scene_generation;
    return true;
}

bool apply_rebuild(Rebuild &r, SceneMaterials &materials) {
    if (!apply_rebuild(r))
        return false;
    for (SceneMesh &m : r.scene)
        m.material_handle = material_handle(materials, m.kind, m.material);
    return true;
}

} // namespace velmark::rebuild
