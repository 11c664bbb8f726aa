// Floor openings: cutting, the shared floors above, picking, removal and their railings.
#include "velbase/generate/buildings/voids.h"

#include <algorithm>
#include <cmath>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"

namespace velbase::geom {

namespace {

constexpr const char *kNoSuchFloor = "There is no such floor";
constexpr const char *kTooSmall = "That area is too small";
constexpr const char *kNotOnFloor = "An opening has to be on the floor";

// Applies to the drawn area and again to each piece left after trimming to the floor.
constexpr double kLeastOpening = 0.3;  // m2
constexpr double kInsideInset = 0.05;  // a drawn area this close to the outline is not inside
// Slack for comparing an area with its clipped copy, whose corners may move slightly in the
// clipping.
constexpr double kSameArea = 0.01;     // m2
constexpr double kShortEdge = 0.05;    // void edges shorter than this get no railing
constexpr double kAlongOutline = 0.06; // a void edge this close to an outline edge is a wall
constexpr double kRailingInset = 0.04; // railings stand this far onto the floor

// The drawn area counterclockwise, or none when it is too small to be an opening.
std::optional<Contour> drawn_area(const std::vector<Vec2> &points) {
    // Fewer than three points enclose nothing.
    if (points.size() < 3) {
        return std::nullopt;
    }
    Contour c = points;
    double area = signed_area(c);
    if (!(std::abs(area) >= kLeastOpening)) {
        return std::nullopt; // NaN too
    }
    if (area < 0) {
        std::reverse(c.begin(), c.end());
    }
    return c;
}

} // namespace

// Every refusal comes before the voids are written, so a refused cut leaves the openings of the
// storey as they were. The plans are filled in first because the storey number is checked against
// them.
std::optional<std::string> cut_floor_opening(Building &b, std::size_t storey,
                                             const std::vector<Vec2> &points) {
    ensure_floor_plans(b);
    if (storey >= b.floors.size()) {
        return kNoSuchFloor;
    }
    std::optional<Contour> drawn = drawn_area(points);
    if (!drawn) {
        return kTooSmall;
    }
    // Trimming can split the area, for instance across a notch in the outline, and each piece has
    // to reach 0.3 on its own. A 1 by 1 square with only a 0.2 strip on the floor leaves 0.2 and
    // is refused.
    ShapeList pieces = shapes_with_area_at_least(
        intersect_shapes({{std::move(*drawn)}}, storey_outline(b, storey)), kLeastOpening);
    if (pieces.empty()) {
        return kNotOnFloor;
    }
    FloorPlan &plan = b.floors[storey];
    // The stored openings join the union with the new pieces, so overlapping ones merge into a
    // single void and the result replaces the whole list. Indices from void_at do not survive a
    // cut.
    ShapeList all = floor_opening_shapes(plan.voids);
    std::move(pieces.begin(), pieces.end(), std::back_inserter(all));
    std::vector<Ring> voids;
    for (Shape &shape : union_shapes(std::move(all))) {
        if (shape.empty()) {
            continue;
        }
        Contour outer = std::move(shape.front()); // enclosed floor goes with the opening
        // Voids are stored counterclockwise because void_railing_lines finds the floor side of an
        // edge from the winding.
        if (signed_area(outer) < 0) {
            std::reverse(outer.begin(), outer.end());
        }
        voids.push_back(std::move(outer));
    }
    plan.voids = std::move(voids);
    return std::nullopt;
}

Result<std::size_t> cut_floor_opening_shared(Building &b, std::size_t storey,
                                             const std::vector<Vec2> &points) {
    ensure_floor_plans(b);
    if (storey >= b.floors.size()) {
        return failure(kNoSuchFloor);
    }
    std::vector<std::size_t> above =
        floors_sharing_opening_shape(b, storey_outline(b, storey), storey + 1);
    // Storey s is cut first and its refusal ends the call, so the floors above are touched only
    // once the cut has succeeded here.
    if (auto refused = cut_floor_opening(b, storey, points)) {
        return failure(std::move(*refused));
    }
    for (std::size_t k : above) {
        cut_floor_opening(b, k, points); // each floor takes what lies on it
    }
    // Counts storey s and the listed floors: with two floors above sharing the shape the result is
    // 3.
    return 1 + above.size();
}

void remove_void(Building &b, std::size_t storey, std::size_t index) {
    if (storey >= b.floors.size() || index >= b.floors[storey].voids.size()) {
        return;
    }
    // A copy, since the loop below erases the original while still comparing other floors with it.
    // Copies match only when their points are equal in the same order.
    Ring v = b.floors[storey].voids[index];
    auto holds = [&](std::size_t s) {
        const std::vector<Ring> &voids = b.floors[s].voids;
        return std::find(voids.begin(), voids.end(), v);
    };
    // Walks down to the lowest floor of the run, then erases upwards until a floor lacks the void.
    // With copies on 1, 2, 3 and 5, removing the one on 2 clears 1 to 3 and leaves 5.
    std::size_t lowest = storey;
    while (lowest > 0 && holds(lowest - 1) != b.floors[lowest - 1].voids.end()) {
        --lowest;
    }
    for (std::size_t s = lowest; s < b.floors.size(); ++s) {
        auto it = holds(s);
        if (it == b.floors[s].voids.end()) {
            break;
        }
        b.floors[s].voids.erase(it);
    }
}

// The index counts in the stored list, the one remove_void takes. Where voids overlap the earliest
// wins.
std::optional<std::size_t> void_at(const Building &b, std::size_t storey, Vec2 p) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < plan->voids.size(); ++i) {
        if (inside_even_odd(plan->voids[i], p)) {
            return i;
        }
    }
    return std::nullopt;
}

bool area_inside_floor(const Building &b, std::size_t storey, const std::vector<Vec2> &points) {
    std::optional<Contour> drawn = drawn_area(points);
    if (!drawn) {
        return false;
    }
    // Read before the contour is moved away in the return, and positive because drawn_area turns
    // it counterclockwise.
    double area = signed_area(*drawn);
    ShapeList floor = inset_outline(storey_outline(b, storey), kInsideInset);
    // The area is inside when clipping costs it less than 0.01. A rectangle with a 2 m side on the
    // outline loses 2 times 0.05, so 0.1, and fails.
    return std::abs(intersection_area({{std::move(*drawn)}}, floor) - area) < kSameArea;
}

std::vector<Ring> floor_openings_on_storey(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan || plan->voids.empty()) {
        return {};
    }
    ShapeList outline = storey_outline(b, storey);
    std::vector<Ring> kept;
    for (const Ring &v : plan->voids) {
        ShapeList one{Shape{v}};
        double area = net_area(one);
        ShapeList on_floor = intersect_shapes(one, outline);
        if (std::abs(net_area(on_floor) - area) < kSameArea) {
            // Storing the clipped version instead could change the points slightly, and
            // remove_void would no longer recognise the copies.
            kept.push_back(v); // wholly on the floor: stored copies on other floors stay equal
            continue;
        }
        // A piece keeps only its outer ring, turned counterclockwise like the voids from a cut.
        // One void may become several or none, so positions here need not match the stored list.
        for (Shape &piece : shapes_with_area_at_least(std::move(on_floor), kLeastOpening)) {
            Contour outer = std::move(piece.front());
            if (signed_area(outer) < 0) {
                std::reverse(outer.begin(), outer.end());
            }
            kept.push_back(std::move(outer));
        }
    }
    return kept;
}

void clip_floor_openings(Building &b, std::size_t storey) {
    if (storey < b.floors.size()) {
        b.floors[storey].voids = floor_openings_on_storey(b, storey);
    }
}

std::vector<RailingLine> void_railing_lines(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return {};
    }
    // a map stored before openings were clipped to their floor may hold some outside it
    std::vector<Ring> voids = floor_openings_on_storey(b, storey);
    std::vector<RailingLine> walls;
    for (const Shape &shape : storey_outline(b, storey)) {
        for (const Contour &c : shape) {
            // The modulo joins the last corner to the first, and the rings of holes in the outline
            // count as walls as well.
            for (std::size_t i = 0; i < c.size(); ++i) {
                walls.emplace_back(c[i], c[(i + 1) % c.size()]);
            }
        }
    }
    auto along_wall = [&](Vec2 d, Vec2 e) {
        Vec2 mid = (d + e) * 0.5;
        // All three points have to be near the same outline edge. A void edge that runs across the
        // floor from one wall to the opposite one has its ends near different edges and keeps its
        // railing.
        return std::any_of(walls.begin(), walls.end(), [&](const RailingLine &w) {
            return project_onto_segment(mid, w.first, w.second).dist < kAlongOutline &&
                   project_onto_segment(d, w.first, w.second).dist < kAlongOutline &&
                   project_onto_segment(e, w.first, w.second).dist < kAlongOutline;
        });
    };
    std::vector<RailingLine> lines;
    for (const Ring &v : voids) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            Vec2 d = v[i], e = v[(i + 1) % v.size()];
            Vec2 de = e - d;
            double len = std::hypot(de.x, de.y);
            // Also turns away a NaN length and keeps the division by len below off zero.
            if (!(len >= kShortEdge) || along_wall(d, e)) {
                continue;
            }
            // The right-hand side of a counterclockwise edge is outside the void. An edge running
            // along +x has the opening at larger y, so its railing moves to y - 0.04, onto the
            // floor.
            Vec2 out = Vec2{de.y, -de.x} * (kRailingInset / len);
            lines.emplace_back(d + out, e + out);
        }
    }
    return lines;
}

} // namespace velbase::geom
