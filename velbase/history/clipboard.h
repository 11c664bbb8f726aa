// Copy, paste and group delete of a mixed selection of roads, buildings and waters, and the
// cross-section target that the selection's cross-section pick names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/edit/commands.h"

namespace velbase {

using IdSet = std::set<std::uint64_t>;

// Full copies of the copied items, in document order.
struct Clipboard {
    std::vector<Polyline> polylines;
    std::vector<Building> buildings;
    std::vector<Water> waters;
    bool operator==(const Clipboard &) const = default;
};

struct PasteCommand final : EditCommand {
    std::vector<Polyline> polylines;
    std::vector<Building> buildings;
    std::vector<Water> waters;
    std::vector<TerrainChange> changes; // the beds dug for the new waters

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Paste"; }
};

// Each list holds (position when built, item) in ascending position.
struct DeleteGroupCommand final : EditCommand {
    std::vector<std::pair<std::uint64_t, Polyline>> polylines;
    std::vector<std::pair<std::uint64_t, Building>> buildings;
    std::vector<std::pair<std::uint64_t, Water>> waters;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Delete"; }
};

// Copies of the items whose ids are in the sets; ids that are gone are skipped.
Clipboard copy_selection(const MapDoc &doc, const IdSet &roads, const IdSet &buildings,
                         const IdSet &waters);

// Nothing when no item of the sets is in the document.
std::unique_ptr<DeleteGroupCommand> delete_group_command(const MapDoc &doc, const IdSet &roads,
                                                         const IdSet &buildings,
                                                         const IdSet &waters);

// The clipboard's items shifted by the offset with fresh ids (roads, then buildings, then
// waters), the waters levelled to the land at their new place and their beds dug. Nothing for
// an empty clipboard, a shift that leaves a point not finite, or a map without enough free ids;
// then `next_id` is as it was.
std::unique_ptr<PasteCommand> paste_command(MapDoc &doc, const Clipboard &clipboard, Vec2 offset);

// (smallest corner, largest corner) over every point of the items; nothing without a point.
std::optional<std::pair<Vec2, Vec2>> clipboard_bounds(const Clipboard &clipboard);

// Which cross-section an edit addresses: a road's own profile or one segment's override.
namespace profile_target {
struct Road {
    PolyId road;
    bool operator==(const Road &) const = default;
};
struct Segment {
    PolyId road;
    std::uint64_t segment = 0;
    bool operator==(const Segment &) const = default;
};
} // namespace profile_target
using ProfileTarget = std::variant<profile_target::Road, profile_target::Segment>;

// Road(PolyId(7)) or Segment(PolyId(7), 2).
std::string to_string(const ProfileTarget &target);

} // namespace velbase
