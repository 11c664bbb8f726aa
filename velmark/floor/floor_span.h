// The dial of floors above or below that a change reaches: seven lit bits on a ring, the count
// their sum, the centre showing the count and clearing it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velmark/paint/painter.h"

namespace velmark::floor_panel {

// One dial; a click on a bit toggles it, on the centre clears the count.
void floor_span_picker(std::string_view id, std::string_view label, std::uint32_t &count,
                       paint::Colour lit, std::string_view hover);
// The two dials "Floors above" and "Floors below" of a section, side by side.
void shape_span_dials(std::uint32_t &above, std::uint32_t &below);
void stairs_span_dials(std::uint32_t &above, std::uint32_t &below);
void column_span_dials(std::uint32_t &above, std::uint32_t &below);

// [SECTION] What a dial shows and does

namespace span_dial {
inline constexpr float side = 112;       // the dial's square and its column
inline constexpr float ring_radius = 41; // the bits sit on it
inline constexpr float centre_radius = 19;
inline constexpr float bit_radius = 12.5f;
inline constexpr float bit_reach = 13; // half the side of a bit's clickable square
inline constexpr std::size_t bit_count = 7;
inline constexpr paint::Colour above_colour = 0xff96cc5c;
inline constexpr paint::Colour below_colour = 0xff3cc4ff;
} // namespace span_dial

// What the pointer is over or clicked: bit k (0 to 6, value 2^k) or the centre.
struct DialTarget {
    bool centre = false;
    std::size_t bit = 0;
    bool operator==(const DialTarget &) const = default;
};
inline constexpr DialTarget dial_centre{true, 0};
inline constexpr DialTarget dial_bit(std::size_t k) {
    return {false, k};
}

// The count after a click: the centre clears it, a bit toggles.
std::uint32_t dial_click(std::uint32_t count, DialTarget target);

struct DialCentreLook {
    std::string text;
    float size = 15;
    paint::Colour fill = 0;
    paint::Colour text_colour = 0;
    std::string hover;
    bool operator==(const DialCentreLook &) const = default;
};
DialCentreLook dial_centre_look(std::uint32_t count, bool hovered, std::string_view word);

struct DialBitLook {
    std::uint32_t value = 0;
    paint::Pt offset; // from the dial's centre, y down
    bool lit = false;
    paint::Colour fill = 0;
    paint::Stroke stroke;
    paint::Colour text_colour = 0;
    std::string hover;
    bool operator==(const DialBitLook &) const = default;
};
DialBitLook dial_bit_look(std::uint32_t count, std::size_t k, paint::Colour lit, bool hovered,
                          std::string_view word);

// The ring, the centre and the bits around `centre`, as the toolkit layer draws them;
// `hovered` is the target under the pointer.
void paint_span_dial(paint::Painter &p, paint::Pt centre, std::uint32_t count, paint::Colour lit,
                     std::optional<DialTarget> hovered);

} // namespace velmark::floor_panel
