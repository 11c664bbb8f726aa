// The GLB export of a map's scene and the texture images it embeds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velbase {

// The images of one texture set, each an encoded image file exactly as it will be embedded.
// Without a colour image the set counts as having no images.
struct TextureSetImages {
    std::optional<std::vector<std::uint8_t>> base_color;         // JPEG
    std::optional<std::vector<std::uint8_t>> normal;             // JPEG
    std::optional<std::vector<std::uint8_t>> metallic_roughness; // PNG, roughness in green, metal in blue
};

// Given a texture-set name, its images; called at most once per distinct set during one export.
using TextureSetLoader = std::function<TextureSetImages(std::string_view set)>;

} // namespace velbase
