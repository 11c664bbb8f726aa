// Copy, paste and group delete of a mixed selection.
#include "velbase/history/clipboard.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velbase/document/validate.h"

namespace velbase {

namespace {

template <class T> std::vector<T> items_in(const std::vector<T> &list, const IdSet &ids) {
    std::vector<T> out;
    for (const T &item : list)
        if (ids.count(item.id))
            out.push_back(item);
    return out;
}

template <class T>
std::vector<std::pair<std::uint64_t, T>> positioned_items(const std::vector<T> &list,
                                                          const IdSet &ids) {
    std::vector<std::pair<std::uint64_t, T>> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ids.count(list[i].id))
            out.emplace_back(i, list[i]);
    return out;
}

template <class T>
void remove_stored(std::vector<T> &list, const std::vector<std::pair<std::uint64_t, T>> &stored) {
    IdSet ids;
    for (const auto &s : stored)
        ids.insert(s.second.id);
    std::erase_if(list, [&](const T &item) { return ids.count(item.id) > 0; });
}

template <class T>
void insert_stored(std::vector<T> &list, const std::vector<std::pair<std::uint64_t, T>> &stored) {
    for (const auto &[index, item] : stored)
        list.insert(list.begin() +
                        static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(index, list.size())),
                    item);
}

// Takes back the pasted items from the end of the list, one per pasted item and newest first:
// they were appended, so an item of the same id further up came from elsewhere and stays.
template <class T> void remove_pasted(std::vector<T> &list, const std::vector<T> &pasted) {
    for (auto p = pasted.rbegin(); p != pasted.rend(); ++p) {
        auto it = std::find_if(list.rbegin(), list.rend(),
                               [&](const T &item) { return item.id == p->id; });
        if (it != list.rend())
            list.erase(std::next(it).base());
    }
}

// False when a point ends up where the load check would refuse it.
template <class Points> bool shift_points(Points &points, Vec2 offset) {
    for (Vec2 &p : points) {
        p = {p.x + offset.x, p.y + offset.y};
        if (!within_map_reach(p))
            return false;
    }
    return true;
}

std::vector<Vec2> &shape_points(WaterShape &s) {
    return std::visit([](auto &shape) -> std::vector<Vec2> & { return shape.points; }, s);
}

const std::vector<Vec2> &shape_points(const WaterShape &s) {
    return std::visit([](const auto &shape) -> const std::vector<Vec2> & { return shape.points; },
                      s);
}

// The paste's next id; none when the map has run out (on the top of the range `next_id` stays
// put, and giving its id twice would make undo take out both items).
std::optional<std::uint64_t> paste_id(MapDoc &doc, std::optional<std::uint64_t> &last) {
    Result<std::uint64_t> id = take_next_id(doc);
    if (!id || (last && *id <= *last))
        return std::nullopt;
    last = *id;
    return *id;
}

} // namespace

void PasteCommand::apply(MapDoc &doc) {
    doc.polylines.insert(doc.polylines.end(), polylines.begin(), polylines.end());
    doc.buildings.insert(doc.buildings.end(), buildings.begin(), buildings.end());
    doc.waters.insert(doc.waters.end(), waters.begin(), waters.end());
    replay_terrain_changes(doc.terrain, changes, true);
}

void PasteCommand::revert(MapDoc &doc) {
    remove_pasted(doc.polylines, polylines);
    remove_pasted(doc.buildings, buildings);
    remove_pasted(doc.waters, waters);
    replay_terrain_changes(doc.terrain, changes, false);
}

void DeleteGroupCommand::apply(MapDoc &doc) {
    remove_stored(doc.polylines, polylines);
    remove_stored(doc.buildings, buildings);
    remove_stored(doc.waters, waters);
}

void DeleteGroupCommand::revert(MapDoc &doc) {
    insert_stored(doc.polylines, polylines);
    insert_stored(doc.buildings, buildings);
    insert_stored(doc.waters, waters);
}

Clipboard copy_selection(const MapDoc &doc, const IdSet &roads, const IdSet &buildings,
                         const IdSet &waters) {
    return {items_in(doc.polylines, roads), items_in(doc.buildings, buildings),
            items_in(doc.waters, waters)};
}

std::unique_ptr<DeleteGroupCommand> delete_group_command(const MapDoc &doc, const IdSet &roads,
                                                         const IdSet &buildings,
                                                         const IdSet &waters) {
    auto c = std::make_unique<DeleteGroupCommand>();
    c->polylines = positioned_items(doc.polylines, roads);
    c->buildings = positioned_items(doc.buildings, buildings);
    c->waters = positioned_items(doc.waters, waters);
    if (c->polylines.empty() && c->buildings.empty() && c->waters.empty())
        return nullptr;
    return c;
}

std::unique_ptr<PasteCommand> paste_command(MapDoc &doc, const Clipboard &clipboard, Vec2 offset) {
    if (clipboard.polylines.empty() && clipboard.buildings.empty() && clipboard.waters.empty())
        return nullptr;
    const std::uint64_t next_id = doc.next_id;
    auto refuse = [&] {
        doc.next_id = next_id; // no id is taken by a paste that is not made
        return nullptr;
    };
    auto c = std::make_unique<PasteCommand>();
    std::optional<std::uint64_t> last;
    for (Polyline road : clipboard.polylines) {
        std::optional<std::uint64_t> id = paste_id(doc, last);
        if (!id || !shift_points(road.points, offset))
            return refuse();
        road.id = *id;
        c->polylines.push_back(std::move(road));
    }
    for (Building b : clipboard.buildings) {
        std::optional<std::uint64_t> id = paste_id(doc, last);
        if (!id || !shift_points(b.points, offset))
            return refuse();
        b.id = *id;
        c->buildings.push_back(std::move(b));
    }
    for (Water w : clipboard.waters) {
        std::optional<std::uint64_t> id = paste_id(doc, last);
        if (!id || !shift_points(shape_points(w.shape), offset))
            return refuse();
        w.id = *id;
        c->waters.push_back(relevelled(doc.terrain, std::move(w)));
    }
    // Levels come from the land as it lies; each bed is then dug into the land as the earlier
    // ones left it, so a later water never raises what an earlier one dug (as a moved group).
    if (!c->waters.empty()) {
        Terrain land = doc.terrain;
        for (const Water &w : c->waters) {
            std::vector<TerrainChange> dug = dig_water_bed(land, w);
            for (const TerrainChange &d : dug)
                set_terrain_sample(land, d.col, d.row, d.new_);
            c->changes.insert(c->changes.end(), dug.begin(), dug.end());
        }
    }
    return c;
}

std::optional<std::pair<Vec2, Vec2>> clipboard_bounds(const Clipboard &clipboard) {
    std::optional<std::pair<Vec2, Vec2>> box;
    auto grow = [&](const std::vector<Vec2> &points) {
        for (const Vec2 &p : points) {
            if (!box) {
                box = {p, p};
                continue;
            }
            box->first = {std::min(box->first.x, p.x), std::min(box->first.y, p.y)};
            box->second = {std::max(box->second.x, p.x), std::max(box->second.y, p.y)};
        }
    };
    for (const Polyline &road : clipboard.polylines)
        grow(road.points);
    for (const Building &b : clipboard.buildings)
        grow(b.points);
    for (const Water &w : clipboard.waters)
        grow(shape_points(w.shape));
    return box;
}

std::string to_string(const ProfileTarget &target) {
    if (const auto *road = std::get_if<profile_target::Road>(&target))
        return fmt::format("Road({})", to_string(road->road));
    const auto &seg = std::get<profile_target::Segment>(target);
    return fmt::format("Segment({}, {})", to_string(seg.road), seg.segment);
}

} // namespace velbase
