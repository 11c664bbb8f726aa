// The "Ground needs a decision" window: while a ground of the map has lost its enclosing
// region, or a road cut it into pieces, the user deletes or detaches it, or chooses the pieces
// that keep it. What the window offers and what a choice does are plain functions of the
// document; the toolkit layer draws the buttons and runs the chosen one after the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"

namespace velmark::ground_decision {

using editor::Editor;
using viewport2d::PlanState;

// "Grass", "Sand", "Dirt", "Gravel", "Concrete".
const char *ground_kind_name(velbase::GroundKind kind);

// The choice of one frame, run once the window is drawn so that the window never reads a
// ground that changes under it.
struct Decision {
    enum class Action : std::uint8_t { Delete, Detach, KeepPieces };
    Action action = Action::Detach;
    std::uint64_t ground = 0;
    std::vector<std::uint64_t> pieces; // for KeepPieces
    bool operator==(const Decision &) const = default;
};

struct DecisionButton {
    std::string label;
    Decision decision;
    bool operator==(const DecisionButton &) const = default;
};

// What the window shows for the first ground, in document order, that waits for a choice.
struct DecisionView {
    std::uint64_t ground = 0;
    std::string text;
    std::string weak_text; // dimmed
    std::vector<DecisionButton> buttons;
    bool pieces = false; // the buttons wrap, one per piece
    bool operator==(const DecisionView &) const = default;
};

// None while no ground waits. A split without any piece is offered as an open ground, so that
// no choice loses the ground by accident.
std::optional<DecisionView> decision_view(const velbase::MapDoc &doc);

// Each runs its command through the history, or records nothing when the ground is gone or
// nothing would change.
void delete_orphaned_ground(Editor &editor, std::uint64_t ground);
void detach_orphaned_ground(Editor &editor, std::uint64_t ground);
void keep_ground_pieces(Editor &editor, std::uint64_t ground,
                        const std::vector<std::uint64_t> &pieces);
void run_decision(Editor &editor, const Decision &decision);

// [SECTION] Toolkit layer

// Once per frame after the panels: selects the waiting ground, shows the window at (70, 90)
// and runs the choice made in it.
void ground_decision_window(PlanState &plan, Editor &editor);

} // namespace velmark::ground_decision
