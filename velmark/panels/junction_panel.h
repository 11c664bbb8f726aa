// The intersection card with the junction panel (how the roads are joined at a node, and the
// roundabout's sizes edited live), and the actions row under a selected segment. Decisions are
// plain functions of the document, the junction bookkeeping and the row events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/graph.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/intersections.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::junction_panel {

using editor::Editor;
using viewport2d::PlanState;
using widgets::ChoiceOption;

// [SECTION] Junction

// The kind choice works on signed values.
enum class KindChoice : std::int32_t { Auto = 0, Merge = 1, Roundabout = 2 };
inline constexpr ChoiceOption<std::int32_t> kind_options[3] = {
    {"Auto", 0, "Decided by the roads that meet"},
    {"Merge", 1, "The roads simply overlap"},
    {"Roundabout", 2, "A ring with an island in the middle"}};

// The size rows: the value ranges of the island radius, ring width and island height.
struct SizeRange {
    double min = 0, max = 0;
};
inline constexpr SizeRange island_radius_range{0, 60};
inline constexpr SizeRange ring_width_range{2, 30};
inline constexpr SizeRange island_height_range{0, 2};
// Each size in its row's range; a size that is not a number keeps the one before.
velbase::junction::Roundabout clamp_sizes(velbase::junction::Roundabout sizes,
                                          const velbase::junction::Roundabout &before);

// The roundabout a node gets when switched to one without a record of its own: the automatic
// rule's size from its arms.
velbase::junction::Roundabout default_roundabout(const velbase::geom::GraphNode &node);

// What the panel shows for a junction point this frame.
struct JunctionView {
    std::size_t node = 0; // in the road graph
    velbase::Vec2 point;  // the node's
    std::optional<velbase::JunctionKind> stored;
    std::int32_t kind = 0;                                 // the choice shown
    std::optional<velbase::geom::RoundaboutRecord> record; // the node's in the built scene
    std::optional<std::string> hint;
    std::optional<velbase::junction::Roundabout> sizes; // the rows, when shown
};

// None without a road-graph node within 0.5 m of the point.
std::optional<JunctionView> junction_view(const velbase::MapDoc &doc,
                                          const intersections::Intersections &junctions,
                                          velbase::Vec2 point);

// A new kind picked: the open size edit closes first, then one "Change junction" step.
void pick_junction_kind(PlanState &plan, Editor &editor,
                        const intersections::Intersections &junctions, const JunctionView &view,
                        std::int32_t kind);
// The size rows in one frame: a change writes the roundabout live; a frame with no change and
// no active row closes the edit as one "Change junction" step.
void roundabout_rows_event(PlanState &plan, Editor &editor, const JunctionView &view,
                           const velbase::junction::Roundabout &edited, bool changed, bool active);

// [SECTION] Segment actions

enum class SegmentAction : std::uint8_t { UseRoadStyle, Previous, Next, Delete };

// The segment the step selects, wrapping round the road's `count` segments.
std::size_t stepped_segment(std::size_t index, std::size_t count, int step);
// One button of the row, for the selected segment.
void segment_action(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                    std::size_t count, SegmentAction action);

// [SECTION] Toolkit layer

void intersection_card(const widgets::CardAccent &accent, std::string_view title,
                       const std::optional<std::string> &subtitle,
                       const intersections::JunctionPoint &record, PlanState &plan, Editor &editor,
                       const intersections::Intersections &junctions);
void junction_panel(PlanState &plan, Editor &editor, const intersections::Intersections &junctions,
                    velbase::Vec2 point);
// The row under the selected segment; nothing without a valid selected segment.
void segment_actions_row(PlanState &plan, Editor &editor);

} // namespace velmark::junction_panel
