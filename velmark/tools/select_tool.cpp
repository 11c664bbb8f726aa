// The select tool.
//
// [SECTION] lookups
// [SECTION] snapshots and boxes
// [SECTION] drags
// [SECTION] keys
// [SECTION] press
// [SECTION] click
// [SECTION] cross-section pick and delete
// [SECTION] the frame
#include "velmark/tools/select_tool.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <utility>
#include <variant>

#include "velbase/document/validate.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/geometry/mod.h"
#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"
#include "velmark/drawing/plan_grounds.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/plan/plan_input.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/ground_ui.h"
#include "velmark/tools/indoor_ui.h"
#include "velmark/tools/selection.h"
#include "velmark/tools/tools.h"
#include "velmark/tools/water_ui.h"
#include "velmark/view3d/rebuild.h"

namespace velmark::tools {

using velbase::Vec2;
using viewport2d::PlanState;
using viewport2d::SavedShapes;
namespace drag = viewport2d::plan_drag;

// [SECTION] lookups

namespace {

// Pick reaches are set in screen pixels while the document is in metres; converting at the view's
// scale keeps the reach the same on screen at different zooms.
double px(double pixels, double scale) {
    return viewport2d::pick_metres(pixels, scale);
}

// Serves const and mutable lists alike through the deduced return type. The result points into the
// list, so it must not be kept across anything that adds or removes items; it is null when the id
// is not there.
template <class List> auto by_id(List &list, std::uint64_t id) -> decltype(&list[0]) {
    for (auto &item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

// Each kind of water shape has its own points list, and this gives whichever the water holds by
// reference, so that drags can write through it.
std::vector<Vec2> &water_points(velbase::Water &w) {
    return std::visit([](auto &s) -> std::vector<Vec2> & { return s.points; }, w.shape);
}
const std::vector<Vec2> &water_points(const velbase::Water &w) {
    return std::visit([](const auto &s) -> const std::vector<Vec2> & { return s.points; }, w.shape);
}

// The modulo closes a ring: on a closed road of 4 points, segment 3 runs from point 3 to point 0.
// The road must have at least one point.
Vec2 segment_end(const velbase::Polyline &r, std::size_t segment) {
    return r.points[(segment + 1) % r.points.size()];
}

std::vector<viewport2d::RoadHit> roads_under(const PlanState &plan, const velbase::MapDoc &doc,
                                             Vec2 p, double scale) {
    return viewport2d::roads_at_point(doc, p, px(viewport2d::pick_px::road, scale),
                                      viewport2d::layer_filter(plan.layers));
}

struct VertexHit {
    std::uint64_t road = 0;
    std::size_t index = 0;
};

// Roads from the last to the first, points in order; a strictly nearer vertex wins.
std::optional<VertexHit> selected_vertex_near(const PlanState &plan, const velbase::MapDoc &doc,
                                              Vec2 p, double scale) {
    std::optional<VertexHit> best;
    double best_d = px(viewport2d::pick_px::vertex, scale);
    for (auto r = doc.polylines.rbegin(); r != doc.polylines.rend(); ++r) {
        if (!plan.roads.contains(r->id))
            continue;
        for (std::size_t i = 0; i < r->points.size(); ++i) {
            double d = velbase::distance(r->points[i], p);
            // The first candidate may lie at exactly the pick reach; later ones must be strictly
            // nearer. Where two selected roads share a point, the one later in the document
            // therefore keeps it.
            if (d < best_d || (!best && d <= best_d)) {
                best = VertexHit{r->id, i};
                best_d = d;
            }
        }
    }
    return best;
}

const intersections::JunctionPoint *junction_near(const SelectInputs &select, Vec2 p,
                                                  double scale) {
    if (!select.junctions)
        return nullptr;
    auto at = viewport2d::nearest_crossing(*select.junctions, p,
                                           px(viewport2d::pick_px::junction, scale));
    if (!at)
        return nullptr;
    // nearest_crossing gives a position, and the junction's roads are needed too, so the entry
    // with exactly that position is looked up. The pointer goes into the caller's list and lives
    // as long as that does.
    for (const intersections::JunctionPoint &j : *select.junctions)
        if (j.point == *at)
            return &j;
    return nullptr;
}

// Returns a reference, so the list used when there is no rebuild has to outlive the call; a static
// empty one does. The two functions below work the same way.
const velbase::geom::ShapeList &regions_of(const SelectInputs &select) {
    static const velbase::geom::ShapeList none;
    return select.rebuild ? select.rebuild->regions : none;
}
const std::vector<velbase::geom::GroundSurface> &pieces_of(const SelectInputs &select) {
    static const std::vector<velbase::geom::GroundSurface> none;
    return select.rebuild ? select.rebuild->ground_pieces : none;
}
const std::vector<velbase::geom::PlacedProp> &props_of(const SelectInputs &select) {
    static const std::vector<velbase::geom::PlacedProp> none;
    return select.rebuild ? select.rebuild->props : none;
}

std::optional<Vec2> marker_near(const PlanState &plan, const velbase::MapDoc &doc,
                                const SelectInputs &select, const ToolFrame &frame, Vec2 p) {
    (void)plan;
    return viewport2d::ground_marker_at(doc, regions_of(select), pieces_of(select), frame.transform,
                                        p);
}

// An outline that clean_polygon cannot make usable has no inside, so such a building is not hit
// here.
bool inside_building(const velbase::Building &b, Vec2 p) {
    auto outline = velbase::geom::clean_polygon(b.points);
    return outline && velbase::inside_even_odd(*outline, p);
}

// Near enough to a selected road to grab it: the pick radius plus the half width and the
// thickest edge item of the segment's cross-section.
bool on_selected_road(const PlanState &plan, const velbase::MapDoc &doc, Vec2 p, double scale) {
    // The reach is worked out per segment, as segments can differ in profile. Strips totalling 7 m
    // with a thickest edge item of 0.3 m give 3.8 m from the centre line plus the pick radius, on
    // both sides alike.
    for (const velbase::Polyline &r : doc.polylines) {
        if (!plan.roads.contains(r.id))
            continue;
        for (std::size_t s = 0; s < velbase::segment_count(r); ++s) {
            const velbase::Profile &profile = velbase::effective_profile(r, s);
            double edge = 0;
            for (const velbase::EdgeItem &e : profile.edges)
                edge = std::max(edge, e.thickness);
            double reach = px(viewport2d::pick_px::road, scale) +
                           velbase::strips_width(profile.strips) / 2 + edge;
            if (velbase::project_onto_segment(p, r.points[s], segment_end(r, s)).dist <= reach)
                return true;
        }
    }
    return false;
}

// Decides whether a press grabs the whole mixed selection. The single picks count along with the
// sets, matching start_drag, which adds them to the copies it moves.
bool hits_selection(const PlanState &plan, const velbase::MapDoc &doc, Vec2 p, double scale) {
    if (on_selected_road(plan, doc, p, scale))
        return true;
    for (const velbase::Building &b : doc.buildings)
        if ((plan.buildings.contains(b.id) || plan.building == b.id) && inside_building(b, p))
            return true;
    auto water = viewport2d::water_at(doc, p);
    return water && (plan.waters.contains(*water) || plan.water == *water);
}

// A vertex, a segment and a cross-section pick each name a part of a road, so they go together
// when the road selection is dropped.
void clear_picks_inside_roads(PlanState &plan) {
    plan.vertex.reset();
    plan.segment.reset();
    plan.cross_section_pick.reset();
}

} // namespace

// [SECTION] snapshots and boxes

SavedShapes clone_selected_roads(const velbase::MapDoc &doc, const std::set<std::uint64_t> &ids) {
    // The result follows document order, not id order. Its first road supplies the reference point
    // for grid snapping, so that point belongs to the first selected road in the document.
    SavedShapes out;
    for (const velbase::Polyline &r : doc.polylines)
        if (ids.contains(r.id))
            out.emplace_back(r.id, r.points);
    return out;
}

SavedShapes clone_selected_buildings(const velbase::MapDoc &doc,
                                     const std::set<std::uint64_t> &ids) {
    SavedShapes out;
    for (const velbase::Building &b : doc.buildings)
        if (ids.contains(b.id))
            out.emplace_back(b.id, b.points);
    return out;
}

// Copies whole waters rather than bare points, since the points live inside one of several shape
// kinds and put_back_water restores the item as a whole.
std::vector<velbase::Water> clone_selected_waters(const velbase::MapDoc &doc,
                                                  const std::set<std::uint64_t> &ids) {
    std::vector<velbase::Water> out;
    for (const velbase::Water &w : doc.waters)
        if (ids.contains(w.id))
            out.push_back(w);
    return out;
}

namespace {

// The bounds are inclusive, so a point exactly on the edge of the box counts as inside.
bool in_box(Vec2 p, Vec2 min, Vec2 max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

bool any_in_box(const std::vector<Vec2> &points, Vec2 min, Vec2 max) {
    return std::any_of(points.begin(), points.end(),
                       [&](const Vec2 &p) { return in_box(p, min, max); });
}

} // namespace

// One corner inside the box is enough. The test looks at corners alone, so a box drawn wholly
// inside a large footprint does not select it.
std::vector<std::uint64_t> box_select_buildings(const velbase::MapDoc &doc, Vec2 min, Vec2 max) {
    std::vector<std::uint64_t> out;
    for (const velbase::Building &b : doc.buildings)
        if (any_in_box(b.points, min, max))
            out.push_back(b.id);
    return out;
}

std::vector<std::uint64_t> box_select_waters(const velbase::MapDoc &doc, Vec2 min, Vec2 max) {
    std::vector<std::uint64_t> out;
    for (const velbase::Water &w : doc.waters)
        if (any_in_box(water_points(w), min, max))
            out.push_back(w.id);
    return out;
}

// [SECTION] drags

namespace {

// The common offset of a moving drag: pointer - press, or, with grid snapping, the offset that
// puts the reference point on the grid.
Vec2 drag_offset(const PlanState &plan, Modifiers mods, Vec2 pointer, Vec2 press,
                 std::optional<Vec2> reference) {
    Vec2 offset = pointer - press;
    // The reference point lands on the grid and the rest follow by the same offset, so the shapes
    // keep their places relative to each other. With a step of 1, a reference at x 3.2 and a
    // pointer moved by 1.5, the point would reach 4.7, is rounded to 5, and the offset becomes
    // 1.8. The test of the step guards the division.
    if (reference && snapping_applies(plan, mods) && plan.grid_step > 0) {
        Vec2 moved = *reference + offset;
        Vec2 on_grid{std::round(moved.x / plan.grid_step) * plan.grid_step,
                     std::round(moved.y / plan.grid_step) * plan.grid_step};
        offset = on_grid - *reference;
    }
    return offset;
}

std::vector<Vec2> shifted(const std::vector<Vec2> &points, Vec2 offset) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (const Vec2 &p : points)
        out.push_back(p + offset);
    return out;
}

// Writes each saved road's points plus the offset (or as saved, for a zero offset on undo).
bool write_roads(velbase::MapDoc &doc, const SavedShapes &saved, Vec2 offset) {
    // Starts from the saved points, not the current ones, because the offset is measured from the
    // press; adding it to the current points would pile it up frame after frame. Ids no longer in
    // the document are skipped. The result says that a road was written, not that it moved.
    bool any = false;
    for (const auto &[id, points] : saved)
        if (velbase::Polyline *r = by_id(doc.polylines, id)) {
            r->points = shifted(points, offset);
            any = true;
        }
    return any;
}

// Writes the outline and leaves the rest of the building as it is now.
bool write_footprints(velbase::MapDoc &doc, const SavedShapes &saved, Vec2 offset) {
    bool any = false;
    for (const auto &[id, points] : saved)
        if (velbase::Building *b = by_id(doc.buildings, id)) {
            b->points = shifted(points, offset);
            any = true;
        }
    return any;
}

bool write_waters(velbase::MapDoc &doc, const std::vector<velbase::Water> &saved, Vec2 offset) {
    bool any = false;
    for (const velbase::Water &w : saved)
        if (velbase::Water *now = by_id(doc.waters, w.id)) {
            *now = w;
            // The whole saved water is written first, then its points are replaced, so the shape
            // kind matches the snapshot and the offset counts from the saved position.
            water_points(*now) = shifted(water_points(w), offset);
            any = true;
        }
    return any;
}

// Restores the building as a whole and tells the caller whether there was one to restore, so that
// a change is marked only when something was written.
bool put_back_building(velbase::MapDoc &doc, const velbase::Building &before) {
    velbase::Building *b = by_id(doc.buildings, before.id);
    if (!b)
        return false;
    *b = before;
    return true;
}

// The load check's text for an item that a drag left where no map can hold it, or nothing.
std::optional<std::string> drag_refusal(const velbase::MapDoc &doc,
                                        const viewport2d::PlanDrag &taken) {
    auto building = [&](std::uint64_t id) -> std::optional<std::string> {
        const velbase::Building *b = by_id(doc.buildings, id);
        return b ? velbase::building_refusal(*b) : std::nullopt;
    };
    // Covers building, corner and selection drags. For vertex and road drags finish_drag notices a
    // null command instead, and for the other kinds nothing is refused here.
    if (const auto *d = std::get_if<drag::Building>(&taken))
        return building(d->before.id);
    if (const auto *d = std::get_if<drag::Corner>(&taken))
        return building(d->before.id);
    // Roads, buildings and waters are checked in that order and the first problem found is the
    // text shown; one bad item refuses the whole move.
    const auto *d = std::get_if<drag::Selection>(&taken);
    if (!d)
        return std::nullopt;
    const velbase::MaterialIndex materials(doc); // made once for the many roads of a selection
    for (const auto &saved : d->roads)
        if (const velbase::Polyline *r = by_id(doc.polylines, saved.first))
            if (auto phrase = velbase::road_problem(*r, materials))
                return fmt::format("road #{} has {}", r->id, *phrase);
    for (const auto &saved : d->buildings)
        if (auto text = building(saved.first))
            return text;
    for (const velbase::Water &saved : d->waters)
        if (const velbase::Water *w = by_id(doc.waters, saved.id))
            if (auto text = velbase::water_refusal(*w))
                return text;
    return std::nullopt;
}

bool put_back_water(velbase::MapDoc &doc, const velbase::Water &before) {
    velbase::Water *w = by_id(doc.waters, before.id);
    if (!w)
        return false;
    *w = before;
    return true;
}

Vec2 snapped_drag_point(const PlanState &plan, const velbase::MapDoc &doc, Vec2 pointer,
                        Modifiers mods, double scale, const velbase::SnapFilter &skip_vertex,
                        const velbase::SnapFilter &skip_segment) {
    // With snapping off, the pointer's own position is the answer and the filters play no part.
    if (!snapping_applies(plan, mods))
        return pointer;
    velbase::SnapResult s =
        velbase::snap_point(doc, pointer.x, pointer.y, px(viewport2d::pick_px::vertex, scale),
                            plan.grid_step, skip_vertex, skip_segment);
    return {s.x, s.y};
}

// Runs in each frame of a drag and writes straight into the document without an undo step;
// finish_drag records the result and cancel_drag undoes it, both from the copy the drag holds. The
// Idle and Cancelled states match no branch, so nothing moves.
void update_drag(PlanState &plan, editor::Editor &editor, const ToolFrame &frame, Vec2 pointer,
                 std::pair<float, float> screen) {
    velbase::MapDoc &doc = editor.doc;
    const double scale = frame.transform.scale;
    auto mark = [&](velbase::DocParts parts) { velbase::mark_changed(editor.history, parts); };
    std::visit(
        [&](auto &d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, drag::Vertex>) {
                velbase::Polyline *r = by_id(doc.polylines, d.road);
                if (!r || d.index >= r->points.size())
                    return;
                // The dragged vertex and its segments are left out of the snap search; otherwise
                // the point would find itself nearby and stick to where it is.
                viewport2d::RoadIndex dragged{d.road, d.index};
                Vec2 p = pointer;
                std::uint8_t kind = snap_kind::free;
                if (snapping_applies(plan, frame.mods)) {
                    velbase::SnapResult s = velbase::snap_point(
                        doc, pointer.x, pointer.y, px(viewport2d::pick_px::vertex, scale),
                        plan.grid_step, viewport2d::skip_dragged_vertex(dragged),
                        viewport2d::skip_dragged_segments(dragged));
                    p = {s.x, s.y};
                    kind = static_cast<std::uint8_t>(s.kind);
                }
                r = by_id(doc.polylines, d.road);
                // Marks the roads changed only when the point really moved, so holding the pointer
                // still does not report a change in each frame.
                if (r->points[d.index] != p) {
                    r->points[d.index] = p;
                    mark(velbase::road_parts);
                }
                // Set also when the point did not move, so the marker stays visible while the drag
                // rests; with snapping off it has the free kind.
                plan.snap_marker = viewport2d::SnapMarker{p, kind};
            } else if constexpr (std::is_same_v<D, drag::Corner>) {
                Vec2 p =
                    snapped_drag_point(plan, doc, pointer, frame.mods, scale, nullptr, nullptr);
                velbase::Building *b = by_id(doc.buildings, d.before.id);
                if (b && d.index < b->points.size() && b->points[d.index] != p) {
                    b->points[d.index] = p;
                    mark(velbase::building_parts);
                }
            } else if constexpr (std::is_same_v<D, drag::WaterPoint>) {
                Vec2 p =
                    snapped_drag_point(plan, doc, pointer, frame.mods, scale, nullptr, nullptr);
                velbase::Water *w = by_id(doc.waters, d.before.id);
                if (w && d.index < water_points(*w).size() && water_points(*w)[d.index] != p) {
                    water_points(*w)[d.index] = p;
                    mark(velbase::land_parts);
                }
            } else if constexpr (std::is_same_v<D, drag::Roads>) {
                std::optional<Vec2> ref;
                // The first point of the first road steers the grid snapping for all dragged
                // roads; without one, the plain pointer offset is used.
                if (!d.roads.empty() && !d.roads.front().second.empty())
                    ref = d.roads.front().second.front();
                if (write_roads(doc, d.roads, drag_offset(plan, frame.mods, pointer, d.press, ref)))
                    mark(velbase::road_parts);
            } else if constexpr (std::is_same_v<D, drag::Selection>) {
                // The reference comes from the roads if there are some, else the buildings, else
                // the waters, so that one offset serves the three kinds.
                std::optional<Vec2> ref;
                if (!d.roads.empty()) {
                    if (!d.roads.front().second.empty())
                        ref = d.roads.front().second.front();
                } else if (!d.buildings.empty()) {
                    if (!d.buildings.front().second.empty())
                        ref = d.buildings.front().second.front();
                } else if (!d.waters.empty() && !water_points(d.waters.front()).empty()) {
                    ref = water_points(d.waters.front()).front();
                }
                Vec2 offset = drag_offset(plan, frame.mods, pointer, d.press, ref);
                // The parts are collected and marked once, after the three lists have been
                // written.
                velbase::DocParts parts{};
                if (write_roads(doc, d.roads, offset))
                    parts = parts | velbase::road_parts;
                if (write_footprints(doc, d.buildings, offset))
                    parts = parts | velbase::building_parts;
                if (write_waters(doc, d.waters, offset))
                    parts = parts | velbase::land_parts;
                mark(parts);
            } else if constexpr (std::is_same_v<D, drag::Building>) {
                std::optional<Vec2> ref;
                if (!d.before.points.empty())
                    ref = d.before.points.front();
                Vec2 offset = drag_offset(plan, frame.mods, pointer, d.press, ref);
                if (write_footprints(doc, {{d.before.id, d.before.points}}, offset))
                    mark(velbase::building_parts);
            } else if constexpr (std::is_same_v<D, drag::BoxSelect>) {
                // The press corner stays fixed and the pointer may be on either side of it, so the
                // minimum and maximum are sorted out here, in screen coordinates.
                plan.box_rect = viewport2d::ScreenRect{
                    std::min(d.x, screen.first), std::min(d.y, screen.second),
                    std::max(d.x, screen.first), std::max(d.y, screen.second)};
            }
        },
        plan.drag);
}

// A box selection counts as moving too, though it changes no item, so that Escape ends it as it
// ends the others.
bool moving_drag(const viewport2d::PlanDrag &d) {
    return !std::holds_alternative<drag::Idle>(d) && !std::holds_alternative<drag::Cancelled>(d);
}

void finish_box(PlanState &plan, const velbase::MapDoc &doc, const viewport2d::PlanTransform &view,
                const drag::BoxSelect &box, paint::Pt pointer) {
    // The box began as a screen position and is turned into metres with the view at release. The
    // corners are sorted again afterwards, as the dragging direction and the view decide which one
    // is smaller.
    Vec2 a = viewport2d::to_world(view, {box.x, box.y});
    Vec2 b = viewport2d::to_world(view, pointer);
    Vec2 min{std::min(a.x, b.x), std::min(a.y, b.y)};
    Vec2 max{std::max(a.x, b.x), std::max(a.y, b.y)};
    // Adds to what is selected: start_drag has already emptied the selection unless Shift was
    // held.
    for (std::uint64_t id : viewport2d::box_select_roads(doc, min, max))
        plan.roads.insert(id);
    std::vector<std::uint64_t> buildings = box_select_buildings(doc, min, max);
    std::vector<std::uint64_t> waters = box_select_waters(doc, min, max);
    // A box that caught roads alone leaves a picked building, water or ground as it is.
    if (buildings.empty() && waters.empty())
        return;
    // A single pick joins its set before the new items do, so that extending a selection with
    // Shift keeps it. The loose pick is emptied, or it would stand beside a selection of several.
    if (plan.building)
        plan.buildings.insert(*std::exchange(plan.building, std::nullopt));
    if (plan.water)
        plan.waters.insert(*std::exchange(plan.water, std::nullopt));
    plan.ground.reset();
    plan.buildings.insert(buildings.begin(), buildings.end());
    plan.waters.insert(waters.begin(), waters.end());
    // Exactly one building or water and no roads is also a single pick, so it can be edited as if
    // clicked. It stays in its set as well.
    if (plan.roads.empty() && plan.buildings.size() + plan.waters.size() == 1) {
        if (!plan.buildings.empty())
            plan.building = *plan.buildings.begin();
        else
            plan.water = *plan.waters.begin();
    }
}

} // namespace

void finish_drag(PlanState &plan, editor::Editor &editor, const viewport2d::PlanTransform &view,
                 std::optional<paint::Pt> pointer) {
    // moved where no map can hold it: taken back as Escape would, and said why
    if (std::optional<std::string> refused = drag_refusal(editor.doc, plan.drag)) {
        // cancel_drag needs the drag still in place to restore from. It leaves the Cancelled
        // state, which waits for the button to come up; the drag has already stopped, so Idle is
        // set right after.
        cancel_drag(plan, editor);
        plan.drag = drag::Idle{};
        plan.refusal = std::move(refused);
        return;
    }
    // The drag is moved out before anything is recorded, so the plan is idle from here on and the
    // copies in it are used once.
    viewport2d::PlanDrag taken = std::exchange(plan.drag, drag::Idle{});
    // The document has been changing since the drag began. The revisions from that moment go along
    // with the command, so the history knows the state the step started from.
    std::optional<velbase::Revisions> began = std::exchange(plan.drag_revisions, std::nullopt);
    velbase::MapDoc &doc = editor.doc;
    auto record = [&](std::unique_ptr<velbase::EditCommand> command) {
        // A null command stands for nothing to record. Otherwise it is pushed without being
        // applied, as the document already shows the result.
        if (command)
            velbase::push_undo(editor.history, std::move(command), doc, began);
    };
    std::visit(
        [&](auto &d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, drag::Vertex>) {
                velbase::Polyline *r = by_id(doc.polylines, d.road);
                // A vertex that came back to its starting point leaves no step.
                if (r && d.index < r->points.size() && r->points[d.index] != d.before) {
                    auto command = velbase::move_vertex_command(doc, d.road, d.index, d.before);
                    if (!command) { // dragged where no map can hold it: taken back
                        r->points[d.index] = d.before;
                        velbase::mark_changed(editor.history, velbase::road_parts);
                    }
                    record(std::move(command));
                }
            } else if constexpr (std::is_same_v<D, drag::Roads>) {
                // The command is built while the roads are still in their dragged places, before
                // the loop may put them back.
                auto command = velbase::move_road_points_command(doc, d.roads);
                bool moved = false;
                for (const auto &[id, points] : d.roads)
                    if (velbase::Polyline *r = by_id(doc.polylines, id); r && r->points != points) {
                        // A null command can also mean that no road moved, so movement is tracked
                        // separately: the roads are marked as changed only if there was something
                        // to take back.
                        moved = true;
                        if (!command) // dragged where no map can hold it: taken back
                            r->points = points;
                    }
                if (!command && moved)
                    velbase::mark_changed(editor.history, velbase::road_parts);
                record(std::move(command));
            } else if constexpr (std::is_same_v<D, drag::Corner>) {
                const velbase::Building *now = by_id(doc.buildings, d.before.id);
                // Refuses a crossing that this drag has caused. An outline that crossed itself
                // before may still have its corners moved, or it could not be repaired corner by
                // corner.
                if (now && velbase::geom::outline_crosses_itself(now->points) &&
                    !velbase::geom::outline_crosses_itself(d.before.points)) {
                    if (put_back_building(doc, d.before))
                        velbase::mark_changed(editor.history, velbase::building_parts);
                    plan.refusal = velbase::geom::outline_crosses_itself_text;
                } else {
                    record(velbase::replace_building_command("Move corner", doc, d.before));
                }
            } else if constexpr (std::is_same_v<D, drag::Building>) {
                record(velbase::replace_building_command("Move building", doc, d.before));
            } else if constexpr (std::is_same_v<D, drag::WaterPoint>) {
                // Recording is left to the water code, which gets the water from before the drag
                // and the revisions of its start.
                water_ui::move_water_point(editor, d.before, d.index, began);
            } else if constexpr (std::is_same_v<D, drag::Selection>) {
                record(velbase::move_command(doc, d.roads, d.buildings, d.waters));
            } else if constexpr (std::is_same_v<D, drag::BoxSelect>) {
                // Without a pointer the box has no second corner, so it closes and selects
                // nothing.
                if (pointer)
                    finish_box(plan, doc, view, d, *pointer);
            }
        },
        taken);
    plan.box_rect.reset();
}

// Takes the drag back from its own copy and pushes no undo step. Calling it without a running drag
// does nothing.
void cancel_drag(PlanState &plan, editor::Editor &editor) {
    if (!moving_drag(plan.drag))
        return;
    // Not Idle, because the button may still be down: in the Cancelled state update_drag has
    // nothing to move, and select_tool_input returns to Idle after the release.
    viewport2d::PlanDrag taken = std::exchange(plan.drag, drag::Cancelled{});
    plan.drag_revisions.reset();
    plan.box_rect.reset();
    velbase::MapDoc &doc = editor.doc;
    velbase::DocParts parts{};
    std::visit(
        [&](auto &d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, drag::Vertex>) {
                velbase::Polyline *r = by_id(doc.polylines, d.road);
                if (r && d.index < r->points.size()) {
                    r->points[d.index] = d.before;
                    parts = velbase::road_parts;
                }
            } else if constexpr (std::is_same_v<D, drag::Roads>) {
                // A zero offset writes the saved points back exactly.
                if (write_roads(doc, d.roads, {0, 0}))
                    parts = velbase::road_parts;
            } else if constexpr (std::is_same_v<D, drag::Corner> ||
                                 std::is_same_v<D, drag::Building>) {
                if (put_back_building(doc, d.before))
                    parts = velbase::building_parts;
            } else if constexpr (std::is_same_v<D, drag::WaterPoint>) {
                if (put_back_water(doc, d.before))
                    parts = velbase::land_parts;
            } else if constexpr (std::is_same_v<D, drag::Selection>) {
                if (write_roads(doc, d.roads, {0, 0}))
                    parts = parts | velbase::road_parts;
                if (write_footprints(doc, d.buildings, {0, 0}))
                    parts = parts | velbase::building_parts;
                for (const velbase::Water &w : d.waters)
                    if (put_back_water(doc, w))
                        parts = parts | velbase::land_parts;
            }
        },
        taken);
    // One mark covers what was restored above. A box selection has no branch, as it changed
    // nothing in the document.
    velbase::mark_changed(editor.history, parts);
}

// [SECTION] keys

void step_segment(PlanState &plan, const velbase::MapDoc &doc, int step) {
    // Stepping needs exactly one selected road, or it would be unclear whose segments to walk.
    if (plan.roads.size() != 1 || step == 0)
        return;
    const velbase::Polyline *r = by_id(doc.polylines, *plan.roads.begin());
    if (!r)
        return;
    auto n = std::int64_t(velbase::segment_count(*r));
    if (n < 1)
        return;
    std::int64_t index;
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again. With 4 segments, a step of -1 from 0 gives -1, then 3. If no segment of this road is
    // picked, stepping forward starts at the first and stepping back at the last.
    if (plan.segment && plan.segment->first == r->id)
        index = ((std::int64_t(plan.segment->second) + step) % n + n) % n;
    else
        index = step > 0 ? 0 : n - 1;
    plan.segment = viewport2d::RoadIndex{r->id, std::size_t(index)};
    // A vertex and a segment are not picked together; delete_road_part would otherwise act on the
    // vertex first.
    plan.vertex.reset();
}

void select_everything(PlanState &plan, const velbase::MapDoc &doc) {
    plan.roads.clear();
    plan.buildings.clear();
    plan.waters.clear();
    for (const velbase::Polyline &r : doc.polylines)
        plan.roads.insert(r.id);
    for (const velbase::Building &b : doc.buildings)
        plan.buildings.insert(b.id);
    for (const velbase::Water &w : doc.waters)
        plan.waters.insert(w.id);
    plan.ground.reset();
    plan.water.reset();
    plan.building.reset();
    // As with a box, a lone building or water with no roads is made the single pick too.
    if (doc.polylines.empty() && doc.buildings.size() + doc.waters.size() == 1) {
        if (!doc.buildings.empty())
            plan.building = doc.buildings.front().id;
        else
            plan.water = doc.waters.front().id;
    }
    plan.segment.reset();
}

namespace {

// Goes from the innermost pick outwards: the first press drops the cross-section element, the next
// the segment, and the last the whole selection including the vertex.
void escape_one_level(PlanState &plan) {
    if (plan.cross_section_pick) {
        plan.cross_section_pick.reset();
    } else if (plan.segment) {
        plan.segment.reset();
    } else {
        plan.ground.reset();
        plan.water.reset();
        plan.building.reset();
        plan.roads.clear();
        plan.buildings.clear();
        plan.waters.clear();
        plan.vertex.reset();
    }
}

void delete_key(PlanState &plan, editor::Editor &editor) {
    // Items in the sets, or roads together with a single building or water, form a mixed selection
    // and are deleted together. The later branches handle one single pick, and what remains is a
    // road or a part of one.
    bool items = !plan.buildings.empty() || !plan.waters.empty();
    bool roads_with_item = !plan.roads.empty() && (plan.water || plan.building);
    if (items || roads_with_item) {
        selection::delete_selection(plan, editor);
    } else if (plan.roads.empty() && plan.water) {
        // The pick is cleared as its id is handed over, so the plan does not go on naming a water
        // that is gone. The ground and building branches do the same.
        delete_water(editor, *std::exchange(plan.water, std::nullopt));
    } else if (plan.ground) {
        velbase::apply_and_push(
            editor.history,
            velbase::delete_ground_command(editor.doc, *std::exchange(plan.ground, std::nullopt)),
            editor.doc);
    } else if (plan.building) {
        delete_building(editor, *std::exchange(plan.building, std::nullopt));
    } else {
        delete_road_part(plan, editor);
    }
}

void select_keys(PlanState &plan, editor::Editor &editor, const app::InputRecord &input) {
    // Keys belong to a text field while it has the focus; without this, deleting a letter would
    // delete the selection.
    if (input.text_focus)
        return;
    // Read before Escape is handled, so a drag cancelled in this frame still counts as not idle,
    // and stepping or erasing cannot act in the same frame.
    bool idle = std::holds_alternative<drag::Idle>(plan.drag);
    viewport2d::SelectionKeys keys = viewport2d::read_selection_keys(input);
    if (keys.escape) {
        if (moving_drag(plan.drag))
            cancel_drag(plan, editor);
        else
            escape_one_level(plan);
    }
    if (idle)
        step_segment(plan, editor.doc, viewport2d::read_segment_step_keys(input));
    viewport2d::ClipboardKeys clip = viewport2d::read_clipboard_keys(input);
    if (clip.copy)
        selection::copy_to_clipboard(plan, editor);
    // Pasting needs a place on the plan, so it is ignored while there is no cursor.
    if (clip.paste && plan.cursor)
        selection::paste_at_cursor(plan, editor, *plan.cursor);
    if (clip.duplicate)
        selection::duplicate_selection(plan, editor);
    if (keys.erase && idle)
        delete_key(plan, editor);
    if (keys.select_all)
        select_everything(plan, editor.doc);
}

// [SECTION] press

void start_drag(PlanState &plan, const velbase::MapDoc &doc, const ToolFrame &frame, Vec2 press,
                paint::Pt press_screen) {
    const double scale = frame.transform.scale;
    const bool shift = frame.mods.shift;
    // The tests run from the most specific grab to the least: the mixed selection, a vertex of a
    // selected road, a water point, a building corner, a road, a building, and last a box on empty
    // ground. The first that fits sets the drag and returns, so changing their order changes what
    // a press takes hold of.
    if (!plan.buildings.empty() || !plan.waters.empty()) {
        // The single picks are added to copies, so the drag moves them along while the plan's own
        // selection stays as it is.
        std::set<std::uint64_t> buildings = plan.buildings, waters = plan.waters;
        if (plan.building)
            buildings.insert(*plan.building);
        if (plan.water)
            waters.insert(*plan.water);
        if (hits_selection(plan, doc, press, scale)) {
            plan.drag = drag::Selection{clone_selected_roads(doc, plan.roads),
                                        clone_selected_buildings(doc, buildings),
                                        clone_selected_waters(doc, waters), press};
            return;
        }
    }
    if (auto v = selected_vertex_near(plan, doc, press, scale)) {
        plan.vertex = viewport2d::RoadIndex{v->road, v->index};
        plan.segment.reset();
        // The road was just found by selected_vertex_near in the same document, so the lookup
        // cannot be null. The copied position is what Escape restores.
        plan.drag =
            drag::Vertex{by_id(doc.polylines, v->road)->points[v->index], v->road, v->index};
        return;
    }
    const double reach = px(viewport2d::pick_px::vertex, scale);
    if (plan.water)
        if (const velbase::Water *w = by_id(doc.waters, *plan.water))
            if (auto i = viewport2d::nearest_water_point(doc, w->id, press, reach)) {
                // Keeps a copy of the whole water next to the point's index; both cancelling and
                // recording start from it. The building corner below does the same.
                plan.drag = drag::WaterPoint{*w, *i};
                return;
            }
    if (plan.building)
        if (const velbase::Building *b = by_id(doc.buildings, *plan.building))
            if (auto i = viewport2d::nearest_building_corner(doc, b->id, press, reach)) {
                plan.drag = drag::Corner{*b, *i};
                return;
            }
    std::vector<viewport2d::RoadHit> hits = roads_under(plan, doc, press, scale);
    if (!hits.empty()) {
        std::uint64_t road = hits.front().road;
        plan.building.reset();
        plan.ground.reset();
        plan.water.reset();
        // Pressing a road that is already selected keeps the set, so the selected roads move
        // together. A road outside it replaces the set, or joins it with Shift.
        if (!plan.roads.contains(road)) {
            if (!shift)
                plan.roads.clear();
            plan.roads.insert(road);
        }
        plan.vertex.reset();
        // A picked segment belongs to a single road and loses its meaning once several are
        // selected.
        if (plan.roads.size() != 1)
            plan.segment.reset();
        plan.drag = drag::Roads{clone_selected_roads(doc, plan.roads), press};
        return;
    }
    if (auto b = viewport2d::building_at(doc, press)) {
        plan.roads.clear();
        clear_picks_inside_roads(plan);
        plan.ground.reset();
        plan.water.reset();
        plan.building = *b;
        plan.drag = drag::Building{*by_id(doc.buildings, *b), press};
        return;
    }
    // With Shift the selection is kept, and finish_box adds what the box catches to it.
    if (!shift) {
        plan.roads.clear();
        plan.buildings.clear();
        plan.waters.clear();
        plan.building.reset();
        plan.water.reset();
        plan.ground.reset();
    }
    plan.vertex.reset();
    // Kept in screen coordinates, unlike the other drags, because the box is drawn on screen and
    // turned into metres at the end.
    plan.drag = drag::BoxSelect{press_screen.x, press_screen.y};
}

// [SECTION] click

// With Ctrl, the road beneath the one selected road, wrapping to the topmost.
std::optional<viewport2d::RoadHit>
clicked_road(const PlanState &plan, const std::vector<viewport2d::RoadHit> &hits, bool ctrl) {
    if (hits.empty())
        return std::nullopt;
    // With hits A, B and C from the top, a selected B gives C and a selected C gives A again. If
    // the selected road is not under the pointer, the topmost is taken as without Ctrl.
    if (ctrl && plan.roads.size() == 1)
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (hits[i].road == *plan.roads.begin())
                return hits[(i + 1) % hits.size()];
    return hits.front();
}

void click(PlanState &plan, editor::Editor &editor, const ToolFrame &frame,
           const SelectInputs &select, Vec2 p, bool double_click) {
    velbase::MapDoc &doc = editor.doc;
    const double scale = frame.transform.scale;
    const bool shift = frame.mods.shift;
    const double reach = px(viewport2d::pick_px::vertex, scale);
    // The vertex and the road are looked up before the selection is touched below, because both
    // lookups read the selected roads.
    std::optional<VertexHit> v = selected_vertex_near(plan, doc, p, scale);
    std::optional<viewport2d::RoadHit> r =
        clicked_road(plan, roads_under(plan, doc, p, scale), frame.mods.ctrl);

    plan.junction.reset();
    if (!shift) {
        plan.buildings.clear();
        plan.waters.clear();
    }
    plan.ground.reset();
    // A click on a point of the picked water keeps the pick, so its handles can be clicked without
    // losing it. Elsewhere the pick is dropped and the click goes on to find what lies under it.
    // The building works the same way with its corners.
    if (plan.water) {
        if (viewport2d::nearest_water_point(doc, *plan.water, p, reach))
            return;
        plan.water.reset();
    }
    if (plan.building) {
        if (viewport2d::nearest_building_corner(doc, *plan.building, p, reach))
            return;
        plan.building.reset();
    }
    if (v) {
        plan.vertex = viewport2d::RoadIndex{v->road, v->index};
        plan.segment.reset();
        plan.cross_section_pick.reset();
        return;
    }
    if (double_click && r) {
        auto command = velbase::add_point_command(doc, r->road, r->segment, r->foot);
        // The new point is put on the road between the ends of the clicked segment, so it gets the
        // index after the segment's: on segment 2 it becomes point 3. A null command leaves the
        // selection as it was.
        if (command) {
            velbase::apply_and_push(editor.history, std::move(command), doc);
            plan.roads.insert(r->road);
            plan.vertex = viewport2d::RoadIndex{r->road, r->segment + 1};
        }
        return;
    }
    // On a single click a ground marker comes before a junction and a junction before a road,
    // since both can lie on top of a road that would otherwise take the click.
    if (!double_click) {
        if (auto marker = marker_near(plan, doc, select, frame, p)) {
            ground_ui::lay_ground(plan, editor, *marker);
            return;
        }
        if (const intersections::JunctionPoint *j = junction_near(select, p, scale)) {
            plan.junction = j->point;
            // Selects the roads that meet at the junction in place of the earlier selection, with
            // or without Shift.
            plan.roads = std::set<std::uint64_t>(j->roads.begin(), j->roads.end());
            plan.vertex.reset();
            plan.segment.reset();
            return;
        }
        if (r) {
            // Repeated clicks go deeper: the first selects the road, the next its segment, and
            // another on the same segment an element of its cross-section. With Shift held the
            // click toggles the road instead.
            if (!shift && plan.roads.size() == 1 && plan.roads.contains(r->road)) {
                viewport2d::RoadIndex seg{r->road, r->segment};
                if (plan.segment == seg) {
                    plan.cross_section_pick = pick_cross_section_element(
                        doc, props_of(select), scale, p, r->road, r->segment);
                    plan.vertex.reset();
                } else {
                    plan.segment = seg;
                    plan.cross_section_pick.reset();
                    plan.vertex.reset();
                }
                return;
            }
            if (!shift) {
                plan.roads.clear();
                plan.roads.insert(r->road);
            } else if (!plan.roads.erase(r->road)) {
                plan.roads.insert(r->road);
            }
            plan.segment.reset();
            plan.vertex.reset();
            return;
        }
    }
    // No road was hit here, so a Shift click toggles whatever else lies under the point.
    if (shift) {
        selection::toggle_selection_at(plan, editor, p);
        return;
    }
    plan.roads.clear();
    plan.vertex.reset();
    plan.segment.reset();
    // A building is looked for first, then water, then ground, so a building standing on ground is
    // picked before the ground beneath it.
    plan.building = viewport2d::building_at(doc, p);
    if (plan.building) {
        plan.water.reset();
        if (double_click)
            indoor_ui::enter_interior(plan, editor, *plan.building);
        return;
    }
    plan.water = viewport2d::water_at(doc, p);
    if (!plan.water)
        plan.ground = viewport2d::ground_at(doc, pieces_of(select), p);
}

} // namespace

// [SECTION] cross-section pick and delete

std::optional<viewport2d::CrossSectionPick>
pick_cross_section_element(const velbase::MapDoc &doc,
                           const std::vector<velbase::geom::PlacedProp> &props, double scale,
                           Vec2 click, std::uint64_t road, std::size_t segment) {
    velbase::profile_target::Segment target{velbase::PolyId{road}, segment};
    std::optional<velbase::Profile> profile =
        profile_edit::effective_profile(doc.polylines, target);
    if (!profile)
        return std::nullopt;
    using Row = viewport2d::CrossSectionRow;
    // Props come first because they stand over the strips, which would otherwise take the click.
    if (auto prop = viewport2d::nearest_placed_prop(props, road, segment, click,
                                                    px(viewport2d::pick_px::prop, scale)))
        return viewport2d::CrossSectionPick{target, Row::Prop, std::size_t(prop->prop_index)};
    const velbase::Polyline &r = *by_id(doc.polylines, road);
    Vec2 a = r.points[segment], b = segment_end(r, segment);
    double len = velbase::distance(a, b);
    // A segment of almost no length has no direction to measure across, and the division below
    // would blow up.
    if (len < 1e-9)
        return std::nullopt;
    double w = velbase::strips_width(profile->strips);
    // The signed distance of the click from the centre line, in metres: the cross product divided
    // by the segment's length. Negative values lie on the left, matching the edges, whose centre
    // is negated for that side.
    double v = velbase::cross(b - a, click - a) / len;
    for (std::size_t i = 0; i < profile->edges.size(); ++i) {
        const velbase::EdgeItem &e = profile->edges[i];
        // Edge items lie just outside the strips. With strips 8 m wide and an edge 0.2 m thick,
        // the centre is at 4.1 m, and the item covers 4.0 to 4.2 m plus the pick radius, which
        // makes thin edges clickable. The radius reaches over the outer strips too, where the edge
        // wins.
        double centre = w / 2 + e.thickness / 2;
        if (e.side == velbase::Side::Left)
            centre = -centre;
        if (std::abs(v - centre) <= e.thickness / 2 + px(viewport2d::pick_px::road, scale))
            return viewport2d::CrossSectionPick{target, Row::Edge, i};
    }
    if (std::abs(v) > w / 2)
        return std::nullopt;
    // Strips are laid from left to right. Widths of 2, 3 and 3 m cover -4 to -2, -2 to 1 and 1 to
    // 4, so a click at 0.5 picks index 1. On a shared border the earlier strip wins.
    double from = -w / 2;
    for (std::size_t j = 0; j < profile->strips.size(); ++j) {
        double to = from + profile->strips[j].width;
        if (v >= from && v <= to)
            return viewport2d::CrossSectionPick{target, Row::Strip, j};
        from = to;
    }
    return std::nullopt;
}

void delete_road_part(PlanState &plan, editor::Editor &editor) {
    // The deepest pick decides what goes: a cross-section element, then a vertex, then a segment,
    // then the selected roads. The exchange clears the pick at once, since after the edit its
    // index may name something else.
    if (auto pick = std::exchange(plan.cross_section_pick, std::nullopt)) {
        std::optional<velbase::Profile> profile =
            profile_edit::effective_profile(editor.doc.polylines, pick->target);
        // The element is removed from a copy of the profile, and the edit is applied only if that
        // worked.
        if (profile && profile_edit::remove_profile_element(*profile, pick->row, pick->index))
            profile_edit::apply_profile_edit(plan, editor, pick->target, std::move(*profile));
        return;
    }
    if (auto vertex = std::exchange(plan.vertex, std::nullopt)) {
        const velbase::Polyline *r = by_id(editor.doc.polylines, vertex->first);
        // A road needs two points to have a segment, so a point is taken out only where at least
        // three exist. From a road of two points, the whole road is deleted.
        if (r && r->points.size() >= 3) {
            velbase::apply_and_push(
                editor.history,
                velbase::delete_point_command(editor.doc, vertex->first, vertex->second),
                editor.doc);
        } else {
            velbase::apply_and_push(editor.history,
                                    velbase::delete_polylines_command(editor.doc, {vertex->first}),
                                    editor.doc);
            plan.roads.erase(vertex->first);
        }
        return;
    }
    if (auto segment = std::exchange(plan.segment, std::nullopt)) {
        auto command = velbase::delete_segment_command(editor.doc, segment->first, segment->second);
        // Both the outer result and the command in it may be empty; then the segment pick is
        // cleared and the document stays unchanged.
        if (command && *command) {
            plan.roads.clear();
            // The ids of the pieces left over become the selection. They have to be read before
            // the command is moved into the history below.
            for (const velbase::Polyline &piece : (*command)->pieces)
                plan.roads.insert(piece.id);
            velbase::apply_and_push(editor.history, std::move(*command), editor.doc);
        }
        return;
    }
    if (plan.roads.empty())
        return;
    // The ids are copied out so that the selection can be cleared once the roads are gone.
    std::vector<std::uint64_t> ids(plan.roads.begin(), plan.roads.end());
    velbase::apply_and_push(editor.history, velbase::delete_polylines_command(editor.doc, ids),
                            editor.doc);
    plan.roads.clear();
}

// [SECTION] the frame

namespace {

void hover(PlanState &plan, const velbase::MapDoc &doc, const ToolFrame &frame,
           const SelectInputs &select) {
    if (!plan.cursor)
        return;
    // While one of these drags runs, what lies under the pointer is not a target, so neither the
    // highlight nor the pointer shape is changed.
    if (std::holds_alternative<drag::Vertex>(plan.drag) ||
        std::holds_alternative<drag::Roads>(plan.drag) ||
        std::holds_alternative<drag::BoxSelect>(plan.drag) ||
        std::holds_alternative<drag::Selection>(plan.drag))
        return;
    const Vec2 p = *plan.cursor;
    const double scale = frame.transform.scale;
    std::vector<viewport2d::RoadHit> hits = roads_under(plan, doc, p, scale);
    if (!hits.empty()) {
        plan.hover_road = hits.front().road;
        // The segment is highlighted only on the sole selected road, which is where the next click
        // would pick a segment.
        if (plan.roads.size() == 1 && plan.roads.contains(hits.front().road))
            plan.hover_segment = viewport2d::RoadIndex{hits.front().road, hits.front().segment};
    }
    using viewport2d::SelectPointer;
    // A vertex, junction or ground marker takes the click before the road beneath it, so its
    // pointer shape wins as well.
    if (selected_vertex_near(plan, doc, p, scale) || junction_near(select, p, scale) ||
        marker_near(plan, doc, select, frame, p))
        plan.pointer_shape = SelectPointer::Hand;
    else if (plan.hover_road)
        plan.pointer_shape = SelectPointer::Move;
}

std::optional<paint::Pt> screen_pointer(const app::InputRecord &input) {
    if (!input.pointer)
        return std::nullopt;
    return paint::Pt{float(input.pointer->first), float(input.pointer->second)};
}

// The right and bottom borders are left out, so a press on the line between two adjoining areas
// belongs to one of them.
bool in_plan(const viewport2d::ScreenRect &r, paint::Pt p) {
    return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1;
}

} // namespace

void select_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                       const ToolFrame &frame, std::optional<Vec2> pointer,
                       const SelectInputs &select) {
    constexpr int primary = viewport2d::primary_button;
    // A drag taken back while the button was up has nothing left to wait for.
    if (std::holds_alternative<drag::Cancelled>(plan.drag) && !input.buttons_down[primary] &&
        !input.drag_stopped[primary])
        plan.drag = drag::Idle{};

    // The cursor is set first because hovering, pasting and the clicks below read it in this same
    // frame.
    plan.cursor = pointer;
    hover(plan, editor.doc, frame, select);
    // Keys are handled before the drag, so Escape restores the document first and the update below
    // then finds a cancelled drag that moves nothing.
    select_keys(plan, editor, input);

    std::optional<paint::Pt> screen = screen_pointer(input);
    // A drag is reported once the pointer has already moved, so the place of the press is used
    // where it is known; otherwise a small handle could be missed. The press must lie in the plan,
    // while the drag may later leave it.
    if (!frame.pan && input.drag_started[primary] && input.buttons_down[primary]) {
        std::optional<paint::Pt> press = screen;
        if (input.press_at[primary])
            press = paint::Pt{float(input.press_at[primary]->first),
                              float(input.press_at[primary]->second)};
        if (press && in_plan(frame.transform.rect, *press)) {
            start_drag(plan, editor.doc, frame, viewport2d::to_world(frame.transform, *press),
                       *press);
            // Stored before the first update changes the document, so the undo step can refer back
            // to the state before the drag.
            plan.drag_revisions = editor.history.revisions;
        }
    }
    // Comes before the finish below, so a frame that both moves and starts a drag already shows
    // its effect. A pan holds the drag still without ending it.
    if (input.dragging[primary] && input.buttons_down[primary] && !frame.pan && screen)
        update_drag(plan, editor, frame, viewport2d::to_world(frame.transform, *screen),
                    {screen->x, screen->y});
    // A cancelled drag passes through here too: it matches no branch in finish_drag, records
    // nothing and ends as Idle.
    if (input.drag_stopped[primary])
        finish_drag(plan, editor, frame.transform, screen);

    // Clicks come last, when a finished drag has already been recorded. A count of 2 is a double
    // click; other counts act as single ones.
    if (!frame.pan && plan.cursor)
        for (int count : plan_clicks(input, frame))
            click(plan, editor, frame, select, *plan.cursor, count == 2);
}

} // namespace velmark::tools
