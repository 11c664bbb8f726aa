/*
 * Turns each road's profile runs into draw records and paints them level by level: tunnels first,
 * then the ground, then bridges. road_stage prepares the records and the lane order once per call
 * of paint_roads_by_level, and paint_level and paint_road_layer then read that stage without
 * changing it. Within a level the order is the design: casings and fills, join wedges, highlights,
 * dashes, and last the edge objects, lanes, markings and props that lie over them. Records, stage
 * and offset frames hold pointers into the PlanRoads they were made from, so that object must stay
 * alive and unmoved while they are used. Lines reach the screen through one shared point buffer,
 * so only one converted line exists at a time. Widths and offsets are in world units and
 * multiplied by view.scale, while the amounts called `extra` are added on screen.
 */
#include "velmark/drawing/plan_road_paint.h"

// [SECTION] Colours
// [SECTION] Records
// [SECTION] Bands
// [SECTION] One layer
// [SECTION] The level loop

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "velbase/generate/roads/markings.h"
#include "velbase/geometry/mod.h"
#include "velbase/geometry/util.h"
#include "velmark/plan/material_ui.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;
using velbase::Vec2;

// [SECTION] Colours

// Below this many points per metre the lane arrows would only be noise.
constexpr double arrow_min_scale = 1.8;
// Screen lengths, not multiplied by the view's scale, so the dash pattern keeps its size at every
// zoom.
constexpr float dash_len = 6, dash_gap = 5;

namespace {

// Kinds without a case of their own, which include the lane kinds, take the lane colour through
// the default, and so would a newly added kind.
Colour strip_kind_fill(velbase::StripKind kind) {
    using velbase::StripKind;
    switch (kind) {
    case StripKind::Median:
        return colour::median;
    case StripKind::Footpath:
        return colour::footpath;
    case StripKind::Verge:
        return colour::verge;
    case StripKind::Shoulder:
        return colour::shoulder;
    case StripKind::Solid:
        return colour::solid;
    default:
        return colour::lane;
    }
}

// Highlighted records pass their own colour to paint_record_line instead; this one serves the
// ordinary casing pass and the join wedges.
Colour casing_colour(const RoadDrawRecord &r) {
    return r.all_solid ? colour::solid_casing : colour::casing;
}

} // namespace

// A colour found for the strip's material wins; the colour of its kind is only the fallback.
Colour strip_colour(const velbase::Strip &strip, std::span<const velbase::MaterialDef> materials) {
    return material_ui::material_colour(materials, strip.material)
        .value_or(strip_kind_fill(strip.kind));
}

// Whatever is neither a wall nor a fence falls back to the rail colour, so a new edge kind would
// look like a rail until it gets a branch here.
Colour edge_colour(const velbase::EdgeItem &edge, std::span<const velbase::MaterialDef> materials) {
    Colour fallback = edge.kind == velbase::EdgeKind::Wall    ? colour::wall
                      : edge.kind == velbase::EdgeKind::Fence ? colour::fence
                                                              : colour::rail;
    return material_ui::material_colour(materials, edge.material).value_or(fallback);
}

// Unlike strip_colour this also copes with a profile without strips, which paint_fill sends here
// too: all_solid is false for it, so it gets the lane colour. A single Solid strip is not in the
// list of kinds below and gets its colour from all_solid.
Colour single_strip_colour(const RoadDrawRecord &r,
                           std::span<const velbase::MaterialDef> materials) {
    const auto &strips = r.profile().strips;
    if (!strips.empty()) {
        if (auto c = material_ui::material_colour(materials, strips[0].material))
            return *c;
        velbase::StripKind k = strips[0].kind;
        if (k == velbase::StripKind::Median || k == velbase::StripKind::Footpath ||
            k == velbase::StripKind::Verge || k == velbase::StripKind::Shoulder)
            return strip_kind_fill(k);
    }
    return r.all_solid ? colour::solid : colour::lane;
}

// [SECTION] Records

OffsetFrame offset_frame(const std::vector<Vec2> &points) {
    OffsetFrame f;
    // Offsetting drops points within 1 mm of the one kept before; a run rarely has any, and
    // then its points are kept as they are. The zero offset gives the kept points otherwise.
    constexpr double close = 0.001;
    // The comparison is written negated so that a NaN distance counts as close and goes through
    // offset_polyline as well.
    bool any_close = false;
    for (std::size_t i = 1; i < points.size() && !any_close; ++i) {
        Vec2 d = points[i] - points[i - 1];
        any_close = !(velbase::dot(d, d) >= close * close);
    }
    // Without close points the frame only points at the caller's vector, so that vector must
    // outlive the frame. With them the frame owns its thinned copy.
    if (any_close)
        f.kept = velbase::geom::offset_polyline(points, 0, false);
    else
        f.line = &points;
    // From here on the base and the normals have one entry per kept point, which can be fewer than
    // the points passed in.
    const std::vector<Vec2> &base = f.base();
    // Offsetting the line by 1 and then subtracting the base leaves each point's displacement per
    // unit of offset. Each parallel line is then base + normal * offset, without solving the
    // corners again. With fewer than two points the subtraction leaves zero, so an offset does not
    // move a lone point.
    f.normal = base.size() < 2
                   ? base
                   : velbase::geom::offset_polyline_points(base, false, 1, 0, base.size());
    for (std::size_t i = 0; i < base.size(); ++i)
        f.normal[i] = f.normal[i] - base[i];
    return f;
}

// The result stays in world coordinates because paint_lane_arrows measures distances along it;
// offset_screen_points does the same sum straight to the screen.
std::vector<Vec2> offset_points(const OffsetFrame &frame, double offset) {
    const std::vector<Vec2> &base = frame.base();
    std::vector<Vec2> out(base.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = base[i] + frame.normal[i] * offset;
    return out;
}

// The table is indexed by the position of the alternative in the Level variant, so its order and
// length must follow that type. The layer values also set the painting order and, plus one, index
// `present` in paint_roads_by_level.
int level_layer(const velbase::Level &level) {
    static constexpr int by_variant[3] = {0, 1, -1}; // ground, bridge, tunnel
    return by_variant[level.index()];
}

// A closed road without an override does not count as wrapping, so road_draw_records gives its
// first and last records end caps instead of linking the last run to the first.
bool road_wraps(const velbase::Polyline &road) {
    return road.closed && road.points.size() > 2 &&
           velbase::segment_count(road) == road.points.size() &&
           std::any_of(road.overrides.begin(), road.overrides.end(),
                       [](const auto &o) { return o.has_value(); });
}

namespace {

// NaN heights are skipped and a profile with no usable height gives 0, so the result is not NaN.
// That matters because same_key compares it with ==: a NaN would equal no key, not even its own,
// and the record would get neither casing nor fill.
double tallest_strip(const std::vector<velbase::Strip> &strips) {
    double best = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const velbase::Strip &s : strips)
        if (!std::isnan(s.height)) {
            best = any ? std::max(best, s.height) : s.height;
            any = true;
        }
    return any ? best : 0.0;
}

// The emptiness test is needed because all_of is true for an empty range, which would colour a
// road without strips as solid.
bool all_solid(const std::vector<velbase::Strip> &strips) {
    return !strips.empty() && std::all_of(strips.begin(), strips.end(), [](const auto &s) {
        return s.kind == velbase::StripKind::Solid;
    });
}

// The unit direction from a to b, or none for a segment of 1e-9 m or less.
std::optional<Vec2> unit_longer_than_nil(Vec2 a, Vec2 b) {
    double len = velbase::distance(a, b);
    // Negated so that a NaN length gives none too, instead of a NaN direction.
    if (!(len > 1e-9))
        return std::nullopt;
    return (b - a) * (1.0 / len);
}

} // namespace

// Gives one record per run, in the order of the runs. Everything that depends on neighbouring
// runs, such as caps, joint circles and wedges, is settled here, so the painters can treat each
// record by itself.
std::vector<RoadDrawRecord> road_draw_records(const PlanRoad &pr) {
    const velbase::Polyline &road = *pr.road;
    const std::vector<velbase::ProfileRun> &runs = pr.runs;
    const bool wraps = road_wraps(road);
    std::vector<RoadDrawRecord> out;
    out.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const velbase::ProfileRun &run = runs[i];
        const velbase::Profile &p = *run.profile;
        RoadDrawRecord r;
        // The record borrows the run, as its offset frame borrows the run's points, so pr.runs
        // must not be changed or moved while records exist.
        r.run = &run;
        r.total_width = velbase::strips_width(p.strips);
        r.tallest_strip = tallest_strip(p.strips);
        r.all_solid = all_solid(p.strips);
        r.join_kind = road.join;
        r.layer = level_layer(p.level);
        r.offsets = offset_frame(run.points);
        const bool one = p.strips.size() == 1;
        // Only the two outer ends of an open single-strip road are capped. Inner ends are closed
        // by the joint circle set up below, and so is the closing point of a road that wraps.
        r.start_cap = i == 0 && one && !wraps;
        r.end_cap = i + 1 == runs.size() && one && !wraps;

        // On a wrapping road the last run is followed by the first, which lets the joint circle
        // close the loop; otherwise the last run has no successor.
        const velbase::ProfileRun *next =
            i + 1 < runs.size() ? &runs[i + 1] : (wraps ? &runs[0] : nullptr);
        // Two single-strip runs in a row get a circle at the point where the second begins, which
        // paint_record_line sizes from both widths.
        if (next && one && next->profile->strips.size() == 1) {
            r.joined_single = true;
            r.next_first_point = next->points.front();
            r.next_strip_width = next->profile->strips[0].width;
        }
        // Never across the wrap: the closing point is where the loop was opened.
        if (i + 1 < runs.size()) {
            const auto &ns = next->profile->strips;
            // The strips must be equal because paint_join_wedges lays this run's strips along both
            // directions; with different widths the wedge would not meet the next run. Both runs
            // need two points to have a direction at the joint.
            if (p.strips.size() >= 2 && ns == p.strips && run.points.size() >= 2 &&
                next->points.size() >= 2) {
                auto in =
                    unit_longer_than_nil(run.points[run.points.size() - 2], run.points.back());
                auto out_dir = unit_longer_than_nil(next->points[0], next->points[1]);
                if (in && out_dir) {
                    r.join = true;
                    r.join_point = run.points.back();
                    r.incoming = *in;
                    r.outgoing = *out_dir;
                    // The wedge goes to the lower of the two layers: a bridge (1) meeting the
                    // ground (0) gives 0, and the ground meeting a tunnel (-1) gives -1. The
                    // higher run is painted in a later pass and lies over it.
                    r.join_layer = std::min(r.layer, level_layer(next->profile->level));
                }
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The stage keeps a pointer to `roads` and a span of `materials`, so both must outlive it.
// records[i] belongs to roads.roads[i], and the painters rely on that shared index.
RoadStage road_stage(const PlanRoads &roads, std::span<const velbase::MaterialDef> materials) {
    RoadStage stage;
    stage.roads = &roads;
    stage.materials = materials;
    stage.records.reserve(roads.roads.size());
    for (const PlanRoad &r : roads.roads)
        stage.records.push_back(road_draw_records(r));
    // The key is the widest profile width rounded to a whole number, so small differences do not
    // reorder roads: 6.6 and 7.4 both give 7. The stable sort then keeps such roads in the order
    // of the list.
    std::vector<std::pair<std::int64_t, std::size_t>> keyed;
    keyed.reserve(roads.roads.size());
    for (std::size_t i = 0; i < roads.roads.size(); ++i)
        keyed.emplace_back(
            velbase::saturate_i64(std::round(velbase::widest_profile_width(*roads.roads[i].road))),
            i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    stage.lane_order.reserve(keyed.size());
    for (const auto &k : keyed)
        stage.lane_order.push_back(k.second);
    return stage;
}

// Keeps the order of the roads and of the runs within each. The pointers lead into the stage and
// hold only as long as it does.
std::vector<std::pair<const PlanRoad *, const RoadDrawRecord *>>
collect_road_draw_records(const RoadStage &stage, int layer) {
    std::vector<std::pair<const PlanRoad *, const RoadDrawRecord *>> out;
    for (std::size_t i = 0; i < stage.records.size(); ++i)
        for (const RoadDrawRecord &r : stage.records[i])
            if (r.layer == layer)
                out.emplace_back(&stage.roads->roads[i], &r);
    return out;
}

// [SECTION] Bands

namespace {

// One buffer of screen points reused by the band painters: the painter copies what it keeps.
std::vector<Pt> &scratch_points() {
    // The next call that fills the buffer overwrites the line before it, so no two lines from it
    // can be held at once. Being thread_local, it is not shared between threads.
    thread_local std::vector<Pt> points;
    return points;
}

float seg_len(Pt a, Pt b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

Pt add(Pt p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

// A filled rectangle along a to b reaching `half` to either side.
void fill_band_quad(paint::Painter &painter, Pt a, Pt b, float half, Colour c) {
    // The caller must rule out a zero length, since the normal is divided by it. From (0, 0) to
    // (10, 0) with half 2 the normal is (0, 2) and the corners are (0, 2), (10, 2), (10, -2) and
    // (0, -2).
    float len = seg_len(a, b);
    float nx = -(b.y - a.y) / len * half, ny = (b.x - a.x) / len * half;
    Pt quad[4] = {add(a, nx, ny), add(b, nx, ny), add(b, -nx, -ny), add(a, -nx, -ny)};
    painter.polygon(quad, c, {});
}

// Flat segments with filled outer corners: how a mitred or bevelled single strip looks.
void paint_angular_band(paint::Painter &painter, const std::vector<Pt> &p, float w,
                        velbase::Join join, Colour c) {
    // Shorter segments have no dependable direction and would divide by nearly zero, so they get
    // neither a quad nor a corner.
    constexpr float min_len = 0.001f;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        if (seg_len(p[i], p[i + 1]) >= min_len)
            fill_band_quad(painter, p[i], p[i + 1], w / 2, c);
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        float l0 = seg_len(p[i - 1], p[i]), l1 = seg_len(p[i], p[i + 1]);
        if (l0 < min_len || l1 < min_len)
            continue;
        float dx = (p[i].x - p[i - 1].x) / l0, dy = (p[i].y - p[i - 1].y) / l0;
        float ex = (p[i + 1].x - p[i].x) / l1, ey = (p[i + 1].y - p[i].y) / l1;
        // For unit directions these are the sine and cosine of the turn. A sine near zero means no
        // visible gap when going straight on; an exact reversal has it too and is left without a
        // corner.
        float cr = dx * ey - dy * ex, dt = dx * ex + dy * ey;
        if (std::fabs(cr) < 1e-4f)
            continue;
        // Picks the outer side, where the two quads leave a gap; on the inner side they overlap.
        // Going (1, 0) then (0, 1) with w = 4 gives cr = 1 and s = -1, so the outer corners lie at
        // (0, -2) and (2, 0) from the point.
        float s = cr > 0 ? -1.0f : 1.0f;
        float ax = s * w / 2 * -dy, ay = s * w / 2 * dx;
        float bx = s * w / 2 * -ey, by = s * w / 2 * ex;
        Pt v = p[i];
        // A mitre only below 120 degrees of turn; sharper corners would spike.
        if (join == velbase::Join::Miter && 1 + dt > 0.5f) {
            // Scaling the sum of both corner offsets by 1 / (1 + cos) puts the tip where the outer
            // edges meet. In the right-angle example above dt is 0, k is 1 and the tip is (2, -2).
            // Under the limit tested above, the tip stays within twice the half width.
            float k = 1 / (1 + dt);
            Pt quad[4] = {v, add(v, ax, ay), add(v, (ax + bx) * k, (ay + by) * k), add(v, bx, by)};
            painter.polygon(quad, c, {});
        } else {
            // A bevel, or a turn too sharp for a mitre, is closed with the plain triangle between
            // the two outer corners.
            Pt tri[3] = {v, add(v, ax, ay), add(v, bx, by)};
            painter.polygon(tri, c, {});
        }
    }
}

} // namespace

namespace {

// The offset line on screen, in the shared buffer.
const std::vector<Pt> &offset_screen_points(const PlanTransform &view, const OffsetFrame &frame,
                                            double offset) {
    std::vector<Pt> &p = scratch_points();
    const std::vector<Vec2> &base = frame.base();
    p.resize(base.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = to_screen(view, base[i] + frame.normal[i] * offset);
    return p;
}

} // namespace

// The result is the shared buffer itself: use it before the next call of this function or of one
// that paints a line, or copy it.
const std::vector<Pt> &screen_points(const PlanTransform &view, const std::vector<Vec2> &points) {
    std::vector<Pt> &out = scratch_points();
    out.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        out[i] = to_screen(view, points[i]);
    return out;
}

// Paints the whole run as one band of its total width; shadow, casing and highlight differ from
// the fill only in `extra` and colour.
void paint_record_line(paint::Painter &painter, const PlanTransform &view, const RoadDrawRecord &r,
                       float extra, Colour c) {
    const std::vector<Vec2> &points = r.points();
    if (points.size() < 2)
        return;
    const float scale = float(view.scale);
    // `extra` is added after the minimum, so a casing stays visible when zoomed far out: a width
    // of 7 at scale 0.1 is raised from 0.7 to 2, and a casing with extra 3 is 5 wide, 1.5 more on
    // each side.
    const float w = std::max(float(r.total_width) * scale, 2.0f) + extra;
    const std::vector<Pt> &p = screen_points(view, points);
    const bool one = r.profile().strips.size() == 1;
    // These joins have square ends and filled corners of their own, so caps and the joint circle
    // below do not apply to them.
    if (one && (r.join_kind == velbase::Join::Miter || r.join_kind == velbase::Join::Bevel)) {
        paint_angular_band(painter, p, w, r.join_kind, c);
        return;
    }
    painter.band(p, {w, c}, r.start_cap, r.end_cap);
    if (r.joined_single) {
        // The circle takes the narrower of the two widths so that it does not bulge out of the
        // narrower band. Widths 6 and 4 at scale 10 with extra 3 give a diameter of 43. A NaN
        // width of the next strip is replaced by this run's own.
        double next = std::isnan(r.next_strip_width) ? r.total_width : r.next_strip_width;
        float d = extra + std::max(float(std::min(r.total_width, next)) * scale, 2.0f);
        painter.circle(to_screen(view, r.next_first_point), d / 2, c, {});
    }
}

void paint_offset_line(paint::Painter &painter, const PlanTransform &view,
                       const std::vector<Vec2> &points, double offset, double width, float extra,
                       Colour c) {
    // Builds a frame for this one call; for several lines along the same run, pass a prepared
    // frame to the other overload.
    paint_offset_line(painter, view, offset_frame(points), offset, width, extra, c);
}

void paint_offset_line(paint::Painter &painter, const PlanTransform &view, const OffsetFrame &frame,
                       double offset, double width, float extra, Colour c) {
    const std::size_t n = frame.base().size();
    if (n < 2)
        return;
    float w = std::max(float(width * view.scale), 1.5f) + extra;
    const std::vector<Pt> &p = offset_screen_points(view, frame, offset);
    painter.band(p, {w, c}, false, false);
}

void paint_thick_polyline(paint::Painter &painter, const PlanTransform &view,
                          const std::vector<Vec2> &points, double width, float extra, Colour c) {
    if (points.empty())
        return;
    // A line of one point still shows, as a dot as wide as the line would be.
    float w = std::max(float(width * view.scale), 2.0f) + extra;
    const std::vector<Pt> &p = screen_points(view, points);
    if (p.size() >= 2)
        painter.band(p, {w, c}, true, true);
    else
        painter.circle(p[0], w / 2, c, {});
}

namespace {

// Gives null for an id that is not in the list, as can happen with a remembered hover or
// selection, so callers test the result.
const PlanRoad *find_road(const PlanRoads &roads, std::uint64_t id) {
    for (const PlanRoad &r : roads.roads)
        if (r.road->id == id)
            return &r;
    return nullptr;
}

} // namespace

void paint_segment_highlight(paint::Painter &painter, const PlanTransform &view,
                             const PlanRoads &roads, std::uint64_t id, std::size_t segment,
                             float extra, Colour c) {
    const PlanRoad *pr = find_road(roads, id);
    if (!pr)
        return;
    const velbase::Polyline &road = *pr->road;
    // An index past the road's segments is ignored rather than read.
    if (segment >= velbase::segment_count(road))
        return;
    Pt a = to_screen(view, road.points[segment]);
    // The modulo serves the closing segment of a closed road: with 4 points, segment 3 runs from
    // point 3 back to point 0.
    Pt b = to_screen(view, road.points[(segment + 1) % road.points.size()]);
    if (!(seg_len(a, b) >= 0.5f))
        return;
    double width = velbase::profile_width(velbase::effective_profile(road, segment));
    float m = std::max(float(view.scale * width), 2.0f);
    // The wide quad is mostly covered by the plain one after it, so only a rim of extra / 2 on
    // each side stays in the highlight colour. Markings and lanes come back over it in
    // paint_road_layer.
    fill_band_quad(painter, a, b, (extra + m) / 2, c);
    fill_band_quad(painter, a, b, m / 2,
                   all_solid(road.profile.strips) ? colour::solid : colour::lane);
}

// [SECTION] One layer

namespace {

// Whether a segment lies in a run's segments; a run that wraps past the closing point has its
// last segment before its first.
bool run_holds(std::uint64_t segment, std::uint64_t first, std::uint64_t last) {
    // With first 5 and last 1, segments 5 and up and segments 0 and 1 are in the run, while 3 is
    // not.
    return first <= last ? first <= segment && segment <= last
                         : segment >= first || segment <= last;
}

// The pick names this road and, for a segment target, a segment of the given run.
bool pick_targets(const CrossSectionPick &pick, std::uint64_t road, std::uint64_t first,
                  std::uint64_t last) {
    // A target other than a segment matches every run of its road.
    return std::visit(
        [&](const auto &t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, velbase::profile_target::Segment>)
                return t.road.value == road && run_holds(t.segment, first, last);
            else
                return t.road.value == road;
        },
        pick.target);
}

std::optional<CrossSectionPick> pick_on(const PlanState &plan, std::uint64_t road,
                                        std::uint64_t first, std::uint64_t last,
                                        CrossSectionRow row) {
    // Only the row and the target are checked here; callers still compare the pick's index with
    // their own edge, strip or prop.
    if (plan.cross_section_pick && plan.cross_section_pick->row == row &&
        pick_targets(*plan.cross_section_pick, road, first, last))
        return plan.cross_section_pick;
    return std::nullopt;
}

// The centre offset of strip k: strips are laid from the left to the right.
double strip_centre(const std::vector<velbase::Strip> &strips, std::size_t k, double total) {
    // Offsets run from -total / 2 on the left to +total / 2 on the right. For widths 2, 3 and 3
    // with total 8, strip 1 lies at 2 - 4 + 1.5 = -0.5.
    double before = 0;
    for (std::size_t i = 0; i < k; ++i)
        before += strips[i].width;
    return before - total / 2 + strips[k].width / 2;
}

void paint_strip_fill(paint::Painter &painter, const PlanTransform &view, const RoadDrawRecord &r,
                      std::size_t k, std::span<const velbase::MaterialDef> materials) {
    const auto &strips = r.profile().strips;
    paint_offset_line(painter, view, r.offsets, strip_centre(strips, k, r.total_width),
                      strips[k].width, 0, strip_colour(strips[k], materials));
}

void paint_fill(paint::Painter &painter, const PlanTransform &view, const RoadDrawRecord &r,
                std::span<const velbase::MaterialDef> materials) {
    const auto &strips = r.profile().strips;
    // A run with one strip or none goes through paint_record_line to get its caps, joins and joint
    // circle; several strips are laid side by side as bands without caps.
    if (strips.size() <= 1) {
        paint_record_line(painter, view, r, 0, single_strip_colour(r, materials));
        return;
    }
    for (std::size_t k = 0; k < strips.size(); ++k)
        paint_strip_fill(painter, view, r, k, materials);
}

void paint_centre_dashes(paint::Painter &painter, const PlanTransform &view,
                         const RoadDrawRecord &r) {
    painter.dashed_polyline(screen_points(view, r.points()), {1.2f, colour::centre_dash}, dash_len,
                            dash_gap);
}

bool one_lane_strip(const RoadDrawRecord &r) {
    const auto &strips = r.profile().strips;
    return strips.size() == 1 && velbase::is_lane(strips[0].kind);
}

// The marking lines of the strips last asked for: most runs of a map share their strips, so a
// layer plans its lines once per distinct set instead of once per run.
class LinePlans {
  public:
    const std::vector<velbase::geom::LineSpec> &of(const velbase::Profile &profile) {
        // Only the last set of strips is remembered, and it is compared by value, so equal strips
        // of another road reuse the plan. The stored pointer needs the profile to stay alive, and
        // the key holds only as long as the plan depends on nothing but the strips. The returned
        // reference is valid until the next call.
        if (!strips_ || !(*strips_ == profile.strips)) {
            lines_ = velbase::geom::lane_line_plan(profile);
            strips_ = &profile.strips;
        }
        return lines_;
    }

  private:
    const std::vector<velbase::Strip> *strips_ = nullptr;
    std::vector<velbase::geom::LineSpec> lines_;
};

void paint_markings(paint::Painter &painter, const PlanTransform &view, const RoadDrawRecord &r,
                    LinePlans &plans) {
    for (const velbase::geom::LineSpec &spec : plans.of(r.profile())) {
        const std::vector<Pt> &p = offset_screen_points(view, r.offsets, spec.offset);
        paint::Stroke stroke{1.0f, spec.paint == velbase::geom::SurfaceKind::Paint
                                       ? colour::paint_line
                                       : colour::lane_line};
        if (spec.solid)
            painter.polyline(p, false, stroke);
        else
            painter.dashed_polyline(p, stroke, dash_len, dash_gap);
    }
}

// Arrow stations: 5 m from the start of the strip's centre line, then every 10 m.
void paint_lane_arrows(paint::Painter &painter, const PlanTransform &view,
                       const RoadDrawRecord &r) {
    constexpr double first_station = 5, spacing = 10;
    const auto &strips = r.profile().strips;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        if (!velbase::is_one_way_lane(strips[k].kind))
            continue;
        const double sign = velbase::lane_dir(strips[k].kind) == velbase::Dir::Forward ? 1 : -1;
        // The arrow grows with the lane between limits: a lane 3.5 wide gives 3.08 at scale 4,
        // while at scale 10 its 7.7 is cut to 7.
        const float s = std::clamp(float(strips[k].width * view.scale * 0.22), 3.0f, 7.0f);
        std::vector<Vec2> line = offset_points(r.offsets, strip_centre(strips, k, r.total_width));
        // `walked` is the length of the segments already passed, and `next` carries over from one
        // to the next, so the spacing continues round bends. With segments of 12 and 10, arrows
        // fall at 5 on the first and at 15 on the second, 3 / 10 of the way along it.
        double walked = 0, next = first_station;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            Vec2 a = line[i], b = line[i + 1];
            double len = velbase::distance(a, b);
            if (!(len >= 1e-9))
                continue;
            // A unit vector pointing the way the traffic goes, reversed for backward lanes. It is
            // used as a screen direction below, which needs a view that neither turns nor mirrors
            // the plan.
            Vec2 u = (b - a) * (sign / len);
            float ux = float(u.x), uy = float(u.y), nx = -uy, ny = ux;
            for (; next <= walked + len; next += spacing) {
                Pt at = to_screen(view, a + (b - a) * ((next - walked) / len));
                // The tip lies s ahead of the station and the base 0.7 s behind it, reaching 0.8 s
                // to either side.
                Pt tri[3] = {
                    add(at, ux * s, uy * s),
                    add(at, -ux * 0.7f * s + nx * 0.8f * s, -uy * 0.7f * s + ny * 0.8f * s),
                    add(at, -ux * 0.7f * s - nx * 0.8f * s, -uy * 0.7f * s - ny * 0.8f * s)};
                painter.polygon(tri, colour::arrow, {});
            }
            walked += len;
        }
    }
}

void paint_props(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                 std::span<const velbase::geom::PlacedProp> props) {
    for (const velbase::geom::PlacedProp &prop : props) {
        Pt at = to_screen(view, {prop.x, prop.y});
        switch (prop.kind) {
        case velbase::PropKind::Lamp:
            painter.circle(at, 2.6f, colour::lamp, {});
            break;
        case velbase::PropKind::Tree:
            // Of the props only the crown scales with the view, with a minimum radius; the other
            // marks keep one screen size.
            painter.circle(at, std::max(float(1.6 * view.scale), 3.0f), colour::tree_crown, {});
            painter.circle(at, 1.6f, colour::tree_trunk, {});
            break;
        case velbase::PropKind::Bollard:
            painter.circle(at, 2.0f, colour::bollard, {});
            break;
        }
        auto pick = pick_on(plan, prop.road_id, prop.first_segment, prop.last_segment,
                            CrossSectionRow::Prop);
        // The ring needs both a matching road and run, tested by pick_on, and the index of this
        // prop, since a run can carry several. Its fill is 0, so the prop shows through.
        if (pick && pick->index == prop.prop_index)
            painter.circle(at, 7, 0, {2, colour::picked_prop});
    }
}

} // namespace

void paint_road_layer(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                      const RoadStage &stage, std::span<const velbase::geom::PlacedProp> props,
                      int layer) {
    const auto &roads = stage.roads->roads;
    // Edge objects, and the picked strip over its run.
    for (std::size_t i = 0; i < roads.size(); ++i)
        for (const RoadDrawRecord &r : stage.records[i]) {
            if (r.layer != layer)
                continue;
            const velbase::Profile &p = r.profile();
            const std::uint64_t id = roads[i].road->id;
            auto edge_pick =
                pick_on(plan, id, r.run->first_segment, r.run->last_segment, CrossSectionRow::Edge);
            for (std::size_t e = 0; e < p.edges.size(); ++e) {
                const velbase::EdgeItem &edge = p.edges[e];
                // Edge objects stand outside the strips: with a total width of 8 and a thickness
                // of 0.3 the centre is at 4.15, negated for the left side.
                double offset = r.total_width / 2 + edge.thickness / 2;
                if (edge.side == velbase::Side::Left)
                    offset = -offset;
                paint_offset_line(painter, view, r.offsets, offset, edge.thickness, 0,
                                  edge_colour(edge, stage.materials));
                if (edge_pick && edge_pick->index == e)
                    paint_offset_line(painter, view, r.offsets, offset, edge.thickness, 5,
                                      colour::picked_edge);
            }
            auto strip_pick = pick_on(plan, id, r.run->first_segment, r.run->last_segment,
                                      CrossSectionRow::Strip);
            // The pick is held apart from the profile, so its index is checked before it is used
            // on the strips.
            if (strip_pick && strip_pick->index < p.strips.size()) {
                std::size_t k = strip_pick->index;
                paint_offset_line(painter, view, r.offsets,
                                  strip_centre(p.strips, k, r.total_width), p.strips[k].width, 0,
                                  colour::picked_strip);
            }
        }

    // Lanes, markings and arrows, narrower roads first so that wider ones lie on top.
    const bool arrows = view.scale >= arrow_min_scale;
    LinePlans line_plans;
    // The edge objects of all roads are already down, so where roads cross, these lanes run over
    // the other road's edges. Only lane strips are repeated, which keeps verges and footpaths from
    // cutting across a crossing lane.
    for (std::size_t i : stage.lane_order) {
        bool any = false;
        for (const RoadDrawRecord &r : stage.records[i]) {
            if (r.layer != layer)
                continue;
            any = true;
            const auto &strips = r.profile().strips;
            if (strips.size() > 1) {
                for (std::size_t k = 0; k < strips.size(); ++k)
                    if (velbase::is_lane(strips[k].kind))
                        paint_strip_fill(painter, view, r, k, stage.materials);
                paint_markings(painter, view, r, line_plans);
            }
            if (arrows)
                paint_lane_arrows(painter, view, r);
            if (one_lane_strip(r))
                paint_record_line(painter, view, r, 0, strip_colour(strips[0], stage.materials));
        }
        if (!any)
            continue;
        // A second pass over the same road, because the band or joint circle of a later run would
        // otherwise cover the end of the dashes before it.
        for (const RoadDrawRecord &r : stage.records[i])
            if (r.layer == layer && one_lane_strip(r) && r.points().size() >= 2)
                paint_centre_dashes(painter, view, r);
    }

    paint_props(painter, view, plan, props);
}

// [SECTION] The level loop

namespace {

// Records with equal keys are cased together and then filled together in paint_level.
struct GroupKey {
    bool all_solid;
    double tallest;
};

bool same_key(const GroupKey &k, const RoadDrawRecord &r) {
    return k.all_solid == r.all_solid && k.tallest == r.tallest_strip;
}

void paint_join_wedges(paint::Painter &painter, const PlanTransform &view, const RoadStage &stage,
                       int layer) {
    for (const auto &records : stage.records)
        for (const RoadDrawRecord &r : records) {
            if (!r.join || r.join_layer != layer)
                continue;
            double turn = velbase::cross(r.incoming, r.outgoing);
            // Runs that go straight on leave no gap. A reversal also has a cross product near
            // zero, but its dot product is negative, so it is not skipped.
            if (std::fabs(turn) < 1e-6 && velbase::dot(r.incoming, r.outgoing) > 0)
                continue;
            Vec2 n_in{-r.incoming.y, r.incoming.x}, n_out{-r.outgoing.y, r.outgoing.x};
            double s = turn < 0 ? 1 : -1; // the outer side of the turn
            // The 1.5 screen points beyond the strips match the casing pass, whose extra of 3 is
            // split over both sides.
            double reach = r.total_width / 2 + 1.5 / view.scale;
            Vec2 j = r.join_point;
            auto fill = [&](Vec2 a, Vec2 b, Vec2 c, Colour colour) {
                Pt tri[3] = {to_screen(view, a), to_screen(view, b), to_screen(view, c)};
                painter.polygon(tri, colour, {});
            };
            // The casing triangle goes first so that the strip pieces below cover all of it but
            // the rim.
            fill(j, j + n_in * (s * reach), j + n_out * (s * reach), casing_colour(r));
            const auto &strips = r.profile().strips;
            double inner = -r.total_width / 2;
            // Each strip's span at the end of this run is joined to the same span at the start of
            // the next by two triangles sharing a diagonal. `inner` moves from the left edge to
            // the right, as in strip_centre.
            for (const velbase::Strip &strip : strips) {
                double outer = inner + strip.width;
                Colour c = strip_colour(strip, stage.materials);
                fill(j + n_in * inner, j + n_out * outer, j + n_in * outer, c);
                fill(j + n_in * inner, j + n_out * outer, j + n_out * inner, c);
                inner = outer;
            }
        }
}

// The order of the tests is the priority: erase hover hides the selection colour, and a selected
// road keeps its colour while hovered with the select tool. The number is the `extra` for
// paint_record_line.
std::optional<std::pair<Colour, float>> road_highlight(const PlanState &plan, ui::PlanTool tool,
                                                       std::uint64_t id) {
    bool hovered = plan.hover_road == id;
    if (tool == ui::PlanTool::Erase && hovered)
        return std::pair{colour::erase_hover, 5.0f};
    if (plan.roads.count(id))
        return std::pair{colour::selected, 5.0f};
    if (tool == ui::PlanTool::Select && hovered)
        return std::pair{colour::select_hover, 4.0f};
    return std::nullopt;
}

// False for an unknown road or an index past its segments, so a stale selection paints nothing.
// The effective profile is asked because a segment can have a level of its own.
bool segment_in_layer(const PlanRoads &roads, const RoadIndex &seg, int layer) {
    const PlanRoad *pr = find_road(roads, seg.first);
    return pr && seg.second < velbase::segment_count(*pr->road) &&
           level_layer(velbase::effective_profile(*pr->road, seg.second).level) == layer;
}

void paint_level(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                 const RoadStage &stage, ui::PlanTool tool,
                 std::span<const velbase::geom::PlacedProp> props, int layer) {
    const auto &roads = stage.roads->roads;
    // The shadow goes under everything else in the bridge layer. Its extra of 7 reaches 3.5 to
    // each side and the casing covers 1.5 of that, leaving 2 visible.
    if (layer == 1)
        for (const auto &records : stage.records)
            for (const RoadDrawRecord &r : records)
                if (r.layer == 1)
                    paint_record_line(painter, view, r, 7, colour::bridge_shadow);

    // Records of one (all-solid, tallest strip) key share a casing pass, so such roads merge
    // where they overlap; taller keys come later and their casing covers lower fills.
    auto records = collect_road_draw_records(stage, layer);
    std::vector<GroupKey> keys;
    for (const auto &entry : records) {
        const RoadDrawRecord &r = *entry.second;
        if (std::none_of(keys.begin(), keys.end(),
                         [&](const GroupKey &k) { return same_key(k, r); }))
            keys.push_back({r.all_solid, r.tallest_strip});
    }
    // Only the height is compared, so solid and other roads of equal height keep the order in
    // which they were first met.
    std::stable_sort(keys.begin(), keys.end(), [](const GroupKey &a, const GroupKey &b) {
        return velbase::total_less(a.tallest, b.tallest);
    });
    for (const GroupKey &key : keys) {
        // All casings of the key come before its first fill; done road by road, the second road's
        // casing would draw a line across the first where they cross.
        for (const auto &[road, r] : records)
            if (same_key(key, *r))
                paint_record_line(painter, view, *r, 3, casing_colour(*r));
        for (const auto &[road, r] : records)
            if (same_key(key, *r))
                paint_fill(painter, view, *r, stage.materials);
    }

    paint_join_wedges(painter, view, stage, layer);

    // A highlighted road is painted again, wide and then filled, which leaves a coloured rim and
    // lifts it above its neighbours in this layer.
    for (std::size_t i = 0; i < roads.size(); ++i) {
        auto highlight = road_highlight(plan, tool, roads[i].road->id);
        if (!highlight)
            continue;
        for (const RoadDrawRecord &r : stage.records[i])
            if (r.layer == layer) {
                paint_record_line(painter, view, r, highlight->second, highlight->first);
                paint_fill(painter, view, r, stage.materials);
            }
    }

    if (tool == ui::PlanTool::Select) {
        const PlanRoads &all = *stage.roads;
        // A segment both hovered and selected gets only the selection mark, which is painted
        // second and wider.
        if (plan.hover_segment && plan.hover_segment != plan.segment &&
            segment_in_layer(all, *plan.hover_segment, layer))
            paint_segment_highlight(painter, view, all, plan.hover_segment->first,
                                    plan.hover_segment->second, 3, colour::hover_segment);
        if (plan.segment && segment_in_layer(all, *plan.segment, layer))
            paint_segment_highlight(painter, view, all, plan.segment->first, plan.segment->second,
                                    6, colour::selected_segment);
    }

    // These come after the highlights, whose new fills would cover them. Single lanes are filled
    // and dashed once more in paint_road_layer, so this pass is what shows on other single strips.
    for (const auto &[road, r] : records)
        if (r->profile().strips.size() == 1 && r->points().size() >= 2)
            paint_centre_dashes(painter, view, *r);

    // The props are handed over with the ground layer alone, so they are painted once and not
    // again for tunnels and bridges.
    paint_road_layer(painter, view, plan, stage,
                     layer == 0 ? props : std::span<const velbase::geom::PlacedProp>{}, layer);
}

} // namespace

void paint_roads_by_level(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                          const PlanRoads &roads, std::span<const velbase::MaterialDef> materials,
                          ui::PlanTool tool, std::span<const velbase::geom::PlacedProp> props) {
    // A faded tunnel layer shows where the roads run beneath without hiding the ground.
    constexpr float tunnel_opacity = 0.42f;
    RoadStage stage = road_stage(roads, materials);
    bool present[3] = {false, true, false}; // the ground layer is always painted
    for (const auto &records : stage.records)
        for (const RoadDrawRecord &r : records)
            present[r.layer + 1] = true;
    // The order puts the ground over the tunnels and bridges over both. The filters below skip a
    // layer before the opacity is touched, so a skipped layer changes nothing in the painter.
    for (int layer : {-1, 0, 1}) {
        if (!present[layer + 1])
            continue;
        if (plan.layers == PlanLayers::GroundOnly && layer != 0)
            continue;
        if (plan.layers == PlanLayers::HideTunnels && layer == -1)
            continue;
        // The tunnel factor multiplies the opacity the caller had set, 0.5 becoming 0.21, and the
        // old value is put back after each layer so that the next one is not faded.
        const float opacity = painter.opacity();
        if (layer == -1)
            painter.set_opacity(opacity * tunnel_opacity);
        paint_level(painter, view, plan, stage, tool, props, layer);
        painter.set_opacity(opacity);
    }
}

} // namespace velmark::viewport2d
