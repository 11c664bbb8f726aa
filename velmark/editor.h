// The edited map and its undo history: the one `Editor` state object of the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "velbase/commands.h"
#include "velbase/doc.h"

namespace velmark::editor {

// What becomes of a ground area that a road splits: 0 lets every piece keep the ground.
enum class GroundSplitPolicy : std::uint8_t { EveryPiece };

inline constexpr std::size_t history_limit = 10000;

struct History {
    std::deque<std::unique_ptr<velbase::EditCommand>> undo;  // newest at the back
    std::vector<std::unique_ptr<velbase::EditCommand>> redo; // newest last
    std::size_t limit = history_limit;
    GroundSplitPolicy ground_split = GroundSplitPolicy::EveryPiece;
};

struct Editor {
    velbase::MapDoc doc = velbase::empty_map_document();
    History history;
};

// Applies the command, records it as the newest undo step, forgets the redo list and drops the
// oldest step past the limit.
void apply_and_push(Editor &editor, std::unique_ptr<velbase::EditCommand> command);
// Records a command whose change is already in the document.
void push_undo(Editor &editor, std::unique_ptr<velbase::EditCommand> command);
// Empties both lists and resets the limit; the ground split policy stays.
void clear_history(History &history);
bool undo_edit(Editor &editor);
bool redo_edit(Editor &editor);

} // namespace velmark::editor
