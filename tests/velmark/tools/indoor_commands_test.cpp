// The interior's edit commands: each one step that undoes and redoes to the written map, the
// notes and refusals they leave, and the input they refuse without a step.
#include "velmark/tools/indoor_commands.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "velbase/document/mapfile.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/history/history.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::indoor_ui {
namespace {

using velbase::Building;
using velbase::Column;
using velbase::FloorPlan;
using velbase::Stair;
using velbase::Vec2;
using viewport2d::InteriorState;

constexpr double kPi = 3.141592653589793;

// The stair most tests share. Tests that need a different one change its place, its angle in
// radians or its third number, so that the two compare unequal.
const Stair kStair{{5, 4}, 0, 1.1, velbase::StairShape::Straight, false};
const Column kColumn{{8, 6}, velbase::ColumnShape::Round, 0.5, 0, std::nullopt};
// A 1 m square well inside the 10 x 8 outline and clear of the wall, stair and column that furnish
// adds.
const velbase::Ring kHole{{4, 1}, {5, 1}, {5, 2}, {4, 2}};

// A 10 x 8 building of `stories` custom storeys, entered on `storey`, with the map's history
// fresh: `shape` adds its items outside the history.
struct Rig {
    editor::Editor editor;
    viewport2d::PlanState plan = viewport2d::default_plan_state();

    // The order matters: make_floors_custom must run before `shape`, which indexes the floors, and
    // set_document must come after both, so that the undo steps start at zero. enter_interior is
    // last because it looks for building 7 in the editor's document.
    explicit Rig(std::uint32_t stories = 3, const std::function<void(Building &)> &shape = {}) {
        velbase::MapDoc doc = velbase::empty_map_document();
        Building b;
        b.id = 7;
        b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
        b.stories = stories;
        velbase::geom::make_floors_custom(b);
        if (shape)
            shape(b);
        doc.buildings.push_back(b);
        doc.next_id = 8;
        editor::set_document(editor, std::move(doc));
        enter_interior(plan, editor, 7);
    }
    // Valid only while an interior is entered. The constructor enters one, and the tests here
    // don't leave it.
    InteriorState &in() { return *plan.interior; }
    const Building &house() const { return editor.doc.buildings.at(0); }
    const FloorPlan &floor(std::size_t s) const { return house().floors.at(s); }
    std::size_t steps() const { return editor.history.undo_steps.size(); }
    // The map as its file text, so a comparison covers all that would be saved and not just the
    // fields a test happens to name.
    std::string map() const { return velbase::write_map_document(editor.doc); }
};

// Floor 0: a wall with a door, a stair (copied on floor 1), furniture; a column on every floor;
// the same opening in the floor on floors 1 and 2.
void furnish(Building &b) {
    // One wall, one door and one piece of furniture, so index 0 is the only valid one for each and
    // a newly added item gets index 1.
    b.floors[0].walls = {{{2, 2}, {2, 6}, {{velbase::OpeningKind::Door, 1, 0.95, 2.1, 0}}}};
    b.floors[0].furniture = {{velbase::FurnitureKind::Table, {4, 6}, 0, 1, 1}};
    for (std::size_t s : {0, 1})
        b.floors[s].stairs = {kStair};
    for (FloorPlan &f : b.floors)
        f.columns = {kColumn};
    // The ground floor gets no opening, which lets a later test treat index 0 there as stale.
    for (std::size_t s : {1, 2})
        b.floors[s].voids = {kHole};
}

using Act = std::function<void(Rig &)>;

// A table of commands run through one sequence: act, check, undo, redo. Each case gives the label
// the step must carry and the storey that is entered first. A new command needs a row here to have
// its undo covered.
TEST(InteriorCommands, EachIsOneStepThatUndoesAndRedoesToTheWrittenMap) {
    const velbase::Opening window{velbase::OpeningKind::Window, 2, 1.2, 1.2, 0.9};
    struct Case {
        const char *label;
        std::size_t storey;
        Act act;
        std::function<void(const Rig &)> check;
    };
    const Case cases[] = {
        {"Add walls", 0,
         [](Rig &r) { // crossing the wall there is allowed: rooms are cut by walls
             // The first two points are 0.4 mm apart and merge, so three points remain and make
             // two walls. With the wall already there the floor has 3. The first new wall, along y
             // = 4, crosses the old one at x = 2.
             r.in().drawn_points = {{1, 4}, {1, 4.0004}, {4, 4}, {4, 1}};
             finish_walls(r.plan, r.editor);
         },
         [](const Rig &r) {
             ASSERT_EQ(r.floor(0).walls.size(), 3u);
             EXPECT_EQ(r.floor(0).walls[1], (velbase::InteriorWall{{1, 4}, {4, 4}, {}}));
             EXPECT_EQ(r.floor(0).walls[2], (velbase::InteriorWall{{4, 4}, {4, 1}, {}}));
         }},
        {"Add area to floor", 0,
         [](Rig &r) {
             // The area shares the edge x = 10 with the outline, so it extends the floor to x =
             // 13. The third argument chooses cutting over adding; the last one limits the change
             // to this storey, which is why floor 1 must keep no footprint of its own.
             r.in().drawn_points = {{10, 0}, {13, 0}, {13, 4}, {10, 4}};
             finish_floor_area(r.plan, r.editor, false, true);
         },
         [](const Rig &r) {
             EXPECT_TRUE(r.floor(0).footprint);
             EXPECT_FALSE(r.floor(1).footprint);
         }},
        {"Add stairs", 0,
         [](Rig &r) {
             // Turned by half a turn and moved to y = 2, so it differs from the stair already
             // there. Selections are indices, so the new second stair is selected as 1.
             place_stairs(r.plan, r.editor, Stair{{5, 2}, kPi, 1, kStair.shape, true});
         },
         [](const Rig &r) {
             EXPECT_EQ(r.floor(0).stairs.size(), 2u);
             EXPECT_EQ(r.plan.interior->selected_stairs, 1u);
         }},
        {"Add column", 2,
         [](Rig &r) {
             // Moved from (8, 6), where furnish has already put a column. Floor 2 then holds two,
             // and the new one has index 1.
             Column c = kColumn;
             c.at = {5, 5};
             place_columns(r.plan, r.editor, {c});
         },
         [](const Rig &r) {
             EXPECT_EQ(r.floor(2).columns.size(), 2u);
             EXPECT_EQ(r.plan.interior->selected_column, 1u);
             EXPECT_EQ(r.plan.interior->message, std::nullopt);
         }},
        {"Add opening", 0, [&](Rig &r) { place_opening(r.plan, r.editor, 0, 0, window); },
         [&](const Rig &r) {
             // In an OpeningRef the first number tells an inner wall (0) from an outer edge (1),
             // the second is the wall or edge, and the third is the opening. The door is opening 0
             // here, so the window is 1.
             EXPECT_EQ(r.floor(0).walls[0].openings.back(), window);
             EXPECT_EQ(r.plan.interior->selected_opening, (viewport2d::OpeningRef{0, 0, 1}));
         }},
        {"Add opening", 1, [&](Rig &r) { place_opening(r.plan, r.editor, 1, 2, window); },
         [&](const Rig &r) {
             // The outer list holds the openings of all edges together, but a reference counts
             // within its own edge. The new opening is last on edge 2, so its index is that edge's
             // count less one, not the length of the whole list less one.
             std::size_t on_edge = indoor_hits::outer_openings_of_edge(r.floor(1).outer, 2).size();
             EXPECT_EQ(r.floor(1).outer.back(), (velbase::OuterOpening{2, window}));
             EXPECT_EQ(r.plan.interior->selected_opening,
                       (viewport2d::OpeningRef{1, 2, on_edge - 1}));
         }},
        {"Add furniture", 0,
         [](Rig &r) {
             place_furniture(r.plan, r.editor, {velbase::FurnitureKind::Bed, {7, 2}, 0, 1.6, 2});
         },
         [](const Rig &r) { EXPECT_EQ(r.plan.interior->selected_furniture, 1u); }},
        {"Delete wall", 0,
         [](Rig &r) {
             // The delete commands take no index: they read the selection, so each case sets it
             // first.
             r.in().selected_wall = 0;
             delete_wall(r.plan, r.editor);
         },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).walls.empty()); }},
        {"Delete opening", 0,
         [](Rig &r) {
             r.in().selected_opening = viewport2d::OpeningRef{0, 0, 0};
             delete_opening(r.plan, r.editor);
         },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).walls[0].openings.empty()); }},
        {"Delete furniture", 0,
         [](Rig &r) {
             r.in().selected_furniture = 0;
             delete_furniture(r.plan, r.editor);
         },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).furniture.empty()); }},
        {"Delete stairs", 0,
         [](Rig &r) {
             // With false the copies on other storeys go too, so deleting on storey 0 must also
             // empty floor 1.
             r.in().selected_stairs = 0;
             delete_stairs(r.plan, r.editor, false);
         },
         [](const Rig &r) { EXPECT_TRUE(r.floor(1).stairs.empty()); }},
        {"Delete stairs", 1,
         [](Rig &r) {
             // With true only this storey's stair goes, and floor 0 keeps its copy.
             r.in().selected_stairs = 0;
             delete_stairs(r.plan, r.editor, true);
         },
         [](const Rig &r) { EXPECT_EQ(r.floor(0).stairs.size(), 1u); }},
        {"Delete column", 1,
         [](Rig &r) {
             // Started from the middle storey to show that the delete follows the copies both down
             // to floor 0 and up to floor 2.
             r.in().selected_column = 0;
             delete_column(r.plan, r.editor, false);
         },
         [](const Rig &r) {
             for (std::size_t s : {0, 1, 2})
                 EXPECT_TRUE(r.floor(s).columns.empty()) << s;
         }},
        {"Delete opening in floor", 2,
         [](Rig &r) {
             r.in().selected_floor_opening = 0;
             delete_floor_opening(r.plan, r.editor, true);
         },
         [](const Rig &r) { EXPECT_EQ(r.floor(1).voids.size(), 1u); }},
        {"Erase column", 2, [](Rig &r) { erase_column(r.editor, 7, 2, 0, true); },
         [](const Rig &r) { EXPECT_EQ(r.floor(1).columns.size(), 1u); }},
        {"Erase stairs", 1, [](Rig &r) { erase_stairs(r.editor, 7, 1, 0, false); },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).stairs.empty()); }},
        {"Erase opening in floor", 1, [](Rig &r) { erase_floor_opening(r.editor, 7, 1, 0, false); },
         [](const Rig &r) { EXPECT_TRUE(r.floor(2).voids.empty()); }},
        {"Erase furniture", 0, [](Rig &r) { erase_furniture(r.editor, 7, 0, 0); },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).furniture.empty()); }},
        {"Erase wall", 0, [](Rig &r) { erase_wall(r.editor, 7, 0, 0); },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).walls.empty()); }},
        {"Erase opening", 1,
         [](Rig &r) { // the second of edge 2's openings, counted among that edge's only
             r.in().selected_opening = viewport2d::OpeningRef{1, 2, 1};
             erase_opening(r.editor, 7, 1, {1, 2, 1});
         },
         [](const Rig &r) {
             // floor 2 has the same facade as floor 1 had
             std::vector<velbase::Opening> was =
                 indoor_hits::outer_openings_of_edge(r.floor(2).outer, 2);
             // The expected list is built from floor 2, which the command does not touch, by
             // taking out index 1. That needs at least two openings on the edge. The size check
             // after it catches an opening lost from another edge.
             ASSERT_GE(was.size(), 2u);
             was.erase(was.begin() + 1);
             EXPECT_EQ(indoor_hits::outer_openings_of_edge(r.floor(1).outer, 2), was);
             EXPECT_EQ(r.floor(1).outer.size() + 1, r.floor(2).outer.size());
             // The erase commands get the editor and not the plan, so they can't alter the
             // selection. It may name an item that has gone, a case the delete commands have to
             // cope with.
             EXPECT_EQ(r.plan.interior->selected_opening, (viewport2d::OpeningRef{1, 2, 1}));
         }},
        {"Erase opening", 0,
         [](Rig &r) {
             erase_opening(r.editor, 7, 0, {0, 0, 0});
         },
         [](const Rig &r) { EXPECT_TRUE(r.floor(0).walls[0].openings.empty()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " on storey " + std::to_string(c.storey));
        // A new rig for each case keeps the count of steps at exactly one and the indices as
        // furnish set them.
        Rig rig(3, furnish);
        rig.in().storey = c.storey;
        const std::string before = rig.map();
        c.act(rig);
        ASSERT_EQ(rig.steps(), 1u);
        EXPECT_EQ(velbase::undo_label(rig.editor.history), c.label);
        c.check(rig);
        const std::string after = rig.map();
        // Without this an empty step would pass, since undoing and redoing nothing also gives
        // equal maps.
        EXPECT_NE(after, before);
        velbase::undo_edit(rig.editor.history, rig.editor.doc);
        EXPECT_EQ(rig.map(), before);
        velbase::redo_edit(rig.editor.history, rig.editor.doc);
        EXPECT_EQ(rig.map(), after);
    }
}

TEST(InteriorCommands, TheDeletesTakeTheirSelectionAndAStaleOneRecordsNothing) {
    // Undo works on the history and the document alone, so the bed goes but its selection stays at
    // 1 while only the table, index 0, is left. The delete must then clear the selection without
    // touching the table.
    Rig rig(3, furnish);
    place_furniture(rig.plan, rig.editor, {velbase::FurnitureKind::Bed, {7, 2}, 0, 1.6, 2});
    ASSERT_EQ(rig.in().selected_furniture, 1u);
    const std::string placed = rig.map();
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    delete_furniture(rig.plan, rig.editor); // index 1 is gone with the undo
    EXPECT_EQ(rig.in().selected_furniture, std::nullopt);
    // The undo took the one step off the list, so zero means that the delete added none.
    EXPECT_EQ(rig.steps(), 0u);

    struct Case {
        const char *name;
        Act act;
    };
    // Each index is past the end of its list on floor 0, which has one wall with one door, one
    // stair and one column. The floor opening uses index 0, already too large for a ground floor
    // without openings.
    const Case stale[] = {
        {"wall",
         [](Rig &r) {
             r.in().selected_wall = 4;
             delete_wall(r.plan, r.editor);
         }},
        {"opening",
         [](Rig &r) {
             r.in().selected_opening = viewport2d::OpeningRef{0, 0, 3};
             delete_opening(r.plan, r.editor);
         }},
        {"outer opening",
         [](Rig &r) {
             r.in().selected_opening = viewport2d::OpeningRef{1, 0, 99};
             delete_opening(r.plan, r.editor);
         }},
        {"stairs",
         [](Rig &r) {
             r.in().selected_stairs = 2;
             delete_stairs(r.plan, r.editor, false);
         }},
        {"column",
         [](Rig &r) {
             r.in().selected_column = 5;
             delete_column(r.plan, r.editor, true);
         }},
        {"floor opening on the ground floor",
         [](Rig &r) {
             r.in().selected_floor_opening = 0;
             delete_floor_opening(r.plan, r.editor, false);
         }},
        {"nothing selected", [](Rig &r) { delete_wall(r.plan, r.editor); }},
    };
    // The rig is shared, so each case also relies on the one before having left no selection
    // behind.
    for (const Case &c : stale) {
        c.act(rig);
        EXPECT_EQ(rig.steps(), 0u) << c.name;
        EXPECT_FALSE(rig.in().selected_wall || rig.in().selected_opening ||
                     rig.in().selected_stairs || rig.in().selected_column ||
                     rig.in().selected_floor_opening)
            << c.name;
    }
    // The bed is still absent: no stale delete brought the undone placement back.
    EXPECT_NE(rig.map(), placed);
}

TEST(InteriorCommands, BadInputRecordsNothing) {
    struct Case {
        const char *name;
        Act act;
    };
    const Case cases[] = {
        {"walls through one point",
         [](Rig &r) {
             // The points are at most about 0.6 mm apart and merge into one, and a wall needs two.
             r.in().drawn_points = {{1, 1}, {1.0005, 1}, {1, 1.0003}};
             finish_walls(r.plan, r.editor);
         }},
        {"walls from one click",
         [](Rig &r) {
             r.in().drawn_points = {{1, 1}};
             finish_walls(r.plan, r.editor);
         }},
        {"an area of two points",
         [](Rig &r) {
             // The last two points are 0.2 mm apart and merge. Two points are left, which enclose
             // no area.
             r.in().drawn_points = {{1, 1}, {4, 1}, {4, 1.0002}};
             finish_floor_area(r.plan, r.editor, false, false);
         }},
        {"walls on a storey the building lacks",
         [](Rig &r) {
             // A building of 3 storeys has floors 0 to 2, so 3 is the first index past the end.
             // This catches a bounds check that is off by one.
             r.in().storey = 3;
             r.in().drawn_points = {{1, 1}, {4, 1}};
             finish_walls(r.plan, r.editor);
         }},
        {"furniture on a storey the building lacks",
         [](Rig &r) {
             r.in().storey = 9;
             place_furniture(r.plan, r.editor, {});
         }},
        {"columns on a storey the building lacks",
         [](Rig &r) {
             r.in().storey = 3;
             place_columns(r.plan, r.editor, {kColumn});
         }},
        {"stairs in a building that is gone",
         [](Rig &r) {
             // The interior state refers to its building by id and can outlive it, so the commands
             // must look the building up each time.
             r.in().building = 99;
             place_stairs(r.plan, r.editor, kStair);
         }},
        {"an opening on a wall that is gone",
         [](Rig &r) { place_opening(r.plan, r.editor, 0, 5, {}); }},
        {"an eraser naming a building that is gone",
         [](Rig &r) { erase_wall(r.editor, 99, 0, 0); }},
        {"an eraser naming a storey beyond the plans",
         [](Rig &r) { erase_furniture(r.editor, 7, 5, 0); }},
    };
    for (const Case &c : cases) {
        Rig rig(3, furnish);
        const std::string before = rig.map();
        const InteriorState was = rig.in();
        c.act(rig);
        EXPECT_EQ(rig.steps(), 0u) << c.name;
        EXPECT_EQ(rig.map(), before) << c.name;
        // The drawn points are dropped on refusal too, so the next drawing doesn't start with
        // leftovers. Unusable input also leaves no message, unlike items that are blocked or a cut
        // that would remove the whole floor.
        EXPECT_TRUE(rig.in().drawn_points.empty()) << c.name;
        EXPECT_EQ(rig.in().message, std::nullopt) << c.name;
        EXPECT_EQ(rig.in().selected_opening, was.selected_opening) << c.name;
    }
}

TEST(FinishFloorArea, ACutInsideAnUpperFloorIsAnOpeningOnTheGroundFloorAShape) {
    // A 1 m square that touches no outer edge. Both cases pass the same points and flags, so only
    // the storey decides the outcome.
    const std::vector<Vec2> square{{6, 1}, {7, 1}, {7, 2}, {6, 2}};
    struct Case {
        std::size_t storey;
        const char *label;
    };
    for (const Case &c : {Case{1, "Cut opening in floor"}, Case{0, "Cut area from floor"}}) {
        Rig rig;
        rig.in().storey = c.storey;
        rig.in().drawn_points = square;
        finish_floor_area(rig.plan, rig.editor, true, false);
        ASSERT_EQ(rig.steps(), 1u) << c.label;
        EXPECT_EQ(velbase::undo_label(rig.editor.history), c.label);
        EXPECT_EQ(rig.in().message, std::nullopt) << c.label;
        EXPECT_TRUE(rig.in().drawn_points.empty());
        // Storey 1 stores the square among its voids and leaves the ground floor's footprint
        // unset. Storey 0 gives the floor a footprint of its own and adds no void above.
        const bool opening = c.storey == 1;
        EXPECT_EQ(rig.floor(1).voids.size(), opening ? 1u : 0u) << c.label;
        EXPECT_EQ(rig.floor(0).footprint.has_value(), !opening) << c.label;
    }
}

TEST(FinishFloorArea, TheNoteCountsTheItemsTheNewShapeLeavesOutside) {
    // cutting the east strip leaves the walls whose middles stand in it outside
    const std::vector<Vec2> strip{{7, -1}, {11, -1}, {11, 9}, {7, 9}};
    // Its middle is (3, 2), on the part that is kept, x from 0 to 7, so it must not be counted.
    const velbase::InteriorWall inside{{3, 1}, {3, 3}, {}};
    struct Case {
        const char *name;
        std::vector<velbase::InteriorWall> walls;
        std::optional<std::string> note;
    };
    // The wall from (6, 5) to (10, 5) starts on the kept part but its middle, (8, 5), is in the
    // strip, so it counts as outside and makes three. The wording changes between one piece and
    // several, and none gives no note at all.
    const Case cases[] = {
        {"one",
         {inside, {{8, 1}, {8, 3}, {}}},
         "1 wall, stair or furniture piece is now outside this floor."},
        {"three",
         {{{8, 1}, {8, 3}, {}}, inside, {{9, 1}, {9, 3}, {}}, {{6, 5}, {10, 5}, {}}},
         "3 wall, stair or furniture pieces are now outside this floor."},
        {"none", {inside}, std::nullopt},
    };
    for (const Case &c : cases) {
        Rig rig(2, [&](Building &b) { b.floors[0].walls = c.walls; });
        rig.in().drawn_points = strip;
        finish_floor_area(rig.plan, rig.editor, true, false);
        EXPECT_EQ(velbase::undo_label(rig.editor.history), "Cut area from floor") << c.name;
        EXPECT_EQ(rig.in().message, c.note) << c.name;
        EXPECT_EQ(rig.floor(0).walls, c.walls) << c.name; // left where they stand
    }
    // A refusal is the message, with no step.
    Rig rig(2);
    // This outline goes 1 m past the building on every side, so the cut would leave nothing.
    rig.in().drawn_points = {{-1, -1}, {11, -1}, {11, 9}, {-1, 9}};
    finish_floor_area(rig.plan, rig.editor, true, true);
    EXPECT_EQ(rig.in().message, "That would leave no floor");
    EXPECT_EQ(rig.steps(), 0u);
}

// The centre of each laid-out step of the stair on a 3 m storey.
std::vector<Vec2> step_centres(const Stair &stair) {
    std::vector<Vec2> out;
    for (const velbase::geom::StairStep &s : velbase::geom::lay_out_stairs(stair, 3)) {
        Vec2 sum{0, 0};
        // A step has four corners, so a weight of a quarter each gives their average.
        for (Vec2 p : s.corners)
            sum = sum + p * 0.25;
        out.push_back(sum);
    }
    return out;
}

TEST(PlaceColumns, ARowPlacesTheColumnsThatFitAndAllBlockedIsNoStep) {
    Rig rig(3, [](Building &b) { b.floors[0].stairs = {kStair}; });
    // Taking the spots from the laid-out steps keeps them on the stair even if its layout changes.
    // Indices up to 8 are used below, hence the need for nine steps.
    const std::vector<Vec2> on_stairs = step_centres(kStair);
    ASSERT_GE(on_stairs.size(), 9u);
    auto column_at = [](Vec2 p) {
        Column c = kColumn;
        c.at = p;
        c.size = 0.3;
        return c;
    };
    // Checked with the same hit test the plan uses, so a free spot that the stair came to cover
    // would fail here and not as a puzzling result further down.
    const std::vector<Vec2> free_spots{{1, 1}, {1, 7}, {9, 7.5}};
    for (Vec2 p : free_spots)
        ASSERT_FALSE(indoor_hits::stairs_at(rig.house(), 0, p)) << p.x << " " << p.y;
    // Free and blocked spots alternate, which shows that a blocked column is skipped without
    // ending the row and that the rest keep their order: 0, 2 and 4 are placed.
    std::vector<Column> row{column_at(free_spots[0]), column_at(on_stairs[1]),
                            column_at(free_spots[1]), column_at(on_stairs[5]),
                            column_at(free_spots[2])};
    rig.in().selected_wall = 0;
    place_columns(rig.plan, rig.editor, row);
    EXPECT_EQ(velbase::undo_label(rig.editor.history), "Add row of columns");
    EXPECT_EQ(rig.floor(0).columns, (std::vector<Column>{row[0], row[2], row[4]}));
    // Some columns were placed, so the skipped ones bring no message. A row selects none of its
    // columns, yet it still clears the wall selected before.
    EXPECT_EQ(rig.in().message, std::nullopt);
    EXPECT_EQ(rig.in().selected_column, std::nullopt);
    EXPECT_EQ(rig.in().selected_wall, std::nullopt);

    // All five stand on steps, so nothing is left to place: the count of steps must not move and a
    // message gives the reason.
    std::vector<Column> blocked;
    for (std::size_t i : {0, 2, 4, 6, 8})
        blocked.push_back(column_at(on_stairs[i]));
    const std::size_t steps = rig.steps();
    place_columns(rig.plan, rig.editor, blocked);
    EXPECT_EQ(rig.steps(), steps);
    ASSERT_TRUE(rig.in().message);
    // A result of 0 from rfind with position 0 means the message starts with this text. The reason
    // that follows is left open.
    EXPECT_EQ(rig.in().message->rfind("Nothing fits there: ", 0), 0u) << *rig.in().message;
}

TEST(PlaceColumns, CopiesThatDoNotFitAreNamedOnce) {
    // a column of floor 1 spread over floors 0 to 2, with the stair in its way on floor 2
    Rig rig(4, [](Building &b) { b.floors[2].stairs = {kStair}; });
    rig.in().storey = 1;
    // The two numbers reach one storey up and one down from storey 1, so the columns go to floors
    // 0, 1 and 2.
    rig.in().column_span = {1, 1};
    const Vec2 spot = step_centres(kStair)[2];
    Column a = kColumn, b = kColumn;
    a.at = spot;
    // 0.25 m apart with a size of 0.2 the two don't overlap each other, so on floor 2 the stair
    // alone is in the way.
    b.at = spot + Vec2{0, 0.25};
    a.size = b.size = 0.2;
    place_columns(rig.plan, rig.editor, {a, b});
    // Both columns fail on floor 2, yet the floor is named once. The blocked copies don't hold
    // back those on floor 0.
    EXPECT_EQ(rig.in().message, "They did not fit on the Floor 2: something is in the way.");
    EXPECT_EQ(rig.floor(0).columns.size(), 2u);
    EXPECT_TRUE(rig.floor(2).columns.empty());
}

TEST(PlaceStairs, CopiesThatDoNotFitAreNamedAndTheRestArePlaced) {
    // another stair in the way on floors 2 and 4
    const Stair other{kStair.at, 0, 1.0, kStair.shape, false};
    // The third number is 1.0 where kStair has 1.1, so the checks can tell a stair that was there
    // from a copy.
    Rig rig(6, [&](Building &b) {
        for (std::size_t s : {2, 4})
            b.floors[s].stairs = {other};
    });
    rig.in().storey = 1;
    // Three storeys up and one down from storey 1 covers floors 0 to 4. Floors 2 and 4 are taken,
    // so 0, 1 and 3 get the stair: a blocked floor doesn't stop the copies above it.
    rig.in().stairs_span = {3, 1};
    rig.in().selected_furniture = 0;
    place_stairs(rig.plan, rig.editor, kStair);
    EXPECT_EQ(velbase::undo_label(rig.editor.history), "Add stairs");
    EXPECT_EQ(rig.in().message,
              "They did not fit on the Floor 2, Floor 4: something is in the way.");
    for (std::size_t s : {0, 1, 3})
        EXPECT_EQ(rig.floor(s).stairs, std::vector<Stair>{kStair}) << s;
    for (std::size_t s : {2, 4})
        EXPECT_EQ(rig.floor(s).stairs, std::vector<Stair>{other}) << s;
    // The index refers to the entered storey, floor 1, where the new stair is the first. Placing
    // it also clears the furniture selection, so one item is selected at a time.
    EXPECT_EQ(rig.in().selected_stairs, 0u);
    EXPECT_EQ(rig.in().selected_furniture, std::nullopt);
}

// A live edit changes the document at once and keeps a copy of the building as it was. The commit
// compares the two and records one step from the old to the current state.
TEST(CommitBuildingChange, RecordsTheLiveEditOnceWithoutApplyingItAgain) {
    Rig rig(3, furnish);
    const std::string before = rig.map();
    // The copy must be taken before the height changes, or undo would have nothing to go back to.
    rig.in().pending_building = rig.house();
    rig.editor.doc.buildings[0].storey_height = 3.6;
    // Direct writes don't renumber the parts, so the buildings are marked changed here as a live
    // edit would need.
    velbase::mark_changed(rig.editor.history, {.buildings = true});
    const std::string live = rig.map();
    commit_building_change(rig.plan, rig.editor);
    EXPECT_EQ(rig.in().pending_building, std::nullopt);
    ASSERT_EQ(rig.steps(), 1u);
    EXPECT_EQ(velbase::undo_label(rig.editor.history), "Change");
    // The document already holds the new height, so recording the step must leave the map exactly
    // as it was.
    EXPECT_EQ(rig.map(), live);
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    EXPECT_EQ(rig.map(), before);
    velbase::redo_edit(rig.editor.history, rig.editor.doc);
    EXPECT_EQ(rig.map(), live);

    // nothing pending, or a pending copy equal to the building: no step
    commit_building_change(rig.plan, rig.editor);
    // An edit that ends where it began must not leave an empty undo step. The count stays at the 1
    // from the height change, which the redo put back, and the pending copy is dropped all the
    // same.
    rig.in().pending_building = rig.house();
    commit_building_change(rig.plan, rig.editor);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.in().pending_building, std::nullopt);
}

} // namespace
} // namespace velmark::indoor_ui
