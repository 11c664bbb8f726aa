// Edit commands: apply, revert and redo of every command type against expected documents, the
// builders that give nothing, and random command sequences that undo back to the start, on their
// own and through the history with the ground follow-up.
#include "velbase/edit/commands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "tests/velbase/doc_parts.h"
#include "velbase/document/mapfile.h"
#include "velbase/document/validate.h"
#include "velbase/history/clipboard.h"
#include "velbase/history/history.h"

using namespace velbase;

namespace {

using Overrides = std::vector<std::optional<Profile>>;

Profile strip_profile(double width, StripKind kind = lane(Dir::Both)) {
    Profile p;
    p.strips = {{kind, width, 0.2, {}}};
    return p;
}

const Profile A = strip_profile(1), B = strip_profile(2), C = strip_profile(3),
              D = strip_profile(4);

Polyline road(std::uint64_t id, std::vector<Vec2> points, bool closed = false,
              Overrides overrides = {}) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.closed = closed;
    p.profile = strip_profile(7);
    p.overrides = std::move(overrides);
    return p;
}

MapDoc doc_with(std::vector<Polyline> roads) {
    MapDoc d;
    d.polylines = std::move(roads);
    d.next_id = 50;
    return d;
}

MapDoc pruned(MapDoc d) {
    prune_flat_chunks(d.terrain);
    return d;
}

void expect_same(const MapDoc &got, const MapDoc &want, const std::string &where) {
    MapDoc g = pruned(got), w = pruned(want);
    if (!(g == w))
        ADD_FAILURE() << where << "\n got: " << write_map_document(g)
                      << "\nwant: " << write_map_document(w);
}

void expect_valid(const MapDoc &d, const std::string &where) {
    auto problem = validate_map_document(d);
    EXPECT_FALSE(problem) << where << ": " << problem.value_or("");
}

// The command of a builder that may refuse with a text; a refusal fails the test.
template <class T> std::unique_ptr<T> granted(Result<std::unique_ptr<T>> r) {
    if (!r) {
        ADD_FAILURE() << "refused: " << r.error();
        return nullptr;
    }
    return std::move(*r);
}

// apply gives `after`, revert gives `before` again, and a second apply (redo) `after`.
void expect_round_trip(EditCommand &c, const MapDoc &before, const MapDoc &after,
                       const std::string &name) {
    MapDoc d = before;
    c.apply(d);
    expect_same(d, after, name + " (apply)");
    expect_valid(d, name + " (apply)");
    c.revert(d);
    expect_same(d, before, name + " (revert)");
    expect_valid(d, name + " (revert)");
    c.apply(d);
    expect_same(d, after, name + " (redo)");
}

// ---------------------------------------------------------------------------------------------

TEST(CommandLabels, FixedAndStoredTexts) {
    PointCommand add, del;
    add.insert = true;
    MovePointsCommand vertex;
    vertex.label_text = "Move vertex";
    GroundListCommand ground;
    ground.label_text = "Detach ground";
    struct Case {
        const EditCommand &c;
        const char *label;
    } cases[] = {
        {add, "Add point"},
        {del, "Delete point"},
        {AddPolylineCommand{}, "Add polyline"},
        {DeletePolylinesCommand{}, "Delete"},
        {DeleteSegmentCommand{}, "Delete segment"},
        {PropertiesCommand{}, "Change properties"},
        {SegmentCommand{}, "Change segment"},
        {ResetSegmentsCommand{}, "Reset segments"},
        {CrossSectionCommand{}, "Change cross-section"},
        {RampsCommand{}, "Change ramps"},
        {JunctionCommand{}, "Change junction"},
        {LandMaterialCommand{}, "Change land material"},
        {MoveCommand{}, "Move"},
        {vertex, "Move vertex"},
        {ground, "Detach ground"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.c.label(), c.label);

    MapDoc d = doc_with({road(1, {{0, 0}, {1, 0}})});
    d.buildings.push_back({});
    d.buildings[0].id = 10;
    d.buildings[0].points = {{0, 0}, {5, 0}, {5, 5}}; // a building the load check takes
    Building changed = d.buildings[0];
    changed.stories = 3;
    EXPECT_EQ(replace_building_command("Move corner", d, changed)->label(), "Move corner");
    EXPECT_EQ(scenery_change_command("Paint scenery", {}, {}, {Scenery{}})->label(),
              "Paint scenery");
    StrokeStartHeights start{{{0, 0}, 5}};
    EXPECT_EQ(terrain_stroke_command(d, start, "Smooth terrain")->label(), "Smooth terrain");
    EXPECT_EQ(set_segment_profile_command(d, 1, 0, A)->label(), "Change segment");
}

// ---------------------------------------------------------------------------------------------
// Points

const Vec2 q0{0, 0}, q1{10, 0}, q2{20, 0}, q3{30, 0};
const Vec2 s0{0, 0}, s1{10, 0}, s2{10, 10}, s3{0, 10};
const Vec2 t0{0, 0}, t1{10, 0}, t2{5, 8};

TEST(CommandPoints, KeepOverridesInStepAndUndoExactly) {
    const std::vector<Vec2> open{q0, q1, q2, q3}, loop{s0, s1, s2, s3}, tri{t0, t1, t2};
    struct Case {
        const char *name;
        Polyline before;
        bool add;
        std::uint64_t index; // the point to delete, or the segment to split
        Vec2 point;
        std::vector<Vec2> points;
        Overrides overrides;
    } cases[] = {
        {"delete first point", road(1, open, false, {A, B, C}), false, 0, {}, {q1, q2, q3}, {B, C}},
        {"delete last point", road(1, open, false, {A, B, C}), false, 3, {}, {q0, q1, q2}, {A, B}},
        {"delete inner point keeps the earlier override",
         road(1, open, false, {A, B, C}),
         false,
         2,
         {},
         {q0, q1, q3},
         {A, B}},
        {"delete loop point",
         road(1, loop, true, {A, B, C, D}),
         false,
         1,
         {},
         {s0, s2, s3},
         {A, C, D}},
        {"delete loop point 0 keeps the closing override",
         road(1, loop, true, {A, B, C, D}),
         false,
         0,
         {},
         {s1, s2, s3},
         {B, C, D}},
        {"delete leaving only none empties the list",
         road(1, open, false, {std::nullopt, std::nullopt, A}),
         false,
         3,
         {},
         {q0, q1, q2},
         {}},
        {"delete without overrides", road(1, open), false, 1, {}, {q0, q2, q3}, {}},
        {"closed three points to two keeps the merged segment's override",
         road(1, tri, true, {A, B, C}),
         false,
         1,
         {},
         {t0, t2},
         {A}},
        {"closed three points to two drops an all-none list",
         road(1, tri, true, {std::nullopt, std::nullopt, C}),
         false,
         0,
         {},
         {t1, t2},
         {}},
        {"add splits the segment's override",
         road(1, open, false, {A, B, C}),
         true,
         1,
         {15, 1},
         {q0, q1, {15, 1}, q2, q3},
         {A, B, B, C}},
        {"add on the closing segment of a loop",
         road(1, loop, true, {A, B, C, D}),
         true,
         3,
         {0, 5},
         {s0, s1, s2, s3, {0, 5}},
         {A, B, C, D, D}},
        {"add to a closed two-point road",
         road(1, {t0, t1}, true, {A}),
         true,
         0,
         {5, 3},
         {t0, {5, 3}, t1},
         {A, A, std::nullopt}},
        {"add keeps an all-none list",
         road(1, {q0, q1, q2}, false, {std::nullopt, std::nullopt}),
         true,
         0,
         {5, 0},
         {q0, {5, 0}, q1, q2},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"add without overrides", road(1, open), true, 2, {25, 0}, {q0, q1, q2, {25, 0}, q3}, {}},
    };
    for (const Case &c : cases) {
        MapDoc before = doc_with({road(7, {{0, 50}, {9, 50}}), c.before});
        auto cmd = c.add ? add_point_command(before, 1, c.index, c.point)
                         : delete_point_command(before, 1, c.index);
        ASSERT_TRUE(cmd) << c.name;
        EXPECT_EQ(cmd->label(), c.add ? "Add point" : "Delete point");
        MapDoc after = before;
        after.polylines[1].points = c.points;
        after.polylines[1].overrides = c.overrides;
        expect_round_trip(*cmd, before, after, c.name);
    }
}

TEST(CommandPoints, InsertBeyondTheEndIsTakenBackFromWhereItWent) {
    MapDoc before = doc_with({road(1, {q0, q1, q2}, false, {A, B})});
    PointCommand far;
    far.polyline_id = 1;
    far.point_index = 9;
    far.point = q3;
    far.insert = true;
    MapDoc after = doc_with({road(1, {q0, q1, q2, q3}, false, {A, B, std::nullopt})});
    expect_round_trip(far, before, after, "insert past the end");
}

TEST(CommandPoints, BuildersGiveNothingForMissingOrTooShortRoads) {
    MapDoc d = doc_with({road(1, {q0, q1, q2, q3}), road(2, {q0, q1}), road(3, {t0, t1}, true)});
    EXPECT_FALSE(delete_point_command(d, 9, 0));
    EXPECT_FALSE(delete_point_command(d, 1, 4));
    EXPECT_FALSE(delete_point_command(d, 2, 0)); // one point would be left
    EXPECT_FALSE(delete_point_command(d, 3, 1));
    EXPECT_FALSE(add_point_command(d, 9, 0, {1, 1}));
    EXPECT_FALSE(add_point_command(d, 1, 3, {1, 1}));
    EXPECT_FALSE(add_point_command(d, 1, 0, {std::nan(""), 1}));
    EXPECT_FALSE(add_point_command(d, 1, 0, {1e300, 1})); // the load check would refuse it
}

// ---------------------------------------------------------------------------------------------
// Whole roads and segments

TEST(CommandRoads, AddTakesTheNextIdAndDeleteRestoresOrder) {
    MapDoc before = doc_with({road(1, {q0, q1})});
    MapDoc building = before;
    auto add = granted(add_polyline_command(building, road(0, {{0, 5}, {9, 5}})));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->polyline.id, 50u);
    EXPECT_EQ(building.next_id, 51u);
    MapDoc after = building;
    after.polylines.push_back(road(50, {{0, 5}, {9, 5}}));
    expect_round_trip(*add, building, after, "add polyline");

    EXPECT_FALSE(granted(add_polyline_command(building, road(0, {q0}))));
    Polyline stripless = road(0, {q0, q1});
    stripless.profile.strips.clear();
    EXPECT_FALSE(granted(add_polyline_command(building, stripless)));
    EXPECT_EQ(building.next_id, 51u); // refused roads take no id

    MapDoc four =
        doc_with({road(1, {q0, q1}), road(2, {q1, q2}), road(3, {q2, q3}), road(4, {q3, q0})});
    auto del = delete_polylines_command(four, {3, 1, 99});
    ASSERT_TRUE(del);
    ASSERT_EQ(del->removed.size(), 2u);
    EXPECT_EQ(del->removed[0].first, 0u);
    EXPECT_EQ(del->removed[1].first, 2u);
    MapDoc left = doc_with({road(2, {q1, q2}), road(4, {q3, q0})});
    expect_round_trip(*del, four, left, "delete polylines");
    EXPECT_FALSE(delete_polylines_command(four, {98, 99}));
}

TEST(CommandDeleteSegment, SplitsIntoPiecesWithFreshIds) {
    const std::vector<Vec2> five{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    const std::vector<Vec2> loop{s0, s1, s2, s3};
    struct Case {
        const char *name;
        Polyline whole;
        std::uint64_t segment;
        std::vector<Polyline> pieces;
    } cases[] = {
        {"inner segment gives two pieces",
         road(1, five, false, {A, B, C, D}),
         1,
         {road(1, {five[0], five[1]}, false, {A}),
          road(50, {five[2], five[3], five[4]}, false, {C, D})}},
        {"first segment drops a one-point piece",
         road(1, five, false, {A, std::nullopt, std::nullopt, std::nullopt}),
         0,
         {road(1, {five[1], five[2], five[3], five[4]})}},
        {"last segment", road(1, five), 3, {road(1, {five[0], five[1], five[2], five[3]})}},
        {"only segment removes the road", road(1, {q0, q1}), 0, {}},
        {"loop opens after the segment",
         road(1, loop, true, {A, B, C, D}),
         1,
         {road(1, {s2, s3, s0, s1}, false, {C, D, A})}},
    };
    for (const Case &c : cases) {
        MapDoc before =
            doc_with({road(7, {{0, 50}, {9, 50}}), c.whole, road(8, {{0, 60}, {9, 60}})});
        MapDoc built = before;
        auto cmd = granted(delete_segment_command(built, 1, c.segment));
        ASSERT_TRUE(cmd) << c.name;
        EXPECT_EQ(built.next_id, 50u + (c.pieces.size() > 1 ? c.pieces.size() - 1 : 0)) << c.name;
        MapDoc after = built;
        after.polylines.erase(after.polylines.begin() + 1);
        after.polylines.insert(after.polylines.begin() + 1, c.pieces.begin(), c.pieces.end());
        // undo brings the whole road back; next_id stays advanced
        expect_round_trip(*cmd, built, after, c.name);
    }
    MapDoc d = doc_with({road(1, five)});
    EXPECT_FALSE(granted(delete_segment_command(d, 1, 4)));
    EXPECT_FALSE(granted(delete_segment_command(d, 2, 0)));
    EXPECT_EQ(d.next_id, 50u);
}

// A map file of one road with the given id and points, and the given next_id.
std::string one_road_map(const std::string &id, const std::string &points,
                         const std::string &next_id = "1") {
    return R"({"version":11,"next_id":)" + next_id + R"(,"polylines":[{"id":)" + id +
           R"(,"points":)" + points + R"(,"closed":false,"join":"Round","profile":)" +
           R"({"strips":[{"kind":"Median","width":2,"height":0}]}}]})";
}

const std::string largest_id = "18446744073709551615";
const std::string two_points = R"([{"x":0,"y":0},{"x":1,"y":1}])";
const std::string four_points = R"([{"x":0,"y":0},{"x":10,"y":0},{"x":20,"y":0},{"x":30,"y":0}])";

TEST(CommandIds, BuildersRefuseWhenNoIdIsLeft) {
    using Build = std::function<Result<std::unique_ptr<EditCommand>>(MapDoc &)>;
    auto upcast = [](auto r) -> Result<std::unique_ptr<EditCommand>> {
        if (!r)
            return failure(r.error());
        return std::unique_ptr<EditCommand>(std::move(*r));
    };
    const Build add = [&](MapDoc &d) {
        return upcast(add_polyline_command(d, road(0, {{10, 10}, {20, 20}})));
    };
    auto split = [&](std::uint64_t segment) -> Build {
        return [=](MapDoc &d) {
            return upcast(delete_segment_command(d, d.polylines[0].id, segment));
        };
    };
    struct Case {
        const char *name;
        std::string file;
        Build build;
        std::optional<std::string> refusal;
    } cases[] = {
        {"add a road when the largest id is taken", one_road_map(largest_id, two_points), add,
         "No free id is left in this map"},
        {"split a road in two when the largest id is taken", one_road_map(largest_id, four_points),
         split(1), "No free id is left in this map"},
        {"a split that keeps one piece needs no new id", one_road_map(largest_id, four_points),
         split(0), std::nullopt},
        {"add a road below the top", one_road_map("41", two_points), add, std::nullopt},
    };
    for (const Case &c : cases) {
        auto loaded = read_map_document(c.file);
        ASSERT_TRUE(loaded) << c.name;
        MapDoc d = *loaded;
        auto cmd = c.build(d);
        if (c.refusal) {
            ASSERT_FALSE(cmd) << c.name;
            EXPECT_EQ(cmd.error(), *c.refusal) << c.name;
            EXPECT_TRUE(d == *loaded) << c.name << ": a refusal takes no id";
            continue;
        }
        ASSERT_TRUE(cmd && *cmd) << c.name;
        (*cmd)->apply(d);
        // what the edit gives is a map that saves and opens again
        auto reopened = read_map_document(write_map_document(d));
        ASSERT_TRUE(reopened) << c.name << ": " << load_error_text(reopened.error());
        EXPECT_TRUE(*reopened == d) << c.name;
        (*cmd)->revert(d);
        d.next_id = loaded->next_id;
        EXPECT_TRUE(d == *loaded) << c.name << ": undo";
    }
}

TEST(CommandIds, TheLargestIdIsGivenOutOnceWithoutWrapping) {
    auto loaded = read_map_document(one_road_map("7", two_points, largest_id));
    ASSERT_TRUE(loaded);
    MapDoc d = *loaded;
    auto first = granted(add_polyline_command(d, road(0, {{10, 10}, {20, 20}})));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->polyline.id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(d.next_id, std::numeric_limits<std::uint64_t>::max());
    first->apply(d);
    auto second = add_polyline_command(d, road(0, {{30, 10}, {40, 20}}));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "No free id is left in this map");
    EXPECT_EQ(d.polylines.size(), 2u);
    // an undo frees the id again, and the next road may take it
    first->revert(d);
    EXPECT_TRUE(take_next_id(d));
}

TEST(CommandIdsDeathTest, AddingARoadWhoseIdIsTakenStops) {
    MapDoc d = doc_with({road(1, {q0, q1})});
    AddPolylineCommand add;
    add.polyline = road(1, {q1, q2});
    EXPECT_DEATH(add.apply(d), "an added road's id is free");
}

// ---------------------------------------------------------------------------------------------
// Road properties

TEST(CommandLoadRules, BuildersRefuseWhatTheLoaderRefuses) {
    auto with = [](std::function<void(Profile &)> edit) {
        Profile p = A;
        edit(p);
        return p;
    };
    struct Case {
        const char *name;
        Profile profile;
        bool loads;
    } cases[] = {
        {"no strips", Profile{}, false},
        {"zero width", strip_profile(0), false},
        {"width not a number", strip_profile(std::nan("")), false},
        {"negative height", with([](Profile &p) { p.strips[0].height = -0.1; }), false},
        {"zero height", with([](Profile &p) { p.strips[0].height = 0; }), true},
        {"missing strip material", with([](Profile &p) { p.strips[0].material = 4000; }), false},
        {"missing edge material", with([](Profile &p) {
             p.edges = {{Side::Left, EdgeKind::Rail, 1, 0.1, 4000}};
         }),
         false},
        {"built-in material", with([](Profile &p) { p.strips[0].material = 100; }), true},
    };
    const MapDoc d = doc_with({road(1, {q0, q1, q2})});
    for (const Case &c : cases) {
        MapDoc loaded = d;
        loaded.polylines[0].profile = c.profile;
        EXPECT_EQ(!validate_map_document(loaded), c.loads) << c.name;
        EXPECT_EQ(bool(set_cross_section_command(d, 1, c.profile)), c.loads) << c.name;
        EXPECT_EQ(bool(set_segment_profile_command(d, 1, 0, c.profile)), c.loads) << c.name;
        MapDoc adding = d;
        Polyline fresh = road(0, {q0, q1});
        fresh.profile = c.profile;
        EXPECT_EQ(bool(granted(add_polyline_command(adding, fresh))), c.loads) << c.name;
    }

    struct Junction {
        const char *name;
        Vec2 at;
        JunctionKind kind;
        bool loads;
    } junctions[] = {
        {"merge", {5, 5}, junction::Merge{}, true},
        {"anchor not a number", {std::nan(""), 5}, junction::Merge{}, false},
        {"bare island", {5, 5}, junction::Roundabout{0, 7, 0}, true},
        {"ring of no width", {5, 5}, junction::Roundabout{6, 0, 0.3}, false},
        {"negative island", {5, 5}, junction::Roundabout{-1, 7, 0.3}, false},
        {"island height not a number", {5, 5}, junction::Roundabout{6, 7, std::nan("")}, false},
    };
    for (const Junction &j : junctions) {
        MapDoc loaded = d;
        loaded.junctions = {{j.at, j.kind}};
        EXPECT_EQ(!validate_map_document(loaded), j.loads) << j.name;
        EXPECT_EQ(bool(change_junction_command(d, j.at.x, j.at.y, j.kind)), j.loads) << j.name;
    }
}

TEST(CommandProperties, RecordsChangedRoadsAndRestoresTheirStrips) {
    Polyline two = road(1, {q0, q1});
    two.profile.strips = {{lane(Dir::Forward), 3.5, 0.2, 1}, {lane(Dir::Backward), 3.5, 0.2, {}}};
    Polyline done = road(2, {q1, q2});
    done.profile = strip_profile(9);
    done.join = Join::Miter;
    Polyline solid = road(3, {q2, q3});
    solid.profile = strip_profile(2, StripKind::Solid);
    MapDoc before = doc_with({two, done, solid});

    SimpleCrossSection wanted{9, 0.2, Join::Miter, false};
    auto cmd = properties_command({properties_entry(two, wanted), properties_entry(done, wanted),
                                   properties_entry(solid, wanted)});
    ASSERT_TRUE(cmd);
    ASSERT_EQ(cmd->entries.size(), 2u);
    MapDoc after = before;
    after.polylines[0].join = Join::Miter;
    after.polylines[0].profile.strips = {{lane(Dir::Both), 9, 0.2, {}}};
    after.polylines[2].join = Join::Miter;
    after.polylines[2].profile = strip_profile(9);
    expect_round_trip(*cmd, before, after, "change properties");

    std::vector<PropertiesEntry> entries = {properties_entry(two, simple_cross_section(two))};
    retain_changed_entries(entries);
    EXPECT_TRUE(entries.empty());
    for (double bad : std::vector<double>{0.0, -3.0, std::nan(""), INFINITY})
        EXPECT_FALSE(properties_command({properties_entry(two, {bad, 0.2, Join::Round, false})}))
            << bad;
    EXPECT_FALSE(properties_command({properties_entry(two, {7, -1, Join::Round, false})}));
}

TEST(CommandSegment, SetsAndRemovesOneOverride) {
    MapDoc plain = doc_with({road(1, {q0, q1, q2, q3})});
    EXPECT_FALSE(set_segment_profile_command(plain, 1, 1, strip_profile(7))); // the road's own
    EXPECT_FALSE(set_segment_profile_command(plain, 1, 1, std::nullopt));
    EXPECT_FALSE(set_segment_profile_command(plain, 1, 3, A));
    EXPECT_FALSE(set_segment_profile_command(plain, 2, 0, A));
    EXPECT_FALSE(set_segment_profile_command(plain, 1, 0, Profile{})); // no strips: refused
    Profile unknown = A;
    unknown.strips[0].material = 999;
    EXPECT_FALSE(set_segment_profile_command(plain, 1, 0, unknown));

    auto set = set_segment_profile_command(plain, 1, 1, A);
    ASSERT_TRUE(set);
    MapDoc with = plain;
    with.polylines[0].overrides = {std::nullopt, A, std::nullopt};
    expect_round_trip(*set, plain, with, "set override");

    // choosing the road's own style removes the last override and empties the list
    auto back = set_segment_profile_command(with, 1, 1, strip_profile(7));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->new_);
    expect_round_trip(*back, with, plain, "remove override");

    // a list that is not in normal form comes back as it was
    MapDoc odd = plain;
    odd.polylines[0].overrides = {strip_profile(7), std::nullopt, std::nullopt};
    auto change = set_segment_profile_command(odd, 1, 0, B);
    ASSERT_TRUE(change);
    MapDoc odd_after = plain;
    odd_after.polylines[0].overrides = {B, std::nullopt, std::nullopt};
    expect_round_trip(*change, odd, odd_after, "override equal to the road");

    EXPECT_FALSE(segment_change_command(1, 0, A, A, {}));
    EXPECT_FALSE(segment_change_command(1, 0, std::nullopt, std::nullopt, {}));
    auto live =
        segment_change_command(1, 2, std::nullopt, C, {std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(live);
    MapDoc all_none = plain;
    all_none.polylines[0].overrides = {std::nullopt, std::nullopt, std::nullopt};
    MapDoc live_after = plain;
    live_after.polylines[0].overrides = {std::nullopt, std::nullopt, C};
    expect_round_trip(*live, all_none, live_after, "live segment edit");

    EXPECT_EQ(segment_override(with, 1, 1), A);
    EXPECT_FALSE(segment_override(with, 1, 0));
    EXPECT_FALSE(segment_override(with, 1, 3));
    EXPECT_FALSE(segment_override(plain, 1, 1));
}

TEST(CommandRoads, ResetCrossSectionAndRamps) {
    MapDoc plain = doc_with({road(1, {q0, q1, q2})});
    EXPECT_FALSE(reset_segments_command(plain, 1));
    MapDoc none_only = plain;
    none_only.polylines[0].overrides = {std::nullopt, std::nullopt};
    EXPECT_FALSE(reset_segments_command(none_only, 1));
    MapDoc with = plain;
    with.polylines[0].overrides = {A, std::nullopt};
    auto reset = reset_segments_command(with, 1);
    ASSERT_TRUE(reset);
    expect_round_trip(*reset, with, plain, "reset segments");

    Profile street = strip_profile(11);
    street.level = level::Bridge{4};
    street.edges = {{Side::Left, EdgeKind::Rail, 1, 0.1, 3}};
    auto cross = set_cross_section_command(plain, 1, street);
    ASSERT_TRUE(cross);
    MapDoc crossed = plain;
    crossed.polylines[0].profile = street;
    expect_round_trip(*cross, plain, crossed, "cross-section");
    EXPECT_FALSE(set_cross_section_command(plain, 1, strip_profile(7)));
    EXPECT_FALSE(set_cross_section_command(plain, 2, street));
    EXPECT_FALSE(set_cross_section_command(plain, 1, strip_profile(-1)));
    EXPECT_FALSE(cross_section_change_command(1, street, street));

    // toggling twice gives two steps; undoing both restores the first value
    MapDoc d = plain;
    EXPECT_FALSE(ramps_command(d, 1, true));
    auto off = ramps_command(d, 1, false);
    ASSERT_TRUE(off);
    off->apply(d);
    auto on = ramps_command(d, 1, true);
    ASSERT_TRUE(on);
    on->apply(d);
    EXPECT_TRUE(d.polylines[0].ramps);
    on->revert(d);
    EXPECT_FALSE(d.polylines[0].ramps);
    off->revert(d);
    expect_same(d, plain, "ramps");

    TerrainStyle grass{3, 5};
    EXPECT_FALSE(land_material_command(plain, TerrainStyle{}));
    auto land = land_material_command(plain, grass);
    ASSERT_TRUE(land);
    MapDoc grassy = plain;
    grassy.terrain_style = grass;
    expect_round_trip(*land, plain, grassy, "land material");
}

TEST(CommandJunction, RestoresEveryStyleItReplacedAtItsOwnAnchor) {
    const junction::Roundabout round{6, 7, 0.3};
    MapDoc d;
    d.junctions = {{{50, 50}, junction::Merge{}},
                   {{11, 0}, round},
                   {{30, 0}, junction::Merge{}},
                   {{9.5, 1}, junction::Merge{}}};
    EXPECT_FALSE(change_junction_command(d, 10.8, 0, round));
    auto higher = change_junction_command(d, 10.8, 0, junction::Roundabout{6, 7, 0.5});
    ASSERT_TRUE(higher);
    EXPECT_EQ(higher->old, JunctionKind{round}); // the nearest one
    MapDoc after = d;
    after.junctions = {{{50, 50}, junction::Merge{}},
                       {{30, 0}, junction::Merge{}},
                       {{10.8, 0}, junction::Roundabout{6, 7, 0.5}}};
    expect_round_trip(*higher, d, after, "roundabout height");

    auto plain = change_junction_command(d, 30.5, 0, junction::Auto{});
    ASSERT_TRUE(plain);
    MapDoc removed = d;
    removed.junctions.erase(removed.junctions.begin() + 2);
    expect_round_trip(*plain, d, removed, "auto removes merge");

    EXPECT_FALSE(change_junction_command(d, 70, 0, junction::Auto{}));
    EXPECT_FALSE(change_junction_command(d, 30, 1, junction::Merge{}));
    EXPECT_FALSE(change_junction_command(d, std::nan(""), 0, junction::Merge{}));
    EXPECT_FALSE(change_junction_command(d, 70, 0, junction::Roundabout{6, 0, 0.3}));
    EXPECT_FALSE(change_junction_command(d, 70, 0, junction::Roundabout{-1, 7, 0.3}));
    auto fresh = change_junction_command(d, 70, 0, junction::Merge{});
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->old);
}

// ---------------------------------------------------------------------------------------------
// Moves

// Land rising 5 cm a metre towards +x over the first 40 m.
Terrain slope() {
    Terrain t;
    for (std::int32_t c = 0; c <= 20; ++c)
        for (std::int32_t r = 0; r <= 20; ++r)
            set_terrain_sample(t, c, r, static_cast<std::int16_t>(c * 10));
    return t;
}

Water lake(std::uint64_t id, std::vector<Vec2> points, double level, double depth) {
    return {id, water_shape::Lake{std::move(points)}, level, depth};
}

TEST(CommandMovePoints, RecordsOnlyMovedPoints) {
    MapDoc start = doc_with({road(1, {q0, q1, q2}), road(2, {s0, s1, s2, s3}, true)});
    EXPECT_FALSE(move_vertex_command(start, 1, 1, q1)); // released where it started
    EXPECT_FALSE(move_vertex_command(start, 1, 3, q1));
    EXPECT_FALSE(move_vertex_command(start, 9, 0, q1));
    for (Vec2 far : {Vec2{std::nan(""), 2}, Vec2{11, 2e7}}) { // where no map can hold it
        MapDoc off = start;
        off.polylines[0].points[1] = far;
        EXPECT_FALSE(move_vertex_command(off, 1, 1, q1));
        SavedPoints saved = {{1, start.polylines[0].points}};
        EXPECT_FALSE(move_road_points_command(off, saved));
    }

    MapDoc dragged = start;
    dragged.polylines[0].points[1] = {11, 2};
    auto vertex = move_vertex_command(dragged, 1, 1, q1);
    ASSERT_TRUE(vertex);
    EXPECT_EQ(vertex->label(), "Move vertex");
    expect_round_trip(*vertex, start, dragged, "move vertex");

    SavedPoints saved = {{1, start.polylines[0].points}, {2, start.polylines[1].points}};
    EXPECT_FALSE(move_road_points_command(start, saved));
    dragged.polylines[1].points[3] = {0, 12};
    auto roads = move_road_points_command(dragged, saved);
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->label(), "Move");
    EXPECT_EQ(roads->moves, (std::vector<PointMove>{{q1, {11, 2}, 1, 1}, {s3, {0, 12}, 2, 3}}));
    expect_round_trip(*roads, start, dragged, "move road points");
}

TEST(CommandMove, RelevelsMovedLakesAndDigsTheirBeds) {
    MapDoc start = doc_with({road(1, {q0, q1})});
    start.terrain = slope();
    const std::vector<Vec2> old_shore{{2, 30}, {8, 30}, {8, 36}, {2, 36}};
    const std::vector<Vec2> new_shore{{11.3, 10}, {21.3, 10}, {21.3, 20}, {11.3, 20}};
    start.waters = {lake(20, old_shore, 0.1, 1.5)};

    MapDoc dragged = start;
    std::get<water_shape::Lake>(dragged.waters[0].shape).points = new_shore;
    MapDoc built = dragged;
    auto cmd = move_command(built, {}, {}, start.waters);
    ASSERT_TRUE(cmd);
    ASSERT_EQ(cmd->waters.size(), 1u);
    // the lowest land along the new shore is 0.565 m, floored to the centimetre
    EXPECT_DOUBLE_EQ(built.waters[0].level, 0.56);
    EXPECT_EQ(cmd->terrain, dig_lake_bed(start.terrain, new_shore, 0.56, 1.5));
    EXPECT_FALSE(cmd->terrain.empty());
    EXPECT_EQ(terrain_sample(built.terrain, 2, 16), 20); // the old hollow is not filled
    expect_round_trip(*cmd, start, built, "move lake");

    // nothing moved: the level alone would differ, which is no move
    MapDoc same = start;
    EXPECT_FALSE(move_command(same, {{1, {q0, q1}}}, {}, start.waters));
    expect_same(same, start, "unmoved");
}

TEST(CommandMove, WatersMovedTogetherTakeTheirLevelsFromTheLandBeforeTheMove) {
    // two 20 m lakes of depth 2 on flat land, dropped so that they overlap by half
    const std::vector<Vec2> west{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const std::vector<Vec2> east{{10, 0}, {30, 0}, {30, 20}, {10, 20}};
    MapDoc start = doc_with({});
    start.waters = {lake(20, {{0, 100}, {20, 100}, {20, 120}, {0, 120}}, 0, 2),
                    lake(21, {{40, 100}, {60, 100}, {60, 120}, {40, 120}}, 0, 2)};
    MapDoc built = start;
    std::get<water_shape::Lake>(built.waters[0].shape).points = west;
    std::get<water_shape::Lake>(built.waters[1].shape).points = east;
    auto cmd = move_command(built, {}, {}, start.waters);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(built.waters[0].level, 0.0);
    EXPECT_EQ(built.waters[1].level, 0.0); // not -2, the floor of the first bed
    // the second bed is dug into the land the first left, so it never raises it
    std::vector<TerrainChange> want = dig_lake_bed(Terrain{}, west, 0, 2);
    Terrain first_dug;
    replay_terrain_changes(first_dug, want, true);
    std::vector<TerrainChange> second = dig_lake_bed(first_dug, east, 0, 2);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(cmd->terrain, want);
    EXPECT_EQ(terrain_sample(built.terrain, 6, 5), -200); // 8 m inside the first, 2 m the second
    expect_round_trip(*cmd, start, built, "move two lakes");
}

TEST(CommandMove, RelevelsMovedRivers) {
    MapDoc start = doc_with({});
    start.terrain = slope();
    Water river{30, water_shape::River{{{2, 4}, {12, 4}, {22, 4}}, 4, {0, 0, 0}}, 0, 1};
    start.waters = {river};
    MapDoc built = start;
    const std::vector<Vec2> course{{30, 10}, {20, 10}, {10, 12}};
    std::get<water_shape::River>(built.waters[0].shape).points = course;
    auto cmd = move_command(built, {}, {}, start.waters);
    ASSERT_TRUE(cmd);
    const auto &moved = std::get<water_shape::River>(built.waters[0].shape);
    EXPECT_EQ(moved.levels, river_levels(start.terrain, course));
    ASSERT_EQ(moved.levels.size(), 3u);
    EXPECT_EQ(built.waters[0].level, moved.levels[0]);
    EXPECT_EQ(cmd->terrain, dig_river_bed(start.terrain, course, 4, moved.levels, 1));
    expect_round_trip(*cmd, start, built, "move river");
}

TEST(CommandMove, LakeMovedOverItsOwnBedDoesNotSinkAndMovingBackRestoresItsLevel) {
    // a 20 m lake dug into flat land at 1 m, moved 2 m east and back again
    MapDoc doc = doc_with({});
    for (std::int32_t c = -20; c <= 20; ++c)
        for (std::int32_t r = -20; r <= 20; ++r)
            set_terrain_sample(doc.terrain, c, r, 100);
    const std::vector<Vec2> home{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    doc.waters = {lake(20, home, 1.0, 3)};
    replay_terrain_changes(doc.terrain, dig_water_bed(doc.terrain, doc.waters[0]), true);
    for (double shift : {2.0, 0.0}) {
        SCOPED_TRACE(shift);
        std::vector<Water> saved = doc.waters;
        std::vector<Vec2> moved = home;
        for (Vec2 &p : moved)
            p.x += shift;
        std::get<water_shape::Lake>(doc.waters[0].shape).points = moved;
        ASSERT_TRUE(move_command(doc, {}, {}, saved));
        EXPECT_EQ(doc.waters[0].level, 1.0); // its west shore lies over its own old bed
    }
}

TEST(CommandMove, RiverMovedOverItsOwnBedKeepsItsLevels) {
    MapDoc doc = doc_with({});
    for (std::int32_t c = -20; c <= 20; ++c)
        for (std::int32_t r = -20; r <= 20; ++r)
            set_terrain_sample(doc.terrain, c, r, 100);
    doc.waters = {Water{30, water_shape::River{{{-20, 0}, {20, 0}}, 12, {1, 1}}, 1, 3}};
    replay_terrain_changes(doc.terrain, dig_water_bed(doc.terrain, doc.waters[0]), true);
    std::vector<Water> saved = doc.waters;
    std::get<water_shape::River>(doc.waters[0].shape).points = {{-20, 2}, {20, 2}};
    ASSERT_TRUE(move_command(doc, {}, {}, saved));
    EXPECT_EQ(std::get<water_shape::River>(doc.waters[0].shape).levels,
              (std::vector<double>{1, 1})); // not the floor of its old bed
    EXPECT_EQ(doc.waters[0].level, 1.0);
}

TEST(CommandMove, RoadsAndBuildingsOnlyTouchNoTerrain) {
    MapDoc start = doc_with({road(1, {q0, q1}), road(2, {q2, q3})});
    start.terrain = slope();
    Building house;
    house.id = 10;
    house.points = {{0, 0}, {5, 0}, {5, 5}};
    start.buildings = {house};
    MapDoc built = start;
    built.polylines[1].points = {{20, 3}, {30, 3}};
    built.buildings[0].points = {{1, 0}, {6, 0}, {6, 5}};
    built.terrain.chunks[{5, 5}] = Chunk{}; // an all-zero chunk an earlier edit left
    const MapDoc dragged = built;
    SavedPoints roads = {{1, {q0, q1}}, {2, {q2, q3}}, {3, {q0, q1}}};
    auto cmd = move_command(built, roads, {{10, house.points}}, {});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->roads, (std::vector<PointsMove>{{{q2, q3}, 2, {{20, 3}, {30, 3}}}}));
    EXPECT_EQ(cmd->buildings.size(), 1u);
    EXPECT_TRUE(cmd->terrain.empty());
    // the terrain stays exactly as it was, the flat chunk included, through undo and redo too
    EXPECT_TRUE(built == dragged);
    MapDoc d = built;
    cmd->revert(d);
    EXPECT_TRUE(d.terrain == dragged.terrain);
    cmd->apply(d);
    EXPECT_TRUE(d == dragged);
    expect_round_trip(*cmd, start, built, "move roads and buildings");
}

TEST(CommandMove, PointCountChangesCountAsMovesUnlessARoadHasOverrides) {
    Building house;
    house.id = 10;
    house.points = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    MapDoc start = doc_with({road(1, {q0, q1}), road(2, {q2, q3}, false, {A})});
    start.buildings = {house};
    struct Case {
        const char *name;
        std::function<void(MapDoc &)> drag;
        std::size_t roads, buildings; // entries recorded; 0 and 0 for no command
    } cases[] = {
        {"road without overrides gains a point",
         [](MapDoc &d) {
             d.polylines[0].points.push_back({15, 0});
         },
         1, 0},
        {"building gains a corner",
         [](MapDoc &d) {
             d.buildings[0].points.push_back({-1, 2});
         },
         0, 1},
        {"building loses a corner", [](MapDoc &d) { d.buildings[0].points.pop_back(); }, 0, 1},
        {"road with overrides cannot change its count",
         [](MapDoc &d) {
             d.polylines[1].points.push_back({40, 0});
             d.polylines[1].overrides = {A, std::nullopt};
         },
         0, 0},
    };
    for (const Case &c : cases) {
        MapDoc built = start;
        c.drag(built);
        auto cmd = move_command(built, {{1, {q0, q1}}, {2, {q2, q3}}}, {{10, house.points}}, {});
        if (c.roads == 0 && c.buildings == 0) {
            EXPECT_FALSE(cmd) << c.name;
            continue;
        }
        ASSERT_TRUE(cmd) << c.name;
        EXPECT_EQ(cmd->roads.size(), c.roads) << c.name;
        EXPECT_EQ(cmd->buildings.size(), c.buildings) << c.name;
        expect_round_trip(*cmd, start, built, c.name);
    }
}

// ---------------------------------------------------------------------------------------------
// List snapshots

TEST(CommandListSnapshots, BuildingsAndGrounds) {
    MapDoc start = doc_with({});
    Building house;
    house.id = 10;
    house.points = {{0, 0}, {5, 0}, {5, 5}};
    start.buildings = {house};
    EXPECT_FALSE(building_snapshot_command("Change building", start.buildings, start.buildings));
    EXPECT_FALSE(replace_building_command("Change building", start, house));
    Building stranger = house;
    stranger.id = 11;
    EXPECT_FALSE(replace_building_command("Change building", start, stranger));

    MapDoc edited = start;
    edited.buildings[0].stories = 4;
    auto replace = replace_building_command("Change building", edited, house);
    ASSERT_TRUE(replace);
    expect_round_trip(*replace, start, edited, "replace building");

    MapDoc grounds = start;
    Ground g;
    g.id = 12;
    g.area = {{{{0, 0}, {4, 0}, {4, 4}}}};
    grounds.grounds = {g};
    EXPECT_FALSE(ground_snapshot_command("Change ground", grounds.grounds, grounds.grounds));
    auto add = ground_snapshot_command("Add ground", start.grounds, grounds.grounds);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->label(), "Add ground");
    expect_round_trip(*add, start, grounds, "add ground");
}

TEST(CommandListSnapshots, KeepOnlyTheStretchesThatChanged) {
    auto grounds = [](std::vector<std::uint64_t> ids, std::uint64_t changed = 0) {
        std::vector<Ground> out;
        for (std::uint64_t id : ids) {
            Ground g;
            g.id = id;
            g.area = {{{{0, 0}, {4, 0}, {4, 4}}}};
            g.kind = id == changed ? GroundKind::Dirt : GroundKind::Grass;
            out.push_back(g);
        }
        return out;
    };
    std::vector<std::uint64_t> many;
    for (std::uint64_t id = 1; id <= 200; ++id)
        many.push_back(id);
    struct Case {
        const char *name;
        std::vector<Ground> before, after;
        std::size_t stored; // items held, before and after together
    };
    std::vector<Ground> first_and_last = grounds(many, 1);
    first_and_last.back().kind = GroundKind::Sand;
    std::vector<std::uint64_t> without_middle = many;
    without_middle.erase(without_middle.begin() + 100);
    std::vector<std::uint64_t> inserted = many;
    inserted.insert(inserted.begin() + 50, {300, 301});
    const Case cases[] = {
        {"the first and the last changed", grounds(many), first_and_last, 4},
        {"one taken out of the middle", grounds(many), grounds(without_middle), 1},
        {"two put in at 50", grounds(many), grounds(inserted), 2},
        {"one appended", grounds({1, 2}), grounds({1, 2, 3}), 1},
        {"emptied", grounds({1, 2}), {}, 2},
        {"two swapped", grounds({1, 2, 3, 4}), grounds({1, 3, 2, 4}), 6},
    };
    for (const Case &c : cases) {
        MapDoc start = doc_with({}), end = doc_with({});
        start.grounds = c.before;
        end.grounds = c.after;
        start.next_id = end.next_id = 1000;
        auto cmd = ground_snapshot_command("Update ground", c.before, c.after);
        ASSERT_TRUE(cmd) << c.name;
        std::size_t stored = 0;
        for (const auto &h : cmd->hunks)
            stored += h.before.size() + h.after.size();
        EXPECT_EQ(stored, c.stored) << c.name;
        expect_round_trip(*cmd, start, end, c.name);
    }
}

TEST(CommandListSnapshots, WatersWithTerrainAndBridgedRoads) {
    MapDoc start = doc_with({road(1, {q0, q1}), road(2, {q2, q3})});
    start.waters = {lake(20, {{0, 10}, {9, 10}, {9, 19}}, 0, 1)};
    EXPECT_FALSE(water_snapshot_command("Change water", start.waters, start.waters, {}));

    // equal lists but a terrain change: undo restores the terrain alone; a sample named twice
    // ends at its first old height
    std::vector<TerrainChange> dug = {{3, 4, 0, -50}, {3, 5, 0, -20}, {3, 4, -50, -80}};
    auto dig = water_snapshot_command("Dig water bed", start.waters, start.waters, dug);
    ASSERT_TRUE(dig);
    MapDoc dug_doc = start;
    set_terrain_sample(dug_doc.terrain, 3, 4, -80);
    set_terrain_sample(dug_doc.terrain, 3, 5, -20);
    expect_round_trip(*dig, start, dug_doc, "dig water bed");

    Water moved = start.waters[0];
    moved.level = 2;
    MapDoc edited = start;
    edited.waters[0] = moved;
    EXPECT_FALSE(replace_water_command("Change water", edited, lake(21, {}, 0, 0), dug));
    auto replace = replace_water_command("Change water", edited, start.waters[0], {});
    ASSERT_TRUE(replace);
    expect_round_trip(*replace, start, edited, "replace water");

    EXPECT_FALSE(bridged_roads_command("Bridge roads over water", start, {}));
    Polyline bridged = start.polylines[1];
    bridged.profile.level = level::Bridge{5};
    Polyline bridged_twice = bridged;
    bridged_twice.elevation = 1;
    auto bridge = bridged_roads_command("Bridge roads over water", start,
                                        {{start.polylines[1], bridged}, {bridged, bridged_twice}});
    ASSERT_TRUE(bridge);
    MapDoc over = start;
    over.polylines[1] = bridged_twice;
    expect_round_trip(*bridge, start, over, "bridge roads");
}

TEST(CommandListSnapshots, SceneryRemovesChangesAndAppends) {
    MapDoc start = doc_with({});
    for (int i = 0; i < 7; ++i)
        start.scenery.push_back({SceneryKind::Rock, {double(i), 0}, 1, 0});
    Scenery bush{SceneryKind::Bush, {9, 9}, 2, 0.5};
    Scenery moved = start.scenery[3];
    moved.at = {3, 1};
    auto cmd = scenery_change_command(
        "Erase scenery", {{5, start.scenery[5]}, {2, start.scenery[2]}, {5, start.scenery[5]}},
        {{start.scenery[3], 3, moved}, {start.scenery[4], 4, start.scenery[4]}}, {bush});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->removed.size(), 2u);
    EXPECT_EQ(cmd->removed[0].first, 2u);
    EXPECT_EQ(cmd->changed.size(), 1u);
    MapDoc after = start;
    after.scenery = {start.scenery[0], start.scenery[1], moved,
                     start.scenery[4], start.scenery[6], bush};
    expect_round_trip(*cmd, start, after, "scenery");

    Scenery nan_piece = start.scenery[0];
    nan_piece.size = std::nan("");
    EXPECT_FALSE(scenery_change_command("Change scenery", {},
                                        {{start.scenery[1], 1, start.scenery[1]}}, {}));
    // the load check refuses a size that is not a number, so no command writes one
    EXPECT_FALSE(scenery_change_command("Change scenery", {}, {{nan_piece, 0, nan_piece}}, {}));

    // a piece changed twice in one command comes back as it was first
    Scenery mid = moved;
    mid.size = 3;
    auto twice = scenery_change_command("Change scenery", {},
                                        {{start.scenery[3], 3, mid}, {mid, 3, moved}}, {});
    MapDoc twice_after = start;
    twice_after.scenery[3] = moved;
    expect_round_trip(*twice, start, twice_after, "changed twice");

    // a removed index beyond the end is skipped on apply and goes to the end on revert
    auto far = scenery_change_command("Delete scenery", {{9, bush}}, {}, {});
    MapDoc d = start;
    far->apply(d);
    expect_same(d, start, "far apply");
    far->revert(d);
    EXPECT_EQ(d.scenery.size(), 8u);
    EXPECT_EQ(d.scenery.back(), bush);
}

TEST(CommandListSnapshots, TerrainStrokes) {
    MapDoc start = doc_with({});
    StrokeStartHeights touched{{{3, 4}, 0}, {{40, -2}, 0}, {{41, -2}, 0}};
    EXPECT_FALSE(terrain_stroke_command(start, touched, "Raise terrain"));
    MapDoc stroked = start;
    set_terrain_sample(stroked.terrain, 3, 4, 25);
    set_terrain_sample(stroked.terrain, 40, -2, -7);
    auto cmd = terrain_stroke_command(stroked, touched, "Raise terrain");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->changes, (std::vector<TerrainChange>{{3, 4, 0, 25}, {40, -2, 0, -7}}));
    MapDoc d = stroked;
    cmd->revert(d);
    EXPECT_TRUE(d.terrain.chunks.empty()); // the chunks the stroke made are gone again
    expect_round_trip(*cmd, start, stroked, "terrain stroke");

    // a list naming one sample twice is undone from last to first
    TerrainCommand twice;
    twice.changes = {{1, 1, 0, 30}, {1, 1, 30, 60}};
    MapDoc raised = start;
    set_terrain_sample(raised.terrain, 1, 1, 60);
    expect_round_trip(twice, start, raised, "sample named twice");
}

// ---------------------------------------------------------------------------------------------

TEST(CommandMissingTargets, ApplyAndRevertLeaveTheDocumentAlone) {
    MapDoc source = doc_with({road(1, {q0, q1, q2, q3}, false, {A, B, C})});
    Building house;
    house.id = 10;
    house.points = {{0, 0}, {5, 0}, {5, 5}};
    source.buildings = {house};

    std::vector<std::unique_ptr<EditCommand>> cmds;
    cmds.push_back(delete_point_command(source, 1, 1));
    cmds.push_back(add_point_command(source, 1, 1, {15, 0}));
    cmds.push_back(
        properties_command({properties_entry(source.polylines[0], {9, 0.2, Join::Bevel, true})}));
    cmds.push_back(set_segment_profile_command(source, 1, 0, D));
    cmds.push_back(reset_segments_command(source, 1));
    cmds.push_back(set_cross_section_command(source, 1, D));
    cmds.push_back(ramps_command(source, 1, false));
    MapDoc moved = source;
    moved.polylines[0].points[0] = {0, 5};
    moved.buildings[0].points[0] = {0, 1};
    cmds.push_back(move_vertex_command(moved, 1, 0, q0));
    cmds.push_back(
        move_command(moved, {{1, source.polylines[0].points}}, {{10, house.points}}, {}));
    Polyline other = source.polylines[0];
    other.ramps = false;
    cmds.push_back(
        bridged_roads_command("Bridge roads over water", source, {{source.polylines[0], other}}));

    MapDoc elsewhere = doc_with({road(2, {q0, q1}, false, {A})});
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        ASSERT_TRUE(cmds[i]) << i;
        MapDoc d = elsewhere;
        cmds[i]->apply(d);
        expect_same(d, elsewhere, cmds[i]->label() + " apply");
        cmds[i]->revert(d);
        expect_same(d, elsewhere, cmds[i]->label() + " revert");
    }
}

// ---------------------------------------------------------------------------------------------
// Random sequences

MapDoc fixture_map() {
    auto text = [] {
        std::FILE *f = std::fopen(VELBASE_TEST_DATA "/commands_fixture.json", "rb");
        std::string s;
        if (!f)
            return s;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }();
    auto doc = read_map_document(text);
    if (!doc.ok())
        ADD_FAILURE() << "fixture: " << load_error_text(doc.error());
    return doc.ok() ? *doc : MapDoc{};
}

struct Random {
    std::mt19937_64 rng;
    std::size_t below(std::size_t n) { return n == 0 ? 0 : rng() % n; }
    bool coin() { return rng() & 1; }
    double between(double lo, double hi) {
        return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng);
    }
    template <class T> const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }
};

std::vector<Profile> sample_profiles() {
    return {strip_profile(7),
            A,
            street_profile(Dir::Forward),
            divided_road_profile(Dir::Both, 2),
            walled_lane_profile(),
            tree_lined_road_profile()};
}

std::optional<Profile> random_override(Random &r, const Polyline &road) {
    switch (r.below(4)) {
    case 0:
        return std::nullopt;
    case 1:
        return road.profile;
    default:
        return r.pick(sample_profiles());
    }
}

Vec2 jitter(Random &r, Vec2 p) {
    return {p.x + r.between(-3, 3), p.y + r.between(-3, 3)};
}

std::uint64_t random_road_id(Random &r, const MapDoc &d) {
    if (d.polylines.empty() || r.below(10) == 0)
        return 999; // now and then a road that is not there
    return r.pick(d.polylines).id;
}

// Builds one command from the document as it is. Edits recorded after the fact are made on a
// scratch copy first; `expected` is then the document the command's apply must give.
std::unique_ptr<EditCommand> random_command(Random &r, MapDoc &doc,
                                            std::optional<MapDoc> &expected) {
    expected.reset();
    const std::uint64_t id = random_road_id(r, doc);
    const Polyline *road = nullptr;
    for (const Polyline &p : doc.polylines)
        if (p.id == id)
            road = &p;
    const std::size_t segments = road ? segment_count(*road) : 1;
    const std::size_t points = road ? road->points.size() : 1;

    switch (r.below(24)) {
    case 0: {
        Vec2 p = road ? jitter(r, road->points[r.below(points)]) : Vec2{1, 1};
        return add_point_command(doc, id, r.below(segments + 1), p);
    }
    case 1:
        return delete_point_command(doc, id, r.below(points + 1));
    case 2: {
        Polyline fresh;
        Vec2 a{r.between(-50, 50), r.between(-50, 50)};
        fresh.points = {a, jitter(r, a), jitter(r, a)};
        fresh.points.resize(2 + r.below(2));
        fresh.closed = r.coin();
        fresh.profile = r.pick(sample_profiles());
        return granted(add_polyline_command(doc, fresh));
    }
    case 3:
        return delete_polylines_command(doc, {id, random_road_id(r, doc)});
    case 4:
        return granted(delete_segment_command(doc, id, r.below(segments + 1)));
    case 5: {
        std::vector<PropertiesEntry> entries;
        SimpleCrossSection view{r.pick(std::vector<double>{3, 7, 9.5, 0}),
                                r.pick(std::vector<double>{0.2, 0.35}),
                                static_cast<Join>(r.below(3)), r.coin()};
        for (std::size_t k = 0, n = 1 + r.below(3); k < n && !doc.polylines.empty(); ++k)
            entries.push_back(properties_entry(r.pick(doc.polylines), view));
        return properties_command(entries);
    }
    case 6:
        return set_segment_profile_command(doc, id, r.below(segments + 1),
                                           road ? random_override(r, *road) : std::nullopt);
    case 7: {
        if (!road)
            return nullptr;
        std::size_t seg = r.below(segments);
        MapDoc live = doc;
        Polyline &target = live.polylines[static_cast<std::size_t>(road - doc.polylines.data())];
        std::optional<Profile> old = segment_override(doc, id, seg);
        set_segment_override(target, seg, random_override(r, *road));
        auto c =
            segment_change_command(id, seg, old, segment_override(live, id, seg), road->overrides);
        if (c)
            expected = live;
        return c;
    }
    case 8:
        return reset_segments_command(doc, id);
    case 9:
        return set_cross_section_command(doc, id, r.pick(sample_profiles()));
    case 10: {
        if (!road)
            return nullptr;
        Profile wanted = r.pick(sample_profiles());
        MapDoc live = doc;
        live.polylines[static_cast<std::size_t>(road - doc.polylines.data())].profile = wanted;
        auto c = cross_section_change_command(id, road->profile, wanted);
        if (c)
            expected = live;
        return c;
    }
    case 11:
        return ramps_command(doc, id, r.coin());
    case 12: {
        Vec2 at = r.coin() && !doc.junctions.empty() ? jitter(r, r.pick(doc.junctions).anchor)
                                                     : Vec2{r.between(-20, 20), 0};
        std::vector<JunctionKind> kinds = {junction::Auto{}, junction::Merge{},
                                           junction::Roundabout{6, 7, 0.3},
                                           junction::Roundabout{5, 7, 0.3}};
        return change_junction_command(doc, at.x, at.y, r.pick(kinds));
    }
    case 13: {
        TerrainStyle s = doc.terrain_style;
        (r.coin() ? s.flat : s.steep) = r.pick(std::vector<MaterialId>{1, 2, 105});
        return land_material_command(doc, s);
    }
    case 14: {
        if (!road)
            return nullptr;
        MapDoc live = doc;
        std::size_t k = r.below(points);
        Vec2 start = road->points[k];
        Polyline &target = live.polylines[static_cast<std::size_t>(road - doc.polylines.data())];
        target.points[k] = jitter(r, start);
        auto c = move_vertex_command(live, id, k, start);
        if (c)
            expected = live;
        return c;
    }
    case 15:
    case 16: {
        // a drag of road points alone, or of whole roads, buildings and waters
        const bool points_only = r.coin();
        MapDoc live = doc;
        Vec2 by{r.between(-4, 4), r.between(-4, 4)};
        auto shift = [&](std::vector<Vec2> &pts) {
            for (Vec2 &pt : pts)
                pt = {pt.x + by.x, pt.y + by.y};
        };
        SavedPoints roads, buildings;
        std::vector<Water> waters;
        for (Polyline &p : live.polylines)
            if (r.coin()) {
                roads.emplace_back(p.id, p.points);
                shift(p.points);
            }
        if (!points_only) {
            for (Building &b : live.buildings)
                if (r.coin()) {
                    buildings.emplace_back(b.id, b.points);
                    shift(b.points);
                }
            for (Water &w : live.waters)
                if (r.coin()) {
                    waters.push_back(w);
                    std::visit([&](auto &s) { shift(s.points); }, w.shape);
                }
        }
        std::unique_ptr<EditCommand> c =
            points_only ? std::unique_ptr<EditCommand>(move_road_points_command(live, roads))
                        : move_command(live, roads, buildings, waters);
        if (c)
            expected = live;
        return c;
    }
    case 17: {
        std::vector<Building> after = doc.buildings;
        if (!after.empty() && r.coin()) {
            after.erase(after.begin() + static_cast<std::ptrdiff_t>(r.below(after.size())));
        } else {
            Building b;
            b.id = doc.next_id++;
            Vec2 a{r.between(-60, 60), r.between(-60, 60)};
            b.points = {a, {a.x + 6, a.y}, {a.x + 6, a.y + 5}, {a.x, a.y + 5}};
            after.push_back(b);
        }
        return building_snapshot_command("Add building", doc.buildings, after);
    }
    case 18: {
        if (doc.buildings.empty())
            return nullptr;
        MapDoc live = doc;
        Building &b = live.buildings[r.below(live.buildings.size())];
        Building previous = b;
        b.stories = static_cast<std::uint32_t>(1 + r.below(4));
        b.points[0] = jitter(r, b.points[0]);
        auto c = replace_building_command("Change building", live, previous);
        if (c)
            expected = live;
        return c;
    }
    case 19: {
        std::vector<Ground> after = doc.grounds;
        if (!after.empty() && r.coin()) {
            after[r.below(after.size())].kind = static_cast<GroundKind>(r.below(5));
        } else {
            Ground g;
            g.id = doc.next_id++;
            g.area = {{{{0, 0}, {5, 0}, {5, 5}}}};
            after.push_back(g);
        }
        return ground_snapshot_command("Change ground", doc.grounds, after);
    }
    case 20: {
        // a new lake with its bed, or a deleted water filled in
        std::vector<Water> after = doc.waters;
        std::vector<TerrainChange> changes;
        if (!after.empty() && r.coin()) {
            std::size_t k = r.below(after.size());
            if (auto *l = std::get_if<water_shape::Lake>(&after[k].shape))
                changes = fill_lake_bed(doc.terrain, l->points, after[k].level + 0.5);
            after.erase(after.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            Vec2 a{r.between(-40, 40), r.between(-40, 40)};
            Water w = lake(doc.next_id++, {a, {a.x + 9, a.y}, {a.x + 4, a.y + 7}}, 0.2, 1.2);
            changes = dig_lake_bed(doc.terrain, std::get<water_shape::Lake>(w.shape).points,
                                   w.level, w.depth);
            after.push_back(w);
        }
        // a sample named twice must come back at its first old height
        if (!changes.empty())
            changes.push_back({changes[0].col, changes[0].row, changes[0].new_,
                               static_cast<std::int16_t>(changes[0].new_ - 40)});
        return water_snapshot_command("Add lake", doc.waters, after, changes);
    }
    case 21: {
        if (doc.waters.empty())
            return nullptr;
        MapDoc live = doc;
        Water &w = live.waters[r.below(live.waters.size())];
        Water previous = w;
        w.depth += 0.5;
        std::vector<TerrainChange> changes;
        if (auto *l = std::get_if<water_shape::Lake>(&w.shape))
            changes = dig_lake_bed(doc.terrain, l->points, w.level, w.depth);
        return replace_water_command("Dig water bed", live, previous, changes);
    }
    case 22: {
        if (!road)
            return nullptr;
        Polyline bridged = *road;
        bridged.profile.level = level::Bridge{r.between(3, 8)};
        return bridged_roads_command("Bridge roads over water", doc, {{*road, bridged}});
    }
    default: {
        if (r.coin()) {
            std::vector<std::pair<std::uint64_t, Scenery>> removed;
            std::vector<ChangedScenery> changed;
            std::vector<Scenery> added;
            for (std::size_t i = 0; i < doc.scenery.size(); ++i) {
                if (r.below(4) == 0)
                    removed.emplace_back(i, doc.scenery[i]);
                else if (r.below(4) == 0) {
                    Scenery s = doc.scenery[i];
                    s.angle += 0.5;
                    changed.push_back({doc.scenery[i], i, s});
                }
            }
            if (r.coin())
                added.push_back({SceneryKind::Pine, jitter(r, {0, 0}), 1.5, 0});
            return scenery_change_command("Change scenery", removed, changed, added);
        }
        MapDoc live = doc;
        StrokeStartHeights start;
        for (int k = 0; k < 12; ++k) {
            std::int32_t col = static_cast<std::int32_t>(r.below(8)) - 4,
                         row = static_cast<std::int32_t>(r.below(8)) + 28;
            start.try_emplace({col, row}, terrain_sample(live.terrain, col, row));
            set_terrain_sample(live.terrain, col, row,
                               static_cast<std::int16_t>(r.below(3) == 0 ? 0 : r.below(300)));
        }
        auto c = terrain_stroke_command(live, start, "Raise terrain");
        if (c)
            expected = live;
        return c;
    }
    }
}

TEST(CommandRandomSequences, EveryStepStaysValidAndUndoesToTheStart) {
    const MapDoc fixture = fixture_map();
    ASSERT_FALSE(fixture.polylines.empty());
    expect_valid(fixture, "fixture");
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Random r{std::mt19937_64(seed)};
        MapDoc doc = fixture;
        std::vector<std::unique_ptr<EditCommand>> done;
        std::vector<MapDoc> states{doc};
        for (int step = 0; step < 50; ++step) {
            std::optional<MapDoc> expected;
            MapDoc before = doc; // next_id may already be advanced by the builder
            auto c = random_command(r, doc, expected);
            if (!c)
                continue;
            std::string where =
                "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + c->label();
            before.next_id = doc.next_id;
            c->apply(doc);
            expect_valid(doc, where);
            EXPECT_TRUE(parts_within(changed_parts(before, doc), c->parts()))
                << where << ": changes a part it does not name";
            if (expected)
                expect_same(doc, *expected, where + " (apply of a recorded edit)");
            MapDoc undone = doc;
            c->revert(undone);
            expect_same(undone, before, where + " (revert)");
            if (testing::Test::HasFailure())
                return;
            done.push_back(std::move(c));
            states.push_back(doc);
        }
        const MapDoc end = doc;
        for (std::size_t k = done.size(); k-- > 0;) {
            done[k]->revert(doc);
            expect_valid(doc, "revert " + done[k]->label());
            MapDoc want = states[k];
            want.next_id = doc.next_id; // ids once given stay taken
            expect_same(doc, want,
                        "seed " + std::to_string(seed) + " undo to step " + std::to_string(k));
            if (testing::Test::HasFailure())
                return;
        }
        for (auto &c : done)
            c->apply(doc);
        expect_same(doc, end, "seed " + std::to_string(seed) + " redo all");
    }
}

// Now and then an edit of the selection or of the grounds, which the history also carries.
std::unique_ptr<EditCommand> random_group_command(Random &r, MapDoc &doc) {
    auto some_ids = [&](const auto &list) {
        IdSet ids;
        for (const auto &item : list)
            if (r.below(3) == 0)
                ids.insert(item.id);
        return ids;
    };
    const std::uint64_t ground = doc.grounds.empty() ? 999 : r.pick(doc.grounds).id;
    switch (r.below(5)) {
    case 0:
        return paste_command(doc,
                             copy_selection(doc, some_ids(doc.polylines), some_ids(doc.buildings),
                                            some_ids(doc.waters)),
                             {r.between(-30, 30), r.between(-30, 30)});
    case 1:
        return delete_group_command(doc, some_ids(doc.polylines), some_ids(doc.buildings),
                                    some_ids(doc.waters));
    case 2: {
        auto added =
            add_ground_command(doc, {r.between(-10, 60), r.between(-10, 60)}, GroundKind::Sand);
        return added ? std::move(added->second) : nullptr;
    }
    case 3:
        return choose_ground_command(doc, ground, {r.below(3), r.below(3)});
    default:
        return detach_ground_command(doc, ground);
    }
}

// The same edits pushed into a history, so every step carries the ground re-fit it caused:
// each document stays loadable, and undo all, redo all and undo all again pass through exactly
// the documents the pushes made.
TEST(CommandRandomSequences, ThroughTheHistoryEveryStateComesBackExactly) {
    const MapDoc fixture = fixture_map();
    ASSERT_TRUE(std::any_of(fixture.grounds.begin(), fixture.grounds.end(),
                            [](const Ground &g) { return g.attached; }));
    const GroundSplitPolicy policies[] = {GroundSplitPolicy::KeepBoth,
                                          GroundSplitPolicy::KeepLarger, GroundSplitPolicy::Ask};
    std::size_t follow_ups = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        Random r{std::mt19937_64(seed * 7919)};
        History history;
        history.ground_split = policies[seed % 3];
        MapDoc doc = fixture;
        std::vector<MapDoc> states{doc};
        const std::string run = "seed " + std::to_string(seed);
        RevisionWatch watch;
        auto expect_numbers = [&](const std::string &where) {
            if (auto fault = watch.look(history.revisions, doc))
                ADD_FAILURE() << where << ": " << *fault;
        };
        expect_numbers(run + " start");
        for (int step = 0; step < 40; ++step) {
            std::optional<MapDoc> expected;
            auto c =
                r.below(5) == 0 ? random_group_command(r, doc) : random_command(r, doc, expected);
            if (!c)
                continue;
            const std::string where = run + " step " + std::to_string(step) + " " + c->label();
            if (expected) {
                doc = *expected; // a live edit is in the document before it is recorded
                push_undo(history, std::move(c), doc);
            } else {
                apply_and_push(history, std::move(c), doc);
            }
            follow_ups +=
                dynamic_cast<const GroundFollowUp *>(history.undo_steps.back().get()) != nullptr;
            expect_valid(doc, where);
            expect_numbers(where);
            // every push leaves the grounds fitted to the roads: fitting again changes nothing
            MapDoc refit = doc;
            EXPECT_FALSE(update_grounds_command(refit, history.ground_split)) << where;
            states.push_back(doc);
            if (testing::Test::HasFailure())
                return;
        }
        ASSERT_EQ(history.undo_steps.size() + 1, states.size());
        auto expect_state = [&](std::size_t k, const std::string &what) {
            MapDoc want = states[k];
            want.next_id = doc.next_id; // ids once given stay taken
            expect_valid(doc, run + " " + what);
            expect_same(doc, want, run + " " + what + " at step " + std::to_string(k));
            expect_numbers(run + " " + what + " at step " + std::to_string(k));
        };
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = states.size() - 1; k-- > 0;) {
                undo_edit(history, doc);
                expect_state(k, "undo");
            }
            for (std::size_t k = 1; round == 0 && k < states.size(); ++k) {
                redo_edit(history, doc);
                expect_state(k, "redo");
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(follow_ups, 0u); // the grounds did follow some of the edits
}

} // namespace

namespace {

TEST(CommandMove, LakeShoreLevelFloorsToWholeCentimetresAndStaysBounded) {
    Terrain t;
    for (int col = -5; col <= 15; ++col)
        for (int row = -5; row <= 15; ++row)
            set_terrain_sample(t, col, row, 456);
    std::vector<Vec2> square{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    EXPECT_EQ(lake_shore_level(t, square), 4.56); // not 4.55 through binary rounding
    // a huge or infinite outline is sampled in a bounded number of steps
    EXPECT_EQ(lake_shore_level(Terrain{}, {{0, 0}, {1e300, 0}, {0, 1e300}}), 0.0);
    EXPECT_EQ(lake_shore_level(Terrain{}, {{0, 0}, {INFINITY, 0}, {0, 5}}), 0.0);
}

} // namespace
