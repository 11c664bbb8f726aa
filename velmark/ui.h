// The main window's GUI pass: the `Layout` state object, the file shortcuts and the regions
// drawn so far (menu bar, plan view, status bar), the file dialog and the prompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmark/app/input.h"
#include "velmark/files.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

enum class PlanTool : std::uint8_t { Select, Road, Building, Erase, Terrain, Scenery, Water, Pan };

struct Layout {
    PlanTool tool = PlanTool::Road;
};

// Ctrl+Shift+S, Ctrl+S, Ctrl+O, Ctrl+N, Ctrl+E: the first found wins.
std::optional<files::FileRequest> read_file_shortcuts(app::InputRecord &input);

// The status bar's text for the map: its name with "*" when modified, and the road count.
std::string status_map_text(const files::Files &files, const velbase::MapDoc &doc);
// Whether the message is still shown, and in which colour.
bool message_visible(const files::StatusMessage &m, files::Clock::time_point now);

// The prompts' fixed geometry, so that a click lands on a button wherever the text wraps.
inline constexpr float prompt_width = 480;
inline constexpr float prompt_height = 140;
inline constexpr float prompt_button_width = 140;
inline constexpr float prompt_button_height = 26;
inline constexpr float prompt_padding = 12;

// The GUI pass of one frame. Needs a GUI frame in progress.
void layout_system(app::App &app, app::InputRecord &input);

} // namespace velmark::ui
