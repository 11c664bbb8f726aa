// The renderer's arithmetic without GL: matrices, the viewport in GL's terms, the scene bounds,
// the shadow map's fit and the light's strength on screen. Tested on their own.
#pragma once

#include <array>
#include <optional>
#include <span>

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
// shadow a texel or two.
Bounds shadow_focus(const Bounds &scene, const Camera &camera);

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
