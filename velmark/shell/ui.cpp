// The GUI pass. Index: [SECTION] Regions, [SECTION] Prompts, [SECTION] The pass.
#include "velmark/shell/ui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "velmark/kit/material_picker.h"
#include "velmark/paint/painter.h"
#include "velmark/panels/ground_decision.h"
#include "velmark/panels/inspector.h"
#include "velmark/panels/plan_view.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_menus.h"
#include "velmark/shell/ui_shortcuts.h"
#include "velmark/shell/ui_status.h"
#include "velmark/shell/ui_theme.h"
#include "velmark/shell/ui_tools.h"

namespace velmark::ui {

// [SECTION] Regions

view3d::Viewport viewport_from_area(const Area &area, float scale, int width, int height) {
    // Negative values become 0 and fractions are cut off, so an area that starts left of or above
    // the window is counted from its edge.
    auto to_int = [](double v) { return int(std::max(v, 0.0)); };
    // The origin stays on the last pixel at most, so at least one pixel is left for the size. With
    // x0 900, scale 2 and width 1600, 1800 becomes 1599 and the width below comes out as 1. An
    // empty framebuffer is handled apart, since width - 1 would be negative.
    int x = width == 0 ? 0 : std::min(to_int(double(area.x0) * scale), width - 1);
    int y = height == 0 ? 0 : std::min(to_int(double(area.y0) * scale), height - 1);
    int w = std::min(to_int(std::max(double(area.width()) * scale, 1.0)), width - x);
    int h = std::min(to_int(std::max(double(area.height()) * scale, 1.0)), height - y);
    // These last limits matter when the framebuffer is empty: width - x is then 0, and the
    // viewport still comes out one pixel wide.
    return {double(x), double(y), double(std::max(w, 1)), double(std::max(h, 1))};
}

bool modal_open(const app::App &app) {
    return files::modal_open(app.files) || material_ui::has_material_request();
}

namespace {

constexpr ImGuiWindowFlags region_flags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse;

// A fixed window over the area with only this margin and fill: no border, no rounding.
void begin_region(const char *id, const Area &a, ImVec2 margin, std::uint32_t fill,
                  ImGuiWindowFlags flags = region_flags) {
    // Position and size are set on every pass without a condition, so the region follows the
    // window. The caller must close it with ImGui::End.
    ImGui::SetNextWindowPos(ImVec2(a.x0, a.y0));
    ImGui::SetNextWindowSize(ImVec2(a.width(), a.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, paint::to_straight(fill));
    ImGui::Begin(id, nullptr, flags);
    // Begin has already taken up the margin and fill, so the styles come off here and the region's
    // contents get the theme's own. The counts must match the pushes above.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

float status_height() {
    // The 8 added below covers the status region's margin of 4 above and below its row. A row of
    // 17 asks for 25, unless min_bar_height is larger.
    float row = std::max(ImGui::GetTextLineHeight(), small_size + 4);
    return std::max(min_bar_height, row + 8);
}

// The help line at the foot of the 3D view; the scene shows through everywhere else.
void help_line_text(const Area &a) {
    ImFont *font = fonts().help;
    // Leaves 10 on each side. The floor of 40 keeps the wrap width positive in a very narrow view,
    // as the toolkit takes 0 to mean no wrapping.
    float wrap = std::max(a.width() - 20, 40.f);
    ImVec2 size = font->CalcTextSizeA(help_size, FLT_MAX, wrap, help_line);
    // The background list is drawn beneath every toolkit window, so the line never covers a panel
    // or a prompt.
    ImDrawList *list = ImGui::GetBackgroundDrawList();
    ImVec4 clip(a.x0, a.y0, a.x1, a.y1);
    // The measured height sets the top, so wrapped text grows upwards from 8 above the foot: 30
    // high in an area ending at 700 starts at 662. Measuring and drawing must use the same wrap
    // width.
    list->AddText(font, help_size, ImVec2(a.x0 + 10, a.y1 - 8 - size.y),
                  paint::to_straight(colour::help_text), help_line, nullptr, wrap, &clip);
}

// [SECTION] Prompts

files::PromptChoice
prompt_window(const char *title, const std::string &text,
              std::initializer_list<std::pair<const char *, files::PromptChoice>> buttons) {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(prompt_width, prompt_height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(prompt_padding, prompt_padding));
    files::PromptChoice choice = files::PromptChoice::Nothing;
    ImGui::Begin(title, nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    // The text goes through "%s" because it may hold a percent sign, which would otherwise be read
    // as a format.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::Dummy(ImVec2(0, 8));
    // Puts the buttons at the foot of the window however long the text is.
    ImGui::SetCursorPosY(prompt_height - prompt_padding - prompt_button_height);
    bool first = true;
    for (auto [label, value] : buttons) {
        if (!first)
            ImGui::SameLine(0, 8);
        first = false;
        // Button reports true only in the frame of the click, so in other frames the choice stays
        // Nothing.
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
    // The pointer leads into f.prompt itself, so it must not be used once answer_prompt has run,
    // which may replace the prompt.
    if (auto *unsaved = std::get_if<files::prompt::UnsavedChanges>(&f.prompt)) {
        choice = prompt_window("Unsaved changes", files::unsaved_changes_text(f, unsaved->parked),
                               {{"Save", PromptChoice::Save},
                                {"Discard changes", PromptChoice::Discard},
                                {"Cancel", PromptChoice::Cancel}});
        // Escape wins over a button clicked in the same frame and is passed on as its own choice,
        // apart from Cancel. The recovery prompt below has no such key: it waits for one of its
        // two buttons.
        if (app::key_pressed(input, app::key::Escape))
            choice = PromptChoice::Escape;
    } else if (auto *recover = std::get_if<files::prompt::Recover>(&f.prompt)) {
        choice =
            prompt_window("Recover unsaved work?", files::recover_text(*recover->work),
                          {{"Restore", PromptChoice::Restore}, {"Discard", PromptChoice::Discard}});
    } else {
        return;
    }
    // Without an answer the prompt stays in the state and is drawn again in the next pass.
    if (choice != PromptChoice::Nothing)
        files::answer_prompt(f, choice, app.editor, app.plan);
}

void finish_file_dialog(app::App &app, app::InputRecord &input) {
    if (!app.files.dialog)
        return;
    // The dialog is taken out while it is shown, and the reset is needed because a moved-from
    // optional still holds a value. A finished dialog is thus gone before its result is acted on,
    // and one still open is put back.
    files::FileDialog dialog = std::move(*app.files.dialog);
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

void pointer_to_toolkit(const app::InputRecord &input) {
    ImGuiIO &io = ImGui::GetIO();
    // The toolkit reads -FLT_MAX as no mouse at all, so nothing is hovered while the pointer is
    // away. This must run before ImGui::NewFrame, which works out hovering and clicks from these
    // fields.
    io.MousePos = input.pointer ? ImVec2(float(input.pointer->first), float(input.pointer->second))
                                : ImVec2(-FLT_MAX, -FLT_MAX);
    // A button pressed and released within one frame is no longer down, yet it still counts as
    // down for this frame, so a quick click is not lost.
    for (int b = 0; b < 3; ++b)
        io.MouseDown[b] = input.buttons_down[b] || input.buttons_pressed[b];
}

void layout_system(app::App &app, app::InputRecord &input) {
    if (!app.theme_applied) {
        apply_theme(ImGui::GetStyle());
        app.theme_applied = true;
    }
    handle_shortcuts(app, input);
    // Runs before the modal test, so a prompt or dialog opened by a request already blocks the
    // menu and the plan view in this pass.
    files::run_queued_requests(app.files, app.editor, app.plan);
    bool modal = modal_open(app);

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    Area window{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
    float menu_height = min_bar_height;
    if (ImGui::BeginMainMenuBar()) {
        // Inside the menu bar the current window is the bar itself, so its height must be read
        // before EndMainMenuBar.
        menu_height = std::max(min_bar_height, ImGui::GetWindowHeight());
        show_menu_bar(app, modal);
        ImGui::EndMainMenuBar();
    }
    // The plan view's real width is known only after its Begin, so this first layout uses the
    // minimum; the regions are worked out again there.
    Regions r = layout_regions(window, menu_height, status_height(), min_plan_width);

    begin_region("status", r.status, ImVec2(10, 4), colour::dark_fill);
    status_bar(app);
    ImGui::End();

    begin_region("tools", r.tools, ImVec2(6, 8), colour::dark_fill);
    tools_column(app);
    ImGui::End();

    begin_region("inspector", r.inspector, ImVec2(10, 10), colour::panel_fill);
    // The region itself is barred from scrolling, so a long inspector scrolls in this child.
    ImGui::BeginChild("inspector_scroll", ImVec2(0, 0), false);
    // The picker leaves the inspector usable: a click on another slot switches the window to it.
    bool dialog = files::modal_open(app.files);
    ImGui::BeginDisabled(dialog);
    inspector::show_inspector(app.plan, app.editor, app.layout, app.intersections, app.clearances,
                              input, dialog);
    ImGui::EndDisabled();
    ImGui::EndChild();
    ImGui::End();

    // The toolkit keeps the plan view's width once the user has dragged its edge; the height
    // always follows the window.
    float plan_height = r.plan.height();
    // Equal lower and upper heights leave only the width to the user's drag.
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_plan_width, plan_height),
                                        ImVec2(FLT_MAX, plan_height));
    // Applies only the first time the window appears. No layout is stored, so each run starts from
    // this width again.
    ImGui::SetNextWindowSize(ImVec2(default_plan_width(window.width()), plan_height),
                             ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(r.plan.x0, r.plan.y0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, paint::to_straight(colour::dark_fill));
    ImGui::PushStyleColor(ImGuiCol_ResizeGrip, 0u);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, 0u);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, 0u);
    ImGui::Begin("plan_view", nullptr, region_flags & ~ImGuiWindowFlags_NoResize);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(3);
    // Begin has applied any drag of the edge by now, so the 3D view's region fits the width the
    // plan view has in this frame.
    r = layout_regions(window, menu_height, status_height(), ImGui::GetWindowWidth());
    viewport2d::plan_view_panel(app::plan_panel_state(app), input, modal);
    ImGui::End();
    // The exchange empties the refusal, so it is reported once and not in every frame.
    if (app.plan.refusal)
        files::set_message(app.files, *std::exchange(app.plan.refusal, std::nullopt), true);

    help_line_text(r.view3d);
    const ImGuiIO &io = ImGui::GetIO();
    // Regions are in the toolkit's units but the viewport is in framebuffer pixels: at scale 2 a
    // display 1280 wide gives 2560.
    float scale = io.DisplayFramebufferScale.x;
    app.view3d_viewport = viewport_from_area(r.view3d, scale, int(io.DisplaySize.x * scale),
                                             int(io.DisplaySize.y * io.DisplayFramebufferScale.y));

    // The dialog comes before the prompt, so a prompt raised by the dialog's result appears in the
    // same frame.
    finish_file_dialog(app, input);
    show_pending_prompt(app, input);
    ground_decision::ground_decision_window(app.plan, app.editor);
    // Last, so that it comes after every slot button of the frame.
    material_ui::show_material_window(app.editor.doc, input);
}

bool typing_after_gui_pass() {
    // Read this after the whole pass, once the fields have made their requests. The answer reaches
    // the input gatherer with the next frame's input.
    const ImGuiContext &g = *ImGui::GetCurrentContext();
    // A field that let go this frame may have asked for text before it did.
    return g.WantTextInputNextFrame == 1 && g.ActiveId != 0;
}

} // namespace velmark::ui
