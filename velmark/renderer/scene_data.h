// What the renderer is handed: materials, images and meshes ready to draw, the camera, the lights
// and the lines. Plain data without any GL, so the rest of the editor can fill it and tests can
// check it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velbase/geometry/mesh.h"

namespace velmark::renderer {

using Vec3 = std::array<float, 3>;
using ImageHandle = std::uint32_t;    // index into the image store
using MaterialHandle = std::uint32_t; // index into the material store

// An RGBA image with 8 bits per channel and its mip levels stored one after another, level 0
// first; each level halves the previous one (at least 1) down to 1 by 1.
struct MipImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::vector<std::uint8_t> pixels;
};

// A metallic-roughness material.
struct Material {
    std::array<float, 4> base_colour{1, 1, 1, 1};          // sRGB red, green, blue; alpha as it is
    std::optional<ImageHandle> base_texture;               // sRGB
    std::optional<ImageHandle> metallic_roughness_texture; // green roughness, blue metallic
    std::optional<ImageHandle> normal_texture;             // tangent space, tangents derived
    std::array<float, 4> emissive{0, 0, 0, 1};             // linear
    float roughness = 0.5f;
    float metallic = 0;
    bool blend = false; // alpha-blended, drawn after every opaque mesh
    float uv_scale = 1; // texture coordinates are world metres times this
    bool operator==(const Material &) const = default;
};

// One image of the store with its mip chain; colour images are sRGB, data images linear.
struct Image {
    MipImage image;
    bool srgb = false;
};

// Floats per vertex as the renderer uploads them: position, normal, texture coordinates.
inline constexpr std::size_t floats_per_vertex = 8;

// A mesh as the renderer uploads it: each distinct vertex (all eight floats alike, bit for bit)
// once, in the order the triangles first use it, and the triangles indexed into them, so that
// it draws exactly what the mesh draws with fewer vertices to shade. Empty when the mesh is not
// drawn: no indices, attribute lists of different lengths, or an index past the vertices (it
// would read outside the buffer).
struct UploadMesh {
    std::vector<float> vertices; // `floats_per_vertex` each
    std::vector<std::uint32_t> indices;
    bool operator==(const UploadMesh &) const = default;
};
UploadMesh upload_mesh(const velbase::geom::MeshPart &part);

struct MeshRuns;

// One mesh of the scene and the material it is drawn with.
struct RenderMesh {
    const velbase::geom::MeshPart *mesh = nullptr;
    MaterialHandle material = 0;
    // `upload_mesh` of the mesh, made off the frame; none: the renderer makes it.
    const UploadMesh *upload = nullptr;
    // Names the mesh's contents: a mesh of an id the renderer holds is not uploaded again.
    // 0: always uploaded.
    std::uint64_t id = 0;
    // `mesh_runs` of the mesh, made off the frame; none: the renderer makes them.
    const MeshRuns *runs = nullptr;
};

// Looking from `eye` toward `target` with +y up.
struct Camera {
    Vec3 eye{0, 0, 0};
    Vec3 target{0, 0, 0};
    float vertical_fov = 0.78539816f;
    // Fixed clip planes; 0 lets the renderer choose them from the distance and the scene.
    float near_plane = 0, far_plane = 0;
    bool operator==(const Camera &) const = default;
};

// One directional light and the ambient term, in the lights' own units.
struct Lighting {
    Vec3 sun_direction{30, -60, -20}; // the way the light travels
    Vec3 sun_colour{1, 1, 1};
    float sun_illuminance = 6500; // lux
    bool shadows = true;
    float shadow_depth_bias = 0.05f;         // metres along the light
    float shadow_normal_bias = 4.0f;         // shadow-map texels along the normal
    Vec3 ambient_colour{0.75f, 0.82f, 1.0f}; // sRGB
    float ambient_brightness = 380;
    bool operator==(const Lighting &) const = default;
};

struct Line {
    Vec3 a{0, 0, 0};
    Vec3 b{0, 0, 0};
    Vec3 colour{0, 0, 0}; // sRGB, opaque
    bool operator==(const Line &) const = default;
};

// The 3D view's rectangle in physical pixels, y from the top of the window.
struct PixelRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Everything one frame draws besides the scene's meshes.
struct FrameInput {
    PixelRect viewport;
    int framebuffer_width = 0;
    int framebuffer_height = 0;
    Camera camera;
    Lighting lighting;
    std::array<float, 4> clear_colour{0, 0, 0, 1}; // sRGB
    std::span<const Line> lines;
    std::span<const Material> materials;
    std::span<const Image> images;
};

} // namespace velmark::renderer
