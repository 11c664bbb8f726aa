// Ground area commands: the fitting of attached grounds to the road-enclosed regions and the
// small builders of the ground panel and tool.
#include "velbase/history/ground_commands.h"

#include <algorithm>
#include <numeric>

#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/grounds/region_cache.h"
#include "velbase/geometry/mod.h"

namespace velbase {

using geom::shape_area;
using geom::ShapeList;

namespace {

// Rings and points are copied one for one in their order, so a region's outer ring and holes keep
// their places in the stored area.
CoordPolygon coord_polygon(const Shape &shape) {
    CoordPolygon poly;
    poly.reserve(shape.size());
    for (const Ring &ring : shape) {
        CoordRing r;
        r.reserve(ring.size());
        for (const Vec2 &p : ring)
            r.push_back({p.x, p.y});
        poly.push_back(std::move(r));
    }
    return poly;
}

// A new or refitted ground's area: exactly one region.
GroundArea one_region(CoordPolygon poly) {
    GroundArea area;
    area.push_back(std::move(poly));
    return area;
}

// Even-odd over every ring of the region at once, so a point in a hole is outside.
bool region_contains(const Shape &region, Vec2 p) {
    // Each ring around the point flips the answer: a point inside the outer ring and one hole
    // flips twice and ends false. A region without rings gives false.
    bool in = false;
    for (const Ring &ring : region)
        in = in != inside_even_odd(ring, p);
    return in;
}

// A fresh id for one more new ground of the same edit; none when the map has no id left.
std::optional<std::uint64_t> fresh_id(MapDoc &doc, std::optional<std::uint64_t> last) {
    // Taking an id moves the document's counter at once, whether or not the command being built is
    // ever applied.
    Result<std::uint64_t> id = take_next_id(doc);
    // on the top of the range `next_id` stays put, so the same id would come out twice
    if (!id || (last && *id <= *last))
        return std::nullopt;
    return *id;
}

// Copies the grounds, lets `change` edit the first with the id, and snapshots the result.
template <class F>
std::unique_ptr<GroundListCommand> change_ground(const MapDoc &doc, std::uint64_t id,
                                                 const char *label, F change) {
    // The edit is made on a copy, so the document stays as it is until the command is applied.
    std::vector<Ground> after = doc.grounds;
    auto it = std::find_if(after.begin(), after.end(), [&](const Ground &g) { return g.id == id; });
    if (it == after.end())
        return nullptr;
    change(*it);
    return ground_snapshot_command(label, doc.grounds, std::move(after));
}

} // namespace

std::unique_ptr<GroundListCommand> update_grounds_command(MapDoc &doc, GroundSplitPolicy policy) {
    geom::RegionCache fresh;
    return update_grounds_command(doc, policy, fresh);
}

std::unique_ptr<GroundListCommand> update_grounds_command(MapDoc &doc, GroundSplitPolicy policy,
                                                          geom::RegionCache &cache) {
    // This also returns for an empty ground list. It comes before the refresh, so without an
    // attached ground the costly regions are not built and the cache keeps what it had.
    if (std::none_of(doc.grounds.begin(), doc.grounds.end(),
                     [](const Ground &g) { return g.attached; }))
        return nullptr;
    geom::refresh_regions(cache, doc);
    const ShapeList &regions = cache.regions;
    // `covered` is indexed by a ground's position in `doc.grounds` and `owner` by a region's
    // index, so the ground list must not change between the refresh and the end of the loop.
    const geom::GroundMatch &match = cache.match;

    // New grounds wait in `made` and are appended after the loop, so the existing grounds keep
    // their relative order.
    std::vector<Ground> after, made;
    // Kept across all the grounds, not for each one, because every new id of this edit must be
    // greater than the one before it.
    std::optional<std::uint64_t> last_new;
    for (std::size_t i = 0; i < doc.grounds.size(); ++i) {
        const Ground &g = doc.grounds[i];
        if (!g.attached) {
            after.push_back(g);
            continue;
        }
        // A ground around which no region closes keeps its last area and is only marked open; a
        // later fitting that finds it a region clears the mark.
        if (match.covered[i].empty()) {
            Ground open = g;
            open.issue = ground_issue::Open{};
            after.push_back(std::move(open));
            continue;
        }
        std::vector<std::uint64_t> owned;
        for (std::uint64_t k : match.covered[i])
            if (match.owner[k] == i)
                owned.push_back(k);
        // Unlike an open ground, this one leaves the list. If grounds 0 and 1 both cover only
        // region 5 and `owner[5]` is 0, ground 1 is dropped here.
        if (owned.empty())
            continue; // another ground holds every region this one covers
        std::vector<double> area(owned.size());
        for (std::size_t k = 0; k < owned.size(); ++k)
            area[k] = shape_area(regions[owned[k]]);
        // `order` holds positions in `owned`, largest area first: areas 10, 40, 25 give 1, 2, 0.
        // The stable sort leaves equal areas in their covered order, so the result is repeatable.
        std::vector<std::size_t> order(owned.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
        Ground kept = g;
        // Clears an open or split mark left by an earlier fitting; the branch below sets a new
        // split where one is still needed.
        kept.issue = ground_issue::None{};
        // Asking leaves the area alone and stores the candidate pieces, largest first. Their
        // positions in that list are the numbers `choose_ground_command` takes. With a single
        // owned region there is nothing to ask and the ground is refitted as usual.
        if (owned.size() > 1 && policy == GroundSplitPolicy::Ask) {
            ground_issue::Split split;
            for (std::size_t k : order)
                split.pieces.push_back(coord_polygon(regions[owned[k]]));
            kept.area = g.area;
            kept.issue = std::move(split);
            after.push_back(std::move(kept));
            continue;
        }
        kept.area = one_region(coord_polygon(regions[owned[order.front()]]));
        after.push_back(std::move(kept));
        if (policy != GroundSplitPolicy::KeepBoth)
            continue;
        // Starts at 1 because the largest region went to the kept ground, which holds on to the
        // old id.
        for (std::size_t k = 1; k < order.size(); ++k) {
            std::optional<std::uint64_t> id = fresh_id(doc, last_new);
            if (!id)
                break; // no id left: the further pieces stay empty, as when keeping the larger
            last_new = id;
            Ground piece;
            piece.id = *id;
            piece.kind = g.kind;
            piece.attached = true;
            piece.area = one_region(coord_polygon(regions[owned[order[k]]]));
            piece.material = g.material;
            made.push_back(std::move(piece));
        }
    }
    after.insert(after.end(), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
    // Nothing here compares the old list with the new one, so the promise of no command when no
    // ground changes rests on the snapshot builder.
    return ground_snapshot_command("Update ground", doc.grounds, std::move(after));
}

std::optional<std::pair<std::uint64_t, std::unique_ptr<GroundListCommand>>>
add_ground_command(MapDoc &doc, Vec2 point, GroundKind kind) {
    // the regions as the fitting takes them, so that a fitting after it finds nothing to do
    geom::RegionCache fresh;
    geom::refresh_regions(fresh, doc);
    const ShapeList &regions = fresh.regions;
    auto region = std::find_if(regions.begin(), regions.end(),
                               [&](const Shape &r) { return region_contains(r, point); });
    if (region == regions.end())
        return std::nullopt;
    const auto at = static_cast<std::size_t>(region - regions.begin());
    // Detached grounds count as well, since the loop does not look at `attached`. The range from
    // `at` to `at + 1` limits the test to the region found.
    for (const Ground &g : doc.grounds)
        if (!geom::covered_regions(g, regions, at, at + 1).empty())
            return std::nullopt; // the region is taken
    // Taken only after the refusals above, so a point outside every region or in a taken one uses
    // up no id.
    std::optional<std::uint64_t> id = fresh_id(doc, std::nullopt);
    if (!id)
        return std::nullopt;
    std::vector<Ground> after = doc.grounds;
    Ground g;
    g.id = *id;
    g.kind = kind;
    g.attached = true;
    g.area = one_region(coord_polygon(*region));
    after.push_back(std::move(g));
    return std::pair{*id, ground_snapshot_command("Add ground", doc.grounds, std::move(after))};
}

std::unique_ptr<GroundListCommand> choose_ground_command(MapDoc &doc, std::uint64_t id,
                                                         const std::vector<std::uint64_t> &pieces) {
    auto it = std::find_if(doc.grounds.begin(), doc.grounds.end(),
                           [&](const Ground &g) { return g.id == id; });
    if (it == doc.grounds.end())
        return nullptr;
    // Points into the document's own ground, which stays valid because the list is only read until
    // the command is applied.
    const auto *split = std::get_if<ground_issue::Split>(&it->issue);
    if (!split)
        return nullptr;
    const Ground &g = *it;
    const std::size_t pos = static_cast<std::size_t>(it - doc.grounds.begin());
    std::vector<Ground> chosen;
    std::optional<std::uint64_t> last_new;
    // The order of `pieces` decides who keeps the id: 2, 0 gives piece 2 the old id and piece 0 a
    // fresh one. Numbers out of range are skipped and do not use up the old id.
    for (std::uint64_t k : pieces) {
        if (k >= split->pieces.size())
            continue;
        // Built from a default ground instead of a copy, so the split being resolved is not
        // carried over.
        Ground piece;
        if (chosen.empty()) {
            piece.id = g.id;
        } else {
            std::optional<std::uint64_t> fresh = fresh_id(doc, last_new);
            if (!fresh)
                break;
            last_new = fresh;
            piece.id = *fresh;
        }
        piece.kind = g.kind;
        piece.attached = g.attached;
        piece.area = one_region(split->pieces[k]);
        piece.material = g.material;
        chosen.push_back(std::move(piece));
    }
    std::vector<Ground> after;
    // The ground was found above, so the list has at least one entry and the subtraction cannot
    // wrap.
    after.reserve(doc.grounds.size() - 1 + chosen.size());
    for (const Ground &other : doc.grounds)
        if (&other != &g)
            after.push_back(other);
    // The pieces go in where the split ground stood: choosing P and Q for B in A, B, C gives A, P,
    // Q, C. With no valid piece the ground is simply removed, leaving A, C.
    after.insert(after.begin() + static_cast<std::ptrdiff_t>(std::min(pos, after.size())),
                 std::make_move_iterator(chosen.begin()), std::make_move_iterator(chosen.end()));
    return ground_snapshot_command("Choose ground", doc.grounds, std::move(after));
}

// An unknown id is not refused here: the copy then equals the present list and goes to the
// snapshot builder like any other.
std::unique_ptr<GroundListCommand> delete_ground_command(const MapDoc &doc, std::uint64_t id) {
    std::vector<Ground> after;
    for (const Ground &g : doc.grounds)
        if (g.id != id)
            after.push_back(g);
    return ground_snapshot_command("Delete ground", doc.grounds, std::move(after));
}

std::unique_ptr<GroundListCommand> detach_ground_command(const MapDoc &doc, std::uint64_t id) {
    return change_ground(doc, id, "Detach ground", [](Ground &g) {
        g.attached = false;
        // The fitting passes detached grounds through untouched, so a mark left here would never
        // be cleared by it.
        g.issue = ground_issue::None{};
    });
}

std::unique_ptr<GroundListCommand> ground_kind_command(const MapDoc &doc, std::uint64_t id,
                                                       GroundKind kind) {
    return change_ground(doc, id, "Change ground", [&](Ground &g) { g.kind = kind; });
}

std::unique_ptr<GroundListCommand> ground_material_command(const MapDoc &doc, std::uint64_t id,
                                                           std::optional<MaterialId> material) {
    // An empty `material` is stored as it is and so removes the ground's own choice.
    return change_ground(doc, id, "Change ground material",
                         [&](Ground &g) { g.material = material; });
}

} // namespace velbase
