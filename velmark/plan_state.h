// The plan view's state object. It holds the selection, the clipboard and the grid so far, with
// the few tool slots the frame reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "velbase/clipboard.h"
#include "velbase/geom/plane.h"

namespace velmark::viewport2d {

struct InteriorSlot {
    std::uint64_t building = 0;
    std::uint32_t storey = 0;
};

// (road id, point or segment index)
using RoadIndex = std::pair<std::uint64_t, std::size_t>;

enum class CrossSectionRow : std::uint8_t { Strip, Edge, Prop };

// The strip, edge item or roadside prop picked in a cross-section.
struct CrossSectionPick {
    velbase::ProfileTarget target;
    CrossSectionRow row = CrossSectionRow::Strip;
    std::size_t index = 0;
    bool operator==(const CrossSectionPick &) const = default;
};

struct PlanState {
    std::optional<velbase::Vec2> cursor;
    // The selection: the sets with the primary building and water.
    std::optional<std::uint64_t> ground;
    std::optional<std::uint64_t> water;
    std::optional<std::uint64_t> building;
    std::optional<RoadIndex> vertex;
    std::optional<RoadIndex> segment;
    std::optional<InteriorSlot> interior;
    std::optional<CrossSectionPick> cross_section_pick;
    std::optional<std::size_t> selected_crossing;
    std::vector<velbase::Vec2> drawing_points;
    std::optional<velbase::Clipboard> clipboard;
    velbase::Vec2 view_centre{0, 0};
    double scale = 12; // pixels per metre
    double grid_step = 1;
    std::set<std::uint64_t> roads;
    std::set<std::uint64_t> buildings;
    std::set<std::uint64_t> waters;
    bool snap = true;
    bool textures = true;
    bool pending_road_props = false;
    bool dragging = false;
    bool frame_request = false;
};

} // namespace velmark::viewport2d
