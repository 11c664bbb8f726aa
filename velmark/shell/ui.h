// The main window's GUI pass: the 3D view's rectangle, the prompts' geometry and the pass
// itself. The regions are worked out in velmark/editor/layout.h; shortcuts, menus, the status
// bar, the tools column and the theme have their own headers (ui_*.h).
#pragma once

#include <cstdint>

#include "velmark/app/input.h"
#include "velmark/editor/layout.h"
#include "velmark/view3d/view3d.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

// [SECTION] Regions

// The camera's viewport in physical pixels from the 3D view's area in points, `scale` pixels
// a point, inside a window of `width` x `height` pixels; never empty.
view3d::Viewport viewport_from_area(const Area &area, float scale, int width, int height);

// A file dialog or prompt is open, or a material picker waits: the File menu and the shortcuts
// are off and the plan view is told. The inspector is off only for a dialog or prompt.
bool modal_open(const app::App &app);

// The prompts' fixed geometry, so that a click lands on a button wherever the text wraps.
inline constexpr float prompt_width = 480;
inline constexpr float prompt_height = 140;
inline constexpr float prompt_button_width = 140;
inline constexpr float prompt_button_height = 26;
inline constexpr float prompt_padding = 12;

inline constexpr const char *help_line =
    "3D: hold right mouse + WASD move · Q/E down/up · Shift faster · Wheel zoom · F frame";

// The toolkit sees the pointer and buttons of the record, so that widgets and tools agree on one
// input and a scripted record drives both. Before the toolkit's new frame.
void pointer_to_toolkit(const app::InputRecord &input);

// The GUI pass of one frame. Needs a GUI frame in progress.
void layout_system(app::App &app, app::InputRecord &input);

// Whether a text field still holds the keyboard as the GUI pass just run left it. The toolkit's
// own flag is set only at its next frame's start, so it answers a frame late: a shortcut pressed
// just after a field let go (Enter in a dialog) would be taken for typing and lost.
bool typing_after_gui_pass();

} // namespace velmark::ui
