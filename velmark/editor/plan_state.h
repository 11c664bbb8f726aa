// The plan view's state object. It holds the selection, the clipboard and the grid, with the
// few tool slots the frame reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/document/terrain.h"
#include "velbase/generate/land/scenery.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/plane.h"
#include "velbase/history/clipboard.h"
#include "velbase/history/history.h"
#include "velmark/editor/interior_state.h"

namespace velmark::viewport2d {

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

// A cross-section edit written live into the document, with what the target held before it
// began: the road's whole cross-section, or the segment's own one (none when it had none) and
// the road's override list, which storing one entry can reshape.
struct PendingProfileEdit {
    velbase::ProfileTarget target;
    velbase::Profile road_before;
    std::optional<velbase::Profile> segment_before;
    std::vector<std::optional<velbase::Profile>> overrides_before;
};

// [SECTION] The select tool's drag

// The points of roads, or footprints of buildings, as they were before a drag: (id, points).
using SavedShapes = std::vector<std::pair<std::uint64_t, std::vector<velbase::Vec2>>>;

namespace plan_drag {
struct Idle {};
// Taken back; stays until the select tool next sees a drag end.
struct Cancelled {};
struct Vertex {
    velbase::Vec2 before{0, 0};
    std::uint64_t road = 0;
    std::size_t index = 0;
};
struct Roads {
    SavedShapes roads;
    velbase::Vec2 press{0, 0};
};
struct BoxSelect {
    float x = 0, y = 0; // the press, in screen points
};
struct Corner {
    velbase::Building before;
    std::size_t index = 0;
};
struct WaterPoint {
    velbase::Water before;
    std::size_t index = 0;
};
struct Selection {
    SavedShapes roads;
    SavedShapes buildings;
    std::vector<velbase::Water> waters;
    velbase::Vec2 press{0, 0};
};
struct Building {
    velbase::Building before;
    velbase::Vec2 press{0, 0};
};
} // namespace plan_drag

using PlanDrag = std::variant<plan_drag::Idle, plan_drag::Cancelled, plan_drag::Vertex,
                              plan_drag::Roads, plan_drag::BoxSelect, plan_drag::Corner,
                              plan_drag::WaterPoint, plan_drag::Selection, plan_drag::Building>;

// The pointer shape the select tool asks for over the plan.
enum class SelectPointer : std::uint8_t { Default, Hand, Move };

// How the plan shows roads on several levels: which levels are drawn and which roads the
// tools pick.
enum class PlanLayers : std::uint8_t { All, GroundOnly, HideTunnels };

// The sculpt brush's modes; a stroke that is not running has mode `no_stroke`.
enum class BrushMode : std::uint8_t { Raise, Lower, Smooth, Flatten };
inline constexpr std::uint8_t no_stroke = 255;

// The cross-section of the next road drawn.
struct NewRoadSettings {
    double width = 7.0;
    double height = 0.2;
    velbase::Join join = velbase::Join::Round;
    bool wall = false; // one solid strip instead of one lane for both directions
};

struct Brush {
    double radius = 30.0;
    double strength = 3.0;
    BrushMode mode = BrushMode::Raise;
};

// The sculpt stroke in progress: its mode (`no_stroke` when none runs), the flatten height taken
// at its start, each touched sample's height before the stroke, and the document's revisions
// then, which undoing the stroke gives back.
struct TerrainStroke {
    std::uint8_t mode = no_stroke;
    double target = 0;
    velbase::StrokeStartHeights start;
    std::optional<velbase::Revisions> revisions;
};

inline constexpr std::uint8_t no_snap = 255;
struct SnapMarker {
    velbase::Vec2 point{0, 0};
    std::uint8_t kind = no_snap;
};

// A rectangle on screen: min x, min y, max x, max y, in screen points.
struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const ScreenRect &) const = default;
};

// The mapping between world metres and screen points, made afresh every frame. The y axis is
// not flipped: a larger world y is lower on the screen.
struct PlanTransform {
    ScreenRect rect;
    velbase::Vec2 centre{0, 0};
    double scale = 12; // screen points per metre
};

// What the next new building takes: 3 storeys of 3.2 m over a 4 m ground floor, brick, the
// default roof and wall look, no materials; no points and no storey plans.
inline velbase::Building default_building_template() {
    velbase::Building b;
    b.stories = 3;
    b.storey_height = 3.2;
    b.ground_height = 4.0;
    b.style = velbase::BuildingStyle::Brick;
    return b;
}

// [SECTION] The scenery tool

enum class SceneryMode : std::uint8_t { Paint, Erase, Pick };

// A paint or erase stroke in progress. A paint stroke takes the blocking shapes and the spacing
// grid once, at its start; an erase stroke keeps what it took out under each piece's index from
// before the stroke, and that index for every piece still standing.
struct SceneryStroke {
    std::optional<velbase::Vec2> last_dab;
    std::vector<std::uint64_t> start_indices;
    velbase::geom::ShapeList blocking;
    velbase::geom::SceneryGrid grid;
    std::uint64_t start_count = 0;
    std::map<std::uint64_t, velbase::Scenery> removed;
    std::uint64_t random = 0;
    bool erase = false;
    std::optional<velbase::Revisions> revisions; // the document's, when the stroke began
};

// A piece as it was before a live edit of it.
struct SceneryPieceEdit {
    std::uint64_t index = 0;
    velbase::Scenery old;
};

struct SceneryDrag {
    velbase::Vec2 offset{0, 0}; // from the pointer to the piece
    std::uint64_t index = 0;
    velbase::Scenery old;
};

struct SceneryToolState {
    std::optional<std::uint64_t> picked;
    std::optional<SceneryStroke> stroke;
    velbase::geom::SceneryBrush brush{
        {velbase::SceneryKind::RoundTree, velbase::SceneryKind::Pine, velbase::SceneryKind::Bush},
        12.0,
        0.35,
        0.5};
    std::optional<SceneryPieceEdit> piece_edit; // filled by the scenery panel
    std::optional<SceneryDrag> drag;
    std::uint64_t seed = 1;
    bool erase_chosen_only = false;
    SceneryMode mode = SceneryMode::Paint;
    // Shift was held this frame: the brush circle shows that a press would erase.
    bool shift_held = false;
};

// [SECTION] The inspector's live edits

// A live edit's slot: empty, or the state of its object from before the edit began, kept
// until the one command of the edit is recorded.
template <class Before> using PendingEdit = std::optional<Before>;

// A junction's style before an edit of its point; none when no style was stored.
struct PendingJunction {
    velbase::Vec2 point{0, 0};
    std::optional<velbase::JunctionKind> kind;
};

// A segment before an edit: its own cross-section and the road's whole override list, which
// storing one entry can reshape.
struct PendingSegment {
    std::uint64_t road = 0;
    std::size_t index = 0;
    std::optional<velbase::Profile> own;
    std::vector<std::optional<velbase::Profile>> overrides;
};

// One selected road before an edit of its width or height. The strips are kept as well, since
// the simple view alone cannot rebuild a road of several strips.
struct PendingRoadEntry {
    std::uint64_t road = 0;
    velbase::SimpleCrossSection old;
    std::vector<velbase::Strip> strips;
};
struct PendingRoadProps {
    std::vector<PendingRoadEntry> entries;
};

// What the plan draws of one building, worked out once for its footprint and roof: the
// simple pieces of its outline, their fill as triangle corners, the roof's face outlines and
// the label point.
struct BuildingPlanShape {
    std::uint64_t id = 0;
    std::vector<velbase::Vec2> points; // the footprint and roof it was worked out for
    velbase::Roof roof;
    std::vector<velbase::geom::Contour> outlines;
    std::vector<velbase::Vec2> fill;
    std::vector<velbase::geom::Contour> roof_lines;
    std::optional<velbase::Vec2> label;
};

// The fill of one ground piece as triangle corners, worked out once for its polygons.
struct GroundPlanShape {
    std::uint64_t id = 0;
    std::vector<velbase::Shape> polygons; // what it was worked out for
    std::vector<velbase::Vec2> fill;
};

// The plan's shapes kept between frames: a frame triangulates and solves roofs only for the
// buildings and grounds whose shapes changed since the last one.
struct PlanShapeCache {
    std::vector<BuildingPlanShape> buildings; // in document order
    std::vector<GroundPlanShape> grounds;     // in drawing order
};

// Fields in the order of the plan state's description.
struct PlanState {
    std::optional<velbase::Vec2> cursor;
    // The selection: the sets with the primary building and water.
    std::optional<std::uint64_t> ground;
    std::optional<std::uint64_t> water;
    std::optional<std::uint64_t> building;
    std::optional<RoadIndex> vertex;
    std::optional<RoadIndex> segment;
    std::optional<RoadIndex> hover_segment;
    std::optional<std::uint64_t> hover_road;
    std::optional<velbase::Vec2> junction;
    std::optional<InteriorState> interior;
    std::optional<CrossSectionPick> cross_section_pick;
    std::optional<std::size_t> selected_crossing;
    std::vector<velbase::Vec2> road_draft;
    std::vector<velbase::Vec2> water_draft;
    std::vector<velbase::Vec2> building_draft;
    velbase::Building building_template = default_building_template();
    std::vector<velbase::Vec2> crossing_preview;
    std::optional<velbase::Clipboard> clipboard;
    NewRoadSettings new_road;
    Brush brush;
    std::optional<SnapMarker> snap_marker;
    TerrainStroke stroke;
    SceneryToolState scenery;
    velbase::Vec2 centre{0, 0};
    double scale = 12; // screen points per metre
    double grid_step = 1;
    std::set<std::uint64_t> roads;
    std::set<std::uint64_t> buildings;
    std::set<std::uint64_t> waters;
    double new_water_width = 12.0;
    double new_water_depth = 3.0;
    std::optional<ScreenRect> box_rect;
    bool snap = true;
    bool junction_arms = false;
    bool textures = true;
    bool new_water_river = false;
    bool bridge_new_water = true;
    bool frame_request = false;
    bool terrain_relief = true;
    PlanLayers layers = PlanLayers::All;
    velbase::GroundKind ground_kind = velbase::GroundKind::Grass;
    bool pending_road_props = false;
    bool dragging = false;
    PlanDrag drag;
    // The document's revisions when the drag began, which undoing it gives back.
    std::optional<velbase::Revisions> drag_revisions;
    SelectPointer pointer_shape = SelectPointer::Default;
    std::optional<PendingProfileEdit> profile_edit;
    // Shift was held this frame: indoors, furniture then stands free of the walls.
    bool shift_held = false;

    // The inspector's live edits.
    PendingEdit<velbase::Water> water_edit;
    PendingEdit<velbase::Building> building_edit;
    // The document's revisions when the building slot opened, which undoing its step gives
    // back, so that an edit undone leaves the map unmodified.
    std::optional<velbase::Revisions> building_edit_began;
    PendingEdit<PendingJunction> junction_edit;
    PendingEdit<PendingSegment> segment_edit;
    PendingEdit<PendingRoadProps> road_props_edit;
    // The tool of the inspector's last pass: a change of tool takes the live edits back.
    std::optional<std::uint8_t> inspector_tool;
    // The text of an edit the tools refused this frame, for the status bar.
    std::optional<std::string> refusal;
    // Kept by the painter, which sees the state read-only; it changes nothing it shows.
    mutable PlanShapeCache shapes;
};

} // namespace velmark::viewport2d
