// The GUI pass. Index: [SECTION] Decisions, [SECTION] Regions, [SECTION] Prompts,
// [SECTION] The pass.
#include "velmark/ui.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/commands.h"
#include "velbase/query.h"
#include "velmark/app/app.h"
#include "velmark/viewport2d.h"

namespace velmark::ui {

namespace {
const ImVec4 error_colour{0xFF / 255.f, 0x6E / 255.f, 0x6E / 255.f, 1};
const ImVec4 ok_colour{0x78 / 255.f, 0xDC / 255.f, 0x96 / 255.f, 1};
constexpr float status_bar_height = 26;
// The plan view takes this share of the width; the 3D view has the rest.
constexpr float plan_share = 0.6f;
// Keeping the regions from coming to the front on focus lets a click on one leave the prompts,
// which lack this flag, above it.
constexpr ImGuiWindowFlags region_flags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBringToFrontOnFocus;
} // namespace

// [SECTION] Decisions

std::optional<files::FileRequest> read_file_shortcuts(app::InputRecord &input) {
    using namespace files::request;
    // The first match returns, so a frame yields at most one request, and Save As is tried before
    // Save on the same key.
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

// A map shown as "town" with unsaved changes and 3 polylines gives "town *  ·  3 roads".
std::string status_map_text(const files::Files &files, const velbase::MapDoc &doc) {
    return fmt::format("{}{}  ·  {} roads", files::map_display_name(files),
                       files::document_modified(files, doc) ? " *" : "", doc.polylines.size());
}

// The comparison is strict, so a message exactly as old as its lifetime is already hidden. It is
// not erased, only no longer drawn.
bool message_visible(const files::StatusMessage &m, files::Clock::time_point now) {
    return now - m.shown_at < files::message_lifetime;
}

// [SECTION] Regions

namespace {

void file_menu(app::App &app, bool modal) {
    if (!ImGui::BeginMainMenuBar())
        return;
    // While a modal is open the menu is disabled and BeginMenu returns false, so nothing can be
    // queued from here.
    if (ImGui::BeginMenu("File", !modal)) {
        using namespace files::request;
        // Choices are only queued. The pass runs the queue before it draws this menu, so a choice
        // made here waits for the next frame. The key names beside the items are just labels;
        // read_file_shortcuts reads the keys.
        auto &q = app.files.requests;
        if (ImGui::MenuItem("New", "Ctrl+N"))
            q.push_back(New{});
        if (ImGui::MenuItem("Open…", "Ctrl+O"))
            q.push_back(Open{});
        if (ImGui::MenuItem("Save", "Ctrl+S"))
            q.push_back(Save{});
        if (ImGui::MenuItem("Save As…", "Ctrl+Shift+S"))
            q.push_back(SaveAs{});
        if (ImGui::MenuItem("Export glTF…", "Ctrl+E"))
            q.push_back(ExportGltf{});
        ImGui::Separator();
        if (ImGui::MenuItem("Quit"))
            q.push_back(Quit{});
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

void status_bar(app::App &app, ImVec2 display) {
    ImGui::SetNextWindowPos(ImVec2(0, display.y - status_bar_height));
    ImGui::SetNextWindowSize(ImVec2(display.x, status_bar_height));
    ImGui::Begin("status_bar", nullptr, region_flags);
    ImGui::TextUnformatted(status_map_text(app.files, app.editor.doc).c_str());
    if (const auto &m = app.files.message; m && message_visible(*m, files::Clock::now())) {
        ImGui::SameLine();
        // The text goes through "%s" so that a percent sign in it, say from a file name, is not
        // read as a format.
        ImGui::TextColored(m->is_error ? error_colour : ok_colour, "%s", m->text.c_str());
    }
    ImGui::End();
}

// [SECTION] Prompts

files::PromptChoice
prompt_window(const char *title, const std::string &text,
              std::initializer_list<std::pair<const char *, files::PromptChoice>> buttons) {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's centre, not its corner, on the centre of the
    // viewport, and it is set again each frame.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(prompt_width, prompt_height));
    // Begin reads the padding, so it is pushed before the window starts and popped after it ends.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(prompt_padding, prompt_padding));
    files::PromptChoice choice = files::PromptChoice::Nothing;
    ImGui::Begin(title, nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::Dummy(ImVec2(0, 8));
    // The button row has a fixed height of 140 - 12 - 26 = 102 from the window's top, however many
    // lines the text takes. Three buttons with their gaps need 3 * 140 + 2 * 8 = 436 points,
    // within the 456 left between the paddings.
    ImGui::SetCursorPosY(prompt_height - prompt_padding - prompt_button_height);
    bool first = true;
    for (auto [label, value] : buttons) {
        if (!first)
            ImGui::SameLine(0, 8);
        first = false;
        // The result stays Nothing in each frame without a press, which the caller takes as no
        // answer yet.
        if (ImGui::Button(label, ImVec2(prompt_button_width, prompt_button_height)))
            choice = value;
    }
    ImGui::End();
    ImGui::PopStyleVar();
    return choice;
}

void show_pending_prompt(app::App &app, app::InputRecord &input) {
    using files::PromptChoice;
    auto &f = app.files;
    PromptChoice choice = PromptChoice::Nothing;
    if (auto *unsaved = std::get_if<files::prompt::UnsavedChanges>(&f.prompt)) {
        choice = prompt_window("Unsaved changes", files::unsaved_changes_text(f, unsaved->parked),
                               {{"Save", PromptChoice::Save},
                                {"Discard changes", PromptChoice::Discard},
                                {"Cancel", PromptChoice::Cancel}});
        // Escape answers only this prompt and overrides a button pressed in the same frame. The
        // recovery prompt has no such way out and waits for one of its two buttons.
        if (app::key_pressed(input, app::key::Escape))
            choice = PromptChoice::Escape;
    } else if (auto *recover = std::get_if<files::prompt::Recover>(&f.prompt)) {
        choice =
            prompt_window("Recover unsaved work?", files::recover_text(*recover->work),
                          {{"Restore", PromptChoice::Restore}, {"Discard", PromptChoice::Discard}});
    } else {
        return;
    }
    // The answer is given last, after the final use of the pointers into f.prompt, because
    // handling it may replace the prompt.
    if (choice != PromptChoice::Nothing)
        files::answer_prompt(f, choice, app.editor, app.plan);
}

void finish_file_dialog(app::App &app, app::InputRecord &input) {
    if (!app.files.dialog)
        return;
    // The dialog is taken out of the app state while it is shown and put back only if still open.
    // A finished one is thus gone before its result is handled, so anything that opens a new
    // dialog does not find the old one in its place.
    files::FileDialog dialog = std::move(*app.files.dialog);
    // Moving from the value leaves the optional engaged, so it has to be reset.
    app.files.dialog.reset();
    files::FileDialogResult result = files::show_file_dialog(dialog, input);
    if (std::holds_alternative<files::dialog_result::StillOpen>(result)) {
        app.files.dialog = std::move(dialog);
        return;
    }
    files::finish_dialog_result(app.files, dialog.kind, result, app.editor, app.plan);
}

} // namespace

// [SECTION] The pass

void layout_system(app::App &app, app::InputRecord &input) {
    bool modal = files::modal_open(app.files);
    // Shortcuts rest while a modal is open, while a text field takes the keys and while the 3D
    // view is being dragged, so that an undo cannot change the map in the middle of these.
    if (!modal && !ImGui::GetIO().WantTextInput && !app.orbit.dragging) {
        // Redo is tried before undo, and the else lets only one of them run in a frame.
        if (app::take_ctrl_shortcut(input, app::key::Z, true) ||
            app::take_ctrl_shortcut(input, app::key::Y, false))
            velbase::redo_edit(app.editor.history, app.editor.doc);
        else if (app::take_ctrl_shortcut(input, app::key::Z, false))
            velbase::undo_edit(app.editor.history, app.editor.doc);
        if (auto r = read_file_shortcuts(input))
            app.files.requests.push_back(std::move(*r));
    }
    // Shortcut requests from just above and menu choices from the last frame run here. Either may
    // open a dialog or prompt, so the modal state is read again before the menu and the plan view
    // use it.
    files::run_queued_requests(app.files, app.editor, app.plan);
    modal = files::modal_open(app.files);

    ImVec2 display = ImGui::GetIO().DisplaySize;
    file_menu(app, modal);
    float top = ImGui::GetFrameHeight();
    status_bar(app, display);
    // The plan view fills the height between the menu bar and the status bar. Its width is rounded
    // down to whole points: a display 1001 wide gives 600.
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(
        ImVec2(std::floor(display.x * plan_share), display.y - top - status_bar_height));
    // Without padding the plan reaches the window's edges; the pop after End keeps this from the
    // windows drawn later.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("plan_view", nullptr, region_flags);
    viewport2d::plan_view_panel(app, input, modal);
    ImGui::End();
    ImGui::PopStyleVar();

    // The dialog comes before the prompt, so a prompt raised by its result is shown in the same
    // frame.
    finish_file_dialog(app, input);
    show_pending_prompt(app, input);
}

} // namespace velmark::ui
