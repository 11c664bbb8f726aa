// The small kit every side panel is drawn from: cards, section titles, notices, labels, choice
// rows, icon buttons, badges and the form grid. The looks are plain functions; the toolkit
// layer below them only lays out, paints through the painter and reports clicks. The widgets
// never touch the document.
//
// Colours are 0xAABBGGRR, premultiplied; sizes are the toolkit's logical pixels. The widgets
// work on the toolkit's current window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmark/editor/layout.h"
#include "velmark/paint/icons.h"
#include "velmark/paint/painter.h"

struct ImFont;

namespace velmark::widgets {

using paint::Colour;
using paint::IconKind;
using paint::Pt;

// [SECTION] Palette and accents

namespace palette {
inline constexpr Colour card_fill = 0xff2c231f;
inline constexpr Colour card_stroke = 0xff423630; // also the section rule
inline constexpr Colour main_text = 0xffece3de;
inline constexpr Colour secondary_text = 0xffa6958b;
inline constexpr Colour hint_text = 0xff806f65;
inline constexpr Colour disabled_icon = 0x80403833; // hint grey at alpha 128
inline constexpr Colour empty_disc = 0xff2f2520;
inline constexpr Colour selection = 0xffffa06e;
inline constexpr Colour white = 0xffffffff;
inline constexpr Colour warning = 0xff3cc4ff;
inline constexpr Colour remark = 0xffffa06e;
inline constexpr Colour info = 0xff96cc5c; // also an item that fits
inline constexpr Colour misfit = 0xff6262f0;
} // namespace palette

// The accent colour and icon a card or notice is drawn with.
struct CardAccent {
    Colour accent = 0;
    IconKind icon = IconKind::Pointer;
    bool operator==(const CardAccent &) const = default;
};

namespace accent {
inline constexpr CardAccent terrain{0xff70a0be, IconKind::Terrain};
inline constexpr CardAccent scenery{0xff96cc5c, IconKind::Tree};
inline constexpr CardAccent water{0xfffabe58, IconKind::Water};
inline constexpr CardAccent ground{0xff6acc84, IconKind::Ground};
inline constexpr CardAccent intersection{0xffaa63ff, IconKind::Crosshair};
inline constexpr CardAccent segment{0xff54b8ff, IconKind::Segment};
inline constexpr CardAccent road{0xff54b8ff, IconKind::Road};
inline constexpr CardAccent wall{0xff54b8ff, IconKind::Bricks};
inline constexpr CardAccent cross_section{0xff54b8ff, IconKind::Layers};
inline constexpr CardAccent building{0xff6880e8, IconKind::Building};
inline constexpr CardAccent mixed{0xffffa06e, IconKind::Grid};
// notices
inline constexpr CardAccent warning{palette::warning, IconKind::Warning};
inline constexpr CardAccent differ{palette::warning, IconKind::Info};
inline constexpr CardAccent info{palette::info, IconKind::Detach};
inline constexpr CardAccent remark{palette::remark, IconKind::Segment};
} // namespace accent

// [SECTION] Looks (plain functions)

// Corner radii of a rounded rectangle, clockwise from the top left.
struct Corners {
    float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
    bool operator==(const Corners &) const = default;
};

// The outline of a rounded rectangle as a convex polygon, clockwise on screen, each corner an
// arc; a zero radius is a sharp corner. Radii are cut to half the shorter side.
std::vector<Pt> rounded_rect_points(Pt min, Pt max, Corners radii);

// Option `index` of `count`: the outer corners of the row rounded by 7, the inner ones by 2.
Corners choice_corners(std::size_t index, std::size_t count);

struct ChoiceLook {
    Colour fill = 0;
    Colour outline = 0; // 0: none
    Colour text = 0;
};
ChoiceLook choice_look(bool selected, bool hovered);

struct IconButtonLook {
    Colour background = 0; // 0: none
    Colour icon = 0;
};
IconButtonLook icon_button_look(bool hovered, bool enabled);

struct ButtonStyle {
    enum class Kind : std::uint8_t { Plain, Tinted, Danger };
    Kind kind = Kind::Plain;
    Colour tint = 0; // only for Tinted
    static constexpr ButtonStyle plain() { return {Kind::Plain, 0}; }
    static constexpr ButtonStyle tinted(Colour c) { return {Kind::Tinted, c}; }
    static constexpr ButtonStyle danger() { return {Kind::Danger, 0}; }
};

struct ButtonLook {
    Colour fill = 0;
    Colour outline = 0;
    Colour icon = 0;
    Colour text = 0;
    bool operator==(const ButtonLook &) const = default;
};
ButtonLook button_look(ButtonStyle style, bool hovered);

inline constexpr float icon_text_button_height = 28;
// 36 without a text, else 36 + text width + 6.
float icon_text_button_width(float text_width, bool has_text);

// The badge chip around its text.
Pt badge_size(Pt text_size);

// The fill and stroke of a notice frame.
struct NoticeLook {
    Colour fill = 0;
    Colour stroke = 0;
};
NoticeLook notice_look(Colour accent);
// The fill of a card's icon badge.
Colour card_badge_fill(Colour accent);

// The words of `text` in lines no wider than `width` as `measure` measures them; a word wider
// than the width gets a line of its own.
std::vector<std::string> wrap_words(std::string_view text, float width,
                                    const std::function<float(std::string_view)> &measure);

// [SECTION] Choice semantics

// The two-byte value of a choice: a kind and a payload that only kinds 2 and 5 compare.
struct KindPayload {
    std::uint8_t kind = 0;
    std::uint8_t payload = 0;
    bool operator==(const KindPayload &) const = default;
};

inline bool choice_matches(std::uint8_t option, std::uint8_t current) {
    return option == current;
}
inline bool choice_matches(KindPayload option, KindPayload current) {
    if (option.kind != current.kind)
        return false;
    return (option.kind != 2 && option.kind != 5) || option.payload == current.payload;
}
inline bool choice_matches(std::uint64_t option, std::uint64_t current) {
    return option == current;
}
inline bool choice_matches(std::int32_t option, std::int32_t current) {
    return option == current;
}

// One option of a choice row; the tables are static, owned by the calling panel.
template <class T> struct ChoiceOption {
    const char *label = "";
    T value{};
    const char *hover = ""; // empty: none
};

// A click on option `clicked`: stores its value unless it is already the selected one.
// Gives whether the current value changed.
template <class T>
bool choose_option(std::span<const ChoiceOption<T>> options, T &current, std::size_t clicked) {
    if (clicked >= options.size() || choice_matches(options[clicked].value, current))
        return false;
    current = options[clicked].value;
    return true;
}

// [SECTION] Row responses

// The four facts the live edits need of a value row in one frame.
struct RowResponse {
    bool changed = false; // the value changed this frame
    bool active = false;  // dragged or holding the keyboard focus
    bool stopped = false; // the drag stopped or the focus was lost this frame
};

// The response of the toolkit's last item, given whether its value changed.
RowResponse last_item_response(bool changed);

// [SECTION] Toolkit layer

// The fonts of the kit's strong style; none: the current font.
void set_strong_font(ImFont *font);

// Text sizes of the kit, in points.
inline constexpr float small_text_size = 11.5f;

void card_badge(CardAccent accent);
void card_header(CardAccent accent, std::string_view title,
                 const std::optional<std::string> &subtitle);
// A card around `body`, 8 px of space below it.
void card(CardAccent accent, std::string_view title, const std::optional<std::string> &subtitle,
          const std::function<void()> &body);
// A plain frame as wide as the space left around `body`, with margins left, right, top and
// bottom and a 1 px stroke.
void frame_block(Colour fill, Colour stroke, float rounding, const std::array<float, 4> &margins,
                 const std::function<void()> &body);

void notice_frame(CardAccent accent, std::string_view text);
inline void notice_text(CardAccent accent, const std::string &text) {
    notice_frame(accent, text);
}
void warning_frame(std::string_view text);
void show_empty_message(IconKind icon, std::string_view title, std::string_view text);

void hint_label(std::string_view text);
inline void hint_label_owned(const std::string &text) {
    hint_label(text);
}
void field_label(std::string_view text);
void grid_label(std::string_view text);
// `icon` 255: none.
void section_title(std::uint8_t icon, std::string_view title);
void tool_tip_title(std::string_view name, std::string_view key);

// Draws the row; gives the option clicked while not selected, if any. `selected` holds one
// flag (0 or 1) per label.
std::optional<std::size_t> choice_row_click(const char *id, std::span<const char *const> labels,
                                            std::span<const char *const> hovers,
                                            std::span<const std::uint8_t> selected);

// A segmented row of options; gives whether `current` changed.
template <class T>
bool choice_row(const char *id, std::span<const ChoiceOption<T>> options, T &current) {
    std::vector<const char *> labels, hovers;
    std::vector<std::uint8_t> selected;
    for (const ChoiceOption<T> &o : options) {
        labels.push_back(o.label);
        hovers.push_back(o.hover);
        selected.push_back(choice_matches(o.value, current) ? 1 : 0);
    }
    auto clicked = choice_row_click(id, labels, hovers, selected);
    return clicked && choose_option(options, current, *clicked);
}

template <class T>
bool two_way_choice(const char *id, const ChoiceOption<T> (&options)[2], T &current) {
    return choice_row<T>(id, std::span<const ChoiceOption<T>>(options, 2), current);
}

// Gives whether it was clicked (only when enabled); the hover text shows in every state.
bool icon_button(const char *id, IconKind icon, std::string_view hover, bool enabled = true);
// Gives whether it was clicked; a disabled one is drawn faded and ignores clicks.
bool icon_text_button(const char *id, IconKind icon, std::string_view text, ButtonStyle style,
                      bool enabled = true);
// Gives whether the pointer is over it.
bool show_badge(Colour colour, std::string_view text);

// The two-column label/value grid: 12 px across, 7 px down, columns at least 78 px wide.
// Between begin (when it gives true) and end, each row is `form_row` then a label and a value.
bool begin_form_grid(const char *id);
void form_row();
// A row of the grid: its label, then the value column to draw into.
void form_row_label(std::string_view label);
void end_form_grid();

// `px` of space down, the toolkit's item spacing included.
void gap(float px);
// The hover text of the last item, also while it is disabled.
void hover_text(const char *text);
// The grid under a caller's id, one row per (label, value widget).
void roundabout_grid(const char *id,
                     std::span<const std::pair<std::string, std::function<void()>>> rows);

} // namespace velmark::widgets
