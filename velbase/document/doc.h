// The map document and every record inside it: roads, buildings and their storeys, land,
// materials and the terrain store.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velbase/document/terrain.h"
#include "velbase/geometry/plane.h"

namespace velbase {

inline constexpr std::uint32_t current_format_version = 11;

// The bare coordinate pairs of ground areas: polygons of rings of [x, y].
using Coord = std::array<double, 2>;
using CoordRing = std::vector<Coord>;
using CoordPolygon = std::vector<CoordRing>;
using GroundArea = std::vector<CoordPolygon>;

using Rgb = std::array<float, 3>;

// ---------------------------------------------------------------------------------------------
// Roads

enum class Dir : std::uint8_t { Forward, Backward, Both };
enum class Side : std::uint8_t { Left, Right };
enum class Traffic : std::uint8_t { Left, Right };
enum class EdgeKind : std::uint8_t { Wall, Fence, Rail };
enum class PropKind : std::uint8_t { Lamp, Tree, Bollard };

// One byte, the lane's direction folded into the first three values.
enum class StripKind : std::uint8_t {
    LaneForward,
    LaneBackward,
    LaneBoth,
    Median,
    Footpath,
    Verge,
    Shoulder,
    Solid
};

constexpr StripKind lane(Dir d) {
    return static_cast<StripKind>(d);
}
constexpr bool is_lane(StripKind k) {
    return static_cast<std::uint8_t>(k) < 3;
}
constexpr bool is_one_way_lane(StripKind k) {
    return static_cast<std::uint8_t>(k) < 2;
}
constexpr Dir lane_dir(StripKind k) {
    return static_cast<Dir>(k);
} // only for lanes

struct Strip {
    StripKind kind = StripKind::LaneBoth;
    double width = 0;
    double height = 0;
    std::optional<MaterialId> material;
    bool operator==(const Strip &) const = default;
};

struct EdgeItem {
    Side side = Side::Left;
    EdgeKind kind = EdgeKind::Wall;
    double height = 0;
    double thickness = 0;
    std::optional<MaterialId> material;
    bool operator==(const EdgeItem &) const = default;
};

struct RoadsideProp {
    Side side = Side::Left;
    PropKind kind = PropKind::Lamp;
    double spacing = 0;
    double inset = 0;
    bool operator==(const RoadsideProp &) const = default;
};

namespace level {
struct Ground {
    bool operator==(const Ground &) const = default;
};
struct Bridge {
    double height = 0;
    bool operator==(const Bridge &) const = default;
};
struct Tunnel {
    double depth = 0;
    bool operator==(const Tunnel &) const = default;
};
} // namespace level
using Level = std::variant<level::Ground, level::Bridge, level::Tunnel>;

// Vertical offset of a cross-section's base line: + height on a bridge, - depth in a tunnel.
double level_offset(const Level &l);

struct Profile {
    std::vector<Strip> strips;
    std::vector<EdgeItem> edges;
    std::vector<RoadsideProp> props;
    Level level;
    bool operator==(const Profile &) const = default;
};

struct Polyline {
    std::uint64_t id = 0;
    std::vector<Vec2> points;
    bool closed = false;
    Join join = Join::Round;
    double elevation = 0;
    Profile profile;
    std::vector<std::optional<Profile>> overrides; // empty, or one entry per segment
    bool ramps = true;
    bool operator==(const Polyline &) const = default;
};

// Point count - 1, or the point count for a closed road of three or more points.
std::size_t segment_count(const Polyline &p);
// The override of segment i when set, else the road's own profile.
const Profile &effective_profile(const Polyline &p, std::size_t segment);
// The full width of strips side by side, and of a cross-section.
double strips_width(const std::vector<Strip> &strips);
double profile_width(const Profile &p);
// The widest cross-section anywhere on the road, its own or an override.
double widest_profile_width(const Polyline &p);

// A road id as a type of its own; its text form is PolyId(42).
struct PolyId {
    std::uint64_t value = 0;
    auto operator<=>(const PolyId &) const = default;
};
std::string to_string(PolyId id);

namespace junction {
struct Auto {
    bool operator==(const Auto &) const = default;
};
struct Merge {
    bool operator==(const Merge &) const = default;
};
struct Roundabout {
    double island_r = 0;
    double ring_w = 0;
    double island_h = 0;
    bool operator==(const Roundabout &) const = default;
};
} // namespace junction
using JunctionKind = std::variant<junction::Auto, junction::Merge, junction::Roundabout>;

// A style applies to the junction within this distance of its anchor.
inline constexpr double junction_match_radius = 2.0;

struct JunctionStyle {
    Vec2 anchor;
    JunctionKind style;
    bool operator==(const JunctionStyle &) const = default;
};

// ---------------------------------------------------------------------------------------------
// Storey items

enum class OpeningKind : std::uint8_t { Door, Window, Gap };

struct Opening {
    OpeningKind kind = OpeningKind::Door;
    double at = 0;
    double width = 0;
    double height = 0;
    double sill = 0;
    bool operator==(const Opening &) const = default;
};

struct InteriorWall {
    Vec2 a;
    Vec2 b;
    std::vector<Opening> openings;
    bool operator==(const InteriorWall &) const = default;
};

// An opening in an outside wall; `edge` numbers the first point of its outline edge.
struct OuterOpening {
    std::uint64_t edge = 0;
    Opening opening;
    bool operator==(const OuterOpening &) const = default;
};

enum class StairShape : std::uint8_t { Straight, Turn, U };

struct Stair {
    Vec2 at;
    double angle = 0;
    double width = 0;
    StairShape shape = StairShape::Straight;
    bool mirror = false;
    bool operator==(const Stair &) const = default;
};

enum class ColumnShape : std::uint8_t { Round, Square };

struct Column {
    Vec2 at;
    ColumnShape shape = ColumnShape::Round;
    double size = 0;
    double angle = 0;
    std::optional<MaterialId> material;
    bool operator==(const Column &) const = default;
};

enum class FurnitureKind : std::uint8_t {
    Bed,
    Sofa,
    Table,
    Chair,
    Desk,
    Wardrobe,
    Shelf,
    Counter,
    Toilet,
    Sink,
    Bath
};

struct Furniture {
    FurnitureKind kind = FurnitureKind::Bed;
    Vec2 at;
    double angle = 0;
    double width = 0;
    double depth = 0;
    bool operator==(const Furniture &) const = default;
};

enum class FloorFinish : std::uint8_t { Plain, Wood, Tile, Carpet };

enum class WallStyle : std::uint8_t { Plain, TwoTone, Trim, GlassTop };

struct WallLook {
    WallStyle style = WallStyle::Plain;
    double split = 0.6;
    std::optional<MaterialId> lower;
    std::optional<MaterialId> upper;
    bool operator==(const WallLook &) const = default;
};

struct RoomInfo {
    Vec2 at;
    std::string name;
    FloorFinish finish = FloorFinish::Plain;
    WallLook walls;
    bool operator==(const RoomInfo &) const = default;
};

// ---------------------------------------------------------------------------------------------
// Buildings

enum class BuildingStyle : std::uint8_t { Brick, Concrete, Plaster, Glass };

struct BuildingMaterials {
    std::optional<MaterialId> walls;
    std::optional<MaterialId> windows;
    std::optional<MaterialId> roof;
    std::optional<MaterialId> door;
    bool operator==(const BuildingMaterials &) const = default;
};

enum class RoofShape : std::uint8_t { Flat, Gable, Hip };

struct Roof {
    RoofShape shape = RoofShape::Flat;
    double pitch = 30;
    double overhang = 0;
    bool turned = false;
    double parapet = 0;
    std::optional<MaterialId> material;
    bool operator==(const Roof &) const = default;
};

struct FloorPlan {
    std::vector<Stair> stairs;
    std::optional<Roof> roof;
    std::vector<Ring> voids;
    std::vector<Column> columns;
    std::vector<Furniture> furniture;
    std::vector<RoomInfo> rooms;
    std::vector<InteriorWall> walls;
    std::optional<std::vector<Shape>> footprint;
    std::vector<OuterOpening> outer;
    bool custom = false;
    bool operator==(const FloorPlan &) const = default;
};

struct Building {
    std::uint64_t id = 0;
    std::vector<Vec2> points;
    std::uint32_t stories = 1;
    double storey_height = 3;
    double ground_height = 3;
    BuildingStyle style = BuildingStyle::Brick;
    BuildingMaterials materials;
    std::vector<FloorPlan> floors;
    Roof roof;
    WallLook wall_look;
    bool operator==(const Building &) const = default;
};

// The default roof: flat, pitch 30, no overhang, no parapet, not turned, no material.
bool is_default_roof(const Roof &r);
// The default wall look: plain, split exactly 0.6, no materials.
bool is_default_wall_look(const WallLook &w);
bool building_materials_set(const BuildingMaterials &m);

// ---------------------------------------------------------------------------------------------
// Land

enum class GroundKind : std::uint8_t { Grass, Sand, Dirt, Gravel, Concrete };

namespace ground_issue {
struct None {
    bool operator==(const None &) const = default;
};
struct Open {
    bool operator==(const Open &) const = default;
};
// One polygon per candidate region, from which the user chooses.
struct Split {
    std::vector<CoordPolygon> pieces;
    bool operator==(const Split &) const = default;
};
} // namespace ground_issue
using GroundIssue = std::variant<ground_issue::None, ground_issue::Open, ground_issue::Split>;

struct Ground {
    std::uint64_t id = 0;
    GroundKind kind = GroundKind::Grass;
    bool attached = false;
    GroundArea area;
    GroundIssue issue;
    std::optional<MaterialId> material;
    bool operator==(const Ground &) const = default;
};

namespace water_shape {
struct Lake {
    std::vector<Vec2> points;
    bool operator==(const Lake &) const = default;
};
struct River {
    std::vector<Vec2> points;
    double width = 0;
    std::vector<double> levels;
    bool operator==(const River &) const = default;
};
} // namespace water_shape
using WaterShape = std::variant<water_shape::Lake, water_shape::River>;

struct Water {
    std::uint64_t id = 0;
    WaterShape shape;
    double level = 0;
    double depth = 0;
    bool operator==(const Water &) const = default;
};

// Values 0 to 3 are trees.
enum class SceneryKind : std::uint8_t {
    RoundTree,
    Pine,
    Birch,
    Palm,
    Bush,
    Flowers,
    Grass,
    Rock,
    Boulders,
    Log
};

struct Scenery {
    SceneryKind kind = SceneryKind::RoundTree;
    Vec2 at;
    double size = 1;
    double angle = 0;
    bool operator==(const Scenery &) const = default;
};

struct TerrainStyle {
    std::optional<MaterialId> flat;
    std::optional<MaterialId> steep;
    bool operator==(const TerrainStyle &) const = default;
};

// ---------------------------------------------------------------------------------------------
// Materials

struct TextureRef {
    std::string set;
    float tile = 1;
    Rgb tint{1, 1, 1};
    bool operator==(const TextureRef &) const = default;
};

struct MaterialDef {
    MaterialId id = 0;
    std::string name;
    std::string category;
    Rgb color{1, 1, 1};
    float roughness = 1;
    float metallic = 0;
    std::optional<TextureRef> texture;
    bool operator==(const MaterialDef &) const = default;
};

// Ids of a map's own materials start here; lower ids are the built-in list.
inline constexpr MaterialId first_map_material_id = 1000;

// ---------------------------------------------------------------------------------------------
// The document

struct MapDoc {
    std::uint32_t version = current_format_version;
    std::vector<Polyline> polylines;
    std::vector<Ground> grounds;
    std::vector<Building> buildings;
    std::vector<JunctionStyle> junctions;
    Traffic traffic = Traffic::Left;
    std::vector<MaterialDef> materials;
    std::vector<Water> waters;
    std::vector<Scenery> scenery;
    TerrainStyle terrain_style;
    Terrain terrain;
    std::uint64_t next_id = 1;
    bool operator==(const MapDoc &) const = default;
};

MapDoc empty_map_document();

// ---------------------------------------------------------------------------------------------
// Copies and equality. Records are plain values: a copy is deep, and equality is field by
// field with floats by value (a NaN equals nothing, 0 equals -0) and lists in order.

inline Polyline clone_polyline(const Polyline &p) {
    return p;
}
inline std::vector<Polyline> clone_polylines(const std::vector<Polyline> &l) {
    return l;
}

inline bool profiles_equal(const Profile &a, const Profile &b) {
    return a == b;
}
inline bool waters_equal(const std::vector<Water> &a, const std::vector<Water> &b) {
    return a == b;
}
inline bool building_equal(const Building &a, const Building &b) {
    return a == b;
}
inline bool polylines_equal(const std::vector<Polyline> &a, const std::vector<Polyline> &b) {
    return a == b;
}
inline bool material_defs_equal(const std::vector<MaterialDef> &a,
                                const std::vector<MaterialDef> &b) {
    return a == b;
}

} // namespace velbase
