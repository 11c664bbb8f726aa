// The background rebuild: the change test, one build at a time, and the whole-scene swap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "tests/velmark/doc_revisions.h"
#include "tests/velmark/renderer/upload_checks.h"
#include "velbase/document/materials.h"
#include "velbase/document/query.h"
#include "velbase/document/terrain.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/roads/clearance.h"
#include "velmark/editor/editor.h"
#include "velmark/renderer/scene_data.h"
#include "velmark/view3d/rebuild.h"

namespace {

namespace rebuild = velmark::rebuild;
namespace geom = velbase::geom;
using rebuild::BuildResult;
using rebuild::Rebuild;
using velbase::MapDoc;

// The smallest document with something to build. The road takes id 1 by hand, so next_id is set to
// 2; leaving it lower would let a later added road or building collide with it.
MapDoc one_road_map() {
    MapDoc doc;
    velbase::Polyline p;
    p.id = 1;
    p.points = {{0, 0}, {30, 0}};
    doc.polylines.push_back(p);
    doc.next_id = 2;
    return doc;
}

// Makes a shared bucket with a known number of triangles. Corners are not shared, so a count of 2
// gives 6 positions and 6 indices, and a count of 0 gives an empty mesh that is still a bucket.
// The tests compare counts, kinds and materials, so the shape does not matter and the three
// corners simply lie on one line.
geom::SharedBucket bucket(std::size_t triangles, geom::SurfaceKind kind,
                          std::optional<velbase::MaterialId> material) {
    geom::MeshBucket b;
    b.kind = kind;
    b.material = material;
    for (std::size_t i = 0; i < triangles; ++i) {
        // Taken before the three corners are added, so it is the index of this triangle's first
        // corner: 0, then 3, then 6.
        auto at = std::uint32_t(b.mesh.positions.size());
        for (int k = 0; k < 3; ++k) {
            b.mesh.positions.push_back({float(i), 0, float(k)});
            b.mesh.normals.push_back({0, 1, 0});
            b.mesh.uvs.push_back({0, 0});
            b.mesh.indices.push_back(at + k);
        }
    }
    return geom::share_buckets({std::move(b)}).front();
}

// A build that reports which document it ran on, and waits for the test to let it finish.
struct HeldBuild {
    // The documents in the order their builds began. The position in this list is also the number
    // of the build and of its gate.
    std::vector<MapDoc> seen;
    std::vector<std::shared_future<void>> gates;
    std::vector<std::promise<void>> opens;

    // One promise and one gate are made per expected build. A build beyond that number throws at
    // gates.at, so the count passed here is also an upper limit on the builds a test allows.
    explicit HeldBuild(std::size_t builds) : opens(builds) {
        for (auto &p : opens)
            gates.push_back(p.get_future().share());
    }
    // The installed function keeps a pointer to this object, so the HeldBuild must stay in place
    // and outlive any build that is running.
    void install(Rebuild &r) {
        r.build = [this](std::optional<rebuild::CutAway>, MapDoc doc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
            // The number is read before the document is added, so the first build waits at gate 0.
            // The document is recorded before the wait, which shows what a build was given even
            // while it is held.
            std::size_t n = seen.size();
            seen.push_back(doc);
            gates.at(n).wait();
            BuildResult res;
            // The triangle count tells which document was built: an empty map gives 1 triangle and
            // a map with one road gives 2. The tests read this back through triangle_count.
            res.buckets.push_back(bucket(doc.polylines.size() + 1, geom::SurfaceKind::Road, {}));
            res.ms = 3.5f;
            return res;
        };
    }
    // May be called before the build starts, in which case the build passes its gate without
    // waiting. A gate can be opened once; a second set_value on the same promise throws.
    void open(std::size_t n) { opens.at(n).set_value(); }
};

// Polls as the frame would, without ever waiting on the build itself.
void frames_until_applied(Rebuild &r) {
    // Up to 5000 tries with a pause of 1 ms give a build at least five seconds before the test
    // fails. The FAIL below leaves this helper but not the test that called it, whose own checks
    // still run.
    for (int i = 0; i < 5000; ++i) {
        if (rebuild::apply_rebuild(r))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the build never finished";
}

TEST(RebuildChangeTest, SeesWhatTheSceneShowsAndNothingElse) {
    // A build started at some revisions is stale once any part of the document has another.
    struct Case {
        const char *name;
        // The parts given new numbers after the build has been applied; the document's content is
        // left alone, so the result depends on the revisions and not on a comparison of contents.
        velbase::DocParts renumbered;
        bool stale;
    };
    const Case cases[] = {
        {"no part", {}, false},
        {"the roads", velbase::road_parts, true},
        {"the grounds", velbase::ground_parts, true},
        {"the buildings", velbase::building_parts, true},
        {"the land", velbase::land_parts, true},
        {"the materials", {.materials = true}, true},
    };
    for (const Case &c : cases) {
        Rebuild r;
        HeldBuild held(1);
        held.install(r);
        MapDoc doc = one_road_map();
        velbase::History history;
        // Opened ahead of the start, since this test is about what happens after a build and has
        // no need to hold one.
        held.open(0);
        ASSERT_TRUE(rebuild::start_rebuild(r, doc, history.revisions, std::nullopt)) << c.name;
        frames_until_applied(r);
        // Marked after the build was applied, so the scene carries the older numbers. The empty
        // set of parts in the first case must leave the scene current.
        velbase::mark_changed(history, c.renumbered);
        EXPECT_EQ(rebuild::scene_is_stale(r, history.revisions, std::nullopt), c.stale) << c.name;
    }

    // A NaN in the document at the same revisions builds once, not every frame.
    Rebuild r;
    HeldBuild held(1);
    held.install(r);
    MapDoc doc = one_road_map();
    // NaN is unequal even to itself, so a change test that compared documents would find a
    // difference on every frame and rebuild without end.
    doc.polylines[0].points[1].y = std::numeric_limits<double>::quiet_NaN();
    held.open(0);
    // The same fixed numbers go to both starts. The second must return false, and the single gate
    // in this HeldBuild leaves no room for a second build either.
    const velbase::Revisions at{1, 1, 1, 1, 1};
    ASSERT_TRUE(rebuild::start_rebuild(r, doc, at, std::nullopt));
    frames_until_applied(r);
    EXPECT_FALSE(rebuild::start_rebuild(r, doc, at, std::nullopt));

    // The interior open in the plan view counts as part of the scene.
    struct Interior {
        const char *name;
        // The first value is what the build is started with, the second what the plan view has
        // open afterwards. The document stays the same, so a stale result can come from the
        // interior alone.
        std::optional<rebuild::CutAway> shown, now;
        bool stale;
    };
    const Interior interiors[] = {
        {"entering", std::nullopt, rebuild::CutAway{7, 0}, true},
        {"another storey", rebuild::CutAway{7, 0}, rebuild::CutAway{7, 1}, true},
        {"another building", rebuild::CutAway{7, 0}, rebuild::CutAway{8, 0}, true},
        {"leaving", rebuild::CutAway{7, 0}, std::nullopt, true},
        {"unchanged", rebuild::CutAway{7, 1}, rebuild::CutAway{7, 1}, false},
    };
    for (const Interior &c : interiors) {
        Rebuild ri;
        ri.build = [](std::optional<rebuild::CutAway>, MapDoc, bool, const velbase::Revisions &, rebuild::KeptBuild &) { return BuildResult{}; };
        MapDoc d = one_road_map();
        ASSERT_TRUE(rebuild::start_rebuild(ri, d, velmark::test::content_revisions(d), c.shown))
            << c.name;
        frames_until_applied(ri);
        // The revisions are worked out again from the unchanged document and must equal those
        // given at the start. If they did not, the "unchanged" case would be reported stale.
        EXPECT_EQ(rebuild::scene_is_stale(ri, velmark::test::content_revisions(d), c.now), c.stale)
            << c.name;
    }
}

// Edits of every kind through the editor, recorded, live and undone, each frame followed by the
// change test: whenever it finds the scene current, the last build ran on the document as it is.
TEST(RebuildCycle, AfterRandomEditsACurrentSceneIsABuildOfTheDocumentAsItIs) {
    // A fixed seed gives the same sequence of edits on every run, so a failing step number can be
    // reached again.
    std::mt19937_64 rng(11);
    // Gives 0 to n - 1. It must not be called with 0, because the remainder by zero is undefined;
    // the road picker below relies on the document keeping at least one road.
    auto below = [&](std::uint64_t n) { return rng() % n; };
    velmark::editor::Editor e;
    velmark::editor::set_document(e, one_road_map());
    Rebuild r;
    std::vector<MapDoc> built;
    r.build = [&built](std::optional<rebuild::CutAway>, MapDoc doc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
        // The build moves its own copy of the document into the list. The test reads the list
        // after apply_rebuild has reported the build finished, so the two do not touch it at the
        // same time.
        built.push_back(std::move(doc));
        return BuildResult{};
    };
    for (int step = 0; step < 400; ++step) {
        MapDoc &doc = e.doc;
        // Seven equal chances: four kinds of edit, two for undo and one for redo. Undo comes up
        // often enough to walk back over earlier edits, and may also be asked for when there is
        // nothing to undo.
        switch (below(7)) {
        case 0: {
            velbase::Polyline p;
            double x = double(below(200));
            p.points = {{x, 0}, {x, 40}};
            auto added = velbase::add_polyline_command(doc, p);
            ASSERT_TRUE(added);
            velbase::apply_and_push(e.history, std::move(*added), doc);
            break;
        }
        case 1: { // a drag of a road point, live, then recorded with the numbers it began at
            velbase::Polyline &p = doc.polylines[below(doc.polylines.size())];
            // The revisions and the old position must both be read before the live write. They are
            // what the undo step needs to return to, and after the write they are gone.
            const velbase::Revisions start = e.history.revisions;
            const velbase::Vec2 from = p.points[0];
            p.points[0] = {from.x + 1, from.y};
            velbase::mark_changed(e.history, velbase::road_parts);
            // The point has already moved, so the step is recorded with push_undo rather than
            // applied and pushed. The command carries the old position, and start the numbers that
            // belonged to it.
            velbase::push_undo(e.history, velbase::move_vertex_command(doc, p.id, 0, from), doc,
                               start);
            break;
        }
        case 2: {
            std::vector<velbase::Building> after = doc.buildings;
            velbase::Building b;
            // The id is taken from the document directly and is not part of the buildings
            // snapshot, so undoing this step leaves next_id raised. The comparison at the end of
            // the step allows for that.
            b.id = doc.next_id++;
            b.points = {{0, 0}, {5, 0}, {5, 5}};
            after.push_back(b);
            velbase::apply_and_push(
                e.history, velbase::building_snapshot_command("Add building", doc.buildings, after),
                doc);
            break;
        }
        case 3: // a live write that is never recorded
            // Four neighbouring samples and heights from 0 to 99, so later steps often overwrite
            // the same sample.
            velbase::set_terrain_sample(doc.terrain, std::int32_t(below(4)), 0,
                                        std::int16_t(below(100)));
            // The write goes straight to the terrain, past the history, so the land must be marked
            // by hand. Without this the revisions would stay the same, no build would start, and
            // the comparison below would find an outdated scene.
            velbase::mark_changed(e.history, velbase::land_parts);
            break;
        case 4:
        case 5:
            velbase::undo_edit(e.history, doc);
            break;
        default:
            velbase::redo_edit(e.history, doc);
        }
        // A step that changed nothing starts no build, and the last built document must then still
        // match. The first step does build, since nothing has been shown yet, so the list has an
        // entry by the time back() is called.
        if (rebuild::start_rebuild(r, doc, e.history.revisions, std::nullopt))
            frames_until_applied(r);
        ASSERT_FALSE(rebuild::scene_is_stale(r, e.history.revisions, std::nullopt)) << step;
        // Works on copies, because pruning and the change of next_id must not alter the editor's
        // document. Pruning both sides keeps flat chunks that one holds and the other lacks from
        // counting as a difference.
        MapDoc shown = built.back(), now = doc;
        velbase::prune_flat_chunks(shown.terrain);
        velbase::prune_flat_chunks(now.terrain);
        shown.next_id = now.next_id; // ids once given stay taken
        ASSERT_EQ(shown, now) << "step " << step;
    }
}

TEST(RebuildCycle, OneBuildAtATimeAndEditsDuringItAreBuiltAfter) {
    Rebuild r;
    HeldBuild held(3);
    held.install(r);
    MapDoc doc;
    // A new Rebuild has no scene at all, which is different from having the scene of an empty map,
    // so even an empty document has to be built once.
    EXPECT_TRUE(rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt))
        << "an empty map builds once";
    EXPECT_TRUE(r.building);

    // Edits while the build runs start nothing and never make the frame wait.
    velbase::Polyline road = one_road_map().polylines[0];
    doc.polylines.push_back(road);
    // The revisions do differ now, but a build is running and a second one must not start beside
    // it. The edit is not queued; a later call with the current document finds it.
    EXPECT_FALSE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    // The gate is still shut, so there is no result to take. The call must return false at once
    // and leave the scene and its generation as they were.
    EXPECT_FALSE(rebuild::apply_rebuild(r));
    EXPECT_TRUE(r.scene.empty());
    EXPECT_EQ(r.scene_generation, 0u);

    held.open(0);
    frames_until_applied(r);
    EXPECT_FALSE(r.building);
    EXPECT_TRUE(r.built);
    ASSERT_TRUE(r.last_ms.has_value());
    EXPECT_FLOAT_EQ(*r.last_ms, 3.5f);
    // One triangle means zero roads plus one: the build saw the map as it was before the road was
    // added.
    EXPECT_EQ(r.triangle_count, 1u);
    EXPECT_EQ(r.scene_generation, 1u);
    ASSERT_EQ(held.seen.size(), 1u);
    EXPECT_TRUE(held.seen[0].polylines.empty()) << "the build owns the copy taken at its start";

    // The edit made meanwhile is picked up by the next frame's change test.
    EXPECT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    held.open(1);
    frames_until_applied(r);
    ASSERT_EQ(held.seen.size(), 2u);
    EXPECT_EQ(held.seen[1].polylines.size(), 1u);
    // Two triangles mean one road plus one, so this is the scene of the edited map and no longer
    // the first.
    EXPECT_EQ(r.triangle_count, 2u);
    EXPECT_FALSE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt))
        << "nothing left to build";

    // A change made and undone while a build runs starts no further build.
    doc.polylines[0].points[0].x = 1;
    EXPECT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    // The point goes to 5 and back to 1, the value the third build was started with. The revisions
    // here are worked out from the content, so they come out equal to those of that build and
    // nothing is stale.
    doc.polylines[0].points[0].x = 5;
    doc.polylines[0].points[0].x = 1;
    held.open(2);
    frames_until_applied(r);
    EXPECT_FALSE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    EXPECT_EQ(held.seen.size(), 3u);
}

TEST(RebuildSwap, ReplacesEveryMeshAndPicksEachMaterial) {
    velbase::MaterialDef own;
    own.id = 1000;
    own.name = "Painted tin";
    const velbase::MaterialDef *builtin = velbase::find_builtin_material(4);
    ASSERT_NE(builtin, nullptr);

    Rebuild r;
    int calls = 0;
    // The first call gives five buckets that cover the ways a material can be found or not, the
    // second a single one. The document's materials travel with the result, which is where the
    // swap looks up id 1000.
    r.build = [&](std::optional<rebuild::CutAway>, MapDoc doc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
        BuildResult res;
        res.materials = doc.materials;
        if (calls++ == 0) {
            res.buckets.push_back(bucket(2, geom::SurfaceKind::Road, {}));
            res.buckets.push_back(bucket(1, geom::SurfaceKind::Wall, 1000));
            res.buckets.push_back(bucket(3, geom::SurfaceKind::Brick, 4));
            res.buckets.push_back(bucket(1, geom::SurfaceKind::Roof, 1001)); // defined nowhere
            res.buckets.push_back(bucket(0, geom::SurfaceKind::Water, {}));
            res.cut_outlines = {velbase::Shape{{{0, -5}, {10, -5}, {10, 5}, {0, 5}}}};
        } else {
            res.buckets.push_back(bucket(4, geom::SurfaceKind::Grass, {}));
        }
        // The grid is made from the outlines of the same build, so the first scene has a grid with
        // a gap and the second, without outlines, a whole one.
        res.grid = velmark::view3d::ground_grid_lines(res.cut_outlines);
        return res;
    };
    MapDoc doc = one_road_map();
    doc.materials.push_back(own);
    ASSERT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    frames_until_applied(r);

    // What each mesh should be, in bucket order. Id 1000 resolves to the document's own material,
    // 4 to a built-in one, and 1001 to none, which leaves the mesh without a material instead of
    // failing.
    struct Expect {
        geom::SurfaceKind kind;
        std::size_t indices;
        std::optional<velbase::MaterialDef> material;
    };
    const Expect first[] = {
        {geom::SurfaceKind::Road, 6, std::nullopt},  {geom::SurfaceKind::Wall, 3, own},
        {geom::SurfaceKind::Brick, 9, *builtin},     {geom::SurfaceKind::Roof, 3, std::nullopt},
        {geom::SurfaceKind::Water, 0, std::nullopt},
    };
    ASSERT_EQ(r.scene.size(), std::size(first)) << "every bucket becomes a mesh, an empty one too";
    for (std::size_t i = 0; i < r.scene.size(); ++i) {
        EXPECT_EQ(r.scene[i].kind, first[i].kind) << i;
        EXPECT_EQ(r.scene[i].mesh().indices.size(), first[i].indices) << i;
        EXPECT_EQ(r.scene[i].material, first[i].material) << i;
    }
    // The sum over all buckets: 2 + 1 + 3 + 1 + 0.
    EXPECT_EQ(r.triangle_count, 7u);
    EXPECT_EQ(r.cut_outlines.size(), 1u);
    // A line cut in two is two entries in place of one, so twenty cut lines add twenty to the 202
    // of the whole grid.
    EXPECT_EQ(r.grid_lines.size(), 202u + 20u) << "twenty lines across the outline are cut in two";

    // Any change of content will do here; it gives the document new revisions so that the second
    // build may start.
    doc.polylines[0].points[1].x = 40;
    ASSERT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    frames_until_applied(r);
    // Five meshes give way to one. Had the new buckets been added to the old scene, there would be
    // six.
    ASSERT_EQ(r.scene.size(), 1u);
    EXPECT_EQ(r.scene[0].kind, geom::SurfaceKind::Grass);
    EXPECT_EQ(r.triangle_count, 4u);
    EXPECT_TRUE(r.cut_outlines.empty()) << "by-products are replaced when empty too";
    EXPECT_EQ(r.grid_lines.size(), 202u);
    EXPECT_EQ(r.scene_generation, 2u);
}

TEST(RebuildTask, BuildsTheWholeSceneOfADocument) {
    MapDoc doc = one_road_map();
    doc.polylines[0].profile = velbase::street_profile(velbase::Dir::Both);
    // Calls the task directly on the test's own thread, with no Rebuild and no polling, so what is
    // checked is the result before any swap.
    BuildResult res = rebuild::run_build_task(std::nullopt, doc, false);
    std::size_t triangles = 0;
    for (const geom::SharedBucket &b : res.buckets)
        triangles += b.bucket->mesh.indices.size() / 3;
    EXPECT_GT(triangles, 0u);
    EXPECT_GE(res.ms, 0.0f);
    EXPECT_EQ(res.grid.size(), 202u);
    // what the workers made for the upload draws each bucket as it is, with fewer vertices
    ASSERT_EQ(res.uploads.size(), res.buckets.size());
    std::size_t before = 0, after = 0;
    for (std::size_t i = 0; i < res.buckets.size(); ++i) {
        SCOPED_TRACE(i);
        expect_draws_the_same(res.buckets[i].bucket->mesh, res.uploads[i]);
        before += res.buckets[i].bucket->mesh.positions.size();
        // The vertices are stored as one flat run of floats, so the length is divided by the
        // floats per vertex to compare it with the count of positions.
        after += res.uploads[i].vertices.size() / velmark::renderer::floats_per_vertex;
    }
    // Compares the totals, not bucket by bucket, since a bucket without any equal vertices to
    // merge would keep its count.
    EXPECT_LT(after, before);
}

TEST(RebuildApply, EachMeshKeepsWhatItsBuildMadeForTheUpload) {
    Rebuild r;
    r.build = [](std::optional<rebuild::CutAway>, MapDoc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
        BuildResult res;
        res.buckets.push_back(bucket(2, geom::SurfaceKind::Road, std::nullopt));
        res.buckets.push_back(bucket(1, geom::SurfaceKind::Grass, std::nullopt));
        // One upload for two buckets. Uploads belong to buckets by position, so the swap has to
        // cope with a list shorter than the buckets and leave the rest empty.
        res.uploads.push_back(velmark::renderer::upload_mesh(res.buckets[0].bucket->mesh));
        return res; // the second bucket's is left to the upload
    };
    ASSERT_TRUE(rebuild::start_rebuild(
        r, one_road_map(), velmark::test::content_revisions(one_road_map()), std::nullopt));
    frames_until_applied(r);
    ASSERT_EQ(r.scene.size(), 2u);
    EXPECT_EQ(r.scene[0].upload, velmark::renderer::upload_mesh(r.scene[0].mesh()));
    EXPECT_EQ(r.scene[0].upload.indices.size(), 6u);
    // An empty upload does not mean an empty mesh: the triangle is still there, as the next check
    // shows, and can be turned into an upload later.
    EXPECT_TRUE(r.scene[1].upload.indices.empty());
    EXPECT_EQ(r.scene[1].mesh().indices.size(), 3u);
}

TEST(RebuildTask, HandsOnTheLowClearancesTheSceneBuildFound) {
    MapDoc doc = velbase::empty_map_document();
    // Makes a road of two lanes, each 3.5 wide, without ramps, so that the level given is the one
    // setting in which the two roads differ besides their course.
    auto road = [](std::uint64_t id, std::vector<velbase::Vec2> points, velbase::Level level) {
        velbase::Polyline r;
        r.id = id;
        r.points = std::move(points);
        r.profile.strips = {{velbase::StripKind::LaneForward, 3.5, 0, {}},
                            {velbase::StripKind::LaneBackward, 3.5, 0, {}}};
        r.profile.level = level;
        r.ramps = false;
        return r;
    };
    // The roads cross at the origin, one on the ground and one on a bridge at 4.5, which is low
    // enough for the search to report the crossing.
    doc.polylines = {road(1, {{-50, 0}, {50, 0}}, velbase::level::Ground{}),
                     road(2, {{0, -50}, {0, 50}}, velbase::level::Bridge{4.5})};
    doc.next_id = 3;
    const std::vector<geom::LowClearance> expected = geom::find_low_clearances(doc);
    // Makes sure there is something to hand on; two empty lists would also compare equal further
    // down.
    ASSERT_EQ(expected.size(), 1u);
    // The build function is left as it is, so the real scene build runs here and its list has to
    // come through the result and the swap.
    Rebuild r;
    ASSERT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    frames_until_applied(r);
    EXPECT_EQ(r.low_clearances, expected);
    EXPECT_TRUE(r.bridges_in_hills.empty()) << "flat land reaches no deck";
}

} // namespace

namespace {

// A kept build after an edit of one house hands over the buckets it did not make again as the
// same ones, and makes uploads for the new ones alone; the buckets are those of a whole build.
TEST(RebuildTask, AKeptBuildUploadsOnlyTheBucketsAnEditMadeAgain) {
    MapDoc doc = one_road_map();
    doc.polylines[0].profile = velbase::street_profile(velbase::Dir::Both);
    velbase::Building house;
    house.id = doc.next_id++;
    house.points = {{5, 10}, {15, 10}, {15, 18}, {5, 18}};
    house.stories = 2;
    doc.buildings = {house};
    velbase::History h;
    // Carries what the first build made over to the second. Both calls must be given the same
    // object, or the second would have nothing to reuse.
    rebuild::KeptBuild kept;
    const BuildResult first = rebuild::run_kept_build(std::nullopt, doc, h.revisions, false, kept);
    doc.buildings[0].stories = 3;
    // The stories were changed directly in the document, so the buildings must be marked before
    // the second build; the kept build is told of changes through these revisions.
    velbase::mark_changed(h, velbase::building_parts);
    const BuildResult second = rebuild::run_kept_build(std::nullopt, doc, h.revisions, false, kept);

    // A bucket handed on keeps its id and one made again gets a new id, so the ids of the first
    // build separate the two groups.
    std::set<std::uint64_t> before;
    for (const geom::SharedBucket &b : first.buckets)
        before.insert(b.id);
    std::size_t handed = 0, made = 0;
    ASSERT_EQ(second.uploads.size(), second.buckets.size());
    for (std::size_t i = 0; i < second.buckets.size(); ++i) {
        const bool old = before.count(second.buckets[i].id) > 0;
        (old ? handed : made) += 1;
        // The uploads stay in step with the buckets, but a bucket handed on has an empty one,
        // while a new bucket must have a filled one.
        EXPECT_EQ(second.uploads[i].indices.empty(), old) << i;
    }
    EXPECT_GT(handed, made) << "the road, the ground and the markings stay as they were";
    EXPECT_GT(made, 0u);

    // A build from nothing is the measure for the kept one. The contents are compared through the
    // pointers, because separately made buckets have different ids even when their meshes are
    // equal.
    const BuildResult whole = rebuild::run_build_task(std::nullopt, doc, false);
    ASSERT_EQ(second.buckets.size(), whole.buckets.size());
    for (std::size_t i = 0; i < whole.buckets.size(); ++i)
        EXPECT_TRUE(*second.buckets[i].bucket == *whole.buckets[i].bucket) << i;
}

} // namespace
