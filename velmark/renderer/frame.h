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
    bool operator==(const Bounds &) const = default;
};
Bounds join_bounds(const Bounds &a, const Bounds &b);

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

// [SECTION] What a new scene changed

// The scene's bounds as the views take them: rounded out to whole steps of this many metres,
// so that an edit within them keeps the view's and the sun's projections, and the picture from
// before holds wherever the edit did not reach.
inline constexpr float bounds_step = 8;
Bounds rounded_out(const Bounds &b, float step = bounds_step);

// Names what a run of triangles draws: its corners' positions, normals and texture coordinates
// in order.
std::uint64_t chunk_digest(const velbase::geom::MeshPart &part, const MeshChunk &chunk);
// The same drawn with a material.
std::uint64_t drawn_digest(std::uint64_t digest, std::uint32_t material);

// A mesh's runs of `chunk_extent` and their digests, made off the frame with its upload.
struct MeshRuns {
    std::vector<MeshChunk> chunks;
    std::vector<std::uint64_t> digests;
};
MeshRuns mesh_runs(const velbase::geom::MeshPart &part);

// A run as the damage test sees it.
struct ChunkMark {
    std::uint64_t digest = 0;
    Bounds box;
    bool unbounded = false;
};
// The box around the runs that one scene draws and the other does not (each run counted as
// often as it is drawn); an empty box when both draw the same; none when a run without bounds
// changed, so that nothing less than everything can be redrawn.
struct Damage {
    bool any = false;
    Bounds box;
};
std::optional<Damage> scene_damage(std::span<const ChunkMark> before,
                                   std::span<const ChunkMark> after);

// The box grown along the light (travelling along `sun_direction`) down to height `floor`,
// and by `margin` all round: every point whose shadow lookup can read what the box casts.
Bounds shadow_reach(const Bounds &box, Vec3 sun_direction, float floor, float margin);

// The pixels of a `width` x `height` view that the box can cover, grown by a pixel for the
// rounding; none when a corner lies behind the eye, where the projection does not hold.
std::optional<GlRect> screen_rect(const Bounds &box, const Mat4 &view_projection, int width,
                                  int height);
// The view-projection whose clip volume is that of `view_projection` cut to the rectangle.
Mat4 clip_to_rect(const Mat4 &view_projection, const GlRect &rect, int width, int height);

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
