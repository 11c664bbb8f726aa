// Junction records and roundabout cuts.
//
// [SECTION] circles
// [SECTION] junction records
// [SECTION] roundabout cuts
#include "velbase/generate/roads/build_junctions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <variant>

#include "velbase/generate/roads/intersect.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Decides which road graph nodes become roundabouts, cuts their circles out of the at-grade road
// pieces and makes the surfaces that fill the holes. A node yields a record of centre, radii and
// heights, either from a style pinned near it or from the automatic rule for roads with medians.
// The records then drive two steps that must agree on the outer radius: the cut through the road
// lists, and the ring, kerb band, island edge and grass laid in its place. The cut has to come
// before the new items join the lists, or the circles would remove them as well.
constexpr double two_pi = 2 * std::numbers::pi;

// Circles are smooth enough at 6 points per metre of radius, and never coarser or finer.
constexpr double circle_points_per_metre = 6;
constexpr std::uint64_t circle_min_points = 48;
// The two bounds meet the 6 points per metre at radii of 8 m and 32 m: below 8 m a circle has 48
// points, above 32 m it has 192.
constexpr std::uint64_t circle_max_points = 192;

// The automatic rule: arms closer than this are one way out, not a pair.
constexpr double min_arm_gap = 0.1;
// Smallest outer diameter-like measure of an automatic roundabout, and its fixed ring.
constexpr double auto_min_reach = 9;
// The ring keeps this width whatever the arms need, so a wider reach goes into the island: a reach
// of 15 m gives an island radius of 8 m.
constexpr double auto_ring_w = 7;
constexpr double auto_island_h = 0.3;
// The smallest reach less the ring, 9 - 7, is exactly this, so the bound starts to matter only
// when one of those two constants changes.
constexpr double auto_min_island_r = 2;

// Roads are cut just inside the ring's outer edge, so the ring overlaps them slightly.
constexpr double cut_inset = 0.05;
constexpr double kerb_band_w = 2;
constexpr double kerb_band_h = 0.35;
constexpr double island_edge_w = 0.4;
// An island edge thinner than this leaves no grass inside it.
constexpr double min_grass_r = 0.05;
// Items further from ground level are bridges or tunnels and keep their shape.
constexpr double at_grade_level = 3;

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] circles

Shape circle_polygon(double x, double y, double r) {
    // a circle of no radius, or a negative or undefined one, is its centre
    if (!(r > 0))
        r = 0;
    double wanted = std::ceil(circle_points_per_metre * r);
    // The cap is applied while the count is still a double, because converting a huge or infinite
    // value to an integer is undefined. A radius of 10 m gives 60 points, and a radius of 0 gives
    // 0, which the clamp raises to 48 coincident points.
    std::uint64_t n =
        wanted > 0
            ? static_cast<std::uint64_t>(std::min(wanted, static_cast<double>(circle_max_points)))
            : 0;
    n = std::clamp(n, circle_min_points, circle_max_points);
    Contour ring;
    ring.reserve(n);
    // The ring starts at angle 0 and runs towards increasing angles. Its first point is not
    // repeated at the end, so the closing edge is implied.
    for (std::uint64_t k = 0; k < n; ++k) {
        double a = two_pi * static_cast<double>(k) / static_cast<double>(n);
        ring.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
    return {std::move(ring)};
}

ShapeList disc_or_ring(double x, double y, double inner, double outer) {
    ShapeList disc{circle_polygon(x, y, outer)};
    // Written as a negation so that an undefined inner radius gives the whole disc, just as zero
    // or a negative one does.
    if (!(inner > 0))
        return disc;
    return subtract_shapes(std::move(disc), {circle_polygon(x, y, inner)});
}

// ---------------------------------------------------------------------------------------------
// [SECTION] junction records

namespace {

using RoadFinder = std::function<const Polyline *(std::uint64_t)>;

// The first road of the document with each id.
class RoadIndex {
  public:
    // `emplace` leaves an existing key alone, so of several roads with one id the earliest stays,
    // the same answer as the front-to-back search in `junction_node_spec`. The index keeps a
    // reference and positions, so the document must outlive it with its roads unmoved.
    explicit RoadIndex(const MapDoc &doc) : doc_(doc) {
        first_.reserve(doc.polylines.size());
        for (std::size_t i = 0; i < doc.polylines.size(); ++i)
            first_.emplace(doc.polylines[i].id, i);
    }
    const Polyline *find(std::uint64_t id) const {
        auto it = first_.find(id);
        return it == first_.end() ? nullptr : &doc_.polylines[it->second];
    }

  private:
    const MapDoc &doc_;
    std::unordered_map<std::uint64_t, std::size_t> first_;
};

// The styles by anchor x, so a node looks only at the anchors within reach in x.
class StyleIndex {
  public:
    explicit StyleIndex(const std::vector<JunctionStyle> &styles) : styles_(styles) {
        order_.resize(styles.size());
        for (std::size_t i = 0; i < styles.size(); ++i)
            order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return total_less(styles[a].anchor.x, styles[b].anchor.x);
        });
    }

    // The nearest style within the match radius; the earlier record on equal distances.
    const JunctionStyle *nearest(Vec2 p) const {
        // wider than the match radius, so rounding far from the origin drops no candidate
        const double window = 2 * junction_match_radius;
        // `order_` is ascending in x, so this finds the left end of the window by bisection, and
        // the loop below stops at the first anchor past the right end.
        auto first = std::partition_point(order_.begin(), order_.end(), [&](std::size_t i) {
            return styles_[i].anchor.x < p.x - window;
        });
        const JunctionStyle *best = nullptr;
        std::size_t best_index = 0;
        double best_d = 0;
        for (auto it = first; it != order_.end(); ++it) {
            const JunctionStyle &s = styles_[*it];
            if (!(s.anchor.x <= p.x + window))
                break;
            double d = std::hypot(s.anchor.x - p.x, s.anchor.y - p.y);
            if (!(d <= junction_match_radius))
                continue;
            // Anchors are met in x order, not in record order, so ties need the index: with
            // records 5 and 2 equally far from the node, record 2 wins even when 5 lies further
            // left.
            if (!best || d < best_d || (d == best_d && *it < best_index)) {
                best = &s;
                best_index = *it;
                best_d = d;
            }
        }
        return best;
    }

  private:
    const std::vector<JunctionStyle> &styles_;
    std::vector<std::size_t> order_;
};

bool on_ground(const Level &l) {
    return std::holds_alternative<level::Ground>(l);
}

bool has_median(const Profile &p) {
    return std::any_of(p.strips.begin(), p.strips.end(),
                       [](const Strip &s) { return s.kind == StripKind::Median; });
}

// The outer reach of an automatic roundabout: wide enough for every pair of neighbouring arms.
double automatic_reach(const std::vector<GraphArm> &arms) {
    // Expects the arms in ascending order of angle, since each is paired with the next and the
    // last with the first, a full turn later. Without arms the result is the minimum of 9 m.
    double reach = auto_min_reach;
    for (std::size_t i = 0; i < arms.size(); ++i) {
        bool last = i + 1 == arms.size();
        const GraphArm &a = arms[i];
        const GraphArm &b = arms[last ? 0 : i + 1];
        double gap = b.angle - a.angle + (last ? two_pi : 0);
        if (gap < min_arm_gap)
            continue;
        // A quarter of the summed widths is the mean half width; divided by the sine of half the
        // gap it gives the distance at which the two arms part, plus 1 m. Two 20 m arms at a right
        // angle give 10 / 0.707 + 1, about 15.1 m. The gap is capped at half a turn because beyond
        // it the sine falls again and the reach would grow for arms that are further apart.
        double candidate =
            (a.width + b.width) * 0.25 / std::sin(std::min(gap, std::numbers::pi) * 0.5) + 1;
        if (!std::isnan(candidate))
            reach = std::max(reach, candidate);
    }
    return reach;
}

// Gives no record when the node is to stay a plain junction. One arm off the ground is enough for
// that, even under a pinned roundabout, while an arm whose road is not found has no say in it.
std::optional<RoundaboutRecord> node_spec(const GraphNode &node, const RoadFinder &find_road,
                                          const StyleIndex &styles) {
    for (const GraphArm &arm : node.arms) {
        const Polyline *road = find_road(arm.road);
        if (road && !on_ground(effective_profile(*road, arm.segment).level))
            return std::nullopt;
    }
    RoundaboutRecord rec;
    const JunctionStyle *pinned = styles.nearest(node.point);
    if (pinned && std::holds_alternative<junction::Merge>(pinned->style))
        return std::nullopt;
    // A pinned roundabout brings its own sizes and needs just two arms. With no style in reach, or
    // one that is not a roundabout, the automatic rule applies: at least three arms, and medians
    // on at least two different roads.
    if (auto *r = pinned ? std::get_if<junction::Roundabout>(&pinned->style) : nullptr) {
        if (node.arms.size() < 2)
            return std::nullopt;
        rec.island_r = r->island_r;
        rec.ring_w = r->ring_w;
        rec.island_h = r->island_h;
    } else {
        if (sorted_arm_ids(node) < 2 || node.arms.size() < 3)
            return std::nullopt;
        rec.island_r = std::max(automatic_reach(node.arms) - auto_ring_w, auto_min_island_r);
        rec.ring_w = auto_ring_w;
        rec.island_h = auto_island_h;
    }
    for (const GraphArm &arm : node.arms) {
        const Polyline *road = find_road(arm.road);
        if (!road)
            continue;
        // The ring takes the height of the highest lane among the arms' roads, with the record's
        // initial value as the floor, so it does not lie below a lane that runs into it.
        for (const Strip &s : road->profile.strips)
            if (is_lane(s.kind) && !std::isnan(s.height))
                rec.lane_height = std::max(rec.lane_height, s.height);
    }
    rec.centre = node.point;
    rec.arm_count = node.arms.size();
    return rec;
}

// A cheap test that spares the search for crossings and the building of the graph. Overrides are
// looked at too, since a median may exist on a single segment of a road.
bool asks_for_roundabouts(const MapDoc &doc) {
    for (const JunctionStyle &s : doc.junctions)
        if (std::holds_alternative<junction::Roundabout>(s.style))
            return true;
    for (const Polyline &road : doc.polylines) {
        if (has_median(road.profile))
            return true;
        for (const std::optional<Profile> &o : road.overrides)
            if (o && has_median(*o))
                return true;
    }
    return false;
}

} // namespace

double automatic_roundabout_reach(const std::vector<GraphArm> &arms) {
    return automatic_reach(arms);
}

// Returns how many different roads have a median arm here, not the ids. A road passing through the
// node has two arms but counts once: ids 7, 4, 7 sort to 4, 7, 7 and give 2. The sort is required,
// as `unique` drops only adjacent repeats.
std::uint64_t sorted_arm_ids(const GraphNode &node) {
    std::vector<std::uint64_t> ids;
    for (const GraphArm &arm : node.arms)
        if (arm.median)
            ids.push_back(arm.road);
    std::sort(ids.begin(), ids.end());
    return static_cast<std::uint64_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// Meant for a single node: it searches the roads one by one and sorts the styles anew on each
// call. For many nodes `select_junction_nodes` shares both indexes.
std::optional<RoundaboutRecord> junction_node_spec(const GraphNode &node, const MapDoc &doc) {
    RoadFinder find_road = [&](std::uint64_t id) -> const Polyline * {
        for (const Polyline &road : doc.polylines)
            if (road.id == id)
                return &road;
        return nullptr;
    };
    return node_spec(node, find_road, StyleIndex(doc.junctions));
}

std::vector<RoundaboutRecord> select_junction_nodes(const std::vector<GraphNode> &nodes,
                                                    const MapDoc &doc) {
    RoadIndex roads(doc);
    RoadFinder find_road = [&](std::uint64_t id) { return roads.find(id); };
    StyleIndex styles(doc.junctions);
    std::vector<RoundaboutRecord> out;
    // Records keep the order of the nodes, and the roundabout items later follow that same order.
    for (const GraphNode &node : nodes)
        if (auto rec = node_spec(node, find_road, styles))
            out.push_back(*rec);
    return out;
}

std::vector<RoundaboutRecord> junction_specs(const MapDoc &doc) {
    if (!asks_for_roundabouts(doc))
        return {};
    // The crossings are searched for only after the test above; the overload repeats the test
    // because it can also be called with crossings found elsewhere.
    return junction_specs(doc, find_crossings(doc.polylines));
}

std::vector<RoundaboutRecord> junction_specs(const MapDoc &doc,
                                             const std::vector<Crossing> &crossings) {
    if (!asks_for_roundabouts(doc))
        return {};
    return select_junction_nodes(build_road_graph(doc.polylines, crossings), doc);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] roundabout cuts

namespace {

// The cut circles by their box's left edge, so an item meets only those within its x range.
class CircleIndex {
  public:
    explicit CircleIndex(const std::vector<RoundaboutRecord> &records) {
        for (const RoundaboutRecord &r : records) {
            Shape c = circle_polygon(r.centre.x, r.centre.y, r.island_r + r.ring_w - cut_inset);
            PlaneBox b = shapes_box({c});
            circles_.push_back({std::move(c), b});
            // Once the width is not a number it stays so, as no later comparison with it succeeds;
            // `meeting` then gives up the ordered search and returns every circle.
            if (b.hi.x - b.lo.x > widest_ || std::isnan(b.hi.x - b.lo.x))
                widest_ = b.hi.x - b.lo.x;
        }
        std::stable_sort(circles_.begin(), circles_.end(), [](const Entry &a, const Entry &b) {
            return total_less(a.box.lo.x, b.box.lo.x);
        });
    }

    // The circles whose boxes meet `b`; every circle when some box is not a number.
    ShapeList meeting(const PlaneBox &b) const {
        ShapeList out;
        bool scan_all = std::isnan(widest_) || std::isnan(b.lo.x);
        // A circle starting more than the widest box to the left of the item cannot reach it. With
        // a widest box of 30 m and an item starting at x = 100, the scan begins at circles
        // starting at 70.
        auto first =
            scan_all ? circles_.begin()
                     : std::partition_point(circles_.begin(), circles_.end(), [&](const Entry &e) {
                           return e.box.lo.x < b.lo.x - widest_;
                       });
        for (auto it = first; it != circles_.end(); ++it) {
            if (!scan_all && it->box.lo.x > b.hi.x)
                break;
            if (scan_all || it->box.overlaps(b))
                out.push_back(it->circle);
        }
        return out;
    }

  private:
    struct Entry {
        Shape circle;
        PlaneBox box;
    };
    std::vector<Entry> circles_;
    double widest_ = 0;
};

FootprintItem roundabout_item(ShapeList shapes, double height, SurfaceKind kind) {
    FootprintItem item;
    item.shapes = std::move(shapes);
    item.height = height;
    item.kind = kind;
    return item;
}

} // namespace

void cut_roundabouts(RoadItemLists &lists, const std::vector<RoundaboutRecord> &records) {
    if (records.empty())
        return;
    // Every list is marked for cutting, and the roundabouts' own list is appended afterwards so
    // that it stays whole. Without records no list is added at all.
    cut_road_lists(lists, records, std::vector<char>(lists.size(), 1));
    lists.push_back(roundabout_items(records));
}

// Cuts only the lists whose entry in `which` is not zero; lists beyond the end of `which` are left
// as they are.
void cut_road_lists(RoadItemLists &lists, const std::vector<RoundaboutRecord> &records,
                    const std::vector<char> &which) {
    if (records.empty())
        return;
    CircleIndex circles(records);
    for (std::size_t l = 0; l < lists.size() && l < which.size(); ++l) {
        if (!which[l])
            continue;
        for (FootprintItem &item : lists[l]) {
            // Sloped items are skipped, as are those 3 m or more above or below the ground; the
            // negated comparison also skips a level that is not a number.
            if (item.slope || !(std::abs(item.level_height) < at_grade_level))
                continue;
            // circles clear of the item cannot change it
            ShapeList near = circles.meeting(shapes_box(item.shapes));
            if (!near.empty())
                item.shapes = subtract_shapes(std::move(item.shapes), near);
        }
    }
}

std::vector<FootprintItem> roundabout_items(const std::vector<RoundaboutRecord> &records) {
    std::vector<FootprintItem> own;
    for (const RoundaboutRecord &r : records) {
        const double x = r.centre.x, y = r.centre.y;
        const double outer = r.island_r + r.ring_w;
        // neighbouring surfaces share their circle: each is made once
        const Shape island = circle_polygon(x, y, r.island_r);
        // This is the full outer radius, 5 cm beyond the cut made in the roads, so no gap opens
        // between them: an island of 8 m with a 7 m ring is drawn to 15 m and cut at 14.95 m.
        const Shape ring = circle_polygon(x, y, outer);
        // as disc_or_ring would make each, from the circles already made
        auto between = [&](double inner_r, const Shape &inner, const Shape &outer_circle) {
            if (!(inner_r > 0))
                return ShapeList{outer_circle};
            return subtract_shapes({outer_circle}, {inner});
        };
        own.push_back(
            roundabout_item(between(r.island_r, island, ring), r.lane_height, SurfaceKind::Road));
        own.push_back(
            roundabout_item(between(outer, ring, circle_polygon(x, y, outer + kerb_band_w)),
                            kerb_band_h, SurfaceKind::Footpath));
        // The edge takes at most the whole island. A radius of 8 m leaves grass out to 7.6 m,
        // while one of 0.3 m gives 0, so the island is all concrete and no grass item is made.
        const double e = r.island_r - std::min(r.island_r, island_edge_w);
        Shape grass = circle_polygon(x, y, e);
        own.push_back(
            roundabout_item(between(e, grass, island), r.island_h, SurfaceKind::Concrete));
        // The grass circle is moved away here, so this has to follow the concrete edge, which
        // subtracts the same circle and thereby shares its boundary points.
        if (e > min_grass_r)
            own.push_back(roundabout_item({std::move(grass)}, r.island_h, SurfaceKind::Grass));
    }
    return own;
}

} // namespace velbase::geom
