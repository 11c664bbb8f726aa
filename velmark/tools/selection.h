// The editor's operations on the plan view's selection: copy, paste, duplicate, delete, the
// count, and Shift+click toggling. Each edit is one undo step.
#pragma once

#include <cstddef>

#include "velbase/geometry/plane.h"
#include "velbase/history/clipboard.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"

namespace velmark::selection {

using editor::Editor;
using viewport2d::PlanState;

// The selection with an empty result leaves an earlier clipboard as it was.
void copy_to_clipboard(PlanState &plan, const Editor &editor);
// Centres the clipboard's items on the point (on the grid when snapping is on).
void paste_at_cursor(PlanState &plan, Editor &editor, velbase::Vec2 point);
// Pastes and selects the new items.
void paste_with_offset(PlanState &plan, Editor &editor, const velbase::Clipboard &clipboard,
                       velbase::Vec2 offset);
// Copies of the selection 10 m across and down, selected; the clipboard stays.
void duplicate_selection(PlanState &plan, Editor &editor);
void delete_selection(PlanState &plan, Editor &editor);
std::size_t selected_count(const PlanState &plan);
void toggle_selection_at(PlanState &plan, const Editor &editor, velbase::Vec2 point);

} // namespace velmark::selection
