// Stair layout, guards, holes, fit and copies, and the railing mesh.
#include "velbase/generate/buildings/stairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/copies.h"

namespace velbase::geom {

namespace {

constexpr double kRiserHeight = 0.18; // the highest comfortable rise
// The depth of a step along its flight; a landing is instead as deep as the stair is wide.
constexpr double kTread = 0.28;
constexpr double kLeastWidth = 0.5;
constexpr double kFlightGap = 0.1; // between the two flights of a U stair
// A climb of 180 m would need more; no storey is that tall, and the cap keeps a stray huge
// height from laying out billions of steps.
constexpr std::size_t kMaxRisers = 1000;
constexpr double kHeadRoom = 2.1;        // under the floor above
constexpr double kGuardAboveFloor = 0.9; // a guard through the hole ends this high
constexpr double kSlabThickness = 0.2;   // a guard below the floor above stops under it
constexpr double kFitOverlap = 0.01;     // m2 of overlap that still counts as clear
constexpr double kOpenSide = 0.9;        // |cos| for the sides where flights meet a landing
constexpr double kArrivalSlack = 0.05;
constexpr double kZeroLength = 1e-6;
constexpr double kZeroVector = 1e-9;
// Railing pieces.
constexpr double kBalusterSpacing = 0.12;
// 1.2 km of railing in one segment; longer ones are not drawn baluster by baluster.
constexpr std::size_t kMaxBalusters = 10000;

// Corners 0 and 2 lie on a diagonal, so their midpoint is the centre of the rectangle, whichever
// way round it runs.
Vec2 centre_of(const StairStep &s) {
    return (s.corners[0] + s.corners[2]) * 0.5;
}
bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Half the extent of the record's corners along the unit direction.
double half_extent(const StairStep &s, Vec2 dir) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Vec2 &c : s.corners) {
        double t = dot(c, dir);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return (hi - lo) / 2;
}

// Heights count from the floor the stair stands on. The test is the one `stair_hole_steps` uses,
// so a guard passes the upper floor just where the hole is. For a climb of 3, steps with tops
// above 0.9 get guards up to 3.9, lower ones up to 2.8.
double guard_height(double climb, double top) {
    return climb - top < kHeadRoom ? climb + kGuardAboveFloor : climb - kSlabThickness;
}

Shape quad(const StairStep &s) {
    return {Contour(s.corners.begin(), s.corners.end())};
}

} // namespace

// A climb of 3 gives ceil(16.67) = 17 risers. The result is at least 2, which `lay_out_stairs`
// relies on when it takes n - 1 and n - 2 in unsigned arithmetic.
std::size_t stair_riser_count(double climb) {
    double q = std::ceil(climb / kRiserHeight);
    std::size_t n = 0;
    // Compared as doubles before the cast, since casting a value too large for size_t is
    // undefined.
    if (q >= static_cast<double>(kMaxRisers)) {
        n = kMaxRisers;
    } else if (q > 0) {
        n = static_cast<std::size_t>(q); // NaN and negative counts stay 0
    }
    return std::max<std::size_t>(2, n);
}

std::optional<std::string> stair_climb_problem(double climb) {
    if (!(climb > 0) || !std::isfinite(climb)) {
        return stair_without_climb_text;
    }
    // Exactly kMaxRisers still passes; beyond it the capped count would make each rise higher than
    // kRiserHeight.
    if (std::ceil(climb / kRiserHeight) > static_cast<double>(kMaxRisers)) {
        return stair_too_tall_text;
    }
    return std::nullopt;
}

std::vector<std::string> stairs_left_out(const Building &b) {
    std::vector<std::string> out;
    // The list of floors and the storey count may differ in length, so the shorter one ends the
    // loop.
    for (std::size_t s = 0; s < b.floors.size() && s < b.stories; ++s) {
        std::optional<std::string> problem = stair_climb_problem(storey_climb(b, s));
        if (problem && !b.floors[s].stairs.empty()) {
            out.push_back(fmt::format("building #{}, storey {}: {} stair(s): {}", b.id, s,
                                      b.floors[s].stairs.size(), *problem));
        }
    }
    return out;
}

// Works in a frame of its own: u runs along the first flight, v across it, and `stair.at` is the
// middle of the first step's front edge. n risers need n - 1 steps, because the last rise leads
// onto the floor above. A climb of 3 gives 17 risers of about 0.176 and 16 steps, the top one at
// about 2.82. Input that cannot be laid out gives an empty list, which callers must expect.
std::vector<StairStep> lay_out_stairs(const Stair &stair, double climb) {
    double w = stair.width > kLeastWidth ? stair.width : kLeastWidth; // NaN is laid out 0.5
    if (!(climb > 0) || !std::isfinite(climb) || !finite(stair.at) || !std::isfinite(stair.angle) ||
        !std::isfinite(w)) {
        return {};
    }
    Vec2 d{std::cos(stair.angle), std::sin(stair.angle)};
    double g = stair.mirror ? -1 : 1;
    // The left normal of d, or the right one when mirrored. Mirroring moves the second flight to
    // the other side and also turns the corner order from counterclockwise to clockwise.
    Vec2 p{-g * d.y, g * d.x};
    auto P = [&](double u, double v) { return stair.at + d * u + p * v; };

    std::size_t n = stair_riser_count(climb);
    double r = climb / static_cast<double>(n);
    std::vector<StairStep> steps;
    steps.reserve(n - 1);
    auto flight_step = [&](std::size_t i) {
        double u0 = kTread * static_cast<double>(i), u1 = kTread * static_cast<double>(i + 1);
        steps.push_back({{P(u0, -w / 2), P(u1, -w / 2), P(u1, w / 2), P(u0, w / 2)},
                         static_cast<double>(i + 1) * r,
                         d,
                         false});
    };
    if (stair.shape == StairShape::Straight) {
        for (std::size_t i = 0; i + 2 <= n; ++i) {
            flight_step(i);
        }
    } else {
        // One step is the landing and the other n - 2 are shared between the flights, the odd one
        // going to the second. With n = 17 there are 7 steps, the landing as the eighth, then 8
        // more. With n = 2 only the landing is left.
        std::size_t k = (n - 2) / 2;
        for (std::size_t i = 0; i < k; ++i) {
            flight_step(i);
        }
        double u = kTread * static_cast<double>(k);
        double landing_top = static_cast<double>(k + 1) * r;
        bool turn = stair.shape == StairShape::Turn;
        // A turn has a landing w by w. A U landing reaches across both flights and the gap: with w
        // = 1 it runs from -0.5 to 1.6.
        double far = turn ? w / 2 : 1.5 * w + kFlightGap;
        steps.push_back({{P(u, -w / 2), P(u + w, -w / 2), P(u + w, far), P(u, far)},
                         landing_top,
                         turn ? p : d * -1.0,
                         true});
        for (std::size_t j = 0; j + k + 2 < n; ++j) {
            double top = static_cast<double>(k + 2 + j) * r;
            double jj = static_cast<double>(j);
            if (turn) {
                // The second flight starts at the landing's far side and is as wide as the landing
                // is deep.
                double v0 = w / 2 + kTread * jj, v1 = w / 2 + kTread * (jj + 1);
                steps.push_back({{P(u, v0), P(u + w, v0), P(u + w, v1), P(u, v1)}, top, p, false});
            } else {
                // The flight runs back beside the first one. Its index is taken in doubles because
                // it can fall below zero: with k = 7 and 8 steps, the last has u0 = -0.28, one
                // tread behind the stair's start.
                double u0 = kTread * (static_cast<double>(k) - jj - 1);
                double u1 = kTread * (static_cast<double>(k) - jj);
                double v0 = w / 2 + kFlightGap, v1 = 1.5 * w + kFlightGap;
                steps.push_back(
                    {{P(u0, v0), P(u1, v0), P(u1, v1), P(u0, v1)}, top, d * -1.0, false});
            }
        }
    }
    for (const StairStep &s : steps) {
        if (!std::all_of(s.corners.begin(), s.corners.end(), finite)) {
            return {}; // a width so large that the far corners overflow
        }
    }
    return steps;
}

ShapeList step_quads(const std::vector<StairStep> &steps) {
    ShapeList out;
    out.reserve(steps.size());
    for (const StairStep &s : steps) {
        out.push_back(quad(s));
    }
    return out;
}

// For a climb of 3 with 17 risers the fifth step, at 0.88, still has 2.12 above it, so the hole
// begins at the sixth, at 1.06. The quads are not united here; callers do that to lose the edges
// between steps.
ShapeList stair_hole_steps(const std::vector<StairStep> &steps, double height) {
    ShapeList out;
    for (const StairStep &s : steps) {
        if (height - s.top < kHeadRoom) {
            out.push_back(quad(s));
        }
    }
    return out;
}

ShapeList stair_hole(const Stair &stair, double climb) {
    return union_shapes(stair_hole_steps(lay_out_stairs(stair, climb), climb));
}

// Walks the steps in climbing order, taking each landing alone and each run of steps between
// landings as a flight. The normals point toward the stair, unlike those of `stair_hole_edges`,
// which point away from the hole.
std::vector<StairGuard> stair_railings(const Stair &stair, double climb) {
    std::vector<StairStep> steps = lay_out_stairs(stair, climb);
    Vec2 d0{std::cos(stair.angle), std::sin(stair.angle)};
    std::vector<StairGuard> guards;
    std::size_t i = 0;
    while (i < steps.size()) {
        const StairStep &first = steps[i];
        if (first.landing) {
            Vec2 c = centre_of(first);
            double h = guard_height(climb, first.top);
            for (std::size_t k = 0; k < 4; ++k) {
                Vec2 a = first.corners[k], b = first.corners[(k + 1) % 4];
                Vec2 to_mid = (a + b) * 0.5 - c;
                // The lower bound on the length keeps a side through the centre from dividing by
                // zero.
                Vec2 u = to_mid * (1 / std::max(length(to_mid), kZeroVector));
                // The first test finds the side where the next flight leaves, the second the side
                // where the first flight arrives. On a U landing both are the same side, so three
                // sides get guards; on a turn two do.
                if (dot(u, first.direction) > kOpenSide || dot(u, d0) < -kOpenSide) {
                    continue; // where a flight leaves or arrives
                }
                guards.push_back({a, b, u * -1.0, h, h});
            }
            ++i;
            continue;
        }
        Vec2 dir = first.direction;
        std::size_t end = i;
        // Exact comparison is enough, since the steps of one flight are given the very same
        // direction.
        while (end < steps.size() && !steps[end].landing && steps[end].direction == dir) {
            ++end;
        }
        Vec2 e{-dir.y, dir.x};
        double hw = half_extent(first, e);
        std::size_t f = i;
        while (f < end) {
            double h = guard_height(climb, steps[f].top);
            std::size_t l = f;
            // `guard_height` has just two results for a given climb, so equality is exact. Tops
            // rise along the flight, so it splits at most once, where the hole begins.
            while (l + 1 < end && guard_height(climb, steps[l + 1].top) == h) {
                ++l;
            }
            // The stretch runs from the back edge of its first step to the front edge of its last,
            // so neighbouring stretches meet without a gap.
            Vec2 back = centre_of(steps[f]) - dir * half_extent(steps[f], dir);
            Vec2 front = centre_of(steps[l]) + dir * half_extent(steps[l], dir);
            guards.push_back({back - e * hw, front - e * hw, e, h, h});
            guards.push_back({back + e * hw, front + e * hw, e * -1.0, h, h});
            f = l + 1;
        }
        i = end;
    }
    return guards;
}

std::vector<StairGuard> stair_hole_edges(const Stair &stair, double climb) {
    std::vector<StairStep> steps = lay_out_stairs(stair, climb);
    if (steps.empty()) {
        return {};
    }
    return stair_hole_edges(steps, union_shapes(stair_hole_steps(steps, climb)));
}

// `hole` must come from these same steps: the last of them tells which edge of the hole is left
// open, the one where the stair reaches the upper floor.
std::vector<StairGuard> stair_hole_edges(const std::vector<StairStep> &steps,
                                         const ShapeList &hole) {
    if (steps.empty()) {
        return {};
    }
    const StairStep &last = steps.back();
    Vec2 c = centre_of(last), e = last.direction;
    double front = -std::numeric_limits<double>::infinity();
    for (const Vec2 &k : last.corners) {
        front = std::max(front, dot(k - c, e));
    }
    // Both ends of an edge must lie near the line of the last step's front. The side edges touch
    // that line with one end only and keep their guards.
    auto on_arrival = [&](Vec2 q) { return std::abs(dot(q - c, e) - front) < kArrivalSlack; };
    std::vector<StairGuard> guards;
    for (const Shape &shape : hole) {
        for (const Contour &ring : shape) {
            for (std::size_t j = 0; j < ring.size(); ++j) {
                Vec2 a = ring[j], b = ring[(j + 1) % ring.size()];
                Vec2 ab = b - a;
                double len = length(ab);
                if (len < kZeroLength || (on_arrival(a) && on_arrival(b))) {
                    continue;
                }
                // The side is found by probing 0.05 off the edge's middle instead of trusting the
                // ring's direction, which mirrored stairs may reverse.
                Vec2 n{-ab.y / len, ab.x / len};
                if (shapes_contain(hole, (a + b) * 0.5 + n * 0.05)) {
                    n = n * -1.0; // away from the hole
                }
                // Here the height counts from the upper floor, not from the one the stair stands
                // on.
                guards.push_back({a, b, n, kGuardAboveFloor, kGuardAboveFloor});
            }
        }
    }
    return guards;
}

// `skip` is the index of a stair in the storey's plan to leave out of the comparison, so that a
// stair already there does not collide with itself.
bool stairs_fit(const Building &b, std::size_t storey, const Stair &stair,
                std::optional<std::size_t> skip) {
    // The second test catches the largest size_t, where storey + 1 wraps to 0 and would pass the
    // first.
    if (!(storey + 1 < b.stories) || storey + 1 == 0) {
        return false; // nothing to climb to
    }
    ShapeList outline = storey_outline(b, storey);
    if (outline.empty()) {
        return false;
    }
    double climb = storey_climb(b, storey);
    std::vector<StairStep> steps = lay_out_stairs(stair, climb);
    if (steps.empty()) {
        return false; // a stair that cannot be laid out stands nowhere
    }
    for (const StairStep &s : steps) {
        for (const Vec2 &c : s.corners) {
            if (!shapes_contain(outline, c)) {
                return false;
            }
        }
    }
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return true;
    }
    ShapeList quads = step_quads(steps);
    ShapeList openings;
    for (const Ring &v : plan->voids) {
        // Each void becomes a shape of its own, so none is taken for a hole in another.
        openings.push_back({v});
    }
    if (intersection_area(quads, openings) > kFitOverlap) {
        return false;
    }
    for (std::size_t i = 0; i < plan->stairs.size(); ++i) {
        if (skip && *skip == i) {
            continue;
        }
        ShapeList other = step_quads(lay_out_stairs(plan->stairs[i], climb));
        // Written as a negation so that an area that is NaN counts as a collision.
        if (!(intersection_area(quads, other) < kFitOverlap)) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<std::size_t, std::size_t>>
matching_stairs(const Building &b, std::size_t storey, const Stair &stair) {
    return matching_copies(b, storey, stair, &FloorPlan::stairs);
}

std::vector<std::size_t> spread_stairs(Building &b, std::size_t storey, const Stair &stair,
                                       std::size_t floors_above, std::size_t floors_below) {
    // stairs climb to the storey above, so the highest one stands on the second-highest storey
    std::size_t top = b.stories < 2 ? 0 : b.stories - 2;
    return spread_copies(b, storey, stair, &FloorPlan::stairs, floors_above, floors_below, top,
                         [](const Building &bb, std::size_t j, const Stair &s) {
                             // Nothing is skipped, so the stair is checked against each one
                             // already on that storey.
                             return stairs_fit(bb, j, s, std::nullopt);
                         });
}

void remove_stair_copies(Building &b, std::size_t storey, const Stair &stair) {
    remove_copies(b, storey, stair, &FloorPlan::stairs);
}

// Heights are above `floor`, and plan y becomes the mesh's z. The sizes passed to `push_box` are
// half extents: the top rail spans 0.94 to 1.00, the bottom rail 0.10 to 0.14, posts 0 to 1 and
// balusters 0.06 to 0.94, ending under the top rail.
MeshPart railing_mesh(const std::vector<RailingLine> &segments, double floor) {
    MeshPart part;
    auto f = [](double v) { return static_cast<float>(v); };
    auto centre = [&](Vec2 p, double h) { return Vec3f{f(p.x), f(floor + h), f(p.y)}; };
    for (const auto &[a, b] : segments) {
        Vec2 ab = b - a;
        double len = length(ab);
        // The negated comparison also drops a NaN length, before it can reach the division and the
        // cast below.
        if (!(len >= kZeroLength) || !std::isfinite(len)) {
            continue;
        }
        Vec2 t = ab * (1 / len);
        Vec2f dir{f(t.x), f(t.y)};
        Vec2 mid = (a + b) * 0.5;
        push_box(part, centre(mid, 0.97), {f(len / 2), 0.03f, 0.03f}, dir);
        push_box(part, centre(mid, 0.12), {f(len / 2), 0.02f, 0.02f}, dir);
        push_box(part, centre(a, 0.5), {0.035f, 0.5f, 0.035f}, dir);
        // Rounding up keeps the spacing at or under 0.12 until the cap: a length of 1 gives 9
        // balusters about 0.111 apart.
        double q = std::ceil(len / kBalusterSpacing);
        std::size_t m =
            q >= static_cast<double>(kMaxBalusters) ? kMaxBalusters : static_cast<std::size_t>(q);
        m = std::max<std::size_t>(1, m);
        double step = len / static_cast<double>(m);
        for (std::size_t i = 0; i < m; ++i) {
            // Balusters stand in the middle of their steps, which leaves half a step to the post
            // at either end.
            Vec2 at = a + t * ((static_cast<double>(i) + 0.5) * step);
            push_box(part, centre(at, 0.5), {0.012f, 0.44f, 0.012f}, dir);
        }
    }
    // The first loop sets a post at each segment's start, this one at its end. A segment too short
    // for rails still gets this post, as only finite ends are asked for.
    for (const auto &[a, b] : segments) {
        if (finite(a) && finite(b)) {
            push_box(part, centre(b, 0.5), {0.035f, 0.5f, 0.035f}, {1, 0});
        }
    }
    return part;
}

} // namespace velbase::geom
