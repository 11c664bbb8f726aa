// Scene materials: the kinds' looks, the material cache by id, texture sets and the variant switch.
#include "velmark/view3d/scene_materials.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "velbase/document/materials.h"
#include "velbase/scene/gltf.h"
#include "velmark/app/log.h"

namespace velmark::rebuild {

namespace {

namespace geom = velbase::geom;

// The lamps glow on their own, in linear light.
constexpr std::array<float, 4> lamp_glow{2.0f, 1.7f, 0.8f, 1.0f};
constexpr std::array<float, 4> no_glow{0, 0, 0, 1};
// A tile of no length would spread a set over nothing.
constexpr float min_tile = 0.01f;

std::array<float, 4> emissive_of(geom::SurfaceKind kind) {
    return kind == geom::SurfaceKind::LampLight ? lamp_glow : no_glow;
}

// The handle is the image's index in the store. `srgb` is true for colour images and false for
// normal and roughness images, which hold data, not colours.
ImageHandle add_image(SceneMaterials &m, textures::MipImage image, bool srgb) {
    m.images.push_back({std::move(image), srgb});
    return ImageHandle(m.images.size() - 1);
}

// Gives a reference to one of its arguments, so the result must be copied before either variant is
// moved from or goes away. Without a textured variant the plain one is used whatever the setting.
const Material &in_force(bool textures, const std::optional<Material> &textured,
                         const Material &plain) {
    return textures && textured ? *textured : plain;
}

// The handle is an index too. It stays good because the store grows at its end and entries are
// replaced in place; removing one would shift the handles after it.
MaterialHandle add_material(SceneMaterials &m, const Material &value) {
    m.store.push_back(value);
    return MaterialHandle(m.store.size() - 1);
}

} // namespace

std::array<std::optional<velbase::MaterialDef>, geom::surface_kind_count>
default_surface_materials() {
    std::array<std::optional<velbase::MaterialDef>, geom::surface_kind_count> out;
    for (std::size_t k = 0; k < out.size(); ++k)
        if (auto id = velbase::surface_default_material(geom::SurfaceKind(k)))
            if (const velbase::MaterialDef *def = velbase::find_builtin_material(*id))
                out[k] = *def;
    return out;
}

std::vector<std::string> collect_texture_set_names(
    const std::array<std::optional<velbase::MaterialDef>, geom::surface_kind_count> &defaults) {
    std::vector<std::string> out;
    for (const auto &d : defaults)
        if (d && d->texture)
            out.push_back(d->texture->set);
    return out;
}

Material plain_kind_material(geom::SurfaceKind kind) {
    const velbase::SurfaceLook &look = velbase::surface_look(kind);
    Material m;
    const bool water = kind == geom::SurfaceKind::Water;
    // Water is the one kind drawn see-through: it takes its alpha from `water_alpha` and has
    // `blend` set, while the others are opaque.
    m.base_colour = {look.color[0], look.color[1], look.color[2],
                     water ? velbase::water_alpha : 1.0f};
    m.roughness = look.roughness;
    m.metallic = 0;
    m.emissive = emissive_of(kind);
    m.blend = water;
    return m;
}

Material make_standard_material(float roughness, float metallic, const velbase::TextureRef &texture,
                                const TextureSetImages &images, std::array<float, 4> emissive) {
    Material m;
    m.base_colour = {texture.tint[0], texture.tint[1], texture.tint[2], 1.0f};
    m.base_texture = images.color;
    m.metallic_roughness_texture = images.rough;
    m.normal_texture = images.normal;
    // the roughness image carries the roughness itself
    m.roughness = images.rough ? 1.0f : roughness;
    m.metallic = metallic;
    m.emissive = emissive;
    // written so that a NaN tile takes the floor too
    m.uv_scale = 1.0f / (texture.tile > min_tile ? texture.tile : min_tile);
    return m;
}

void add_texture_set(SceneMaterials &m, const std::string &set,
                     std::optional<textures::LoadedTextureSet> loaded) {
    TextureSetImages images;
    if (loaded) {
        images.color = add_image(m, std::move(loaded->color), true);
        if (loaded->normal)
            images.normal = add_image(m, std::move(*loaded->normal), false);
        if (loaded->rough)
            images.rough = add_image(m, std::move(*loaded->rough), false);
    } else {
        app::log_warning(fmt::format(
            "texture set \"{}\" could not be read: its materials keep their flat colour", set));
    }
    // A failed set is recorded as well, with no images. Finding that record stops
    // `textured_material` from loading the set again and repeating the warning for the next
    // material that names it.
    m.texture_sets[set] = images;
}

std::pair<std::optional<Material>, Material> textured_material(SceneMaterials &m,
                                                               const velbase::MaterialDef &def) {
    // The plain variant is made even when a textured one follows, because `apply_texture_setting`
    // later switches between the two without the definition at hand.
    Material plain;
    plain.base_colour = {def.color[0], def.color[1], def.color[2], 1.0f};
    plain.roughness = def.roughness;
    plain.metallic = def.metallic;
    if (!def.texture)
        return {std::nullopt, plain};
    auto found = m.texture_sets.find(def.texture->set);
    if (found == m.texture_sets.end()) {
        add_texture_set(m, def.texture->set, m.load(def.texture->set));
        // Looked up again because `found` was the end iterator, which does not come to point at
        // the new record.
        found = m.texture_sets.find(def.texture->set);
    }
    // The colour image decides: a set without it gives no textured variant.
    if (!found->second.color)
        return {std::nullopt, plain};
    // A cached material is shared by id across surface kinds, so it cannot take a kind's glow. A
    // lamp surface with a material of its own therefore does not glow, while the kind's default
    // does.
    return {
        make_standard_material(def.roughness, def.metallic, *def.texture, found->second, no_glow),
        plain};
}

SceneMaterials setup_materials(const TextureSetLoader &load) {
    SceneMaterials m;
    m.load = load;
    const auto defaults = default_surface_materials();
    std::vector<std::string> sets = collect_texture_set_names(defaults);
    // `unique` drops equal neighbours only, so the names are sorted first. Without this a set used
    // by two kinds would be decoded twice and its images stored twice.
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    std::vector<std::optional<textures::LoadedTextureSet>> loaded(sets.size());
    {
        // The threads are joined when this block ends, so `loaded` is complete before it is read
        // below. Each thread writes its own element. `load` runs on several threads at once, so a
        // loader passed in must allow that.
        std::vector<std::jthread> threads;
        threads.reserve(sets.size());
        for (std::size_t i = 0; i < sets.size(); ++i)
            threads.emplace_back([&, i] { loaded[i] = load(sets[i]); });
    }
    // Adding is done on one thread because it appends to the shared image store. Image handles
    // thus follow the sorted names, whichever thread finished first.
    for (std::size_t i = 0; i < sets.size(); ++i)
        add_texture_set(m, sets[i], std::move(loaded[i]));
    for (std::size_t k = 0; k < geom::surface_kind_count; ++k) {
        const auto kind = geom::SurfaceKind(k);
        MaterialEntry e;
        // The plain variant follows the kind's own look, not the colour of its default material.
        e.plain = plain_kind_material(kind);
        if (const auto &d = defaults[k]; d && d->texture) {
            // The set is found here, failed or not, since the names loaded above were collected
            // from these same defaults.
            const TextureSetImages &images = m.texture_sets[d->texture->set];
            if (images.color)
                e.textured = make_standard_material(d->roughness, d->metallic, *d->texture, images,
                                                    emissive_of(kind));
        }
        // water stays see-through, textured or not
        if (e.textured && e.plain.blend) {
            e.textured->blend = true;
            e.textured->base_colour[3] = e.plain.base_colour[3];
        }
        e.handle = add_material(m, in_force(m.textures, e.textured, e.plain));
        // Pushed in kind order, so that `material_handle` can use the kind's number as the index.
        m.kinds.push_back(std::move(e));
    }
    return m;
}

MaterialHandle material_handle(SceneMaterials &m, geom::SurfaceKind kind,
                               const std::optional<velbase::MaterialDef> &def) {
    if (!def) {
        if (m.kinds.empty()) // before the start-up made them: the renderer's own default
            return MaterialHandle(m.store.size());
        // A kind number past the list takes the last entry instead of reading beyond it.
        std::size_t k = std::min<std::size_t>(std::size_t(kind), m.kinds.size() - 1);
        return m.kinds[k].handle;
    }
    // The id finds the entry, and comparing the whole definition shows whether it was edited under
    // the same id. An unchanged one costs no new variants.
    auto found = m.by_id.find(def->id);
    if (found != m.by_id.end() && found->second.def == *def)
        return found->second.handle;
    // This may load a texture set, but it leaves `by_id` alone, so `found` stays valid.
    auto [textured, plain] = textured_material(m, *def);
    // `value` refers to `textured` or `plain`, so both branches below must copy it into the store
    // before those two are moved into the cache.
    const Material &value = in_force(m.textures, textured, plain);
    if (found != m.by_id.end()) {
        // overwritten in place: every mesh already drawn with it changes too
        CachedMaterial &c = found->second;
        m.store[c.handle] = value;
        c.def = *def;
        c.textured = std::move(textured);
        c.plain = std::move(plain);
        return c.handle;
    }
    MaterialHandle h = add_material(m, value);
    m.by_id.emplace(def->id, CachedMaterial{*def, h, std::move(textured), std::move(plain)});
    return h;
}

bool apply_texture_setting(SceneMaterials &m, bool textures) {
    if (m.textures == textures)
        return false;
    m.textures = textures;
    // Both variants were kept when the material was made, so the switch is a copy per entry:
    // nothing is decoded, and meshes keep their handles.
    for (const MaterialEntry &e : m.kinds)
        if (e.handle < m.store.size())
            m.store[e.handle] = in_force(textures, e.textured, e.plain);
    for (const auto &[id, c] : m.by_id)
        if (c.handle < m.store.size())
            m.store[c.handle] = in_force(textures, c.textured, c.plain);
    return true;
}

} // namespace velmark::rebuild
