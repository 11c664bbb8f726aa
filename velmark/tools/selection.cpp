// Copy, paste, duplicate and delete of the plan view's selection through the history.
#include "velmark/tools/selection.h"

#include <cmath>

#include "velmark/plan/viewport2d.h"

namespace velmark::selection {

namespace {

// Added to every point by paste_with_offset, so a corner at (5, 0) is duplicated at (15, 10).
constexpr velbase::Vec2 duplicate_offset{10.0, 10.0}; // m, so the copies sit clear of the originals

using velbase::IdSet;

// The set is taken by value, so the plan's own set stays as it was. An id held by both the slot
// and the set appears once in the result.
IdSet with_primary(IdSet set, const std::optional<std::uint64_t> &primary) {
    if (primary)
        set.insert(*primary);
    return set;
}

velbase::Clipboard copy_of_selection(const PlanState &plan, const Editor &editor) {
    return velbase::copy_selection(editor.doc, plan.roads,
                                   with_primary(plan.buildings, plan.building),
                                   with_primary(plan.waters, plan.water));
}

// An empty selection still gives a clipboard object, so callers test this before they replace the
// stored clipboard or paste.
bool holds_items(const velbase::Clipboard &c) {
    return !c.polylines.empty() || !c.buildings.empty() || !c.waters.empty();
}

// With no road selected, a lone building or water moves from its set into its single slot.
void settle_lone_item(PlanState &plan) {
    // A sum of 1 means exactly one of the two sets has an item, so begin() is valid in whichever
    // branch runs. Callers empty both single slots first, because this fills one slot and never
    // clears the other.
    if (!plan.roads.empty() || plan.buildings.size() + plan.waters.size() != 1)
        return;
    if (!plan.buildings.empty()) {
        plan.building = *plan.buildings.begin();
        plan.buildings.clear();
    } else {
        plan.water = *plan.waters.begin();
        plan.waters.clear();
    }
}

// With a step of 5, 14 becomes round(2.8) * 5 = 15. The step must not be zero; the caller checks
// that.
double to_grid(double v, double step) {
    return std::round(v / step) * step;
}

} // namespace

void copy_to_clipboard(PlanState &plan, const Editor &editor) {
    velbase::Clipboard copied = copy_of_selection(plan, editor);
    if (holds_items(copied))
        plan.clipboard = std::move(copied);
}

void paste_at_cursor(PlanState &plan, Editor &editor, velbase::Vec2 point) {
    if (!plan.clipboard)
        return;
    // Copied because paste_with_offset takes the clipboard by reference while it changes the plan
    // that owns the original.
    const velbase::Clipboard copy = *plan.clipboard;
    auto bounds = velbase::clipboard_bounds(copy);
    if (!bounds)
        return;
    if (plan.snap && plan.grid_step > 0)
        point = {to_grid(point.x, plan.grid_step), to_grid(point.y, plan.grid_step)};
    // The middle of the bounds lands on the point: bounds (0, 0) to (20, 10) have their middle at
    // (10, 5), so pasting at (110, 55) moves everything by (100, 50). With snapping on, the middle
    // is on the grid, not necessarily each item.
    const velbase::Vec2 middle{(bounds->first.x + bounds->second.x) / 2,
                               (bounds->first.y + bounds->second.y) / 2};
    paste_with_offset(plan, editor, copy, {point.x - middle.x, point.y - middle.y});
}

void paste_with_offset(PlanState &plan, Editor &editor, const velbase::Clipboard &clipboard,
                       velbase::Vec2 offset) {
    auto command = velbase::paste_command(editor.doc, clipboard, offset);
    if (!command)
        return;
    // The new ids must be read before the command is moved into the history below.
    IdSet roads, buildings, waters;
    for (const auto &r : command->polylines)
        roads.insert(r.id);
    for (const auto &b : command->buildings)
        buildings.insert(b.id);
    for (const auto &w : command->waters)
        waters.insert(w.id);
    velbase::apply_and_push(editor.history, std::move(command), editor.doc);
    viewport2d::drop_road_picks(plan);
    plan.roads = std::move(roads);
    // Both slots are emptied before settle_lone_item, or an earlier building could stay selected
    // beside the pasted items.
    plan.building.reset();
    plan.water.reset();
    plan.buildings = std::move(buildings);
    plan.waters = std::move(waters);
    settle_lone_item(plan);
}

// The copies become the selection, so a second duplicate lands 20 m from the first originals on
// each axis.
void duplicate_selection(PlanState &plan, Editor &editor) {
    velbase::Clipboard copied = copy_of_selection(plan, editor);
    if (holds_items(copied))
        paste_with_offset(plan, editor, copied, duplicate_offset);
}

void delete_selection(PlanState &plan, Editor &editor) {
    velbase::apply_and_push(editor.history,
                            velbase::delete_group_command(
                                editor.doc, plan.roads, with_primary(plan.buildings, plan.building),
                                with_primary(plan.waters, plan.water)),
                            editor.doc);
    // Cleared only after the command has been built from these ids.
    plan.roads.clear();
    plan.building.reset();
    plan.water.reset();
    plan.buildings.clear();
    plan.waters.clear();
}

std::size_t selected_count(const PlanState &plan) {
    return with_primary(plan.buildings, plan.building).size() +
           with_primary(plan.waters, plan.water).size() + plan.roads.size();
}

void toggle_selection_at(PlanState &plan, const Editor &editor, velbase::Vec2 point) {
    std::optional<std::uint64_t> building = viewport2d::building_at(editor.doc, point);
    std::optional<std::uint64_t> water =
        building ? std::nullopt : viewport2d::water_at(editor.doc, point);
    if (!building && !water)
        return;
    // The slots go into the sets first, so one toggle covers every case. With building 7 in the
    // slot, a click on 7 leaves nothing selected, and a click on 9 leaves {7, 9}; a second click
    // on 9 leaves {7}, which settles back into the slot if no road is selected.
    if (plan.building)
        plan.buildings.insert(*plan.building);
    plan.building.reset();
    if (plan.water)
        plan.waters.insert(*plan.water);
    plan.water.reset();
    plan.ground.reset();
    IdSet &set = building ? plan.buildings : plan.waters;
    const std::uint64_t hit = building ? *building : *water;
    // erase returns 0 when the item was not selected, and only then is it added.
    if (!set.erase(hit))
        set.insert(hit);
    settle_lone_item(plan);
}

} // namespace velmark::selection
