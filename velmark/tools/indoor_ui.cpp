/*
 * Turns each frame's pointer, clicks and keys into changes of the building the plan has entered.
 * One-off changes go through edit_building, which works on a copy of the building list and pushes
 * an undo step only when the copy differs. A drag instead writes into the live document frame by
 * frame and keeps the building as it was at the press; release turns the whole drag into one undo
 * step and Escape writes the old building back. run_interior_tools needs plan.interior to be set;
 * it gathers the frame's input once and hands it to the active tool. Leaving the building destroys
 * that state, so references into it end there.
 */
#include "velmark/tools/indoor_ui.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "velbase/edit/commands.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/floorshape.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/geometry/plane.h"
#include "velbase/generate/buildings/voids.h"
#include "velbase/history/history.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/plan/plan_input.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/tools.h"

namespace velmark::indoor_ui {

using velbase::Building;

namespace {

// The pointer leads into the list itself, so it holds only until the list is resized or replaced.
// Null means that no building has this id.
Building *find_building(std::vector<Building> &list, std::uint64_t id) {
    for (Building &b : list)
        if (b.id == id)
            return &b;
    return nullptr;
}

// A list shorter than the storey count is enough: 3 stories with 2 floors gives true before any
// custom flag is read.
bool needs_custom_floors(const Building &b) {
    if (b.floors.size() < b.stories)
        return true;
    for (const velbase::FloorPlan &f : b.floors)
        if (!f.custom)
            return true;
    return false;
}

} // namespace

// The op runs at once, before this returns, so callers may capture locals by reference. With an
// unknown id it is not called at all.
void edit_building(editor::Editor &editor, const std::string &label, std::uint64_t id,
                   const std::function<void(Building &)> &op) {
    std::vector<Building> after = editor.doc.buildings;
    // The lookup is in the copy, not in the document: op must leave the live list untouched,
    // because that list is the before side of the undo step.
    Building *b = find_building(after, id);
    if (!b)
        return;
    op(*b);
    // Compared by value over the whole list, so an op that gave up early or wrote back equal
    // values leaves no empty step in the history.
    if (after == editor.doc.buildings)
        return;
    velbase::apply_and_push(
        editor.history,
        velbase::building_snapshot_command(label, editor.doc.buildings, std::move(after)),
        editor.doc);
}

// Floors are made custom before the state is set, as an undo step of its own. A building whose
// floors are all custom already is entered without touching the history.
void enter_interior(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t id) {
    std::vector<Building> &list = editor.doc.buildings;
    Building *b = find_building(list, id);
    if (!b)
        return;
    if (needs_custom_floors(*b))
        edit_building(editor, "Add interior", id, [](Building &in) {
            velbase::geom::make_floors_custom(in);
        });
    // A fresh state drops the selection, drawn points and drag of any building entered before. The
    // edit above may have replaced the list, so b is not read from here on.
    plan.interior = viewport2d::InteriorState{.building = id};
}

// Checks only that the id still exists. The storey and the selected indexes stay as they are, so
// code that uses them has to test them against the floors again.
void leave_interior_if_gone(viewport2d::PlanState &plan, const velbase::MapDoc &doc) {
    if (!plan.interior)
        return;
    for (const Building &b : doc.buildings)
        if (b.id == plan.interior->building)
            return;
    plan.interior.reset();
}

void copy_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                           std::size_t storey, const std::vector<std::size_t> &others) {
    edit_building(editor, label, id,
                  [&](Building &b) { velbase::geom::copy_floor_shape(b, storey, others); });
}

void reset_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                            std::size_t storey) {
    edit_building(editor, label, id,
                  [&](Building &b) { velbase::geom::reset_floor_shape(b, storey); });
}

// The failed storeys are handed back from inside the op, so the caller gets them even when nothing
// changed and no step was recorded. With an unknown building *r.failed keeps its old content.
void spread_stairs_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Stair> &r) {
    edit_building(editor, label, id, [&](Building &b) {
        auto failed = velbase::geom::spread_stairs(b, r.storey, r.item, r.above, r.below);
        if (r.failed)
            *r.failed = std::move(failed);
    });
}

// Reports failures by the same rule as spread_stairs_edit: written whenever the building exists,
// whether or not a step results.
void spread_column_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Column> &r) {
    edit_building(editor, label, id, [&](Building &b) {
        auto failed = velbase::geom::spread_column(b, r.storey, r.item, r.above, r.below);
        if (r.failed)
            *r.failed = std::move(failed);
    });
}

// Removes each info whose point lies inside the polygon, so several infos in one room go together.
// A room index past the polygons removes nothing.
void clear_room_info(std::vector<velbase::RoomInfo> &rooms,
                     const std::vector<velbase::Shape> &polygons, std::size_t room) {
    if (room >= polygons.size())
        return;
    std::erase_if(rooms, [&](const velbase::RoomInfo &r) {
        return velbase::inside_shape_even_odd(polygons[room], r.at);
    });
}

// The room index counts in the order of room_polygons, which is worked out again here on the copy.
// The index must come from the same floor shape and walls, or it names another room.
void clear_room_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                     std::size_t storey, std::size_t room) {
    edit_building(editor, label, id, [&](Building &b) {
        // Returning here leaves the copy equal to the document, so edit_building records nothing.
        if (storey >= b.floors.size())
            return;
        std::vector<velbase::Shape> polygons;
        // Polygons are moved over one by one in their order, which keeps `room` pointing at the
        // same room.
        for (velbase::geom::Room &r : velbase::geom::room_polygons(b, storey))
            polygons.push_back(std::move(r.polygon));
        clear_room_info(b.floors[storey].rooms, polygons, room);
    });
}

// An empty list gives nullopt rather than an empty text, so a caller can tell that there is
// nothing to report. Names are joined with commas, with none before the first.
std::optional<std::string> floor_names_text(const std::vector<std::size_t> &storeys) {
    if (storeys.empty())
        return std::nullopt;
    std::string names;
    for (std::size_t s : storeys) {
        if (!names.empty())
            names += ", ";
        names += floor_name(s);
    }
    return fmt::format("They did not fit on the {}: something is in the way.", names);
}

// [SECTION] the interior tools

namespace {

using velbase::Vec2;
using viewport2d::InteriorState;
using viewport2d::InteriorToolKind;
using viewport2d::PlanState;
namespace idrag = viewport2d::interior_drag;

constexpr int primary = viewport2d::primary_button;

// Has to name the same fields as clear_selection. A field missing here would make Escape leave the
// building while that item is still selected.
bool has_selection(const InteriorState &in) {
    return in.selected_wall || in.selected_stairs || in.selected_room || in.selected_furniture ||
           in.selected_column || in.selected_floor_opening || in.selected_opening;
}

void clear_selection(InteriorState &in) {
    in.selected_wall.reset();
    in.selected_stairs.reset();
    in.selected_room.reset();
    in.selected_furniture.reset();
    in.selected_column.reset();
    in.selected_floor_opening.reset();
    in.selected_opening.reset();
}

// The interior grid: the plan's step, never coarser than half a metre; 0 when it is off.
double interior_grid(double grid_step, bool snap) {
    // A step of 2 gives 0.5 and a step of 0.25 stays 0.25. A zero or negative step counts as off,
    // which keeps round_to from dividing by zero.
    double g = std::min(grid_step, 0.5);
    return snap && g > 0 ? g : 0;
}

// Needs g above 0. Halves round away from zero: with g 0.5, 1.25 becomes 1.5 and -1.25 becomes
// -1.5.
Vec2 round_to(Vec2 p, double g) {
    return {std::round(p.x / g) * g, std::round(p.y / g) * g};
}

// The offset from the press, corrected so that the item's starting point lands on the grid.
Vec2 grid_offset(Vec2 offset, Vec2 start, double g) {
    // With start 1.1, offset 0.7 and g 0.5 the target 1.8 rounds to 2.0, so the offset becomes
    // 0.9. Rounding the offset alone would keep an item that began off the grid off it.
    return g > 0 ? round_to(start + offset, g) - start : offset;
}

// Null when the storey has no floor entry, which callers treat as nothing to move.
velbase::FloorPlan *floor_of(Building &b, std::size_t storey) {
    return storey < b.floors.size() ? &b.floors[storey] : nullptr;
}

// The place of an outer opening among all of the storey's outer openings.
std::optional<std::size_t> outer_index(const velbase::FloorPlan &f, std::uint64_t edge,
                                       std::uint64_t nth) {
    // `seen` goes up only on openings of the wanted edge, because && skips the right side
    // otherwise. With edges 7, 4, 7, asking for edge 7 and nth 1 gives index 2.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < f.outer.size(); ++i)
        if (f.outer[i].edge == edge && seen++ == nth)
            return i;
    return std::nullopt;
}

// A reference is read in two ways. For kind 0, `wall` and `opening` are plain indexes; for other
// kinds `wall` is an edge key and `opening` counts among that edge's openings only. Null when
// either no longer exists.
velbase::Opening *opening_of(velbase::FloorPlan &f, const viewport2d::OpeningRef &ref) {
    if (ref.wall_kind == 0) {
        if (ref.wall >= f.walls.size() || ref.opening >= f.walls[ref.wall].openings.size())
            return nullptr;
        return &f.walls[ref.wall].openings[ref.opening];
    }
    std::optional<std::size_t> i = outer_index(f, ref.wall, ref.opening);
    return i ? &f.outer[*i].opening : nullptr;
}

bool move_wall_end(Building &b, const Building &before, std::size_t storey, const idrag::WallEnd &d,
                   const InteriorPointer &p) {
    velbase::FloorPlan *f = floor_of(b, storey);
    if (!f || d.wall >= f->walls.size())
        return false;
    // Snapping looks at the building as it was at the press, so the positions written in earlier
    // frames of this drag do not pull on the next one.
    indoor_hits::WallSnap snapped =
        indoor_hits::snap_wall_point(p.grid_step, p.snap, before, storey, p.at, p.scale,
                                     indoor_hits::WallEndFilter{d.wall, d.end});
    Vec2 &end = d.end == 0 ? f->walls[d.wall].a : f->walls[d.wall].b;
    // Each move function returns false when nothing changed, so the caller does not mark the
    // document as changed on a still frame.
    if (end == snapped.point)
        return false;
    end = snapped.point;
    return true;
}

bool move_wall(Building &b, std::size_t storey, const idrag::Wall &d, const InteriorPointer &p) {
    velbase::FloorPlan *f = floor_of(b, storey);
    if (!f || d.wall >= f->walls.size())
        return false;
    // Worked out from the old wall and the press, not from the last frame, so rounding does not
    // add up. Only end a lands on the grid; b takes the same offset, which keeps length and
    // direction. With ends at 1.1 and 3.3, a move of 0.7 on a 0.5 grid gives 2.0 and 4.2.
    Vec2 offset = grid_offset(p.at - d.press, d.old.a, interior_grid(p.grid_step, p.snap));
    velbase::InteriorWall &w = f->walls[d.wall];
    Vec2 a = d.old.a + offset, e = d.old.b + offset;
    if (w.a == a && w.b == e)
        return false;
    w.a = a;
    w.b = e;
    return true;
}

bool move_opening(Building &b, std::size_t storey, const idrag::Opening &d, const InteriorPointer &p) {
    velbase::FloorPlan *f = floor_of(b, storey);
    if (!f)
        return false;
    const viewport2d::OpeningRef &ref = d.opening;
    std::optional<indoor_hits::WallSpan> span;
    // The wall is found by kind and key on each frame. The opening slides along this one wall and
    // does not change over to another.
    for (const indoor_hits::WallSpan &s : indoor_hits::storey_wall_spans(b, storey))
        if (s.kind == ref.wall_kind && s.key == ref.wall)
            span = s;
    velbase::Opening *o = opening_of(*f, ref);
    if (!span || !o)
        return false;
    Vec2 d2 = span->end - span->start;
    double len2 = velbase::dot(d2, d2);
    // The pointer is projected onto the wall as a share from 0 to 1, so a pointer beyond an end
    // counts as that end. A wall of no length gives 0 instead of a division by zero.
    double t = len2 > 0 ? std::clamp(velbase::dot(p.at - span->start, d2) / len2, 0.0, 1.0) : 0.0;
    // The centre keeps half the width plus 0.05 away from both ends. A width of 0.9 on a wall of
    // length 4 may sit from 0.5 to 3.5.
    double half = o->width / 2 + 0.05;
    // The result is rounded to steps of 0.05, so 1.234 becomes 1.25. The max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow: length 0.8 with half 0.5
    // gives 0.5 for both.
    double at = std::round(std::clamp(t * span->length, half, std::max(half, span->length - half)) *
                           20) /
                20;
    if (o->at == at)
        return false;
    o->at = at;
    return true;
}

// Moves the copies of a stair or a column that `matching` finds on the building as it was; each
// goes only where `fits` accepts it, else it stays where it was this frame.
template <class Item, class Matching, class Fits, class List>
bool move_copies(Building &b, const Building &before, std::size_t storey, const Item &old,
                 std::uint64_t index, Vec2 offset, bool only_here, Matching matching, Fits fits,
                 List list) {
    // Copies are searched for on the old building, so the set stays the same during the drag even
    // after some of them have moved and others were refused.
    std::vector<std::pair<std::size_t, std::size_t>> copies;
    if (only_here)
        copies = {{storey, std::size_t(index)}};
    else
        copies = matching(before, storey, old);
    bool changed = false;
    for (const auto &copy : copies) {
        std::size_t s = copy.first, i = copy.second;
        if (s >= before.floors.size() || s >= b.floors.size())
            continue;
        // The same index is used in both lists. This holds because a drag changes items in place
        // and does not add or remove any.
        const auto &was = list(before.floors[s]);
        auto &now = list(b.floors[s]);
        if (i >= was.size() || i >= now.size())
            continue;
        // Starts from the old copy rather than the grabbed item, so each floor's copy keeps its
        // own other values and only its place shifts.
        Item moved = was[i];
        moved.at = was[i].at + offset;
        // An item already in place is skipped before fits is asked. The test runs on the live
        // building, in which copies handled earlier in this loop have already moved.
        if (now[i] == moved || !fits(b, s, moved, std::optional<std::size_t>(i)))
            continue;
        now[i] = moved;
        changed = true;
    }
    return changed;
}

bool move_furniture(Building &b, std::size_t storey, const idrag::Furniture &d,
                    const InteriorPointer &p) {
    velbase::FloorPlan *f = floor_of(b, storey);
    if (!f || d.index >= f->furniture.size())
        return false;
    // The offset is the item's centre minus the press point, so the item keeps its place under the
    // pointer and does not jump to it.
    Vec2 centre = p.at + d.offset;
    double g = interior_grid(p.grid_step, p.snap);
    // Only Shift rounds the centre to the grid, and it also switches off the last argument of the
    // wall snapping below. The two ways of aligning are not mixed.
    if (p.shift && g > 0)
        centre = round_to(centre, g);
    velbase::Furniture item =
        indoor_hits::snap_furniture_to_wall(b, storey, f->furniture[d.index], centre, !p.shift);
    // A place that does not fit leaves the item at the last one that did, so it waits there until
    // the pointer reaches free floor again.
    if (item == f->furniture[d.index] || !velbase::geom::item_fits_floor(b, storey, item))
        return false;
    f->furniture[d.index] = item;
    return true;
}

} // namespace

// Writes into the given list directly and records no undo step. The caller marks the document as
// changed when this returns true and makes the step when the drag ends.
bool drag_interior_item(std::vector<Building> &buildings, std::uint64_t id, std::size_t storey,
                        const viewport2d::InteriorDrag &drag, const InteriorPointer &p) {
    Building *b = find_building(buildings, id);
    if (!b)
        return false;
    const Building &before = drag.before;
    double g = interior_grid(p.grid_step, p.snap);
    return std::visit(
        [&](const auto &d) -> bool {
            using D = std::decay_t<decltype(d)>;
            // Furniture is the final else. A new kind of drag needs a branch of its own before it,
            // here and in interior_drag_label, or it would be handled as furniture.
            if constexpr (std::is_same_v<D, idrag::WallEnd>) {
                return move_wall_end(*b, before, storey, d, p);
            } else if constexpr (std::is_same_v<D, idrag::Wall>) {
                return move_wall(*b, storey, d, p);
            } else if constexpr (std::is_same_v<D, idrag::Opening>) {
                return move_opening(*b, storey, d, p);
            } else if constexpr (std::is_same_v<D, idrag::Stairs>) {
                // The list lambda takes its floor by auto reference, so one lambda serves both the
                // const old floors and the live ones.
                return move_copies(
                    *b, before, storey, d.old, d.index, grid_offset(p.at - d.press, d.old.at, g),
                    p.shift, velbase::geom::matching_stairs, velbase::geom::stairs_fit,
                    [](auto &f) -> auto & { return f.stairs; });
            } else if constexpr (std::is_same_v<D, idrag::Column>) {
                return move_copies(
                    *b, before, storey, d.old, d.index, grid_offset(p.at - d.press, d.old.at, g),
                    p.shift, velbase::geom::matching_columns, velbase::geom::column_fits,
                    [](auto &f) -> auto & { return f.columns; });
            } else {
                return move_furniture(*b, storey, d, p);
            }
        },
        drag.what);
}

std::string interior_drag_label(const viewport2d::InteriorDrag &drag) {
    return std::visit(
        [](const auto &d) -> std::string {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, idrag::WallEnd>)
                return "Move wall end";
            else if constexpr (std::is_same_v<D, idrag::Wall>)
                return "Move wall";
            else if constexpr (std::is_same_v<D, idrag::Opening>)
                return "Move opening";
            else if constexpr (std::is_same_v<D, idrag::Stairs>)
                return "Move stairs";
            else if constexpr (std::is_same_v<D, idrag::Column>)
                return "Move column";
            else
                return "Move furniture";
        },
        drag.what);
}

namespace {

// What one frame hands the interior tools.
struct Facts {
    // Points into the live building list. An edit may replace that list, so tools read what they
    // need from it before they make a change.
    const Building *building = nullptr;
    std::optional<Vec2> pointer; // the world pointer, itself: the hit tests use it
    // Falls back to the current pointer when the input holds no press position.
    std::optional<Vec2> press;   // where the primary button went down
    std::vector<int> clicks;     // the counts of this frame's clicks on the plan
    // Stays at its defaults while a text field has the focus.
    viewport2d::InteriorKeys keys;
    // `space` carries frame.pan. While it is set the tools take no clicks and start no drag, but a
    // running drag goes on.
    bool shift = false, space = false;
    // `drag_end` is also true whenever the button is simply up, so it means something only while a
    // drag is running.
    bool drag_start = false, drag_end = false;
    double tolerance = 0;
};

// Destroys the interior state. A reference to *plan.interior taken earlier is dead afterwards, so
// callers do this as their last step.
void leave(PlanState &plan) {
    plan.interior.reset();
}

// The Escape of the placing tools and of a drawing with no points: out of the building.
void escape_leaves(PlanState &plan, const Facts &f) {
    if (f.keys.escape)
        leave(plan);
}

void cancel_interior_drag(PlanState &plan, editor::Editor &editor) {
    InteriorState &in = *plan.interior;
    Building *b = find_building(editor.doc.buildings, in.building);
    // The drag has been writing into the live document, so the old building is put back and marked
    // as a change. If nothing moved, there is nothing to mark. No undo step is made either way.
    if (b && !(*b == in.drag->before)) {
        *b = in.drag->before;
        velbase::mark_changed(editor.history, velbase::building_parts);
    }
    in.drag.reset();
    plan.drag_revisions.reset();
}

void finish_interior_drag(PlanState &plan, editor::Editor &editor) {
    InteriorState &in = *plan.interior;
    // Taken out and cleared first, so the stored revisions do not outlive this drag even when no
    // step is pushed.
    std::optional<velbase::Revisions> began = std::exchange(plan.drag_revisions, std::nullopt);
    // The document already holds the result, so the step is only pushed, not applied as in
    // edit_building. A null command pushes nothing. The label and the old building are read from
    // the drag, which is why it is reset last.
    if (auto command = velbase::replace_building_command(interior_drag_label(*in.drag), editor.doc,
                                                         in.drag->before))
        velbase::push_undo(editor.history, std::move(command), editor.doc, began);
    in.drag.reset();
}

// Finds what lies under the press, selects it and returns the drag with its starting values.
// Nullopt leaves the selection alone and lets the caller go on to clicks and keys.
std::optional<viewport2d::InteriorDrag> start_interior_drag(InteriorState &in, const Building &b,
                                                            Vec2 at, double scale, double tolerance) {
    std::size_t s = in.storey;
    const velbase::FloorPlan *f = s < b.floors.size() ? &b.floors[s] : nullptr;
    // Copies the whole building into the drag. That copy is what Escape restores, what copies are
    // matched on and what the undo step compares with.
    auto drag = [&](auto what) { return viewport2d::InteriorDrag{b, what}; };
    // The ends of a wall can be grabbed only once it is selected, and they come before all other
    // hits, so an opening or column near the end does not take the press. The selection stays as
    // it is.
    if (in.selected_wall && f && *in.selected_wall < f->walls.size()) {
        const velbase::InteriorWall &w = f->walls[*in.selected_wall];
        if (auto end = indoor_hits::wall_end_at(w.a, w.b, at, scale))
            return drag(idrag::WallEnd{*in.selected_wall, *end});
    }
    // Openings are tested ahead of walls because they lie on them; the other way round, a press on
    // a door would drag its wall.
    if (auto o = indoor_hits::opening_at(b, s, at, tolerance)) {
        clear_selection(in);
        in.selected_opening = *o;
        return drag(idrag::Opening{*o});
    }
    if (auto c = indoor_hits::column_at(b.floors, s, at)) {
        clear_selection(in);
        in.selected_column = *c;
        return drag(idrag::Column{b.floors[s].columns[*c], *c, at});
    }
    if (auto i = indoor_hits::furniture_at(b.floors, s, at)) {
        clear_selection(in);
        in.selected_furniture = *i;
        // Stores centre minus press, which move_furniture adds to the pointer again.
        return drag(idrag::Furniture{*i, b.floors[s].furniture[*i].at - at});
    }
    if (auto st = indoor_hits::stairs_at(b, s, at)) {
        clear_selection(in);
        in.selected_stairs = *st;
        return drag(idrag::Stairs{b.floors[s].stairs[*st], *st, at});
    }
    if (auto w = indoor_hits::storey_wall_at(b, s, at, tolerance)) {
        clear_selection(in);
        in.selected_wall = *w;
        return drag(idrag::Wall{*w, b.floors[s].walls[*w], at});
    }
    return std::nullopt;
}

// A click sets every selection field at once: the first thing under the pointer, or nothing.
void select_at(InteriorState &in, const Building &b, Vec2 at, double tolerance) {
    std::size_t s = in.storey;
    // Clearing first means that at most one field is set afterwards. Floor openings and rooms come
    // last in the chain and are tested only here, since start_interior_drag has no drag for them.
    clear_selection(in);
    if (auto o = indoor_hits::opening_at(b, s, at, tolerance))
        in.selected_opening = *o;
    else if (auto c = indoor_hits::column_at(b.floors, s, at))
        in.selected_column = *c;
    else if (auto i = indoor_hits::furniture_at(b.floors, s, at))
        in.selected_furniture = *i;
    else if (auto st = indoor_hits::stairs_at(b, s, at))
        in.selected_stairs = *st;
    else if (auto w = indoor_hits::wall_at(b, s, at, tolerance))
        in.selected_wall = *w;
    else if (auto v = velbase::geom::void_at(b, s, at))
        in.selected_floor_opening = *v;
    else
        in.selected_room = indoor_hits::point_in_rooms(at, b, s);
}

// Deletes at most one item per key press. The kind comes from the selection at the start of the
// frame. A selected room has no branch, so Delete leaves it alone.
void delete_selected(PlanState &plan, editor::Editor &editor, const InteriorState &view, bool shift) {
    if (view.selected_floor_opening)
        delete_floor_opening(plan, editor, shift);
    else if (view.selected_column)
        delete_column(plan, editor, shift);
    else if (view.selected_furniture)
        delete_furniture(plan, editor);
    else if (view.selected_stairs)
        delete_stairs(plan, editor, shift);
    else if (view.selected_opening)
        delete_opening(plan, editor);
    else if (view.selected_wall)
        delete_wall(plan, editor);
}

void interior_select(PlanState &plan, editor::Editor &editor, const Facts &f,
                     const InteriorState &view) {
    InteriorState &in = *plan.interior;
    // A running drag takes the whole frame. Escape is tested before the release, so pressing it in
    // the frame of the release still cancels.
    if (view.drag) {
        if (f.keys.escape) {
            cancel_interior_drag(plan, editor);
            return;
        }
        // The move comes before the end test, so the pointer's place in the last frame is part of
        // the recorded step. Without a pointer the item stays put, but the drag can still end.
        if (f.pointer &&
            drag_interior_item(editor.doc.buildings, in.building, in.storey, *in.drag,
                               {*f.pointer, plan.scale, plan.grid_step, plan.snap, f.shift}))
            velbase::mark_changed(editor.history, velbase::building_parts);
        if (f.drag_end)
            finish_interior_drag(plan, editor);
        // Returning keeps the click that a release may bring from changing the selection.
        return;
    }
    // Hit tests use the press point: by the time a drag is recognised the pointer may already have
    // left the item.
    if (!f.space && f.drag_start && f.press) {
        if (auto d = start_interior_drag(in, *f.building, *f.press, plan.scale, f.tolerance)) {
            in.drag = std::move(d);
            // Taken before the first change of the drag, so finish_interior_drag can hand
            // push_undo the revisions from before it.
            plan.drag_revisions = editor.history.revisions;
            return;
        }
    }
    if (!f.space && f.pointer && !f.clicks.empty())
        select_at(in, *f.building, *f.pointer, f.tolerance);
    if (f.keys.del)
        delete_selected(plan, editor, view, f.shift);
    // Escape works in two stages: the first press drops the selection, the next one leaves the
    // building.
    if (f.keys.escape) {
        if (has_selection(view))
            clear_selection(in);
        else
            leave(plan);
    }
}

// The wall and area tools: clicks add points, a double-click or Enter finishes.
template <class Finish>
void interior_drawing(PlanState &plan, const Facts &f, const InteriorState &view, bool clears_message,
                      Finish finish) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer)
        for (int count : f.clicks) {
            // Tested before each click because finish receives the plan and `in` must not be used
            // once the state is gone.
            if (!plan.interior)
                return;
            if (count >= 2) {
                // A click with a count of 2 or more only finishes and adds no point of its own.
                // The distance test below drops a repeated point, which would make a wall of no
                // length.
                finish();
            } else if (plan.cursor && (in.drawn_points.empty() ||
                                       velbase::distance(in.drawn_points.back(), *plan.cursor) > 1e-6)) {
                in.drawn_points.push_back(*plan.cursor);
                if (clears_message)
                    in.message.reset();
            }
        }
    // Decided by the points at the start of the frame. With points drawn, Escape only clears them
    // and Backspace takes back the last one; leaving needs a further Escape.
    if (!view.drawn_points.empty()) {
        if (f.keys.enter)
            finish();
        else if (f.keys.escape)
            in.drawn_points.clear();
        else if (f.keys.backspace && !in.drawn_points.empty())
            in.drawn_points.pop_back();
    } else {
        escape_leaves(plan, f);
    }
}

void interior_column_row(PlanState &plan, editor::Editor &editor, const Facts &f,
                         const InteriorState &view) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && plan.cursor && !f.clicks.empty()) {
        // The first click stores the start of the row, the second one places it. The only drawn
        // point here is that start.
        if (in.drawn_points.empty()) {
            in.drawn_points = {*plan.cursor};
            in.message.reset();
        } else if (velbase::distance(*plan.cursor, in.drawn_points.front()) > 0.05) {
            // Copied before the list is cleared, since front() would not survive it. A second
            // click within 0.05 of the start does not get here, so the start stays and a
            // double-click makes no row.
            const Vec2 a = in.drawn_points.front();
            in.drawn_points.clear();
            // The start is already dropped at this point, so after a refused row the next click
            // begins a new one.
            if (auto problem = velbase::geom::column_row_problem(a, *plan.cursor, in.row_spacing))
                in.message = *problem;
            else
                place_columns(plan, editor,
                              velbase::geom::column_row_positions(in.column_template, a,
                                                                  *plan.cursor, in.row_spacing));
        }
    }
    if (f.keys.escape) {
        if (!view.drawn_points.empty())
            plan.interior->drawn_points.clear();
        else
            leave(plan);
    }
}

void interior_column(PlanState &plan, editor::Editor &editor, const Facts &f) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && plan.cursor && !f.clicks.empty()) {
        // The hit test uses the raw pointer and the new column the snapped cursor. A click on an
        // existing column selects it and changes to Select instead of placing a second one there.
        if (auto c = indoor_hits::column_at(f.building->floors, in.storey, *f.pointer)) {
            in.selected_column = *c;
            in.selected_floor_opening.reset();
            in.tool = {InteriorToolKind::Select, 0};
        } else {
            velbase::Column column = in.column_template;
            column.at = *plan.cursor;
            place_columns(plan, editor, {column});
        }
    }
    escape_leaves(plan, f);
}

void interior_stairs(PlanState &plan, editor::Editor &editor, const Facts &f) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && plan.cursor && !f.clicks.empty()) {
        if (auto st = indoor_hits::stairs_at(*f.building, in.storey, *f.pointer)) {
            clear_selection(in);
            in.selected_stairs = *st;
            in.tool = {InteriorToolKind::Select, 0};
        } else {
            velbase::Stair stair = in.stairs_template;
            stair.at = *plan.cursor;
            // The climb is checked first because it depends on the storey's height and not on the
            // place, and it alone sets a message here. A stair that does not fit is not placed.
            if (auto problem = velbase::geom::stair_climb_problem(
                    indoor_hits::storey_height_of(*f.building, in.storey))) {
                in.message = *problem;
            } else if (velbase::geom::stairs_fit(*f.building, in.storey, stair, std::nullopt)) {
                place_stairs(plan, editor, stair);
                // Asked again because place_stairs receives the whole plan. The tool then returns
                // to Select, so each choice of the tool places one stair, unlike columns and
                // furniture, whose tool stays active.
                if (plan.interior)
                    plan.interior->tool = {InteriorToolKind::Select, 0};
            }
        }
    }
    escape_leaves(plan, f);
}

void interior_furniture(PlanState &plan, editor::Editor &editor, const Facts &f) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && !f.clicks.empty()) {
        // Starts from the raw pointer, not from plan.cursor, because the item has its own wall
        // snapping. Shift turns off that call's last argument, as in move_furniture.
        velbase::Furniture item = indoor_hits::snap_furniture_to_wall(
            *f.building, in.storey, in.furniture_template, *f.pointer, !f.shift);
        if (velbase::geom::item_fits_floor(*f.building, in.storey, item))
            place_furniture(plan, editor, item);
    }
    escape_leaves(plan, f);
}

void interior_opening(PlanState &plan, editor::Editor &editor, const Facts &f) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && !f.clicks.empty()) {
        // Two things can end the click without a change: no wall within the tolerance, or no
        // opening that opening_on_wall is able to give for this place and these sizes.
        if (auto hit = indoor_hits::wall_span_at(*f.building, in.storey, *f.pointer, f.tolerance)) {
            viewport2d::OpeningTemplate sizes = opening_sizes(in);
            if (auto o = indoor_hits::opening_on_wall(*f.building, in.storey, hit->span, hit->along,
                                                      sizes.kind, sizes.width, sizes.height,
                                                      sizes.sill))
                place_opening(plan, editor, std::uint8_t(hit->span.kind), hit->span.key, *o);
        }
    }
    escape_leaves(plan, f);
}

void interior_erase(PlanState &plan, editor::Editor &editor, const Facts &f) {
    InteriorState &in = *plan.interior;
    if (!f.space && f.pointer && !f.clicks.empty()) {
        const Building &b = *f.building;
        // The id, storey and point are copied out, and one chain of tests removes at most one item
        // per frame. Several items under the pointer therefore take several clicks, with `b` read
        // only before the erase.
        std::uint64_t id = in.building;
        std::size_t s = in.storey;
        Vec2 at = *f.pointer;
        if (auto c = indoor_hits::column_at(b.floors, s, at))
            erase_column(editor, id, s, *c, f.shift);
        else if (auto i = indoor_hits::furniture_at(b.floors, s, at))
            erase_furniture(editor, id, s, *i);
        else if (auto st = indoor_hits::stairs_at(b, s, at))
            erase_stairs(editor, id, s, *st, f.shift);
        else if (auto o = indoor_hits::opening_at(b, s, at, f.tolerance))
            erase_opening(editor, id, s, *o);
        else if (auto w = indoor_hits::storey_wall_at(b, s, at, f.tolerance))
            erase_wall(editor, id, s, *w);
        else if (auto v = velbase::geom::void_at(b, s, at))
            erase_floor_opening(editor, id, s, *v, f.shift);
    }
    escape_leaves(plan, f);
}

} // namespace

// The building state's own templates come first, then the defaults. tool.data holds the opening
// kind while the opening tool is active.
viewport2d::OpeningTemplate opening_sizes(const InteriorState &in) {
    auto kind = velbase::OpeningKind(in.tool.data);
    for (const viewport2d::OpeningTemplate &t : in.opening_templates)
        if (t.kind == kind)
            return t;
    for (const viewport2d::OpeningTemplate &t : viewport2d::default_opening_templates())
        if (t.kind == kind)
            return t;
    // Reached only when neither list knows the kind, so the result may be of another kind than
    // asked for. Needs at least one default template.
    return viewport2d::default_opening_templates().front();
}

void run_interior_tools(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                        const tools::ToolFrame &frame) {
    // Dereferenced without a test: the caller has to make sure that a building is entered.
    InteriorState &in = *plan.interior;
    Facts f;
    f.building = find_building(editor.doc.buildings, in.building);
    if (!f.building) {
        leave(plan);
        return;
    }
    // A copy from the start of the frame. Tools decide by it and write to the live state, so a
    // click that alters the selection or points does not change what Escape means in the same
    // frame.
    InteriorState view = in;
    plan.shift_held = frame.mods.shift;
    f.tolerance = indoor_hits::pick_tolerance(plan.scale);
    // Without this, Backspace or Delete typed into a text field would also edit the building.
    if (!input.text_focus)
        f.keys = viewport2d::read_interior_keys(input);
    f.pointer = tools::world_pointer(input, frame);
    if (input.press_at[primary])
        f.press = viewport2d::to_world(frame.transform, {float(input.press_at[primary]->first),
                                                         float(input.press_at[primary]->second)});
    else
        f.press = f.pointer;
    f.clicks = tools::plan_clicks(input, frame);
    f.shift = frame.mods.shift;
    f.space = frame.pan;
    // A drag that starts and ends within one frame does not count as a start, since the button is
    // already up.
    f.drag_start = input.drag_started[primary] && input.buttons_down[primary];
    // The button being up is enough, so a drag also ends when the stop was not seen in its own
    // frame.
    f.drag_end = input.drag_stopped[primary] || !input.buttons_down[primary];

    // Cleared on each frame, so tools that place at the cursor do nothing while there is no
    // pointer on the plan.
    plan.cursor.reset();
    if (f.pointer) {
        indoor_hits::WallSnap c = indoor_hits::interior_cursor(plan, *f.building, *f.pointer, f.shift);
        plan.cursor = c.point;
        plan.snap_marker = viewport2d::SnapMarker{c.point, c.kind};
    }

    // Goes by the tool at the start of the frame. A tool that changes to Select takes effect on
    // the next frame.
    switch (view.tool.kind) {
    case InteriorToolKind::Select:
        interior_select(plan, editor, f, view);
        break;
    case InteriorToolKind::Wall:
        // The false keeps a message on screen while further wall points are added; the area tool
        // passes true and clears it with each new point.
        interior_drawing(plan, f, view, false, [&] { finish_walls(plan, editor); });
        break;
    case InteriorToolKind::Area:
        interior_drawing(plan, f, view, true, [&] {
            // A tool data value other than 0 means cut, 0 means add.
            finish_floor_area(plan, editor, view.tool.data != 0, f.shift);
        });
        break;
    case InteriorToolKind::ColumnRow:
        interior_column_row(plan, editor, f, view);
        break;
    case InteriorToolKind::Column:
        interior_column(plan, editor, f);
        break;
    case InteriorToolKind::Stairs:
        interior_stairs(plan, editor, f);
        break;
    case InteriorToolKind::Furniture:
        interior_furniture(plan, editor, f);
        break;
    case InteriorToolKind::Opening:
        interior_opening(plan, editor, f);
        break;
    case InteriorToolKind::Erase:
        interior_erase(plan, editor, f);
        break;
    }
}

} // namespace velmark::indoor_ui
