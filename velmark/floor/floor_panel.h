// The side column of an entered building: the floor list, the tool palette and one section
// for each thing selected or about to be placed. Every section reads the frame's copies of the
// building and of the interior state; a value of a thing already built goes live into the
// document and is recorded once as "Change" when no field is busy any more.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::floor_panel {

// What every section of one frame works with.
struct PanelInputs {
    const velbase::Building &building;         // copied at the start of the frame
    const viewport2d::InteriorState &interior; // copied at the start of the frame
    viewport2d::PlanState &plan;               // its live interior state may be gone
    editor::Editor &editor;
    bool busy = false; // a value field is dragged or holds the keyboard
};

// A change of something already in the building: the first change of an edit keeps the
// building as it was in `pending_building`, then the change is written into the document's
// building. No step is recorded here.
void live_edit(PanelInputs &in, const std::function<void(velbase::Building &)> &change);
// A value of the next thing to be placed: into the live interior state, when there is one.
void edit_interior(PanelInputs &in, const std::function<void(viewport2d::InteriorState &)> &change);
// 4 px, the section's title with its icon, 2 px.
void section_begin(widgets::IconKind icon, std::string_view title);

// The card, drawn by the inspector while a building is entered.
void inside_building_panel(viewport2d::PlanState &plan, editor::Editor &editor);

// The sections after the floor list and the palette; each decides whether it is shown.
void floor_shape_section(PanelInputs &in);
void roof_section(PanelInputs &in);
void stairs_section(PanelInputs &in);
void floor_opening_section(PanelInputs &in);
void columns_section(PanelInputs &in);
void furniture_section(PanelInputs &in);
void room_section(PanelInputs &in);
void wall_opening_section(PanelInputs &in);

// [SECTION] What the panel shows

// "{floor name} · {walls} wall{s}" of the storey; a storey without a floor plan has 0 walls.
std::string inside_subtitle(const velbase::Building &b, std::uint64_t storey);
// "G" for the ground floor, then the storey numbers.
std::vector<std::string> floor_button_labels(std::uint32_t stories);
// "{} floors · {:.1} m per floor"
std::string floors_line(const velbase::Building &b);

using PaletteOption = widgets::ChoiceOption<widgets::KindPayload>;
// The tool palette's four rows.
inline constexpr PaletteOption palette_row_1[3] = {
    {"Select", {0, 0}, "Click walls, doors and windows; drag them"},
    {"Wall", {1, 0}, "Draw walls"},
    {"Erase", {8, 0}, "Click to delete"}};
inline constexpr PaletteOption palette_row_2[4] = {
    {"Door", {2, 0}, "Place a door"},
    {"Window", {2, 1}, "Place a window"},
    {"Opening", {2, 2}, "Place a plain gap (an archway)"},
    {"Stairs", {3, 0}, "Place stairs up to the next floor"}};
inline constexpr PaletteOption palette_row_3[2] = {
    {"Column", {6, 0}, "Place a pillar that holds up the floor above"},
    {"Row of columns",
     {7, 0},
     "Place columns evenly along a line, such as under the edge of an overhang"}};
inline constexpr PaletteOption palette_row_4[3] = {
    {"Furniture", {4, 0}, "Place beds, tables, chairs and the like"},
    {"Add area", {5, 0}, "Make this floor bigger: draw an area to add to its shape"},
    {"Cut area", {5, 1}, "Make this floor smaller: draw an area to cut out of its shape"}};

// The hint under the palette for the tool and its drawn points: the plan's own hint line.
std::string tool_hint(const viewport2d::InteriorState &interior);

// The length of the selected wall, when it names a wall of the storey.
std::optional<double> selected_wall_length(const velbase::Building &b,
                                           const viewport2d::InteriorState &interior);

// [SECTION] What the panel's own rows do

// A live edit still open is recorded as its own "Change" before each of these.
// Another floor: the selection and the drawn points go; tool, message and templates stay.
void switch_floor(PanelInputs &in, std::uint64_t storey);
// The tool chosen in the palette, when it is another one.
void choose_tool(PanelInputs &in, viewport2d::InteriorTool tool);
void delete_selected_wall(PanelInputs &in);
// "Done": leaves the building.
void leave_building(PanelInputs &in);
// The live edit becomes one "Change" step once no field is busy.
void commit_when_idle(PanelInputs &in);

} // namespace velmark::floor_panel
