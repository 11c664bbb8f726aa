// Slabs, openings, railings, guards, finishes, columns, furniture, stairs and interior walls
// of one storey.
#include "velbase/generate/buildings/storeymesh.h"

#include <algorithm>
#include <cmath>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/furniture.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/generate/buildings/voids.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// The slab hangs below the floor height: a storey whose floor is at 3.0 gets concrete from 2.8 to
// 3.0, and what stands on the storey starts at 3.0.
constexpr double kSlabThickness = 0.2;
// The slab keeps this far inside a storey's own outline, clear of the walls.
constexpr double kSlabInset = 0.02;
constexpr double kGuardThickness = 0.1;
// Lifts a finish just off the slab, since two faces at the same height would flicker against each
// other.
constexpr double kFinishAbove = 0.006;
// Columns stop short of the slab above.
constexpr double kColumnGap = 0.02;
// Steps over a stair hole are treads this thick.
constexpr double kTread = 0.2;

// What push_box and push_wall_slab add.
constexpr std::size_t kBoxTriangles = 12;
constexpr std::size_t kSlabTriangles = 10;

// Room for that many more triangles, three corners each, so that a part does not grow
// step by step.
void reserve_triangles(MeshPart &part, std::size_t triangles) {
    // Counts three corners per triangle with none shared: an empty part asked for one box of 12
    // triangles reserves 36 corners and 36 indices. Only capacity changes, so a wrong count costs
    // a reallocation and nothing else.
    std::size_t corners = part.positions.size() + 3 * triangles;
    part.positions.reserve(corners);
    part.normals.reserve(corners);
    part.uvs.reserve(corners);
    part.indices.reserve(part.indices.size() + 3 * triangles);
}

// Both tops are heights above the floor while the base stays on it, so a guard beside a flight
// gets a sloping top. With the floor at 3.0 and tops of 0.9 and 1.8 the slab rises to 3.9 and 4.8.
void push_guard(MeshPart &part, const StairGuard &g, double floor) {
    MeshPart slab;
    push_wall_slab(slab, g.a, g.b, g.normal, kGuardThickness, static_cast<float>(floor),
                   static_cast<float>(floor + g.top_a), static_cast<float>(floor + g.top_b));
    append_sound(part, std::move(slab));
}

} // namespace

bool storey_needs_rooms(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    return plan && std::any_of(plan->rooms.begin(), plan->rooms.end(), [](const RoomInfo &r) {
               return r.finish != FloorFinish::Plain || !is_default_wall_look(r.walls);
           });
}

void build_storey_contents(BucketList &buckets, const StoreySlots &slots, const Building &b,
                           std::size_t s, double top, bool own_outline, const ShapeList &rooms,
                           const std::vector<InteriorWallGroup> &inner_walls) {
    double y = storey_floor(b, s), h = storey_climb(b, s);
    const FloorPlan *plan = floor_plan(b, s);
    const FloorPlan *below = s >= 1 ? floor_plan(b, s - 1) : nullptr;
    double h_below = s >= 1 ? storey_climb(b, s - 1) : 0;
    // A lookup may append a bucket, so use the reference at once and don't keep it across another
    // lookup. The slots are passed as indices, which stay right when the list grows.
    auto bucket = [&](SurfaceKind kind, std::optional<MaterialId> material) -> MeshPart & {
        return buckets[building_bucket(buckets, kind, material, top)].mesh;
    };

    ShapeList slab = storey_outline(b, s);
    if (own_outline) {
        slab = inset_outline(std::move(slab), kSlabInset);
    }
    if (plan && !plan->voids.empty()) {
        // The stored voids go in untrimmed because a part outside the outline takes nothing from
        // the slab. The railings do need trimming, and void_railing_lines sees to that itself.
        slab = subtract_shapes(std::move(slab), floor_opening_shapes(plan->voids));
        std::vector<RailingLine> lines = void_railing_lines(b, s);
        if (!lines.empty()) {
            append_sound(bucket(SurfaceKind::Rail, std::nullopt), railing_mesh(lines, y));
        }
    }
    // each stair below: its steps and the hole they cut, for the slab, guards and finishes
    std::vector<std::pair<std::vector<StairStep>, ShapeList>> below_stairs;
    // Holes in this storey's own floor. They cut the slab, go to the floor finishes and later
    // decide which steps of this storey's stairs become thin treads.
    ShapeList holes;
    if (below) {
        for (const Stair &stair : below->stairs) {
            // These stairs stand on the storey below, so they are laid out with its climb and not
            // with h. The steps are kept because the guards round the hole need them again.
            std::vector<StairStep> steps = lay_out_stairs(stair, h_below);
            ShapeList hole = union_shapes(stair_hole_steps(steps, h_below));
            holes.insert(holes.end(), hole.begin(), hole.end());
            below_stairs.emplace_back(std::move(steps), std::move(hole));
        }
        if (!holes.empty()) {
            slab = subtract_shapes(std::move(slab), holes);
        }
    }
    append_sound(buckets[slots.concrete].mesh, prism_mesh(slab, y - kSlabThickness, y));
    for (const auto &[steps, hole] : below_stairs) {
        // The stair belongs to the storey below, but the guards round its hole stand on this
        // floor, hence y.
        for (const StairGuard &g : stair_hole_edges(steps, hole)) {
            push_guard(buckets[slots.concrete].mesh, g, y);
        }
    }
    for (const FinishPatch &patch : room_floor_finishes(b, s, rooms, holes)) {
        append_sound(bucket(patch.kind, std::nullopt), flat_caps(patch.shapes, y + kFinishAbove));
    }
    if (plan) {
        for (const Column &c : plan->columns) {
            append_sound(bucket(SurfaceKind::Concrete, c.material),
                         prism_mesh(column_shape(c), y, y + h - kColumnGap));
        }
        for (const Furniture &item : plan->furniture) {
            std::vector<PlacedBox> boxes = place_furniture(item, y);
            // boxes of one kind in a row share one lookup
            for (std::size_t i = 0, j = 0; i < boxes.size(); i = j) {
                // j starts at i and box i matches itself, so a run holds at least one box and the
                // outer loop moves on. Kinds A, A, B, A give the runs 0 to 2, 2 to 3 and 3 to 4.
                while (j < boxes.size() && boxes[j].kind == boxes[i].kind) {
                    ++j;
                }
                MeshPart run;
                reserve_triangles(run, kBoxTriangles * (j - i));
                for (std::size_t k = i; k < j; ++k) {
                    push_box(run, boxes[k].centre, boxes[k].half_sizes, boxes[k].direction);
                }
                append_sound(bucket(boxes[i].kind, std::nullopt), std::move(run));
            }
        }
        for (const Stair &stair : plan->stairs) {
            MeshPart blocks;
            std::vector<StairStep> steps = lay_out_stairs(stair, h);
            std::vector<StairGuard> railings = stair_railings(stair, h);
            reserve_triangles(blocks,
                              kBoxTriangles * steps.size() + kSlabTriangles * railings.size());
            for (const StairStep &step : steps) {
                const auto &k = step.corners;
                // The middle of one diagonal is the centre, and the two edges from corner 0 give
                // the box its sizes; this relies on the corners going round a rectangle.
                Vec2 centre = (k[0] + k[2]) * 0.5;
                Vec2 along = k[1] - k[0], across = k[3] - k[0];
                double la = std::hypot(along.x, along.y), lc = std::hypot(across.x, across.y);
                double bottom = y, top_y = y + step.top;
                // A step is normally solid down to the floor. Over a hole that would fill the head
                // room of the stair below, so it becomes a tread: a top of 1.2 above the floor
                // starts at 1.0, while a top of 0.17 still starts at the floor.
                if (shapes_contain(holes, centre)) {
                    bottom = std::max(top_y - kTread, y);
                }
                Vec2 dir = along * (1 / std::max(la, 1e-9));
                push_box(blocks, at3(centre, (bottom + top_y) / 2),
                         {static_cast<float>(la / 2), static_cast<float>((top_y - bottom) / 2),
                          static_cast<float>(lc / 2)},
                         {static_cast<float>(dir.x), static_cast<float>(dir.y)});
            }
            for (const StairGuard &g : railings) {
                push_guard(blocks, g, y);
            }
            append_sound(buckets[slots.concrete].mesh, std::move(blocks));
        }
    }
    // Group heights count from the floor. These walls come from the caller and do not read the
    // plan, so they are appended before the return for a missing plan.
    for (const InteriorWallGroup &g : inner_walls) {
        if (!g.shapes.empty()) {
            append_sound(bucket(g.kind, g.material), prism_mesh(g.shapes, y + g.bottom, y + g.top));
        }
    }
    if (!plan) {
        return;
    }
    for (const InteriorWall &wall : plan->walls) {
        Vec2 d = wall.b - wall.a;
        double l = std::hypot(d.x, d.y);
        // Written as a negation so that a NaN length is skipped too. The limit is the one
        // build_interior_walls uses, so a wall it leaves out gets no panels.
        if (!(l >= 1e-6) || !std::isfinite(l)) {
            continue;
        }
        Vec2 u = d * (1 / l);
        Vec3f n{static_cast<float>(u.y), 0, static_cast<float>(-u.x)};
        // The same length and height as in build_interior_walls give the same spans, so each panel
        // fills exactly the gap left in the wall.
        std::vector<OpeningSpan> spans = interior_openings_on_piece(wall.openings, l, h);
        sort_spans(spans);
        for (const OpeningSpan &span : spans) {
            if (span.kind == OpeningKind::Gap) {
                continue;
            }
            MeshPart &part =
                buckets[span.kind == OpeningKind::Door ? slots.door : slots.window].mesh;
            Vec2 p0 = wall.a + u * span.start, p1 = wall.a + u * span.end;
            // The panel is a flat sheet on the wall's centre line, pushed once per direction so
            // that it has a face towards both rooms.
            for (Vec3f face : {n, Vec3f{-n[0], 0, -n[2]}}) {
                push_face_quad(part, at3(p0, y + span.bottom), at3(p1, y + span.bottom),
                               at3(p1, y + span.top), at3(p0, y + span.top), face);
            }
        }
    }
}

} // namespace velbase::geom
