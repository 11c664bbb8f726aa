// The editor's selection operations: what gets selected after paste, duplicate and delete, the
// clipboard that stays, the count, Shift+click toggling, and inputs that change nothing.
#include "velmark/tools/selection.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "tests/velbase/clipboard_items.h"
#include "velbase/document/validate.h"
#include "velmark/plan/viewport2d.h"

using namespace velmark;
using namespace velmark::selection;
using velbase::IdSet;
using velbase::Vec2;

namespace {

// Two roads, two buildings and two lakes, so anything an operation appends sits at index 2 of its
// list. next_id starts at 20, above the ids in use, so a test can name the ids of new items in
// advance.
editor::Editor sample_editor() {
    editor::Editor e;
    e.doc.polylines = {velbase::lane_road(1, {{0, 0}, {20, 0}}),
                       velbase::lane_road(2, {{0, 30}, {20, 30}})};
    e.doc.buildings = {velbase::small_house(5, 0, 10), velbase::small_house(6, 30, 10)};
    e.doc.waters = {velbase::square_lake(7, 34, 12),
                    velbase::square_lake(8, 60, 0)}; // lake 7 lies under building 6
    e.doc.next_id = 20;
    return e;
}

// Gives the middle of the bounding box of the points, by laying them in a clipboard as one
// polyline and asking clipboard_bounds. The result is dereferenced unchecked, so the list must not
// be empty.
Vec2 middle(const std::vector<Vec2> &points) {
    velbase::Clipboard c;
    c.polylines.push_back({});
    c.polylines[0].points = points;
    auto b = velbase::clipboard_bounds(c);
    return {(b->first.x + b->second.x) / 2, (b->first.y + b->second.y) / 2};
}

TEST(SelectionPaste, SelectsThePastedItemsCentredOnThePoint) {
    struct Case {
        const char *name;
        IdSet roads, buildings;
        Vec2 at;
        bool snap;
        IdSet want_roads, want_buildings;
        // The single-selection slot. It is expected to be filled just when one building was pasted
        // alone; otherwise the new ids go into the sets above and this stays empty.
        std::optional<std::uint64_t> want_building;
        Vec2 centre; // of the first pasted item's points
    };
    // New ids count up from 20 with roads before buildings, so a road and a building become 20 and
    // 21. The whole clipboard is centred on the point, not its first item: buildings 5 and 6 stand
    // 30 m apart, so the first one's middle lands 15 m left of 100. In the last row the road's
    // points lie 8 m below the middle of road and building together, hence 50 - 8.
    const Case cases[] = {
        {"a lone building becomes the single one",
         {},
         {5},
         {100, 50},
         false,
         {},
         {},
         20,
         {100, 50}},
        {"snapped to the grid", {}, {5}, {10.3, 4.6}, true, {}, {}, 20, {10, 5}},
        {"two buildings stay in the set",
         {},
         {5, 6},
         {100, 50},
         false,
         {},
         {20, 21},
         {},
         {100 - 15, 50}},
        {"with a road the building stays in the set",
         {1},
         {5},
         {100, 50},
         false,
         {20},
         {21},
         {},
         {100, 50 - 8}},
    };
    for (const Case &c : cases) {
        editor::Editor e = sample_editor();
        viewport2d::PlanState plan;
        plan.snap = c.snap;
        plan.roads = c.roads;
        plan.buildings = c.buildings;
        copy_to_clipboard(plan, e);
        plan.selected_crossing.reset();
        // A vertex of road 1 is selected before the paste, so that the check below sees the paste
        // clear it.
        plan.vertex = viewport2d::RoadIndex{1, 0};
        paste_at_cursor(plan, e, c.at);
        EXPECT_EQ(plan.roads, c.want_roads) << c.name;
        EXPECT_EQ(plan.buildings, c.want_buildings) << c.name;
        EXPECT_EQ(plan.building, c.want_building) << c.name;
        EXPECT_FALSE(plan.vertex) << c.name;
        EXPECT_EQ(velbase::undo_label(e.history), "Paste") << c.name;
        // Index 2 is the first item after the two of the sample. A pasted road is looked at in
        // preference to a building, as the expected centre belongs to the road when there is one.
        const auto first = c.roads.empty() ? e.doc.buildings[2].points : e.doc.polylines[2].points;
        EXPECT_EQ(middle(first), c.centre) << c.name;
        // the clipboard stays, so a second paste makes another set of items in the same place
        const velbase::Building last = e.doc.buildings.back();
        paste_at_cursor(plan, e, c.at);
        // The sample's two buildings plus two pastes of the copied ones: 4 for one building, 6 for
        // two.
        EXPECT_EQ(e.doc.buildings.size(), 2 + 2 * c.buildings.size()) << c.name;
        EXPECT_EQ(e.doc.buildings.back().points, last.points) << c.name;
        // The second set takes fresh ids although its points equal those of the first.
        EXPECT_GT(e.doc.buildings.back().id, last.id) << c.name;
        // Two pastes were made, so it takes two undos to empty the map of them. next_id is then
        // put to the sample's 20, so that ids used up by the pastes cannot make the documents
        // differ.
        velbase::undo_edit(e.history, e.doc);
        velbase::undo_edit(e.history, e.doc);
        e.doc.next_id = 20;
        EXPECT_EQ(e.doc, sample_editor().doc) << c.name;
    }
}

// One plan goes through count, duplicate and delete in turn, so the later numbers depend on the
// earlier steps: the delete acts on the copies that the duplicate selected.
TEST(SelectionEdits, DuplicateDeleteCopyAndCount) {
    editor::Editor e = sample_editor();
    viewport2d::PlanState plan;
    plan.roads = {2};
    plan.building = 5;
    // Road 2 and buildings 5 and 6 make three, although 5 is named in both the slot and the set.
    plan.buildings = {5, 6}; // the single building also in the set counts once
    EXPECT_EQ(selected_count(plan), 3u);
    plan.water = 8;
    EXPECT_EQ(selected_count(plan), 4u);

    // copy with nothing selected leaves the clipboard as it was
    viewport2d::PlanState none;
    // The clipboard is filled with road 1 first, so that a copy which cleared or replaced it would
    // show.
    none.clipboard = velbase::copy_selection(e.doc, {1}, {}, {});
    const auto earlier = none.clipboard;
    copy_to_clipboard(none, e);
    EXPECT_EQ(none.clipboard, earlier);

    duplicate_selection(plan, e);
    // Duplicating does not go through the plan's clipboard, so what the user copied earlier is not
    // lost.
    EXPECT_FALSE(plan.clipboard);
    // Ids are handed out road first, then buildings, then water: 20, then 21 and 22, then 23. The
    // copies replace the originals as the selection, all of them in the sets, and both single
    // slots are emptied.
    EXPECT_EQ(plan.roads, IdSet{20});
    EXPECT_EQ(plan.buildings, (IdSet{21, 22}));
    EXPECT_EQ(plan.waters, IdSet{23});
    EXPECT_FALSE(plan.building || plan.water);
    // The copies are moved by (10, 10): road 2 began at (0, 30).
    EXPECT_EQ(e.doc.polylines[2].points[0], (Vec2{10, 40}));
    // Index 3 is the copy of building 6, after the two originals and the copy of 5. Its first
    // corner moved from (30, 10).
    EXPECT_EQ(e.doc.buildings[3].points[0], (Vec2{40, 20}));
    // Four items were copied, but one undo has to take them all back.
    EXPECT_EQ(e.history.undo_steps.size(), 1u);

    delete_selection(plan, e);
    EXPECT_EQ(selected_count(plan), 0u);
    EXPECT_EQ(e.doc.polylines.size(), 2u);
    EXPECT_EQ(velbase::undo_label(e.history), "Delete");
    // This takes back the delete alone: the duplicated road returns as the third, and the
    // duplicate's own step is still in the history.
    velbase::undo_edit(e.history, e.doc);
    EXPECT_EQ(e.doc.polylines.size(), 3u);
}

TEST(SelectionEdits, BadInputPushesNoStep) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing; all they
        // need comes in as the plan and the editor.
        void (*run)(viewport2d::PlanState &, editor::Editor &);
        std::size_t steps;
    };
    const Case cases[] = {
        {"paste of an empty clipboard",
         [](auto &p, auto &e) {
             paste_at_cursor(p, e, {1, 1});
         },
         0},
        {"paste at a point that is not a number",
         [](auto &p, auto &e) {
             // The clipboard is filled first, so that the point is the one thing that can stop the
             // paste.
             copy_to_clipboard(p, e);
             paste_at_cursor(p, e, {std::numeric_limits<double>::quiet_NaN(), 0});
         },
         0},
        {"paste 9,000 km away",
         [](auto &p, auto &e) {
             // Far away is still allowed: this row expects one step and a document that validates,
             // while the next one, at 1e12 m, expects the paste to be refused whole.
             copy_to_clipboard(p, e);
             paste_at_cursor(p, e, {9e6, 9e6});
         },
         1},
        {"paste 1e12 m away, beyond what a map can hold",
         [](auto &p, auto &e) {
             copy_to_clipboard(p, e);
             paste_at_cursor(p, e, {1e12, 1e12});
         },
         0},
        {"delete of ids no longer there",
         [](auto &p, auto &e) {
             // These ids replace the selection set up in the loop. None of them exists in the
             // sample, so the delete must leave no empty step behind.
             p.roads = {99};
             p.buildings = {97};
             p.building = 98;
             delete_selection(p, e);
         },
         0},
        {"undo and redo of empty lists",
         [](auto &, auto &e) {
             velbase::undo_edit(e.history, e.doc);
             velbase::redo_edit(e.history, e.doc);
         },
         0},
    };
    for (const Case &c : cases) {
        editor::Editor e = sample_editor();
        viewport2d::PlanState plan;
        plan.buildings = {5};
        plan.building = 5; // named twice
        c.run(plan, e);
        EXPECT_EQ(e.history.undo_steps.size(), c.steps) << c.name;
        // validate_map_document gives back something that tests true when it finds a problem, so
        // false here means that the document is valid.
        EXPECT_FALSE(velbase::validate_map_document(e.doc)) << c.name;
        if (c.steps == 0) {
            editor::Editor fresh = sample_editor();
            EXPECT_EQ(e.doc, fresh.doc) << c.name;
        } else {
            EXPECT_EQ(e.doc.buildings.size(), 3u) << c.name; // the building once, not twice
        }
    }
}

// The selection has two forms: a lone item sits in its single slot, while several items sit in the
// sets. Toggling has to move between them, so adding building 6 to a single 5 empties the slot and
// gives the set {5, 6}.
TEST(SelectionToggle, ShiftClickAddsAndRemoves) {
    struct Case {
        const char *name;
        std::optional<std::uint64_t> building;
        IdSet buildings, roads;
        Vec2 at;
        std::optional<std::uint64_t> want_building, want_water;
        IdSet want_buildings, want_waters;
    };
    // Columns follow the struct: the building slot, building set and road set before the click,
    // the point, then the expected building slot, water slot, building set and water set. Point
    // (36, 14) lies on both building 6 and lake 7 and picks the building. Lake 8 goes to the slot
    // when it is alone, but to the set once road 1 is selected. A miss leaves building 5 selected.
    const Case cases[] = {
        {"the single building again deselects it", 5, {}, {}, {2, 12}, {}, {}, {}, {}},
        {"a second building makes a set of two", 5, {}, {}, {32, 11}, {}, {}, {5, 6}, {}},
        {"a building over a water wins", {}, {}, {}, {36, 14}, 6, {}, {}, {}},
        {"a lone water becomes the single one", {}, {}, {}, {62, 2}, {}, 8, {}, {}},
        {"with a road selected it stays in the set", {}, {}, {1}, {62, 2}, {}, {}, {}, {8}},
        {"nothing under the point", 5, {}, {}, {200, 200}, 5, {}, {}, {}},
    };
    for (const Case &c : cases) {
        editor::Editor e = sample_editor();
        viewport2d::PlanState plan;
        plan.building = c.building;
        plan.buildings = c.buildings;
        plan.roads = c.roads;
        toggle_selection_at(plan, e, c.at);
        EXPECT_EQ(plan.building, c.want_building) << c.name;
        EXPECT_EQ(plan.water, c.want_water) << c.name;
        EXPECT_EQ(plan.buildings, c.want_buildings) << c.name;
        EXPECT_EQ(plan.waters, c.want_waters) << c.name;
    }
}

} // namespace
