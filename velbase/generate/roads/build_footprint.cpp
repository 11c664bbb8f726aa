// The road network footprint: road pieces, the merged at-grade outline and the surface groups.
#include "velbase/generate/roads/build_footprint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "velbase/generate/roads/stroke.h"
#include "velbase/geometry/tiles.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Items further from ground level are bridges or tunnels: not part of the land's footprint.
constexpr double at_grade_level = 3;
// Lanes win over footpaths and edges of another road within this difference of level.
constexpr double same_level = 3;
// The footpaths less the lanes of a network of this many points on are taken by tiles of this
// side, so that a connected network costs what its length costs.
constexpr std::size_t tiled_from = 8000;
constexpr double cut_tile = 128;

bool at_grade_flat(const FootprintItem &item) {
    return !item.slope && std::abs(item.level_height) < at_grade_level;
}

// What groups share, bar the material: kind, heights and slope.
struct SurfaceKey {
    SurfaceKind kind;
    double height;
    double level_height;
    const std::optional<SlopedPath> *slope;

    bool operator==(const SurfaceKey &o) const {
        return kind == o.kind && height == o.height && level_height == o.level_height &&
               *slope == *o.slope;
    }
    std::uint64_t hash() const {
        std::uint64_t h = static_cast<std::uint64_t>(kind);
        hash_mix(h, hash_bits(height));
        hash_mix(h, hash_bits(level_height));
        if (*slope) {
            hash_mix(h, hash_bits((*slope)->start_height));
            hash_mix(h, hash_bits((*slope)->end_height));
            for (Vec2 p : (*slope)->path) {
                hash_mix(h, hash_bits(p.x));
                hash_mix(h, hash_bits(p.y));
            }
        }
        return h;
    }
};

SurfaceKey key_of(const FootprintItem &i) {
    return {i.kind, i.height, i.level_height, &i.slope};
}

std::uint64_t material_hash(const std::optional<MaterialId> &m) {
    return m ? 1 + static_cast<std::uint64_t>(*m) : 0;
}

// The union of shapes joined where they meet edge to edge: a single joined shape still goes
// through the polygon operations, so that what comes back is an outline cleaned as before.
ShapeList unite_joined(ShapeList shapes) {
    if (shapes.size() <= 1)
        return shapes;
    ShapeList joined = join_neighbouring_shapes(std::move(shapes));
    return joined.size() == 1 ? union_in_one_pass(joined) : union_shapes(std::move(joined));
}

// Items of one key gathered into one group, groups in order of creation.
std::vector<FootprintItem> gather_groups(const RoadItemLists &lists) {
    std::vector<FootprintItem> groups;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash;
    for (const std::vector<FootprintItem> &list : lists) {
        for (const FootprintItem &item : list) {
            if (item.shapes.empty())
                continue;
            SurfaceKey key = key_of(item);
            std::uint64_t h = key.hash();
            hash_mix(h, material_hash(item.material));
            std::vector<std::size_t> &same = by_hash[h];
            auto found = std::find_if(same.begin(), same.end(), [&](std::size_t g) {
                return groups[g].material == item.material && key_of(groups[g]) == key;
            });
            if (found != same.end()) {
                ShapeList &to = groups[*found].shapes;
                to.insert(to.end(), item.shapes.begin(), item.shapes.end());
                continue;
            }
            same.push_back(groups.size());
            groups.push_back(item);
        }
    }
    return groups;
}

bool yields_to_lanes(SurfaceKind kind) {
    auto k = static_cast<std::uint8_t>(kind);
    return k >= static_cast<std::uint8_t>(SurfaceKind::Footpath) &&
           k <= static_cast<std::uint8_t>(SurfaceKind::Rail);
}

void append(ShapeList &to, const ShapeList &from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Each group merged; where two materials of one surface overlap the later group
// keeps the overlap; one road's lanes win over another's footpaths, verges and edges at about
// their level. A group that lanes cut is not merged on its own first: its raw shapes go into one
// difference with everything that cuts it, which merges them on the way and spares the union of
// a surface riddled with the lanes' holes. The region is the same.
void merge_and_cut(std::vector<FootprintItem> &groups, TileMemo *memo, unsigned threads) {
    const std::size_t n = groups.size();
    std::vector<std::size_t> roads; // flat road surfaces, in group order
    for (std::size_t i = 0; i < n; ++i)
        if (groups[i].kind == SurfaceKind::Road && !groups[i].slope)
            roads.push_back(i);
    auto near_level = [&](std::size_t r, const FootprintItem &g) {
        return std::abs(groups[r].level_height - g.level_height) < same_level;
    };
    std::vector<char> under_lanes(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const FootprintItem &g = groups[i];
        under_lanes[i] = !g.slope && yields_to_lanes(g.kind) &&
                         std::any_of(roads.begin(), roads.end(),
                                     [&](std::size_t r) { return near_level(r, g); });
        if (!under_lanes[i])
            groups[i].shapes =
                subtract_in_tiles(groups[i].shapes, {}, cut_tile, tiled_from, memo, threads);
    }

    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash;
    for (std::size_t i = 0; i < n; ++i)
        by_hash[key_of(groups[i]).hash()].push_back(i);
    std::vector<ShapeList> cuts(n);
    for (std::size_t i = 0; i < n; ++i) {
        SurfaceKey key = key_of(groups[i]);
        for (std::size_t j : by_hash[key.hash()])
            if (j > i && groups[j].material != groups[i].material && key_of(groups[j]) == key)
                append(cuts[i], groups[j].shapes);
        if (!under_lanes[i] && !cuts[i].empty())
            groups[i].shapes =
                subtract_in_tiles(groups[i].shapes, cuts[i], cut_tile, tiled_from, memo, threads);
    }

    // road surfaces are never cut by lanes, so they are final here
    for (std::size_t i = 0; i < n; ++i) {
        if (!under_lanes[i])
            continue;
        for (std::size_t r : roads)
            if (near_level(r, groups[i]))
                append(cuts[i], groups[r].shapes);
        groups[i].shapes =
            subtract_in_tiles(groups[i].shapes, cuts[i], cut_tile, tiled_from, memo, threads);
    }
}

} // namespace

std::optional<Contour> join_along_shared_run(const Contour &a, const Contour &b) {
    const std::size_t n = a.size(), m = b.size();
    if (n < 3 || m < 3)
        return std::nullopt;
    auto finite = [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!std::all_of(a.begin(), a.end(), finite) || !std::all_of(b.begin(), b.end(), finite))
        return std::nullopt;
    // b's corners in order, to look a's up; a corner twice in b makes the walk ambiguous
    std::vector<std::size_t> order(m);
    for (std::size_t j = 0; j < m; ++j)
        order[j] = j;
    auto before = [&](Vec2 p, Vec2 q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return before(b[i], b[j]); });
    for (std::size_t k = 1; k < m; ++k)
        if (b[order[k - 1]] == b[order[k]])
            return std::nullopt;
    auto index_in_b = [&](Vec2 p) {
        auto it = std::lower_bound(order.begin(), order.end(), p,
                                   [&](std::size_t j, Vec2 q) { return before(b[j], q); });
        return it != order.end() && b[*it] == p ? *it : m;
    };
    // edge i of a, from a[i] to a[i + 1], is shared when b runs from a[i + 1] to a[i]
    std::vector<char> shared(n, 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = index_in_b(a[i]);
        if (j < m && b[(j + m - 1) % m] == a[(i + 1) % n]) {
            shared[i] = 1;
            ++count;
        }
    }
    if (count == 0 || count + 1 >= n || count + 1 >= m)
        return std::nullopt;
    std::size_t s = n;
    for (std::size_t i = 0; i < n; ++i)
        if (shared[i] && !shared[(i + n - 1) % n]) {
            if (s != n)
                return std::nullopt; // more than one run
            s = i;
        }
    const std::size_t e = (s + count) % n; // the run ends at a[e]
    for (std::size_t t = 0; t < count; ++t)
        if (!shared[(s + t) % n])
            return std::nullopt;
    const std::size_t js = index_in_b(a[s]);
    Contour out;
    out.reserve(n + m - 2 * count);
    for (std::size_t t = 0; t + count <= n; ++t)
        out.push_back(a[(e + t) % n]); // a's own part, from a[e] round to a[s]
    for (std::size_t t = 1; t + count < m; ++t)
        out.push_back(b[(js + t) % m]); // b's own part, from after a[s] to before a[e]
    return out;
}

namespace {

// Whether ring b is ring a walked the other way round, from any corner.
bool reverse_of(const Contour &a, const Contour &b) {
    const std::size_t n = a.size();
    if (n == 0 || b.size() != n)
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (!(b[k] == a[0]))
            continue;
        bool all = true;
        for (std::size_t i = 1; i < n && all; ++i)
            all = a[i] == b[(k + n - i) % n];
        if (all)
            return true;
    }
    return false;
}

// Drops each ring of `to` that a ring of `from` walks back, with that ring, and hands over the
// rest of `from`: closed rings walked both ways wind nowhere. False, with nothing changed, when
// no ring cancels.
bool cancel_reversed_rings(Shape &to, Shape &from) {
    bool any = false;
    for (std::size_t i = 0; i < from.size();) {
        auto match = std::find_if(to.begin(), to.end(),
                                  [&](const Contour &c) { return reverse_of(c, from[i]); });
        if (match == to.end()) {
            ++i;
            continue;
        }
        to.erase(match);
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
        any = true;
    }
    if (any)
        std::move(from.begin(), from.end(), std::back_inserter(to));
    return any;
}

} // namespace

ShapeList join_neighbouring_shapes(ShapeList shapes) {
    ShapeList out;
    out.reserve(shapes.size());
    for (Shape &shape : shapes) {
        if (!out.empty()) {
            Shape &last = out.back();
            if (last.size() == 1 && shape.size() == 1) {
                if (std::optional<Contour> joined = join_along_shared_run(last[0], shape[0])) {
                    last[0] = std::move(*joined);
                    continue;
                }
            }
            if (cancel_reversed_rings(last, shape)) {
                if (last.empty())
                    out.pop_back();
                continue;
            }
        }
        out.push_back(std::move(shape));
    }
    return out;
}

RoadItemLists road_pieces(const MapDoc &doc, const ForEachIndex &for_each) {
    return road_pieces(doc, junction_specs(doc), for_each);
}

RoadItemLists road_pieces(const MapDoc &doc, const std::vector<RoundaboutRecord> &roundabouts,
                          const ForEachIndex &for_each) {
    RoadItemLists lists(doc.polylines.size());
    lists.reserve(doc.polylines.size() + 1); // the roundabout list
    const auto stroke = [&](std::size_t i) { lists[i] = stroke_roads(doc.polylines[i]); };
    if (for_each)
        for_each(lists.size(), stroke);
    else
        for (std::size_t i = 0; i < lists.size(); ++i)
            stroke(i);
    cut_roundabouts(lists, roundabouts);
    return lists;
}

ShapeList collect_road_footprints(const RoadItemLists &lists) {
    // Each list is united first: a road's strips share their boundary lines, so that union is
    // small and exact, and the union of all then meets only the roads' outlines.
    ShapeList all;
    for (const std::vector<FootprintItem> &list : lists) {
        ShapeList road = list_footprint(list);
        all.insert(all.end(), std::make_move_iterator(road.begin()),
                   std::make_move_iterator(road.end()));
    }
    return unite_list_footprints(all);
}

ShapeList unite_list_footprints(const ShapeList &footprints, TileMemo *memo, unsigned threads) {
    ShapeList out = unite_by_tiles(footprints, cut_tile, tiled_from, memo, threads);
    if (memo)
        memo->sweep();
    return out;
}

ShapeList list_footprint(const std::vector<FootprintItem> &list) {
    ShapeList road;
    for (const FootprintItem &item : list)
        if (at_grade_flat(item))
            road.insert(road.end(), item.shapes.begin(), item.shapes.end());
    // neighbouring strips share their boundary lines: joined there first, the union meets
    // only the road's outline
    return unite_joined(std::move(road));
}

ShapeList road_footprint_polygons(const MapDoc &doc) {
    ShapeList out = collect_road_footprints(road_pieces(doc));
    for (const Building &b : doc.buildings)
        if (std::optional<Contour> outline = clean_polygon(b.points))
            out.push_back({std::move(*outline)});
    return out;
}

std::vector<FootprintItem> group_road_pieces(const RoadItemLists &lists, TileMemo *memo,
                                             unsigned threads) {
    std::vector<FootprintItem> groups = gather_groups(lists);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const FootprintItem &a, const FootprintItem &b) {
                         return total_less(a.height + a.level_height, b.height + b.level_height);
                     });
    merge_and_cut(groups, memo, threads);
    if (memo)
        memo->sweep();
    return groups;
}

} // namespace velbase::geom
