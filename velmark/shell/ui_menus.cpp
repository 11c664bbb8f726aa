// The File, Edit and View menus.
#include "velmark/shell/ui_menus.h"

#include <imgui.h>

#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/tools/selection.h"
#include "velmark/shell/app.h"
#include "velmark/shell/file_dialog.h"
#include "velmark/shell/ui_theme.h"

namespace velmark::ui {

// Reads the history and the plan without changing either. A missing label leaves the plain word
// and a false flag, so an empty history shows a greyed "Undo", while a label of "draw road" gives
// "Undo draw road".
EditMenuState edit_menu_state(const editor::Editor &editor, const viewport2d::PlanState &plan) {
    EditMenuState s;
    if (auto label = velbase::undo_label(editor.history)) {
        s.undo = "Undo " + *label;
        s.can_undo = true;
    }
    if (auto label = velbase::redo_label(editor.history)) {
        s.redo = "Redo " + *label;
        s.can_redo = true;
    }
    s.can_copy = selection::selected_count(plan) > 0;
    s.can_paste = plan.clipboard.has_value();
    return s;
}

std::string recent_entry_text(const std::filesystem::path &path) {
    if (!path.has_filename())
        return files::path_text(path);
    // The stem keeps a name whose only dot leads it whole.
    return files::path_text(path.stem());
}

// One entry serves both directions: while fps.window is set it offers to close the view.
std::string walk_item_text(const fps::Fps &fps) {
    return fps.window ? "Close walk-around" : "Walk around…";
}

namespace {

// Menus open with their own narrower margin.
bool begin_menu(const char *label, bool enabled = true) {
    // The menu's popup takes its padding from the style as BeginMenu opens it, so the narrower
    // value must be set before that call. It is popped at once, open or not, to keep the style
    // stack balanced. On true the caller owes one EndMenu; on false it must not call it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(menu_margin, menu_margin));
    bool open = ImGui::BeginMenu(label, enabled);
    ImGui::PopStyleVar();
    return open;
}

// Fills a submenu that file_menu has opened and closes itself, so the early return needs no
// EndMenu.
void open_recent_menu(files::Files &f) {
    std::vector<std::filesystem::path> maps = files::existing_recent_maps(f);
    if (maps.empty()) {
        ImGui::MenuItem("No recent maps", nullptr, false, false);
        return;
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Two maps in different folders can share a stem and so the same text; the index keeps
        // their toolkit ids apart.
        ImGui::PushID(int(i));
        bool chosen = ImGui::MenuItem(recent_entry_text(maps[i]).c_str());
        // Asks about the last item drawn, so it must directly follow the entry. The path goes
        // through "%s" because it may hold percent signs.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", files::path_text(maps[i]).c_str());
        if (chosen)
            f.requests.push_back(files::request::OpenPath{maps[i]});
        ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Clear recent maps")) {
        // The entries above came from a separate list, so emptying f.recent disturbs nothing. The
        // save follows, so that the emptied list is the one stored.
        f.recent.clear();
        files::save_recent(f);
    }
}

// The file actions are only queued here, not carried out while the menu is drawn. The key names
// are mere display text to the toolkit: read_file_shortcuts reads the presses, so a changed key
// must be changed in both places.
void file_menu(files::Files &f, bool modal) {
    if (!begin_menu("File", file_menu_enabled(modal)))
        return;
    using namespace files::request;
    auto &q = f.requests;
    if (ImGui::MenuItem("New", "Ctrl+N"))
        q.push_back(New{});
    if (ImGui::MenuItem("Open…", "Ctrl+O"))
        q.push_back(Open{});
    if (begin_menu("Open Recent")) {
        open_recent_menu(f);
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Save", "Ctrl+S"))
        q.push_back(Save{});
    if (ImGui::MenuItem("Save As…", "Ctrl+Shift+S"))
        q.push_back(SaveAs{});
    ImGui::Separator();
    if (ImGui::MenuItem("Export glTF…", "Ctrl+E"))
        q.push_back(ExportGltf{});
    ImGui::Separator();
    if (ImGui::MenuItem("Quit"))
        q.push_back(Quit{});
    ImGui::EndMenu();
}

void edit_menu(editor::Editor &editor, viewport2d::PlanState &plan) {
    if (!begin_menu("Edit"))
        return;
    EditMenuState s = edit_menu_state(editor, plan);
    if (ImGui::MenuItem(s.undo.c_str(), "Ctrl+Z", false, s.can_undo)) {
        // With steps A and B done and an edit C still live, the commit first makes C a step, and
        // the undo then takes back C rather than B.
        pending_edit::commit_pending_edits(plan, editor);
        velbase::undo_edit(editor.history, editor.doc);
    }
    if (ImGui::MenuItem(s.redo.c_str(), "Ctrl+Y", false, s.can_redo)) {
        pending_edit::commit_pending_edits(plan, editor);
        velbase::redo_edit(editor.history, editor.doc);
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, s.can_copy))
        selection::copy_to_clipboard(plan, editor);
    // The pointer is on the menu when this is clicked, so plan.centre is passed as the place.
    if (ImGui::MenuItem("Paste", "Ctrl+V", false, s.can_paste))
        selection::paste_at_cursor(plan, editor, plan.centre);
    if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, s.can_copy))
        selection::duplicate_selection(plan, editor);
    ImGui::EndMenu();
}

// The box writes straight into the flag and, unlike a menu entry, leaves the menu open. A null
// hover means no tooltip.
void check_box(const char *label, bool &flag, const char *hover) {
    ImGui::Checkbox(label, &flag);
    if (hover && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", hover);
}

void view_menu(fps::Fps &fps, viewport2d::PlanState &plan) {
    if (!begin_menu("View"))
        return;
    // The window's regions are fixed: the layout choices are shown but never offered.
    for (const char *layout : {"2D only", "Split", "3D only"})
        ImGui::MenuItem(layout, nullptr, false, false);
    ImGui::Separator();
    if (ImGui::MenuItem(walk_item_text(fps).c_str()))
        fps.toggle = true;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", walk_item_hover);
    ImGui::Separator();
    check_box("Junction arms", plan.junction_arms, nullptr);
    check_box("Textures in 3D", plan.textures,
              "Show the pictures on materials; off shows flat colours (faster on slow computers)");
    check_box("Terrain relief in plan", plan.terrain_relief,
              "Shade the land and draw contour lines in the plan view");
    ImGui::Separator();
    ImGui::TextUnformatted("Layers");
    using viewport2d::PlanLayers;
    const std::pair<const char *, PlanLayers> layers[] = {
        {"All roads", PlanLayers::All},
        {"Ground only", PlanLayers::GroundOnly},
        {"Hide tunnels", PlanLayers::HideTunnels}};
    for (auto [label, value] : layers)
        if (ImGui::RadioButton(label, plan.layers == value)) {
            plan.layers = value;
            // A radio button does not close the menu by itself as a menu entry does.
            ImGui::CloseCurrentPopup();
        }
    ImGui::EndMenu();
}

} // namespace

void show_menu_bar(app::App &app, bool modal) {
    file_menu(app.files, modal);
    edit_menu(app.editor, app.plan);
    view_menu(app.fps, app.plan);
}

} // namespace velmark::ui
