#include "velmark/tools/indoor_ui.h"

#include <utility>

#include <fmt/format.h>

#include "velbase/edit/commands.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/facade.h"
#include "velbase/generate/buildings/floorshape.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/geometry/plane.h"
#include "velbase/history/history.h"

namespace velmark::indoor_ui {

using velbase::Building;

namespace {

Building *find_building(std::vector<Building> &list, std::uint64_t id) {
    for (Building &b : list)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool needs_custom_floors(const Building &b) {
    if (b.floors.size() < b.stories)
        return true;
    for (const velbase::FloorPlan &f : b.floors)
        if (!f.custom)
            return true;
    return false;
}

} // namespace

void edit_building(editor::Editor &editor, const std::string &label, std::uint64_t id,
                   const std::function<void(Building &)> &op) {
    std::vector<Building> after = editor.doc.buildings;
    Building *b = find_building(after, id);
    if (!b)
        return;
    op(*b);
    if (after == editor.doc.buildings)
        return;
    velbase::apply_and_push(
        editor.history,
        velbase::building_snapshot_command(label, editor.doc.buildings, std::move(after)),
        editor.doc);
}

void enter_interior(viewport2d::PlanState &plan, editor::Editor &editor, std::uint64_t id) {
    std::vector<Building> &list = editor.doc.buildings;
    Building *b = find_building(list, id);
    if (!b)
        return;
    if (needs_custom_floors(*b))
        edit_building(editor, "Add interior", id, [](Building &in) {
            velbase::geom::make_floors_custom(in);
        });
    plan.interior = viewport2d::InteriorState{.building = id};
}

void leave_interior_if_gone(viewport2d::PlanState &plan, const velbase::MapDoc &doc) {
    if (!plan.interior)
        return;
    for (const Building &b : doc.buildings)
        if (b.id == plan.interior->building)
            return;
    plan.interior.reset();
}

void copy_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                           std::size_t storey, const std::vector<std::size_t> &others) {
    edit_building(editor, label, id,
                  [&](Building &b) { velbase::geom::copy_floor_shape(b, storey, others); });
}

void reset_floor_shape_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                            std::size_t storey) {
    edit_building(editor, label, id,
                  [&](Building &b) { velbase::geom::reset_floor_shape(b, storey); });
}

void spread_stairs_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Stair> &r) {
    edit_building(editor, label, id, [&](Building &b) {
        auto failed = velbase::geom::spread_stairs(b, r.storey, r.item, r.above, r.below);
        if (r.failed)
            *r.failed = std::move(failed);
    });
}

void spread_column_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                        const SpreadRequest<velbase::Column> &r) {
    edit_building(editor, label, id, [&](Building &b) {
        auto failed = velbase::geom::spread_column(b, r.storey, r.item, r.above, r.below);
        if (r.failed)
            *r.failed = std::move(failed);
    });
}

void clear_room_info(std::vector<velbase::RoomInfo> &rooms,
                     const std::vector<velbase::Shape> &polygons, std::size_t room) {
    if (room >= polygons.size())
        return;
    std::erase_if(rooms, [&](const velbase::RoomInfo &r) {
        return velbase::inside_shape_even_odd(polygons[room], r.at);
    });
}

void clear_room_edit(editor::Editor &editor, const std::string &label, std::uint64_t id,
                     std::size_t storey, std::size_t room) {
    edit_building(editor, label, id, [&](Building &b) {
        if (storey >= b.floors.size())
            return;
        std::vector<velbase::Shape> polygons;
        for (velbase::geom::Room &r : velbase::geom::room_polygons(b, storey))
            polygons.push_back(std::move(r.polygon));
        clear_room_info(b.floors[storey].rooms, polygons, room);
    });
}

std::optional<std::string> floor_names_text(const std::vector<std::size_t> &storeys) {
    if (storeys.empty())
        return std::nullopt;
    std::string names;
    for (std::size_t s : storeys) {
        if (!names.empty())
            names += ", ";
        names += floor_name(s);
    }
    return fmt::format("They did not fit on the {}: something is in the way.", names);
}

} // namespace velmark::indoor_ui
