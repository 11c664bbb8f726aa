// The floor span dial: its looks and clicks as plain functions, then the toolkit layer.
#include "velmark/floor/floor_span.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "velmark/kit/widgets.h"
#include "velmark/paint/icons.h"
#include "velmark/paint/imgui_painter.h"

namespace velmark::floor_panel {

using paint::Colour;
using paint::Pt;

namespace {
constexpr Colour ring_colour = 0xff423630;
constexpr Colour hovered_fill = 0xff4b3b34;
constexpr Colour centre_fill = 0xff1e1714;
constexpr Colour bit_fill = 0xff362b26;
constexpr Colour grey_text = 0xffa6958b;
constexpr Colour bit_text = 0xffece3de;
// The alpha goes only on lit discs; unlit ones take their fill colours as they are.
constexpr std::uint8_t lit_alpha = 210;
constexpr float bit_text_size = 11.5f;
} // namespace

// [SECTION] Looks and clicks

std::uint32_t dial_click(std::uint32_t count, DialTarget target) {
    // The centre is tested first because `dial_centre` carries bit 0, which would otherwise toggle
    // the value 1.
    if (target.centre)
        return 0;
    // A bit past the last one leaves the count alone, which also keeps the shift below within the
    // 32-bit width.
    if (target.bit >= span_dial::bit_count)
        return count;
    // Exclusive or changes one bit and keeps the rest: bit 1 turns 5 (101) into 7 (111), and a
    // second click turns it back into 5.
    return count ^ (1u << target.bit);
}

// `word` only goes into the hover text, so painting may pass an empty one.
DialCentreLook dial_centre_look(std::uint32_t count, bool hovered, std::string_view word) {
    DialCentreLook look;
    look.text = std::to_string(count);
    look.size = count >= 100 ? 12 : 15; // three digits fit the disc only smaller
    look.fill = hovered ? hovered_fill : centre_fill;
    look.text_colour = count != 0 ? paint::Colour(0xffffffff) : grey_text;
    look.hover = fmt::format("{} {} — click to clear", count, word);
    return look;
}

// Place, value and hover text depend on `k` and `word` alone. `count` and `hovered` change only
// the lit state and the colours, so the click code can ask for a bit's place without knowing
// either.
DialBitLook dial_bit_look(std::uint32_t count, std::size_t k, Colour lit, bool hovered,
                          std::string_view word) {
    DialBitLook look;
    look.value = 1u << k;
    // bit 1 straight above the centre, the others clockwise on screen
    double angle =
        double(k) * 2 * std::numbers::pi / double(span_dial::bit_count) - std::numbers::pi / 2;
    // With y down a growing angle turns clockwise. Bit 0 has the angle -90° and sits at (0, -41);
    // bit 1 is a seventh of a turn on, at about (32.1, -25.6).
    look.offset = {float(span_dial::ring_radius * std::cos(angle)),
                   float(span_dial::ring_radius * std::sin(angle))};
    look.lit = (count & look.value) != 0;
    // A lit bit looks the same with or without the pointer over it; only unlit bits change their
    // fill.
    if (look.lit) {
        look.fill = paint::at_alpha(lit, lit_alpha);
        look.stroke = {1.0f, 0xffffffff};
        look.text_colour = 0xff000000;
    } else {
        look.fill = hovered ? hovered_fill : bit_fill;
        look.stroke = {1.0f, ring_colour};
        look.text_colour = bit_text;
    }
    look.hover = fmt::format("{} {}", look.value, word);
    return look;
}

// Draws through the painter alone and changes nothing, so a look depends only on the arguments.
void paint_span_dial(paint::Painter &p, Pt centre, std::uint32_t count, Colour lit,
                     std::optional<DialTarget> hovered) {
    // The ring goes first, so the bits are painted over its line.
    p.circle(centre, span_dial::ring_radius, 0, {1.0f, ring_colour});
    // An empty `hovered` equals no target, so nothing is highlighted while the pointer is
    // elsewhere.
    DialCentreLook c = dial_centre_look(count, hovered == dial_centre, "");
    p.circle(centre, span_dial::centre_radius, c.fill, {});
    p.text(centre, paint::Anchor::Centre, c.size, c.text_colour, c.text);
    for (std::size_t k = 0; k < span_dial::bit_count; ++k) {
        DialBitLook b = dial_bit_look(count, k, lit, hovered == dial_bit(k), "");
        Pt at{centre.x + b.offset.x, centre.y + b.offset.y};
        p.circle(at, span_dial::bit_radius, b.fill, b.stroke);
        p.text(at, paint::Anchor::Centre, bit_text_size, b.text_colour, std::to_string(b.value));
    }
}

// [SECTION] Toolkit layer

namespace {

// A clickable square of +- `reach` round `at`; gives whether it was clicked.
bool dial_spot(const std::string &id, Pt at, float reach, bool &hovered) {
    // The button starts at its top left corner, so the cursor goes `reach` left of and above the
    // centre.
    ImGui::SetCursorScreenPos(ImVec2(at.x - reach, at.y - reach));
    bool pressed = ImGui::InvisibleButton(id.c_str(), ImVec2(2 * reach, 2 * reach));
    // This asks about the last item, so it must directly follow the button. It overwrites
    // `hovered` on each call, which lets the caller use one flag for all spots.
    hovered = ImGui::IsItemHovered();
    return pressed;
}

// Both dials get the same id and are told apart by their labels. Each group makes its column one
// item, so SameLine puts the second dial beside the whole first one.
void span_pair(const char *id, std::uint32_t &above, std::uint32_t &below) {
    ImGui::BeginGroup();
    floor_span_picker(id, "Floors above", above, span_dial::above_colour, "floors above");
    ImGui::EndGroup();
    ImGui::SameLine(0, 6);
    ImGui::BeginGroup();
    floor_span_picker(id, "Floors below", below, span_dial::below_colour, "floors below");
    ImGui::EndGroup();
}

} // namespace

// Clicks are taken before anything of the dial is painted, so a changed count shows in the same
// frame.
void floor_span_picker(std::string_view id, std::string_view label, std::uint32_t &count,
                       Colour lit, std::string_view hover) {
    // The spot ids ("centre", "1", "2", "4" and so on) repeat in every dial, so the section id and
    // the label are pushed around them to keep them apart.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::PushID(label.data(), label.data() + label.size());
    paint::ImGuiPainter p(ImGui::GetWindowDrawList());
    ImVec2 top = ImGui::GetCursorScreenPos();
    Pt label_size = p.text_size(widgets::small_text_size, label);
    p.text({top.x + span_dial::side / 2, top.y}, paint::Anchor::CentreTop, widgets::small_text_size,
           grey_text, label);
    // Text put straight on the draw list does not move the layout cursor, so the label's height is
    // added by hand.
    float square_top = top.y + label_size.y + ImGui::GetStyle().ItemSpacing.y;
    Pt centre{top.x + span_dial::side / 2, square_top + span_dial::side / 2};

    // the centre before the bits: a click on both in one frame clears, then toggles
    std::optional<DialTarget> hovered;
    // `count` may change while the spots are handled; the tooltips keep to the value the frame
    // began with.
    const std::uint32_t shown = count;
    bool over = false;
    if (dial_spot("centre", centre, span_dial::centre_radius, over))
        count = dial_click(count, dial_centre);
    if (over) {
        hovered = dial_centre;
        ImGui::SetTooltip("%s", dial_centre_look(shown, true, hover).hover.c_str());
    }
    // Places come from the same function the painting uses, so squares and discs coincide. With
    // the present sizes no square overlaps the centre's: the half sides 19 and 13 add up to 32,
    // and bit 1 lies about 32.05 to the side. Check this when changing a radius or reach.
    for (std::size_t k = 0; k < span_dial::bit_count; ++k) {
        DialBitLook b = dial_bit_look(shown, k, lit, false, hover);
        Pt at{centre.x + b.offset.x, centre.y + b.offset.y};
        if (dial_spot(std::to_string(b.value), at, span_dial::bit_reach, over))
            count = dial_click(count, dial_bit(k));
        if (over) {
            hovered = dial_bit(k);
            ImGui::SetTooltip("%s", b.hover.c_str());
        }
    }
    // The spots are invisible, so painting after them hides nothing.
    paint_span_dial(p, centre, count, lit, hovered);
    // the column's own extent, so the layout goes on below and beside it
    ImGui::SetCursorScreenPos(top);
    // Label, spacing and the 112 square together make the height.
    ImGui::Dummy(ImVec2(span_dial::side, square_top - top.y + span_dial::side));
    ImGui::PopID();
    ImGui::PopID();
}

void shape_span_dials(std::uint32_t &above, std::uint32_t &below) {
    span_pair("shape", above, below);
}
void stairs_span_dials(std::uint32_t &above, std::uint32_t &below) {
    span_pair("stairs", above, below);
}
void column_span_dials(std::uint32_t &above, std::uint32_t &below) {
    span_pair("column", above, below);
}

} // namespace velmark::floor_panel
