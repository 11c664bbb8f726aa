// The ground area commands: fitting attached grounds to the regions the roads enclose, and the
// builders behind the user's ground actions. Each gives a ground list command or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/grounds/region_cache.h"

namespace velbase {

// What the fitting does with a ground that the roads cut into several regions. Any other byte
// acts as `KeepLarger`.
enum class GroundSplitPolicy : std::uint8_t { KeepBoth, KeepLarger, Ask };

// "Update ground": every attached ground takes the regions it owns now. Nothing when no ground
// changes. Under `KeepBoth` the further pieces become new grounds with fresh ids.
// The regions are taken in the canonical order of `geom::canonical_regions`.
std::unique_ptr<GroundListCommand> update_grounds_command(MapDoc &doc, GroundSplitPolicy policy);
// The same, with the regions kept in `cache` from an earlier fitting: only the ground around
// the roads changed since then is built again. The command is the same as without the cache.
std::unique_ptr<GroundListCommand> update_grounds_command(MapDoc &doc, GroundSplitPolicy policy,
                                                          geom::RegionCache &cache);

// "Add ground": a new attached ground filling the first region around the point, unless an
// existing ground already covers that region.
std::optional<std::pair<std::uint64_t, std::unique_ptr<GroundListCommand>>>
add_ground_command(MapDoc &doc, Vec2 point, GroundKind kind);

// "Choose ground": the chosen pieces of a split ground take its place, the first keeping its id.
std::unique_ptr<GroundListCommand> choose_ground_command(MapDoc &doc, std::uint64_t id,
                                                         const std::vector<std::uint64_t> &pieces);

std::unique_ptr<GroundListCommand> delete_ground_command(const MapDoc &doc, std::uint64_t id);
std::unique_ptr<GroundListCommand> detach_ground_command(const MapDoc &doc, std::uint64_t id);
std::unique_ptr<GroundListCommand> ground_kind_command(const MapDoc &doc, std::uint64_t id,
                                                       GroundKind kind);
std::unique_ptr<GroundListCommand> ground_material_command(const MapDoc &doc, std::uint64_t id,
                                                           std::optional<MaterialId> material);

} // namespace velbase
