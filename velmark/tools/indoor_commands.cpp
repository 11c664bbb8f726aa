// The interior's edit commands: each builds one labelled building step through `edit_building`
// and leaves its refusal or note in the interior state's message.
#include "velmark/tools/indoor_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "velbase/edit/commands.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/floorshape.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/generate/buildings/voids.h"
#include "velbase/history/history.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/tools/indoor_ui.h"

namespace velmark::indoor_ui {

using velbase::Building;
using velbase::FloorPlan;
using velbase::Vec2;
using viewport2d::InteriorState;

namespace {

// Drawn points closer than this to the one before are one point.
constexpr double kSamePoint = 0.001;

const char *const kNothingFits = "Nothing fits there: columns need to stand on the floor (or under "
                                 "the floor above), not on stairs or each other.";

const Building *find_building(const std::vector<Building> &list, std::uint64_t id) {
    for (const Building &b : list)
        if (b.id == id)
            return &b;
    return nullptr;
}

// The storey as a custom plan, ready to add to; none when the building has no such storey.
FloorPlan *custom_storey(Building &b, std::size_t storey) {
    if (storey >= std::max<std::size_t>(b.stories, b.floors.size()))
        return nullptr;
    velbase::geom::make_floors_custom(b);
    return storey < b.floors.size() ? &b.floors[storey] : nullptr;
}

FloorPlan *storey_of(Building &b, std::size_t storey) {
    return storey < b.floors.size() ? &b.floors[storey] : nullptr;
}

// The drawn points, taken out of the state, without consecutive repeats.
std::vector<Vec2> take_drawn_points(InteriorState &in) {
    std::vector<Vec2> drawn = std::exchange(in.drawn_points, {});
    std::vector<Vec2> kept;
    if (drawn.size() < 2)
        return kept;
    for (Vec2 p : drawn)
        if (kept.empty() || !(velbase::distance(p, kept.back()) < kSamePoint))
            kept.push_back(p);
    return kept;
}

void clear_item_selection(InteriorState &in) {
    in.selected_wall.reset();
    in.selected_stairs.reset();
    in.selected_furniture.reset();
    in.selected_column.reset();
    in.selected_floor_opening.reset();
    in.selected_opening.reset();
}

// The walls, stairs and furniture of the storey that no longer stand on its outline.
std::size_t items_outside(const Building &b, std::size_t storey) {
    if (storey >= b.floors.size())
        return 0;
    const velbase::geom::ShapeList outline = velbase::geom::storey_outline(b, storey);
    auto out = [&](Vec2 p) { return !velbase::geom::shapes_contain(outline, p); };
    const FloorPlan &plan = b.floors[storey];
    std::size_t count = 0;
    for (const velbase::InteriorWall &w : plan.walls)
        count += out((w.a + w.b) * 0.5);
    const double climb = indoor_hits::storey_height_of(b, storey);
    for (const velbase::Stair &s : plan.stairs) {
        bool any = false;
        for (const velbase::geom::StairStep &step : velbase::geom::lay_out_stairs(s, climb))
            any = any || std::any_of(step.corners.begin(), step.corners.end(), out);
        count += any;
    }
    for (const velbase::Furniture &item : plan.furniture) {
        velbase::geom::Contour rect = velbase::geom::item_rectangle(item);
        count += std::any_of(rect.begin(), rect.end(), out);
    }
    return count;
}

// [SECTION] Removals shared by the deletes and the erasers; a stale index removes nothing.

void remove_wall(Building &b, std::size_t storey, std::size_t index) {
    FloorPlan *plan = storey_of(b, storey);
    if (plan && index < plan->walls.size())
        plan->walls.erase(plan->walls.begin() + std::ptrdiff_t(index));
}

void remove_opening(Building &b, std::size_t storey, const viewport2d::OpeningRef &ref) {
    FloorPlan *plan = storey_of(b, storey);
    if (!plan)
        return;
    if (ref.wall_kind == 0) {
        if (ref.wall >= plan->walls.size())
            return;
        std::vector<velbase::Opening> &openings = plan->walls[ref.wall].openings;
        if (ref.opening < openings.size())
            openings.erase(openings.begin() + std::ptrdiff_t(ref.opening));
        return;
    }
    // the place among the openings of that edge, counted in list order
    std::uint64_t seen = 0;
    for (auto it = plan->outer.begin(); it != plan->outer.end(); ++it) {
        if (it->edge != ref.wall)
            continue;
        if (seen++ == ref.opening) {
            plan->outer.erase(it);
            return;
        }
    }
}

void remove_furniture(Building &b, std::size_t storey, std::size_t index) {
    FloorPlan *plan = storey_of(b, storey);
    if (plan && index < plan->furniture.size())
        plan->furniture.erase(plan->furniture.begin() + std::ptrdiff_t(index));
}

void remove_stairs(Building &b, std::size_t storey, std::size_t index, bool copies) {
    FloorPlan *plan = storey_of(b, storey);
    if (!plan || index >= plan->stairs.size())
        return;
    if (copies)
        velbase::geom::remove_stair_copies(b, storey, velbase::Stair(plan->stairs[index]));
    else
        plan->stairs.erase(plan->stairs.begin() + std::ptrdiff_t(index));
}

void remove_column(Building &b, std::size_t storey, std::size_t index, bool copies) {
    FloorPlan *plan = storey_of(b, storey);
    if (!plan || index >= plan->columns.size())
        return;
    if (copies)
        velbase::geom::remove_column_copies(b, storey, velbase::Column(plan->columns[index]));
    else
        plan->columns.erase(plan->columns.begin() + std::ptrdiff_t(index));
}

void remove_floor_opening(Building &b, std::size_t storey, std::size_t index, bool copies) {
    FloorPlan *plan = storey_of(b, storey);
    if (!plan || index >= plan->voids.size())
        return;
    if (copies)
        velbase::geom::remove_void(b, storey, index);
    else
        plan->voids.erase(plan->voids.begin() + std::ptrdiff_t(index));
}

} // namespace

// [SECTION] Drawn walls and areas

void finish_walls(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    std::vector<Vec2> points = take_drawn_points(in);
    if (points.size() < 2)
        return;
    edit_building(editor, "Add walls", in.building, [&](Building &b) {
        if (in.storey >= std::max<std::size_t>(b.stories, b.floors.size()))
            return;
        velbase::geom::ensure_floor_plans(b);
        FloorPlan &f = b.floors[in.storey];
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            f.walls.push_back({points[i], points[i + 1], {}});
    });
}

void finish_floor_area(viewport2d::PlanState &plan, editor::Editor &editor, bool cut, bool shift) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    std::vector<Vec2> points = take_drawn_points(in);
    const Building *here = find_building(editor.doc.buildings, in.building);
    if (points.size() < 3 || !here)
        return;
    const std::size_t storey = in.storey;
    std::optional<std::string> refusal;
    if (cut && storey > 0 && velbase::geom::area_inside_floor(*here, storey, points)) {
        edit_building(editor, "Cut opening in floor", in.building, [&](Building &b) {
            if (shift) {
                refusal = velbase::geom::cut_floor_opening(b, storey, points);
                return;
            }
            auto r = velbase::geom::cut_floor_opening_shared(b, storey, points);
            if (!r)
                refusal = r.error();
        });
        in.message = refusal;
        return;
    }
    edit_building(editor, cut ? "Cut area from floor" : "Add area to floor", in.building,
                  [&](Building &b) {
                      if (shift) {
                          refusal = velbase::geom::change_floor_area(b, storey, cut, points);
                          return;
                      }
                      auto r = velbase::geom::change_floor_area_shared(b, storey, cut, points);
                      if (!r)
                          refusal = r.error();
                  });
    in.message = refusal;
    if (refusal)
        return;
    // the items are left where they stand: the note says how many the new shape left out
    const Building *after = find_building(editor.doc.buildings, in.building);
    std::size_t outside = after ? items_outside(*after, storey) : 0;
    if (outside != 0)
        in.message = fmt::format("{} wall, stair or furniture piece{} now outside this floor.",
                                 outside, outside == 1 ? " is" : "s are");
}

// [SECTION] Placing

void place_stairs(viewport2d::PlanState &plan, editor::Editor &editor,
                  const velbase::Stair &stair) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    std::optional<std::size_t> index;
    std::vector<std::size_t> failed;
    edit_building(editor, "Add stairs", in.building, [&](Building &b) {
        FloorPlan *f = custom_storey(b, in.storey);
        if (!f)
            return;
        index = f->stairs.size();
        f->stairs.push_back(stair);
        failed = velbase::geom::spread_stairs(b, in.storey, stair, in.stairs_span.above,
                                              in.stairs_span.below);
    });
    if (!index)
        return;
    in.message = floor_names_text(failed);
    clear_item_selection(in);
    in.selected_stairs = *index;
}

void place_columns(viewport2d::PlanState &plan, editor::Editor &editor,
                   const std::vector<velbase::Column> &columns) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    bool storey_found = false;
    std::size_t placed = 0;
    std::optional<std::size_t> last_index;
    std::vector<std::size_t> failed;
    edit_building(editor, columns.size() < 2 ? "Add column" : "Add row of columns", in.building,
                  [&](Building &b) {
                      if (!custom_storey(b, in.storey))
                          return;
                      storey_found = true;
                      // each column placed counts for the ones after it
                      for (const velbase::Column &c : columns) {
                          if (!velbase::geom::column_fits(b, in.storey, c, std::nullopt))
                              continue;
                          std::vector<velbase::Column> &here = b.floors[in.storey].columns;
                          last_index = here.size();
                          here.push_back(c);
                          ++placed;
                          for (std::size_t s : velbase::geom::spread_column(
                                   b, in.storey, c, in.column_span.above, in.column_span.below))
                              failed.push_back(s);
                      }
                  });
    if (!storey_found)
        return;
    std::sort(failed.begin(), failed.end());
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    if (!failed.empty())
        in.message = floor_names_text(failed);
    else if (placed == 0)
        in.message = kNothingFits;
    else
        in.message.reset();
    clear_item_selection(in);
    in.selected_room.reset();
    if (columns.size() == 1 && placed == 1)
        in.selected_column = last_index;
}

void place_opening(viewport2d::PlanState &plan, editor::Editor &editor, std::uint8_t wall_kind,
                   std::uint64_t key, const velbase::Opening &opening) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    std::optional<std::uint64_t> position;
    edit_building(editor, "Add opening", in.building, [&](Building &b) {
        FloorPlan *f = custom_storey(b, in.storey);
        if (!f)
            return;
        if (wall_kind == 1) {
            position = std::uint64_t(
                std::count_if(f->outer.begin(), f->outer.end(),
                              [&](const velbase::OuterOpening &o) { return o.edge == key; }));
            f->outer.push_back({key, opening});
        } else if (key < f->walls.size()) {
            position = f->walls[key].openings.size();
            f->walls[key].openings.push_back(opening);
        }
    });
    if (!position)
        return;
    in.selected_opening = viewport2d::OpeningRef{wall_kind, key, *position};
    in.selected_wall.reset();
}

void place_furniture(viewport2d::PlanState &plan, editor::Editor &editor,
                     const velbase::Furniture &item) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    std::optional<std::size_t> index;
    edit_building(editor, "Add furniture", in.building, [&](Building &b) {
        FloorPlan *f = custom_storey(b, in.storey);
        if (!f)
            return;
        index = f->furniture.size();
        f->furniture.push_back(item);
    });
    if (!index)
        return;
    clear_item_selection(in);
    in.selected_furniture = *index;
}

// [SECTION] Deletes of the selection

void delete_wall(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto index = std::exchange(in.selected_wall, std::nullopt))
        edit_building(editor, "Delete wall", in.building,
                      [&](Building &b) { remove_wall(b, in.storey, *index); });
}

void delete_opening(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto ref = std::exchange(in.selected_opening, std::nullopt))
        edit_building(editor, "Delete opening", in.building,
                      [&](Building &b) { remove_opening(b, in.storey, *ref); });
}

void delete_furniture(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto index = std::exchange(in.selected_furniture, std::nullopt))
        edit_building(editor, "Delete furniture", in.building,
                      [&](Building &b) { remove_furniture(b, in.storey, *index); });
}

void delete_stairs(viewport2d::PlanState &plan, editor::Editor &editor, bool shift) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto index = std::exchange(in.selected_stairs, std::nullopt))
        edit_building(editor, "Delete stairs", in.building,
                      [&](Building &b) { remove_stairs(b, in.storey, *index, !shift); });
}

void delete_column(viewport2d::PlanState &plan, editor::Editor &editor, bool shift) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto index = std::exchange(in.selected_column, std::nullopt))
        edit_building(editor, "Delete column", in.building,
                      [&](Building &b) { remove_column(b, in.storey, *index, !shift); });
}

void delete_floor_opening(viewport2d::PlanState &plan, editor::Editor &editor, bool shift) {
    if (!plan.interior)
        return;
    InteriorState &in = *plan.interior;
    if (auto index = std::exchange(in.selected_floor_opening, std::nullopt))
        edit_building(editor, "Delete opening in floor", in.building,
                      [&](Building &b) { remove_floor_opening(b, in.storey, *index, !shift); });
}

// [SECTION] Erases of the item under the pointer

void erase_column(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                  std::size_t index, bool shift) {
    edit_building(editor, "Erase column", building,
                  [&](Building &b) { remove_column(b, storey, index, !shift); });
}

void erase_stairs(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                  std::size_t index, bool shift) {
    edit_building(editor, "Erase stairs", building,
                  [&](Building &b) { remove_stairs(b, storey, index, !shift); });
}

void erase_floor_opening(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                         std::size_t index, bool shift) {
    edit_building(editor, "Erase opening in floor", building,
                  [&](Building &b) { remove_floor_opening(b, storey, index, !shift); });
}

void erase_furniture(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                     std::size_t index) {
    edit_building(editor, "Erase furniture", building,
                  [&](Building &b) { remove_furniture(b, storey, index); });
}

void erase_wall(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                std::size_t index) {
    edit_building(editor, "Erase wall", building,
                  [&](Building &b) { remove_wall(b, storey, index); });
}

void erase_opening(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                   const viewport2d::OpeningRef &opening) {
    edit_building(editor, "Erase opening", building,
                  [&](Building &b) { remove_opening(b, storey, opening); });
}

// [SECTION] The floor panel's live edit

void commit_building_change(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.interior || !plan.interior->pending_building)
        return;
    Building before = *std::exchange(plan.interior->pending_building, std::nullopt);
    // the change is in the document already: record it without applying it again
    velbase::push_undo(editor.history,
                       velbase::replace_building_command("Change", editor.doc, before), editor.doc);
}

} // namespace velmark::indoor_ui
