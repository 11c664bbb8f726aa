// The kept build: after every step of random edits through the history it gives the scene a
// build from nothing gives, and an edit makes again the pieces that read what it changed and
// no others.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/scene_maps.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/history/history.h"
#include "velbase/scene/build.h"

namespace {

using namespace velbase;
using geom::BuildCounts;
using geom::CutAway;
using geom::MeshBucket;
using geom::SceneBuild;
using geom::SceneCache;
using geom::SharedBucket;
using geom::SharedBuckets;

// Where two scenes first differ, or nothing when they are equal.
std::string first_difference(const SceneBuild &a, const SceneBuild &b) {
    // Pointers to members let one loop compare the six bucket lists under readable names; the
    // order here decides which difference is reported first.
    const std::pair<const char *, const std::vector<MeshBucket> SceneBuild::*> lists[] = {
        {"main", &SceneBuild::buckets},
        {"terrain", &SceneBuild::terrain_buckets},
        {"terrain export", &SceneBuild::terrain_export_buckets},
        {"marking", &SceneBuild::marking_buckets},
        {"prop", &SceneBuild::prop_buckets},
        {"building", &SceneBuild::building_buckets}};
    for (auto [name, list] : lists) {
        const std::vector<MeshBucket> &x = a.*list, &y = b.*list;
        // The sizes are compared first, so the loop below can index both lists with the same i.
        if (x.size() != y.size())
            return std::string(name) + " buckets: " + std::to_string(x.size()) + " against " +
                   std::to_string(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i]))
                return std::string(name) + " bucket " + std::to_string(i);
    }
    // The six lists are known to be equal by now, so if the whole scenes still differ it is in
    // some other member.
    if (!(a == b))
        return "the by-products";
    return {};
}

// Builds through the cache and turns the shared scene into a plain SceneBuild, so that it can be
// compared with what build_scene gives. The cache has to be the same object from call to call for
// pieces to be kept, and the history's revisions must belong to this document. Counts may be left
// null when only the scene matters.
SceneBuild kept_scene(const MapDoc &doc, std::optional<CutAway> cut, const History &h,
                      SceneCache &cache, BuildCounts *counts = nullptr) {
    return geom::to_scene_build(
        geom::build_scene_shared(doc, cut, h.revisions, cache, {.counts = counts}));
}

// A map with something of every kind for the edits to touch: streets, grounds, water, trees on
// a hill, and two houses.
MapDoc with_houses(MapDoc doc) {
    // The document is taken by value, so the caller's map is untouched, and each house takes its
    // id from next_id so that the two differ.
    Building a = bench::three_storey_building(doc.next_id++, 12, 12, 0);
    Building b = bench::three_storey_building(doc.next_id++, -30, 12, 1);
    doc.buildings.push_back(a);
    doc.buildings.push_back(b);
    return doc;
}

// Owns a document, its history and a seeded generator, and changes the document one step at a
// time. The edits go through commands pushed on the history, so the revisions given to the kept
// build follow the document. The cut is held apart from both: undo does not bring an old one back,
// and the builder learns of it only as an argument.
class RandomEdits {
  public:
    RandomEdits(MapDoc doc, unsigned seed) : doc_(std::move(doc)), rng_(seed) {}

    MapDoc &doc() { return doc_; }
    History &history() { return history_; }
    const std::optional<CutAway> &cut() const { return cut_; }

    // One random step; gives what it did.
    std::string step() {
        // The draw runs from 0 to 11, and 11 falls to the default, so each kind of step has one
        // chance in twelve.
        switch (pick(12)) {
        case 0:
            return move_road_point();
        case 1:
            return add_road();
        case 2:
            return delete_road();
        case 3:
            // The label is given whatever the history held, so "undo" in a failure message does
            // not prove that something was undone.
            undo_edit(history_, doc_);
            return "undo";
        case 4:
            redo_edit(history_, doc_);
            return "redo";
        case 5:
            return sculpt();
        case 6:
            return change_building("Stories", [&](Building &b) {
                // A building of 3 storeys becomes 2 or 4; one of 1 storey may drop to 0, which max
                // lifts back to 1, so the count never ends below one.
                b.stories = std::max<std::uint32_t>(1, b.stories + (pick(2) ? 1 : -1));
            });
        case 7:
            return change_building("Walls", [&](Building &b) {
                b.materials.walls = pick(2) ? std::optional<MaterialId>(1) : std::nullopt;
            });
        case 8:
            return change_building("Move", [&](Building &b) {
                // The direction is drawn again for each point, so the corners may go different
                // ways and the outline can change shape as well as place.
                for (Vec2 &p : b.points)
                    p.x += pick(2) ? 1.5 : -1.5;
            });
        case 9:
            return junction();
        case 10:
            return cross_section();
        default:
            if (doc_.buildings.empty())
                return "no interior";
            // Half the time the cut is cleared, otherwise it names the first building and a number
            // from 0 to 2. No command is pushed, so the kept build has to notice the change with
            // the revisions as they were.
            cut_ = pick(2) ? std::optional<CutAway>(CutAway{doc_.buildings[0].id, pick(3)})
                           : std::nullopt;
            return "interior";
        }
    }

  private:
    // The distribution includes both ends, hence n - 1. n must be at least 1, since 0 would wrap
    // to a huge upper bound; that is why the steps check for empty lists before they pick.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    double offset() { return std::uniform_real_distribution<double>(-4, 4)(rng_); }

    std::string move_road_point() {
        if (doc_.polylines.empty())
            return "no road";
        // The point is moved in the document first, and the command is then made from the old
        // position, so it is recorded with push_undo; the other edits leave the document alone and
        // use apply_and_push.
        Polyline &road = doc_.polylines[pick(doc_.polylines.size())];
        const std::size_t i = pick(road.points.size());
        const Vec2 start = road.points[i];
        road.points[i] = {start.x + offset(), start.y + offset()};
        if (auto c = move_vertex_command(doc_, road.id, i, start)) {
            push_undo(history_, std::move(c), doc_);
            return "move road point";
        }
        // Without putting the point back, the document would hold a change that no command or
        // revision accounts for, and the kept build could rightly miss it.
        road.points[i] = start;
        return "move refused";
    }

    std::string add_road() {
        // The offset lies between -4 and 4, so y falls between -40 and 0; the street then runs
        // from x -70 to 70, with its later points up to 4 off that line.
        const double y = -20 + offset() * 5;
        auto c = add_polyline_command(
            doc_, scene_maps::street(0, {{-70, y}, {0, y + offset()}, {70, y + offset()}}));
        // Both layers are tested: the call may fail, or succeed with no command inside.
        if (!c || !*c)
            return "add refused";
        apply_and_push(history_, std::move(*c), doc_);
        return "add road";
    }

    std::string delete_road() {
        // The last road is never deleted here, so the road edits of later steps still have
        // something to work on.
        if (doc_.polylines.size() < 2)
            return "no road to delete";
        auto c = delete_polylines_command(doc_, {doc_.polylines[pick(doc_.polylines.size())].id});
        apply_and_push(history_, std::move(c), doc_);
        return "delete road";
    }

    std::string sculpt() {
        auto c = std::make_unique<TerrainCommand>();
        c->label_text = "Raise";
        // The cast comes before the subtraction because pick gives an unsigned number, and 5 - 30
        // would wrap. The corner lies from -30 to 29, so the 3 by 3 patch reaches sample 31 at
        // most.
        const auto col = std::int32_t(pick(60)) - 30, row = std::int32_t(pick(60)) - 30;
        for (std::int32_t dc = 0; dc < 3; ++dc)
            for (std::int32_t dr = 0; dr < 3; ++dr) {
                // The present height is read for each sample and stored beside the new one, so
                // patches that overlap add up: a sample raised twice stands 80 higher, and each
                // command still knows what it replaced.
                const std::int16_t old = terrain_sample(doc_.terrain, col + dc, row + dr);
                c->changes.push_back({col + dc, row + dr, old, std::int16_t(old + 40)});
            }
        apply_and_push(history_, std::move(c), doc_);
        return "sculpt";
    }

    // The change is made on a copy of the whole building list, and the command is built from the
    // lists before and after. The document itself stays as it was until the command is applied, so
    // a refusal needs no clean-up.
    template <class F> std::string change_building(const char *what, F change) {
        if (doc_.buildings.empty())
            return "no building";
        std::vector<Building> after = doc_.buildings;
        change(after[pick(after.size())]);
        if (auto c = building_snapshot_command(what, doc_.buildings, std::move(after))) {
            apply_and_push(history_, std::move(c), doc_);
            return what;
        }
        return "building refused";
    }

    std::string junction() {
        if (doc_.polylines.empty())
            return "no junction";
        // A road's first point need not lie at a junction; when the command comes back null the
        // step is reported as refused and nothing has changed.
        const Vec2 at = doc_.polylines[pick(doc_.polylines.size())].points.front();
        const JunctionKind kinds[] = {junction::Auto{}, junction::Merge{},
                                      junction::Roundabout{8, 7, 0.3}};
        if (auto c = change_junction_command(doc_, at.x, at.y, kinds[pick(3)])) {
            apply_and_push(history_, std::move(c), doc_);
            return "junction";
        }
        return "junction refused";
    }

    std::string cross_section() {
        if (doc_.polylines.empty())
            return "no road";
        const Polyline &road = doc_.polylines[pick(doc_.polylines.size())];
        // A copy of the profile is edited while the road stays as it is, so the command can
        // compare the two. The material drawn may be the one already there.
        Profile wanted = road.profile;
        if (wanted.strips.empty())
            return "no strip";
        wanted.strips[0].material = pick(2) ? std::optional<MaterialId>(1) : std::nullopt;
        if (auto c = set_cross_section_command(doc_, road.id, wanted)) {
            apply_and_push(history_, std::move(c), doc_);
            return "cross-section";
        }
        return "cross-section unchanged";
    }

    MapDoc doc_;
    // Its revisions are what the kept build is given beside the document, so the two must be
    // handed over from the same RandomEdits object.
    History history_;
    std::mt19937 rng_;
    std::optional<CutAway> cut_;
};

// The land and water map with a wide net of winding streets: enough points that the network's
// unions and cuts are taken tile by tile, and kept by tile.
MapDoc with_large_network(MapDoc doc) {
    // Fourteen streets each way with 140 points each give 28 streets and 3920 centre-line points
    // before any widening or joining.
    constexpr int kStreets = 14, kPoints = 140;
    constexpr double kSpan = 700;
    for (int k = 0; k < kStreets; ++k) {
        // Streets lie 50 apart and centred on the origin: k = 0 gives -350 + 25 = -325, and k = 13
        // gives 325.
        const double at = -kSpan / 2 + kSpan * (k + 0.5) / kStreets;
        std::vector<Vec2> along, across;
        for (int i = 0; i < kPoints; ++i) {
            // Dividing by kPoints - 1 puts the first point at -350 and the last at 350, with steps
            // of about 5.
            const double t = -kSpan / 2 + kSpan * i / (kPoints - 1);
            // A swing of 4 is small against the spacing of 50, so streets that run the same way do
            // not meet. Adding k shifts the wave from one street to the next, so they are not
            // copies of each other.
            const double wave = 4 * std::sin(t / 23 + k);
            along.push_back({t, at + wave});
            // The same numbers with the axes swapped make the crossing street, so the two
            // directions cut each other into a net.
            across.push_back({at + wave, t});
        }
        doc.polylines.push_back(scene_maps::street(doc.next_id++, along));
        doc.polylines.push_back(scene_maps::street(doc.next_id++, across));
    }
    return doc;
}

// Counts the points of every ring in the footprint of each list of road pieces. The random test
// uses it to prove that its largest map is big enough to be worked by tiles.
std::size_t footprint_points(const MapDoc &doc) {
    std::size_t n = 0;
    for (const std::vector<geom::FootprintItem> &list : geom::road_pieces(doc))
        for (const Shape &s : geom::list_footprint(list))
            for (const Ring &r : s)
                n += r.size();
    return n;
}

// One cache and one history live through all the steps on a map, so a piece wrongly kept at one
// step can also show up at a later one. The whole build is made afresh each time, from the
// document and the cut alone.
TEST(KeptBuild, EveryStepOfRandomEditsGivesTheWholeBuild) {
    const std::pair<const char *, MapDoc> maps[] = {
        {"land and water", with_houses(scene_maps::land_and_water())},
        {"raised and sunk", with_houses(scene_maps::raised_and_sunk())},
        {"roundabout", with_houses(scene_maps::roundabout())},
        {"bridge over river", with_houses(scene_maps::bridge_over_river())},
        {"building with interior", scene_maps::building_with_interior()},
        {"large network", with_houses(with_large_network(scene_maps::land_and_water()))},
    };
    // Index 5 is the large network, so this line has to follow if the list above is reordered.
    ASSERT_GE(footprint_points(maps[5].second), 8000u); // from there on, by tiles
    unsigned seed = 7;
    for (const auto &[name, map] : maps) {
        // The seed goes up by one for each map, from 7 for the first to 12 for the sixth, so each
        // map gets its own sequence and adding a map at the end leaves the others' seeds alone.
        RandomEdits edits(map, seed++);
        SceneCache cache;
        std::string steps;
        // Each step builds the scene twice, so the large network, which has at least 28 streets,
        // takes 10 steps instead of 24.
        const int count = map.polylines.size() > 20 ? 10 : 24;
        for (int i = 0; i < count; ++i) {
            // The labels pile up over the steps, because a difference may depend on the whole
            // sequence and not just on the last edit.
            steps += edits.step() + ", ";
            const SceneBuild kept = kept_scene(edits.doc(), edits.cut(), edits.history(), cache);
            const SceneBuild whole = geom::build_scene(edits.doc(), edits.cut());
            const std::string difference = first_difference(kept, whole);
            ASSERT_EQ(difference, "") << name << " after " << steps;
        }
    }
}

TEST(KeptBuild, ARoadMovedLeavesTheBucketsOfSurfacesItDoesNotTouchAsTheyWere) {
    // a street far from the others, in materials of its own: its surfaces make groups a move
    // of another street leaves alone, so the view keeps what it uploaded of them; over a hill
    // the move grades the land again, but not under the far street, so its fit is kept too
    const std::pair<const char *, MapDoc> maps[] = {{"flat", scene_maps::roads_only()},
                                                    {"hill", scene_maps::land_and_water()}};
    for (const auto &[name, map] : maps) {
        MapDoc doc = map;
        Polyline far = scene_maps::street(doc.next_id++, {{500, 500}, {600, 500}});
        // Material 1 is also the mark by which the far street's buckets are picked out when they
        // are counted below.
        for (Strip &strip : far.profile.strips)
            strip.material = 1;
        // The street goes in without a command, which is fine here because the history and the
        // cache do not exist yet.
        doc.polylines.push_back(far);
        History history;
        SceneCache cache;
        // The buckets of the first scene are held on to, so that their ids can be looked up after
        // the move.
        const SharedBuckets first =
            geom::build_scene_shared(doc, std::nullopt, history.revisions, cache).buckets;
        const Vec2 start = doc.polylines[0].points[0];
        doc.polylines[0].points[0].y += 3;
        push_undo(history, move_vertex_command(doc, doc.polylines[0].id, 0, start), doc);
        const geom::SharedScene moved =
            geom::build_scene_shared(doc, std::nullopt, history.revisions, cache);
        std::size_t kept = 0, made = 0, far_kept = 0;
        for (const SharedBucket &b : moved.buckets) {
            // Buckets are matched by id and not by position, as a move may add or drop some. An id
            // the first scene did not have counts as made again.
            const auto same = std::find_if(first.begin(), first.end(),
                                           [&](const SharedBucket &o) { return o.id == b.id; });
            if (same == first.end()) {
                ++made;
                continue;
            }
            ++kept;
            EXPECT_EQ(same->bucket, b.bucket) << name; // one id, one bucket
            // Buckets with an absolute fit are left out, so what is counted shows that a surface
            // fitted to the ground was kept together with its fit.
            if (b.bucket->material == MaterialId(1) && b.bucket->fit != geom::GroundFit::Absolute)
                ++far_kept;
        }
        // Each count guards a different failure: none kept means that nothing was reused, none
        // made means that the move did not reach the scene, and none far means that the distant
        // street was built again needlessly.
        EXPECT_GT(kept, 0u) << name;
        EXPECT_GT(made, 0u) << name;
        EXPECT_GT(far_kept, 0u) << name;
        EXPECT_EQ(
            first_difference(geom::to_scene_build(moved), geom::build_scene(doc, std::nullopt)), "")
            << name;
    }
}

// What one edit makes again on a map with a hill, grounds and two houses: the stages that read
// the part it changed, and the buildings it changed.
TEST(KeptBuild, AnEditMakesAgainWhatReadsItAndNoMore) {
    // These are 18 stages, all of those named in this test except "buildings", since moving this
    // road point leaves both houses as built.
    const std::set<std::string> road_stages = {"cuttings and water",
                                               "road items",
                                               "road footprint",
                                               "surface groups",
                                               "road solids",
                                               "ground clearing",
                                               "terrain grids",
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
    // the ground cleared comes out as it was, so the ground patches stand
    const std::set<std::string> land_stages = {
        "cuttings and water", "terrain grids", "ground clearing", "roadside props",
        "ground mesh",        "plants",        "bridges",         "clearance checks",
        "terrain fit",        "marking fit",   "terrain buckets"};
    // An edit to make, the exact stages expected to run after it, and how many buildings are
    // expected to be made again. The edit must push its change on the history, or the kept build
    // has no new revision to go by.
    struct Case {
        const char *edit;
        std::function<void(MapDoc &, History &)> apply;
        std::set<std::string> stages;
        std::size_t buildings;
    };
    // Wraps a change to one house as an edit of document and history. The change is made on a copy
    // of the list, and always to the first house, so the second shows whether an untouched
    // building is kept.
    auto buildings = [](const char *what, auto change) {
        return [what, change](MapDoc &doc, History &h) {
            std::vector<Building> after = doc.buildings;
            change(after[0]);
            apply_and_push(h, building_snapshot_command(what, doc.buildings, after), doc);
        };
    };
    const Case cases[] = {
        {"nothing", [](MapDoc &, History &) {}, {}, 0},
        {"a storey more",
         buildings("Stories", [](Building &b) { b.stories += 1; }),
         {"buildings"},
         1},
        {"another wall material",
         buildings("Walls", [](Building &b) { b.materials.walls = 1; }),
         {"buildings"},
         1},
        {"a house moved",
         buildings("Move",
                   [](Building &b) {
                       // Both the shape and the size of the house stay the same, as every corner
                       // moves by the same 2.
                       for (Vec2 &p : b.points)
                           p.x += 2;
                   }),
         // the terrain is levelled under the house, so all that stands on the terrain
         // follows; the other house stays as built
         {"buildings", "terrain grids", "ground clearing", "regions and ground patches",
          "buildings on roads", "roadside props", "ground mesh", "plants", "bridges", "terrain fit",
          "marking fit", "terrain buckets"},
         1},
        {"a ground moved",
         [](MapDoc &doc, History &h) {
             // Only the first ring of the first shape of the first ground is moved, by 1 in y; the
             // command gets the untouched list and the changed copy.
             std::vector<Ground> after = doc.grounds;
             for (auto &p : after[0].area[0][0])
                 p[1] += 1;
             apply_and_push(h, ground_snapshot_command("Move", doc.grounds, after), doc);
         },
         {"regions and ground patches", "terrain fit"},
         0},
        {"a sculpt far from the houses",
         [](MapDoc &doc, History &h) {
             auto c = std::make_unique<TerrainCommand>();
             c->label_text = "Raise";
             // A single sample is set to 500 outright, with the height it had before stored beside
             // it.
             c->changes.push_back({-25, -25, terrain_sample(doc.terrain, -25, -25), 500});
             apply_and_push(h, std::move(c), doc);
         },
         land_stages, 0},
        {"a road point moved",
         [](MapDoc &doc, History &h) {
             const Vec2 start = doc.polylines[0].points[0];
             doc.polylines[0].points[0].y += 1;
             push_undo(h, move_vertex_command(doc, doc.polylines[0].id, 0, start), doc);
         },
         road_stages, 0},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh map, history and cache, so the stages counted belong to
        // its edit alone.
        MapDoc doc = with_houses(scene_maps::land_and_water());
        // an attached ground is fitted to the roads at the first push, a change of its own
        for (Ground &g : doc.grounds)
            g.attached = false;
        History h;
        SceneCache cache;
        (void)kept_scene(doc, std::nullopt, h, cache);
        // The build before this filled the cache and was not counted; from here on, the stages
        // that run are due to the edit.
        c.apply(doc, h);
        BuildCounts counts;
        const SceneBuild kept = kept_scene(doc, std::nullopt, h, cache, &counts);
        // As a set, this drops the order and any repeats, so the test fixes which stages run but
        // not their sequence.
        const std::set<std::string> ran(counts.stages.begin(), counts.stages.end());
        // Equality checks both directions: a stage missing here would leave stale pieces in the
        // scene, and an extra one is work the edit did not call for.
        EXPECT_EQ(ran, c.stages) << c.edit;
        EXPECT_EQ(counts.buildings, c.buildings) << c.edit;
        // The counts say only what ran; this says that the kept pieces and the new ones together
        // still make the right scene.
        EXPECT_EQ(first_difference(kept, geom::build_scene(doc, std::nullopt)), "") << c.edit;
    }
}

TEST(KeptBuild, AFarMapKeepsItsPiecesAndAMoveAcrossTheOriginStartsAgain) {
    MapDoc doc = with_houses(scene_maps::land_and_water());
    // The map is moved before the history is made, so the far position is simply where the kept
    // build starts.
    move_map(doc, {500000, 5000000});
    History h;
    SceneCache cache;
    (void)kept_scene(doc, std::nullopt, h, cache);
    BuildCounts counts;
    // Nothing changed between the two builds, so no stage may run, however large the coordinates
    // are.
    SceneBuild again = kept_scene(doc, std::nullopt, h, cache, &counts);
    EXPECT_TRUE(counts.stages.empty());
    EXPECT_EQ(first_difference(again, geom::build_scene(doc, std::nullopt)), "");

    // the same revisions at another origin must not reuse pieces made about the old one
    move_map(doc, {-500000, -5000000});
    // The move pushed no command, so the revisions equal those of the last build and the place of
    // the map is all that tells them apart.
    again = kept_scene(doc, std::nullopt, h, cache, &counts);
    // The 19 are the 18 stages a moved road point runs, and "buildings". The counts were still
    // empty after the build before, so all of them come from this one.
    EXPECT_EQ(counts.stages.size(), 19u);
    EXPECT_EQ(first_difference(again, geom::build_scene(doc, std::nullopt)), "");
}

} // namespace
