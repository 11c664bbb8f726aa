// The junction bookkeeping: a bit-for-bit change test of the roads and junction styles, then the
// crossing search, merged points, strip overlaps, road graph and junction records made afresh.
#include "velmark/editor/intersections.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <variant>

namespace velmark::intersections {

namespace {

using namespace velbase;

// [SECTION] bit-for-bit equality
// Floats compare by their bits, so a NaN equals itself; -0 and 0 differ, which costs at most one
// needless recompute. Everything that is not a float compares by value.

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool same(Vec2 a, Vec2 b) {
    return same(a.x, b.x) && same(a.y, b.y);
}
// Declared ahead so that the list and optional templates below find them.
bool same(const Strip &a, const Strip &b);
bool same(const EdgeItem &a, const EdgeItem &b);
bool same(const RoadsideProp &a, const RoadsideProp &b);
bool same(const Profile &a, const Profile &b);
bool same(const Polyline &a, const Polyline &b);
bool same(const JunctionStyle &a, const JunctionStyle &b);

template <class T> bool same(const std::optional<T> &a, const std::optional<T> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

template <class T> bool same(const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

bool same(const Strip &a, const Strip &b) {
    return a.kind == b.kind && same(a.width, b.width) && same(a.height, b.height) &&
           a.material == b.material;
}
bool same(const EdgeItem &a, const EdgeItem &b) {
    return a.side == b.side && a.kind == b.kind && same(a.height, b.height) &&
           same(a.thickness, b.thickness) && a.material == b.material;
}
bool same(const RoadsideProp &a, const RoadsideProp &b) {
    return a.side == b.side && a.kind == b.kind && same(a.spacing, b.spacing) &&
           same(a.inset, b.inset);
}
bool same(const Level &a, const Level &b) {
    if (a.index() != b.index())
        return false;
    if (auto *bridge = std::get_if<level::Bridge>(&a))
        return same(bridge->height, std::get<level::Bridge>(b).height);
    if (auto *tunnel = std::get_if<level::Tunnel>(&a))
        return same(tunnel->depth, std::get<level::Tunnel>(b).depth);
    return true;
}
bool same(const Profile &a, const Profile &b) {
    return same(a.strips, b.strips) && same(a.edges, b.edges) && same(a.props, b.props) &&
           same(a.level, b.level);
}
bool same(const Polyline &a, const Polyline &b) {
    return a.id == b.id && same(a.points, b.points) && a.closed == b.closed && a.join == b.join &&
           same(a.elevation, b.elevation) && same(a.profile, b.profile) &&
           same(a.overrides, b.overrides) && a.ramps == b.ramps;
}
bool same(const JunctionKind &a, const JunctionKind &b) {
    if (a.index() != b.index())
        return false;
    auto *ra = std::get_if<junction::Roundabout>(&a);
    if (!ra)
        return true;
    const auto &rb = std::get<junction::Roundabout>(b);
    return same(ra->island_r, rb.island_r) && same(ra->ring_w, rb.ring_w) &&
           same(ra->island_h, rb.island_h);
}
bool same(const JunctionStyle &a, const JunctionStyle &b) {
    return same(a.anchor, b.anchor) && same(a.style, b.style);
}

} // namespace

bool roads_unchanged(const std::vector<Polyline> &doc, const std::vector<Polyline> &copy) {
    return same(doc, copy);
}

bool junction_styles_unchanged(const std::vector<JunctionStyle> &doc,
                               const std::vector<JunctionStyle> &copy) {
    return same(doc, copy);
}

std::vector<JunctionPoint> collect_merged_crossings(std::vector<geom::JunctionPoint> merged) {
    std::vector<JunctionPoint> points;
    points.reserve(merged.size());
    for (geom::JunctionPoint &m : merged)
        points.push_back({std::move(m.overlap), std::move(m.roads), m.point, m.kind});
    return points;
}

bool update_intersections(Intersections &state, const editor::Editor &editor) {
    const MapDoc &doc = editor.doc;
    if (roads_unchanged(doc.polylines, state.polylines) &&
        junction_styles_unchanged(doc.junctions, state.junctions))
        return false;
    const auto started = std::chrono::steady_clock::now();
    state.crossings = geom::find_crossings(doc.polylines);
    state.junction_points = collect_merged_crossings(geom::merge_crossing_points(state.crossings));
    state.strip_overlaps = geom::find_strip_overlaps(doc.polylines, state.crossings);
    state.graph = geom::build_road_graph(doc.polylines, state.crossings);
    state.junction_nodes = geom::select_junction_nodes(state.graph, doc);
    state.junctions = doc.junctions;
    state.polylines = clone_polylines(doc.polylines);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    state.ms = static_cast<float>(took.count());
    return true;
}

} // namespace velmark::intersections
