// The menu bar: File, Edit and View, with the choices that decide what each entry shows and
// whether it can be clicked as plain functions of the state objects.
#pragma once

#include <filesystem>
#include <string>

#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/view3d/fps.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

// What the Edit menu shows, worked out before any click of the frame.
struct EditMenuState {
    std::string undo = "Undo";
    std::string redo = "Redo";
    bool can_undo = false;
    bool can_redo = false;
    bool can_copy = false; // also Duplicate: something is selected
    bool can_paste = false;
};
EditMenuState edit_menu_state(const editor::Editor &editor, const viewport2d::PlanState &plan);

// The File menu and its Open Recent submenu are off while a modal window waits.
inline bool file_menu_enabled(bool modal) {
    return !modal;
}

// A recent map's entry: its file stem, or the whole path when it has no file name.
std::string recent_entry_text(const std::filesystem::path &path);

std::string walk_item_text(const fps::Fps &fps);
inline constexpr const char *walk_item_hover =
    "A first-person view in its own window: W A S D to walk, mouse to look, Shift to run, Space "
    "to jump";

// The bar with its three menus, in the "menu" region.
void show_menu_bar(app::App &app, bool modal);

} // namespace velmark::ui
