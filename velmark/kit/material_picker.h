// The material slot buttons of the panels and the "Materials" window they open. A button and
// the window meet only through the process-wide picker request and result; a decision goes back
// to the very button that asked, in the frame after it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velbase/document/doc.h"
#include "velbase/history/clipboard.h"
#include "velmark/app/input.h"
#include "velmark/kit/material_rules.h"
#include "velmark/kit/material_thumbs.h"

struct ImDrawList;

namespace velmark::material_ui {

// What tells one slot from another within its panel.
struct RoadSlotSalt {
    velbase::ProfileTarget target;
    std::string_view list; // "strip" or "edge"
    std::size_t index = 0;
};
struct NamedSlotSalt {
    std::string_view name;
    std::uint64_t number = 0;
};
struct BuildingSlotSalt {
    std::string_view name;
    std::uint64_t building = 0;
    std::uint64_t number = 0; // the part's index, or the storey for the roof over a floor
};

// Each draws the slot's swatch button in the current panel and gives the decision waiting
// for this slot, if any; a click opens the window for it.
std::optional<MaterialChoice>
material_slot_button_terrain(std::string_view salt, std::span<const velbase::MaterialDef> materials,
                             std::optional<velbase::MaterialId> current,
                             velbase::Rgb default_colour, std::string_view default_name);
std::optional<MaterialChoice>
material_slot_button_road(const RoadSlotSalt &salt, std::span<const velbase::MaterialDef> materials,
                          std::optional<velbase::MaterialId> current, velbase::Rgb default_colour,
                          std::string_view default_name);
std::optional<MaterialChoice>
material_slot_button_ground(const NamedSlotSalt &salt,
                            std::span<const velbase::MaterialDef> materials,
                            std::optional<velbase::MaterialId> current, velbase::Rgb default_colour,
                            std::string_view default_name);
std::optional<MaterialChoice>
material_slot_button_building(const BuildingSlotSalt &salt,
                              std::span<const velbase::MaterialDef> materials,
                              std::optional<velbase::MaterialId> current,
                              velbase::Rgb default_colour, std::string_view default_name);
std::optional<MaterialChoice>
material_slot_button_wall(const BuildingSlotSalt &salt,
                          std::span<const velbase::MaterialDef> materials,
                          std::optional<velbase::MaterialId> current, velbase::Rgb default_colour,
                          std::string_view default_name);

// A request waits: the shell treats the window like an open dialog.
bool has_material_request();
// Once per frame, after the panels: the thumbnails that came in get their textures, and the
// "Materials" window is drawn while a request waits. A double-click of the record on a cell
// decides for its material.
void show_material_window(const velbase::MapDoc &doc, const app::InputRecord &input);

// The picture of the material's texture set over the rectangle when its thumbnail is in,
// else the rectangle filled with the material's colour, or `fallback` without a material.
void material_swatch(ImDrawList *list, float x0, float y0, float x1, float y1,
                     const velbase::MaterialDef *material, velbase::Rgb fallback);
// The set's thumbnail when loaded; asking queues its load.
std::optional<Thumbnail> material_thumbnail(std::string_view set);

// The GUI textures died with their context (the main window closed).
void forget_material_thumbnails();

} // namespace velmark::material_ui
