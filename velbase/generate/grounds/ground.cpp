// Ground regions, their owners, the ground surfaces and the ground slabs.
#include "velbase/generate/grounds/ground.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "velbase/generate/roads/build_footprint.h"

namespace velbase::geom {
namespace {

// Closed-in pieces smaller than this are specks, not land.
constexpr double kLeastRegionArea = 1.0;
// Twice area over perimeter is about the width of a strip; narrower strips are slivers.
constexpr double kLeastRegionWidth = 0.3;
// A ground covers a region when they overlap by this much.
constexpr double kLeastCover = 0.25;
// Slabs reach this far under the road edges so no seam shows.
constexpr double kSlabGrowth = 0.15;
constexpr double kSlabTop = 0.08;

constexpr std::array<GroundKind, 5> kKindOrder = {GroundKind::Grass, GroundKind::Sand,
                                                  GroundKind::Dirt, GroundKind::Gravel,
                                                  GroundKind::Concrete};

double perimeter(const Contour &ring) {
    double sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        sum += distance(ring[i], ring[(i + 1) % ring.size()]);
    return sum;
}

bool is_region(const Shape &candidate) {
    if (candidate.empty())
        return false;
    double area = shape_area(candidate);
    double around = perimeter(candidate.front());
    // Written so that a NaN anywhere fails every comparison and drops the candidate.
    return area >= kLeastRegionArea && around > 0 && 2 * area / around >= kLeastRegionWidth;
}

// Holes lie inside the outer contour, so it bounds the whole shape.
PlaneBox box_of(const Shape &shape) {
    PlaneBox b;
    if (!shape.empty())
        b.add(shape.front());
    return b;
}

std::vector<PlaneBox> shape_boxes(const ShapeList &shapes) {
    std::vector<PlaneBox> boxes;
    boxes.reserve(shapes.size());
    for (const Shape &shape : shapes)
        boxes.push_back(box_of(shape));
    return boxes;
}

ShapeList pieces_of_hole(const ShapeList &footprint, const std::vector<PlaneBox> &boxes,
                         std::size_t s, std::size_t h) {
    const Shape &shape = footprint[s];
    // Roads lying inside the hole are shapes of their own: cut them out. The union's shapes do
    // not overlap, so one that meets the hole lies wholly inside it, and the shape around it
    // leaves it as it is; a street grid is one shape of many holes. They are cut out whole,
    // holes and all: the ground in their holes is their own holes' region, found once there.
    PlaneBox hole_box;
    hole_box.add(shape[h]);
    ShapeList near;
    for (std::size_t i = 0; i < footprint.size(); ++i)
        if (i != s && hole_box.contains(boxes[i]) && !footprint[i].empty())
            near.push_back({footprint[i].front()});
    Contour ring = shape[h];
    // Counterclockwise like the regions that the subtraction returns.
    if (signed_area(ring) < 0)
        std::reverse(ring.begin(), ring.end());
    return subtract_shapes({{std::move(ring)}}, near);
}

double stored_weight(const Ground &g) {
    double sum = 0;
    for (const Shape &s : ground_area_shapes(g.area))
        sum += shape_area(s);
    return sum;
}

bool covers(const std::vector<std::uint64_t> &list, std::uint64_t k) {
    return std::binary_search(list.begin(), list.end(), k);
}

GroundSurface surface_of(const Ground &g, ShapeList polygons) {
    return {std::move(polygons), g.material, g.id, g.attached, g.kind};
}

} // namespace

ShapeList ground_area_shapes(const GroundArea &area) {
    ShapeList out;
    out.reserve(area.size());
    for (const CoordPolygon &poly : area) {
        Shape shape;
        shape.reserve(poly.size());
        for (const CoordRing &ring : poly) {
            Contour c;
            c.reserve(ring.size());
            for (const Coord &p : ring)
                c.push_back({p[0], p[1]});
            shape.push_back(std::move(c));
        }
        out.push_back(std::move(shape));
    }
    return out;
}

ShapeList ground_regions(const MapDoc &doc) {
    return enclosed_regions(collect_road_footprints(road_pieces(doc)));
}

ShapeList enclosed_regions(const ShapeList &footprint) {
    const std::vector<PlaneBox> boxes = shape_boxes(footprint);
    ShapeList regions;
    for (std::size_t s = 0; s < footprint.size(); ++s)
        for (std::size_t h = 1; h < footprint[s].size(); ++h)
            for (Shape &candidate : pieces_of_hole(footprint, boxes, s, h))
                if (is_region(candidate))
                    regions.push_back(std::move(candidate));
    return regions;
}

ShapeList hole_pieces(const ShapeList &footprint, std::size_t s, std::size_t h) {
    return pieces_of_hole(footprint, shape_boxes(footprint), s, h);
}

bool is_ground_region(const Shape &candidate) {
    return is_region(candidate);
}

double intersection_area(const ShapeList &a, const ShapeList &b) {
    if (a.empty() || b.empty())
        return 0;
    double sum = 0;
    for (const Shape &s : intersect_shapes(a, b))
        sum += shape_area(s);
    return sum;
}

std::vector<std::uint64_t> covered_regions(const Ground &ground, const ShapeList &regions,
                                           std::size_t first, std::size_t last) {
    std::vector<std::uint64_t> out;
    ShapeList area = ground_area_shapes(ground.area);
    PlaneBox area_box = shapes_box(area);
    last = std::min(last, regions.size());
    for (std::size_t i = first; i < last; ++i) {
        // boxes that do not overlap cannot hold an overlap of any area
        if (!area_box.overlaps(box_of(regions[i])))
            continue;
        if (intersection_area(area, {regions[i]}) >= kLeastCover)
            out.push_back(i);
    }
    return out;
}

GroundMatch match_grounds_to_regions(const std::vector<Ground> &grounds, const ShapeList &regions) {
    GroundMatch m;
    m.covered.reserve(grounds.size());
    for (const Ground &g : grounds)
        m.covered.push_back(g.attached ? covered_regions(g, regions, 0, regions.size())
                                       : std::vector<std::uint64_t>{});
    m.owner = region_owners(grounds, m.covered, regions);
    return m;
}

std::vector<std::optional<std::uint64_t>>
region_owners(const std::vector<Ground> &grounds,
              const std::vector<std::vector<std::uint64_t>> &covered, const ShapeList &regions) {
    std::size_t n = std::min(grounds.size(), covered.size());
    // Weighed once per ground, not once per region it competes for.
    std::vector<std::optional<double>> weight(n);
    auto weigh = [&](std::size_t j) {
        if (!weight[j])
            weight[j] = stored_weight(grounds[j]);
        return *weight[j];
    };
    std::vector<std::optional<std::uint64_t>> owner(regions.size());
    for (std::size_t k = 0; k < regions.size(); ++k) {
        std::optional<std::size_t> best;
        for (std::size_t l = 0; l < n; ++l) {
            if (!covers(covered[l], k))
                continue;
            if (!best) {
                best = l;
                continue;
            }
            double wb = weigh(*best), wl = weigh(l);
            if (wl > wb || (!(wb > wl) && grounds[l].id < grounds[*best].id))
                best = l;
        }
        if (best)
            owner[k] = *best;
    }
    return owner;
}

std::vector<GroundSurface> ground_surfaces(const std::vector<Ground> &grounds,
                                           const ShapeList &regions) {
    std::vector<GroundSurface> out;
    out.reserve(grounds.size());
    bool any_attached =
        std::any_of(grounds.begin(), grounds.end(), [](const Ground &g) { return g.attached; });
    if (!any_attached) {
        for (const Ground &g : grounds)
            out.push_back(surface_of(g, ground_area_shapes(g.area)));
        return out;
    }
    GroundMatch m = match_grounds_to_regions(grounds, regions);
    for (std::size_t j = 0; j < grounds.size(); ++j) {
        const Ground &g = grounds[j];
        if (!g.attached || m.covered[j].empty()) {
            out.push_back(surface_of(g, ground_area_shapes(g.area)));
            continue;
        }
        ShapeList owned;
        for (std::size_t k = 0; k < regions.size(); ++k)
            if (m.owner[k] == j)
                owned.push_back(regions[k]);
        // Every region it covers went to a larger ground: nothing is shown for it.
        if (!owned.empty())
            out.push_back(surface_of(g, std::move(owned)));
    }
    return out;
}

SurfaceKind ground_surface_kind(GroundKind kind) {
    switch (kind) {
    case GroundKind::Grass:
        return SurfaceKind::Grass;
    case GroundKind::Sand:
        return SurfaceKind::Sand;
    case GroundKind::Dirt:
        return SurfaceKind::Dirt;
    case GroundKind::Gravel:
        return SurfaceKind::Gravel;
    case GroundKind::Concrete:
        return SurfaceKind::Concrete;
    }
    return SurfaceKind::Grass;
}

std::vector<MeshBucket> ground_surface_buckets(const std::vector<GroundSurface> &surfaces,
                                               const ShapeList &clear, unsigned threads) {
    std::vector<GroundSurfaceKey> keys;
    for (GroundKind kind : kKindOrder)
        for (const GroundSurface &s : surfaces) {
            GroundSurfaceKey key{kind, s.material};
            if (s.kind == kind && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
    // each key's slab on its own thread: every one is a union and a cut over the whole map
    std::vector<std::optional<MeshBucket>> made(keys.size());
    parallel_for(threads, keys.size(),
                 [&](std::size_t i) { made[i] = ground_surface_bucket(surfaces, clear, keys[i]); });
    std::vector<MeshBucket> out;
    for (std::optional<MeshBucket> &b : made)
        if (b)
            out.push_back(std::move(*b));
    return out;
}

std::optional<MeshBucket> ground_surface_bucket(const std::vector<GroundSurface> &surfaces,
                                                const ShapeList &clear, GroundSurfaceKey key) {
    ShapeList gathered, attached, detached, above; // above: the other keys' detached grounds
    for (const GroundSurface &s : surfaces) {
        const bool own = s.kind == key.kind && s.material == key.material;
        if (own)
            gathered.insert(gathered.end(), s.polygons.begin(), s.polygons.end());
        ShapeList &to = own ? (s.attached ? attached : detached) : above;
        if (own || !s.attached)
            to.insert(to.end(), s.polygons.begin(), s.polygons.end());
    }
    if (gathered.empty())
        return std::nullopt;
    ShapeList slab;
    if (attached.empty() || above.empty()) {
        slab = offset_shapes(union_shapes(std::move(gathered)), kSlabGrowth);
    } else {
        // Detached grounds lie over the attached ones: slabs at one height would flicker where
        // they overlap, so the attached ones are cut away under every other detached ground.
        slab = subtract_shapes(offset_shapes(union_shapes(std::move(attached)), kSlabGrowth),
                               offset_shapes(union_shapes(std::move(above)), kSlabGrowth));
        if (!detached.empty()) {
            ShapeList own = offset_shapes(union_shapes(std::move(detached)), kSlabGrowth);
            slab.insert(slab.end(), own.begin(), own.end());
            slab = union_shapes(std::move(slab));
        }
    }
    slab = subtract_shapes(std::move(slab), clear);
    MeshPart mesh = prism_mesh(slab, 0, kSlabTop);
    if (mesh.indices.empty())
        return std::nullopt;
    MeshBucket b;
    b.mesh = std::move(mesh);
    b.material = key.material;
    b.height = kSlabTop;
    b.fit = GroundFit::SplitGround;
    b.kind = ground_surface_kind(key.kind);
    return b;
}

} // namespace velbase::geom
