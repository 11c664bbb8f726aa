// The 3D view's look: one material per surface kind and one per material id met in a build,
// each in a textured and a plain variant, the texture sets decoded at start-up, and the switch
// between the variants that the textures setting makes.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velmark/renderer/scene_data.h"
#include "velmark/view3d/textures.h"

namespace velmark::rebuild {

using renderer::ImageHandle;
using renderer::Material;
using renderer::MaterialHandle;

// The images of one texture set in the image store; a set whose colour image failed holds none.
struct TextureSetImages {
    std::optional<ImageHandle> color;
    std::optional<ImageHandle> normal;
    std::optional<ImageHandle> rough;
};

struct MaterialEntry {
    MaterialHandle handle = 0;
    std::optional<Material> textured;
    Material plain;
};

struct CachedMaterial {
    velbase::MaterialDef def;
    MaterialHandle handle = 0;
    std::optional<Material> textured;
    Material plain;
};

using TextureSetLoader =
    std::function<std::optional<textures::LoadedTextureSet>(std::string_view set)>;

struct SceneMaterials {
    std::vector<MaterialEntry> kinds; // indexed by surface kind
    std::map<velbase::MaterialId, CachedMaterial> by_id;
    std::map<std::string, TextureSetImages, std::less<>> texture_sets; // tried so far
    bool textures = true; // the setting the stored materials follow

    // The stores the handles point into; entries are only added or overwritten in place.
    std::vector<Material> store;
    std::vector<renderer::Image> images;
    // Sets first met in a build are loaded through this, on the frame.
    TextureSetLoader load = textures::load_texture_set;
};

// The built-in material of each kind's default id, none where the kind has none.
std::array<std::optional<velbase::MaterialDef>, velbase::geom::surface_kind_count>
default_surface_materials();
// The set of every default material with a texture, in kind order, duplicates kept.
std::vector<std::string> collect_texture_set_names(
    const std::array<std::optional<velbase::MaterialDef>, velbase::geom::surface_kind_count>
        &defaults);

// The plain look of a surface kind.
Material plain_kind_material(velbase::geom::SurfaceKind kind);
// The textured variant from a texture reference and its set's images.
Material make_standard_material(float roughness, float metallic, const velbase::TextureRef &texture,
                                const TextureSetImages &images, std::array<float, 4> emissive);

// Puts a set's images into the store and records them; a set that did not load is recorded
// without images, and said once in the log.
void add_texture_set(SceneMaterials &m, const std::string &set,
                     std::optional<textures::LoadedTextureSet> loaded);
// The textured variant (when the material has a set whose colour image loaded) and the plain one.
std::pair<std::optional<Material>, Material> textured_material(SceneMaterials &m,
                                                               const velbase::MaterialDef &def);

// The materials at start-up: every set of the kinds' defaults decoded in parallel, one thread
// per distinct set, then the 33 kind materials with textures on.
SceneMaterials setup_materials(const TextureSetLoader &load = textures::load_texture_set);

// The handle a mesh is drawn with: its material from the cache (made, or updated in place when
// the definition changed), or the surface kind's default when it has none.
MaterialHandle material_handle(SceneMaterials &m, velbase::geom::SurfaceKind kind,
                               const std::optional<velbase::MaterialDef> &def);

// Follows the textures setting: every stored material switches variant under its own handle.
// Says whether anything changed.
bool apply_texture_setting(SceneMaterials &m, bool textures);

} // namespace velmark::rebuild
