// Rooms from interior walls, their label points, and floor finish patches.
#include "velbase/generate/buildings/rooms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/stairs.h"

namespace velbase::geom {

namespace {

constexpr double kWallHalfThickness = 0.075;
constexpr double kZeroLength = 1e-6;
constexpr double kLeastRoom = 0.6; // m2: a closet smaller than this is part of the wall
constexpr double kLabelSteps = 40; // grid cells along the longer side of the room's box
constexpr double kLeastLabelStep = 0.1;

Shape wall_rectangle(const InteriorWall &w) {
    Vec2 d = w.b - w.a;
    double len = std::hypot(d.x, d.y);
    Vec2 u = d * (1 / len);
    Vec2 along = u * kWallHalfThickness;
    Vec2 side = Vec2{-u.y, u.x} * kWallHalfThickness;
    Vec2 a = w.a - along, b = w.b + along;
    return {{a - side, b - side, b + side, a + side}};
}

double distance_to_edges(const Shape &shape, Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (const Contour &c : shape) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            best = std::min(best, project_onto_segment(p, c[i], c[(i + 1) % c.size()]).dist);
        }
    }
    return best;
}

// The grid point inside the shape farthest from its edges; the box's centre when none is.
Vec2 label_point(const Shape &shape) {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Contour &c : shape) {
        for (const Vec2 &p : c) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    double step = std::max(std::max(x1 - x0, y1 - y0) / kLabelSteps, kLeastLabelStep);
    Vec2 best{(x0 + x1) / 2, (y0 + y1) / 2};
    double best_dist = -1;
    double half = step / 2;
    for (double j = 0; y0 + half + j * step < y1; ++j) {
        for (double i = 0; x0 + half + i * step < x1; ++i) {
            Vec2 p{x0 + half + i * step, y0 + half + j * step};
            if (!shape_contains(shape, p)) {
                continue;
            }
            double d = distance_to_edges(shape, p);
            if (d > best_dist) {
                best_dist = d;
                best = p;
            }
        }
    }
    return best;
}

SurfaceKind finish_kind(FloorFinish f) {
    switch (f) {
    case FloorFinish::Wood:
        return SurfaceKind::Parquet;
    case FloorFinish::Tile:
        return SurfaceKind::Tile;
    default:
        return SurfaceKind::Fabric;
    }
}

bool has_finishes(const FloorPlan *plan) {
    return plan && std::any_of(plan->rooms.begin(), plan->rooms.end(),
                               [](const RoomInfo &r) { return r.finish != FloorFinish::Plain; });
}

} // namespace

ShapeList room_shapes(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    ShapeList outline = storey_outline(b, storey);
    if (!plan || outline.empty()) {
        return {};
    }
    ShapeList walls;
    for (const InteriorWall &w : plan->walls) {
        Vec2 d = w.b - w.a;
        if (std::hypot(d.x, d.y) > kZeroLength) {
            walls.push_back(wall_rectangle(w));
        }
    }
    ShapeList pieces = subtract_shapes(std::move(outline), union_shapes(std::move(walls)));
    pieces = subtract_shapes(std::move(pieces), floor_opening_shapes(plan->voids));
    ShapeList rooms;
    for (Shape &shape : pieces) {
        if (net_shape_area(shape) >= kLeastRoom) {
            rooms.push_back(std::move(shape));
        }
    }
    return rooms;
}

std::vector<Room> room_polygons(const Building &b, std::size_t storey) {
    std::vector<Room> rooms;
    for (Shape &shape : room_shapes(b, storey)) {
        double area = net_shape_area(shape);
        Vec2 label = label_point(shape);
        rooms.push_back({std::move(shape), area, label});
    }
    return rooms;
}

std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey) {
    if (!has_finishes(floor_plan(b, storey))) {
        return {};
    }
    return room_floor_finishes(b, storey, room_shapes(b, storey));
}

std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey,
                                             const ShapeList &rooms) {
    if (!has_finishes(floor_plan(b, storey))) {
        return {};
    }
    ShapeList holes;
    if (storey > 0) {
        if (const FloorPlan *below = floor_plan(b, storey - 1)) {
            double below_climb = storey_climb(b, storey - 1);
            for (const Stair &s : below->stairs) {
                ShapeList hole = stair_hole(s, below_climb);
                std::move(hole.begin(), hole.end(), std::back_inserter(holes));
            }
        }
    }
    return room_floor_finishes(b, storey, rooms, holes);
}

std::vector<FinishPatch> room_floor_finishes(const Building &b, std::size_t storey,
                                             const ShapeList &rooms, const ShapeList &holes_below) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!has_finishes(plan)) {
        return {};
    }
    ShapeList cut;
    double climb = storey_climb(b, storey);
    for (const Stair &s : plan->stairs) {
        ShapeList quads = step_quads(lay_out_stairs(s, climb));
        std::move(quads.begin(), quads.end(), std::back_inserter(cut));
    }
    cut.insert(cut.end(), holes_below.begin(), holes_below.end());
    cut = union_shapes(std::move(cut));
    std::vector<bool> taken(rooms.size(), false);
    std::vector<FinishPatch> patches;
    for (const RoomInfo &info : plan->rooms) {
        if (info.finish == FloorFinish::Plain) {
            continue;
        }
        std::size_t r = 0;
        while (r < rooms.size() && (taken[r] || !shape_contains(rooms[r], info.at))) {
            ++r;
        }
        if (r == rooms.size()) {
            continue; // its label lies in no room left
        }
        taken[r] = true;
        SurfaceKind kind = finish_kind(info.finish);
        auto patch = std::find_if(patches.begin(), patches.end(),
                                  [&](const FinishPatch &p) { return p.kind == kind; });
        if (patch == patches.end()) {
            patches.push_back({kind, {}});
            patch = patches.end() - 1;
        }
        ShapeList piece = subtract_shapes({rooms[r]}, cut);
        std::move(piece.begin(), piece.end(), std::back_inserter(patch->shapes));
    }
    return patches;
}

} // namespace velbase::geom
