/*
 * Holds the decision logic of the material picker apart from any drawing. A slot's click becomes a
 * request; window_start takes it out of the shared records, the list functions turn its search and
 * category into cells and counts, and end_window_frame either hands it back or replaces it with a
 * result. That result is stamped with its frame and reaches the asking slot through slot_frame in
 * the next frame. Apart from PickerRecords and its single process-wide instance, the functions
 * work only on what they are passed, so the caller supplies the frame numbers and keeps the
 * material lists alive.
 */
#include "velmark/kit/material_rules.h"

#include <algorithm>

#include <fmt/core.h>

#include "velbase/document/materials.h"
#include "velbase/history/clipboard.h"

namespace velmark::material_ui {

namespace {

// Metallic values above this show the word "metallic" in the details.
constexpr float metallic_shown_above = 0.3f;

// An explicit list rather than std::isspace, which depends on the locale and is undefined for the
// negative char values that UTF-8 bytes can give.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// ASCII only: other bytes of UTF-8 text are left as they are, so a needle never splits one.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

// [SECTION] Slot rules

PickerRequest open_request(SlotId slot, std::optional<velbase::MaterialId> current,
                           velbase::Rgb default_colour, std::string_view default_name) {
    // Both choices start equal, but only working_choice moves with later cell clicks;
    // initial_choice keeps what the slot had when it was clicked.
    PickerRequest r;
    r.default_name = std::string(default_name);
    r.initial_choice = current;
    r.working_choice = current;
    r.slot = slot;
    r.default_colour = default_colour;
    return r;
}

// A decision made in frame 10 stays put if its slot asks in frame 10, is handed over in frame 11,
// and is dropped by any call in frame 12. Another slot asking in frame 11 gets nothing and leaves
// it in place.
std::optional<MaterialChoice> take_result(PickerResult &result, SlotId slot, std::int64_t frame) {
    drop_stale_result(result, frame);
    if (result.state == ResultState::Nothing || result.slot != slot || frame != result.frame + 1)
        return std::nullopt;
    // An empty choice inside a filled optional means the default look, which callers must tell
    // apart from nullopt, meaning no decision.
    MaterialChoice choice;
    if (result.state == ResultState::Material)
        choice.material = result.material;
    // Clearing the record makes the hand-over happen once, even if the same id asks again in this
    // frame.
    result = PickerResult{};
    return choice;
}

void drop_stale_result(PickerResult &result, std::int64_t frame) {
    if (result.state != ResultState::Nothing && frame > result.frame + 1)
        result = PickerResult{};
}

PickerResult decision_result(const PickerRequest &request, const PickerDecision &decision,
                             std::int64_t frame) {
    // The material is forced to 0 for the default look, so a leftover id never travels with it.
    return {request.slot, decision.state,
            decision.state == ResultState::Material ? decision.material : 0, frame};
}

SlotId slot_id(std::uint64_t panel_id, std::string_view salt) {
    // FNV-1a over the panel's id, then the salt's bytes.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    // Shifting out the bytes, lowest first, gives the same hash on any byte order. The id always
    // fills eight bytes, so it needs no separator before the salt.
    for (int i = 0; i < 8; ++i)
        mix(static_cast<unsigned char>(panel_id >> (8 * i)));
    for (char c : salt)
        mix(static_cast<unsigned char>(c));
    return h;
}

// The kind word and the lengths keep, say, a name ending in a digit apart from a number.
std::string salt_text(std::string_view name) {
    return fmt::format("terrain:{}:{}", name.size(), name);
}
std::string salt_text(const velbase::ProfileTarget &target, std::string_view list,
                      std::size_t index) {
    return fmt::format("road:{}:{}:{}", velbase::to_string(target), list, index);
}
std::string salt_text(std::string_view name, std::uint64_t number) {
    return fmt::format("named:{}:{}:{}", name.size(), name, number);
}
// The name "a:1" with building 2 and number 3 gives "building:3:a:1:2:3"; the leading 3 says how
// many bytes belong to the name, so its colon cannot pass for a separator.
std::string salt_text(std::string_view name, std::uint64_t building, std::uint64_t number) {
    return fmt::format("building:{}:{}:{}:{}", name.size(), name, building, number);
}

const velbase::MaterialDef *slot_material(std::span<const velbase::MaterialDef> doc_materials,
                                          std::optional<velbase::MaterialId> id) {
    if (!id)
        return nullptr;
    // The map's list is searched first, so its entry wins over a built-in one with the same id.
    // The pointer refers into the caller's span and lasts only as long as that storage.
    for (const velbase::MaterialDef &m : doc_materials)
        if (m.id == *id)
            return &m;
    return velbase::find_builtin_material(*id);
}

std::string slot_hover_text(const velbase::MaterialDef *material, std::string_view default_name) {
    std::string name =
        material ? shown_name(material->name, 200) : fmt::format("{} (default)", default_name);
    return fmt::format("{} — click to choose a material", name);
}

// [SECTION] The window's list

std::vector<const velbase::MaterialDef *>
window_materials(std::span<const velbase::MaterialDef> builtin,
                 std::span<const velbase::MaterialDef> doc_materials) {
    // The entries are pointers into both spans, not copies, so neither list may be reallocated
    // while the result is in use.
    std::vector<const velbase::MaterialDef *> out;
    out.reserve(builtin.size() + doc_materials.size());
    for (const velbase::MaterialDef &m : builtin)
        out.push_back(&m);
    for (const velbase::MaterialDef &m : doc_materials)
        out.push_back(&m);
    return out;
}

// "  Oak " gives first = 2 and last = 5, hence "oak". A search of blanks alone ends with first ==
// last and gives an empty needle, which filters nothing out.
std::string search_needle(std::string_view search) {
    std::size_t first = 0, last = search.size();
    while (first < last && is_blank(search[first]))
        ++first;
    while (last > first && is_blank(search[last - 1]))
        --last;
    return lower(search.substr(first, last - first));
}

// Only the name is lowered here, so the needle must already come from search_needle; a capital
// letter A to Z in it would match nothing.
bool material_filter(const velbase::MaterialDef &m, const std::optional<std::string> &category,
                     std::string_view needle) {
    if (category) {
        // An empty category selects by id, letting through those from first_map_material_id
        // upwards; a named one needs an exact match.
        if (category->empty() ? m.id < velbase::first_map_material_id : m.category != *category)
            return false;
    }
    return needle.empty() || lower(m.name).find(needle) != std::string::npos;
}

std::vector<const velbase::MaterialDef *>
filtered_materials(std::span<const velbase::MaterialDef *const> list,
                   const std::optional<std::string> &category, std::string_view needle) {
    std::vector<const velbase::MaterialDef *> out;
    for (const velbase::MaterialDef *m : list)
        if (material_filter(*m, category, needle))
            out.push_back(m);
    return out;
}

std::vector<CategoryEntry> category_entries(std::span<const velbase::MaterialDef *const> list,
                                            bool map_has_materials, std::string_view needle) {
    std::vector<CategoryEntry> out;
    out.push_back({"All", std::nullopt, 0});
    if (map_has_materials)
        out.push_back({"This map", std::string(), 0});
    for (std::string_view c : material_categories)
        out.push_back({std::string(c), std::string(c), 0});
    // Counting uses the same filter as the cells, so each number equals the cells its category
    // would show for this needle. Pass the whole list, not one already filtered; entries with a
    // count of 0 stay.
    for (CategoryEntry &e : out)
        e.count = std::size_t(std::count_if(list.begin(), list.end(), [&](const auto *m) {
            return material_filter(*m, e.category, needle);
        }));
    return out;
}

std::string category_label(const CategoryEntry &entry) {
    return fmt::format("{}  ({})", entry.name, entry.count);
}

std::string shown_name(std::string_view name, std::size_t max_bytes) {
    if (name.size() <= max_bytes)
        return std::string(name);
    // Here name.size() > max_bytes, so name[cut] is in range. With "abé" (4 bytes) and a limit of
    // 3, name[3] is a continuation byte, so cut falls to 2 and the result is "ab…". The limit
    // covers the kept bytes; the ellipsis comes on top.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return std::string(name.substr(0, cut)) + "…";
}

const velbase::MaterialDef *working_material(std::span<const velbase::MaterialDef *const> list,
                                             std::optional<velbase::MaterialId> working) {
    if (!working)
        return nullptr;
    for (const velbase::MaterialDef *m : list)
        if (m->id == *working)
            return m;
    return nullptr;
}

std::vector<std::string> detail_lines(const velbase::MaterialDef &m) {
    std::vector<std::string> out{shown_name(m.category, 200)};
    out.push_back(m.texture ? fmt::format("picture repeats every {:.1f} m", m.texture->tile)
                            : std::string("flat colour"));
    if (m.metallic > metallic_shown_above)
        out.emplace_back("metallic");
    return out;
}

// [SECTION] Decisions

void cell_click(PickerRequest &request, velbase::MaterialId id) {
    request.working_choice = id;
}

PickerDecision cell_double_click(velbase::MaterialId id) {
    return {ResultState::Material, id};
}

std::optional<PickerDecision> use_this_material(const PickerRequest &request) {
    if (!request.working_choice)
        return std::nullopt;
    return PickerDecision{ResultState::Material, *request.working_choice};
}

PickerDecision back_to_default() {
    return {ResultState::DefaultLook, 0};
}

// A decision outranks the close button when both fall in one frame. With neither a decision nor an
// open window both fields stay empty, and since window_start already removed the request, the
// window is gone.
WindowFrameEnd end_window_frame(PickerRequest request, bool open,
                                const std::optional<PickerDecision> &decision, std::int64_t frame) {
    WindowFrameEnd end;
    if (decision)
        end.result = decision_result(request, *decision, frame);
    else if (open)
        end.request = std::move(request);
    return end;
}

// [SECTION] The records between the slots and the window

std::optional<MaterialChoice> PickerRecords::slot_frame(SlotId slot, std::int64_t frame,
                                                        std::optional<PickerRequest> clicked) {
    std::optional<MaterialChoice> taken;
    {
        // The inner block releases this lock before the request lock is taken, so no lock order
        // arises between the two mutexes.
        std::lock_guard lock(result_mutex_);
        taken = take_result(result_, slot, frame);
    }
    if (clicked) {
        std::lock_guard lock(request_mutex_);
        // The last click wins: it replaces a request still waiting from any other slot, along with
        // its search and working choice.
        request_ = std::move(clicked);
    }
    return taken;
}

std::optional<PickerRequest> PickerRecords::window_start(std::int64_t frame) {
    {
        std::lock_guard lock(result_mutex_);
        drop_stale_result(result_, frame);
    }
    std::lock_guard lock(request_mutex_);
    std::optional<PickerRequest> out = std::move(request_);
    // A moved-from optional still counts as engaged, so without the reset has_request would go on
    // reporting a request. From here until window_end puts one back, it reports none.
    request_.reset();
    return out;
}

void PickerRecords::window_end(WindowFrameEnd end) {
    if (end.result) {
        std::lock_guard lock(result_mutex_);
        result_ = *end.result;
    }
    if (end.request) {
        std::lock_guard lock(request_mutex_);
        if (!request_) // a click after the window's start would be newer
            request_ = std::move(end.request);
    }
}

bool PickerRecords::has_request() {
    std::lock_guard lock(request_mutex_);
    return request_.has_value();
}

// Gives a copy made under the lock; changing it does not affect the waiting request.
std::optional<PickerRequest> PickerRecords::request() {
    std::lock_guard lock(request_mutex_);
    return request_;
}

// Only looks: unlike slot_frame, it neither consumes the result nor drops a stale one.
PickerResult PickerRecords::result() {
    std::lock_guard lock(result_mutex_);
    return result_;
}

PickerRecords &picker_records() {
    // Built on the first call, which the language makes safe even when several threads arrive
    // together.
    static PickerRecords records;
    return records;
}

} // namespace velmark::material_ui
