// Every change the interior tools and the floor panel make to the entered building: each one
// building step with a fixed label, made on a copy of the building list; refusals and notes go
// to the interior state's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"

namespace velmark::indoor_ui {

// These take the entered building and storey from the plan's interior state and do nothing
// when no building is entered.

// The drawn points as a chain of walls ("Add walls"); the points are always taken.
void finish_walls(viewport2d::PlanState &plan, editor::Editor &editor);
// The drawn points as an area added to or cut from the floor, or an opening in an upper floor.
void finish_floor_area(viewport2d::PlanState &plan, editor::Editor &editor, bool cut, bool shift);
void place_stairs(viewport2d::PlanState &plan, editor::Editor &editor, const velbase::Stair &stair);
void place_columns(viewport2d::PlanState &plan, editor::Editor &editor,
                   const std::vector<velbase::Column> &columns);
// Wall kind 0: `key` is the interior wall's index; 1: the outline edge's key.
void place_opening(viewport2d::PlanState &plan, editor::Editor &editor, std::uint8_t wall_kind,
                   std::uint64_t key, const velbase::Opening &opening);
void place_furniture(viewport2d::PlanState &plan, editor::Editor &editor,
                     const velbase::Furniture &item);

// Deletes of the selection: each reads and clears its own selection field first.
void delete_wall(viewport2d::PlanState &plan, editor::Editor &editor);
void delete_opening(viewport2d::PlanState &plan, editor::Editor &editor);
void delete_furniture(viewport2d::PlanState &plan, editor::Editor &editor);
// With Shift only this floor's item goes, else its copies on the other floors too.
void delete_stairs(viewport2d::PlanState &plan, editor::Editor &editor, bool shift);
void delete_column(viewport2d::PlanState &plan, editor::Editor &editor, bool shift);
void delete_floor_opening(viewport2d::PlanState &plan, editor::Editor &editor, bool shift);

// Erases of the item under the pointer; the selection is left alone.
void erase_column(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                  std::size_t index, bool shift);
void erase_stairs(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                  std::size_t index, bool shift);
void erase_floor_opening(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                         std::size_t index, bool shift);
void erase_furniture(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                     std::size_t index);
void erase_wall(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                std::size_t index);
void erase_opening(editor::Editor &editor, std::uint64_t building, std::size_t storey,
                   const viewport2d::OpeningRef &opening);

// Records the floor panel's live edit ("Change"): the change is already in the document, the
// pending copy is the building as it was.
void commit_building_change(viewport2d::PlanState &plan, editor::Editor &editor);

} // namespace velmark::indoor_ui
