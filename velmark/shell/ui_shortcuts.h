// The main window's keyboard shortcuts: undo and redo, the file shortcuts and the tool keys,
// read from the frame's input record and consuming what they take.
#pragma once

#include <optional>

#include "velmark/app/input.h"
#include "velmark/shell/files.h"
#include "velmark/shell/ui.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

// Ctrl+Shift+Z, then Ctrl+Y.
bool read_redo_shortcut(app::InputRecord &input);
// Ctrl+Shift+S, Ctrl+S, Ctrl+O, Ctrl+N, Ctrl+E: the first found wins.
std::optional<files::FileRequest> read_file_shortcuts(app::InputRecord &input);

struct ToolKeys {
    std::optional<PlanTool> tool; // the last of V, P, B, E, T, S, W, H pressed, in that order
    bool flip_snap = false;       // G, once however often it was pressed
};
ToolKeys read_tool_keys(app::InputRecord &input);

enum class HistoryStep : std::uint8_t { None, Undo, Redo };
struct Shortcuts {
    HistoryStep history = HistoryStep::None;
    std::optional<files::FileRequest> file;
    ToolKeys tools;
};
// Every shortcut of the frame in its order: redo before undo, then the file shortcuts, then
// the tool keys.
Shortcuts read_shortcuts(app::InputRecord &input);

// Whether a key may be a shortcut: not while a modal window waits, a text field has the keyboard
// or the right button drags the 3D view, each as it stood when the key went down.
bool shortcuts_allowed(bool modal, bool text_focus, bool orbit_dragging);

// Reads the shortcuts from the keys allowed and acts on them: the history step on the document, the
// file request queued, the tool and the snapping flag set.
void handle_shortcuts(app::App &app, app::InputRecord &input);

} // namespace velmark::ui
