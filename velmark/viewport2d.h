// The plan view's state object: what the file actions reset and the frame reads of it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "velbase/geom/plane.h"

namespace velmark::viewport2d {

struct InteriorSlot {
    std::uint64_t building = 0;
    std::uint32_t storey = 0;
};

struct PlanState {
    std::optional<velbase::Vec2> cursor;
    std::set<std::uint64_t> selected_roads;
    std::optional<std::uint64_t> selected_building;
    std::optional<std::pair<std::uint64_t, std::size_t>> selected_vertex;
    std::optional<std::size_t> selected_crossing;
    std::vector<velbase::Vec2> drawing_points;
    std::optional<InteriorSlot> interior;
    velbase::Vec2 view_centre{0, 0};
    double scale = 12; // pixels per metre
    double grid_step = 1;
    bool snap = false;
    bool textures = true;
    bool pending_road_props = false;
    bool dragging = false;
    bool frame_request = false;
};

inline PlanState default_plan_state() {
    return PlanState{};
}

// A new map drops everything that points into the old one and asks for a fresh framing.
void reset_for_new_document(PlanState &plan);

} // namespace velmark::viewport2d
