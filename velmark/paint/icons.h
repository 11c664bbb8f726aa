// The editor's pictograms, drawn as vector shapes in one colour.
#pragma once

#include <array>
#include <cstdint>

#include "velmark/paint/painter.h"

namespace velmark::paint {

enum class IconKind : std::uint8_t {
    Pointer, Move, Road, Building, Water, Terrain, Eraser, Bin, Copy, Paste, Duplicate, Bridge,
    Tunnel, Plus, Cross, ChevronUp, ChevronDown, ChevronLeft, ChevronRight, Ground, Crosshair,
    Layers, Warning, Info, Shovel, FillIn, Detach, Lamp, Tree, Pillar, Bricks, Segment, Grid
};
inline constexpr std::uint8_t icon_kind_count = 33;
// Callers use this for "no icon" and then do not paint.
inline constexpr std::uint8_t no_icon = 255;

// Colour `c` (opaque) at alpha `alpha`, premultiplied: each of red, green and blue times
// alpha / 255, rounded to nearest. The alpha byte of `c` is ignored.
Colour at_alpha(Colour c, std::uint8_t alpha);

// Where an icon lies and how thick it is drawn for a rectangle and a colour.
struct IconMetrics {
    Pt origin;       // top-left corner of the icon square
    float side = 0;  // the square's side
    float main = 0;  // main stroke width
    float thin = 0;  // thin stroke width
    Colour fill = 0; // fill of the filled shapes
};
IconMetrics icon_metrics(Pt min, Pt max, Colour colour);

// The icon in the square centred in the rectangle [min, max]; strokes follow the icon's size.
// A kind outside the list draws the pointer.
void paint_icon(Painter &painter, Pt min, Pt max, IconKind kind, Colour colour);

// The 13 points of one wave of the water icon, in icon units.
std::array<Pt, 13> wave_icon_points(float base);

} // namespace velmark::paint
