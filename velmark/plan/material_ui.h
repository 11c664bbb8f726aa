// Material references as display colours for the plan painters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "velbase/document/doc.h"
#include "velmark/paint/painter.h"

namespace velmark::material_ui {

// Each channel times 255 to the nearest integer, clamped to 0..255, alpha 255.
paint::Colour display_colour(const velbase::Rgb &rgb);

// The display colour of a material: the map's own (`doc_materials`) first, then the built-in
// list; none without an id or when no material has it.
std::optional<paint::Colour> material_colour(std::span<const velbase::MaterialDef> doc_materials,
                                             std::optional<velbase::MaterialId> id);

} // namespace velmark::material_ui
