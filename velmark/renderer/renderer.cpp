// The GL side of the 3D view: programs, buffers, textures, the shadow pass and the main pass.
#include "velmark/renderer/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include <epoxy/gl.h>

#include "velmark/renderer/frame.h"
#include "velmark/renderer/shaders.h"

namespace velmark::renderer {

namespace {

// Keeps a scene's meshes and images on the GPU and draws views of it, redrawing as little as it
// can. Setting a scene reuses the buffers of unchanged meshes, works out the box of what changed
// and raises an upload number. Drawing compares that number and a key of all view inputs with what
// the context last drew, brings the vertex arrays and the shadow map up to date, renders into the
// context's own picture and copies it to the window. Buffers, textures and the shadow map are
// shared by all contexts, vertex arrays and framebuffers are not, so the matching GL context must
// be current for each call.
struct Program {
    GLuint id = 0;
    GLint uniform(const char *name) const { return glGetUniformLocation(id, name); }
};

GLuint compile(GLenum kind, const char *source, std::string *error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok)
        return s;
    if (error) {
        // The zeroed array and the length one short keep the log terminated, even when the driver
        // writes nothing.
        char log[2048] = {0};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        *error = log;
    }
    glDeleteShader(s);
    // 0 is not a name GL gives to a shader, so callers can test the result directly.
    return 0;
}

std::optional<Program> link(const char *vertex, const char *fragment, std::string *error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs)
        return std::nullopt;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return std::nullopt;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go away with the program, so no path
    // below has to free them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error) {
            char log[2048] = {0};
            glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
            *error = log;
        }
        glDeleteProgram(p);
        return std::nullopt;
    }
    return Program{p};
}

// A plain record of GL names without a destructor: copies share the same buffers, and set_scene
// and the renderer's destructor decide when those are deleted. `chunks` and `digests` run in
// parallel.
struct GpuMesh {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei index_count = 0;
    MaterialHandle material = 0;
    std::vector<MeshChunk> chunks; // for drawing only what a view can see
    std::uint64_t id = 0;          // of the contents uploaded; 0 for none
    std::optional<Bounds> bounds;
    std::vector<std::uint64_t> digests; // `chunk_digest` of each run
};

// The samplers are pointed at these units once, when the renderer is created, and the draw code
// binds textures by the same numbers.
enum TextureUnit : GLint {
    BaseUnit = 0,
    MetallicRoughnessUnit = 1,
    NormalUnit = 2,
    ShadowUnit = 3
};
// Bits that are added up for the shader: a material with a base and a normal texture sends 1 + 4 =
// 5.
enum MaterialFlag : GLint { HasBase = 1, HasMetallicRoughness = 2, HasNormal = 4 };

} // namespace

struct GpuState {
    Program scene, depth, line;
    std::vector<GpuMesh> meshes;
    std::optional<Bounds> bounds;
    std::uint64_t upload = 0;     // grows with every set_scene
    std::uint64_t mesh_uploads = 0; // meshes sent to the GPU, all scenes together
    // What this upload changed against the one before it (`damage_from`), with the bounds the
    // scene had then; none: unknown, so everything is drawn again.
    std::uint64_t damage_from = 0;
    // Three answers in one: none means anything may have changed, `any` false means both scenes
    // draw the same, otherwise the box holds the change.
    std::optional<Damage> damage;
    std::optional<Bounds> bounds_before;
    std::uint64_t partial_draws = 0;
    std::vector<GLuint> textures; // by image handle, made on first use
    GLuint shadow_map = 0;
    GLuint line_buffer = 0;
    float anisotropy = 0; // 0: the driver has none
    // The shadow map holds the sun's view of this upload and focus; the sun does not move.
    std::optional<std::pair<std::uint64_t, Bounds>> shadow_of;
    std::uint64_t scene_draws = 0, shadow_draws = 0;
};

RenderContext::~RenderContext() {
    // Vertex arrays and framebuffers belong to one GL context, so that context has to be current
    // here. The tests let an unused object go without a GL call.
    if (!mesh_vaos.empty())
        glDeleteVertexArrays(GLsizei(mesh_vaos.size()), mesh_vaos.data());
    if (line_vao)
        glDeleteVertexArrays(1, &line_vao);
    if (shadow_fbo)
        glDeleteFramebuffers(1, &shadow_fbo);
    if (view_fbo)
        glDeleteFramebuffers(1, &view_fbo);
    if (view_colour)
        glDeleteTextures(1, &view_colour);
    if (view_depth)
        glDeleteRenderbuffers(1, &view_depth);
}

Renderer::Renderer() : gpu_(std::make_unique<GpuState>()) {}

Renderer::~Renderer() {
    // The main context's framebuffer refers to the shadow map, so it goes before the shared
    // objects are deleted.
    main_.reset();
    for (GpuMesh &m : gpu_->meshes) {
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
    }
    if (!gpu_->textures.empty())
        glDeleteTextures(GLsizei(gpu_->textures.size()), gpu_->textures.data());
    // GL ignores the name 0, so a renderer whose creation failed early passes through here
    // unharmed.
    glDeleteTextures(1, &gpu_->shadow_map);
    glDeleteBuffers(1, &gpu_->line_buffer);
    glDeleteProgram(gpu_->scene.id);
    glDeleteProgram(gpu_->depth.id);
    glDeleteProgram(gpu_->line.id);
}

std::unique_ptr<Renderer> Renderer::create(std::string *error) {
    std::unique_ptr<Renderer> r(new Renderer());
    GpuState &g = *r->gpu_;
    // All three are linked before any is tested; when several fail, `error` holds the text of the
    // last one.
    auto scene = link(shaders::scene_vertex, shaders::scene_fragment, error);
    auto depth = link(shaders::depth_vertex, shaders::depth_fragment, error);
    auto line = link(shaders::line_vertex, shaders::line_fragment, error);
    if (!scene || !depth || !line) {
        // The programs are not in the state object yet, so its owner's destructor would miss those
        // that did link.
        for (auto *p : {&scene, &depth, &line})
            if (*p)
                glDeleteProgram((*p)->id);
        return nullptr;
    }
    g.scene = *scene;
    g.depth = *depth;
    g.line = *line;
    glUseProgram(g.scene.id);
    // Sampler settings stay with the program, so once is enough, but the program has to be in use
    // while they are set.
    glUniform1i(g.scene.uniform("u_base_texture"), BaseUnit);
    glUniform1i(g.scene.uniform("u_mr_texture"), MetallicRoughnessUnit);
    glUniform1i(g.scene.uniform("u_normal_texture"), NormalUnit);
    glUniform1i(g.scene.uniform("u_shadow_map"), ShadowUnit);
    glUseProgram(0);

    glGenTextures(1, &g.shadow_map);
    glBindTexture(GL_TEXTURE_2D, g.shadow_map);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_map_size, shadow_map_size, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup compares a reference depth with the stored one and returns lit or not, and linear
    // filtering blends neighbouring results into a softer edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenBuffers(1, &g.line_buffer);

    // A software rasterizer pays for every anisotropic tap on the CPU, several times the cost
    // of the whole frame without it, so it keeps plain trilinear filtering.
    const char *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    // GL may return no name; the empty text then counts as hardware.
    const std::string_view renderer_name = name ? name : "";
    const bool software = renderer_name.find("llvmpipe") != std::string_view::npos ||
                          renderer_name.find("softpipe") != std::string_view::npos;
    if (!software && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat most = 0;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        g.anisotropy = std::min(most, max_anisotropy);
    }
    // Comes last because the context's objects are built around the shadow map and the line buffer
    // made above.
    r->main_ = r->make_context();
    return r;
}

std::unique_ptr<RenderContext> Renderer::make_context() {
    auto c = std::make_unique<RenderContext>();
    glGenVertexArrays(1, &c->line_vao);
    glBindVertexArray(c->line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu_->line_buffer);
    glEnableVertexAttribArray(0);
    // This call records the buffer bound at the moment, so unbinding it afterwards does no harm. A
    // line vertex is six floats, position then colour.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void *>(3 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenFramebuffers(1, &c->shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, c->shadow_fbo);
    // Each context gets its own framebuffer, but all of them attach the one shared shadow map, so
    // a map drawn through one serves the others.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, gpu_->shadow_map, 0);
    // There is no colour attachment, so colour drawing and reading are switched off.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return c;
}

std::uint64_t Renderer::scene_draws() const {
    return gpu_->scene_draws;
}
std::uint64_t Renderer::shadow_draws() const {
    return gpu_->shadow_draws;
}

std::size_t Renderer::mesh_count() const {
    return gpu_->meshes.size();
}

std::size_t Renderer::uploaded_images() const {
    // The list is sized for all images at once and filled on first use, so zeros are images no
    // material has asked for yet.
    return std::size_t(std::count_if(gpu_->textures.begin(), gpu_->textures.end(),
                                     [](GLuint t) { return t != 0; }));
}

std::uint64_t Renderer::mesh_uploads() const {
    return gpu_->mesh_uploads;
}

std::uint64_t Renderer::partial_draws() const {
    return gpu_->partial_draws;
}

void Renderer::set_scene(std::span<const RenderMesh> meshes) {
    GpuState &g = *gpu_;
    // the runs drawn before and not now, and those drawn now and not before: the meshes kept
    // with their material draw the same in both
    std::vector<ChunkMark> before, after;
    // Takes the material into the digest, so the same triangles in another material count as one
    // run gone and one new.
    auto mark = [](std::vector<ChunkMark> &to, const GpuMesh &m) {
        for (std::size_t i = 0; i < m.chunks.size() && i < m.digests.size(); ++i)
            to.push_back(
                {drawn_digest(m.digests[i], m.material), m.chunks[i].box, m.chunks[i].unbounded});
    };
    // the buffers of contents the new scene holds again are kept as they are
    std::unordered_map<std::uint64_t, GpuMesh> kept;
    for (GpuMesh &m : g.meshes) {
        // Id 0 is not kept, and of several meshes with one id only the first is; the others are
        // marked as gone and freed. If the new scene holds them again they are uploaded and marked
        // as new, and the two marks cancel out.
        if (m.id != 0 && kept.emplace(m.id, m).second)
            continue;
        mark(before, m);
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
    }
    g.meshes.clear();
    for (const RenderMesh &rm : meshes) {
        if (!rm.mesh)
            continue;
        if (auto same = kept.find(rm.id); rm.id != 0 && same != kept.end()) {
            GpuMesh m = std::move(same->second);
            // Removed at once, so a second mesh with this id cannot claim the same buffers, which
            // would then be deleted twice.
            kept.erase(same);
            // A new material needs no upload, only a mark on both sides so that its area is drawn
            // again.
            if (m.material != rm.material) {
                mark(before, m);
                m.material = rm.material;
                mark(after, m);
            }
            g.meshes.push_back(std::move(m));
            continue;
        }
        // Declared outside the test below because `upload` may point at it until the buffers are
        // filled.
        UploadMesh own;
        const UploadMesh *upload = rm.upload;
        if (!upload) {
            own = upload_mesh(*rm.mesh);
            upload = &own;
        }
        // Nothing to draw means no entry, so positions in the GPU list need not match those in
        // `meshes`.
        if (upload->indices.empty())
            continue;
        GpuMesh m;
        m.material = rm.material;
        m.id = rm.id;
        m.index_count = GLsizei(upload->indices.size());
        // the upload keeps the mesh's triangles in their order, so the runs index both alike
        MeshRuns made;
        // Runs handed in with the mesh save cutting and digesting it here, during the call.
        if (!rm.runs)
            made = mesh_runs(*rm.mesh);
        const MeshRuns &runs = rm.runs ? *rm.runs : made;
        m.chunks = runs.chunks;
        m.digests = runs.digests;
        m.bounds = mesh_bounds(std::span(&rm, 1));
        glGenBuffers(1, &m.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(upload->vertices.size() * sizeof(float)),
                     upload->vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indices);
        // Filled through the array target on purpose: the element target is part of whichever
        // vertex array is bound. A buffer has no fixed kind, so make_vaos can bind it as indices
        // later.
        glBindBuffer(GL_ARRAY_BUFFER, m.indices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(upload->indices.size() * sizeof(std::uint32_t)),
                     upload->indices.data(), GL_STATIC_DRAW);
        mark(after, m);
        g.meshes.push_back(std::move(m));
        ++g.mesh_uploads;
    }
    // What is left here was not claimed by the new scene.
    for (auto &[id, m] : kept) {
        mark(before, m);
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.damage = scene_damage(before, after);
    // Taken before the number goes up, so it names the scene that the damage is measured against.
    g.damage_from = g.upload;
    g.bounds_before = g.bounds;
    g.bounds.reset();
    for (const GpuMesh &m : g.meshes)
        if (m.bounds)
            g.bounds = g.bounds ? join_bounds(*g.bounds, *m.bounds) : *m.bounds;
    // Edits within the same steps leave the bounds equal, which partial redraws require: a scene
    // growing from 20 to 23 reads 24 both times.
    if (g.bounds)
        g.bounds = rounded_out(*g.bounds);
    // Nothing is told of the change. Vertex arrays, the shadow map and view pictures each carry
    // the number they were made for and are found out of date by comparing.
    ++g.upload;
}

namespace {

void make_vaos(GpuState &g, RenderContext &c) {
    if (!c.mesh_vaos.empty())
        glDeleteVertexArrays(GLsizei(c.mesh_vaos.size()), c.mesh_vaos.data());
    // Entry i belongs to mesh i of the shared list, and the passes index both alike.
    c.mesh_vaos.assign(g.meshes.size(), 0);
    if (!c.mesh_vaos.empty())
        glGenVertexArrays(GLsizei(c.mesh_vaos.size()), c.mesh_vaos.data());
    const auto stride = GLsizei(floats_per_vertex * sizeof(float));
    for (std::size_t i = 0; i < g.meshes.size(); ++i) {
        glBindVertexArray(c.mesh_vaos[i]);
        glBindBuffer(GL_ARRAY_BUFFER, g.meshes[i].vertices);
        // The index buffer's binding is stored in the vertex array, so the draw calls need only
        // bind that.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.meshes[i].indices);
        glEnableVertexAttribArray(0);
        // Each vertex holds a position at float 0, a normal at 3 and texture coordinates at 6.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void *>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void *>(6 * sizeof(float)));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    c.meshes_of = g.upload;
}

GLuint upload_image(const Image &img, float anisotropy) {
    const MipImage &m = img.image;
    if (m.width == 0 || m.height == 0 || m.mip_levels == 0)
        return 0;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::size_t offset = 0;
    std::uint32_t w = m.width, h = m.height, levels = 0;
    for (std::uint32_t level = 0; level < m.mip_levels; ++level) {
        // Levels lie one after another: a 4 x 4 picture with three levels takes 64 + 16 + 4 = 84
        // bytes.
        const std::size_t bytes = std::size_t(w) * h * 4;
        if (offset + bytes > m.pixels.size())
            break; // a short chain: sample only the levels that are there
        // An sRGB picture gets an sRGB format, so sampling returns linear values; data such as
        // normals must not be converted.
        glTexImage2D(GL_TEXTURE_2D, GLint(level), img.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, GLsizei(w),
                     GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, m.pixels.data() + offset);
        offset += bytes;
        ++levels;
        // Each side halves down to no less than 1, as GL expects: 8 x 2, then 4 x 1, then 2 x 1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit a chain that stops early would make the texture incomplete, and it could
    // not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels > 0 ? levels - 1 : 0));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 0);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 32);
    if (anisotropy > 0)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The texture of an image handle, uploaded on first use; 0 when there is none.
GLuint texture_of(GpuState &g, std::span<const Image> images, std::optional<ImageHandle> handle) {
    // An absent or out-of-range handle gives 0, which bind_material turns into an unset flag.
    if (!handle || *handle >= images.size())
        return 0;
    if (g.textures.size() < images.size())
        g.textures.resize(images.size(), 0);
    GLuint &t = g.textures[*handle];
    // Once made, a texture stays until the renderer goes, across scenes too, so a handle has to
    // keep naming the same picture.
    if (!t)
        t = upload_image(images[*handle], g.anisotropy);
    return t;
}

bool is_blended(const FrameInput &f, const GpuMesh &m) {
    // A material number out of range counts as opaque, in line with the fallback material the view
    // uses for it.
    return m.material < f.materials.size() && f.materials[m.material].blend;
}

// The stretches of a mesh's indices that can show in a view: its runs that lie not wholly
// outside the frustum, neighbouring runs joined. Triangles outside the clip volume make no
// fragment, so leaving them out changes no pixel, and the rest keep their order.
struct Stretches {
    // Entry i of both lists describes one stretch. The object is reused from mesh to mesh, which
    // keeps the memory already reserved.
    std::vector<GLsizei> counts;
    std::vector<const void *> offsets;

    void find(const GpuMesh &m, const Frustum &frustum) {
        counts.clear();
        offsets.clear();
        bool joined = false;
        for (const MeshChunk &c : m.chunks) {
            if (outside(frustum, c)) {
                joined = false;
                continue;
            }
            if (joined) {
                // Adding the count is enough because the runs are consecutive. Three runs of 300
                // indices make one draw of 900, or two draws of 300 when the middle one is out of
                // view.
                counts.back() += GLsizei(c.count);
                continue;
            }
            counts.push_back(GLsizei(c.count));
            // With an index buffer bound, GL reads this pointer as a byte offset, hence the factor
            // of the index size.
            offsets.push_back(
                reinterpret_cast<const void *>(std::uintptr_t(c.first) * sizeof(std::uint32_t)));
            joined = true;
        }
    }
    bool empty() const { return counts.empty(); }
    void draw() const {
        if (counts.size() == 1)
            glDrawElements(GL_TRIANGLES, counts[0], GL_UNSIGNED_INT, offsets[0]);
        else if (!counts.empty())
            glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                                GLsizei(counts.size()));
    }
};

// The sun's depth map drawn again; within `rect` alone when given, which holds what a whole
// pass gives there as every caster that reaches it is drawn again in its order.
void shadow_pass(GpuState &g, RenderContext &c, const FrameInput &f, const Mat4 &light_vp,
                 const std::optional<GlRect> &rect = std::nullopt) {
    glBindFramebuffer(GL_FRAMEBUFFER, c.shadow_fbo);
    // The viewport stays whole even for a part, so every triangle lands on the same texels as in a
    // full pass.
    glViewport(0, 0, shadow_map_size, shadow_map_size);
    if (rect) {
        glEnable(GL_SCISSOR_TEST);
        // The scissor limits the clear below as well, so the depths outside the rectangle survive.
        glScissor(rect->x, rect->y, rect->width, rect->height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    // The clear obeys the depth mask, so writing has to be on first.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // both sides cast: thin walls and one-sided pieces must still throw a shadow
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths a little away from the light, more so on slopes, to keep lit surfaces
    // from shadowing themselves.
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(g.depth.id);
    glUniformMatrix4fv(g.depth.uniform("u_light_view_projection"), 1, GL_FALSE, light_vp.data());
    // Only the culling uses the narrowed matrix; the vertices still go through the full one.
    const Frustum frustum = frustum_of(
        rect ? clip_to_rect(light_vp, *rect, shadow_map_size, shadow_map_size) : light_vp);
    Stretches visible;
    for (std::size_t i = 0; i < g.meshes.size(); ++i) {
        if (is_blended(f, g.meshes[i]))
            continue; // water lets the light through
        visible.find(g.meshes[i], frustum);
        if (visible.empty())
            continue;
        glBindVertexArray(c.mesh_vaos[i]);
        visible.draw();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void bind_material(GpuState &g, const FrameInput &f, const Material &m) {
    const Program &p = g.scene;
    // The base colour is converted from sRGB, while its alpha and the emissive colour go to the
    // shader as they are. The scene program must be in use for all the uniforms set here.
    Vec3 base = srgb_to_linear(Vec3{m.base_colour[0], m.base_colour[1], m.base_colour[2]});
    glUniform4f(p.uniform("u_base_colour"), base[0], base[1], base[2], m.base_colour[3]);
    glUniform3f(p.uniform("u_emissive"), m.emissive[0], m.emissive[1], m.emissive[2]);
    glUniform1f(p.uniform("u_roughness"), m.roughness);
    glUniform1f(p.uniform("u_metallic"), m.metallic);
    glUniform1f(p.uniform("u_uv_scale"), m.uv_scale);
    GLint flags = 0;
    struct Slot {
        std::optional<ImageHandle> handle;
        GLint unit, flag;
    };
    for (const Slot &s :
         {Slot{m.base_texture, BaseUnit, HasBase},
          Slot{m.metallic_roughness_texture, MetallicRoughnessUnit, HasMetallicRoughness},
          Slot{m.normal_texture, NormalUnit, HasNormal}}) {
        // the unit first: a first upload binds on the active unit, never the shadow map's
        glActiveTexture(GL_TEXTURE0 + s.unit);
        GLuint t = texture_of(g, f.images, s.handle);
        // A missing texture binds 0, which also clears what the previous material left on the
        // unit.
        glBindTexture(GL_TEXTURE_2D, t);
        if (t)
            flags |= s.flag;
    }
    glUniform1i(p.uniform("u_flags"), flags);
}

void draw_lines(GpuState &g, RenderContext &c, const FrameInput &f, const Mat4 &view_proj) {
    if (f.lines.empty())
        return;
    std::vector<float> data;
    // Two ends of six floats each per line.
    data.reserve(f.lines.size() * 12);
    for (const Line &l : f.lines)
        for (const Vec3 &p : {l.a, l.b})
            data.insert(data.end(), {p[0], p[1], p[2], l.colour[0], l.colour[1], l.colour[2]});
    glBindBuffer(GL_ARRAY_BUFFER, g.line_buffer);
    // The buffer is shared and filled anew each time, so its contents hold only for the draw that
    // follows.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(g.line.id);
    glUniformMatrix4fv(g.line.uniform("u_view_projection"), 1, GL_FALSE, view_proj.data());
    glBindVertexArray(c.line_vao);
    // Lets a line show where its depth equals that of the surface it lies on.
    glDepthFunc(GL_LEQUAL);
    glDrawArrays(GL_LINES, 0, GLsizei(f.lines.size() * 2));
    // The shadow pass sets no depth test of its own, so the usual one is put back here.
    glDepthFunc(GL_LESS);
}

} // namespace

void Renderer::draw(const FrameInput &frame) {
    draw(*main_, frame);
}

namespace {

bool same_bounds(const Bounds &a, const Bounds &b) {
    // Exact comparison works because the focus moves in steps: small camera moves give the very
    // same numbers.
    return a.min == b.min && a.max == b.max;
}

// The view's picture at this size, made anew when the size changes.
void view_target(RenderContext &c, int width, int height) {
    if (c.view_fbo && c.view_width == width && c.view_height == height)
        return;
    // The names are made once; a new size only gives them new storage.
    if (!c.view_fbo) {
        glGenFramebuffers(1, &c.view_fbo);
        glGenTextures(1, &c.view_colour);
        glGenRenderbuffers(1, &c.view_depth);
    }
    glBindTexture(GL_TEXTURE_2D, c.view_colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, c.view_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, c.view_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.view_colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c.view_depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    c.view_width = width;
    c.view_height = height;
    // New storage has no defined contents, so the key of the old picture is dropped and the next
    // draw is a full one.
    c.drawn.reset();
}

// The view drawn; with `damage` (what the scene changed since the picture in the view was
// drawn, all else the same) only where that can show, directly or by its shadow.
void draw_view(GpuState &g, RenderContext &c, const FrameInput &f, int width, int height,
               const Damage *damage = nullptr) {
    const Lighting &light = f.lighting;
    Vec3 to_light = {-light.sun_direction[0], -light.sun_direction[1], -light.sun_direction[2]};
    float len = std::sqrt(to_light[0] * to_light[0] + to_light[1] * to_light[1] +
                          to_light[2] * to_light[2]);
    // A light without direction counts as shining straight down, as it does in the shadow map's
    // fit.
    to_light =
        len > 0 ? Vec3{to_light[0] / len, to_light[1] / len, to_light[2] / len} : Vec3{0, 1, 0};
    // Without bounds there is nothing to fit the map to; `light_vp` then stays zero and the shader
    // is told to skip shadows.
    const bool shadows = light.shadows && g.bounds && !g.meshes.empty();
    Mat4 light_vp{};
    float texel = 0;
    if (shadows) {
        const Bounds focus = shadow_focus(*g.bounds, f.camera);
        light_vp = shadow_view_projection(focus, light.sun_direction);
        texel = shadow_texel_metres(focus, shadow_map_size);
        // turning the camera keeps the focus: the map from before still holds
        if (!g.shadow_of || g.shadow_of->first != g.upload ||
            !same_bounds(g.shadow_of->second, focus)) {
            std::optional<GlRect> part;
            // A part is enough only if the map holds exactly the scene the damage was measured
            // from, with the same focus and bounds. Otherwise texels outside the part would be
            // stale.
            if (g.damage && g.shadow_of && g.shadow_of->first == g.damage_from &&
                same_bounds(g.shadow_of->second, focus) && g.bounds_before == g.bounds) {
                Bounds box = g.damage->box;
                for (int i = 0; i < 3; ++i) {
                    // Widened by two texels' worth of metres each way, on top of the pixel that
                    // screen_rect adds.
                    box.min[i] -= 2 * texel;
                    box.max[i] += 2 * texel;
                }
                part = g.damage->any ? screen_rect(box, light_vp, shadow_map_size, shadow_map_size)
                                     : GlRect{0, 0, 0, 0};
            }
            // No rectangle means the whole map, an empty one means the change does not touch it.
            if (!part || part->width > 0)
                shadow_pass(g, c, f, light_vp, part);
            // Recorded even when the pass was skipped, because the map is then right for this
            // scene as well.
            g.shadow_of = std::pair{g.upload, focus};
            ++g.shadow_draws;
        }
    }
    ++g.scene_draws;

    const Mat4 view_proj = camera_view_projection(f.camera, float(width) / float(height), g.bounds);
    std::optional<GlRect> part;
    // Comes after the shadow step on purpose: the map has to follow the new scene even when the
    // picture can stay.
    if (damage && !damage->any)
        return; // the picture from before holds
    if (damage) {
        Bounds box = damage->box;
        // A changed object also changes the ground its shadow falls on, so the box is followed
        // along the light to the scene's lowest level.
        if (shadows)
            // a shadow filter reads a couple of texels around its point
            box = shadow_reach(box, light.sun_direction, g.bounds->min[1], 3 * texel);
        part = screen_rect(box, view_proj, width, height);
        if (part && (part->width <= 0 || part->height <= 0))
            return;
        // In an 800 x 600 view the limit is 240000 pixels. A missing rectangle, from a box
        // reaching behind the eye, also leads to a full draw.
        if (part && part->width * part->height > width * height / 2)
            part.reset(); // as dear as drawing it all
    }

    glBindFramebuffer(GL_FRAMEBUFFER, c.view_fbo);
    // Whole view and scissor together: the redrawn pixels match a full draw, and the clear leaves
    // the rest of the picture alone.
    glViewport(0, 0, width, height);
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(part->x, part->y, part->width, part->height);
        ++g.partial_draws;
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glClearColor(f.clear_colour[0], f.clear_colour[1], f.clear_colour[2], f.clear_colour[3]);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    const Program &p = g.scene;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.uniform("u_view_projection"), 1, GL_FALSE, view_proj.data());
    glUniformMatrix4fv(p.uniform("u_light_view_projection"), 1, GL_FALSE, light_vp.data());
    glUniform3f(p.uniform("u_eye"), f.camera.eye[0], f.camera.eye[1], f.camera.eye[2]);
    glUniform3f(p.uniform("u_to_light"), to_light[0], to_light[1], to_light[2]);
    Vec3 sun = sun_radiance(light), ambient = ambient_radiance(light);
    glUniform3f(p.uniform("u_sun"), sun[0], sun[1], sun[2]);
    glUniform3f(p.uniform("u_ambient"), ambient[0], ambient[1], ambient[2]);
    glUniform1i(p.uniform("u_shadows"), shadows ? 1 : 0);
    glUniform1f(p.uniform("u_shadow_texel"), 1.0f / shadow_map_size);
    // The offset is given in texels and turned into metres here, so it grows as the map is spread
    // over more ground.
    glUniform1f(p.uniform("u_normal_offset"), light.shadow_normal_bias * texel);
    glUniform1f(p.uniform("u_depth_offset"), light.shadow_depth_bias);
    glActiveTexture(GL_TEXTURE0 + ShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadows ? g.shadow_map : 0);

    const Material fallback;
    // Narrowed to the redrawn part, so runs that cannot reach it are not submitted.
    const Frustum frustum =
        frustum_of(part ? clip_to_rect(view_proj, *part, width, height) : view_proj);
    Stretches visible;
    // Called twice, for opaque and then for blended materials; each mesh falls into exactly one of
    // the two and keeps its place in the scene's order.
    auto draw_pass = [&](bool blended) {
        for (std::size_t i = 0; i < g.meshes.size(); ++i) {
            if (is_blended(f, g.meshes[i]) != blended)
                continue;
            const GpuMesh &m = g.meshes[i];
            visible.find(m, frustum);
            if (visible.empty())
                continue;
            bind_material(g, f,
                          m.material < f.materials.size() ? f.materials[m.material] : fallback);
            glBindVertexArray(c.mesh_vaos[i]);
            visible.draw();
        }
    };
    draw_pass(false);
    // Between the two passes, so lines are hidden by opaque surfaces and tinted by see-through
    // ones in front of them.
    draw_lines(g, c, f, view_proj);
    // see-through surfaces last, over everything opaque, without hiding each other
    glUseProgram(p.id);
    glEnable(GL_BLEND);
    // Alpha is blended apart from colour so that an opaque background stays opaque: a + 1 * (1 -
    // a) = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    draw_pass(true);

    // Left off, the mask would also keep later depth clears from working.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The scissor would cut the copy to the window as well, so it has to be off by then.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    for (GLint unit : {BaseUnit, MetallicRoughnessUnit, NormalUnit, ShadowUnit}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace

void Renderer::draw(RenderContext &c, const FrameInput &f) {
    GpuState &g = *gpu_;
    GlRect rect = gl_viewport(f.viewport, f.framebuffer_width, f.framebuffer_height);
    if (rect.width <= 0 || rect.height <= 0)
        return;
    // Vertex arrays hold buffer names, and the ones from an earlier scene may have been deleted
    // since.
    if (c.meshes_of != g.upload)
        make_vaos(g, c);
    // Has to come before the key is compared, since a change of size drops the stored key.
    view_target(c, rect.width, rect.height);
    // Holds copies of the materials and lines, so later edits by the caller show up as a
    // difference. Images count by number only, not by content.
    ViewKey key{g.upload,
                rect.width,
                rect.height,
                f.camera,
                f.lighting,
                f.clear_colour,
                std::vector<Material>(f.materials.begin(), f.materials.end()),
                std::vector<Line>(f.lines.begin(), f.lines.end()),
                f.images.size()};
    if (!c.drawn || *c.drawn != key) {
        // the picture of the scene before, with all else as it is now, needs only what the
        // new scene changed drawn again
        std::optional<ViewKey> before = c.drawn;
        // With the upload number made equal, the comparison below asks whether everything else is
        // the same.
        if (before)
            before->upload = key.upload;
        // The damage spans one scene change. A picture of upload 4 can be patched to 5, but if 6
        // is set before it is drawn, the damage starts at 5 and the view is drawn whole. Equal
        // bounds matter because the far plane and the shadow fit depend on them.
        const bool changed_scene_only = c.drawn && c.drawn->upload == g.damage_from &&
                                        before == key && g.damage &&
                                        g.bounds_before == g.bounds;
        draw_view(g, c, f, rect.width, rect.height, changed_scene_only ? &*g.damage : nullptr);
        c.drawn = std::move(key);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.view_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Runs even when nothing was redrawn, as the window needs the picture each frame. Both
    // rectangles have the same size, so pixels are copied one to one.
    glBlitFramebuffer(0, 0, rect.width, rect.height, rect.x, rect.y, rect.x + rect.width,
                      rect.y + rect.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Gives the whole framebuffer back to whatever is drawn next.
    glViewport(0, 0, f.framebuffer_width, f.framebuffer_height);
}

} // namespace velmark::renderer
