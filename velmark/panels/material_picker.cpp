/*
 * Answers the material slot and material window calls with fixed results: no slot function reports
 * a choice, no request is pending, and showing the window does nothing. The functions keep no
 * state, read none of their arguments and draw nothing, so they can be called in any order and as
 * often as a frame needs. A slot call therefore adds no item to the caller's layout.
 */
#include "velmark/panels/material_picker.h"

namespace velmark::material_ui {

// Until the window exists no decision is ever waiting.
std::optional<MaterialChoice> material_slot_button_terrain(std::string_view,
                                                           std::span<const velbase::MaterialDef>,
                                                           std::optional<velbase::MaterialId>,
                                                           velbase::Rgb, std::string_view) {
    // The empty optional holds no MaterialChoice, so a caller must test the result before reading
    // one from it.
    return std::nullopt;
}
std::optional<MaterialChoice> material_slot_button_road(const RoadSlotSalt &,
                                                        std::span<const velbase::MaterialDef>,
                                                        std::optional<velbase::MaterialId>,
                                                        velbase::Rgb, std::string_view) {
    return std::nullopt;
}
std::optional<MaterialChoice> material_slot_button_ground(const NamedSlotSalt &,
                                                          std::span<const velbase::MaterialDef>,
                                                          std::optional<velbase::MaterialId>,
                                                          velbase::Rgb, std::string_view) {
    return std::nullopt;
}
std::optional<MaterialChoice> material_slot_button_building(const BuildingSlotSalt &,
                                                            std::span<const velbase::MaterialDef>,
                                                            std::optional<velbase::MaterialId>,
                                                            velbase::Rgb, std::string_view) {
    return std::nullopt;
}
std::optional<MaterialChoice> material_slot_button_wall(const BuildingSlotSalt &,
                                                        std::span<const velbase::MaterialDef>,
                                                        std::optional<velbase::MaterialId>,
                                                        velbase::Rgb, std::string_view) {
    return std::nullopt;
}
// A constant, so a branch that waits for a request never runs, whichever slot functions were
// called before.
bool has_material_request() {
    return false;
}
// Opens no toolkit window, so the call takes neither focus nor pointer from the panels.
void show_material_window(const velbase::MapDoc &) {}

} // namespace velmark::material_ui
