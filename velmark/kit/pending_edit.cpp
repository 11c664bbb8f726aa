// The inspector's live-edit slots and the commands they become.
#include "velmark/kit/pending_edit.h"

#include <utility>

#include "velbase/document/validate.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/scenery_ui.h"
#include "velmark/tools/select_tool.h"
#include "velmark/tools/terrain_ui.h"
#include "velmark/tools/water_ui.h"

namespace velmark::pending_edit {

namespace {

// Takes the slot's content, leaving it empty.
template <class T> std::optional<T> take(std::optional<T> &slot) {
    std::optional<T> out = std::move(slot);
    // Moving from an optional leaves it engaged with a moved-from value, so without the reset the
    // slot would still count as open.
    slot.reset();
    return out;
}

// Only pushes the command: the document already holds the new state from the live edit. A null
// command means there is nothing to record.
void record(Editor &editor, std::unique_ptr<velbase::EditCommand> command) {
    if (command)
        velbase::push_undo(editor.history, std::move(command), editor.doc);
}

} // namespace

// [SECTION] Water and building cards

void track_water_edit(PlanState &plan, Editor &editor, const velbase::Water &copy) {
    // Returning on an equal copy keeps the slot closed in frames where the card is drawn but
    // nothing is edited.
    velbase::Water *w = find_item(editor.doc.waters, copy.id);
    if (!w || *w == copy)
        return;
    // a typed value the load check would refuse never reaches the map
    if (std::optional<std::string> refused = velbase::water_refusal(copy)) {
        plan.refusal = std::move(refused);
        return;
    }
    // Filled only by the first change, before the document is overwritten. A drag taking a value
    // from 0 through 1 and 2 to 3 keeps 0 here, so the undo step spans 0 to 3.
    if (!plan.water_edit)
        plan.water_edit = *w;
    *w = copy;
    velbase::mark_changed(editor.history, velbase::land_parts);
}

void commit_water_edit(PlanState &plan, Editor &editor) {
    water_ui::commit_water_edit(plan, editor);
}

void track_building_edit(PlanState &plan, Editor &editor, const velbase::Building &copy) {
    velbase::Building *b = find_item(editor.doc.buildings, copy.id);
    if (!b || velbase::building_equal(*b, copy))
        return;
    if (std::optional<std::string> refused = velbase::building_refusal(copy)) {
        plan.refusal = std::move(refused);
        return;
    }
    // The revisions are saved with the building, before this edit marks any change, so that the
    // commit can hand push_undo the state in which the edit began.
    if (!plan.building_edit) {
        plan.building_edit = *b;
        plan.building_edit_began = editor.history.revisions;
    }
    // The template takes the look of the edited building but keeps its own id, so it never carries
    // the id of a building in the document.
    velbase::Building look = copy;
    look.points.clear();
    look.floors.clear();
    look.id = plan.building_template.id;
    plan.building_template = std::move(look);
    *b = copy;
    velbase::mark_changed(editor.history, velbase::building_parts);
}

// Compares the saved building with the one now in the document. Without a command nothing reaches
// the history, but the slot is closed either way.
void commit_building_edit(PlanState &plan, Editor &editor) {
    if (auto before = take(plan.building_edit))
        if (auto command =
                velbase::replace_building_command("Change building", editor.doc, *before))
            velbase::push_undo(editor.history, std::move(command), editor.doc,
                               take(plan.building_edit_began));
}

// [SECTION] Junction

std::optional<velbase::JunctionKind> junction_kind_near(const velbase::MapDoc &doc,
                                                        velbase::Vec2 point) {
    const velbase::JunctionStyle *nearest = nullptr;
    double nearest_d = 0;
    for (const velbase::JunctionStyle &j : doc.junctions) {
        double d = velbase::distance(j.anchor, point);
        // The strict comparison keeps the earlier style on a tie, and the null test lets the first
        // match in whatever its distance, so the starting 0 in nearest_d is never compared.
        if (d <= velbase::junction_match_radius && (!nearest || d < nearest_d)) {
            nearest = &j;
            nearest_d = d;
        }
    }
    if (!nearest)
        return std::nullopt;
    return nearest->style;
}

// The slot keeps nullopt when no style is anchored nearby, so taking the edit back or committing
// it can restore that state as well. It must be opened before the live kind is changed.
void begin_pending_junction(PlanState &plan, const velbase::MapDoc &doc, velbase::Vec2 point) {
    if (!plan.junction_edit)
        plan.junction_edit = viewport2d::PendingJunction{point, junction_kind_near(doc, point)};
}

void commit_pending_junction(PlanState &plan, Editor &editor) {
    auto slot = take(plan.junction_edit);
    if (!slot)
        return;
    velbase::MapDoc &doc = editor.doc;
    // Read before the next call overwrites it. From stored A and live B, the document goes back to
    // A here, and the command then carries it to B, so its undo leads to A and not to B.
    std::optional<velbase::JunctionKind> live = junction_kind_near(doc, slot->point);
    velbase::set_junction_style_at(doc, slot->point.x, slot->point.y, slot->kind);
    velbase::mark_changed(editor.history, velbase::road_parts);
    // No style near the point counts as the automatic kind, since the command needs a definite
    // kind to change to.
    velbase::JunctionKind wanted = live ? *live : velbase::JunctionKind{velbase::junction::Auto{}};
    velbase::apply_and_push(
        editor.history, velbase::change_junction_command(doc, slot->point.x, slot->point.y, wanted),
        doc);
}

// [SECTION] Segment rows

namespace {

// Shared by the width and height rows, because `shown` already carries both values. The change is
// written before the stop is handled, so a response with both flags set records its last value
// too.
void edit_segment_value(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                        const RowResponse &response, const velbase::SimpleCrossSection &shown) {
    if (response.changed) {
        velbase::Polyline *r = find_item(editor.doc.polylines, road);
        // The road may be gone or have fewer segments than when the row was drawn; then nothing is
        // written and no slot opens.
        if (r && index < velbase::segment_count(*r)) {
            if (!plan.segment_edit)
                plan.segment_edit = viewport2d::PendingSegment{
                    road, index, velbase::segment_override(editor.doc, road, index), r->overrides};
            // Has to come after the slot is filled, as it changes the overrides the slot copies.
            // The slot keeps both the segment's own override, for the undo command, and the road's
            // whole list, for taking the edit back.
            velbase::set_segment_cross_section(*r, index, shown);
            velbase::mark_changed(editor.history, velbase::road_parts);
        }
    }
    if (response.stopped)
        commit_pending_segment(plan, editor);
}

} // namespace

void edit_segment_width(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                        const RowResponse &response, const velbase::SimpleCrossSection &shown) {
    edit_segment_value(plan, editor, road, index, response, shown);
}

void edit_segment_height(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                         const RowResponse &response, const velbase::SimpleCrossSection &shown) {
    edit_segment_value(plan, editor, road, index, response, shown);
}

// The state after the edit is read from the document, not from the slot, so whatever the last live
// change left there is what gets recorded.
void commit_pending_segment(PlanState &plan, Editor &editor) {
    auto slot = take(plan.segment_edit);
    if (!slot)
        return;
    std::optional<velbase::Profile> now =
        velbase::segment_override(editor.doc, slot->road, slot->index);
    record(editor, velbase::segment_change_command(slot->road, slot->index, std::move(slot->own),
                                                   std::move(now), std::move(slot->overrides)));
}

// [SECTION] Road rows

void begin_pending_road_edit(PlanState &plan, const velbase::MapDoc &doc,
                             const std::vector<std::uint64_t> &roads) {
    // Later frames of a drag find the slot open and leave it alone, so the entries keep the values
    // from before the first change.
    if (plan.road_props_edit)
        return;
    viewport2d::PendingRoadProps slot;
    // The strips are kept beside the simple cross-section because the live edit rewrites the
    // profile, and the few simple values alone would not bring back its full strips.
    for (std::uint64_t id : roads)
        if (const velbase::Polyline *r = find_item(doc.polylines, id))
            slot.entries.push_back({id, velbase::simple_cross_section(*r), r->profile.strips});
    plan.road_props_edit = std::move(slot);
}

namespace {

// Sets the width (or the height) of every selected road live, keeping its other values.
void edit_road_value(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                     const RowResponse &response, double value, bool width) {
    if (response.changed) {
        // Opened before the loop writes anything; afterwards the old values would be lost.
        begin_pending_road_edit(plan, editor.doc, roads);
        for (std::uint64_t id : roads)
            if (velbase::Polyline *r = find_item(editor.doc.polylines, id)) {
                // Each road's own section is read again and one value replaced. Setting width 8 on
                // roads with heights 0.2 and 0.3 leaves those heights as they are.
                velbase::SimpleCrossSection s = velbase::simple_cross_section(*r);
                (width ? s.width : s.height) = value;
                velbase::set_simple_cross_section(r->profile, s);
            }
        velbase::mark_changed(editor.history, velbase::road_parts);
    }
    if (response.stopped)
        commit_pending_road(plan, editor);
}

// The entries of a discrete change, one per selected road that exists.
template <class Wanted>
void apply_road_change(Editor &editor, const std::vector<std::uint64_t> &roads, Wanted wanted) {
    // One command covers all the roads, so a single undo reverts the whole selection. This one is
    // applied as well as pushed, since a discrete choice has not touched the document yet.
    std::vector<velbase::PropertiesEntry> entries;
    for (std::uint64_t id : roads)
        if (const velbase::Polyline *r = find_item(editor.doc.polylines, id))
            entries.push_back(velbase::properties_entry(*r, wanted(*r)));
    velbase::apply_and_push(editor.history, velbase::properties_command(std::move(entries)),
                            editor.doc);
}

} // namespace

void edit_road_width(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                     const RowResponse &response, double width) {
    edit_road_value(plan, editor, roads, response, width, true);
}

void edit_road_height(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                      const RowResponse &response, double height) {
    edit_road_value(plan, editor, roads, response, height, false);
}

void commit_pending_road(PlanState &plan, Editor &editor) {
    auto slot = take(plan.road_props_edit);
    if (!slot)
        return;
    // Each entry pairs the saved section and strips with the section now in the document. Roads
    // deleted since the slot opened are skipped.
    std::vector<velbase::PropertiesEntry> entries;
    for (viewport2d::PendingRoadEntry &e : slot->entries)
        if (const velbase::Polyline *r = find_item(editor.doc.polylines, e.road))
            entries.push_back(
                {e.old, e.road, velbase::simple_cross_section(*r), std::move(e.strips)});
    record(editor, velbase::properties_command(std::move(entries)));
}

void edit_road_kind(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                    std::uint8_t kind) {
    // Closing the slot first gives a width or height drag its own undo step. Left open, its older
    // values would later be recorded across this change too.
    commit_pending_road(plan, editor);
    // Any kind other than 1 gets the road values. The same section goes to every selected road,
    // replacing its width, height, corners and wall flag together.
    velbase::SimpleCrossSection wanted =
        kind == 1 ? velbase::SimpleCrossSection{0.4, 3.0, velbase::Join::Miter, true}
                  : velbase::SimpleCrossSection{7.0, 0.2, velbase::Join::Round, false};
    apply_road_change(editor, roads, [&](const velbase::Polyline &) { return wanted; });
}

void edit_road_corners(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                       std::uint8_t corners) {
    commit_pending_road(plan, editor);
    // Join values run up to Bevel, so a larger byte is refused before the cast. The open road slot
    // has been committed by then even so.
    if (corners > std::uint8_t(velbase::Join::Bevel))
        return;
    apply_road_change(editor, roads, [&](const velbase::Polyline &r) {
        velbase::SimpleCrossSection s = velbase::simple_cross_section(r);
        s.join = velbase::Join(corners);
        return s;
    });
}

// [SECTION] All slots

bool any_pending_edit(const PlanState &plan) {
    return plan.water_edit || plan.building_edit || plan.junction_edit || plan.segment_edit ||
           plan.road_props_edit;
}

void commit_pending_edits(PlanState &plan, Editor &editor) {
    commit_water_edit(plan, editor);
    commit_building_edit(plan, editor);
    commit_pending_junction(plan, editor);
    commit_pending_segment(plan, editor);
    commit_pending_road(plan, editor);
    profile_edit::commit_profile_edit(plan, editor);
    // A drag still held goes on as nothing: its slot is idle once recorded.
    tools::finish_drag(plan, editor, {}, std::nullopt);
    terrain_ui::finish_terrain_stroke(plan, editor);
    scenery_ui::finish_scenery_stroke(plan, editor);
    indoor_ui::commit_building_change(plan, editor);
}

void take_back_pending_edits(PlanState &plan, Editor &editor) {
    if (!any_pending_edit(plan))
        return;
    velbase::MapDoc &doc = editor.doc;
    // Worked out before the slots are taken: take empties them, and every flag would then read
    // false.
    velbase::DocParts restored{.roads =
                                   plan.junction_edit || plan.segment_edit || plan.road_props_edit,
                               .buildings = bool(plan.building_edit),
                               .land = bool(plan.water_edit)};
    velbase::mark_changed(editor.history, restored);
    // Items are looked up again by id, because a pointer kept from an earlier frame could dangle
    // after the list changes. A missing item is skipped and its slot still closes.
    if (auto w = take(plan.water_edit))
        if (velbase::Water *live = find_item(doc.waters, w->id))
            *live = std::move(*w);
    if (auto b = take(plan.building_edit))
        if (velbase::Building *live = find_item(doc.buildings, b->id))
            *live = std::move(*b);
    if (auto j = take(plan.junction_edit))
        velbase::set_junction_style_at(doc, j->point.x, j->point.y, j->kind);
    if (auto s = take(plan.segment_edit))
        if (velbase::Polyline *r = find_item(doc.polylines, s->road))
            r->overrides = std::move(s->overrides);
    if (auto props = take(plan.road_props_edit))
        for (viewport2d::PendingRoadEntry &e : props->entries)
            if (velbase::Polyline *r = find_item(doc.polylines, e.road)) {
                // The saved strips replace the live ones whole, which undoes the width and height
                // together and also restores detail that the simple values cannot express.
                r->join = e.old.join;
                r->profile.strips = std::move(e.strips);
            }
}

// Needs no document, as the saved states belong to the old one. Writing them back could hit an
// unrelated item that happens to have the same id.
void drop_pending_edits(PlanState &plan) {
    plan.water_edit.reset();
    plan.building_edit.reset();
    plan.junction_edit.reset();
    plan.segment_edit.reset();
    plan.road_props_edit.reset();
}

} // namespace velmark::pending_edit
