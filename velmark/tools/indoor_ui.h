// Entering a building and the services the interior editing shares: the wrappers that apply one
// floor-plan operation to one building as one undo step, and the names of floors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/app/input.h"
#include "velmark/editor/plan_state.h"
#include "velmark/tools/tool_frame.h"

namespace velmark::indoor_ui {

// Enters the building on its ground floor with the Select tool and fresh templates, making
// its floors custom first ("Add interior") when they are not. A missing id does nothing.
void enter_interior(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t building);

// The interior half of the tool dispatcher: finds the entered building, sets the interior
// cursor and runs the active interior tool for one frame.
void run_interior_tools(viewport2d::PlanState &plan, editor::Editor &editor,
                        const app::InputRecord &input, const tools::ToolFrame &frame);

// The sizes the opening tool places: the first template of the tool's kind, else the defaults.
viewport2d::OpeningTemplate opening_sizes(const viewport2d::InteriorState &in);

// One frame of the select tool's drag: moves the dragged item of the entered building in
// place. Returns whether the document changed.
struct InteriorPointer {
    velbase::Vec2 at{0, 0};
    double scale = 12;
    double grid_step = 1;
    bool snap = true;
    bool shift = false;
};
bool drag_interior_item(std::vector<velbase::Building> &buildings, std::uint64_t building,
                        std::size_t storey, const viewport2d::InteriorDrag &drag,
                        const InteriorPointer &pointer);
// The label a drag's step is recorded under: what it moved.
std::string interior_drag_label(const viewport2d::InteriorDrag &drag);

// The interior is left as soon as its building is gone from the document.
void leave_interior_if_gone(viewport2d::PlanState &plan, const velbase::MapDoc &doc);

// Applies `op` to the building with the id in a copy of the list and records the change as one
// building step with the label; no step when the building is missing or nothing changed.
void edit_building(editor::Editor &editor, const std::string &label, std::uint64_t id,
                   const std::function<void(velbase::Building &)> &op);

void copy_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                           std::size_t storey, const std::vector<std::size_t> &others);
void reset_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                            std::size_t storey);

// A stair or column to copy onto the floors around `storey`; `failed` gets the storeys where
// it did not fit (left alone when the building is missing).
template <class Item> struct SpreadRequest {
    std::size_t storey = 0;
    Item item;
    std::size_t above = 0, below = 0;
    std::vector<std::size_t> *failed = nullptr;
};
void spread_stairs_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Stair> &request);
void spread_column_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Column> &request);

void clear_room_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                     std::size_t storey, std::size_t room);
// Takes out every room record whose point lies in the room polygon; the rest keep their order.
void clear_room_info(std::vector<velbase::RoomInfo> &rooms, const std::vector<velbase::Shape> &polygons,
                     std::size_t room);

using viewport2d::floor_name;
// The refusal that names the floors a stair or column did not fit on; none for no floors.
std::optional<std::string> floor_names_text(const std::vector<std::size_t> &storeys);

} // namespace velmark::indoor_ui
