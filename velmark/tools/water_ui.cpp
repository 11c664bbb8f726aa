// The lake-or-river tool's draft and the water operations, each one undo step that carries the
// terrain it digs or fills.
//
// [SECTION] tool
// [SECTION] moving a point
// [SECTION] panel operations
#include "velmark/tools/water_ui.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "velbase/edit/commands.h"
#include "velbase/generate/land/water.h"
#include "velbase/history/history.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/plan/plan_input.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/tools.h"

namespace velmark::water_ui {

using velbase::TerrainChange;
using velbase::Vec2;
using velbase::Water;
using viewport2d::PlanState;

namespace {

// A lake needs three corners that are not one, a river two points.
constexpr std::size_t lake_points = 3;
// The least number of points, counted apart by distinct_points, that finish_new_water accepts for
// a river.
constexpr std::size_t river_points = 2;

std::size_t least_points(const PlanState &plan) {
    return plan.new_water_river ? river_points : lake_points;
}

// Points that lie apart by the merge distance; a draft that doubles back on its own corners
// does not make a lake of them.
std::size_t distinct_points(const std::vector<Vec2> &points) {
    // Each point is compared with all those already counted, not just with the one before it as in
    // merge_close_points. A lake draft A, B, A still has three points after that merge but counts
    // as two here, so no lake is made of it.
    std::vector<Vec2> seen;
    for (const Vec2 &p : points)
        if (std::none_of(seen.begin(), seen.end(), [&](const Vec2 &q) {
                return velbase::distance(p, q) < tools::merge_distance;
            }))
            seen.push_back(p);
    return seen.size();
}

// The pointer reaches into doc.waters and holds only until that list is changed, so callers look
// the water up after committing a pending edit. Null means the id is gone, and each caller then
// stops.
Water *water_by_id(velbase::MapDoc &doc, std::uint64_t id) {
    auto it = std::find_if(doc.waters.begin(), doc.waters.end(),
                           [&](const Water &w) { return w.id == id; });
    return it == doc.waters.end() ? nullptr : &*it;
}

// The roads that cross the water, each with its bridged version.
std::vector<velbase::RoadSwap> roads_bridged_over(const velbase::MapDoc &doc, const Water &w) {
    // The water is passed by itself, so this also works for one not yet in the document, as when
    // finish_new_water bridges a new lake.
    std::vector<velbase::RoadSwap> swaps;
    for (velbase::geom::RoadReplacement &r : velbase::geom::split_roads_over_water(doc, {w}))
        swaps.push_back({std::move(r.before), std::move(r.after)});
    return swaps;
}

} // namespace

// [SECTION] tool

void finish_new_water(PlanState &plan, editor::Editor &editor) {
    // The exchange empties the draft before any check, so the early returns below discard it too.
    // Merging comes first because both the count and the shape use the merged list.
    std::vector<Vec2> points = tools::merge_close_points(std::exchange(plan.water_draft, {}));
    if (distinct_points(points) < least_points(plan))
        return;
    Water water;
    water.depth = plan.new_water_depth;
    if (plan.new_water_river)
        water.shape = velbase::water_shape::River{std::move(points), plan.new_water_width, {}};
    else
        water.shape = velbase::water_shape::Lake{std::move(points)};
    // The level is settled from the land first, because the bed is worked out for the water as it
    // stands here.
    water = velbase::relevelled(editor.doc.terrain, std::move(water));
    std::vector<TerrainChange> bed = velbase::dig_water_bed(editor.doc.terrain, water);
    // The bed is so far only a list of changes held for the command, so when no id can be had the
    // function leaves without adding a water.
    velbase::Result<std::uint64_t> id = velbase::take_next_id(editor.doc);
    if (!id)
        return;
    water.id = *id;
    std::vector<velbase::RoadSwap> bridges;
    if (plan.bridge_new_water)
        bridges = roads_bridged_over(editor.doc, water);
    // The command takes the whole water list before and after. The new water therefore goes into a
    // copy, and the document keeps its old list until the command is applied.
    std::vector<Water> after = editor.doc.waters;
    after.push_back(water);
    auto command =
        velbase::water_snapshot_command(plan.new_water_river ? "Add river" : "Add lake",
                                        editor.doc.waters, std::move(after), std::move(bed));
    // The road swaps travel in the same command as the water and its bed, so one undo takes back
    // all three.
    command->roads = std::move(bridges);
    velbase::apply_and_push(editor.history, std::move(command), editor.doc);
    viewport2d::drop_road_picks(plan);
    plan.building.reset();
    plan.water = *id;
}

void water_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                      const tools::ToolFrame &frame, std::optional<Vec2> pointer) {
    // This is a reference to the plan's draft, so once finish_new_water has emptied it, the checks
    // further down see it empty.
    std::vector<Vec2> &draft = plan.water_draft;
    double radius = viewport2d::pick_metres(viewport2d::pick_px::vertex, frame.transform.scale);
    if (pointer) {
        tools::SnappedPoint s =
            tools::snap_plan_point(editor.doc, plan, *pointer, frame.mods, frame.transform.scale);
        plan.cursor = s.point;
        plan.snap_marker = viewport2d::SnapMarker{s.point, s.kind};
    }
    // A lake's outline closes on its first point; a river's line never does.
    auto closing = [&] {
        // A hit also moves the cursor onto the first corner. With only two corners placed, a click
        // near the first is not a closing one and adds a third point.
        if (plan.new_water_river || draft.size() < 3 || !plan.cursor ||
            velbase::distance(*plan.cursor, draft[0]) > radius)
            return false;
        plan.cursor = draft[0];
        return true;
    };
    // Called for its effect on the cursor, which already rests on the first corner while the
    // pointer hovers near it.
    closing();
    if (!frame.pan)
        for (int count : tools::plan_clicks(input, frame)) {
            // In a double click the press counted 1 adds its point and the one counted 2 finishes
            // the draft. If the first press already closed the lake, the second finds an empty
            // draft and finish_new_water returns at once.
            if (count >= 2)
                finish_new_water(plan, editor);
            else if (plan.cursor && closing())
                finish_new_water(plan, editor);
            else if (plan.cursor)
                draft.push_back(*plan.cursor);
        }
    if (draft.empty())
        return;
    viewport2d::DraftKeys keys = viewport2d::read_draft_keys(input);
    // Enter with too few points keeps the draft for more clicks; calling finish_new_water then
    // would throw it away.
    if (keys.enter && draft.size() >= least_points(plan))
        finish_new_water(plan, editor);
    else if (keys.escape)
        draft.clear();
    else if (keys.backspace)
        draft.pop_back();
}

// [SECTION] moving a point

void move_water_point(editor::Editor &editor, const Water &before, std::size_t index,
                      std::optional<velbase::Revisions> began) {
    Water *current = water_by_id(editor.doc, before.id);
    if (!current)
        return;
    Water moved = *current;
    // A lake keeps its level; a river's moved point takes its level from the land there, held
    // between its neighbours, and never from the bed it dug itself.
    auto *river = std::get_if<velbase::water_shape::River>(&moved.shape);
    // The levels are touched only when there is one for each point and the index lies inside both
    // lists.
    if (river && index < river->points.size() && river->points.size() == river->levels.size()) {
        double ground =
            velbase::height_beside_own_bed(editor.doc.terrain, before, river->points[index]);
        // The river's own level follows its first point, so it is copied again after the levels
        // change.
        river->levels = velbase::relevel_river_point(river->levels, index, ground);
        if (!river->levels.empty())
            moved.level = river->levels.front();
    }
    std::vector<TerrainChange> bed = velbase::dig_water_bed(editor.doc.terrain, moved);
    if (!(*current == moved)) {
        *current = moved;
        velbase::mark_changed(editor.history, velbase::land_parts);
    }
    // The document already holds the moved water, so the command is built from the water as it was
    // when the drag began. No command means there is nothing to record.
    auto command =
        velbase::replace_water_command("Move water point", editor.doc, before, std::move(bed));
    if (!command)
        return;
    // The bed is not in the terrain yet, so the command is applied here before push_undo records
    // it.
    command->apply(editor.doc);
    velbase::push_undo(editor.history, std::move(command), editor.doc, began);
}

// [SECTION] panel operations

void commit_water_edit(PlanState &plan, editor::Editor &editor) {
    // Clearing the pending edit as it is read makes a second call do nothing, so the panel
    // operations can all start with this one.
    std::optional<Water> before = std::exchange(plan.water_edit, std::nullopt);
    if (!before)
        return;
    // The live edit is already in the document and brings no terrain changes, so it is recorded
    // without being applied.
    if (auto command = velbase::replace_water_command("Change water", editor.doc, *before, {}))
        velbase::push_undo(editor.history, std::move(command), editor.doc);
}

void delete_water_and_fill(PlanState &plan, editor::Editor &editor, std::uint64_t id) {
    // The pending edit becomes its own undo step first, so undoing the deletion brings back the
    // water as edited.
    commit_water_edit(plan, editor);
    const Water *w = water_by_id(editor.doc, id);
    if (!w)
        return;
    std::vector<TerrainChange> fill;
    // The fill is worked out while the water is still in the list, since it needs the shape. A
    // lake is filled from its single level, a river from its levels along the line.
    if (const auto *lake = std::get_if<velbase::water_shape::Lake>(&w->shape)) {
        fill = velbase::fill_lake_bed(editor.doc.terrain, lake->points, w->level);
    } else {
        const auto &river = std::get<velbase::water_shape::River>(w->shape);
        fill = velbase::fill_river_bed(editor.doc.terrain, river.points, river.width, river.levels);
    }
    std::vector<Water> after = editor.doc.waters;
    std::erase_if(after, [&](const Water &other) { return other.id == id; });
    velbase::apply_and_push(editor.history,
                            velbase::water_snapshot_command("Delete water and fill it in",
                                                            editor.doc.waters, std::move(after),
                                                            std::move(fill)),
                            editor.doc);
    plan.water.reset();
}

// The same water list is given as before and after, so this step changes the terrain alone.
void dig_water_bed(PlanState &plan, editor::Editor &editor, std::uint64_t id) {
    commit_water_edit(plan, editor);
    const Water *w = water_by_id(editor.doc, id);
    if (!w)
        return;
    // A bed already as deep as this dig would make it records nothing.
    velbase::apply_and_push(
        editor.history,
        velbase::water_snapshot_command("Dig water bed", editor.doc.waters, editor.doc.waters,
                                        velbase::dig_water_bed(editor.doc.terrain, *w)),
        editor.doc);
}

void bridge_roads_over_water(PlanState &plan, editor::Editor &editor, std::uint64_t id) {
    commit_water_edit(plan, editor);
    const Water *w = water_by_id(editor.doc, id);
    if (!w)
        return;
    velbase::apply_and_push(editor.history,
                            velbase::bridged_roads_command("Bridge roads over water", editor.doc,
                                                           roads_bridged_over(editor.doc, *w)),
                            editor.doc);
}

} // namespace velmark::water_ui
