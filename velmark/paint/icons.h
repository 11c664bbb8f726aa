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
// Callers use this for "no icon" and then do not paint.
inline constexpr std::uint8_t no_icon = 255;

// The icon in the square centred in the rectangle [min, max]; strokes follow the icon's size.
void paint_icon(Painter &painter, Pt min, Pt max, IconKind kind, Colour colour);

// The 13 points of one wave of the water icon, in icon units.
std::array<Pt, 13> wave_icon_points(float base);

} // namespace velmark::paint
