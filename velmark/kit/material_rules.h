// The material picker's rules without a window: the request and result records a slot button
// and the "Materials" window meet through, the filter and category counts of the window, slot
// ids, and what a click, a double-click, a button or the close button decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/history/clipboard.h"

namespace velmark::material_ui {

// A decision for a slot: a material, or none for the surface's default look.
struct MaterialChoice {
    std::optional<velbase::MaterialId> material;
    bool operator==(const MaterialChoice &) const = default;
};

using SlotId = std::uint64_t;

// The 15 library categories, in the order the window lists them.
inline constexpr std::array<std::string_view, 15> material_categories{
    "Roads",   "Concrete", "Paving", "Bricks", "Tiles & marble", "Plaster", "Wood", "Metal",
    "Facades", "Grass",    "Ground", "Gravel", "Rock",           "Roofs",   "Glass"};

// [SECTION] Records

// The open window's state, written whole by a slot button's click.
struct PickerRequest {
    std::string default_name;
    std::string search;
    // None: "All"; empty: "This map"; otherwise a category name.
    std::optional<std::string> category;
    std::optional<velbase::MaterialId> initial_choice;
    std::optional<velbase::MaterialId> working_choice;
    SlotId slot = 0;
    velbase::Rgb default_colour{1, 1, 1};
    bool operator==(const PickerRequest &) const = default;
};

enum class ResultState : std::uint32_t { DefaultLook = 0, Material = 1, Nothing = 2 };

// A decision waiting for its slot. `frame` is the frame it was made in: only the frame after
// it may take it, so a slot that is not drawn then never gets it later by surprise.
struct PickerResult {
    SlotId slot = 0;
    ResultState state = ResultState::Nothing;
    velbase::MaterialId material = 0;
    std::int64_t frame = 0;
    bool operator==(const PickerResult &) const = default;
};

// What the window decided in one frame.
struct PickerDecision {
    ResultState state = ResultState::DefaultLook; // DefaultLook or Material
    velbase::MaterialId material = 0;
    bool operator==(const PickerDecision &) const = default;
};

// [SECTION] Slot rules

// The request a click on a slot writes: "All", an empty search, the slot's material marked.
PickerRequest open_request(SlotId slot, std::optional<velbase::MaterialId> current,
                           velbase::Rgb default_colour, std::string_view default_name);

// The result for `slot` drawn in `frame`, taken out of `result`; nothing when none waits for
// it. A result older than the frame after its decision is dropped, whoever looks.
std::optional<MaterialChoice> take_result(PickerResult &result, SlotId slot, std::int64_t frame);

// Drops a result that the frame after its decision did not take.
void drop_stale_result(PickerResult &result, std::int64_t frame);

// The result a decision writes.
PickerResult decision_result(const PickerRequest &request, const PickerDecision &decision,
                             std::int64_t frame);

// A 64-bit slot id from the panel's widget id and the caller's salt text; stable in a run.
SlotId slot_id(std::uint64_t panel_id, std::string_view salt);

// The salt texts of the five slot forms; different salts give different texts.
std::string salt_text(std::string_view name);
std::string salt_text(const velbase::ProfileTarget &target, std::string_view list,
                      std::size_t index);
std::string salt_text(std::string_view name, std::uint64_t number);
std::string salt_text(std::string_view name, std::uint64_t building, std::uint64_t number);

// The first material of that id in the map's list, else in the built-in list.
const velbase::MaterialDef *slot_material(std::span<const velbase::MaterialDef> doc_materials,
                                          std::optional<velbase::MaterialId> id);

// "<name> — click to choose a material", with "<default> (default)" for no material.
std::string slot_hover_text(const velbase::MaterialDef *material, std::string_view default_name);

// [SECTION] The window's list

// The built-in list, then the map's own materials.
std::vector<const velbase::MaterialDef *>
window_materials(std::span<const velbase::MaterialDef> builtin,
                 std::span<const velbase::MaterialDef> doc_materials);

// The search text without surrounding blanks, in lower case.
std::string search_needle(std::string_view search);

bool material_filter(const velbase::MaterialDef &m, const std::optional<std::string> &category,
                     std::string_view needle);

std::vector<const velbase::MaterialDef *>
filtered_materials(std::span<const velbase::MaterialDef *const> list,
                   const std::optional<std::string> &category, std::string_view needle);

// One entry of the categories column.
struct CategoryEntry {
    std::string name;
    std::optional<std::string> category;
    std::size_t count = 0;
    bool operator==(const CategoryEntry &) const = default;
};

// "All", "This map" when the map has materials of its own, then the 15 categories, each with
// the number of materials that pass with the needle.
std::vector<CategoryEntry> category_entries(std::span<const velbase::MaterialDef *const> list,
                                            bool map_has_materials, std::string_view needle);

// "<name>  (<count>)"
std::string category_label(const CategoryEntry &entry);

// A name as a cell or a hover text shows it: at most `max_bytes`, cut at a character and ended
// with an ellipsis, so that a very long name cannot swamp the window.
std::string shown_name(std::string_view name, std::size_t max_bytes);

// The material of the working choice in the window's list; null for none or an unknown id.
const velbase::MaterialDef *working_material(std::span<const velbase::MaterialDef *const> list,
                                             std::optional<velbase::MaterialId> working);

// The weak lines under the preview's name: the category, the texture, "metallic".
std::vector<std::string> detail_lines(const velbase::MaterialDef &m);

// [SECTION] Decisions

// A click on a cell selects it; a double-click decides for it.
void cell_click(PickerRequest &request, velbase::MaterialId id);
PickerDecision cell_double_click(velbase::MaterialId id);
// "Use this material": only with a working choice.
std::optional<PickerDecision> use_this_material(const PickerRequest &request);
PickerDecision back_to_default();

// What the end of a window frame leaves: the request kept for the next frame, or a result.
struct WindowFrameEnd {
    std::optional<PickerRequest> request; // put back: the window stays open
    std::optional<PickerResult> result;   // written: a decision
};
// `open` false: the close button was pressed, which records nothing.
WindowFrameEnd end_window_frame(PickerRequest request, bool open,
                                const std::optional<PickerDecision> &decision, std::int64_t frame);

// [SECTION] The records between the slots and the window

// The request and the result, each behind its own lock; no call holds both. A frame runs the
// slot buttons first and the window last.
class PickerRecords {
  public:
    // A slot drawn in `frame`: gives the decision waiting for it; a click (`clicked` set)
    // replaces the request with it.
    std::optional<MaterialChoice> slot_frame(SlotId slot, std::int64_t frame,
                                             std::optional<PickerRequest> clicked);
    // The window's start in `frame`: drops a result its frame did not take and takes the
    // request out; none when no window is to be drawn.
    std::optional<PickerRequest> window_start(std::int64_t frame);
    // The window's end: the request put back, or the decision written.
    void window_end(WindowFrameEnd end);

    bool has_request();
    std::optional<PickerRequest> request();
    PickerResult result();

  private:
    std::mutex request_mutex_;
    std::optional<PickerRequest> request_;
    std::mutex result_mutex_;
    PickerResult result_;
};

// The process-wide records the panels and the window meet through.
PickerRecords &picker_records();

} // namespace velmark::material_ui
