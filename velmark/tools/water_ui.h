// The lake-or-river tool, which drafts a new water and digs its bed, and the operations on an
// existing water that the select tool and the water panel call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "velbase/document/doc.h"
#include "velbase/geometry/plane.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::water_ui {

// Once per frame while the lake-or-river tool is active.
void water_tool_input(viewport2d::PlanState &plan, editor::Editor &editor,
                      const app::InputRecord &input, const tools::ToolFrame &frame,
                      std::optional<velbase::Vec2> pointer);
// "Add lake" or "Add river" of the draft, which it selects; the draft is empty afterwards in
// every case.
void finish_new_water(viewport2d::PlanState &plan, editor::Editor &editor);

// "Move water point": the document holds the water with its point `index` moved; `before` is
// the water as it was when the drag began, `began` the document's revisions then.
void move_water_point(editor::Editor &editor, const velbase::Water &before, std::size_t index,
                      std::optional<velbase::Revisions> began = std::nullopt);

// "Change water" of the panel's live edit, when one is pending.
void commit_water_edit(viewport2d::PlanState &plan, editor::Editor &editor);

// The water panel's buttons. Each first records the panel's pending edit; a missing id does
// nothing more.
void delete_water_and_fill(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t id);
void dig_water_bed(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t id);
void bridge_roads_over_water(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t id);

} // namespace velmark::water_ui
