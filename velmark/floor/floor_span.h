// The dial of floors above or below that a change reaches: seven lit bits on a ring, the count
// their sum, the centre showing the count and clearing it.
#pragma once

#include <cstdint>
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

} // namespace velmark::floor_panel
