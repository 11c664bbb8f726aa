#include "velmark/plan/material_ui.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "velbase/document/materials.h"

namespace velmark::material_ui {

namespace {

// The document's own materials as the plan painter last published them. Each lock is held for
// one lookup or one compare-and-copy and never together with another lock.
struct SharedDocMaterials {
    std::mutex mutex;
    std::vector<velbase::MaterialDef> materials;
};

SharedDocMaterials &shared_doc_materials() {
    static SharedDocMaterials shared;
    return shared;
}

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

std::optional<paint::Colour> material_colour(std::optional<velbase::MaterialId> id) {
    if (!id)
        return std::nullopt;
    {
        SharedDocMaterials &shared = shared_doc_materials();
        std::lock_guard lock(shared.mutex);
        for (const velbase::MaterialDef &m : shared.materials)
            if (m.id == *id)
                return display_colour(m.color);
    }
    if (const velbase::MaterialDef *m = velbase::find_builtin_material(*id))
        return display_colour(m->color);
    return std::nullopt;
}

void publish_doc_materials(const std::vector<velbase::MaterialDef> &materials) {
    SharedDocMaterials &shared = shared_doc_materials();
    std::lock_guard lock(shared.mutex);
    if (!velbase::material_defs_equal(shared.materials, materials))
        shared.materials = materials;
}

} // namespace velmark::material_ui
