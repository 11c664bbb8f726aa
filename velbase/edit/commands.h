// Undoable edits of the map document: the command interface and every road, property, move and
// list snapshot command with its builders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/document/terrain.h"
#include "velbase/geometry/util.h"

namespace velbase {

// The parts of a document an edit may change, so that what reads one part only (the junctions
// of the roads, the fitting of the grounds) knows when to look again.
struct DocParts {
    bool roads = false; // polylines, junction styles, traffic
    bool grounds = false;
    bool buildings = false;
    bool land = false; // waters, scenery, the terrain and its style
    bool materials = false;
    bool operator==(const DocParts &) const = default;
};
inline constexpr DocParts all_doc_parts{true, true, true, true, true};
inline constexpr DocParts road_parts{.roads = true};
inline constexpr DocParts ground_parts{.grounds = true};
inline constexpr DocParts building_parts{.buildings = true};
inline constexpr DocParts land_parts{.land = true};
constexpr DocParts operator|(DocParts a, DocParts b) {
    return {a.roads || b.roads, a.grounds || b.grounds, a.buildings || b.buildings,
            a.land || b.land, a.materials || b.materials};
}

// An undoable edit. `apply` changes the document forwards (it is also what redo runs),
// `revert` puts it back exactly, `label` names the edit for "Undo {}" and "Redo {}", `parts`
// says what it may change (every part unless it says less).
// Commands hold copies and find their targets by id; a missing target is left alone.
class EditCommand {
  public:
    virtual ~EditCommand() = default;
    virtual void apply(MapDoc &doc) = 0;
    virtual void revert(MapDoc &doc) = 0;
    virtual std::string label() const = 0;
    virtual DocParts parts() const { return all_doc_parts; }
};

using OverrideList = std::vector<std::optional<Profile>>;
// Saved point lists of a drag: (item id, its points when the drag began).
using SavedPoints = std::vector<std::pair<std::uint64_t, std::vector<Vec2>>>;

// ---------------------------------------------------------------------------------------------
// Ids

// The text a builder refuses with when the map has no id left for a new item.
inline constexpr const char *no_free_id_text = "No free id is left in this map";

// Takes the document's `next_id` for a new road, ground, building or water and advances it. At
// the top of the 64-bit range `next_id` stays on the largest id; once that id is in use, no id is
// left and the document is unchanged.
Result<std::uint64_t> take_next_id(MapDoc &doc);

// ---------------------------------------------------------------------------------------------
// Road points and segments

// "Add point" when `insert` is set, else "Delete point".
struct PointCommand final : EditCommand {
    // The override entry a delete removes: unset when the list was empty, else a none or a
    // profile.
    std::optional<std::optional<Profile>> saved_override;
    // The whole list before a delete that turns a closed road of three points into one of two,
    // whose segment count drops by two; undo puts it back as it was.
    std::optional<OverrideList> saved_overrides;
    std::uint64_t polyline_id = 0;
    std::uint64_t point_index = 0;
    Vec2 point;
    bool insert = false;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override;
    DocParts parts() const override { return road_parts; }
};

// The two halves of a point command; each keeps the override list empty or one entry per
// segment.
void insert_point(const PointCommand &c, std::vector<Polyline> &roads);
void remove_point(const PointCommand &c, std::vector<Polyline> &roads);

// "Add point": a new point splitting segment `segment`. Nothing for a missing road, a segment
// index out of range or a point the load check would refuse.
std::unique_ptr<PointCommand> add_point_command(const MapDoc &doc, std::uint64_t road,
                                                std::uint64_t segment, Vec2 point);
// "Delete point". Nothing for a missing road, an index out of range, or a road of two points
// (which the loader would refuse with one).
std::unique_ptr<PointCommand> delete_point_command(const MapDoc &doc, std::uint64_t road,
                                                   std::uint64_t index);

struct AddPolylineCommand final : EditCommand {
    Polyline polyline;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Add polyline"; }
    DocParts parts() const override { return road_parts; }
};

// Gives the road the document's `next_id` (advancing it). Nothing for a road the loader would
// refuse, and a failure when no id is left; then no id is taken.
Result<std::unique_ptr<AddPolylineCommand>> add_polyline_command(MapDoc &doc, Polyline road);

struct DeletePolylinesCommand final : EditCommand {
    std::vector<std::pair<std::uint64_t, Polyline>> removed; // (position, road), document order

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Delete"; }
    DocParts parts() const override { return road_parts; }
};

std::unique_ptr<DeletePolylinesCommand>
delete_polylines_command(const MapDoc &doc, const std::vector<std::uint64_t> &ids);

struct DeleteSegmentCommand final : EditCommand {
    Polyline whole_road;
    std::vector<Polyline> pieces;
    std::uint64_t position = 0;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Delete segment"; }
    DocParts parts() const override { return road_parts; }
};

// Splits the road at segment `segment`. Every piece after the first takes `next_id` now; a
// failure when no id is left for it, and then no id is taken.
Result<std::unique_ptr<DeleteSegmentCommand>>
delete_segment_command(MapDoc &doc, std::uint64_t road, std::uint64_t segment);

// The override list of a piece made of the whole road's points at `indices`.
OverrideList piece_overrides(const std::vector<std::size_t> &indices, const OverrideList &whole);

// ---------------------------------------------------------------------------------------------
// Road properties

struct PropertiesEntry {
    SimpleCrossSection old;
    std::uint64_t polyline_id = 0;
    SimpleCrossSection new_;
    // The strips before: a view change can merge several strips into one, so undo writes
    // them back rather than the old view.
    std::vector<Strip> old_strips;
};

// The entry of one road, from the road as it is before the change.
PropertiesEntry properties_entry(const Polyline &road, const SimpleCrossSection &wanted);
// Drops the entries whose old and new views are equal, keeping the order.
void retain_changed_entries(std::vector<PropertiesEntry> &entries);

struct PropertiesCommand final : EditCommand {
    std::vector<PropertiesEntry> entries;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Change properties"; }
    DocParts parts() const override { return road_parts; }
};

// Keeps the changed entries whose new view is acceptable; nothing when none is left.
std::unique_ptr<PropertiesCommand> properties_command(std::vector<PropertiesEntry> entries);

struct SegmentCommand final : EditCommand {
    std::optional<Profile> old;
    std::optional<Profile> new_;
    std::uint64_t polyline_id = 0;
    std::uint64_t segment = 0;
    // The road's whole override list before the edit: storing one entry normalises the list
    // (resized, emptied when all none), which the old entry alone cannot undo.
    OverrideList old_overrides;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Change segment"; }
    DocParts parts() const override { return road_parts; }
};

// A copy of the segment's set override entry; none when missing, out of range or none.
std::optional<Profile> segment_override(const MapDoc &doc, std::uint64_t road,
                                        std::uint64_t segment);
std::unique_ptr<SegmentCommand> set_segment_profile_command(const MapDoc &doc, std::uint64_t road,
                                                            std::uint64_t segment,
                                                            std::optional<Profile> wanted);
// For a live segment edit: `old_overrides` is the road's override list before it began.
std::unique_ptr<SegmentCommand> segment_change_command(std::uint64_t road, std::uint64_t segment,
                                                       std::optional<Profile> old,
                                                       std::optional<Profile> wanted,
                                                       OverrideList old_overrides);

// Sets one field of one road: `apply` writes `new_`, `revert` writes `old`, on the first road
// with the id. Each command type over it only adds its label.
template <auto Field> struct RoadFieldCommand : EditCommand {
    using Value = std::remove_cvref_t<decltype(std::declval<Polyline &>().*Field)>;

    Value old{};
    Value new_{};
    std::uint64_t polyline_id = 0;

    void apply(MapDoc &doc) override { put(doc, new_); }
    void revert(MapDoc &doc) override { put(doc, old); }

    DocParts parts() const override { return road_parts; }

  private:
    void put(MapDoc &doc, const Value &value) const {
        for (Polyline &road : doc.polylines)
            if (road.id == polyline_id) {
                road.*Field = value;
                return;
            }
    }
};

// `new_` is always the empty list.
struct ResetSegmentsCommand final : RoadFieldCommand<&Polyline::overrides> {
    std::string label() const override { return "Reset segments"; }
};

std::unique_ptr<ResetSegmentsCommand> reset_segments_command(const MapDoc &doc, std::uint64_t road);

struct CrossSectionCommand final : RoadFieldCommand<&Polyline::profile> {
    std::string label() const override { return "Change cross-section"; }
};

// Nothing for a missing road, an unchanged profile, or one the loader would refuse.
std::unique_ptr<CrossSectionCommand> set_cross_section_command(const MapDoc &doc,
                                                               std::uint64_t road, Profile wanted);
std::unique_ptr<CrossSectionCommand> cross_section_change_command(std::uint64_t road, Profile old,
                                                                  Profile wanted);

struct RampsCommand final : RoadFieldCommand<&Polyline::ramps> {
    std::string label() const override { return "Change ramps"; }
};

std::unique_ptr<RampsCommand> ramps_command(const MapDoc &doc, std::uint64_t road, bool wanted);

struct JunctionCommand final : EditCommand {
    std::optional<JunctionKind> old; // the nearest style within 2 m, as found
    JunctionKind new_;
    Vec2 position;
    // Every style within 2 m of `position` with its place in the list: apply removes them
    // all, so undo puts each back at its own anchor and place.
    std::vector<std::pair<std::uint64_t, JunctionStyle>> removed;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Change junction"; }
    DocParts parts() const override { return road_parts; }
};

// Nothing when the wanted kind is already there, or for a point or roundabout sizes the
// loader would refuse.
std::unique_ptr<JunctionCommand> change_junction_command(const MapDoc &doc, double x, double y,
                                                         const JunctionKind &wanted);

struct LandMaterialCommand final : EditCommand {
    TerrainStyle old;
    TerrainStyle new_;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Change land material"; }
    DocParts parts() const override { return land_parts; }
};

std::unique_ptr<LandMaterialCommand> land_material_command(const MapDoc &doc,
                                                           const TerrainStyle &wanted);

// ---------------------------------------------------------------------------------------------
// Moves

struct PointMove {
    Vec2 old;
    Vec2 new_;
    std::uint64_t polyline_id = 0;
    std::uint64_t point_index = 0;
    bool operator==(const PointMove &) const = default;
};

// "Move vertex" for one dragged road point, "Move" for the points of dragged roads.
struct MovePointsCommand final : EditCommand {
    std::vector<PointMove> moves;
    std::string label_text;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return label_text; }
    DocParts parts() const override { return road_parts; }
};

// The document already holds the dragged positions. Nothing when a point lies where the load
// check would refuse it: the caller then puts the drag back.
std::unique_ptr<MovePointsCommand> move_vertex_command(const MapDoc &doc, std::uint64_t road,
                                                       std::uint64_t index, Vec2 start);
std::unique_ptr<MovePointsCommand> move_road_points_command(const MapDoc &doc,
                                                            const SavedPoints &saved);

struct PointsMove {
    std::vector<Vec2> old_points;
    std::uint64_t id = 0;
    std::vector<Vec2> new_points;
    bool operator==(const PointsMove &) const = default;
};

struct WaterMove {
    Water old;
    Water new_;
    bool operator==(const WaterMove &) const = default;
};

struct MoveCommand final : EditCommand {
    std::vector<PointsMove> roads;
    std::vector<PointsMove> buildings;
    std::vector<WaterMove> waters;
    std::vector<TerrainChange> terrain; // in the order they were made

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return "Move"; }
    DocParts parts() const override { return road_parts | building_parts | land_parts; }
};

// The next saved road (from `cursor` on, which it advances) whose points differ from the
// current ones in count or coordinates. A road with overrides whose point count changed is
// passed over, since undoing it would leave the overrides out of step with the segments.
std::optional<PointsMove> next_moved_polyline(const MapDoc &doc, const SavedPoints &saved,
                                              std::size_t &cursor);
std::optional<PointsMove> next_moved_building(const MapDoc &doc, const SavedPoints &saved,
                                              std::size_t &cursor);

// The height at p that a water read from the land once it has moved away from where `old` lay:
// where one of the four samples around p may hold its own old bed, no lower than its old level
// there. So its own bed never sinks it, and moving it back gives its old level again.
double height_beside_own_bed(const Terrain &t, const Water &old, Vec2 p);

// The level of a lake from the land along its shore: the lowest height sampled about every
// 2 m, floored to the centimetre; 0 for no points. `moved_from`: the lake before it moved.
double lake_shore_level(const Terrain &t, const std::vector<Vec2> &outline,
                        const Water *moved_from = nullptr);

// The water with the level (a river: the levels) its place takes from the land; a water moved
// from `moved_from` reads the land beside its own old bed.
Water relevelled(const Terrain &t, Water w, const Water *moved_from = nullptr);
// The bed of the water at its level, worked out on the land as it is.
std::vector<TerrainChange> dig_water_bed(const Terrain &t, const Water &w);

// Records a finished drag. The document holds the moved positions; the moved waters are
// re-levelled and their beds dug here, in the document as well as in the command. Nothing, and
// no bed dug, when a moved item lies where the load check would refuse it.
std::unique_ptr<MoveCommand> move_command(MapDoc &doc, const SavedPoints &roads,
                                          const SavedPoints &buildings,
                                          const std::vector<Water> &waters);

// ---------------------------------------------------------------------------------------------
// List snapshots

// One stretch of a list that an edit replaced: the items from `first` (a position in the list
// before the edit) that it took out, and those it put in their place.
template <class Items> struct ListHunk {
    std::size_t first = 0;
    Items before;
    Items after;
};

// Takes one list of the document from its state before to its state after. Only the stretches
// that differ are kept, in ascending order, so a step costs what changed, not the whole list.
template <auto List> struct ListSnapshotCommand final : EditCommand {
    using Items = std::remove_cvref_t<decltype(std::declval<MapDoc &>().*List)>;
    using Hunk = ListHunk<Items>;

    std::vector<Hunk> hunks;
    std::string label_text;

    // From the last stretch back, so that each earlier one still starts where it did.
    void apply(MapDoc &doc) override {
        for (auto h = hunks.rbegin(); h != hunks.rend(); ++h)
            swap_stretch(doc.*List, h->first, h->before.size(), h->after);
    }
    void revert(MapDoc &doc) override {
        std::vector<std::size_t> at; // where each stretch starts after the edit
        std::size_t grown = 0, shrunk = 0;
        for (const Hunk &h : hunks) {
            at.push_back(h.first + grown - shrunk);
            grown += h.after.size();
            shrunk += h.before.size();
        }
        for (std::size_t k = hunks.size(); k-- > 0;)
            swap_stretch(doc.*List, at[k], hunks[k].after.size(), hunks[k].before);
    }
    std::string label() const override { return label_text; }

    DocParts parts() const override {
        if constexpr (std::is_same_v<Items, std::vector<Ground>>)
            return ground_parts;
        else if constexpr (std::is_same_v<Items, std::vector<Building>>)
            return building_parts;
        else
            return all_doc_parts;
    }

  private:
    // Replaces `count` items from `first` (clamped to the list) by copies of `with`.
    static void swap_stretch(Items &list, std::size_t first, std::size_t count, const Items &with) {
        const std::size_t at = std::min(first, list.size());
        const std::size_t end = at + std::min(count, list.size() - at);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at),
                   list.begin() + static_cast<std::ptrdiff_t>(end));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
    }
};

using GroundListCommand = ListSnapshotCommand<&MapDoc::grounds>;
using BuildingListCommand = ListSnapshotCommand<&MapDoc::buildings>;

struct RoadSwap {
    Polyline old;
    Polyline new_; // same id
    bool operator==(const RoadSwap &) const = default;
};

struct WaterListCommand final : EditCommand {
    std::vector<Water> before;
    std::vector<Water> after;
    std::vector<TerrainChange> changes;
    std::vector<RoadSwap> roads;
    std::string label_text;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return label_text; }
    DocParts parts() const override { return land_parts | road_parts; }
};

struct ChangedScenery {
    Scenery old;
    std::uint64_t index = 0;
    Scenery new_;
    bool operator==(const ChangedScenery &) const = default;
};

struct SceneryCommand final : EditCommand {
    std::vector<std::pair<std::uint64_t, Scenery>> removed; // ascending index, before the edit
    std::vector<ChangedScenery> changed;
    std::vector<Scenery> added;
    std::string label_text;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return label_text; }
    DocParts parts() const override { return land_parts; }
};

struct TerrainCommand final : EditCommand {
    std::vector<TerrainChange> changes;
    std::string label_text;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return label_text; }
    DocParts parts() const override { return land_parts; }
};

// The building, water and scenery forms give nothing when an item they write would fail the
// load check (a value not finite, a point beyond the map's reach).
std::unique_ptr<GroundListCommand> ground_snapshot_command(std::string label,
                                                           const std::vector<Ground> &before,
                                                           std::vector<Ground> after);
std::unique_ptr<BuildingListCommand> building_snapshot_command(std::string label,
                                                               const std::vector<Building> &before,
                                                               std::vector<Building> after);
// The document already holds the edited building; `previous` is that building before.
std::unique_ptr<BuildingListCommand> replace_building_command(std::string label, const MapDoc &doc,
                                                              const Building &previous);
std::unique_ptr<WaterListCommand> water_snapshot_command(std::string label,
                                                         const std::vector<Water> &before,
                                                         std::vector<Water> after,
                                                         std::vector<TerrainChange> changes);
// The document already holds the edited water; `previous` is that water before.
std::unique_ptr<WaterListCommand> replace_water_command(std::string label, const MapDoc &doc,
                                                        const Water &previous,
                                                        std::vector<TerrainChange> changes);
std::unique_ptr<WaterListCommand> bridged_roads_command(std::string label, const MapDoc &doc,
                                                        std::vector<RoadSwap> roads);
std::unique_ptr<SceneryCommand>
scenery_change_command(std::string label, std::vector<std::pair<std::uint64_t, Scenery>> removed,
                       std::vector<ChangedScenery> changed, std::vector<Scenery> added);
// The document holds the stroke's result; `start` the heights before its first change to each
// touched sample.
std::unique_ptr<TerrainCommand>
terrain_stroke_command(const MapDoc &doc, const StrokeStartHeights &start, std::string label);

} // namespace velbase
