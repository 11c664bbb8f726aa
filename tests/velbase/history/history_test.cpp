// The undo history: list keeping, labels, the limit, and the ground follow-up that joins an
// edit's undo step.
#include "velbase/history/history.h"

#include <functional>
#include <gtest/gtest.h>

#include "tests/velbase/doc_parts.h"
#include "tests/velbase/road_block.h"
#include "velbase/document/terrain.h"
#include "velbase/generate/grounds/ground.h"

using namespace velbase;

namespace {

// Adds its own weight to `next_id`, so the document shows which steps are applied.
struct Weigh final : EditCommand {
    std::uint64_t weight;
    explicit Weigh(std::uint64_t w) : weight(w) {}
    void apply(MapDoc &d) override { d.next_id += weight; }
    void revert(MapDoc &d) override { d.next_id -= weight; }
    std::string label() const override { return "Weigh " + std::to_string(weight); }
};

std::unique_ptr<EditCommand> weigh(std::uint64_t w) {
    return std::make_unique<Weigh>(w);
}

TEST(History, UndoRedoAndLabelsFollowTheLists) {
    // Each script step: 'A'..'Z' push a command of that weight, 'u' undo, 'r' redo, 'n' a push
    // of nothing, 'x' reset. Then the document's next_id and both labels.
    struct Case {
        const char *script;
        std::uint64_t next_id;
        std::optional<std::string> undo, redo;
    };
    const Case cases[] = {
        {"", 1, {}, {}},
        {"ur", 1, {}, {}}, // empty lists do nothing
        {"BCu", 3, "Weigh 2", "Weigh 3"},
        {"BCuDu", 3, "Weigh 2", "Weigh 4"}, // a push forgets the redo list
        {"BCuDuu", 1, {}, "Weigh 2"},
        {"BCuur", 3, "Weigh 2", "Weigh 3"},
        {"BCuurr", 6, "Weigh 3", {}},
        {"Bn", 3, "Weigh 2", {}}, // a builder that gave nothing pushes no step
        {"BCux", 3, {}, {}},      // a reset keeps the document as it is
    };
    for (const Case &c : cases) {
        History h;
        h.ground_split = GroundSplitPolicy::Ask;
        MapDoc doc = empty_map_document();
        for (const char *s = c.script; *s; ++s) {
            if (*s == 'u')
                undo_edit(h, doc);
            else if (*s == 'r')
                redo_edit(h, doc);
            else if (*s == 'n')
                apply_and_push(h, nullptr, doc);
            else if (*s == 'x')
                reset_history(h);
            else
                apply_and_push(h, weigh(static_cast<std::uint64_t>(*s - 'A') + 1), doc);
        }
        EXPECT_EQ(doc.next_id, c.next_id) << c.script;
        EXPECT_EQ(undo_label(h), c.undo) << c.script;
        EXPECT_EQ(redo_label(h), c.redo) << c.script;
        EXPECT_EQ(h.ground_split, GroundSplitPolicy::Ask) << c.script;
        EXPECT_EQ(h.limit, history_limit);
    }
}

TEST(History, KeepsTheNewestTenThousandSteps) {
    History h;
    MapDoc doc = empty_map_document();
    for (std::uint64_t i = 0; i <= history_limit; ++i)
        push_undo(h, weigh(i == 0 ? 1000000 : 1), doc); // recorded, not applied
    EXPECT_EQ(h.undo_steps.size(), history_limit);
    EXPECT_EQ(undo_label(h), "Weigh 1");
    for (std::size_t i = 0; i < history_limit + 5; ++i)
        undo_edit(h, doc);
    // every step but the first was undone; the first can no longer be
    EXPECT_EQ(doc.next_id, 1 - static_cast<std::uint64_t>(history_limit));
    EXPECT_EQ(h.redo_steps.size(), history_limit);
}

TEST(History, DropsTheOldestPastTheLimitAndForgetsRedoOnPush) {
    History h;
    MapDoc doc = empty_map_document();
    EXPECT_EQ(h.ground_split, GroundSplitPolicy::KeepBoth);
    h.limit = 2;
    for (int i = 0; i < 3; ++i)
        apply_and_push(h, weigh(1), doc);
    EXPECT_EQ(doc.next_id, 4u);
    EXPECT_EQ(h.undo_steps.size(), 2u);
    undo_edit(h, doc);
    EXPECT_EQ(h.redo_steps.size(), 1u);
    apply_and_push(h, weigh(1), doc);
    EXPECT_TRUE(h.redo_steps.empty());
    redo_edit(h, doc);
    EXPECT_EQ(doc.next_id, 4u);
    h.ground_split = GroundSplitPolicy::Ask;
    reset_history(h);
    EXPECT_EQ(h.limit, history_limit);
    EXPECT_EQ(h.ground_split, GroundSplitPolicy::Ask);
    undo_edit(h, doc);
    EXPECT_EQ(doc.next_id, 4u);
}

// A block of four roads around an attached ground.
MapDoc block() {
    MapDoc doc = geom::block_of_four_roads();
    Ground g;
    g.id = 10;
    g.attached = true;
    g.area = {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
    doc.grounds = {g};
    doc.next_id = 20;
    return doc;
}

TEST(HistoryFollowUp, AnEditThatMovesTheGroundsRoadsTakesTheRefitIntoItsStep) {
    struct Case {
        const char *name;
        Vec2 moved_to; // the new position of road 2's first point
        bool recorded; // through push_undo, the edit made live first
        bool follows;
    };
    const Case cases[] = {
        {"a road of the block slanted", {110, -20}, false, true},
        {"the same edit recorded after a drag", {110, -20}, true, true},
        {"the block opened: the ground keeps its area, open", {140, -20}, false, true},
        {"a move that leaves the region as it was", {100, -25}, false, false},
    };
    for (const Case &c : cases) {
        MapDoc doc = block();
        {
            History fit;
            apply_and_push(fit, update_grounds_command(doc, fit.ground_split), doc);
        }
        const MapDoc before = doc;
        History h;
        h.ground_split = GroundSplitPolicy::Ask;
        MapDoc moved = doc;
        const Vec2 start = moved.polylines[1].points[0];
        moved.polylines[1].points[0] = c.moved_to;
        auto edit = move_vertex_command(moved, 2, 0, start);
        ASSERT_TRUE(edit) << c.name;
        if (c.recorded) {
            doc = moved;
            push_undo(h, std::move(edit), doc);
        } else {
            apply_and_push(h, std::move(edit), doc);
        }
        ASSERT_EQ(h.undo_steps.size(), 1u) << c.name;
        const bool follows = dynamic_cast<GroundFollowUp *>(h.undo_steps.back().get()) != nullptr;
        EXPECT_EQ(follows, c.follows) << c.name;
        EXPECT_EQ(undo_label(h), "Move vertex") << c.name;
        EXPECT_EQ(doc.grounds != before.grounds, c.follows) << c.name;
        const geom::ShapeList regions = geom::canonical_regions(geom::ground_regions(doc));
        if (regions.empty())
            EXPECT_EQ(doc.grounds[0].issue, GroundIssue{ground_issue::Open{}}) << c.name;
        else
            EXPECT_EQ(geom::ground_area_shapes(doc.grounds[0].area), regions) << c.name;
        const MapDoc pushed = doc;
        undo_edit(h, doc);
        EXPECT_EQ(doc, before) << c.name;
        // redo replays what was recorded: another policy now changes nothing
        h.ground_split = GroundSplitPolicy::KeepBoth;
        redo_edit(h, doc);
        EXPECT_EQ(doc, pushed) << c.name;
    }
}

} // namespace

// [SECTION] Revisions

namespace {

// One road and no grounds, so that no step carries a ground re-fit.
MapDoc one_road() {
    MapDoc doc = empty_map_document();
    doc.polylines = {geom::block_road(1, {{0, 0}, {100, 0}})};
    doc.next_id = 2;
    return doc;
}

Building house(std::uint64_t id) {
    Building b;
    b.id = id;
    b.points = {{10, 10}, {18, 10}, {18, 16}, {10, 16}};
    b.floors.resize(1);
    return b;
}

} // namespace

TEST(HistoryRevisions, EachWritePathRenumbersThePartsItChanges) {
    struct Case {
        const char *name;
        std::function<void(History &, MapDoc &)> write;
        DocParts renumbered;
    };
    const Case cases[] = {
        {"a road step",
         [](History &h, MapDoc &d) {
             apply_and_push(h, add_point_command(d, 1, 0, {50, 0}), d);
         },
         road_parts},
        {"a building step",
         [](History &h, MapDoc &d) {
             apply_and_push(h, building_snapshot_command("Add building", d.buildings, {house(5)}),
                            d);
         },
         building_parts},
        {"a step that names no parts",
         [](History &h, MapDoc &d) { apply_and_push(h, weigh(1), d); }, all_doc_parts},
        {"a live write",
         [](History &h, MapDoc &d) {
             set_terrain_sample(d.terrain, 3, 3, 120);
             mark_changed(h, land_parts);
         },
         land_parts},
        {"a live edit recorded after the fact",
         [](History &h, MapDoc &d) {
             d.buildings = {house(5)};
             push_undo(h, building_snapshot_command("Add building", {}, d.buildings), d);
         },
         building_parts},
        {"a builder that gave nothing",
         [](History &h, MapDoc &d) { apply_and_push(h, nullptr, d); },
         {}},
        {"a step undone",
         [](History &h, MapDoc &d) {
             apply_and_push(h, add_point_command(d, 1, 0, {50, 0}), d);
             undo_edit(h, d);
         },
         {}},
        {"a new map", [](History &h, MapDoc &) { reset_history(h); }, all_doc_parts},
    };
    for (const Case &c : cases) {
        History h;
        MapDoc doc = one_road();
        const Revisions start = h.revisions;
        c.write(h, doc);
        EXPECT_EQ(renumbered_parts(start, h.revisions), c.renumbered) << c.name;
    }
}

TEST(HistoryRevisions, UndoAndRedoGiveBackTheNumbersOfTheStatesTheyRestore) {
    History h;
    MapDoc doc = one_road();
    const Revisions r0 = h.revisions;
    apply_and_push(h, add_point_command(doc, 1, 0, {50, 0}), doc);
    const Revisions r1 = h.revisions;
    apply_and_push(h, building_snapshot_command("Add building", doc.buildings, {house(5)}), doc);
    const Revisions r2 = h.revisions;
    undo_edit(h, doc);
    EXPECT_EQ(h.revisions, r1);
    undo_edit(h, doc);
    EXPECT_EQ(h.revisions, r0);
    redo_edit(h, doc);
    EXPECT_EQ(h.revisions, r1);
    // a new step after an undo never takes a number the undone states had
    apply_and_push(h, add_point_command(doc, 1, 0, {25, 0}), doc);
    for (std::uint64_t used : {r0.roads, r1.roads, r2.roads})
        EXPECT_NE(h.revisions.roads, used);
    EXPECT_EQ(h.revisions.buildings, r1.buildings);

    // a live edit recorded with the numbers it began at is undone to them
    const Revisions before_drag = h.revisions;
    doc.polylines[0].points[0] = {-5, 0};
    mark_changed(h, road_parts);
    push_undo(h, move_vertex_command(doc, 1, 0, {0, 0}), doc, before_drag);
    EXPECT_NE(h.revisions, before_drag);
    undo_edit(h, doc);
    EXPECT_EQ(h.revisions, before_drag);

    // a write not yet recorded stays in the document through an undo of the part it wrote
    redo_edit(h, doc);
    const Revisions dragged = h.revisions;
    doc.polylines[0].points[1] = {30, 1};
    mark_changed(h, road_parts);
    undo_edit(h, doc);
    for (std::uint64_t used : {before_drag.roads, dragged.roads})
        EXPECT_NE(h.revisions.roads, used);
    EXPECT_EQ(h.revisions.buildings, before_drag.buildings);

    // a part written meanwhile by something else keeps its own number through that step
    const Revisions before_second = h.revisions;
    doc.polylines[0].points[0] = {-5, 0};
    mark_changed(h, road_parts);
    doc.buildings = {house(6)};
    mark_changed(h, building_parts);
    const std::uint64_t houses = h.revisions.buildings;
    push_undo(h, move_vertex_command(doc, 1, 0, {0, 0}), doc, before_second);
    EXPECT_EQ(h.revisions.buildings, houses);
    undo_edit(h, doc);
    EXPECT_EQ(h.revisions.roads, before_second.roads);
    EXPECT_EQ(h.revisions.buildings, houses);
}

TEST(HistoryRevisions, TheOldestStepDroppedPastTheLimitTakesItsNumbersAlong) {
    History h;
    h.limit = 2;
    MapDoc doc = one_road();
    std::vector<Revisions> after;
    for (double x : {20.0, 40.0, 60.0}) {
        apply_and_push(h, add_point_command(doc, 1, 0, {x, 0}), doc);
        after.push_back(h.revisions);
    }
    for (int i = 0; i < 3; ++i)
        undo_edit(h, doc);
    EXPECT_EQ(h.undo_steps.size(), 0u);
    EXPECT_EQ(h.revisions, after[0]); // the first step can no longer be undone
    redo_edit(h, doc);
    redo_edit(h, doc);
    EXPECT_EQ(h.revisions, after[2]);
}
