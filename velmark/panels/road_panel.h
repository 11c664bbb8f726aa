// The road, segment and new-roads cards, and the head of the cross-section card (level, low
// clearances, automatic ramps). What each row shows and what an event of a row does are plain
// functions; the toolkit layer at the end only draws them and turns the rows into events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/history/history.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::road_panel {

using editor::Editor;
using viewport2d::PlanState;
using widgets::ChoiceOption;
using widgets::RowResponse;

// [SECTION] Options and fields

inline constexpr ChoiceOption<std::uint8_t> road_kind_options[2] = {
    {"Road", 0, "Lanes and footpaths you drive on"},
    {"Wall", 1, "A solid wall of the given height"}};
inline constexpr ChoiceOption<std::uint8_t> new_road_kind_options[2] = {{"Road", 0, ""},
                                                                        {"Wall", 1, ""}};
inline constexpr ChoiceOption<std::uint8_t> corner_options[3] = {{"Round", 0, "Rounded corners"},
                                                                 {"Sharp", 1, "Pointed corners"},
                                                                 {"Cut", 2, "Flattened corners"}};
inline constexpr ChoiceOption<std::int32_t> level_options[3] = {
    {"Ground", 0, "On the ground"},
    {"Bridge", 1, "Raised above the ground"},
    {"Tunnel", -1, "Under the ground"}};

// A number field: its range and its drag speed per pixel.
struct FieldRange {
    double min = 0, max = 0, speed = 0;
};
inline constexpr FieldRange width_field{0.1, 100, 0.05};
inline constexpr FieldRange height_field{0, 100, 0.02};
inline constexpr FieldRange offset_field{3, 60, 0.1};

// A typed or dragged value brought into the field's range; a value that is not a number keeps
// the one shown.
double clamp_field(double value, double shown, FieldRange range);

// The simple values of the kind presets: 0 a road, 1 a wall.
velbase::SimpleCrossSection kind_preset(std::uint8_t kind);

// [SECTION] Row events

enum class Row : std::uint8_t { Kind, Width, Height, Corners };

// What one row did in one frame: a new value (the option's value for a choice) with the
// row's response. A choice row only ever reports `changed`.
struct RowEvent {
    Row row = Row::Width;
    double value = 0;
    RowResponse response;
};

// [SECTION] Road card

struct RoadCardView {
    std::vector<std::uint64_t> roads; // the selected ones, in set order
    velbase::SimpleCrossSection first;
    bool single_strip = false;
    std::optional<std::string> merged_notice; // "Merged by width: ..."
    std::optional<std::string> width_text;    // the Width row as a text (several strips)
    // With exactly one selected road that exists:
    std::optional<std::string> own_segments_notice; // and the reset button
    bool segment_hint = false;
    bool operator==(const RoadCardView &) const = default;
};

RoadCardView road_card_view(const velbase::MapDoc &doc, const std::vector<std::uint64_t> &roads,
                            const std::vector<std::string> &overlap_labels);
// Kind and Corners are one step each; Width and Height edit live, one step per interaction.
void road_row_event(PlanState &plan, Editor &editor, const RoadCardView &view,
                    const RowEvent &event);
// "Reset all segments to this style": one "Reset segments" step, or nothing.
void reset_all_segments(Editor &editor, std::uint64_t road);

// [SECTION] Segment card

struct SegmentCardView {
    std::uint64_t road = 0;
    std::size_t index = 0;
    velbase::SimpleCrossSection shown; // of the segment's effective cross-section
    bool single_strip = false;
    bool own_style = false;
    double road_width = 0; // the road's own total width
    std::optional<std::string> width_text;
    std::string note; // the notice with its own style, else the hint
    bool operator==(const SegmentCardView &) const = default;
};

// None for a missing road or an index past its segments.
std::optional<SegmentCardView> segment_card_view(const velbase::MapDoc &doc, std::uint64_t road,
                                                 std::size_t index);
// Width and Height only; the segment's other values stay as shown.
void segment_row_event(PlanState &plan, Editor &editor, const SegmentCardView &view,
                       const RowEvent &event);

// [SECTION] New-roads card

// Kind writes the presets; Width and Height write straight into the settings. No step.
void new_road_row_event(viewport2d::NewRoadSettings &settings, const RowEvent &event);

// [SECTION] Cross-section head: level, clearances, ramps

// Ground 0, bridge 1, tunnel -1.
std::int32_t level_choice(const velbase::Level &level);
// The level of a new choice, 6.0 m up or down.
velbase::Level chosen_level(std::int32_t choice);

// A level picked: one step at once, the offset starting at 6.0 m.
void pick_level(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                std::int32_t choice);
// The offset dragged or typed, live: the open cross-section edit records it when it closes.
void edit_level_offset(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                       double offset);

// The low places the document has, found once per change of its roads or land (the terrain
// lifts the bases) and kept with the revisions they were found at.
struct ClearanceCache {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> revisions; // roads, land
    std::vector<velbase::geom::LowClearance> records;
};
const std::vector<velbase::geom::LowClearance> &low_clearances(ClearanceCache &cache,
                                                               const velbase::MapDoc &doc,
                                                               const velbase::Revisions &revisions);

// The notices of the first three low places of the target road (or of its segment).
std::vector<std::string> clearance_notices(const std::vector<velbase::geom::LowClearance> &records,
                                           std::uint64_t road, std::optional<std::size_t> segment);

// The ramps note, when the road or the working copy is off the ground; none else.
std::optional<std::string> ramps_note(const velbase::Polyline &road, const velbase::Level &working);
// The checkbox: one "Change ramps" step when the flag ends different.
void set_ramps(Editor &editor, std::uint64_t road, bool wanted);

// [SECTION] Toolkit layer

// Each gives whether a row was active (dragged or holding the keyboard focus).
bool road_card(const widgets::CardAccent &accent, std::string_view title,
               const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor,
               const std::vector<std::string> &overlap_labels);
bool segment_style_card(const widgets::CardAccent &accent, std::string_view title,
                        const std::optional<std::string> &subtitle, PlanState &plan,
                        Editor &editor);
void new_road_card(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle,
                   viewport2d::NewRoadSettings &settings);
// The level row, its hint, the low-place notices and the ramps checkbox for the target; gives
// whether the offset field was busy. A level pick is one step at once.
bool road_profile_head(PlanState &plan, Editor &editor, const velbase::ProfileTarget &target,
                       ClearanceCache &clearances);

} // namespace velmark::road_panel
