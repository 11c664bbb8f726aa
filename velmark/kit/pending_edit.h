// The inspector's live edits: a panel writes its change into the document at once, and the
// slot in the plan state keeps the state from before the whole interaction, so that a drag of
// many frames is recorded as one undo step when it ends, and nothing when it ends where it
// began.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::pending_edit {

using editor::Editor;
using viewport2d::PlanState;
using widgets::RowResponse;

// The first item of a document list with the id; none when missing. Const-ness follows the
// list.
template <class List> auto find_item(List &list, std::uint64_t id) -> decltype(&list[0]) {
    for (auto &item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

// [SECTION] Water and building cards

// The card's copy of the water: when it differs from the document's, the slot keeps the
// document's (first change only) and the copy replaces it. A missing water changes nothing.
void track_water_edit(PlanState &plan, Editor &editor, const velbase::Water &copy);
// "Change water", recorded when the water ends up changed.
void commit_water_edit(PlanState &plan, Editor &editor);

// As for the water; the copy also becomes the template of the next building drawn, without
// its outline and floor plans.
void track_building_edit(PlanState &plan, Editor &editor, const velbase::Building &copy);
// "Change building".
void commit_building_edit(PlanState &plan, Editor &editor);

// [SECTION] Junction

// The style anchored nearest to the point within the junction radius (the first of equal
// distances); none when no anchor is that close.
std::optional<velbase::JunctionKind> junction_kind_near(const velbase::MapDoc &doc,
                                                        velbase::Vec2 point);
// Opens the junction slot on the style at the point, unless it is open.
void begin_pending_junction(PlanState &plan, const velbase::MapDoc &doc, velbase::Vec2 point);
// Puts the stored kind back and runs "Change junction" towards the live kind, so the document
// ends live and the history holds the change from the stored kind.
void commit_pending_junction(PlanState &plan, Editor &editor);

// [SECTION] Segment rows

// The width and height rows of a segment: `shown` holds the row values (the changed one
// included), the corner style and the wall flag.
void edit_segment_width(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                        const RowResponse &response, const velbase::SimpleCrossSection &shown);
void edit_segment_height(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                         const RowResponse &response, const velbase::SimpleCrossSection &shown);
// "Change segment", recorded when the segment's own cross-section ends up changed.
void commit_pending_segment(PlanState &plan, Editor &editor);

// [SECTION] Road rows

// Opens the road slot with one entry per selected road that exists, unless it is open.
void begin_pending_road_edit(PlanState &plan, const velbase::MapDoc &doc,
                             const std::vector<std::uint64_t> &roads);
void edit_road_width(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                     const RowResponse &response, double width);
void edit_road_height(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                      const RowResponse &response, double height);
// One "Change properties" over the roads that still exist and changed.
void commit_pending_road(PlanState &plan, Editor &editor);
// Discrete choices, one "Change properties" each, after closing the road slot. Kind 0 is a
// road (7.0 m by 0.2 m, round corners), 1 a wall (0.4 m by 3.0 m, sharp corners, solid).
void edit_road_kind(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                    std::uint8_t kind);
// Corner style 0, 1 or 2; other values change nothing.
void edit_road_corners(PlanState &plan, Editor &editor, const std::vector<std::uint64_t> &roads,
                       std::uint8_t corners);

// [SECTION] All slots

bool any_pending_edit(const PlanState &plan);
// Every live edit open anywhere (these slots, the cross-section edit, the select tool's drag,
// a brush or scenery stroke, the floor panel's building) records its one undo step now: an
// undo, redo or file action runs next, and no live change may be left in the document
// without a history entry, nor a pick or slot pointing at an item that has moved.
void commit_pending_edits(PlanState &plan, Editor &editor);
// Escape or another tool: every open slot writes its saved state back into the document and
// closes, without an undo step.
void take_back_pending_edits(PlanState &plan, Editor &editor);
// A new document: the slots close without touching anything.
void drop_pending_edits(PlanState &plan);

} // namespace velmark::pending_edit
