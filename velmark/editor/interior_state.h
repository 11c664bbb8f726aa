// What the plan view carries while one storey of a building is edited: the storey, the interior
// tool, its selection, drawn points, drag and templates. Copies are deep: every field is a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/plane.h"

namespace velmark::viewport2d {

enum class InteriorToolKind : std::uint8_t {
    Select,
    Wall,
    Opening,
    Stairs,
    Furniture,
    Area,
    Column,
    ColumnRow,
    Erase
};

// A tag and a data byte: the opening kind for `Opening`, the cut flag for `Area`, else 0.
struct InteriorTool {
    InteriorToolKind kind = InteriorToolKind::Select;
    std::uint8_t data = 0;
    bool operator==(const InteriorTool &) const = default;
};

// The palette's value of a tool: the tag in the low byte, the data in the next.
inline std::uint16_t interior_tool_value(InteriorTool t) {
    return std::uint16_t(std::uint16_t(t.kind) | (std::uint16_t(t.data) << 8));
}
inline InteriorTool interior_tool_from_value(std::uint16_t v) {
    return {InteriorToolKind(v & 0xff), std::uint8_t(v >> 8)};
}

struct OpeningTemplate {
    velbase::OpeningKind kind = velbase::OpeningKind::Door;
    double width = 0, height = 0, sill = 0;
    bool operator==(const OpeningTemplate &) const = default;
};

// A door, window or gap: wall kind 0 is an interior wall (`wall` its index), 1 an outer wall
// (`wall` the outline edge's key, `opening` the place among that edge's outer openings).
struct OpeningRef {
    std::uint8_t wall_kind = 0;
    std::uint64_t wall = 0;
    std::uint64_t opening = 0;
    bool operator==(const OpeningRef &) const = default;
};

// Floors above and below that a change spreads to.
struct FloorSpan {
    std::uint32_t above = 0, below = 0;
    bool operator==(const FloorSpan &) const = default;
};

namespace interior_drag {
struct WallEnd {
    std::uint64_t wall = 0;
    std::uint8_t end = 0; // 0 = a, 1 = b
    bool operator==(const WallEnd &) const = default;
};
struct Wall {
    std::uint64_t wall = 0;
    velbase::InteriorWall old;
    velbase::Vec2 press{0, 0};
    bool operator==(const Wall &) const = default;
};
struct Opening {
    OpeningRef opening;
    bool operator==(const Opening &) const = default;
};
struct Stairs {
    velbase::Stair old;
    std::uint64_t index = 0;
    velbase::Vec2 press{0, 0};
    bool operator==(const Stairs &) const = default;
};
struct Furniture {
    std::uint64_t index = 0;
    velbase::Vec2 offset{0, 0}; // from the press point to the item's place
    bool operator==(const Furniture &) const = default;
};
struct Column {
    velbase::Column old;
    std::uint64_t index = 0;
    velbase::Vec2 press{0, 0};
    bool operator==(const Column &) const = default;
};
} // namespace interior_drag

// The interior select tool's drag, with the whole building as it was when it began.
struct InteriorDrag {
    velbase::Building before;
    std::variant<interior_drag::WallEnd, interior_drag::Wall, interior_drag::Opening,
                 interior_drag::Stairs, interior_drag::Furniture, interior_drag::Column>
        what;
    bool operator==(const InteriorDrag &) const = default;
};

// "Ground floor", "Floor 1", ...
inline std::string floor_name(std::size_t storey) {
    return storey == 0 ? std::string("Ground floor") : "Floor " + std::to_string(storey);
}

inline std::vector<OpeningTemplate> default_opening_templates() {
    return {{velbase::OpeningKind::Door, 0.95, 2.1, 0.0},
            {velbase::OpeningKind::Window, 1.2, 1.2, 0.9},
            {velbase::OpeningKind::Gap, 1.4, 2.2, 0.0}};
}

// Fields in the order of the interior state's description; the defaults are those of a
// building just entered.
struct InteriorState {
    std::uint64_t building = 0;
    std::uint64_t storey = 0;
    InteriorTool tool;
    std::optional<std::uint64_t> selected_wall;
    std::optional<std::uint64_t> selected_stairs;
    std::optional<velbase::Vec2> selected_room;
    std::optional<std::uint64_t> selected_furniture;
    std::optional<std::uint64_t> selected_column;
    std::optional<std::uint64_t> selected_floor_opening;
    std::optional<OpeningRef> selected_opening;
    std::vector<velbase::Vec2> drawn_points;
    std::vector<OpeningTemplate> opening_templates = default_opening_templates();
    std::optional<std::string> message;
    std::optional<velbase::Building> pending_building;
    std::optional<InteriorDrag> drag;
    velbase::Column column_template{{0, 0}, velbase::ColumnShape::Round, 0.5, 0, std::nullopt};
    velbase::Stair stairs_template{{0, 0}, 0, 1.1, velbase::StairShape::Straight, false};
    velbase::Furniture furniture_template{velbase::FurnitureKind::Bed, {0, 0}, 0, 1.6, 2.0};
    FloorSpan copy_shape_span;
    FloorSpan stairs_span;
    FloorSpan column_span;
    double row_spacing = 4.0;
    bool operator==(const InteriorState &) const = default;
};

} // namespace velmark::viewport2d
