// The floor shape and roof sections of the floor panel: whether the storey has its own
// outline, giving it to other floors and taking it back, and the roof over the storey (the
// building's own on the top floor, the one over the open part of a lower floor). What the rows
// show and what their events do are plain functions; the toolkit layer only draws the rows and
// turns them into events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/kit/widgets.h"

namespace velmark::floor_panel {

// [SECTION] Floor shape

// The storey has a floor plan with its own outline.
bool has_own_shape(const velbase::Building &b, std::uint64_t storey);
// The storeys lo..hi in order, without the current one; empty when lo > hi.
std::vector<std::size_t> span_floors(std::size_t storey, std::int64_t lo, std::int64_t hi);

// How far the copy reaches with the dials' counts, cut to the building's floors.
struct ShapeReach {
    std::uint64_t up = 0, down = 0;
    bool operator==(const ShapeReach &) const = default;
};
ShapeReach shape_reach(const velbase::Building &b, std::uint64_t storey,
                       viewport2d::FloorSpan span);
// The copy button's text for the number of other floors.
std::string give_shape_text(std::uint64_t others);

// [SECTION] Roof

// The roof a lower floor shows while its plan holds none.
inline constexpr velbase::Roof floor_roof_default{
    velbase::RoofShape::Flat, 30, 0, false, 0.9, std::nullopt};

bool is_top_floor(const velbase::Building &b, std::uint64_t storey);
// The area of a lower storey that has no floor above it, in square metres.
double open_part_area(const velbase::Building &b, std::uint64_t storey);

// The roof the section edits and the material slot beside it; none when it is not shown.
struct RoofShown {
    bool top = false;
    double open_area = 0; // lower floors only
    velbase::Roof roof;
    std::optional<velbase::MaterialId> slot;
    bool operator==(const RoofShown &) const = default;
};
std::optional<RoofShown> roof_shown(const velbase::Building &b, std::uint64_t storey);

// The rows of the roof grid for the shape being shown.
struct FloorRoofRows {
    bool pitch = false, low_wall = false, overhang = false, ridge_across = false;
    bool operator==(const FloorRoofRows &) const = default;
};
FloorRoofRows floor_roof_rows_shown(velbase::RoofShape shape, bool top);

// A number field: its range, drag speed per pixel and decimals.
struct NumberField {
    double min = 0, max = 0, speed = 0;
    int decimals = 0;
};
inline constexpr NumberField roof_pitch_field{5, 70, 0.5, 0};
inline constexpr NumberField roof_low_wall_field{0, 3, 0.02, 2};
inline constexpr NumberField roof_overhang_field{0, 2.5, 0.02, 2};
// A typed or dragged value within the field, at its decimals; not a number keeps `shown`.
double field_value(double value, double shown, NumberField field);

inline constexpr widgets::ChoiceOption<std::uint8_t> floor_roof_shapes[3] = {
    {"Flat", 0, "Level, like a terrace"},
    {"Gable", 1, "Two slopes with a ridge"},
    {"Hip", 2, "Slopes on every side"}};

// [SECTION] Row events

enum class ShapeRow : std::uint8_t {
    SpanAbove,  // `value` the dial's count
    SpanBelow,  // `value` the dial's count
    GiveShape,  // the "Give this shape to ..." button
    ResetShape, // "Back to the building's shape"
    RoofShape,  // `value` the shape's byte
    Pitch,
    LowWall,
    Overhang,
    RidgeAcross, // `value` 0 or 1
    RoofMaterial // `material` the choice (none: the default look)
};

// What one row did in one frame; a button, a choice, a dial or a pick only reports `changed`.
struct ShapeEvent {
    ShapeRow row = ShapeRow::SpanAbove;
    double value = 0;
    widgets::RowResponse response;
    std::optional<velbase::MaterialId> material;
};

// The floor shape section's events of one frame: spans into the live interior state, copy and
// reset as their own steps.
void floor_shape_events(PanelInputs &in, std::span<const ShapeEvent> events);
// The roof section's events of one frame, as one live edit; an active row makes the panel busy.
void roof_events(PanelInputs &in, std::span<const ShapeEvent> events);

// [SECTION] Toolkit layer

// The rows of the roof grid; adds their events.
void floor_roof_rows(const RoofShown &shown, std::uint64_t building, std::uint64_t storey,
                     const velbase::MapDoc &doc, std::vector<ShapeEvent> &events);

} // namespace velmark::floor_panel
