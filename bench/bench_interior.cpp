// Interior painting speed: one recorded frame of the middle storey of a three-storey building
// with 200 rooms, 600 interior walls and 300 pieces of furniture a storey, framed whole in a
// 1600 x 900 plan, with a room selected.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/timing.h"
#include "velbase/generate/buildings/rooms.h"
#include "velmark/drawing/plan_interior.h"
#include "velmark/paint/painter.h"

using namespace velmark;
using velbase::Vec2;

namespace {

constexpr int columns = 20, rows = 10;                                     // rooms
constexpr double room_w = 5, room_d = 4;                                   // metres
constexpr int stubs = 600 - ((columns - 1) * rows + columns * (rows - 1)); // short walls

velbase::FloorPlan storey_plan(int storey) {
    using namespace velbase;
    FloorPlan f;
    f.custom = true;
    // the walls between the rooms, one piece per room side, every other one with a door
    for (int r = 0; r < rows; ++r)
        for (int c = 1; c < columns; ++c) {
            InteriorWall w{{c * room_w, r * room_d}, {c * room_w, (r + 1) * room_d}, {}};
            if ((r + c) % 2 == 0)
                w.openings.push_back({OpeningKind::Door, 2, 0.9, 2.1, 0});
            f.walls.push_back(std::move(w));
        }
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            InteriorWall w{{c * room_w, r * room_d}, {(c + 1) * room_w, r * room_d}, {}};
            if ((r + c) % 3 == 0)
                w.openings.push_back({OpeningKind::Door, 2.5, 0.9, 2.1, 0});
            f.walls.push_back(std::move(w));
        }
    // a closet wall standing out of the back wall of every room, and of the front wall of some
    for (int i = 0; i < stubs; ++i) {
        const int room = i % (columns * rows);
        const double x = (room % columns) * room_w, y = (room / columns) * room_d;
        if (i < columns * rows)
            f.walls.push_back({{x + 3.5, y}, {x + 3.5, y + 1.2}, {}});
        else
            f.walls.push_back({{x + 1.5, y + room_d}, {x + 1.5, y + room_d - 1.2}, {}});
    }
    for (int i = 0; i < columns * rows; ++i) {
        const double x = (i % columns) * room_w, y = (i / columns) * room_d;
        f.rooms.push_back(
            {{x + 1, y + 3}, "Room " + std::to_string(i + 1), FloorFinish(i % 4), {}});
        f.furniture.push_back({FurnitureKind(i % 11), {x + 1.5, y + 1.5}, 0, 1.6, 0.9});
        if (i % 2 == 0)
            f.furniture.push_back({FurnitureKind::Chair, {x + 2.5, y + 2.8}, 0.4, 0.5, 0.5});
    }
    for (int i = 0; i < 8; ++i)
        f.columns.push_back({{12.5 * i + 2.5, 2}, ColumnShape::Round, 0.3, 0, {}});
    if (storey < 2)
        for (int i = 0; i < 4; ++i)
            f.stairs.push_back({{25.0 * i + 0.8, 37.4}, 0, 1.1, StairShape::Straight, false});
    f.voids = {{{51, 21}, {54, 21}, {54, 23}, {51, 23}}};
    for (int i = 0; i < 20; ++i)
        f.outer.push_back({0, {OpeningKind::Window, 2.5 + 5 * i, 1.2, 1.2, 0.9}});
    return f;
}

velbase::Building big_house() {
    velbase::Building b;
    b.id = 1;
    b.points = {
        {0, 0}, {columns * room_w, 0}, {columns * room_w, rows * room_d}, {0, rows * room_d}};
    b.stories = 3;
    for (int s = 0; s < 3; ++s)
        b.floors.push_back(storey_plan(s));
    return b;
}

// One frame, out of line so that a profiler can pick it out.
[[gnu::noinline]] std::size_t paint_frame(const viewport2d::PlanState &plan,
                                          const viewport2d::PlanTransform &view,
                                          const std::vector<velbase::Building> &buildings,
                                          std::size_t reserve) {
    paint::RecordingPainter painter;
    painter.records.reserve(reserve);
    viewport2d::paint_interior(painter, view, plan, buildings);
    return painter.records.size();
}

} // namespace

// An optional argument repeats the timed frame that many times (for a profiler).
int main(int argc, char **argv) {
    // A frame takes a few milliseconds: enough runs that one of them finds the machine quiet.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const std::vector<velbase::Building> buildings{big_house()};
    const velbase::Building &b = buildings[0];

    viewport2d::PlanState plan;
    viewport2d::InteriorState in;
    in.building = b.id;
    in.storey = 1;
    in.selected_room = Vec2{52.3, 18.6};
    plan.interior = in;
    plan.cursor = Vec2{52.3, 18.6};
    // Framed whole, as the F key frames it.
    const double w = columns * room_w, h = rows * room_d;
    plan.centre = {w / 2, h / 2};
    plan.scale = std::min(1600 * 0.85 / w, 900 * 0.85 / h);
    const viewport2d::PlanTransform view{{0, 0, 1600, 900}, plan.centre, plan.scale};

    std::size_t records = 0;
    const double frame_s =
        bench::best_seconds(runs, [&] { records = paint_frame(plan, view, buildings, records); });
    const double rooms_s =
        bench::best_seconds(runs, [&] { (void)velbase::geom::room_polygons(b, 1).size(); });
    std::printf("%zu rooms, %zu walls, %zu pieces of furniture on the storey at %.2f px/m: %zu "
                "painter calls, %.2f ms a frame, of which finding the rooms %.2f ms\n",
                velbase::geom::room_polygons(b, 1).size(), b.floors[1].walls.size(),
                b.floors[1].furniture.size(), plan.scale, records, frame_s * 1e3, rooms_s * 1e3);
    bench::goal("interior_paint_200_rooms", frame_s * 1e3, "ms", "<", 4);
    return 0;
}
