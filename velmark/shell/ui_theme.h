// The editor's dark theme and its fonts: the colours every panel shares, the style written into
// the GUI toolkit once, and the DejaVu faces at the sizes of the five text styles.
#pragma once

#include <cstdint>

struct ImFont;
struct ImGuiStyle;

namespace velmark::ui {

// Colours as the painter takes them: 0xAABBGGRR, premultiplied.
namespace colour {
inline constexpr std::uint32_t opaque(std::uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
// Premultiplied bytes in the order red, green, blue, alpha.
inline constexpr std::uint32_t bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | r;
}
inline constexpr std::uint32_t text = opaque(0xDEE3EC);
inline constexpr std::uint32_t weak_text = opaque(0x8B95A6);
inline constexpr std::uint32_t white = opaque(0xFFFFFF);
inline constexpr std::uint32_t window_fill = opaque(0x1F232C);
inline constexpr std::uint32_t border = opaque(0x303642);
inline constexpr std::uint32_t panel_fill = opaque(0x181B22);
inline constexpr std::uint32_t dark_fill = opaque(0x12151B); // status, tools and plan regions
inline constexpr std::uint32_t sunken_fill = opaque(0x14171E);
inline constexpr std::uint32_t faint_fill = opaque(0x1C2028);
inline constexpr std::uint32_t accent = opaque(0x6EA0FF);
inline constexpr std::uint32_t hyperlink = accent;
inline constexpr std::uint32_t selection_fill = bytes(0x1E, 0x2C, 0x46, 0x46);
inline constexpr std::uint32_t pressed_fill = bytes(0x27, 0x38, 0x5A, 0x5A);
inline constexpr std::uint32_t help_text = opaque(0x7D8898);
inline constexpr std::uint32_t warning = opaque(0xFFC43C);
inline constexpr std::uint32_t error = opaque(0xFF6E6E);
inline constexpr std::uint32_t ok = opaque(0x78DC96);
} // namespace colour

// Text sizes of the five styles, in points.
inline constexpr float heading_size = 17;
inline constexpr float body_size = 13.5f;
inline constexpr float small_size = 11.5f;
inline constexpr float mono_size = 12.5f;
inline constexpr float help_size = 11;
inline constexpr float tooltip_title_size = 14.5f;
// Widths the toolkit has no global setting for: widgets set them where they are drawn.
inline constexpr float slider_width = 130;
inline constexpr float combo_width = 90;
inline constexpr float menu_margin = 6;
// The least size of small widgets and the default widget height.
inline constexpr float interaction_width = 30;
inline constexpr float interaction_height = 26;

// The theme's settings written over the toolkit's dark defaults.
void apply_theme(ImGuiStyle &style);

// Adds the DejaVu faces to the toolkit's atlas (before it is built): body first, so that it is
// the default. Without the font files the toolkit's own font stands in for all of them.
void load_fonts();

struct Fonts {
    ImFont *body = nullptr;
    ImFont *small = nullptr;
    ImFont *heading = nullptr;
    ImFont *help = nullptr;
    ImFont *mono = nullptr;
    ImFont *bold = nullptr;       // strong text at body size
    ImFont *bold_title = nullptr; // strong text of tooltip titles
};
// The faces loaded; each falls back to the toolkit's default font.
Fonts fonts();

} // namespace velmark::ui
