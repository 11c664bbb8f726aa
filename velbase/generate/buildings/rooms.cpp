// Rooms from interior walls, their label points, and floor finish patches.
#include "velbase/generate/buildings/rooms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

// The squared distance from p to the segment, in the very steps of `project_onto_segment`, so
// that its square root is the distance that function gives.
inline double squared_distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 >= 1e-24) {
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    }
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The edges of a shape, with the one that was nearest the last point asked about: the next
// point of a scan is most often ruled out by that same edge.
struct Edges {
    std::vector<std::pair<Vec2, Vec2>> list;
    std::size_t hint = 0;

    explicit Edges(const Shape &shape) {
        for (const Contour &c : shape) {
            for (std::size_t i = 0; i < c.size(); ++i) {
                list.emplace_back(c[i], c[(i + 1) % c.size()]);
            }
        }
    }

    // The distance from p to the nearest edge; none as soon as it is surely less than `floor`.
    // The square root of the least square is the least of the square roots.
    std::optional<double> distance_above(Vec2 p, double floor) {
        // a hair under the square of the floor: below it the distance is surely under the floor
        const double cut = floor > 0 ? floor * floor * (1 - 1e-12) : 0;
        double least = std::numeric_limits<double>::infinity();
        std::size_t nearest = hint;
        auto take = [&](std::size_t i) {
            double d = squared_distance_to_segment(p, list[i].first, list[i].second);
            if (d < least) {
                least = d;
                nearest = i;
            }
            return least < cut;
        };
        if (hint < list.size() && take(hint)) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i != hint && take(i)) {
                hint = i;
                return std::nullopt;
            }
        }
        hint = nearest;
        return std::sqrt(least);
    }
};

// The grid point inside the shape farthest from its edges, the first in row order of the
// farthest; the box's centre when none is. Most points are ruled out cheaply: a coarse pass
// finds a distance the answer reaches, and an inside point is no farther from the edges than
// from the sides of the shape's box.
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
    // Rounding in the box test stays far below this.
    const double slack =
        1e-9 + 1e-12 * (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1));
    // The points of the grid, in row order, every `stride`th of every `stride`th row, that may
    // lie farther than `floor` from the edges: `visit` sees them with their box distance. The
    // rows and points nearer a side of the box than `floor` are stepped over whole.
    auto scan = [&](double stride, double floor, auto &&visit) {
        // the first index that can be far enough from the low side, one early for rounding
        const double first =
            floor > 0 ? std::max(0.0, std::floor((floor - slack - half) / step) - stride) : 0;
        const double from = std::floor(first / stride) * stride;
        for (double j = from; y0 + half + j * step < y1; j += stride) {
            const double y = y0 + half + j * step;
            if (y1 - y + slack < floor) {
                break;
            }
            for (double i = from; x0 + half + i * step < x1; i += stride) {
                Vec2 p{x0 + half + i * step, y};
                if (x1 - p.x + slack < floor) {
                    break;
                }
                visit(p,
                      std::min(std::min(p.x - x0, x1 - p.x), std::min(p.y - y0, y1 - p.y)) + slack);
            }
        }
    };
    // Every fourth point of every fourth row: the farthest of them is no farther than the answer.
    Edges edges(shape);
    double reached = -1;
    scan(4, -1, [&](Vec2 p, double box) {
        if (box <= reached) {
            return;
        }
        std::optional<double> d = edges.distance_above(p, reached);
        if (d && *d > reached && shape_contains(shape, p)) {
            reached = *d;
        }
    });
    scan(1, reached, [&](Vec2 p, double box) {
        if (box < reached || box <= best_dist) {
            return;
        }
        std::optional<double> d = edges.distance_above(p, std::max(reached, best_dist));
        if (!d || !(*d > best_dist) || !shape_contains(shape, p)) {
            return;
        }
        best_dist = *d;
        best = p;
    });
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
    // The openings go first, while the floor is still one shape: cut out of the rooms they would
    // take a pass of their own for every room. The walls are cut away in the pass that would
    // otherwise unite them first: they all run counterclockwise, so overlaps still count.
    ShapeList floor = subtract_shapes(std::move(outline), floor_opening_shapes(plan->voids));
    ShapeList pieces = subtract_shapes(std::move(floor), walls);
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
