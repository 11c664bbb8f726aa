// Mesh parts and material buckets, the surface kinds, and the primitives every generator
// writes its triangles through: flat shaded, wound by the given normal, world-space uvs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velbase/geometry/mod.h"
#include "velbase/geometry/plane.h"
#include "velbase/geometry/threads.h"

namespace velbase::geom {

// Mesh data is 32-bit: a 3D point (x, height, plan y) and a texture coordinate.
using Vec3f = std::array<float, 3>;
using Vec2f = std::array<float, 2>;

// The mesh point at plan point `p` and height `h`.
inline Vec3f at3(Vec2 p, double h) {
    return {static_cast<float>(p.x), static_cast<float>(h), static_cast<float>(p.y)};
}

// The mesh of one generated piece; the three attribute lists always have equal length.
struct MeshPart {
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<Vec2f> uvs;
    std::vector<std::uint32_t> indices;
    bool operator==(const MeshPart &) const = default;
};

// The 33 built-in surface kinds; the code is the index into the name table.
enum class SurfaceKind : std::uint8_t {
    Road,
    Wall,
    Footpath,
    Grass,
    Gravel,
    EdgeWall,
    Fence,
    Rail,
    Paint,
    LaneLine,
    Metal,
    LampLight,
    Trunk,
    Leaves,
    Concrete,
    Sand,
    Dirt,
    Brick,
    Plaster,
    CurtainWall,
    Window,
    Roof,
    Door,
    TunnelMouth,
    Water,
    Wood,
    Fabric,
    Parquet,
    Tile,
    Needles,
    Bark,
    Rock,
    Flowers,
};

inline constexpr std::size_t surface_kind_count = 33;

// The name used in exported material and mesh names ("road", "edge wall", ...).
std::string_view surface_kind_name(SurfaceKind kind);

// How the scene assembly fits a bucket to the terrain.
enum class GroundFit : std::uint8_t { SplitGround, SplitRoad, DrapeGround, DrapeRoad, Absolute };

// One material bucket of the built scene.
struct MeshBucket {
    MeshPart mesh;
    std::optional<MaterialId> material;
    double height = 0;
    GroundFit fit = GroundFit::Absolute;
    SurfaceKind kind = SurfaceKind::Road;
    bool operator==(const MeshBucket &) const = default;
};

// A bucket of the same material, height, fit and kind, without a mesh.
MeshBucket bucket_like(const MeshBucket &b);

// The material key (kind, material): equal kinds and both without material or the same id.
bool same_material_key(const MeshBucket &a, const MeshBucket &b);

// A height in metres at a plan point (x, y).
using HeightFn = std::function<double(double, double)>;

// Appends one triangle, ordered counterclockwise seen from where `normal` points. A zero
// normal adds nothing; so does a triangle past the reach of 32-bit indices.
void push_triangle(MeshPart &part, Vec3f p, Vec3f q, Vec3f r, Vec3f normal);

// An upright box turned about the vertical: half sizes along, up and across the horizontal
// unit `direction` (dx, dz). 12 triangles, the top first.
void push_box(MeshPart &part, Vec3f centre, Vec3f half_sizes, Vec2f direction);

// A slab on the segment a to b, reaching `thickness` along the unit `side`, from `bottom` up
// to a top running from `top_a` to `top_b`. 10 triangles; a slab of no length adds nothing.
void push_wall_slab(MeshPart &part, Vec2 a, Vec2 b, Vec2 side, double thickness, float bottom,
                    float top_a, float top_b);

// An upright prism of `segments` sides with a top and no bottom: 3 triangles per side.
void push_cylinder(MeshPart &part, Vec2 centre, float radius, float bottom, float top,
                   unsigned segments);

// Appends the other part's triangles.
void append_mesh(MeshPart &part, MeshPart &&other);
// The parts laid one after another, as `append_mesh` would join them, each copied on its own
// through `for_each`: for long lists of parts.
MeshPart join_mesh_parts(std::vector<MeshPart> parts, const ForEachIndex &for_each);
// The same join of parts that stay as they are: a copy of them, made through `for_each`.
MeshPart join_mesh_copies(const std::vector<const MeshPart *> &parts, const ForEachIndex &for_each);

// A run of a part's vertices with a run of its indices that use those alone: a part of its own
// inside a larger one.
struct MeshSpan {
    std::size_t first_vertex = 0, vertices = 0, first_index = 0, indices = 0;
};
// Whether every side list (normals, texture coordinates) runs beside the positions or is left
// out, so that a span of the part can be taken alone.
bool spans_cleanly(const MeshPart &m);
// Appends the span of `from` (a part that spans cleanly), its indices moved to their new place.
void append_mesh_span(MeshPart &to, const MeshPart &from, const MeshSpan &span);
// Whether `m` holds what the span of `from` does, as `append_mesh_span` would copy it.
bool is_mesh_span(const MeshPart &m, const MeshPart &from, const MeshSpan &span);

// One quad c0 c1 c2 c3 as the triangles c0 c1 c2 and c0 c2 c3, facing along `normal`.
// Triangles of no area, a normal of no length and any NaN are left out; the normal is made
// unit length.
void push_face_quad(MeshPart &part, Vec3f c0, Vec3f c1, Vec3f c2, Vec3f c3, Vec3f normal);

// A triangle with the same guards.
void push_face_triangle(MeshPart &part, Vec3f p, Vec3f q, Vec3f r, Vec3f normal);

// Appends the other part's triangles but those of no area, with NaN or with a normal of no
// length; normals made unit length.
void append_sound(MeshPart &part, MeshPart &&other);

// Turns over the triangles from vertex `first` on.
void flip_winding_from(MeshPart &part, std::size_t first);

// The triangles both caps are made of: the polygon's points with index triples over them,
// counterclockwise. Plain rings keep their own points; rings that cross, or that the ear clipper
// refuses, are first made simple with the polygon union, and what the ear clipper still refuses
// then is cut into slabs (which adds points on its edges), so that no surface is lost.
struct Triangulation {
    std::vector<Vec2> points;
    std::vector<std::uint32_t> indices;
};
Triangulation triangulate(const Shape &rings);

// A horizontal cap at height y over the rings (outer first, then holes), facing up.
void cap_polygon(MeshPart &part, const Shape &rings, float y);

// A cap following the height callback, facing up; triangles of no area are left out.
void cap_polygon_on_field(MeshPart &part, const Shape &rings, const HeightFn &height);

// A copy with the outer ring counterclockwise and the holes clockwise.
Shape fix_orientation(const Shape &shape);

MeshPart flat_caps(const ShapeList &shapes, double y);
MeshPart field_caps(const ShapeList &shapes, const HeightFn &height);

// Whether a prism walls an edge that another of its rings walks the other way: Open for a
// surface left in pieces that meet there (cut at tile lines), where such a wall lies inside.
enum class SharedEdges : std::uint8_t { Walled, Open };

// Where each shape's triangles lie in the last prism made, for the next prism over mostly the
// same shapes: a shape met again at the same heights, walled along the same edges, is copied
// from there rather than meshed again. Shapes are compared whole, so the prism is exactly the
// one made afresh. The memo keeps no mesh of its own: it reads the last prism only once that is
// handed back by `hold`, unchanged. Not for two threads at once.
class PrismMemo {
  public:
    PrismMemo();
    ~PrismMemo();
    PrismMemo(PrismMemo &&) noexcept;
    PrismMemo &operator=(PrismMemo &&) noexcept;

    // Forgets what no prism since the last sweep used.
    void sweep();
    // The mesh the last prism made, as it returned it.
    void hold(std::shared_ptr<const MeshPart> mesh);
    std::size_t bytes() const;

  private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
    friend MeshPart prism_mesh(const ShapeList &, double, double, SharedEdges, PrismMemo *,
                               unsigned);
};

// A solid from `base` to `top` (at least 0.01 high): top cap, a bottom cap only above 0.02,
// walls facing out of the solid; the same mesh on any number of `threads`.
MeshPart prism_mesh(const ShapeList &shapes, double base, double top,
                    SharedEdges shared = SharedEdges::Walled, PrismMemo *memo = nullptr,
                    unsigned threads = 1);

// A solid between two height callbacks: both caps and the walls.
MeshPart solid_between_fields(const ShapeList &shapes, const HeightFn &top, const HeightFn &bottom);

// One bucket per pair with triangles: no material, height 0, fit Absolute.
std::vector<MeshBucket> kind_parts_to_buckets(std::vector<std::pair<SurfaceKind, MeshPart>> pairs);

// The parts appended into one bucket of the kind and material, height 0, fit Absolute.
MeshBucket merge_into_bucket(SurfaceKind kind, std::optional<MaterialId> material,
                             std::vector<MeshPart> parts);

} // namespace velbase::geom
