// The column and furniture sections of the floor panel: the next column, row of columns or
// furniture item to place, or the selected one. The rows' events edit the shown item in plain
// functions; the toolkit layer at the end draws the rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/floor/stairs_ui.h"

namespace velmark::floor_panel {

// [SECTION] Columns

inline constexpr widgets::ChoiceOption<std::uint8_t> column_shape_options[2] = {{"Round", 0, ""},
                                                                                {"Square", 1, ""}};
inline constexpr NumberField column_size_field{0.15, 3, 0.01, 2};
inline constexpr NumberField row_spacing_field{0.5, 20, 0.05, 1};

// The column the section shows: the template under the column tools, else the selected column
// when it names one of the storey, else the template.
struct ShownColumn {
    std::optional<std::size_t> index; // none: the template
    velbase::Column column;
    viewport2d::FloorSpan span;
    bool operator==(const ShownColumn &) const = default;
};
bool columns_section_shown(const viewport2d::InteriorState &in);
ShownColumn shown_column(const velbase::Building &b, const viewport2d::InteriorState &in);
// "New row of columns", "New column" or "Selected column".
std::string_view column_title(const viewport2d::InteriorState &in, const ShownColumn &shown);

// Which of the grid's rows are drawn; "Material" always is.
struct ColumnRows {
    bool diameter = false, side = false, turn = false, spacing = false;
    bool operator==(const ColumnRows &) const = default;
};
ColumnRows column_rows_shown(velbase::ColumnShape shape, viewport2d::InteriorToolKind tool);

inline constexpr const char *column_misfit_text =
    "The column does not fit like that: it would stand off the floor or on something.";

enum class ColumnRow : std::uint8_t {
    Shape,    // `value` the shape's byte
    Size,     // metres, for "Diameter" and "Side"
    Turn,     // degrees
    Spacing,  // metres between the columns of a row
    Material, // `material` the choice (none: the default look)
    Above,    // the dial's new count
    Below,
    Delete,
};
struct ColumnEvent {
    ColumnRow row = ColumnRow::Shape;
    double value = 0;
    RowResponse response;
    std::optional<velbase::MaterialId> material;
};

// One frame of the section's rows, as for stairs: a changed column becomes the template and,
// for a selected one, goes live onto it and its copies where it fits; a changed dial spreads the
// selected column (its own undo step) or sets the template's span; the spacing goes into the
// interior state.
void columns_frame(PanelInputs &in, const std::vector<ColumnEvent> &events, bool shift);

// [SECTION] Furniture

struct FurnitureKindEntry {
    const char *label;
    velbase::FurnitureKind kind;
    double width, depth; // what a click on the kind sets
};
inline constexpr std::array<FurnitureKindEntry, 11> furniture_kinds{{
    {"Bed", velbase::FurnitureKind::Bed, 1.6, 2.0},
    {"Sofa", velbase::FurnitureKind::Sofa, 2.0, 0.9},
    {"Table", velbase::FurnitureKind::Table, 1.4, 0.8},
    {"Chair", velbase::FurnitureKind::Chair, 0.45, 0.45},
    {"Desk", velbase::FurnitureKind::Desk, 1.4, 0.7},
    {"Wardrobe", velbase::FurnitureKind::Wardrobe, 1.0, 0.6},
    {"Shelf", velbase::FurnitureKind::Shelf, 1.0, 0.3},
    {"Kitchen counter", velbase::FurnitureKind::Counter, 1.8, 0.6},
    {"Toilet", velbase::FurnitureKind::Toilet, 0.4, 0.7},
    {"Sink", velbase::FurnitureKind::Sink, 0.55, 0.45},
    {"Bath", velbase::FurnitureKind::Bath, 1.7, 0.75},
}};
inline constexpr NumberField furniture_size_field{0.2, 4, 0.02, 2};

struct ShownFurniture {
    std::optional<std::size_t> index; // none: the template
    velbase::Furniture item;
    bool operator==(const ShownFurniture &) const = default;
};
bool furniture_section_shown(const velbase::Building &b, const viewport2d::InteriorState &in);
ShownFurniture shown_furniture(const velbase::Building &b, const viewport2d::InteriorState &in);

inline constexpr const char *furniture_misfit_text =
    "It does not fit like that: it would stand off the floor or in a wall or the stairs.";

enum class FurnitureRow : std::uint8_t {
    Kind,      // `value` the kind's byte; sets the kind's sizes, also when it is the same kind
    Width,     // metres
    Depth,     // metres
    Direction, // degrees
    Turn,      // a click of "Turn 90°"
    Delete,
};
struct FurnitureEvent {
    FurnitureRow row = FurnitureRow::Kind;
    double value = 0;
    RowResponse response;
};

// One frame of the section's rows: a changed item becomes the template and, for a selected
// item that still lies on the floor, goes live into the building; "Delete" deletes it.
void furniture_frame(PanelInputs &in, const std::vector<FurnitureEvent> &events);

} // namespace velmark::floor_panel
