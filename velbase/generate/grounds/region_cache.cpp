// The cached road regions: a whole build, and the rebuild around the roads an edit changed.
//
// Each hole's regions come from the union of only the shapes that meet its window (the hole's
// box grown and snapped outwards to a coarse grid), never from the union of the whole network,
// whose outlines shift with what lies far away. A whole build finds the holes in the whole
// union and takes each through its window; windows that those unions show are taken in turn.
//
// The rebuild after an edit. Let D be boxes around every footprint shape that the edit removed
// or added, and B a box holding D and every cached window that meets D.
// - A window that misses D sees the same shapes as before: its regions stay.
// - The union of the shapes whose boxes meet B has, inside B, the holes of the whole network:
//   a shape left out misses B, so it neither fills nor bounds a hole in B.
// - A new hole meeting D is either a hole of that union lying in B, or it runs out of B. Then
//   it shows in the union as a hole reaching out of B (B grows and the union is taken again)
//   or as open ground inside D, not covered by the union's outlines: the whole build is taken.
// Every region is turned to a canonical form, so the regions found either way compare equal.
#include "velbase/generate/grounds/region_cache.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/stroke.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Changed shapes lie inside their boxes grown by this, not on the border.
constexpr double kChangeMargin = 0.01;
// Each hole's regions are taken from the union of the shapes around it only, seen through a
// window: its box grown a little and snapped outwards to a coarse grid, so that the same hole
// found in a union of more or fewer shapes gets the same window.
constexpr double kWindowMargin = 1;
constexpr double kWindowStep = 16;
// Rounds of growing B before the whole build is taken instead.
constexpr int kMaxRounds = 8;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool point_less(Vec2 a, Vec2 b) {
    if (total_less(a.x, b.x))
        return true;
    if (total_less(b.x, a.x))
        return false;
    return total_less(a.y, b.y);
}

bool contour_less(const Contour &a, const Contour &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), point_less);
}

bool shape_less(const Shape &a, const Shape &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), contour_less);
}

Shape canonical_shape(Shape shape) {
    for (Contour &ring : shape)
        std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end(), point_less),
                    ring.end());
    if (shape.size() > 2)
        std::sort(shape.begin() + 1, shape.end(), contour_less);
    return shape;
}

PlaneBox box_of(const Contour &ring) {
    PlaneBox b;
    b.add(ring);
    return b;
}

// Holes lie inside the outer ring.
PlaneBox box_of(const Shape &shape) {
    return shape.empty() ? PlaneBox{} : box_of(shape.front());
}

bool meets_any(const PlaneBox &a, const std::vector<PlaneBox> &boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const PlaneBox &b) { return a.overlaps(b); });
}

bool finite(const PlaneBox &b) {
    return std::isfinite(b.lo.x) && std::isfinite(b.lo.y) && std::isfinite(b.hi.x) &&
           std::isfinite(b.hi.y);
}

PlaneBox window_of(const PlaneBox &hole) {
    auto lo = [](double v) { return std::floor((v - kWindowMargin) / kWindowStep) * kWindowStep; };
    auto hi = [](double v) { return std::ceil((v + kWindowMargin) / kWindowStep) * kWindowStep; };
    return {{lo(hole.lo.x), lo(hole.lo.y)}, {hi(hole.hi.x), hi(hole.hi.y)}};
}

bool box_less(const PlaneBox &a, const PlaneBox &b) {
    const double ka[4] = {a.lo.x, a.lo.y, a.hi.x, a.hi.y}, kb[4] = {b.lo.x, b.lo.y, b.hi.x, b.hi.y};
    return std::lexicographical_compare(ka, ka + 4, kb, kb + 4, total_less);
}

// A region found, with the window of its hole and a key to follow it through the sort.
struct Found {
    Shape region;
    PlaneBox window;
    std::size_t key = kNone;
};

// Every united shape whose box meets `b`, in list order.
ShapeList shapes_meeting(const RegionCache &c, const PlaneBox &b) {
    ShapeList out;
    for (std::size_t l = 0; l < c.united.size(); ++l)
        for (std::size_t k = 0; k < c.united[l].size(); ++k)
            if (c.united_boxes[l][k].overlaps(b))
                out.push_back(c.united[l][k]);
    return out;
}

// The windows of the holes of a footprint, for the holes that `wanted` picks.
template <class Wanted>
void add_hole_windows(const ShapeList &footprint, std::vector<PlaneBox> &out, Wanted wanted) {
    for (const Shape &s : footprint)
        for (std::size_t h = 1; h < s.size(); ++h) {
            const PlaneBox hole = box_of(s[h]);
            if (finite(hole) && wanted(hole))
                out.push_back(window_of(hole));
        }
}

// The regions of every hole whose window is one of `start`, and of the windows the unions
// around those find in turn; `known` windows are skipped and grow by the ones taken. Gives the
// windows taken.
std::vector<PlaneBox> add_window_regions(const RegionCache &c, std::vector<PlaneBox> start,
                                         std::vector<PlaneBox> &known, std::vector<Found> &out,
                                         std::size_t &next_key) {
    auto is_known = [&](const PlaneBox &w) {
        return std::binary_search(known.begin(), known.end(), w, box_less);
    };
    std::vector<PlaneBox> taken;
    while (!start.empty()) {
        const PlaneBox w = start.back();
        start.pop_back();
        if (is_known(w))
            continue;
        known.insert(std::upper_bound(known.begin(), known.end(), w, box_less), w);
        taken.push_back(w);
        const ShapeList around = union_in_one_pass(shapes_meeting(c, w));
        for (std::size_t s = 0; s < around.size(); ++s)
            for (std::size_t h = 1; h < around[s].size(); ++h) {
                const PlaneBox hole = box_of(around[s][h]);
                if (!finite(hole))
                    continue;
                const PlaneBox own = window_of(hole);
                if (!(own == w)) {
                    start.push_back(own); // a hole of its own window, maybe not seen yet
                    continue;
                }
                for (Shape &piece : hole_pieces(around, s, h)) {
                    Shape region = canonical_shape(std::move(piece));
                    if (is_ground_region(region))
                        out.push_back({std::move(region), w, next_key++});
                }
            }
    }
    return taken;
}

// Stores the regions in canonical order; gives, per key below `keys`, the region's new index,
// or kNone for a key no region holds.
std::vector<std::size_t> store_regions(RegionCache &c, std::vector<Found> found, std::size_t keys) {
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return shape_less(a.region, b.region); });
    std::vector<std::size_t> index(keys, kNone);
    c.regions.clear();
    c.region_windows.clear();
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].key < keys)
            index[found[i].key] = i;
        c.regions.push_back(std::move(found[i].region));
        c.region_windows.push_back(found[i].window);
    }
    return index;
}

ShapeList all_united(const RegionCache &c) {
    ShapeList all;
    for (const ShapeList &list : c.united)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

std::vector<PlaneBox> boxes_of(const ShapeList &shapes) {
    std::vector<PlaneBox> out;
    out.reserve(shapes.size());
    for (const Shape &s : shapes)
        out.push_back(box_of(s));
    return out;
}

void build_whole(RegionCache &c, const MapDoc &doc) {
    c.polylines = doc.polylines;
    c.junctions = doc.junctions;
    c.crossings = find_crossings(doc.polylines);
    c.records = junction_specs(doc, c.crossings);
    c.strokes.clear();
    c.strokes.reserve(doc.polylines.size());
    for (const Polyline &road : doc.polylines)
        c.strokes.push_back(stroke_roads(road));
    c.lists = c.strokes;
    cut_road_lists(c.lists, c.records, std::vector<char>(c.lists.size(), 1));
    c.lists.push_back(roundabout_items(c.records));
    c.united.clear();
    c.united_boxes.clear();
    for (const std::vector<FootprintItem> &list : c.lists) {
        c.united.push_back(list_footprint(list));
        c.united_boxes.push_back(boxes_of(c.united.back()));
    }
    // the whole union only points at the holes; each is taken through its window
    std::vector<PlaneBox> start;
    add_hole_windows(union_shapes(all_united(c)), start, [](const PlaneBox &) { return true; });
    std::vector<Found> found;
    std::size_t keys = 0;
    c.windows.clear();
    add_window_regions(c, std::move(start), c.windows, found, keys);
    store_regions(c, std::move(found), 0);
    c.filled = true;
    ++c.whole_builds;
}

bool same_roads_in_order(const RegionCache &c, const MapDoc &doc) {
    if (!c.filled || c.polylines.size() != doc.polylines.size() || c.junctions != doc.junctions ||
        c.lists.size() != doc.polylines.size() + 1)
        return false;
    for (std::size_t i = 0; i < doc.polylines.size(); ++i)
        if (c.polylines[i].id != doc.polylines[i].id)
            return false;
    return true;
}

PlaneBox circle_box(const RoundaboutRecord &r) {
    const double reach = r.island_r + r.ring_w;
    return {{r.centre.x - reach, r.centre.y - reach}, {r.centre.x + reach, r.centre.y + reach}};
}

// Boxes of the roundabouts in one list and not the other.
std::vector<PlaneBox> changed_circles(const std::vector<RoundaboutRecord> &a,
                                      const std::vector<RoundaboutRecord> &b) {
    std::vector<PlaneBox> out;
    auto add_missing = [&](const std::vector<RoundaboutRecord> &from,
                           const std::vector<RoundaboutRecord> &in) {
        for (const RoundaboutRecord &r : from)
            if (std::find(in.begin(), in.end(), r) == in.end())
                out.push_back(circle_box(r));
    };
    add_missing(a, b);
    add_missing(b, a);
    return out;
}

// Whether the cut may touch one of the items: it looks at each item's box as a whole.
bool items_meet(const std::vector<FootprintItem> &items, const std::vector<PlaneBox> &boxes) {
    for (const FootprintItem &item : items) {
        PlaneBox b;
        for (const Shape &s : item.shapes)
            b.add(box_of(s));
        if (!finite(b) || meets_any(b, boxes))
            return true;
    }
    return false;
}

// Boxes, grown a little, of the shapes in one list and not the other.
void add_changed_shapes(const ShapeList &before, const ShapeList &after,
                        std::vector<PlaneBox> &out) {
    auto add_missing = [&](const ShapeList &from, const ShapeList &in) {
        for (const Shape &s : from) {
            if (std::find(in.begin(), in.end(), s) != in.end())
                continue;
            PlaneBox b = box_of(s);
            out.push_back(b.widened(kChangeMargin));
        }
    };
    add_missing(before, after);
    add_missing(after, before);
}

Shape rectangle(const PlaneBox &b) {
    return {{{b.lo.x, b.lo.y}, {b.hi.x, b.lo.y}, {b.hi.x, b.hi.y}, {b.lo.x, b.hi.y}}};
}

// Rebuilds the regions that the changes in D may reach; false when that cannot be settled
// near them, and the whole build must be taken.
bool rebuild_near(RegionCache &c, const std::vector<PlaneBox> &changed,
                  std::vector<std::size_t> &moved, std::vector<std::size_t> &fresh) {
    PlaneBox near;
    for (const PlaneBox &d : changed) {
        if (!finite(d))
            return false;
        near.add(d);
    }
    for (const PlaneBox &w : c.windows)
        if (meets_any(w, changed))
            near.add(w);
    ShapeList changed_area;
    for (const PlaneBox &d : changed)
        changed_area.push_back(rectangle(d));
    for (int round = 0; round < kMaxRounds; ++round) {
        const ShapeList footprint = union_shapes(shapes_meeting(c, near));
        // Open ground inside D may belong to a hole that runs far beyond B.
        ShapeList filled;
        for (const Shape &s : footprint)
            filled.push_back({s.front()});
        double open = 0;
        for (const Shape &s : subtract_shapes(changed_area, union_shapes(std::move(filled))))
            open += shape_area(s);
        if (open > 0)
            return false;
        bool grew = false;
        std::vector<PlaneBox> start;
        add_hole_windows(footprint, start, [&](const PlaneBox &hole) {
            if (!meets_any(window_of(hole), changed))
                return false;
            if (!near.contains(hole)) {
                near.add(window_of(hole));
                grew = true;
            }
            return true;
        });
        if (grew)
            continue;
        // the windows clear of D keep their regions, keyed by their former index; the others
        // are taken again, after them
        const std::size_t old_count = c.regions.size();
        std::vector<Found> found;
        for (std::size_t i = 0; i < old_count; ++i)
            if (!meets_any(c.region_windows[i], changed))
                found.push_back({std::move(c.regions[i]), c.region_windows[i], i});
        std::erase_if(c.windows, [&](const PlaneBox &w) { return meets_any(w, changed); });
        std::size_t keys = old_count;
        add_window_regions(c, std::move(start), c.windows, found, keys);
        std::vector<std::size_t> index = store_regions(c, std::move(found), keys);
        const auto split = index.begin() + static_cast<std::ptrdiff_t>(old_count);
        moved.assign(index.begin(), split);
        fresh.assign(split, index.end());
        return true;
    }
    return false;
}

// Brings the roads, the cuts and the united lists up to `doc`; gives the boxes of the footprint
// shapes that changed.
std::vector<PlaneBox> refresh_roads(RegionCache &c, const MapDoc &doc) {
    const std::size_t n = doc.polylines.size();
    std::vector<char> changed(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
        if (c.polylines[i] != doc.polylines[i])
            changed[i] = any = 1;
    if (!any)
        return {};
    c.crossings = refresh_crossings(doc.polylines, std::move(c.crossings), changed);
    std::vector<RoundaboutRecord> records = junction_specs(doc, c.crossings);
    std::vector<char> recut = changed;
    recut.push_back(0);
    if (records != c.records) {
        const std::vector<PlaneBox> circles = changed_circles(c.records, records);
        for (std::size_t i = 0; i < n; ++i)
            if (!recut[i] && items_meet(c.strokes[i], circles))
                recut[i] = 1;
        recut[n] = 1;
        c.records = std::move(records);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (changed[i]) {
            c.polylines[i] = doc.polylines[i];
            c.strokes[i] = stroke_roads(doc.polylines[i]);
        }
        if (recut[i])
            c.lists[i] = c.strokes[i];
    }
    cut_road_lists(c.lists, c.records, recut);
    if (recut[n])
        c.lists[n] = roundabout_items(c.records);
    std::vector<PlaneBox> boxes;
    for (std::size_t l = 0; l <= n; ++l) {
        if (!recut[l])
            continue;
        ShapeList united = list_footprint(c.lists[l]);
        add_changed_shapes(c.united[l], united, boxes);
        c.united[l] = std::move(united);
        c.united_boxes[l] = boxes_of(c.united[l]);
    }
    return boxes;
}

// The match for `grounds`; where `moved` and `fresh` are given, a ground as it was cached keeps
// its cover of the regions that stayed and is tried only on the fresh ones.
void refresh_match(RegionCache &c, const std::vector<Ground> &grounds,
                   const std::vector<std::size_t> *moved, const std::vector<std::size_t> &fresh) {
    std::vector<std::vector<std::uint64_t>> covered(grounds.size());
    for (std::size_t j = 0; j < grounds.size(); ++j) {
        const Ground &g = grounds[j];
        if (!g.attached)
            continue;
        if (!moved || j >= c.grounds.size() || !(c.grounds[j] == g) ||
            j >= c.match.covered.size()) {
            covered[j] = covered_regions(g, c.regions, 0, c.regions.size());
            continue;
        }
        for (std::uint64_t k : c.match.covered[j])
            if (k < moved->size() && (*moved)[k] != kNone)
                covered[j].push_back((*moved)[k]);
        for (std::size_t k : fresh) {
            std::vector<std::uint64_t> one = covered_regions(g, c.regions, k, k + 1);
            covered[j].insert(covered[j].end(), one.begin(), one.end());
        }
        std::sort(covered[j].begin(), covered[j].end());
    }
    c.match.owner = region_owners(grounds, covered, c.regions);
    c.match.covered = std::move(covered);
    c.grounds = grounds;
}

} // namespace

void refresh_regions(RegionCache &cache, const MapDoc &doc) {
    if (!same_roads_in_order(cache, doc)) {
        build_whole(cache, doc);
        refresh_match(cache, doc.grounds, nullptr, {});
        return;
    }
    const std::vector<PlaneBox> changed = refresh_roads(cache, doc);
    std::vector<std::size_t> moved(cache.regions.size()), fresh;
    for (std::size_t i = 0; i < moved.size(); ++i)
        moved[i] = i;
    if (!changed.empty()) {
        if (rebuild_near(cache, changed, moved, fresh)) {
            ++cache.partial_builds;
        } else {
            build_whole(cache, doc);
            refresh_match(cache, doc.grounds, nullptr, {});
            return;
        }
    }
    refresh_match(cache, doc.grounds, &moved, fresh);
}

ShapeList canonical_regions(ShapeList regions) {
    for (Shape &s : regions)
        s = canonical_shape(std::move(s));
    std::sort(regions.begin(), regions.end(), shape_less);
    return regions;
}

} // namespace velbase::geom
