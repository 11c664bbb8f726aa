// The inspector column: the cards of the current tool and of the selection. Which cards, with
// which titles, is a plain function of the plan state, the document, the junction bookkeeping
// and the tool; the toolkit layer draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/generate/roads/intersect.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/intersections.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/panels/road_panel.h"
#include "velmark/kit/widgets.h"

namespace velmark::inspector {

using editor::Editor;
using viewport2d::PlanState;

// [SECTION] Dispatch

enum class CardKind : std::uint8_t {
    Interior,            // the floor panel of an entered building
    Terrain,             // the sculpt tool's card
    Scenery,             // the scenery tool's card
    NewWater,            // the lake or river tool's card
    Intersection,        // the selected junction
    Segment,             // the selected segment ...
    SegmentCrossSection, // ... and its cross-section
    Selection,           // a mixed selection
    Water,
    Building,
    Ground,
    Roads,            // one or several selected roads ...
    RoadCrossSection, // ... the cross-section of a single one
    RoadsDiffer,      // ... and the notice that the selected roads differ
    NewBuilding,      // nothing selected, with the building tool
    NothingSelected,  // the empty-state message ...
    NewRoads,         // ... and the settings of the next road
};

// One card (or notice) of the column, in drawing order.
struct CardPlan {
    CardKind kind = CardKind::NothingSelected;
    widgets::CardAccent accent;
    std::string title;
    std::optional<std::string> subtitle;
    bool operator==(const CardPlan &) const = default;
};

// The column's cards for the state as it is; call after `close_stale_edits`.
std::vector<CardPlan> inspector_cards(const PlanState &plan, const velbase::MapDoc &doc,
                                      const intersections::Intersections &junctions,
                                      ui::PlanTool tool);

// Before anything is shown: slots whose object is no longer the selection are committed, so
// the old object's edit is its own undo step; a junction selection without its junction is
// cleared.
void close_stale_edits(PlanState &plan, Editor &editor,
                       const intersections::Intersections &junctions);

// After the cards: the slot of each shown card whose rows were not active (`active`, one flag
// per card) closes, with one command or nothing when its object ended as it began; with
// nothing selected, the road slot closes.
void close_idle_edits(PlanState &plan, Editor &editor, const std::vector<CardPlan> &cards,
                      const std::vector<bool> &active);

// The junction record within 0.01 of the selected junction point in both x and y (the first).
const intersections::JunctionPoint *
selected_junction(const PlanState &plan, const intersections::Intersections &junctions);

// The selected segment when its road exists and the index is in range.
std::optional<viewport2d::RoadIndex> valid_segment(const PlanState &plan,
                                                   const velbase::MapDoc &doc);

// [SECTION] Summaries

// Sum of the distances between consecutive points; a closed road's closing segment is not
// counted.
double polyline_length(const std::vector<velbase::Vec2> &points);

// Whether a selected road that exists differs from the first road's simple values.
bool selected_roads_differ(const std::set<std::uint64_t> &roads, const velbase::MapDoc &doc,
                           const velbase::SimpleCrossSection &first);

// "#{} and #{} ({:.1} m apart)" for each overlap involving a selected road, in list order.
std::vector<std::string>
selected_road_labels(const std::vector<velbase::geom::StripOverlap> &overlaps,
                     const std::set<std::uint64_t> &roads);

// The node nearest to the point within the radius (included), the first of equal distances.
std::optional<std::size_t> nearest_node_within(const std::vector<velbase::Vec2> &nodes,
                                               velbase::Vec2 point, double radius);

// The badges of a mixed selection: (text, colour) for each kind with a count.
struct CountBadge {
    std::string text;
    widgets::Colour colour = 0;
    bool operator==(const CountBadge &) const = default;
};
std::vector<CountBadge> selection_badges(const PlanState &plan);
// Buildings, waters (each with its primary) and roads selected, counted once each.
std::size_t mixed_selection_count(const PlanState &plan);

// [SECTION] Toolkit layer

// The selection card of a mixed selection, with its edit buttons.
void select_tool_panel(PlanState &plan, Editor &editor);
void nothing_selected_panel(PlanState &plan, ui::PlanTool tool);

// The content of the "inspector" region, once per frame, inside the region's scroll area.
// `clearances` keeps the low places found for the document between frames.
void show_inspector(PlanState &plan, Editor &editor, const ui::Layout &layout,
                    const intersections::Intersections &intersections,
                    road_panel::ClearanceCache &clearances, app::InputRecord &input,
                    bool modal_open);

} // namespace velmark::inspector
