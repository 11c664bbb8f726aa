// The scenery tool: paint and erase strokes with a round brush, each one undo step when it
// ends and taken back whole with Escape, and picking single pieces to drag or delete them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::scenery_ui {

// No map holds more pieces than this: a paint dab past it adds nothing.
inline constexpr std::size_t max_scenery = 60000;

// Once per frame while the scenery tool is active.
void scenery_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                        const app::InputRecord &input, const tools::ToolFrame &frame,
                        std::optional<velbase::Vec2> pointer);
// Closes the running stroke, the running drag and the panel's pending piece edit, each as its
// own undo step.
void finish_scenery_stroke(viewport2d::PlanState &plan, editor::Editor &editor);
// "Change scenery" for a piece the document already holds changed; nothing for an index out
// of range or a piece equal to `old`.
void commit_scenery_change(editor::Editor &editor, std::uint64_t index,
                           const velbase::Scenery &old);
// "Delete scenery" of one piece; nothing for an index out of range.
void delete_scenery(editor::Editor &editor, std::uint64_t index);

} // namespace velmark::scenery_ui
