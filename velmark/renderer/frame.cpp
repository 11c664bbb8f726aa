// Matrices, the GL viewport, scene bounds and the shadow map's fit.
#include "velmark/renderer/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace velmark::renderer {

namespace {

// Works out, without touching GL, what the renderer draws and where. A mesh is cut into runs of
// triangles with a box and a digest each; comparing the runs of two scenes gives the box of what
// changed, which is then stretched along the light, projected to pixels and used to narrow a
// view-projection to those pixels. The clip planes taken from such a matrix decide which runs are
// drawn. Nothing is kept between calls, so equal inputs give equal matrices and boxes, and that is
// what lets the renderer reuse earlier pictures.
Vec3 sub(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
float dot3(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross3(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalised(Vec3 v) {
    float len = std::sqrt(dot3(v, v));
    // Written as a negated test so that a NaN length lands here too, not only a zero one; both
    // become straight down.
    if (!(len > 0))
        return {0, -1, 0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

Vec3 centre_of(const Bounds &b) {
    return {(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2};
}
// Half the box's diagonal, the radius of the sphere through its corners: a box of 6 x 0 x 8 has a
// diagonal of 10 and a radius of 5.
float radius_of(const Bounds &b) {
    Vec3 d = sub(b.max, b.min);
    // a flat or empty scene still gets a box the shadow map can cover
    return std::max(0.5f * std::sqrt(dot3(d, d)), 1.0f);
}

} // namespace

Mat4 multiply(const Mat4 &a, const Mat4 &b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Entry (row r, column c) lives at c * 4 + r, so this is a times b, and a point
            // multiplied by the result goes through b first.
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
    return out;
}

Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = normalised(sub(target, eye));
    Vec3 s = cross3(f, up);
    if (dot3(s, s) < 1e-12f) // looking straight up or down: any side will do
        s = cross3(f, Vec3{0, 0, 1});
    // The cross product's length shrinks with the angle between f and up, so s needs scaling; u
    // does not, as s and f are then perpendicular unit vectors.
    s = normalised(s);
    Vec3 u = cross3(s, f);
    // The view looks down its negative z, hence -f in the third row; the last column moves the eye
    // to the origin.
    return {s[0], u[0], -f[0], 0, s[1],          u[1],          -f[1],        0,
            s[2], u[2], -f[2], 0, -dot3(s, eye), -dot3(u, eye), dot3(f, eye), 1};
}

Mat4 perspective(float vertical_fov, float aspect, float near, float far) {
    float f = 1.0f / std::tan(vertical_fov / 2);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    // Depth runs from -1 at near to 1 at far. With near 1 and far 3 this is -2 and m[14] is -3: z
    // = -3 gives 6 - 3 = 3, divided by w = 3 is 1.
    m[11] = -1;
    m[14] = 2 * far * near / (near - far);
    return m;
}

Mat4 orthographic(float left, float right, float bottom, float top, float near, float far) {
    Mat4 m{};
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    // near and far are distances in front of the eye while z there is negative, so the scale is
    // negative; w stays 1 and depth is linear.
    m[10] = -2 / (far - near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far + near) / (far - near);
    m[15] = 1;
    return m;
}

std::array<float, 3> project(const Mat4 &m, Vec3 p) {
    float v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    // Divides without looking at w, so the point must lie in front of the eye; screen_rect tests
    // that before it calls.
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
}

GlRect gl_viewport(const PixelRect &rect, int framebuffer_width, int framebuffer_height) {
    auto clamp_to = [](double v, int hi) {
        // An infinite or NaN edge has no int value, so it counts as 0; the clamp below comes
        // before the conversion for the same reason.
        if (!std::isfinite(v))
            return 0;
        return int(std::clamp(std::round(v), 0.0, double(hi)));
    };
    int x0 = clamp_to(rect.x, framebuffer_width);
    // The far edge is rounded, not the width, so two rectangles that share an edge meet on the
    // same pixel without gap or overlap.
    int x1 = clamp_to(rect.x + rect.width, framebuffer_width);
    int top = clamp_to(rect.y, framebuffer_height);
    int bottom = clamp_to(rect.y + rect.height, framebuffer_height);
    // In a framebuffer 600 high, y 100 and height 200 give top 100 and bottom 300, so GL's y is
    // 600 - 300 = 300. A negative size becomes 0.
    return {x0, framebuffer_height - std::max(bottom, top), std::max(x1 - x0, 0),
            std::max(bottom - top, 0)};
}

std::optional<Bounds> mesh_bounds(std::span<const RenderMesh> meshes) {
    std::optional<Bounds> out;
    for (const RenderMesh &m : meshes) {
        if (!m.mesh)
            continue;
        for (const velbase::geom::Vec3f &p : m.mesh->positions) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            // The first finite point makes both corners; growing a default box instead would pull
            // the origin into the result.
            if (!out) {
                out = Bounds{p, p};
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                out->min[i] = std::min(out->min[i], p[i]);
                out->max[i] = std::max(out->max[i], p[i]);
            }
        }
    }
    return out;
}

Bounds shadow_focus(const Bounds &scene, const Camera &camera) {
    constexpr float reach_per_metre = 1.5f, min_reach = 40.0f, steps_per_reach = 8;
    Vec3 d = sub(camera.target, camera.eye);
    // A camera 100 m from its target gets a reach of 150 and a step of 18.75; a target at x = 100
    // then snaps to 5 steps, 93.75.
    float reach = std::max(std::sqrt(dot3(d, d)) * reach_per_metre, min_reach);
    if (!std::isfinite(reach) || !std::isfinite(camera.target[0]) ||
        !std::isfinite(camera.target[2]))
        return scene;
    const float step = reach / steps_per_reach;
    Bounds out = scene;
    // Only x and z are cut. The full height stays, so tall casters within the square remain inside
    // the shadow map's box.
    for (int i : {0, 2}) {
        float centre = std::round(camera.target[i] / step) * step;
        out.min[i] = std::max(scene.min[i], centre - reach);
        out.max[i] = std::min(scene.max[i], centre + reach);
        if (out.min[i] > out.max[i]) // the target is off the scene: its nearest edge
            out.min[i] = out.max[i] = std::clamp(centre, scene.min[i], scene.max[i]);
    }
    return out;
}

std::vector<MeshChunk> mesh_chunks(const velbase::geom::MeshPart &part, float extent) {
    std::vector<MeshChunk> out;
    const std::size_t triangles = part.indices.size() / 3;
    // Each triangle is tried against the last run only, so the runs follow one another in index
    // order and leave no gap, which joining neighbours for drawing depends on.
    for (std::size_t k = 0; k < triangles; ++k) {
        Bounds t;
        bool finite = true;
        for (int j = 0; j < 3; ++j) {
            const velbase::geom::Vec3f &p = part.positions[part.indices[3 * k + j]];
            finite = finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            for (int i = 0; i < 3; ++i) {
                t.min[i] = j == 0 ? p[i] : std::min(t.min[i], p[i]);
                t.max[i] = j == 0 ? p[i] : std::max(t.max[i], p[i]);
            }
        }
        const std::uint32_t first = std::uint32_t(3 * k);
        if (!out.empty()) {
            MeshChunk &c = out.back();
            Bounds joined = c.box;
            for (int i = 0; i < 3; ++i) {
                joined.min[i] = std::min(joined.min[i], t.min[i]);
                joined.max[i] = std::max(joined.max[i], t.max[i]);
            }
            // an unbounded run takes every unbounded triangle after it, and nothing else
            bool fits = c.unbounded ? !finite
                                    : finite && joined.max[0] - joined.min[0] <= extent &&
                                          joined.max[2] - joined.min[2] <= extent;
            if (fits) {
                c.count += 3;
                // The box of an unbounded run means nothing and is left alone; `outside` does not
                // read it.
                if (finite)
                    c.box = joined;
                continue;
            }
        }
        // With an extent of 32, a run spanning x 0 to 20 cannot take a triangle reaching 35 and a
        // new run starts. After an oversized triangle the next one starts afresh too, as the
        // joined span can only grow.
        out.push_back({first, 3, t, !finite});
    }
    return out;
}

Frustum frustum_of(const Mat4 &m) {
    auto row = [&](int r) { return std::array<float, 4>{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    // Inside the clip volume -w <= x <= w, and likewise for y and z. So w + x >= 0 and w - x >= 0
    // are the two planes of an axis, read straight from the matrix rows. They are not scaled to
    // unit length.
    const std::array<float, 4> w = row(3);
    Frustum f{};
    for (int axis = 0; axis < 3; ++axis) {
        const std::array<float, 4> a = row(axis);
        for (int i = 0; i < 4; ++i) {
            f[2 * axis][i] = w[i] + a[i];
            f[2 * axis + 1][i] = w[i] - a[i];
        }
    }
    return f;
}

bool outside(const Frustum &frustum, const MeshChunk &chunk) {
    // Without a usable box the run cannot be ruled out, so it is drawn.
    if (chunk.unbounded)
        return false;
    const Bounds &b = chunk.box;
    for (const std::array<float, 4> &p : frustum) {
        // the corner farthest along the plane's normal, and a margin for the rounding of both
        float best = p[3], scale = std::fabs(p[3]);
        for (int i = 0; i < 3; ++i) {
            float v = p[i] >= 0 ? b.max[i] : b.min[i];
            best += p[i] * v;
            scale += std::fabs(p[i]) * std::max(std::fabs(b.min[i]), std::fabs(b.max[i]));
        }
        // The margin is relative, as the planes have no unit length: at a scale of 1000 the best
        // corner must fall below -0.1. A box that passes may still be out of view, which costs
        // time but no pixels.
        if (best < -1e-4f * scale)
            return true;
    }
    return false;
}

Mat4 shadow_view_projection(const Bounds &bounds, Vec3 light_direction) {
    Vec3 dir = normalised(light_direction);
    Vec3 c = centre_of(bounds);
    float r = radius_of(bounds);
    // The eye stands two radii back from the centre, so the sphere spans depths r to 3r, the near
    // and far given below.
    Vec3 eye{c[0] - dir[0] * 2 * r, c[1] - dir[1] * 2 * r, c[2] - dir[2] * 2 * r};
    // For a nearly vertical light the y axis would be almost parallel to the view and give a
    // poorly defined side vector.
    Vec3 up = std::abs(dir[1]) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    return multiply(orthographic(-r, r, -r, r, r, 3 * r), look_at(eye, c, up));
}

float shadow_texel_metres(const Bounds &bounds, int shadow_map_size) {
    // The map spans two radii: a radius of 150 over 1000 texels is 0.3 m each.
    return 2 * radius_of(bounds) / float(std::max(shadow_map_size, 1));
}

Mat4 camera_view_projection(const Camera &camera, float aspect,
                            const std::optional<Bounds> &bounds) {
    Vec3 to_target = sub(camera.target, camera.eye);
    float distance = std::sqrt(dot3(to_target, to_target));
    float far = 2 * distance + 1000;
    if (bounds) {
        Vec3 c = centre_of(*bounds), d = sub(c, camera.eye);
        // Distance to the centre plus the radius is at least the distance to the farthest corner;
        // the 10 is slack.
        far = std::max(far, std::sqrt(dot3(d, d)) + radius_of(*bounds) + 10);
    }
    // near grows with the distance so that depth keeps its precision on big maps
    float near = std::clamp(distance * 0.005f, 0.05f, 5.0f);
    // The camera's own planes count only as a valid pair, positive and in order; otherwise the
    // computed ones stand.
    if (camera.near_plane > 0 && camera.far_plane > camera.near_plane) {
        near = camera.near_plane;
        far = camera.far_plane;
    }
    return multiply(perspective(camera.vertical_fov, std::max(aspect, 1e-3f), near, far),
                    look_at(camera.eye, camera.target, {0, 1, 0}));
}

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Vec3 srgb_to_linear(Vec3 c) {
    return {srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2])};
}

Vec3 sun_radiance(const Lighting &l) {
    // The sun's colour is multiplied as it stands, taken as linear, while the ambient colour is
    // converted from sRGB first.
    float k = l.sun_illuminance * exposure;
    return {l.sun_colour[0] * k, l.sun_colour[1] * k, l.sun_colour[2] * k};
}

Vec3 ambient_radiance(const Lighting &l) {
    Vec3 c = srgb_to_linear(l.ambient_colour);
    float k = l.ambient_brightness * exposure;
    return {c[0] * k, c[1] * k, c[2] * k};
}

// [SECTION] What a new scene changed

Bounds join_bounds(const Bounds &a, const Bounds &b) {
    Bounds out;
    for (int i = 0; i < 3; ++i) {
        out.min[i] = std::min(a.min[i], b.min[i]);
        out.max[i] = std::max(a.max[i], b.max[i]);
    }
    return out;
}

Bounds rounded_out(const Bounds &b, float step) {
    Bounds out = b;
    for (int i = 0; i < 3; ++i) {
        // With a step of 8, -3 goes down to -8 and 17 goes up to 24; an edge already on a step
        // stays.
        out.min[i] = std::floor(b.min[i] / step) * step;
        out.max[i] = std::ceil(b.max[i] / step) * step;
    }
    return out;
}

namespace {

// A multiply-rotate mix fed whole words: a digest, not a checksum against an adversary.
struct Digest {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    // Each word is mixed into the state before the next arrives, so the same words in another
    // order give another digest.
    void add(std::uint32_t v) {
        h = (h ^ v) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    void add(float f) {
        std::uint32_t v;
        // The float's bits are digested, not its value, so 0 and -0 count as different.
        std::memcpy(&v, &f, sizeof v);
        add(v);
    }
};

} // namespace

std::uint64_t chunk_digest(const velbase::geom::MeshPart &part, const MeshChunk &chunk) {
    Digest d;
    d.add(chunk.count);
    const std::size_t end = std::min<std::size_t>(part.indices.size(), chunk.first + chunk.count);
    // Goes by what the indices point at, not by the indices, so a renumbered mesh with the same
    // corners keeps its digest. Attributes the mesh lacks are left out.
    for (std::size_t k = chunk.first; k < end; ++k) {
        const std::uint32_t v = part.indices[k];
        if (v < part.positions.size())
            for (float f : part.positions[v])
                d.add(f);
        if (v < part.normals.size())
            for (float f : part.normals[v])
                d.add(f);
        if (v < part.uvs.size())
            for (float f : part.uvs[v])
                d.add(f);
    }
    return d.h;
}

std::uint64_t drawn_digest(std::uint64_t digest, std::uint32_t material) {
    Digest d;
    // Carries on from the run's digest as the state, so no vertex is read again when only the
    // material changes.
    d.h = digest;
    d.add(material);
    return d.h;
}

MeshRuns mesh_runs(const velbase::geom::MeshPart &part) {
    MeshRuns out;
    out.chunks = mesh_chunks(part, chunk_extent);
    out.digests.reserve(out.chunks.size());
    for (const MeshChunk &c : out.chunks)
        out.digests.push_back(chunk_digest(part, c));
    return out;
}

std::optional<Damage> scene_damage(std::span<const ChunkMark> before,
                                   std::span<const ChunkMark> after) {
    std::unordered_map<std::uint64_t, std::pair<std::int64_t, const ChunkMark *>> count;
    count.reserve(before.size() + after.size());
    for (const ChunkMark &c : before) {
        auto &slot = count[c.digest];
        // Counts up for the old scene and down for the new, so 0 means drawn equally often. A run
        // drawn twice before and once now ends at 1 and counts as changed.
        ++slot.first;
        slot.second = &c;
    }
    for (const ChunkMark &c : after) {
        auto &slot = count[c.digest];
        --slot.first;
        slot.second = &c;
    }
    Damage out;
    for (const auto &[digest, slot] : count) {
        if (slot.first == 0)
            continue;
        if (slot.second->unbounded)
            return std::nullopt;
        // The first box is copied rather than joined to the default one, which would draw the
        // origin into the damage.
        out.box = out.any ? join_bounds(out.box, slot.second->box) : slot.second->box;
        out.any = true;
    }
    return out;
}

Bounds shadow_reach(const Bounds &box, Vec3 sun_direction, float floor, float margin) {
    Bounds out = box;
    const Vec3 d = normalised(sun_direction);
    if (d[1] < 0 && box.max[1] > floor) {
        // The path along the light until the box's top meets the floor: top 10, floor 0 and d[1] =
        // -0.5 give t = 20. Joining the start and the end box also covers everything between them.
        const float t = (box.max[1] - floor) / -d[1];
        Bounds moved = box;
        for (int i = 0; i < 3; ++i) {
            moved.min[i] += t * d[i];
            moved.max[i] += t * d[i];
        }
        out = join_bounds(out, moved);
    }
    for (int i = 0; i < 3; ++i) {
        out.min[i] -= margin;
        out.max[i] += margin;
    }
    return out;
}

std::optional<GlRect> screen_rect(const Bounds &box, const Mat4 &m, int width, int height) {
    float x0 = HUGE_VALF, y0 = HUGE_VALF, x1 = -HUGE_VALF, y1 = -HUGE_VALF;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                     corner & 4 ? box.max[2] : box.min[2]};
        const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
        // One corner at or behind the eye makes the projected box useless; the negated test
        // catches NaN as well.
        if (!(w > 1e-6f))
            return std::nullopt;
        const std::array<float, 3> q = project(m, p);
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]))
            return std::nullopt;
        x0 = std::min(x0, q[0]);
        x1 = std::max(x1, q[0]);
        y0 = std::min(y0, q[1]);
        y1 = std::max(y1, q[1]);
    }
    const auto px = [](float ndc, int size) { return (ndc + 1) / 2 * float(size); };
    // At width 800, x from -0.5 to 0.25 covers pixels 200 to 500, and the extra pixel makes that
    // 199 to 501.
    const int left = std::max(0, int(std::floor(px(x0, width))) - 1),
              right = std::min(width, int(std::ceil(px(x1, width))) + 1),
              bottom = std::max(0, int(std::floor(px(y0, height))) - 1),
              top = std::min(height, int(std::ceil(px(y1, height))) + 1);
    // Off the view is an empty rectangle, not none: empty means nothing to draw, none means the
    // extent is unknown.
    if (right <= left || top <= bottom)
        return GlRect{0, 0, 0, 0};
    return GlRect{left, bottom, right - left, top - bottom};
}

Mat4 clip_to_rect(const Mat4 &view_projection, const GlRect &rect, int width, int height) {
    // the rectangle's x and y in normalised device coordinates, stretched to -1 .. 1
    const float x0 = 2.0f * float(rect.x) / float(width) - 1,
                x1 = 2.0f * float(rect.x + rect.width) / float(width) - 1,
                y0 = 2.0f * float(rect.y) / float(height) - 1,
                y1 = 2.0f * float(rect.y + rect.height) / float(height) - 1;
    // The rectangle must have a width and a height, or this divides by zero.
    const float sx = 2 / (x1 - x0), sy = 2 / (y1 - y0);
    Mat4 s{};
    s[0] = sx;
    s[5] = sy;
    s[10] = 1;
    s[15] = 1;
    // This entry multiplies w, so the shift survives the perspective division. Pixels 200 to 400
    // of 800 are -0.5 to 0: the scale is 4, the shift 1, and the ends land on -1 and 1.
    s[12] = -sx * (x0 + x1) / 2;
    s[13] = -sy * (y0 + y1) / 2;
    return multiply(s, view_projection);
}

} // namespace velmark::renderer
