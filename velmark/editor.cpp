// The undo history's list keeping.
#include "velmark/editor.h"

namespace velmark::editor {

void push_undo(Editor &editor, std::unique_ptr<velbase::EditCommand> command) {
    History &h = editor.history;
    h.undo.push_back(std::move(command));
    // The undone commands belong to a state the new edit has replaced, so they can no longer be
    // applied.
    h.redo.clear();
    while (h.undo.size() > h.limit)
        h.undo.pop_front();
}

void apply_and_push(Editor &editor, std::unique_ptr<velbase::EditCommand> command) {
    // Must come first, as push_undo takes the command away.
    command->apply(editor.doc);
    push_undo(editor, std::move(command));
}

void clear_history(History &history) {
    history.undo.clear();
    history.redo.clear();
    history.limit = history_limit;
}

bool undo_edit(Editor &editor) {
    History &h = editor.history;
    if (h.undo.empty())
        return false;
    auto command = std::move(h.undo.back());
    h.undo.pop_back();
    command->revert(editor.doc);
    h.redo.push_back(std::move(command));
    return true;
}

bool redo_edit(Editor &editor) {
    History &h = editor.history;
    if (h.redo.empty())
        return false;
    auto command = std::move(h.redo.back());
    h.redo.pop_back();
    command->apply(editor.doc);
    // Goes straight onto the list: push_undo would clear the redo steps still waiting.
    h.undo.push_back(std::move(command));
    return true;
}

} // namespace velmark::editor
