// Small pictures for the GUI toolkit to draw: one GL texture each, sampled linearly without a
// mip chain, as the picker's thumbnails need.
#pragma once

#include <cstdint>
#include <span>

namespace velmark::renderer {

// The texture's name, or 0 when the pixels are not a whole RGBA image of that size or no GL
// context is current; the texture lives as long as the context.
unsigned upload_gui_texture(std::span<const std::uint8_t> rgba, std::uint32_t width,
                            std::uint32_t height);

} // namespace velmark::renderer
