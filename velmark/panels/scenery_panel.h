// The scenery tool's card: its mode, what to scatter and the brush, the picked piece edited
// live (kind, size, turn) or deleted, and "Remove all scenery". What a row event does is a
// plain function of the plan state and the editor; the toolkit layer only turns rows into
// events.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::scenery_panel {

using editor::Editor;
using viewport2d::PlanState;
using widgets::ChoiceOption;
using widgets::RowResponse;

// [SECTION] Options and texts

inline constexpr ChoiceOption<std::uint8_t> mode_options[3] = {
    {"Paint", 0, "Scatter scenery with a brush"},
    {"Erase", 1, "Take scenery away with a brush"},
    {"Pick", 2, "Select a piece to move, resize or delete it"}};

// The name and chip colour of each kind, by kind value.
struct KindLook {
    const char *name = "";
    widgets::Colour chosen = 0;
};
inline constexpr std::array<KindLook, 10> kind_looks = {{{"Round tree", 0xff469646},
                                                         {"Pine", 0xff426422},
                                                         {"Birch", 0xff5abe96},
                                                         {"Palm", 0xff82aa46},
                                                         {"Bush", 0xff3ca062},
                                                         {"Flowers", 0xff966ee2},
                                                         {"Tall grass", 0xff50c4b4},
                                                         {"Rock", 0xff888c8c},
                                                         {"Boulders", 0xff666868},
                                                         {"Log", 0xff3c648c}}};

std::string_view mode_hint(viewport2d::SceneryMode mode);

// The Turn field's value: the angle in degrees wrapped into 0 .. 360.
double turn_degrees(double angle);
// What the field shows, "303°" for -1 rad.
std::string turn_text(double angle);

// A click on a kind chip: an unchosen kind is appended, a chosen one leaves the list entirely.
void toggle_kind(std::vector<velbase::SceneryKind> &kinds, velbase::SceneryKind kind);

// [SECTION] Row events

enum class Row : std::uint8_t {
    Mode,   // value: the mode
    Kind,   // a chip of what to scatter; value: the kind
    Radius, // the brush rows write the tool state only
    Density,
    Variety,
    EraseOnlyChosen, // value: 0 or 1
    RemoveAll,
    PieceKind, // value: the kind
    Size,
    Turn, // value: whole degrees
    Delete,
};

// What one row did in one frame. Buttons and chips only report `changed`.
struct RowEvent {
    Row row = Row::Mode;
    double value = 0;
    RowResponse response;
};

// Whether the row is one of the picked piece's number fields, which keep the edit open.
bool piece_row_active(const RowEvent &event);

// Before the card: a pick past the end of the list (an undo took the piece) is let go, and
// the piece edit with it, recording nothing.
void settle_pick(PlanState &plan, Editor &editor);
// One row's event; the piece rows edit the document's piece live.
void scenery_row_event(PlanState &plan, Editor &editor, const RowEvent &event);
// After the card: with no piece row active, the piece edit becomes one "Change scenery" step.
void close_piece_edit(PlanState &plan, Editor &editor, bool active);
// One frame of the panel given its events; gives whether a piece row was active.
bool scenery_panel_frame(PlanState &plan, Editor &editor, std::span<const RowEvent> events);

// [SECTION] Toolkit layer

// The "Scenery" card; gives whether a piece row was active.
bool scenery_panel(const widgets::CardAccent &accent, std::string_view title,
                   const std::optional<std::string> &subtitle, PlanState &plan, Editor &editor);

} // namespace velmark::scenery_panel
