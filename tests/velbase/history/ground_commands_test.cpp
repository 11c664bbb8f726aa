// Ground area commands: fitting attached grounds to the road-enclosed regions under each split
// policy, and the add, choose, detach, delete and change builders.
#include "velbase/history/ground_commands.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "tests/velbase/road_block.h"
#include "tests/velbase/shapes.h"
#include "velbase/document/validate.h"
#include "velbase/generate/grounds/ground.h"

using namespace velbase;
using geom::rect;
using geom::ShapeList;

namespace {

// Gives a polygon of a single ring, with the points in the order they come.
CoordPolygon coords(const Ring &ring) {
    CoordRing r;
    for (const Vec2 &p : ring)
        r.push_back({p.x, p.y});
    return {r};
}

// Kind and material get fixed values, sand and 7, so the tests can check that a ground made from a
// piece of this one carries both over. The issue stays at its default.
Ground ground(std::uint64_t id, const Ring &area, bool attached = true) {
    Ground g;
    g.id = id;
    g.kind = GroundKind::Sand;
    g.attached = attached;
    g.area = {coords(area)};
    g.material = 7;
    return g;
}

// A block of four 8 m roads around (4..96)^2; `cut` adds a road at x = 70 that parts it into
// a larger left and a smaller right region.
MapDoc block(bool cut, std::vector<Ground> grounds) {
    MapDoc doc = geom::block_of_four_roads();
    // The road runs from y = -20 to 120, past the roads on both sides, so it parts the block
    // completely.
    if (cut)
        doc.polylines.push_back(geom::block_road(5, {{70, -20}, {70, 120}}));
    doc.grounds = std::move(grounds);
    // Higher than every id the tests put in a block, so the first id a builder takes is 50 and is
    // easy to tell from the old ones.
    doc.next_id = 50;
    return doc;
}

ShapeList area_of(const Ground &g) {
    return geom::ground_area_shapes(g.area);
}

// The regions of the cut block, larger first.
std::pair<Shape, Shape> cut_regions() {
    // the fitting stores regions in their canonical form
    ShapeList regions = geom::canonical_regions(geom::ground_regions(block(true, {})));
    EXPECT_EQ(regions.size(), 2u);
    // The canonical order need not go by size, so the pair is sorted here and callers can rely on
    // the larger region coming first.
    if (geom::shape_area(regions[0]) < geom::shape_area(regions[1]))
        std::swap(regions[0], regions[1]);
    // With 8 m roads the left region is 62 by 92 m (5704 m2) and the right one 22 by 92 m (2024
    // m2), so the factor of two holds with room to spare.
    EXPECT_GT(geom::shape_area(regions[0]), 2 * geom::shape_area(regions[1]));
    return {regions[0], regions[1]};
}

// Runs the command on a copy of `before`. After apply only the ground lists are compared, but
// after revert the whole document must match, so a command that leaves a trace anywhere else fails
// here.
void expect_round_trip(GroundListCommand &c, const MapDoc &before, const MapDoc &after,
                       const std::string &name) {
    MapDoc d = before;
    c.apply(d);
    EXPECT_EQ(d.grounds, after.grounds) << name;
    c.revert(d);
    EXPECT_EQ(d, before) << name;
}

TEST(GroundUpdate, EachSplitPolicyTreatsTheCutPieces) {
    const auto [larger, smaller] = cut_regions();
    struct Case {
        const char *name;
        // Held as a raw number and cast at the call, so that a case can also pass a value with no
        // named policy, such as 7.
        std::uint8_t policy;
        std::vector<ShapeList> areas; // per ground of the result
        std::vector<std::uint64_t> ids;
        bool split; // the first ground waits for the user's choice
        // The value expected right after building, before anything is applied: 51 when the smaller
        // piece has taken id 50, otherwise still 50.
        std::uint64_t next_id;
    };
    const ShapeList whole{{rect(0, 0, 100, 100)}};
    const Case cases[] = {
        {"keep both: the smaller piece is a new ground, last",
         0,
         {ShapeList{larger}, ShapeList{smaller}},
         {10, 50},
         false,
         51},
        {"keep larger", 1, {ShapeList{larger}}, {10}, false, 50},
        {"ask: the area stays and both pieces wait", 2, {whole}, {10}, true, 50},
        {"an unknown policy keeps the larger", 7, {ShapeList{larger}}, {10}, false, 50},
    };
    for (const Case &c : cases) {
        MapDoc doc = block(true, {ground(10, rect(0, 0, 100, 100))});
        // Copied before the builder runs, because building the command can already raise
        // `next_id`.
        const MapDoc before = doc;
        auto cmd = update_grounds_command(doc, static_cast<GroundSplitPolicy>(c.policy));
        ASSERT_TRUE(cmd) << c.name;
        EXPECT_EQ(cmd->label(), "Update ground");
        EXPECT_EQ(doc.next_id, c.next_id) << c.name;
        MapDoc after = doc;
        cmd->apply(after);
        EXPECT_FALSE(validate_map_document(after)) << c.name;
        ASSERT_EQ(after.grounds.size(), c.ids.size()) << c.name;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const Ground &g = after.grounds[i];
            EXPECT_EQ(g.id, c.ids[i]) << c.name;
            EXPECT_EQ(area_of(g), c.areas[i]) << c.name << " ground " << i;
            EXPECT_TRUE(g.attached && g.kind == GroundKind::Sand && g.material == 7u) << c.name;
        }
        // Null unless the issue holds a split, so one pointer serves both to check for a waiting
        // choice and to read its pieces.
        const auto *split = std::get_if<ground_issue::Split>(&after.grounds[0].issue);
        EXPECT_EQ(split != nullptr, c.split) << c.name;
        if (split)
            EXPECT_EQ(geom::ground_area_shapes(split->pieces), (ShapeList{larger, smaller}));
        cmd->revert(after);
        // Revert brings back the grounds but not the id taken while building, so the counter is
        // set back by hand before whole documents are compared.
        after.next_id = before.next_id;
        EXPECT_EQ(after, before) << c.name;
        // fitted once, a second fitting finds nothing to do
        if (!c.split) {
            // `doc` still holds the unfitted grounds, since apply and revert ran on `after`. The
            // asking policy is left out because its ground still covers both regions.
            cmd->apply(doc);
            EXPECT_FALSE(update_grounds_command(doc, static_cast<GroundSplitPolicy>(c.policy)))
                << c.name;
        }
    }
}

TEST(GroundUpdate, OwnershipOpenGroundsAndDetachedOnes) {
    struct Case {
        const char *name;
        MapDoc doc;
        std::vector<std::uint64_t> ids; // none at all: no command
        bool first_open;
    };
    // In the first case the grounds cover 26 and 66 m of the region's width, so 11 wins. In the
    // second both cover 46 m, and 11 is listed first to show that the smaller id decides and not
    // the list order.
    const Case cases[] = {
        {"two grounds in one region: the larger takes it",
         block(false, {ground(10, rect(0, 0, 30, 100)), ground(11, rect(30, 0, 100, 100))}),
         {11},
         false},
        {"equal areas: the smaller id stays",
         block(false, {ground(11, rect(0, 0, 50, 100)), ground(10, rect(50, 0, 100, 100))}),
         {10},
         false},
        {"no loop of roads: the ground keeps its area, open",
         [] {
             MapDoc d = block(false, {ground(10, rect(10, 10, 90, 90))});
             // With one of the four roads gone, nothing encloses the ground any more.
             d.polylines.pop_back();
             return d;
         }(),
         {10},
         true},
        {"detached grounds are never refitted",
         block(true, {ground(10, rect(0, 0, 100, 100), false)}),
         {},
         false},
    };
    for (const Case &c : cases) {
        MapDoc doc = c.doc;
        auto cmd = update_grounds_command(doc, GroundSplitPolicy::KeepBoth);
        ASSERT_EQ(cmd != nullptr, !c.ids.empty()) << c.name;
        if (!cmd)
            continue;
        MapDoc after = doc;
        cmd->apply(after);
        std::vector<std::uint64_t> ids;
        for (const Ground &g : after.grounds)
            ids.push_back(g.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        const bool open = std::holds_alternative<ground_issue::Open>(after.grounds[0].issue);
        EXPECT_EQ(open, c.first_open) << c.name;
        // The area is compared with the case's own input, so even a fitting that only trimmed it
        // would fail.
        if (open)
            EXPECT_EQ(after.grounds[0].area, c.doc.grounds[0].area) << c.name;
        expect_round_trip(*cmd, doc, after, c.name);
    }
}

// Square ring roads around the origin, 30 m apart, the innermost 40 m across.
MapDoc nested_rings(std::size_t n) {
    MapDoc doc = empty_map_document();
    for (std::size_t k = 0; k < n; ++k) {
        // Half the side of the ring: 20, 50, 80 and so on, up to 140 for five rings.
        const double r = 20 + 30.0 * double(k);
        Polyline ring = geom::block_road(k + 1, {{-r, -r}, {r, -r}, {r, r}, {-r, r}});
        // The four corners don't repeat the first point, so this flag is what joins the last
        // corner to it.
        ring.closed = true;
        doc.polylines.push_back(ring);
    }
    // Reaches far beyond the largest ring, so this one ground overlaps every region and has to be
    // shared out among them.
    doc.grounds = {ground(100, rect(-1000, -1000, 1000, 1000))};
    doc.next_id = 200;
    return doc;
}

// Each ring adds one region: the innermost encloses a square, and each further ring encloses the
// band between itself and the ring inside it. Keeping all pieces therefore turns the single ground
// into as many grounds as there are rings.
TEST(GroundUpdate, NestedRingsGiveOneGroundEachAndRefitToNothing) {
    for (std::size_t n : {1, 2, 5}) {
        SCOPED_TRACE("rings " + std::to_string(n));
        MapDoc doc = nested_rings(n);
        EXPECT_EQ(geom::ground_regions(doc).size(), n);
        // Filled by the first fitting and passed again after the grounds have changed, so the
        // refit is checked both with a used cache and without one.
        geom::RegionCache cache;
        auto cmd = update_grounds_command(doc, GroundSplitPolicy::KeepBoth, cache);
        ASSERT_TRUE(cmd);
        cmd->apply(doc);
        ASSERT_EQ(doc.grounds.size(), n);
        const MapDoc fitted = doc;
        // a rebuild with nothing changed keeps every id and takes none
        EXPECT_FALSE(update_grounds_command(doc, GroundSplitPolicy::KeepBoth));
        EXPECT_FALSE(update_grounds_command(doc, GroundSplitPolicy::KeepBoth, cache));
        // The builder can change `next_id` even when it returns no command, so the document itself
        // is compared too.
        EXPECT_EQ(doc, fitted);
    }
}

TEST(GroundAdd, FillsAFreeRegionOnly) {
    const auto [larger, smaller] = cut_regions();
    struct Case {
        const char *name;
        std::vector<Ground> grounds;
        Vec2 point;
        bool added;
    };
    // The right region starts at x = 74. The triangle has an area of 0.1 m2 in all, below the 0.25
    // m2 limit, while the rectangle reaches 1 m into the region and covers 1 m2 of it. That
    // rectangle is detached, so detached grounds count as occupants as well.
    const Case cases[] = {
        {"a free region", {}, {85, 50}, true},
        {"a ground overlapping by less than 0.25 m2 leaves it free",
         {ground(10, {{73.9, 50}, {74.3, 50}, {74.3, 50.5}})},
         {85, 50},
         true},
        {"a ground overlapping by more takes it",
         {ground(10, rect(73, 50, 75, 51), false)},
         {85, 50},
         false},
        {"on a road", {}, {70, 50}, false},
        {"outside every region", {}, {200, 50}, false},
        {"a point that is not a number", {}, {NAN, 50}, false},
    };
    for (const Case &c : cases) {
        MapDoc doc = block(true, c.grounds);
        const MapDoc before = doc;
        auto added = add_ground_command(doc, c.point, GroundKind::Dirt);
        ASSERT_EQ(added.has_value(), c.added) << c.name;
        // A refused add must not use up an id, so the whole document has to be unchanged.
        if (!added) {
            EXPECT_EQ(doc, before) << c.name;
            continue;
        }
        EXPECT_EQ(added->first, 50u);
        // The id is taken when the command is built, before it is applied.
        EXPECT_EQ(doc.next_id, 51u);
        MapDoc after = doc;
        added->second->apply(after);
        const Ground &g = after.grounds.back();
        EXPECT_EQ(g.id, 50u);
        EXPECT_TRUE(g.attached && g.kind == GroundKind::Dirt && !g.material);
        // The point at x = 85 only selects the region; the new ground fills all of it, up to the
        // road edges.
        EXPECT_EQ(area_of(g), ShapeList{smaller}) << c.name;
        EXPECT_EQ(added->second->label(), "Add ground");
    }
}

TEST(GroundChoose, ChosenPiecesTakeTheGroundsPlace) {
    auto with_split = [] {
        std::vector<Ground> grounds;
        for (std::uint64_t id = 1; id <= 5; ++id)
            grounds.push_back(ground(id, rect(id * 10.0, 0, id * 10.0 + 5, 5)));
        // Ground 4 sits at index 3. Its pieces are unit squares with left edges at 0, 2 and 4, so
        // piece k starts at x = 2k and the edge alone tells which piece a result came from.
        grounds[3].issue = ground_issue::Split{
            {coords(rect(0, 0, 1, 1)), coords(rect(2, 0, 3, 1)), coords(rect(4, 0, 5, 1))}};
        MapDoc d = block(false, std::move(grounds));
        return d;
    }();
    struct Case {
        const char *name;
        std::uint64_t id;
        std::vector<std::uint64_t> pieces;
        std::vector<std::uint64_t> ids; // none: no command
        std::vector<double> piece_x;    // the left edge of each chosen piece, in order
    };
    // For {2, 0} the piece named first, at x = 4, keeps id 4, and the next one gets the new id 50
    // and is inserted right after it, ahead of ground 5. Index 3 is one past the last piece, so
    // nothing is left to keep.
    const Case cases[] = {
        {"pieces 2 and 0 at position 3", 4, {2, 0}, {1, 2, 3, 4, 50, 5}, {4, 0}},
        {"indices past the list are skipped", 4, {9, 1}, {1, 2, 3, 4, 5}, {2}},
        {"no valid index deletes the ground", 4, {3}, {1, 2, 3, 5}, {}},
        {"a ground that is not split", 2, {0}, {}, {}},
        {"a missing ground", 99, {0}, {}, {}},
    };
    for (const Case &c : cases) {
        MapDoc doc = with_split;
        auto cmd = choose_ground_command(doc, c.id, c.pieces);
        ASSERT_EQ(cmd != nullptr, !c.ids.empty()) << c.name;
        if (!cmd)
            continue;
        EXPECT_EQ(cmd->label(), "Choose ground");
        MapDoc after = doc;
        cmd->apply(after);
        std::vector<std::uint64_t> ids;
        for (const Ground &g : after.grounds)
            ids.push_back(g.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        for (std::size_t k = 0; k < c.piece_x.size(); ++k) {
            // The chosen pieces stand one after another from the split ground's old position,
            // index 3.
            const Ground &g = after.grounds[3 + k];
            EXPECT_EQ(g.area, GroundArea{coords(rect(c.piece_x[k], 0, c.piece_x[k] + 1, 1))})
                << c.name;
            EXPECT_TRUE(std::holds_alternative<ground_issue::None>(g.issue));
            EXPECT_TRUE(g.attached && g.material == 7u && g.kind == GroundKind::Sand);
        }
        expect_round_trip(*cmd, doc, after, c.name); // undo brings back the split list
    }
}

TEST(GroundSimpleBuilders, ChangeTheFirstMatchOrGiveNothing) {
    Ground detached = ground(11, rect(0, 0, 5, 5), false);
    // The document can be const here because these builders take no new id. Every case runs on its
    // own copy of it.
    const MapDoc doc = block(false, {ground(10, rect(0, 0, 5, 5)), detached});
    struct Case {
        const char *name;
        std::unique_ptr<GroundListCommand> cmd;
        const char *label; // none: no command
        // Makes the expected edit by hand on a plain ground list, so the command is checked
        // against a result it had no part in.
        std::function<void(std::vector<Ground> &)> change;
    };
    Case cases[] = {
        {"kind", ground_kind_command(doc, 10, GroundKind::Gravel), "Change ground",
         [](auto &g) { g[0].kind = GroundKind::Gravel; }},
        {"same kind", ground_kind_command(doc, 10, GroundKind::Sand), nullptr, {}},
        {"material", ground_material_command(doc, 10, std::nullopt), "Change ground material",
         [](auto &g) { g[0].material.reset(); }},
        {"detach", detach_ground_command(doc, 10), "Detach ground",
         [](auto &g) { g[0].attached = false; }},
        {"detach a detached ground without issue", detach_ground_command(doc, 11), nullptr, {}},
        {"delete", delete_ground_command(doc, 11), "Delete ground", [](auto &g) { g.pop_back(); }},
        {"delete a missing ground", delete_ground_command(doc, 12), nullptr, {}},
        {"change a missing ground", ground_kind_command(doc, 12, GroundKind::Dirt), nullptr, {}},
    };
    for (Case &c : cases) {
        ASSERT_EQ(c.cmd != nullptr, c.label != nullptr) << c.name;
        if (!c.cmd)
            continue;
        EXPECT_EQ(c.cmd->label(), c.label);
        MapDoc after = doc;
        c.change(after.grounds);
        expect_round_trip(*c.cmd, doc, after, c.name);
    }
    // detaching drops a waiting split choice
    MapDoc split = doc;
    // Ground 11 is already detached, which gave no command in the table above. The waiting split
    // alone makes detaching a real change here.
    split.grounds[1].issue = ground_issue::Split{{coords(rect(0, 0, 1, 1))}};
    auto cmd = detach_ground_command(split, 11);
    ASSERT_TRUE(cmd);
    cmd->apply(split);
    // The ground equals its state before the split was set, so it keeps its full area and takes
    // none of the pieces.
    EXPECT_EQ(split.grounds[1], detached);
}

} // namespace
