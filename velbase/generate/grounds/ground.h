// Ground regions closed in by the roads, which ground owns each, the ground surfaces shown for
// the document's grounds and their thin slabs, one bucket per kind and material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// Which regions every ground covers, and which ground owns every region.
struct GroundMatch {
    // One ascending list of region indices per ground; empty for a detached ground.
    std::vector<std::vector<std::uint64_t>> covered;
    // One entry per region: the index of its ground in the ground list, if any.
    std::vector<std::optional<std::uint64_t>> owner;
    bool operator==(const GroundMatch &) const = default;
};

// What is shown for one ground.
struct GroundSurface {
    ShapeList polygons;
    std::optional<MaterialId> material;
    std::uint64_t id = 0;
    bool attached = false;
    GroundKind kind = GroundKind::Grass;
    bool operator==(const GroundSurface &) const = default;
};

// Surfaces of equal key share one slab bucket.
struct GroundSurfaceKey {
    GroundKind kind = GroundKind::Grass;
    std::optional<MaterialId> material;
    bool operator==(const GroundSurfaceKey &) const = default;
};

// The stored outline of a ground as plan shapes.
ShapeList ground_area_shapes(const GroundArea &area);

// The regions closed in by the document's at-grade road footprint.
ShapeList ground_regions(const MapDoc &doc);

// Every hole of the footprint less the footprint itself, without slivers and specks.
ShapeList enclosed_regions(const ShapeList &footprint);

// What the hole `h` of footprint shape `s` leaves once the footprint's other shapes inside it
// are cut out, specks and slivers included.
ShapeList hole_pieces(const ShapeList &footprint, std::size_t s, std::size_t h);
// Whether a piece of a hole is land rather than a speck or a sliver.
bool is_ground_region(const Shape &candidate);

// The area of A intersected with B; 0 when either is empty.
double intersection_area(const ShapeList &a, const ShapeList &b);

// The region indices in [first, last) that the ground's stored area overlaps by 0.25 m2 or more.
std::vector<std::uint64_t> covered_regions(const Ground &ground, const ShapeList &regions,
                                           std::size_t first, std::size_t last);

GroundMatch match_grounds_to_regions(const std::vector<Ground> &grounds, const ShapeList &regions);

// Per region, the covering ground of the largest stored area; ties go to the smaller id.
std::vector<std::optional<std::uint64_t>>
region_owners(const std::vector<Ground> &grounds,
              const std::vector<std::vector<std::uint64_t>> &covered, const ShapeList &regions);

// At most one surface per ground, in ground order: an attached ground shows the regions it
// owns, or its stored area when it covers none.
std::vector<GroundSurface> ground_surfaces(const std::vector<Ground> &grounds,
                                           const ShapeList &regions);

// The surface kind of the slabs of a ground kind.
SurfaceKind ground_surface_kind(GroundKind kind);

// One slab bucket per surface key, grouped by kind (grass, sand, dirt, gravel, concrete), within
// a kind in the order the materials first appear; the keys are made on up to `threads` threads.
std::vector<MeshBucket> ground_surface_buckets(const std::vector<GroundSurface> &surfaces,
                                               const ShapeList &clear, unsigned threads = 1);

// The slab of one key: the surfaces merged, grown under the road edges, less the clear shapes.
std::optional<MeshBucket> ground_surface_bucket(const std::vector<GroundSurface> &surfaces,
                                                const ShapeList &clear, GroundSurfaceKey key);

} // namespace velbase::geom
