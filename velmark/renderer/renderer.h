// The 3D view's renderer on OpenGL 3.3 core: it uploads a scene's meshes once per swap, draws them
// with one metallic-roughness shader, one sun with a shadow map and an ambient term, then the
// frame's lines, into a rectangle of the current window. It knows meshes and materials, nothing
// of what they show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmark/renderer/scene_data.h"

namespace velmark::renderer {

// Side of the square shadow map, texels.
inline constexpr int shadow_map_size = 2048;
// Anisotropic filtering where the driver has it, at most this much.
inline constexpr float max_anisotropy = 8;

struct GpuState;

// Everything a drawn view depends on: while it stays the same, the last picture is shown again.
struct ViewKey {
    std::uint64_t upload = 0;
    int width = 0, height = 0;
    Camera camera;
    Lighting lighting;
    std::array<float, 4> clear_colour{0, 0, 0, 0};
    std::vector<Material> materials;
    std::vector<Line> lines;
    std::size_t images = 0;
    bool operator==(const ViewKey &) const = default;
};

// What a GL context cannot share with another: vertex arrays and the shadow pass's framebuffer.
// A second window makes its own while its context is current, and draws with it.
// Its contents are the renderer's own; destroy it with its context current.
struct RenderContext {
    RenderContext() = default;
    ~RenderContext();
    RenderContext(const RenderContext &) = delete;
    RenderContext &operator=(const RenderContext &) = delete;

    std::vector<unsigned> mesh_vaos;
    std::uint64_t meshes_of = 0; // the scene upload these vertex arrays were made for
    unsigned line_vao = 0;
    unsigned shadow_fbo = 0;
    // The view's own picture, redrawn only when its key changes and copied to the window.
    unsigned view_fbo = 0, view_colour = 0, view_depth = 0;
    int view_width = 0, view_height = 0;
    std::optional<ViewKey> drawn;
};

class Renderer {
  public:
    // Needs a current OpenGL 3.3 core context; none, with the reason, when a shader fails.
    static std::unique_ptr<Renderer> create(std::string *error = nullptr);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Replaces the scene's meshes; the mesh data is copied to the GPU and not kept. The buffers
    // of a mesh whose id the last scene held are kept instead.
    void set_scene(std::span<const RenderMesh> meshes);
    // Draws the scene and the lines into the frame's viewport of the current context.
    void draw(const FrameInput &frame);
    void draw(RenderContext &context, const FrameInput &frame);
    // The vertex arrays of another context that shares this one's objects; make it current first.
    std::unique_ptr<RenderContext> make_context();

    std::size_t mesh_count() const;
    // Meshes sent to the GPU so far; a scene's meshes of ids already held are not sent again.
    std::uint64_t mesh_uploads() const;
    // Views drawn again only where a new scene changed them.
    std::uint64_t partial_draws() const;
    std::size_t uploaded_images() const;
    // How often the scene was drawn and the shadow map made, for the benchmarks.
    std::uint64_t scene_draws() const;
    std::uint64_t shadow_draws() const;

  private:
    Renderer();
    std::unique_ptr<GpuState> gpu_;
    std::unique_ptr<RenderContext> main_;
};

} // namespace velmark::renderer
