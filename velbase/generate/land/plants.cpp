// The plant and rock models: each kind is a few cylinders, cones and boxes scaled by the
// item's size; only offsets, palm fronds and logs turn with the item's angle.
#include "velbase/generate/land/plants.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr float kTurn = 6.2831855f;  // 2 pi in 32 bits, as the cylinders use it
constexpr float kLeastRise = 0.001f; // a flatter cone keeps a finite slope in its normal
constexpr unsigned kPalmFronds = 5;

using Parts = std::vector<std::pair<SurfaceKind, MeshPart>>;

// The list holds one entry per surface kind in numeric order, empty ones included, so an entry's
// index equals its kind's value. part_of relies on that.
Parts working_set() {
    Parts parts;
    parts.reserve(surface_kind_count);
    for (std::size_t k = 0; k < surface_kind_count; ++k)
        parts.emplace_back(static_cast<SurfaceKind>(k), MeshPart{});
    return parts;
}

// The kind's value serves as the index, and the stored kind is checked so that a list in another
// order stops here instead of filling the wrong material. The reference stays valid while the
// models are built, as nothing is added to the list after working_set.
MeshPart &part_of(Parts &parts, SurfaceKind kind) {
    auto k = static_cast<std::size_t>(kind);
    if (k >= parts.size() || parts[k].first != kind)
        fatal("every material is listed");
    return parts[k].second;
}

// One item's frame: its plan position, size, turn and ground height, all 32-bit.
struct Frame {
    float x, y, s, g;
    float ca, sa; // cosine and sine of the angle, taken in 64 bits
    float angle;

    // The plan point of an offset given for size 1 and no turn.
    Vec2f at(float ox, float oy) const {
        // The offset is turned first, then scaled and moved. With size 2 and a quarter turn, (1.2,
        // 0.5) becomes (-0.5, 1.2) and lands at (x - 1, y + 2.4).
        return {x + s * (ox * ca - oy * sa), y + s * (ox * sa + oy * ca)};
    }
    float h(float height) const { return g + height * s; }
};

Vec2 plan(Vec2f p) {
    return {p[0], p[1]};
}

// Radius and heights are given for size 1 and scaled here; `at` is already a finished plan point
// from Frame::at and must not be scaled again.
void cylinder(MeshPart &part, const Frame &f, Vec2f at, float radius, float bottom, float top,
              unsigned n) {
    push_cylinder(part, plan(at), radius * f.s, f.h(bottom), f.h(top), n);
}

void cone(MeshPart &part, const Frame &f, Vec2f at, float radius, float base, float apex,
          unsigned n) {
    push_cone(part, at, radius * f.s, f.h(base), f.h(apex), n);
}

// The trunk ends at 2.4, inside the crown that spans 1.9 to 3.3. The crown's cylinder and its two
// cones share radius and side count, so their rims meet.
void round_tree(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    cylinder(part_of(parts, SurfaceKind::Trunk), f, c, 0.2f, 0, 2.4f, 6);
    MeshPart &leaves = part_of(parts, SurfaceKind::Leaves);
    cylinder(leaves, f, c, 1.5f, 1.9f, 3.3f, 8);
    cone(leaves, f, c, 1.5f, 3.3f, 4.5f, 8);
    cone(leaves, f, c, 1.5f, 1.9f, 1.2f, 8); // the crown's underside
}

// Each tier starts below the apex of the one beneath (2.8 under 3.6, 4.4 under 5.2), which leaves
// no gap between them. The trunk ends inside the lowest tier.
void pine(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    cylinder(part_of(parts, SurfaceKind::Trunk), f, c, 0.15f, 0, 1.6f, 6);
    MeshPart &needles = part_of(parts, SurfaceKind::Needles);
    cone(needles, f, c, 1.5f, 1.2f, 3.6f, 8);
    cone(needles, f, c, 1.2f, 2.8f, 5.2f, 8);
    cone(needles, f, c, 0.8f, 4.4f, 6.8f, 8);
}

void birch(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    cylinder(part_of(parts, SurfaceKind::Bark), f, c, 0.12f, 0, 3.6f, 6);
    MeshPart &leaves = part_of(parts, SurfaceKind::Leaves);
    cone(leaves, f, c, 1.0f, 2.4f, 4.8f, 7);
    cone(leaves, f, c, 0.7f, 3.8f, 5.8f, 7);
}

void palm(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    cylinder(part_of(parts, SurfaceKind::Trunk), f, c, 0.15f, 0, 5.0f, 6);
    MeshPart &leaves = part_of(parts, SurfaceKind::Leaves);
    for (unsigned k = 0; k < kPalmFronds; ++k) {
        // The fronds stand 72 degrees apart, starting from the item's own angle.
        float phi = f.angle + static_cast<float>(k) * kTurn / static_cast<float>(kPalmFronds);
        float dx = std::cos(phi), dz = std::sin(phi);
        // Each box is placed one size unit out from the trunk and gets the same direction as its
        // heading, so the fronds radiate. Plan y goes into the third coordinate, because height is
        // the second.
        push_box(leaves, {c[0] + f.s * dx, f.h(4.8f), c[1] + f.s * dz},
                 {1.1f * f.s, 0.03f * f.s, 0.22f * f.s}, {dx, dz});
    }
    // This covers the trunk's top at 5.0: halfway up, the cone's radius is still 0.175 against the
    // trunk's 0.15.
    cone(leaves, f, c, 0.35f, 4.7f, 5.3f, 6);
}

void bush(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    MeshPart &leaves = part_of(parts, SurfaceKind::Leaves);
    cylinder(leaves, f, c, 0.8f, 0.1f, 0.7f, 8);
    cone(leaves, f, c, 0.8f, 0.7f, 1.1f, 8);
    cone(leaves, f, c, 0.8f, 0.1f, 0, 8); // the underside
}

// The heads start at 0.26, just below the leaf tips at 0.28, so they do not float.
void flowers(Parts &parts, const Frame &f) {
    constexpr Vec2f kTufts[] = {{0, 0}, {0.18f, 0.10f}, {-0.12f, 0.16f}};
    for (Vec2f o : kTufts) {
        Vec2f c = f.at(o[0], o[1]);
        cone(part_of(parts, SurfaceKind::Leaves), f, c, 0.1f, 0, 0.28f, 4);
        cylinder(part_of(parts, SurfaceKind::Flowers), f, c, 0.09f, 0.26f, 0.34f, 5);
    }
}

void grass(Parts &parts, const Frame &f) {
    struct Blade {
        Vec2f offset;
        float apex;
    };
    constexpr Blade kBlades[] = {
        {{0, 0}, 0.6f}, {{0.12f, 0.08f}, 0.45f}, {{-0.10f, 0.12f}, 0.5f}, {{0.05f, -0.12f}, 0.4f}};
    MeshPart &leaves = part_of(parts, SurfaceKind::Leaves);
    for (const Blade &b : kBlades)
        cone(leaves, f, f.at(b.offset[0], b.offset[1]), 0.07f, 0, b.apex, 3);
}

void rock(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    MeshPart &stone = part_of(parts, SurfaceKind::Rock);
    cylinder(stone, f, c, 0.7f, 0, 0.7f, 6);
    cone(stone, f, c, 0.7f, 0.7f, 1.1f, 6);
}

void boulders(Parts &parts, const Frame &f) {
    Vec2f c = f.at(0, 0);
    MeshPart &stone = part_of(parts, SurfaceKind::Rock);
    cylinder(stone, f, c, 1.1f, 0, 0.9f, 7);
    cone(stone, f, c, 1.1f, 0.9f, 1.5f, 7);
    Vec2f second = f.at(1.2f, 0.5f); // on the item's own ground height, not its own
    cylinder(stone, f, second, 0.55f, 0, 0.6f, 5);
    cone(stone, f, second, 0.55f, 0.6f, 0.9f, 5);
}

void log(Parts &parts, const Frame &f) {
    MeshPart &trunk = part_of(parts, SurfaceKind::Trunk);
    Vec2f c = f.at(0, 0);
    // The heading is the rotation Frame::at applies, so the stub below keeps its place on the log
    // at every angle.
    push_box(trunk, {c[0], f.h(0.2f), c[1]}, {1.2f * f.s, 0.2f * f.s, 0.2f * f.s}, {f.ca, f.sa});
    cylinder(trunk, f, f.at(0.5f, 0.25f), 0.07f, 0.2f, 0.55f, 4);
}

// There is no default case: a value that is none of these kinds adds no geometry.
void item_mesh(Parts &parts, SceneryKind kind, const Frame &f) {
    switch (kind) {
    case SceneryKind::RoundTree:
        return round_tree(parts, f);
    case SceneryKind::Pine:
        return pine(parts, f);
    case SceneryKind::Birch:
        return birch(parts, f);
    case SceneryKind::Palm:
        return palm(parts, f);
    case SceneryKind::Bush:
        return bush(parts, f);
    case SceneryKind::Flowers:
        return flowers(parts, f);
    case SceneryKind::Grass:
        return grass(parts, f);
    case SceneryKind::Rock:
        return rock(parts, f);
    case SceneryKind::Boulders:
        return boulders(parts, f);
    case SceneryKind::Log:
        return log(parts, f);
    }
}

// The test runs on the narrowed values, so a coordinate that is finite in 64 bits but becomes
// infinite in 32 is refused too.
bool finite(const Frame &f) {
    for (float v : {f.x, f.y, f.s, f.g, f.ca, f.sa, f.angle})
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

void push_cone(MeshPart &part, Vec2f axis, float radius, float base, float apex,
               unsigned segments) {
    if (segments == 0)
        return;
    const bool hanging = apex < base;
    // k is radius over rise, and (1, k) / len is the outward normal of the slope. Radius 1.5 over
    // a rise of 2.4 gives k = 0.625, len about 1.18, and a normal of about 0.85 outward and 0.53
    // up. Equal heights count as standing, so the normal points up.
    const float k = radius / std::max(hanging ? base - apex : apex - base, kLeastRise);
    const float len = std::sqrt(1 + k * k);
    const float up = (hanging ? -k : k) / len;
    const auto fn = static_cast<float>(segments);
    auto rim = [&](unsigned i) {
        float theta = static_cast<float>(i) * kTurn / fn;
        return Vec3f{axis[0] + radius * std::cos(theta), base, axis[1] + radius * std::sin(theta)};
    };
    const Vec3f top{axis[0], apex, axis[1]};
    for (unsigned i = 0; i < segments; ++i) {
        // One normal serves the whole face, taken at its middle angle, which gives flat shading.
        // Its tilt is that of the round cone.
        float m = (static_cast<float>(i) + 0.5f) * kTurn / fn;
        // The last face returns to rim point 0 rather than computing a full turn, whose rounding
        // could leave a hairline gap.
        push_triangle(part, rim(i), top, rim(i + 1 == segments ? 0 : i + 1),
                      {std::cos(m) / len, up, std::sin(m) / len});
    }
}

std::vector<MeshBucket> scenery_meshes(const std::vector<Scenery> &items, const HeightFn &ground) {
    Parts parts = working_set();
    for (const Scenery &item : items) {
        // The ground is asked before the finite test, so `ground` must cope with coordinates that
        // are not finite.
        double g = ground(item.at.x, item.at.y);
        Frame f{static_cast<float>(item.at.x),
                static_cast<float>(item.at.y),
                static_cast<float>(item.size),
                static_cast<float>(g),
                static_cast<float>(std::cos(item.angle)),
                static_cast<float>(std::sin(item.angle)),
                static_cast<float>(item.angle)};
        if (!finite(f))
            continue; // nowhere to stand: no geometry rather than NaN vertices
        item_mesh(parts, item.kind, f);
    }
    return kind_parts_to_buckets(std::move(parts));
}

} // namespace velbase::geom
