// The panel kit. Index: [SECTION] Looks, [SECTION] Text, [SECTION] Frames and cards,
// [SECTION] Labels, [SECTION] Choices and buttons, [SECTION] Form grid.
#include "velmark/kit/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "velmark/paint/imgui_painter.h"

namespace velmark::widgets {

using paint::at_alpha;

// [SECTION] Looks

std::vector<Pt> rounded_rect_points(Pt min, Pt max, Corners radii) {
    constexpr int arc_steps = 6; // enough for radii up to a dozen pixels
    constexpr float half_pi = 1.5707964f;
    // Half the shorter side, so two arcs on one edge can meet but never overlap: a 40 by 26 box
    // allows at most 13. An inverted rectangle gives 0 instead of a negative bound, which
    // `std::clamp` below could not take.
    float limit = std::max(0.0f, std::min(max.x - min.x, max.y - min.y) * 0.5f);
    // corner centres offset inwards, starting angle of each quarter arc (y down, clockwise)
    struct Corner {
        // `sx` and `sy` point from the corner into the rectangle, so `at` moved by `r` along both
        // is the centre of its arc.
        float r;
        Pt at;
        float sx, sy;
        float start;
    };
    // With y down, an angle of pi points left and 3/2 pi points up. The top left arc therefore
    // runs from the left edge to the top edge, and the next one starts where the top edge ends.
    // Reordering the corners or changing a start angle would make the outline cross itself.
    const Corner corners[4] = {
        {radii.top_left, min, 1, 1, 2 * half_pi},
        {radii.top_right, {max.x, min.y}, -1, 1, 3 * half_pi},
        {radii.bottom_right, max, -1, -1, 0},
        {radii.bottom_left, {min.x, max.y}, 1, -1, half_pi},
    };
    std::vector<Pt> out;
    for (const Corner &c : corners) {
        float r = std::clamp(c.r, 0.0f, limit);
        // A sharp corner adds one point; the arc loop would add seven at the same place.
        if (r == 0) {
            out.push_back(c.at);
            continue;
        }
        Pt centre{c.at.x + c.sx * r, c.at.y + c.sy * r};
        // Both ends are included, so six steps of 15 degrees give seven points and the arc meets
        // the straight edges exactly.
        for (int i = 0; i <= arc_steps; ++i) {
            float a = c.start + half_pi * float(i) / arc_steps;
            out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
    }
    return out;
}

// Of three options the first gets {7, 2, 2, 7}, the middle one 2 all round and the last {2, 7, 7,
// 2}. A lone option is both first and last, so all four corners get 7.
Corners choice_corners(std::size_t index, std::size_t count) {
    constexpr float outer = 7, inner = 2;
    float left = index == 0 ? outer : inner;
    float right = index + 1 == count ? outer : inner;
    return {left, right, right, left};
}

// Selection wins over hovering, so a selected option looks the same under the pointer. The outline
// of 0 makes `choice_row_click` pass a stroke width of 0.
ChoiceLook choice_look(bool selected, bool hovered) {
    if (selected)
        return {at_alpha(palette::selection, 95), palette::selection, palette::white};
    return {hovered ? 0xff4b3b34u : 0xff362b26u, 0, palette::main_text};
}

IconButtonLook icon_button_look(bool hovered, bool enabled) {
    // Tested before hovering, because `icon_button` also reports hovering for a disabled button.
    if (!enabled)
        return {0, palette::disabled_icon};
    if (hovered)
        return {0xff503f38, palette::white};
    return {0, palette::secondary_text};
}

// Tinted and Danger keep one colour and raise its alpha on hovering, for example 52 to 80 for a
// tinted fill. Plain leaves the switch and uses fixed greys.
ButtonLook button_look(ButtonStyle style, bool hovered) {
    switch (style.kind) {
    case ButtonStyle::Kind::Tinted: {
        Colour c = style.tint;
        return {at_alpha(c, hovered ? 80 : 52), at_alpha(c, hovered ? 230 : 150), palette::white,
                palette::white};
    }
    case ButtonStyle::Kind::Danger: {
        Colour text = hovered ? palette::white : palette::misfit;
        return {at_alpha(palette::misfit, hovered ? 70 : 28),
                at_alpha(palette::misfit, hovered ? 220 : 110), text, text};
    }
    case ButtonStyle::Kind::Plain:
        break;
    }
    return {hovered ? 0xff503f38u : 0xff392d28u, hovered ? 0xff82665au : 0xff4e3f38u,
            palette::main_text, palette::main_text};
}

// `icon_text_button` centres the icon at 18 and starts the text at 32. A text 50 wide gives 92,
// which leaves 10 free to the right of it.
float icon_text_button_width(float text_width, bool has_text) {
    return has_text ? 36 + text_width + 6 : 36;
}

// `show_badge` centres the text in this size, so the padding is 7 on the left and right and 3
// above and below.
Pt badge_size(Pt text) {
    return {text.x + 14, text.y + 6};
}

NoticeLook notice_look(Colour accent) {
    return {at_alpha(accent, 26), at_alpha(accent, 80)};
}

Colour card_badge_fill(Colour accent) {
    return at_alpha(accent, 38);
}

// Greedy filling, breaking at spaces only. With a width of 10 and a measure of one per character,
// "a bigger lower part" gives "a bigger" and "lower part": the first could not take "lower" (14),
// the second fits at exactly 10. An empty text gives no lines.
std::vector<std::string> wrap_words(std::string_view text, float width,
                                    const std::function<float(std::string_view)> &measure) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos)
            j = text.size();
        std::string_view word = text.substr(i, j - i);
        std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
        // The first word of a line is taken without measuring. A word that is too wide thus
        // overflows its own line instead of leaving an empty one before it.
        if (!line.empty() && measure(tried) > width) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = std::move(tried);
        }
        // Steps over the space. After the last word this is one past the size, which ends the
        // loop.
        i = j + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The toolkit answers for the item submitted last, so this has to be called right after the value
// widget, before any label or spacing.
RowResponse last_item_response(bool changed) {
    return {changed, ImGui::IsItemActive(), ImGui::IsItemDeactivated()};
}

// [SECTION] Text

namespace {

// Null until `set_strong_font` is called; `font_for` then gives the current font for strong text
// too.
ImFont *strong_font = nullptr;
// The content right edge (screen x) of each frame being drawn, innermost last: the toolkit's
// own region ends at the window, not at our frames.
std::vector<float> right_edges;

Pt pt(ImVec2 v) {
    return {v.x, v.y};
}

// The nearer of the innermost frame's edge and the toolkit's own (a table cell's, say).
float right_edge() {
    // The available width counts from the cursor, so adding the cursor's x turns it into a screen
    // position comparable with `right_edges`.
    float own = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    return right_edges.empty() ? own : std::min(own, right_edges.back());
}

float available_width() {
    // The cursor can already be past the edge, for instance after `SameLine`; the width is then 0,
    // not negative.
    return std::max(0.0f, right_edge() - ImGui::GetCursorScreenPos().x);
}

// Vertical space of `px` in all, counting the item spacing that follows every item.
void space(float px) {
    // The toolkit adds the spacing after the empty item: 8 px with a spacing of 4 needs an item 4
    // high. A request below the spacing still moves down by one spacing.
    float gap = ImGui::GetStyle().ItemSpacing.y;
    ImGui::Dummy(ImVec2(0, std::max(0.0f, px - gap)));
}

ImFont *font_for(bool strong) {
    return strong && strong_font ? strong_font : ImGui::GetFont();
}

Pt measure(float size, bool strong, std::string_view text) {
    ImVec2 s =
        font_for(strong)->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

// A painter over the current window's draw list with the font of the style.
paint::ImGuiPainter window_painter(bool strong = false) {
    // Bound to the window that is current at the call, so callers make a new painter for each
    // piece they draw.
    return paint::ImGuiPainter(ImGui::GetWindowDrawList(), font_for(strong));
}

// Text as one item, at a size and colour; `wrap` breaks it at the innermost frame's edge.
void sized_text(float size, Colour colour, std::string_view text, bool strong, bool wrap) {
    if (!wrap) {
        Pt s = measure(size, strong, text);
        // The position is read before `Dummy`, which reserves the space and moves the cursor on.
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(s.x, s.y));
        window_painter(strong).text(pt(at), paint::Anchor::LeftTop, size, colour, text);
        return;
    }
    // At least 1, so a full row still wraps word by word.
    float width = std::max(1.0f, available_width());
    std::vector<std::string> lines =
        wrap_words(text, width, [&](std::string_view t) { return measure(size, strong, t).x; });
    // The group makes the lines one item and sets their left edge. After `SameLine`, as in
    // `notice_frame`, later lines stay under the first instead of going back below the icon.
    ImGui::BeginGroup();
    // Without vertical spacing the lines follow each other at the bare text height.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    for (const std::string &l : lines)
        sized_text(size, colour, l, strong, false);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// Lines centred across the available width.
void centred_text(float size, Colour colour, std::string_view text, bool strong) {
    float left = ImGui::GetCursorScreenPos().x;
    float width = std::max(1.0f, available_width());
    std::vector<std::string> lines =
        wrap_words(text, width, [&](std::string_view t) { return measure(size, strong, t).x; });
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    for (const std::string &l : lines) {
        float w = measure(size, strong, l).x;
        // Each line is placed from the saved `left`, not from where the previous one ended. A line
        // wider than the space starts at `left` instead of running out on that side.
        ImGui::SetCursorScreenPos(
            ImVec2(left + std::max(0.0f, (width - w) * 0.5f), ImGui::GetCursorScreenPos().y));
        sized_text(size, colour, l, strong, false);
    }
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
}

// A square item of `side` with the icon in it, shrunk by `inset` on every side.
void icon_square(float side, float inset, IconKind icon, Colour colour) {
    // Saved before the item moves the cursor, since the icon is painted afterwards.
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    auto p = window_painter();
    paint::paint_icon(p, {at.x + inset, at.y + inset}, {at.x + side - inset, at.y + side - inset},
                      icon, colour);
}

// [SECTION] Frames and cards

struct FrameSpec {
    Colour fill = 0;
    paint::Stroke stroke;
    float rounding = 0;
    // Margins in the order left, right, top, bottom; `card`, `frame_block` and `notice_frame` fill
    // them by position.
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct FrameRect {
    // The outer rectangle, margins included.
    Pt min, max;
};

// A frame as wide as the space left, around the body; the fill goes under the body through a
// second channel of the draw list.
FrameRect framed(const FrameSpec &spec, const std::function<void()> &body) {
    // The height is known only once the body has run, yet the fill must lie beneath it. The body
    // is recorded in channel 1, the rectangle then goes into channel 0, and merging puts channel 0
    // first. A splitter of its own for each call lets frames nest, which the draw list's built-in
    // one does not allow.
    ImDrawList *list = ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
    ImVec2 start = ImGui::GetCursorScreenPos();
    // Measured before this frame pushes its own edge, so it still refers to the enclosing frame.
    float width = available_width();
    float right = start.x + width;
    ImGui::SetCursorScreenPos(ImVec2(start.x + spec.left, start.y + spec.top));
    // From here `right_edge` stops text and choice rows inside the right margin. The pop below has
    // to match, or everything drawn later would wrap at this frame's edge.
    right_edges.push_back(right - spec.right);
    ImGui::PushItemWidth(std::max(1.0f, width - spec.left - spec.right));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    ImGui::PopItemWidth();
    right_edges.pop_back();
    // After `EndGroup` the last item is the whole body, so its lower edge is the content's. An
    // empty body still leaves room for both margins.
    float bottom = std::max(ImGui::GetItemRectMax().y, start.y + spec.top) + spec.bottom;
    splitter.SetCurrentChannel(list, 0);
    paint::ImGuiPainter(list).rect(pt(start), {right, bottom}, spec.rounding, spec.fill,
                                   spec.stroke);
    splitter.Merge(list);
    // The cursor returns to the start and one item claims the whole frame. The layout thus counts
    // the margins, and the next widget starts below the frame, not below the body.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, bottom - start.y));
    return {pt(start), {right, bottom}};
}

} // namespace

void set_strong_font(ImFont *font) {
    // Only the pointer is kept, so the font has to live as long as the kit draws with it.
    strong_font = font;
}

void card_badge(CardAccent accent) {
    // The inset leaves an icon of 28 - 2 * 6.16 = 15.68.
    constexpr float side = 28, inset = 6.16f;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    auto p = window_painter();
    p.rect(pt(at), {at.x + side, at.y + side}, 7, card_badge_fill(accent.accent), {});
    paint::paint_icon(p, {at.x + inset, at.y + inset}, {at.x + side - inset, at.y + side - inset},
                      accent.icon, accent.accent);
}

void card_header(CardAccent accent, std::string_view title,
                 const std::optional<std::string> &subtitle) {
    card_badge(accent);
    ImGui::SameLine();
    // Keeps the title and subtitle together to the right of the badge; ungrouped, the subtitle
    // would start below it.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
    sized_text(15, palette::main_text, title, true, true);
    if (subtitle)
        sized_text(small_text_size, palette::secondary_text, *subtitle, false, true);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

void card(CardAccent accent, std::string_view title, const std::optional<std::string> &subtitle,
          const std::function<void()> &body) {
    FrameRect r = framed({palette::card_fill, {1, palette::card_stroke}, 10, 12, 12, 10, 10}, [&] {
        card_header(accent, title, subtitle);
        space(8);
        body();
    });
    // The accent bar is drawn after `framed` has merged its channels, so it lies over the fill. It
    // stops 8 short of the top and bottom to stay clear of the rounded corners: a card 100 high
    // gets a bar from 8 to 92.
    window_painter().rect({r.min.x, r.min.y + 8}, {r.min.x + 3, r.max.y - 8}, 2, accent.accent, {});
    space(8);
}

void frame_block(Colour fill, Colour stroke, float rounding, const std::array<float, 4> &margins,
                 const std::function<void()> &body) {
    framed({fill, {1, stroke}, rounding, margins[0], margins[1], margins[2], margins[3]}, body);
}

void notice_frame(CardAccent accent, std::string_view text) {
    NoticeLook look = notice_look(accent.accent);
    framed({look.fill, {1, look.stroke}, 7, 9, 9, 7, 7}, [&] {
        icon_square(16, 0, accent.icon, accent.accent);
        ImGui::SameLine();
        // Wraps in the width left beside the icon, because `SameLine` has already moved the cursor
        // past it.
        sized_text(12.5f, palette::main_text, text, false, true);
    });
    space(4);
}

void warning_frame(std::string_view text) {
    notice_frame(accent::warning, text);
}

void show_empty_message(IconKind icon, std::string_view title, std::string_view text) {
    constexpr float side = 46;
    space(14);
    float left = ImGui::GetCursorScreenPos().x;
    float width = available_width();
    // Centres the disc in the width left; in a narrower space it starts at the left edge.
    ImVec2 at(left + std::max(0.0f, (width - side) * 0.5f), ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(side, side));
    auto p = window_painter();
    p.circle({at.x + side / 2, at.y + side / 2}, side / 2, palette::empty_disc, {});
    paint::paint_icon(p, {at.x + 12, at.y + 12}, {at.x + side - 12, at.y + side - 12}, icon,
                      palette::hint_text);
    // Back to the left edge, from which `centred_text` measures its width.
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    space(4);
    centred_text(14.5f, palette::secondary_text, title, true);
    centred_text(small_text_size, palette::hint_text, text, false);
    space(12);
}

// [SECTION] Labels

void hint_label(std::string_view text) {
    sized_text(small_text_size, palette::hint_text, text, false, true);
}

void field_label(std::string_view text) {
    hint_label(text);
}

void grid_label(std::string_view text) {
    sized_text(ImGui::GetFontSize(), palette::secondary_text, text, false, false);
}

void section_title(std::uint8_t icon, std::string_view title) {
    // The byte is converted to an icon only after the value for none is ruled out.
    if (icon != paint::no_icon) {
        icon_square(14, 0, IconKind(icon), palette::secondary_text);
        ImGui::SameLine();
    }
    sized_text(10.5f, palette::secondary_text, title, true, false);
    ImGui::SameLine();
    // The rule fills the rest of the row. The least width of 4 keeps it 2 long, since it starts 2
    // in, even when the title uses up the space.
    float w = std::max(available_width(), 4.0f);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 12));
    window_painter().line({at.x + 2, at.y + 6}, {at.x + w, at.y + 6}, {1, palette::card_stroke});
}

void tool_tip_title(std::string_view name, std::string_view key) {
    sized_text(14.5f, palette::main_text, name, true, false);
    ImGui::SameLine();
    show_badge(palette::selection, key);
}

// [SECTION] Choices and buttons

std::optional<std::size_t> choice_row_click(const char *id, std::span<const char *const> labels,
                                            std::span<const char *const> hovers,
                                            std::span<const std::uint8_t> selected) {
    std::optional<std::size_t> clicked;
    // The row's id and then the option's index are pushed, so the shared name "option" stays
    // unique across rows and options.
    ImGui::PushID(id);
    float row_left = ImGui::GetCursorScreenPos().x;
    // Taken once at the start, so every option is tested against the same edge.
    float row_right = right_edge();
    float size = ImGui::GetFontSize();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        Pt text = measure(size, false, labels[i]);
        // Leaves 11 on each side of the centred text.
        ImVec2 box(text.x + 22, 26);
        if (i > 0) {
            // wraps onto the next line when the option does not fit
            ImGui::SameLine(0, 2);
            // `SameLine` comes first to learn where the option would start; if its right side
            // passes the edge, the cursor goes to a new line at the row's left. The first option
            // is never moved, however wide it is.
            if (ImGui::GetCursorScreenPos().x + box.x > row_right) {
                ImGui::NewLine();
                ImGui::SetCursorScreenPos(ImVec2(row_left, ImGui::GetCursorScreenPos().y));
            }
        }
        ImGui::PushID(int(i));
        ImVec2 at = ImGui::GetCursorScreenPos();
        bool pressed = ImGui::InvisibleButton("option", box);
        bool hovered = ImGui::IsItemHovered();
        // A flag list shorter than the labels leaves the remaining options unselected.
        bool is_selected = i < selected.size() && selected[i] != 0;
        ChoiceLook look = choice_look(is_selected, hovered);
        auto p = window_painter();
        // The corners follow the index in the whole row, so an option that begins a wrapped line
        // still gets the inner radius.
        std::vector<Pt> shape = rounded_rect_points(pt(at), {at.x + box.x, at.y + box.y},
                                                    choice_corners(i, labels.size()));
        p.polygon(shape, look.fill, {look.outline != 0 ? 1.0f : 0.0f, look.outline});
        p.text({at.x + box.x / 2, at.y + box.y / 2}, paint::Anchor::Centre, size, look.text,
               labels[i]);
        // The hover list may be shorter than the labels, and a null or empty entry shows nothing.
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        if (hovered && i < hovers.size() && hovers[i] && *hovers[i])
            ImGui::SetTooltip("%s", hovers[i]);
        // A click on the selected option gives nothing, so callers can treat a result as a real
        // change.
        if (pressed && !is_selected)
            clicked = i;
        ImGui::PopID();
    }
    ImGui::PopID();
    return clicked;
}

bool icon_button(const char *id, IconKind icon, std::string_view hover, bool enabled) {
    constexpr float side = 22;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::InvisibleButton(id, ImVec2(side, side));
    ImGui::EndDisabled();
    // The toolkit reports a disabled item as not hovered unless this flag is given; with it the
    // hover text can still explain a greyed button.
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    IconButtonLook look = icon_button_look(hovered, enabled);
    auto p = window_painter();
    p.rect(pt(at), {at.x + side, at.y + side}, 5, look.background, {});
    paint::paint_icon(p, {at.x + 5, at.y + 5}, {at.x + side - 5, at.y + side - 5}, icon, look.icon);
    // The length is passed along because the view need not end in a zero.
    if (hovered && !hover.empty())
        ImGui::SetTooltip("%.*s", int(hover.size()), hover.data());
    return pressed && enabled;
}

bool icon_text_button(const char *id, IconKind icon, std::string_view text, ButtonStyle style,
                      bool enabled) {
    float size = ImGui::GetFontSize();
    Pt text_size = measure(size, false, text);
    ImVec2 box(icon_text_button_width(text_size.x, !text.empty()), icon_text_button_height);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::InvisibleButton(id, box);
    ImGui::EndDisabled();
    bool hovered = enabled && ImGui::IsItemHovered();
    ButtonLook look = button_look(style, hovered);
    auto p = window_painter();
    // `EndDisabled` has already restored the style's alpha, so the fade is set on the painter
    // itself.
    if (!enabled)
        p.set_opacity(ImGui::GetStyle().DisabledAlpha);
    p.rect(pt(at), {at.x + box.x, at.y + box.y}, 7, look.fill, {1, look.outline});
    float mid = at.y + box.y / 2;
    // A 15 px icon centred at 18 spans 10.5 to 25.5, which leaves 6.5 before the text at 32.
    paint::paint_icon(p, {at.x + 18 - 7.5f, mid - 7.5f}, {at.x + 18 + 7.5f, mid + 7.5f}, icon,
                      look.icon);
    p.text({at.x + 32, mid}, paint::Anchor::LeftCentre, size, look.text, text);
    return pressed && enabled;
}

bool show_badge(Colour colour, std::string_view text) {
    constexpr float size = 11.5f;
    // A text of 20 by 12 gives a chip of 34 by 18, whose radius of 9 makes its ends half circles.
    Pt chip = badge_size(measure(size, false, text));
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(chip.x, chip.y));
    bool hovered = ImGui::IsItemHovered();
    auto p = window_painter();
    p.rect(pt(at), {at.x + chip.x, at.y + chip.y}, 9, at_alpha(colour, 34), {});
    p.text({at.x + chip.x / 2, at.y + chip.y / 2}, paint::Anchor::Centre, size, colour, text);
    return hovered;
}

// [SECTION] Form grid

namespace {
constexpr float grid_min_column = 78;
} // namespace

bool begin_form_grid(const char *id) {
    // cell padding is half the spacing on each side of a cell
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 3.5f));
    // The toolkit gives false when the table is not to be drawn, for instance when it is clipped
    // away. The padding is popped here because the caller must then skip `end_form_grid`.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::PopStyleVar();
        return false;
    }
    // The label column fits its widest content and the value column takes the rest.
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void form_row() {
    ImGui::TableNextRow();
    // A new row has no current column, so one must be chosen before anything is drawn.
    ImGui::TableSetColumnIndex(0);
    // a zero-high item keeps the label column at its least width
    float x = ImGui::GetCursorPosX();
    // The empty item counts as content of the column; going back to `x` on the same line then lets
    // the label start at the cell's left edge.
    ImGui::Dummy(ImVec2(grid_min_column, 0));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(x);
}

void end_form_grid() {
    // The reverse of `begin_form_grid`; call it only when that gave true.
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void roundabout_grid(const char *id,
                     std::span<const std::pair<std::string, std::function<void()>>> rows) {
    if (!begin_form_grid(id))
        return;
    for (const auto &[label, value] : rows) {
        form_row_label(label);
        // A tiny negative width means up to the right edge of the cell. It holds for the next item
        // only, so it is set for each row, after the label.
        ImGui::SetNextItemWidth(-FLT_MIN);
        value();
    }
    end_form_grid();
}

void form_row_label(std::string_view label) {
    // The label has to be drawn before the switch to column 1; whatever the caller draws next is
    // the value.
    form_row();
    grid_label(label);
    ImGui::TableSetColumnIndex(1);
}

void gap(float px) {
    // With a spacing of 4, a gap of 12 needs an item 8 high; the result is never less than one
    // spacing.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, px - ImGui::GetStyle().ItemSpacing.y)));
}

void hover_text(const char *text) {
    // Refers to the item submitted last, so call it directly after the widget it describes.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

} // namespace velmark::widgets
