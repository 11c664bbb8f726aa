// The undo history: list keeping, labels, the limit, and the ground follow-up that joins an
// edit's undo step.
#include "velbase/history/history.h"

#include <gtest/gtest.h>

#include "tests/velbase/road_block.h"
#include "velbase/generate/land/ground.h"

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
