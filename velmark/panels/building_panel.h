// The Building card of the selected building and the New building card of the building tool.
// What each row shows and what its events do to the card's copy of the building are plain
// functions; the toolkit layer at the end only draws the rows and turns them into events. The
// copy reaches the document through the building's live-edit slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/wall_finish_ui.h"
#include "velmark/kit/widgets.h"

namespace velmark::building_panel {

using editor::Editor;
using velbase::geom::SurfaceKind;
using viewport2d::PlanState;
using widgets::ChoiceOption;
using widgets::RowResponse;

// [SECTION] Options and fields

inline constexpr ChoiceOption<std::uint8_t> roof_shape_options[3] = {
    {"Flat", 0, "Level"},
    {"Gable", 1, "Two slopes with a ridge"},
    {"Hip", 2, "Slopes on every side"}};
inline constexpr ChoiceOption<std::uint8_t> style_options[4] = {
    {"Brick", 0, ""}, {"Concrete", 1, ""}, {"Plaster", 2, ""}, {"Glass", 3, ""}};

// A number field: its range and drag speed per pixel; `whole` rounds to whole numbers.
struct FieldRange {
    double min = 0, max = 0, speed = 0;
    bool whole = false;
};
inline constexpr FieldRange stories_field{1, 100, 0.1, true};
inline constexpr FieldRange storey_height_field{2, 8, 0.02};
inline constexpr FieldRange ground_height_field{2, 10, 0.02};
inline constexpr FieldRange pitch_field{5, 70, 0.5, true};
inline constexpr FieldRange overhang_field{0, 2.5, 0.02};
inline constexpr FieldRange parapet_field{0, 3, 0.02};

// A typed or dragged value within the field's range; a value that is not a number keeps the
// one shown.
double clamp_field(double value, double shown, FieldRange range);

// The surface kind of the outside walls for the style: brick, concrete, plaster or curtain wall.
SurfaceKind wall_surface_kind(velbase::BuildingStyle style);

// The four material rows of the Look section, in order.
struct PartRow {
    std::string_view label; // compared by its text, wherever the literal lives
    std::size_t index;
    std::optional<velbase::MaterialId> current;
    SurfaceKind default_look;
    bool operator==(const PartRow &) const = default;
};
std::array<PartRow, 4> building_part_rows(const velbase::Building &b);

// Which roof rows the shape shows.
struct RoofRows {
    bool pitch = false, overhang = true, parapet = false, ridge_across = false;
    bool operator==(const RoofRows &) const = default;
};
RoofRows roof_rows_shown(velbase::RoofShape shape);

// "Edit the inside" once the building has floor plans, else "Design the inside".
const char *inside_button_text(const velbase::Building &b);

// [SECTION] Row events

enum class Row : std::uint8_t {
    Stories,
    StoreyHeight,
    GroundHeight,
    RoofShape,
    Pitch,
    Overhang,
    Parapet,
    RidgeAcross, // the checkbox, 0 or 1
    Style,
    Material, // `value` the part's index, `material` the choice (none: the default look)
    WallLook, // `wall` the edited outside-wall finish
};

// What one row did in one frame; a choice, a checkbox or a pick only ever reports `changed`.
struct RowEvent {
    Row row = Row::Stories;
    double value = 0;
    RowResponse response;
    std::optional<velbase::MaterialId> material;
    velbase::WallLook wall;
};

// A changed row edits the copy, its value clamped to the row's range.
void apply_row_event(velbase::Building &copy, const RowEvent &event);

// One frame of the card's rows on the building with the id: the events edit a copy of it,
// which goes live through the building's slot. Gives whether a row was active. A missing
// building changes nothing.
bool building_rows_frame(PlanState &plan, Editor &editor, std::uint64_t building,
                         const std::vector<RowEvent> &events);

// [SECTION] Buttons

enum class Action : std::uint8_t { EnterInside, Duplicate, Delete };

// The building's open live edit is recorded first, so it stays its own undo step.
// EnterInside enters the building, Duplicate copies the selection, Delete deletes the selected
// building ("Delete building") and clears the selection of it.
void building_action(PlanState &plan, Editor &editor, std::uint64_t building, Action action);

// [SECTION] Toolkit layer

// The Building card of the building with the id; gives whether a row was active (dragged or
// holding the keyboard focus).
bool building_card(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor,
                   std::uint64_t building);
// Each adds the events of its rows, drawn inside the current card.
void building_size_rows(const velbase::Building &b, std::vector<RowEvent> &events);
void roof_rows(const velbase::Building &b, std::vector<RowEvent> &events);
void building_material_rows(const velbase::Building &b, const velbase::MapDoc &doc,
                            std::vector<RowEvent> &events);
// Duplicate and Delete; gives the one clicked.
std::optional<Action> building_action_row();

// How to draw a building; the next one starts like the building edited last.
void new_building_card(const widgets::CardAccent &accent, std::string_view title,
                       const std::optional<std::string> &subtitle);

} // namespace velmark::building_panel
