// The slot buttons and the "Materials" window over the toolkit. Index: [SECTION] Records,
// [SECTION] Swatches, [SECTION] Slot buttons, [SECTION] The window.
#include "velmark/kit/material_picker.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <imgui.h>

#include "velbase/document/materials.h"
#include "velmark/app/input.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/material_ui.h"
#include "velmark/renderer/gui_texture.h"

namespace velmark::material_ui {

namespace {

using velbase::MaterialDef;
using velbase::MaterialId;

// This file's own paint colours pass through here before ImGui gets them, so a new colour constant
// should be used through this function too.
ImU32 gui_colour(paint::Colour c) {
    return paint::to_straight(c);
}

// Sizes and colours of the window.
const ImVec2 slot_size{24, 18};
constexpr paint::Colour slot_outline = 0xff948278;
const ImVec2 window_size{880, 540};
// 440 is half the window's width of 880, which centres it sideways. 300 is 30 more than half its
// height of 540, so the window sits 30 pixels above the centre.
const ImVec2 window_offset{-440, -300}; // from the screen's centre to the top-left corner
constexpr float search_width = 220;
// The three columns take 818 pixels, and each of the two separators adds 8 + 1 + 8, which makes
// 852 of the window's 880. Widening a column must leave room for the window's padding.
constexpr float categories_width = 150, grid_width = 508, details_width = 160;
constexpr float column_height = 430;
constexpr float column_gap = 8;
// Five cells with four gaps take 5 * 92 + 4 * 8 = 492 pixels, which fits the grid's 508 with 16
// left over.
constexpr float cell_width = 92, cell_height = 112, cell_spacing = 8;
constexpr float cell_name_size = 11, cell_name_top = 96;
constexpr std::size_t cell_name_bytes = 160; // more never fits the cell's three lines
constexpr float preview_side = 150;
constexpr paint::Colour working_outline = 0xffffa95a, cell_outline = 0xff5c4e46;
constexpr paint::Colour initial_dot = 0xff3cc4ff, preview_outline = 0xff76645a;
constexpr paint::Colour working_name = 0xffffffff, cell_name = 0xffccc0b9;
constexpr paint::Colour strong_text = 0xffece3de, weak_text = 0xffa6958b;

// show_material_window hands this to the thumbnail cache's pump as the step that turns a picture
// into a texture.
unsigned upload_thumbnail(const renderer::MipImage &image) {
    return renderer::upload_gui_texture(image.pixels, image.width, image.height);
}

// The length is passed with the text because a string_view need not end in a zero byte. The fixed
// format also keeps a percent sign in a material's name from being read as a format.
void weak_line(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui_colour(weak_text));
    ImGui::TextWrapped("%.*s", int(text.size()), text.data());
    ImGui::PopStyleColor();
}

void strong_line(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui_colour(strong_text));
    ImGui::TextWrapped("%.*s", int(text.size()), text.data());
    ImGui::PopStyleColor();
}

// [SECTION] Slot buttons

std::optional<MaterialChoice> slot_button(const std::string &salt,
                                          std::span<const MaterialDef> materials,
                                          std::optional<MaterialId> current,
                                          velbase::Rgb default_colour,
                                          std::string_view default_name) {
    // The slot's identity is taken before the salt is pushed, so it depends on the surrounding
    // ImGui identity stack and on the salt. The same salt used twice under the same stack would
    // give the same slot.
    const SlotId slot = slot_id(ImGui::GetID("material_slot"), salt);
    // The button is called "swatch" in each slot, so the pushed salt is what keeps the buttons
    // apart.
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    const bool clicked = ImGui::InvisibleButton("swatch", slot_size);
    // The flag keeps the tooltip working inside a disabled part of the panel, where a plain hover
    // test would give false.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopID();
    // The rectangle is that of the last item, so it has to be read before another item is placed.
    // The invisible button reserves the space and takes the clicks, and the swatch is painted over
    // it.
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const MaterialDef *material = slot_material(materials, current);
    ImDrawList *list = ImGui::GetWindowDrawList();
    material_swatch(list, min.x, min.y, max.x, max.y, material, default_colour);
    list->AddRect(min, max, gui_colour(slot_outline), 3, 0, 1.0f);
    if (hovered) {
        std::string text = slot_hover_text(material, default_name);
        ImGui::SetTooltip("%s", text.c_str());
    }
    std::optional<PickerRequest> opened;
    if (clicked) {
        // Queued, not loaded: the window opens at once and the pictures fill in.
        thumbnail_cache().request(velbase::builtin_material_library());
        thumbnail_cache().request(materials);
        opened = open_request(slot, current, default_colour, default_name);
    }
    // This runs each time the button is drawn, clicked or not, because it is also the way a choice
    // made in the window comes back to the slot's caller. Without a click, opened is empty.
    return picker_records().slot_frame(slot, ImGui::GetFrameCount(), std::move(opened));
}

// [SECTION] The window

int resize_text(ImGuiInputTextCallbackData *data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto *text = static_cast<std::string *>(data->UserData);
        text->resize(std::size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

void material_search_box(PickerRequest &request) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Search");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(search_width);
    std::string &text = request.search;
    // The size includes the terminating zero, for which a std::string has room beyond its
    // capacity. The last argument reaches resize_text as UserData and must be the same string
    // whose data is edited.
    ImGui::InputTextWithHint("##search", "name, e.g. brick", text.data(), text.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, resize_text, &text);
    // The clear button is there only while there is text. The needle is made after this box, so
    // clearing or typing filters the grid in the same frame.
    if (!request.search.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("×"))
            request.search.clear();
    }
}

// A line in the draw list takes no space in the layout, so the Dummy of the same height stands in
// for it and gives the second SameLine an item to follow.
void vertical_separator() {
    ImGui::SameLine(0, column_gap);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x, at.y + column_height),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(1, column_height));
    ImGui::SameLine(0, column_gap);
}

void material_categories_column(PickerRequest &request, std::span<const MaterialDef *const> list,
                                bool map_has_materials, std::string_view needle) {
    std::vector<CategoryEntry> entries = category_entries(list, map_has_materials, needle);
    const ImGuiStyle &style = ImGui::GetStyle();
    // The list is as tall as its entries, up to the column's height, and scrolls beyond that. With
    // lines of 20 pixels and a padding of 8, 10 entries give 216, while 30 give 616 and are cut to
    // 430.
    const float content =
        float(entries.size()) * ImGui::GetTextLineHeightWithSpacing() + 2 * style.WindowPadding.y;
    ImGui::BeginChild("categories", ImVec2(categories_width, std::min(content, column_height)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CategoryEntry &e = entries[i];
        // The index keeps entries with equal labels apart.
        ImGui::PushID(int(i));
        // An entry without materials is drawn weak but can still be picked. The same test guards
        // the pop below, so count must not change in between or the style stack loses its balance.
        if (e.count == 0)
            ImGui::PushStyleColor(ImGuiCol_Text, gui_colour(weak_text));
        std::string label = category_label(e);
        // The filtered list was made before this column is drawn, so a newly picked category
        // reaches the grid in the next frame.
        if (ImGui::Selectable(label.c_str(), e.category == request.category))
            request.category = e.category;
        if (e.count == 0)
            ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// Gives a decision on a double-click, counted by the input record: the toolkit sees one press
// when both clicks come within one frame, as they do on a busy machine.
std::optional<PickerDecision> material_grid_cell(PickerRequest &request, const MaterialDef &m,
                                                 std::size_t index, bool double_click) {
    // The identity is the position in the filtered list, not the material, so it shifts when the
    // search or the category changes.
    ImGui::PushID(int(index));
    const bool clicked = ImGui::InvisibleButton("cell", ImVec2(cell_width, cell_height));
    const bool hovered = ImGui::IsItemHovered();
    // The input record tells that a double-click happened, not where, so the hover test ties it to
    // this cell.
    const bool double_clicked = hovered && double_click;
    ImGui::PopID();
    // Cells scrolled out of view skip the painting and the thumbnail lookup. Their button has
    // already been placed, so the length of the scrolled content stays right.
    if (ImGui::IsItemVisible()) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const ImVec2 square_max(min.x + cell_width, min.y + cell_width);
        // Two marks are kept apart: the outline shows the choice being tried, and the dot shows
        // the one the window was opened with. One cell can carry both.
        const bool working = request.working_choice == m.id;
        ImDrawList *list = ImGui::GetWindowDrawList();
        material_swatch(list, min.x, min.y, square_max.x, square_max.y, &m, m.color);
        if (working)
            list->AddRect(min, square_max, gui_colour(working_outline), 3, 0, 2.5f);
        else
            list->AddRect(min, square_max, gui_colour(cell_outline), 3, 0, 1.0f);
        if (request.initial_choice == m.id)
            list->AddCircleFilled(ImVec2(square_max.x - 9, min.y + 9), 5, gui_colour(initial_dot));
        // A long name stays inside its cell.
        std::string name = shown_name(m.name, cell_name_bytes);
        // The clip holds the wrapped name within the cell; passing true intersects it with the
        // grid's own clip, so a half-scrolled cell does not paint outside the grid.
        list->PushClipRect(min, max, true);
        list->AddText(ImGui::GetFont(), cell_name_size, ImVec2(min.x, min.y + cell_name_top),
                      gui_colour(working ? working_name : cell_name), name.data(),
                      name.data() + name.size(), cell_width);
        list->PopClipRect();
    }
    if (hovered) {
        std::string tip = shown_name(m.name, 200) + " · " + shown_name(m.category, 200);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    // This is tested before the single click because the same press may report both, and the
    // decision must then win.
    if (double_clicked)
        return cell_double_click(m.id);
    // A single click changes the request and gives no decision, so the window is not told to
    // finish.
    if (clicked)
        cell_click(request, m.id);
    return std::nullopt;
}

std::optional<PickerDecision> material_grid(PickerRequest &request,
                                            std::span<const MaterialDef *const> filtered,
                                            bool double_click) {
    ImGui::BeginChild("grid", ImVec2(grid_width, column_height));
    std::optional<PickerDecision> decision;
    if (filtered.empty())
        weak_line("No material matches.");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(cell_spacing, cell_spacing));
    // The content width is relative to the window, so its position is added to compare it with
    // item rectangles, which are in screen coordinates.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        if (std::optional<PickerDecision> d =
                material_grid_cell(request, *filtered[i], i, double_click))
            decision = d;
        // The next cell joins the row only if it fits whole. Measured from the row's start, the
        // fourth cell ends at 392 and the next would end at 492, which fits in 508; after the
        // fifth, the next would end at 592 and wraps.
        if (i + 1 < filtered.size() &&
            ImGui::GetItemRectMax().x + cell_spacing + cell_width <= right)
            ImGui::SameLine();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    return decision;
}

std::optional<PickerDecision> material_details(PickerRequest &request,
                                               std::span<const MaterialDef *const> list) {
    std::optional<PickerDecision> decision;
    // The group makes the whole column one item, so its lines stay to the right of the separator
    // and do not fall back to the window's left edge.
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + details_width);
    // The lookup uses the full list, not the filtered one, so the details stay visible when the
    // search hides the chosen material from the grid.
    const MaterialDef *m = working_material(list, request.working_choice);
    ImGui::Dummy(ImVec2(preview_side, preview_side));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    // With no working material m is null, and the swatch then shows the slot's default colour.
    material_swatch(draw, min.x, min.y, max.x, max.y, m, request.default_colour);
    draw->AddRect(min, max, gui_colour(preview_outline), 4, 0, 1.0f);
    ImGui::Dummy(ImVec2(0, 4));
    if (m) {
        strong_line(shown_name(m->name, 200));
        for (const std::string &line : detail_lines(*m))
            weak_line(line);
        if (m->texture)
            if (std::optional<std::string> notice = thumbnail_cache().notice(m->texture->set))
                weak_line(*notice);
    } else {
        strong_line("Default: " + request.default_name);
        weak_line("what this part looks like with no choice");
    }
    ImGui::Dummy(ImVec2(0, 8));
    // There is nothing to use until a material is chosen. The button for the default look stays
    // enabled, since its decision does not depend on the request.
    ImGui::BeginDisabled(!request.working_choice);
    if (ImGui::Button("Use this material"))
        decision = use_this_material(request);
    ImGui::EndDisabled();
    if (ImGui::Button("Back to default look"))
        decision = back_to_default();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    return decision;
}

std::optional<PickerDecision> material_window_body(PickerRequest &request,
                                                   std::span<const MaterialDef *const> list,
                                                   std::span<const MaterialDef *const> filtered,
                                                   bool map_has_materials, std::string_view needle,
                                                   bool double_click) {
    material_categories_column(request, list, map_has_materials, needle);
    vertical_separator();
    std::optional<PickerDecision> decision = material_grid(request, filtered, double_click);
    vertical_separator();
    // A decision from the details column replaces one from the grid, so at most one leaves the
    // window per frame.
    if (std::optional<PickerDecision> d = material_details(request, list))
        decision = d;
    return decision;
}

std::optional<PickerDecision> material_window_content(PickerRequest &request,
                                                      std::span<const MaterialDef *const> list,
                                                      bool map_has_materials, bool double_click) {
    material_search_box(request);
    ImGui::Separator();
    const std::string needle = search_needle(request.search);
    // The result holds pointers taken from the list, not copies, so it is made anew each frame and
    // must not outlive the materials.
    std::vector<const MaterialDef *> filtered = filtered_materials(list, request.category, needle);
    return material_window_body(request, list, filtered, map_has_materials, needle, double_click);
}

} // namespace

// [SECTION] Swatches

std::optional<Thumbnail> material_thumbnail(std::string_view set) {
    return thumbnail_cache().find(set);
}

void material_swatch(ImDrawList *list, float x0, float y0, float x1, float y1,
                     const MaterialDef *material, velbase::Rgb fallback) {
    // A material with a texture falls through to the plain rectangle while its thumbnail is not
    // available, so a swatch is painted in either case. The fallback colour is used only when
    // there is no material at all.
    if (material && material->texture)
        if (std::optional<Thumbnail> t = material_thumbnail(material->texture->set)) {
            // The texture number is widened to pointer size first, because ImTextureID can be a
            // pointer type.
            list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(t->texture)),
                           ImVec2(x0, y0), ImVec2(x1, y1));
            return;
        }
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1),
                        gui_colour(display_colour(material ? material->color : fallback)), 3);
}

// The five public slot buttons differ only in how they build the salt; slot_button does the rest.
// The salt must be the same from frame to frame, or a choice would not find its way back to the
// slot that asked for it.
std::optional<MaterialChoice> material_slot_button_terrain(std::string_view salt,
                                                           std::span<const MaterialDef> materials,
                                                           std::optional<MaterialId> current,
                                                           velbase::Rgb default_colour,
                                                           std::string_view default_name) {
    return slot_button(salt_text(salt), materials, current, default_colour, default_name);
}
std::optional<MaterialChoice> material_slot_button_road(const RoadSlotSalt &salt,
                                                        std::span<const MaterialDef> materials,
                                                        std::optional<MaterialId> current,
                                                        velbase::Rgb default_colour,
                                                        std::string_view default_name) {
    // The list and the index are part of the salt, so rows of one target remain separate slots.
    return slot_button(salt_text(salt.target, salt.list, salt.index), materials, current,
                       default_colour, default_name);
}
std::optional<MaterialChoice> material_slot_button_ground(const NamedSlotSalt &salt,
                                                          std::span<const MaterialDef> materials,
                                                          std::optional<MaterialId> current,
                                                          velbase::Rgb default_colour,
                                                          std::string_view default_name) {
    return slot_button(salt_text(salt.name, salt.number), materials, current, default_colour,
                       default_name);
}
std::optional<MaterialChoice> material_slot_button_building(const BuildingSlotSalt &salt,
                                                            std::span<const MaterialDef> materials,
                                                            std::optional<MaterialId> current,
                                                            velbase::Rgb default_colour,
                                                            std::string_view default_name) {
    // The building is part of the salt, so the same row of two buildings gives two slots.
    return slot_button(salt_text(salt.name, salt.building, salt.number), materials, current,
                       default_colour, default_name);
}
std::optional<MaterialChoice> material_slot_button_wall(const BuildingSlotSalt &salt,
                                                        std::span<const MaterialDef> materials,
                                                        std::optional<MaterialId> current,
                                                        velbase::Rgb default_colour,
                                                        std::string_view default_name) {
    // Its own kind word, so that a wall finish never shares a slot with a building row.
    return slot_button("wall/" + salt_text(salt.name, salt.building, salt.number), materials,
                       current, default_colour, default_name);
}

bool has_material_request() {
    return picker_records().has_request();
}

void forget_material_thumbnails() {
    thumbnail_cache().forget();
}

void show_material_window(const velbase::MapDoc &doc, const app::InputRecord &input) {
    // The pump runs before the early return, so thumbnails can go on arriving while the window is
    // closed; the slot buttons in the panels use them too.
    thumbnail_cache().pump(upload_thumbnail);
    const std::int64_t frame = ImGui::GetFrameCount();
    // The request is worked on as a local value during the frame and handed back through
    // window_end. The frame number comes from the same ImGui counter that slot_button passes to
    // slot_frame.
    std::optional<PickerRequest> request = picker_records().window_start(frame);
    if (!request)
        return;
    // These are pointers into the built-in library and into the document's materials, so neither
    // may change until the window has been drawn.
    std::vector<const MaterialDef *> list =
        window_materials(velbase::builtin_material_library(), doc.materials);
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    // No condition is given, so the position is set again each frame: the window follows the
    // centre of the viewport and cannot be dragged away.
    ImGui::SetNextWindowPos(ImVec2(centre.x + window_offset.x, centre.y + window_offset.y));
    ImGui::SetNextWindowSize(window_size);
    bool open = true;
    std::optional<PickerDecision> decision;
    if (ImGui::Begin("Materials", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings))
        decision = material_window_content(*request, list, !doc.materials.empty(),
                                           app::double_clicked(input, 0));
    // End is called even when Begin gave false, as ImGui requires; only the content is skipped.
    ImGui::End();
    // The request is moved from here and must not be read afterwards. A click on the close button
    // arrives as open being false, beside any decision from the content.
    picker_records().window_end(end_window_frame(std::move(*request), open, decision, frame));
}

} // namespace velmark::material_ui
