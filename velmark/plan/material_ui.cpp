/*
 * Turns stored material colours into packed display colours. A material id is looked up in the
 * map's own list before the built-in one, and either match is packed by `display_colour`.
 */
#include "velmark/plan/material_ui.h"

#include <algorithm>
#include <cmath>

#include "velbase/document/materials.h"

namespace velmark::material_ui {

namespace {

// Rounds before clamping: 0.5 scales to 127.5 and gives 128, while 2.0 scales to 510 and gives
// 255.
paint::Colour channel(float v) {
    double scaled = std::round(double(v) * 255.0);
    // NaN compares false both ways and ends at 0.
    if (!(scaled > 0))
        return 0;
    return paint::Colour(std::min(scaled, 255.0));
}

} // namespace

paint::Colour display_colour(const velbase::Rgb &rgb) {
    return 0xff000000u | channel(rgb[0]) | channel(rgb[1]) << 8 | channel(rgb[2]) << 16;
}

std::optional<paint::Colour> material_colour(std::span<const velbase::MaterialDef> doc_materials,
                                             std::optional<velbase::MaterialId> id) {
    if (!id)
        return std::nullopt;
    for (const velbase::MaterialDef &m : doc_materials)
        if (m.id == *id)
            return display_colour(m.color);
    if (const velbase::MaterialDef *m = velbase::find_builtin_material(*id))
        return display_colour(m->color);
    return std::nullopt;
}

} // namespace velmark::material_ui
