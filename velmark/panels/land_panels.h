// The land's cards of the inspector: the sculpt tool's Terrain card, the lake-or-river tool's
// New water card, and the cards of a selected water and of a selected ground. What a row event
// does is a plain function of the document, the plan state and the event; the toolkit layer
// at the end only draws the rows and turns them into events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/panels/road_panel.h"
#include "velmark/kit/widgets.h"

namespace velmark::land_panels {

using editor::Editor;
using viewport2d::PlanState;
using widgets::ChoiceOption;
using widgets::RowResponse;

// [SECTION] Options and ranges

inline constexpr ChoiceOption<std::uint8_t> brush_mode_options[4] = {
    {"Raise", 0, "Pushes the land up (Shift: down)"},
    {"Lower", 1, "Pushes the land down"},
    {"Smooth", 2, "Evens out bumps"},
    {"Flatten", 3, "Pulls the land to one height"}};
inline constexpr ChoiceOption<std::uint8_t> water_kind_options[2] = {
    {"Lake", 0, "An outline filled with water"},
    {"River", 1, "A line the water flows along, downhill"}};

// A slider's or number field's range, and the drag speed per pixel of a number field; a typed
// or dragged value is brought into it (`clamp_field`).
using ValueRange = road_panel::FieldRange;
using road_panel::clamp_field;
inline constexpr ValueRange brush_radius_range{5, 150, 0};
inline constexpr ValueRange brush_strength_range{0.5, 12, 0};
inline constexpr ValueRange water_width_range{2, 80, 0.2};
inline constexpr ValueRange water_depth_range{0.5, 15, 0.05};
inline constexpr ValueRange water_level_range{-300, 300, 0.05};

// The look a land or ground slot shows while it has no material of its own.
struct DefaultLook {
    std::string_view name;
    velbase::Rgb colour;
};
DefaultLook ground_default_look(velbase::GroundKind kind);
inline constexpr DefaultLook flat_land_look{"Grass", {0.3f, 0.48f, 0.25f}};
inline constexpr DefaultLook steep_land_look{"Dirt", {0.42f, 0.31f, 0.21f}};

// [SECTION] Row events

enum class Row : std::uint8_t {
    // Terrain card
    BrushMode,
    BrushRadius,
    BrushStrength,
    FlatMaterial,
    SteepMaterial,
    FlattenAll,
    // New water card
    NewWaterKind,
    NewWaterWidth,
    NewWaterDepth,
    BridgeNewWater,
    // Water card
    Level,
    Width,
    Depth,
    DigBed,
    BridgeRoads,
    DeleteWater,
    DeleteAndFill,
    // Ground card
    GroundType,
    GroundMaterial,
    Detach,
    DeleteGround,
};

// What one row did in one frame: a new value (an option's value for a choice, 1 or 0 for a
// checkbox; buttons carry none), a material for a slot, and the response of a value row.
// A choice, a slot or a button only ever reports `changed`.
struct RowEvent {
    Row row = Row::BrushRadius;
    double value = 0;
    std::optional<velbase::MaterialId> material;
    RowResponse response{true, false, false};
};

// [SECTION] Terrain card

// Every sample that is not 0, as (column, row, height in cm), in chunk order.
struct TerrainSample {
    std::int32_t col = 0;
    std::int32_t row = 0;
    std::int16_t height = 0;
};
std::vector<TerrainSample> nonzero_terrain_samples(const velbase::Terrain &terrain);

// "Flatten terrain": every raised or lowered sample back to 0 as one step; nothing on flat
// land.
void flatten_all_terrain(Editor &editor);

// One frame of the card's events: the brush takes its rows; the material slots change a copy
// of the land style, which becomes one "Change land material" step when it ends different.
void terrain_card_events(PlanState &plan, Editor &editor, const std::vector<RowEvent> &events);

// [SECTION] New water card

// The tool's settings; no step.
void new_water_row_event(PlanState &plan, const RowEvent &event);

// [SECTION] Water card

// The card's copy of the water and the two flags it sets in a frame.
struct WaterCardState {
    velbase::Water copy;
    bool active = false;         // a row is dragged or holds the keyboard focus
    bool width_finished = false; // the Width row's drag stopped or its field lost the focus
};

// Applies a value row's event to the copy: a lake has no Width row and a river no Water level.
void water_row_event(WaterCardState &state, const RowEvent &event);

// One frame of the card for the water `id`: its rows edit a copy that goes into the document
// live (the pending water edit keeps the water from before); a finished width edit, or "Dig the
// bed again", digs the bed of the water as just edited; the other buttons act after that.
// Gives whether a row was active, so the caller closes the edit as one step only after it.
bool water_card_events(PlanState &plan, Editor &editor, std::uint64_t id,
                       const std::vector<RowEvent> &events);

// [SECTION] Ground card

struct GroundCardView {
    velbase::GroundKind kind = velbase::GroundKind::Grass;
    bool attached = false;
    std::optional<velbase::MaterialId> material;
    DefaultLook look; // of the kind, for a ground without a material
    std::string badge;
    widgets::Colour badge_colour = 0;
    bool detach_shown = false;
};
// None for a missing ground.
std::optional<GroundCardView> ground_card_view(const velbase::MapDoc &doc, std::uint64_t id);

// Type, Material, Detach and Delete each are one step; picking a type also sets the kind of
// the next ground laid.
void ground_row_event(PlanState &plan, Editor &editor, std::uint64_t id, const RowEvent &event);

// [SECTION] Toolkit layer

void terrain_card(const widgets::CardAccent &accent, std::string_view title,
                  const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor);
void new_water_card(const widgets::CardAccent &accent, std::string_view title,
                    const std::optional<std::string> &subtitle, PlanState &plan);
// Gives whether a row was active (dragged or holding the keyboard focus).
bool water_card(const widgets::CardAccent &accent, std::string_view title,
                const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor);
void ground_card(const widgets::CardAccent &accent, std::string_view title,
                 const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor);

} // namespace velmark::land_panels
