// The GLB export of a map's scene and the texture images it embeds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/json.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/util.h"
#include "velbase/scene/build.h"

namespace velbase {

// The images of one texture set, each an encoded image file exactly as it will be embedded.
// Without a colour image the set counts as having no images.
struct TextureSetImages {
    std::optional<std::vector<std::uint8_t>> base_color; // JPEG
    std::optional<std::vector<std::uint8_t>> normal;     // JPEG
    std::optional<std::vector<std::uint8_t>>
        metallic_roughness; // PNG, roughness in green, metal in blue
};

// Given a texture-set name, its images; called at most once per distinct set during one export.
using TextureSetLoader = std::function<TextureSetImages(std::string_view set)>;

// [SECTION] Materials

// The plain look of a surface kind: its default built-in material, colour and roughness.
struct SurfaceLook {
    std::optional<MaterialId> default_material;
    Rgb color;
    float roughness;
};
// The alpha of the see-through water kind.
inline constexpr float water_alpha = 0.6f;
const SurfaceLook &surface_look(geom::SurfaceKind kind);
// The built-in material a kind is drawn with when its bucket names none.
std::optional<MaterialId> surface_default_material(geom::SurfaceKind kind);
// The plain look of a kind: its colour and roughness, no metal ("water" is see-through).
json::Value surface_gltf_material(geom::SurfaceKind kind);
// The material's own flat look when the bucket chose it, else the kind's look.
json::Value gltf_material(geom::SurfaceKind kind, const MaterialDef &material, bool chosen);

// Set names are folder names under the assets: only ASCII letters and digits ever reach a path.
bool texture_set_name_ok(std::string_view set);
// Whether the bytes begin like the image file they claim to be: a JPEG with a frame header, a
// PNG with a well-formed IHDR chunk.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);
bool looks_like_png(std::span<const std::uint8_t> bytes);

// [SECTION] GLB file

// The tangent of every vertex of a mesh (x, y, z and the handedness), as a file holds them for
// a bucket whose material has a normal map.
std::vector<std::array<float, 4>> mesh_tangents(const geom::MeshPart &mesh);

// The mesh as the file stores it: vertices equal in position, normal and texture coordinates
// once, no triangle of zero area, no vertex that no triangle uses. The mesh must be clean (every
// index in range, every value finite, unit normals). A large mesh is welded on up to `threads`
// threads, to the same result on any count.
geom::MeshPart welded_mesh(const geom::MeshPart &m, unsigned threads = 1);

// The largest file the 32-bit length fields of the container can describe.
inline constexpr std::uint64_t max_glb_length = 0xFFFFFFFCull;

// The total length of a file with these chunk data lengths (each padded to 4 bytes), or the
// message that refuses it.
Result<std::uint32_t> glb_length(std::uint64_t json_length, std::uint64_t binary_length);

// The GLB file of an already built scene; none when it holds nothing to draw.
Result<std::optional<std::vector<std::uint8_t>>>
scene_glb(const MapDoc &doc, const geom::SceneBuild &scene, const TextureSetLoader &loader);

// Builds the whole map (no cut-away) and writes it as one GLB file with its images embedded;
// none when nothing is built, a message when the file would not fit the format.
Result<std::optional<std::vector<std::uint8_t>>> export_glb(const MapDoc &doc,
                                                            const TextureSetLoader &loader);

} // namespace velbase
