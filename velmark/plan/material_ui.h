// Material references as display colours for the plan painters, through a shared copy of the
// document's own materials that the plan painter refreshes at the start of each painting.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/paint/painter.h"

namespace velmark::material_ui {

// Each channel times 255 to the nearest integer, clamped to 0..255, alpha 255.
paint::Colour display_colour(const velbase::Rgb &rgb);

// The display colour of a material: the map's own first (as last published), then the built-in
// list; none without an id or when no material has it.
std::optional<paint::Colour> material_colour(std::optional<velbase::MaterialId> id);

// Replaces the shared copy when the document's list differs from it.
void publish_doc_materials(const std::vector<velbase::MaterialDef> &materials);

} // namespace velmark::material_ui
