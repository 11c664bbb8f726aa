// The dark theme and the fonts.
#include "velmark/shell/ui_theme.h"

#include <string>

#include <imgui.h>

#include "velmark/paint/painter.h"

namespace velmark::ui {

namespace {

// add_font appends the file name directly, so the closing slash is needed.
const char *font_folder = "/usr/share/fonts/truetype/dejavu/";

// Every character beyond ASCII that the editor's texts use: Latin-1 (×, ·, ², °), Greek
// letters of the hints, dashes, quotes and the ellipsis, arrows, maths signs, the floor and
// ceiling brackets, the warning sign and the stand-in for unreadable names.
const ImWchar glyph_ranges[] = {
    0x0020, 0x017F, 0x0391, 0x03C9, 0x2010, 0x2027, 0x2190, 0x21FF, 0x2200,
    0x22FF, 0x2308, 0x230B, 0x26A0, 0x26A0, 0xFFFD, 0xFFFD, 0,
};

// Undoes the premultiplication for the toolkit's style. In selection_fill, red 0x1E at alpha 0x46
// is 30 * 255 / 70, about 109, while blue 0x46 comes back as 255. Opaque colours keep their
// values.
ImVec4 straight(std::uint32_t premultiplied) {
    return ImGui::ColorConvertU32ToFloat4(paint::to_straight(premultiplied));
}

// The faces in the order they are added to the atlas.
constexpr int face_count = 7;

// The atlas keeps the pointer to glyph_ranges instead of copying the table, so the table must
// outlive the atlas's building; as a namespace constant it does. A null result is what load_fonts
// takes as the sign of missing files.
ImFont *add_font(const char *file, float size) {
    std::string path = std::string(font_folder) + file;
    ImFontConfig config;
    config.OversampleH = 2;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size, &config, glyph_ranges);
}

} // namespace

void apply_theme(ImGuiStyle &s) {
    // Has to come first: it fills the whole colour table, so it would overwrite the entries below,
    // and those not set here keep its values.
    ImGui::StyleColorsDark(&s);
    ImVec4 *c = s.Colors;
    c[ImGuiCol_Text] = straight(colour::text);
    c[ImGuiCol_TextDisabled] = straight(colour::weak_text);
    c[ImGuiCol_WindowBg] = straight(colour::window_fill);
    c[ImGuiCol_PopupBg] = straight(colour::window_fill);
    // Fully transparent, so that a child region shows what lies behind it.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_Border] = straight(colour::border);
    c[ImGuiCol_MenuBarBg] = straight(colour::panel_fill);
    c[ImGuiCol_FrameBg] = straight(colour::sunken_fill);
    // opaque() swaps the red and blue bytes: 0x383F50 becomes 0xFF503F38.
    c[ImGuiCol_FrameBgHovered] = straight(colour::opaque(0x383F50));
    c[ImGuiCol_FrameBgActive] = straight(colour::pressed_fill);
    c[ImGuiCol_TableRowBgAlt] = straight(colour::faint_fill);
    c[ImGuiCol_Button] = straight(colour::opaque(0x262B36));
    c[ImGuiCol_ButtonHovered] = straight(colour::opaque(0x343B4B));
    c[ImGuiCol_ButtonActive] = straight(colour::pressed_fill);
    c[ImGuiCol_Header] = straight(colour::opaque(0x2E3442)); // an open menu or combo box
    c[ImGuiCol_HeaderHovered] = straight(colour::opaque(0x343B4B));
    c[ImGuiCol_HeaderActive] = straight(colour::pressed_fill);
    c[ImGuiCol_CheckMark] = straight(colour::text);
    c[ImGuiCol_SliderGrab] = straight(colour::opaque(0x54607A));
    c[ImGuiCol_SliderGrabActive] = straight(colour::accent);
    c[ImGuiCol_Separator] = straight(colour::border);
    c[ImGuiCol_SeparatorHovered] = straight(colour::opaque(0x54607A));
    c[ImGuiCol_SeparatorActive] = straight(colour::accent);
    c[ImGuiCol_TextSelectedBg] = straight(colour::selection_fill);
    c[ImGuiCol_NavHighlight] = straight(colour::accent);
    c[ImGuiCol_DragDropTarget] = straight(colour::accent);

    s.WindowBorderSize = 1;
    s.PopupBorderSize = 1;
    s.FrameBorderSize = 0;
    s.WindowRounding = 10;
    s.ChildRounding = 0;
    s.PopupRounding = 8;
    s.FrameRounding = 6;
    s.GrabRounding = 6;
    s.ScrollbarRounding = 6;
    s.TabRounding = 6;
    s.ItemSpacing = ImVec2(8, 6);
    s.FramePadding = ImVec2(10, 5);
    s.WindowPadding = ImVec2(12, 12);
    s.IndentSpacing = 14;
}

void load_fonts() {
    ImGuiIO &io = ImGui::GetIO();
    // The body face is the probe. If it fails, the default font is added alone, and the count of
    // one makes fonts() answer with the fallback throughout.
    if (!add_font("DejaVuSans.ttf", body_size)) {
        io.Fonts->AddFontDefault();
        return;
    }
    // The order must match the fields of Fonts, which fonts() fills by index. Results are not
    // checked here: a face that failed leaves the atlas short of face_count.
    add_font("DejaVuSans.ttf", small_size);
    add_font("DejaVuSans.ttf", heading_size);
    add_font("DejaVuSans.ttf", help_size);
    add_font("DejaVuSansMono.ttf", mono_size);
    add_font("DejaVuSans-Bold.ttf", body_size);
    add_font("DejaVuSans-Bold.ttf", tooltip_title_size);
}

Fonts fonts() {
    const ImVector<ImFont *> &all = ImGui::GetIO().Fonts->Fonts;
    ImFont *fallback = ImGui::GetFont();
    // All or nothing: with a face missing the later indices would shift, so six or eight fonts in
    // the atlas give the fallback for each field.
    auto face = [&](int i) { return all.Size == face_count ? all[i] : fallback; };
    return {face(0), face(1), face(2), face(3), face(4), face(5), face(6)};
}

} // namespace velmark::ui
