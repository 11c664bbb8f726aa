// The shortcut table.
#include "velmark/shell/ui_shortcuts.h"

#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/shell/app.h"

namespace velmark::ui {

bool read_redo_shortcut(app::InputRecord &input) {
    return app::take_ctrl_shortcut(input, app::key::Z, true) ||
           app::take_ctrl_shortcut(input, app::key::Y, false);
}

std::optional<files::FileRequest> read_file_shortcuts(app::InputRecord &input) {
    using namespace files::request;
    if (app::take_ctrl_shortcut(input, app::key::S, true))
        return SaveAs{};
    if (app::take_ctrl_shortcut(input, app::key::S, false))
        return Save{};
    if (app::take_ctrl_shortcut(input, app::key::O, false))
        return Open{};
    if (app::take_ctrl_shortcut(input, app::key::N, false))
        return New{};
    if (app::take_ctrl_shortcut(input, app::key::E, false))
        return ExportGltf{};
    return std::nullopt;
}

ToolKeys read_tool_keys(app::InputRecord &input) {
    namespace key = app::key;
    static constexpr int tool_keys[tool_count] = {key::V, key::P, key::B, key::E,
                                                  key::T, key::S, key::W, key::H};
    ToolKeys out;
    for (int i = 0; i < tool_count; ++i)
        if (app::take_plain_key(input, tool_keys[i]))
            out.tool = PlanTool(i);
    out.flip_snap = app::take_plain_key(input, key::G);
    return out;
}

Shortcuts read_shortcuts(app::InputRecord &input) {
    Shortcuts s;
    if (read_redo_shortcut(input))
        s.history = HistoryStep::Redo;
    else if (app::take_ctrl_shortcut(input, app::key::Z, false))
        s.history = HistoryStep::Undo;
    s.file = read_file_shortcuts(input);
    s.tools = read_tool_keys(input);
    return s;
}

bool shortcuts_allowed(bool modal, bool text_focus, bool orbit_dragging) {
    return !modal && !text_focus && !orbit_dragging;
}

namespace {

// The shortcuts read only the keys that are theirs; the others are hidden from them meanwhile
// and left for the widgets and views drawn later.
Shortcuts read_own_shortcuts(app::App &app, app::InputRecord &input) {
    std::vector<std::size_t> hidden;
    bool modal = modal_open(app);
    for (std::size_t i = 0; i < input.keys.size(); ++i) {
        app::KeyPress &k = input.keys[i];
        if (k.consumed)
            continue;
        bool dragging = view3d::key_in_view_drag(k, app.view3d_viewport, app.orbit.dragging);
        if (!shortcuts_allowed(modal, app::typed_into_field(input, i), dragging)) {
            k.consumed = true;
            hidden.push_back(i);
        }
    }
    Shortcuts s = read_shortcuts(input);
    for (std::size_t i : hidden)
        input.keys[i].consumed = false;
    return s;
}

} // namespace

void handle_shortcuts(app::App &app, app::InputRecord &input) {
    if (modal_open(app))
        return;
    Shortcuts s = read_own_shortcuts(app, input);
    // An empty list uses the press up and does nothing. What is being edited live is a step of
    // its own first, so the step taken back is never one the live edit still points into.
    if (s.history != HistoryStep::None)
        pending_edit::commit_pending_edits(app.plan, app.editor);
    if (s.history == HistoryStep::Redo)
        velbase::redo_edit(app.editor.history, app.editor.doc);
    else if (s.history == HistoryStep::Undo)
        velbase::undo_edit(app.editor.history, app.editor.doc);
    if (s.tools.tool)
        app.layout.tool = *s.tools.tool;
    if (s.tools.flip_snap)
        app.plan.snap = !app.plan.snap;
    if (s.file)
        app.files.requests.push_back(std::move(*s.file));
}

} // namespace velmark::ui
