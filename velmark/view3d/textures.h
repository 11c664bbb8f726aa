// The texture sets under the assets folder: finding that folder, decoding a set's JPEG images
// with their mip chains for the 3D view, and the file reads the GLB export builds on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velmark/renderer/scene_data.h"

namespace velmark::textures {

namespace fs = std::filesystem;

// The folders the assets search tries, in order: $VELMARK_ASSETS, "assets" next to the
// executable, the source tree's assets folder, "assets" in the working folder. A candidate that
// cannot be named (no variable, no executable path) is left out.
std::vector<fs::path> assets_candidates();

// The first candidate whose "materials" child is a directory.
std::optional<fs::path> first_assets_folder(std::span<const fs::path> candidates);

// `first_assets_folder` of `assets_candidates`, looked up afresh on every call.
std::optional<fs::path> assets_folder();

// A set name is joined into a path only when it is non-empty ASCII letters and digits.
bool is_texture_set_name(std::string_view set);

using renderer::MipImage;

struct LoadedTextureSet {
    MipImage color;
    std::optional<MipImage> normal;
    std::optional<MipImage> rough;
};

// Levels of a full chain: 1 for 1 by 1, 11 for 1024 by 512.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);

// One RGBA image resized with a triangle filter whose support grows with the reduction.
std::vector<std::uint8_t> resize_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t new_width,
                                      std::uint32_t new_height);

// The image with its full mip chain appended.
MipImage with_mip_chain(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// The decoded images of a set; none when the name is refused, no assets folder is found or
// "color.jpg" does not decode. It keeps no cache.
std::optional<LoadedTextureSet> load_texture_set(std::string_view set);

// The set's folder under the assets folder; none when the name is refused or no assets folder
// is found.
std::optional<fs::path> texture_set_folder(std::string_view set);
// The file's bytes when they are a JPEG image; none when it cannot be read or is none.
std::optional<std::vector<std::uint8_t>> jpeg_file(const fs::path &path);
// One JPEG file as an 8-bit RGBA image of one level; none when it cannot be read or decoded.
std::optional<MipImage> read_jpeg_rgba(const fs::path &path);
// A roughness JPEG as the export embeds it: PNG of (0, red, 255, 255); none when it does not
// decode.
std::optional<std::vector<std::uint8_t>> roughness_png(const fs::path &path);

} // namespace velmark::textures
