// The renderer's arithmetic without GL: matrices, the viewport in GL's terms, the scene bounds,
// the shadow map's fit and the light's strength on screen. Tested on their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velmark/renderer/scene_data.h"

namespace velmark::renderer {

// Column-major, as GL reads it.
using Mat4 = std::array<float, 16>;

Mat4 multiply(const Mat4 &a, const Mat4 &b);
Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up);
Mat4 perspective(float vertical_fov, float aspect, float near, float far);
Mat4 orthographic(float left, float right, float bottom, float top, float near, float far);
// The point's place in clip space divided by w: x and y in -1..1 inside the view.
std::array<float, 3> project(const Mat4 &m, Vec3 p);

// A rectangle in GL's window coordinates: y from the bottom, whole pixels.
struct GlRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GlRect &) const = default;
};

// The one place where y from the top becomes y from the bottom; the rectangle is cut to the
// framebuffer and rounded to whole pixels.
GlRect gl_viewport(const PixelRect &rect, int framebuffer_width, int framebuffer_height);

struct Bounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
};

// The box around every finite position of the meshes; none without one.
std::optional<Bounds> mesh_bounds(std::span<const RenderMesh> meshes);

// The part of the scene the shadow map covers: the scene's box cut, across the plan, to a square
// around the camera's target that reaches well past what the camera sees sharply. The ground
// around a map runs far beyond it, and spreading the map over all of that would leave a house's
// shadow a texel or two. The square's centre moves in steps of an eighth of its reach, so that a
// walking or panning camera keeps the same map for a while instead of redrawing it every frame.
Bounds shadow_focus(const Bounds &scene, const Camera &camera);

// A run of a mesh's triangles, consecutive in index order, with the box of their corners;
// `first` and `count` count indices. An unbounded run has a corner that is not finite.
struct MeshChunk {
    std::uint32_t first = 0, count = 0;
    Bounds box;
    bool unbounded = false;
};

// Metres across the plan that one run of triangles may span.
inline constexpr float chunk_extent = 32;

// The mesh's triangles cut, in their order, into runs whose box spans at most `extent` across
// the plan (a larger triangle makes a run of its own); indices left over are not drawn.
std::vector<MeshChunk> mesh_chunks(const velbase::geom::MeshPart &part, float extent);

// The six clip planes of a view-projection, a x + b y + c z + d >= 0 inside.
using Frustum = std::array<std::array<float, 4>, 6>;
Frustum frustum_of(const Mat4 &view_projection);
// True when the box lies wholly outside one of the planes: nothing of it can show.
bool outside(const Frustum &frustum, const MeshChunk &chunk);

// The sun's view and projection: an orthographic box around the bounds' sphere, looking along
// the light.
Mat4 shadow_view_projection(const Bounds &bounds, Vec3 light_direction);
// Metres of the scene one shadow-map texel covers.
float shadow_texel_metres(const Bounds &bounds, int shadow_map_size);

// The camera's view and projection for a viewport of that aspect; the far plane reaches past the
// scene's farthest corner, unless the camera fixes its clip planes.
Mat4 camera_view_projection(const Camera &camera, float aspect,
                            const std::optional<Bounds> &bounds);

// The exposure that turns the lights' photometric values into screen brightness: that of a
// camera set to EV100 9.7, a bright overcast day, so that the sun's 6500 lux lights a grey road
// to mid-grey and the ambient term alone leaves shadows readable.
inline constexpr float exposure = 1.0f / (1.2f * 831.7464f); // 1 / (1.2 * 2^9.7)

// sRGB to linear, per channel.
float srgb_to_linear(float c);
Vec3 srgb_to_linear(Vec3 c);

// The sun's and the ambient light's linear radiance factors as the shader takes them.
Vec3 sun_radiance(const Lighting &l);
Vec3 ambient_radiance(const Lighting &l);

} // namespace velmark::renderer
