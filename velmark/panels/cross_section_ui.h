// The "Cross-section" card of a selected road or segment: its strip, edge and prop rows edit a
// working copy of the cross-section in force, and the card hands the changed copy to the
// pending profile edit. The decisions are plain functions over the card's frame and the rows'
// events; the toolkit layer only turns widgets into events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "velbase/document/doc.h"
#include "velbase/history/clipboard.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/material_picker.h"
#include "velmark/kit/widgets.h"

namespace velmark::cross_section_ui {

using editor::Editor;
using viewport2d::CrossSectionPick;
using viewport2d::CrossSectionRow;
using viewport2d::PlanState;

// [SECTION] Tables

// The strip kinds in the order of the kind drop-down and the "Add a strip" menu; a lane is
// listed once, as a two-way one.
struct StripKindEntry {
    const char *name;
    velbase::StripKind kind;
    double width, height;
    const char *look;    // the default look's name
    velbase::Rgb colour; // and its colour
};
inline constexpr std::array<StripKindEntry, 6> strip_kinds{{
    {"Lane", velbase::StripKind::LaneBoth, 3.5, 0.2, "road", {0.19f, 0.21f, 0.26f}},
    {"Footpath", velbase::StripKind::Footpath, 2.0, 0.35, "footpath", {0.66f, 0.63f, 0.58f}},
    {"Median", velbase::StripKind::Median, 2.0, 0.3, "grass", {0.30f, 0.48f, 0.25f}},
    {"Verge", velbase::StripKind::Verge, 2.0, 0.22, "grass", {0.30f, 0.48f, 0.25f}},
    {"Shoulder", velbase::StripKind::Shoulder, 1.5, 0.2, "gravel", {0.52f, 0.49f, 0.43f}},
    {"Solid", velbase::StripKind::Solid, 0.4, 3.0, "wall", {0.62f, 0.45f, 0.35f}},
}};

struct EdgeKindEntry {
    const char *name;
    velbase::EdgeKind kind;
    double height, thickness;
    const char *look;
    velbase::Rgb colour;
};
inline constexpr std::array<EdgeKindEntry, 3> edge_kinds{{
    {"Wall", velbase::EdgeKind::Wall, 2.5, 0.3, "edge wall", {0.62f, 0.45f, 0.35f}},
    {"Fence", velbase::EdgeKind::Fence, 1.2, 0.06, "fence", {0.55f, 0.42f, 0.28f}},
    {"Rail", velbase::EdgeKind::Rail, 0.8, 0.25, "rail", {0.72f, 0.74f, 0.77f}},
}};

struct PropKindEntry {
    const char *name;
    velbase::PropKind kind;
    double spacing, inset;
};
inline constexpr std::array<PropKindEntry, 3> prop_kinds{{
    {"Lamp post", velbase::PropKind::Lamp, 30.0, -0.7},
    {"Tree", velbase::PropKind::Tree, 12.0, -1.2},
    {"Bollard", velbase::PropKind::Bollard, 4.0, -0.4},
}};

inline constexpr std::array<const char *, 2> side_names{"Left", "Right"};

// The table entry of a strip's kind; every lane is "Lane".
const StripKindEntry &strip_kind_entry(velbase::StripKind kind);
const EdgeKindEntry &edge_kind_entry(velbase::EdgeKind kind);
const PropKindEntry &prop_kind_entry(velbase::PropKind kind);

// The lane direction button: its icon, hover text and the direction a click gives.
struct DirectionLook {
    widgets::IconKind icon;
    const char *hover;
    velbase::Dir next;
};
DirectionLook direction_look(velbase::Dir dir);

// The entries of the edge and prop Add menus: every kind on the left, then on the right,
// each read as "Left wall".
std::string add_menu_label(velbase::Side side, std::string_view kind_name);

// The "Start from" entries, in menu order.
inline constexpr std::array<const char *, 6> preset_names{"Single lane",
                                                          "Street with footpaths",
                                                          "Divided road (2 + 2 lanes)",
                                                          "Divided road (3 + 3 lanes)",
                                                          "Walled lane",
                                                          "Tree-lined road"};

// The number fields of the rows, each with its label, range and drag speed per pixel.
enum class NumberField : std::uint8_t {
    StripWidth,
    StripHeight,
    EdgeHeight,
    EdgeThickness,
    PropSpacing,
    PropInset
};
struct NumberRange {
    const char *label;
    double min, max, speed;
};
NumberRange number_range(NumberField field);

// [SECTION] The card's frame

// What one frame of the card works on; nothing of it outlives the frame.
struct CardFrame {
    velbase::ProfileTarget target;
    velbase::Profile working; // the rows edit this copy in place
    velbase::Profile start;   // as it was when the frame began
    bool apply_now = false;   // a discrete change: one step at once
    bool busy = false;        // a number field is dragged or holds the focus
    velbase::Traffic traffic = velbase::Traffic::Left;
    std::optional<CrossSectionPick> pick_in; // the stored pick, when it is of this target
    std::optional<CrossSectionPick> pick_out;
    // The list being drawn asks for these; they are carried out after its rows.
    std::optional<std::pair<std::size_t, std::size_t>> swap;
    std::optional<std::size_t> remove;
};

// The frame for the current target; none when the target or its cross-section is missing, and
// then the card draws nothing.
std::optional<CardFrame> open_card_frame(const PlanState &plan, const velbase::MapDoc &doc);

// After the card: a changed copy goes to the pending profile edit, at once as one step when a
// discrete change asked for it; with no field busy the live edit closes; the pick is stored.
void close_card_frame(PlanState &plan, Editor &editor, const CardFrame &frame);

bool is_picked(const CardFrame &frame, CrossSectionRow list, std::size_t index);

// [SECTION] Row events

// What a row's widgets did in one frame.
namespace row_event {
struct Select {}; // the element's number was clicked
struct Kind {
    std::size_t entry = 0; // in the list's kind table
};
struct Direction {};
struct Side {
    velbase::Side side = velbase::Side::Left;
};
struct MoveLeft {};
struct MoveRight {};
struct Remove {};
// A number field that changed, or is dragged or focused this frame.
struct Number {
    NumberField field = NumberField::StripWidth;
    double value = 0;
    bool active = false;
};
struct Material {
    material_ui::MaterialChoice choice;
};
} // namespace row_event
using RowEvent = std::variant<row_event::Select, row_event::Kind, row_event::Direction,
                              row_event::Side, row_event::MoveLeft, row_event::MoveRight,
                              row_event::Remove, row_event::Number, row_event::Material>;

// The rows of a list start: no move or removal is asked for yet.
void begin_list(CardFrame &frame);
// One event of element `index` of a list, applied to the working copy in place. Moves and
// removals are only asked for here; events that do not fit the element change nothing.
void row_input(CardFrame &frame, CrossSectionRow list, std::size_t index, const RowEvent &event);
// After a list's rows: the asked-for swap, then the removal (the last strip stays), with the
// pick following its element.
void end_list(CardFrame &frame, CrossSectionRow list);

// [SECTION] Add menus and presets

// Appends the new element of the menu entry: `entry` in the strip kinds, or in the edge or
// prop kinds on the given side.
void add_strip(CardFrame &frame, std::size_t entry);
void add_edge(CardFrame &frame, velbase::Side side, std::size_t entry);
void add_prop(CardFrame &frame, velbase::Side side, std::size_t entry);

// The strips, edges and props of preset `entry` for the working copy and the traffic side,
// keeping the working copy's level.
velbase::Profile preset_profile(std::size_t entry, const velbase::Profile &working,
                                velbase::Traffic traffic);
void choose_preset(CardFrame &frame, std::size_t entry);

// [SECTION] A frame from events

// One input of the card in a frame, for driving it without the toolkit.
namespace card_input {
struct Row {
    CrossSectionRow list = CrossSectionRow::Strip;
    std::size_t index = 0;
    RowEvent event;
};
struct Preset {
    std::size_t entry = 0;
};
struct AddStrip {
    std::size_t entry = 0;
};
struct AddEdge {
    velbase::Side side = velbase::Side::Left;
    std::size_t entry = 0;
};
struct AddProp {
    velbase::Side side = velbase::Side::Left;
    std::size_t entry = 0;
};
} // namespace card_input
using CardInput = std::variant<card_input::Row, card_input::Preset, card_input::AddStrip,
                               card_input::AddEdge, card_input::AddProp>;

// A whole frame of the card, its inputs taken in the order the card draws them: the preset,
// then each list's rows, its carried-out requests and its Add menu. Gives whether the card was
// shown.
bool run_card_frame(PlanState &plan, Editor &editor, std::span<const CardInput> inputs);

// [SECTION] Toolkit layer

// The shape group and the three lists, inside a card body.
void cross_section_lists(CardFrame &frame, const velbase::MapDoc &doc);

// The card for the current target, and its edit flow, once per inspector pass. `head` draws
// the rows above the lists and gives whether one of them is busy. Gives whether any row is.
bool cross_section_section(PlanState &plan, Editor &editor, const widgets::CardAccent &accent,
                           std::string_view title, const std::optional<std::string> &subtitle,
                           const std::function<bool()> &head = {});

} // namespace velmark::cross_section_ui
