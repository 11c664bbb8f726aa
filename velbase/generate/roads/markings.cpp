// Road markings of the whole map, from the cross-sections of every road piece and the cut road
// footprint.
//
// [SECTION] Lines, dashes and arrows
// [SECTION] Junction priority
// [SECTION] Groups and layers
// [SECTION] Roundabouts
// [SECTION] Buckets
#include "velbase/generate/roads/markings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>

#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/tiles.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

constexpr double kLineWidth = 0.15;     // centre lines and dividers
constexpr double kEdgeLineWidth = 0.12; // edge lines and roundabout rings
constexpr double kEdgeInset = 0.25;     // edge lines sit this far inside the lane edge
constexpr double kCentreLineFrom = 3.0; // a two-way lane narrower than this has none
constexpr double kArrowsFrom = 2.0;     // a one-way lane narrower than this has none
constexpr double kDashPeriod = 6.0;     // a 3 m dash, then a 3 m gap
constexpr double kDashLength = 3.0;
constexpr double kFirstArrow = 12.0;
constexpr double kArrowEvery = 40.0;
constexpr double kArrowHalf = 1.5; // tail and tip from the centre
constexpr double kShortSegment = 1e-9;
constexpr double kShortDash = 1e-6;
constexpr double kAtGrade = 3.0;    // level heights closer than this meet
constexpr double kPaintLift = 0.02; // above the surface the paint lies on
constexpr double kBigRing = 6.0;    // ring width from which a roundabout has two lanes
// Dashes over 60 km, arrows over 400 km of one piece: far beyond any map, so that a stray huge
// road cannot ask for billions of marks.
constexpr std::size_t kMaxMarksPerLine = 10000;
constexpr double kMaxCoordinate = 1e9; // what the polygon operations accept
constexpr std::size_t kQuadPoints = 4;
constexpr std::size_t kArrowPoints = 7;

bool within_reach(double v) {
    return std::abs(v) <= kMaxCoordinate; // false for NaN too
}

bool placeable(const Shape &shape) {
    for (const Ring &ring : shape)
        for (const Vec2 &p : ring)
            if (!within_reach(p.x) || !within_reach(p.y))
                return false;
    return true;
}

// A shape of one contour, moved in: a braced list would copy the contour once more.
Shape one_ring(Ring ring) {
    Shape shape;
    shape.push_back(std::move(ring));
    return shape;
}

// Offsets of strip i's left and right edges from the path.
struct StripSpan {
    double left = 0;
    double right = 0;
};

std::vector<StripSpan> strip_spans(const std::vector<Strip> &strips) {
    std::vector<StripSpan> out;
    double at = -0.5 * strips_width(strips);
    for (const Strip &s : strips) {
        out.push_back({at, at + s.width});
        at += s.width;
    }
    return out;
}

} // namespace

// [SECTION] Lines, dashes and arrows

std::vector<LineSpec> lane_line_plan(const Profile &cross_section) {
    const std::vector<Strip> &strips = cross_section.strips;
    const std::vector<StripSpan> spans = strip_spans(strips);
    const std::size_t n = strips.size();
    std::vector<LineSpec> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Strip &s = strips[i];
        if (!is_lane(s.kind))
            continue;
        const double l = spans[i].left, r = spans[i].right, h = s.height;
        if (s.kind == StripKind::LaneBoth && s.width >= kCentreLineFrom)
            out.push_back({(l + r) / 2, kLineWidth, h, SurfaceKind::Paint, false});
        if (n == 1)
            break; // a lone strip has no edges to mark
        bool next_lane = i + 1 < n && is_lane(strips[i + 1].kind);
        if (next_lane) {
            StripKind a = s.kind, b = strips[i + 1].kind;
            bool opposite = (a == StripKind::LaneForward && b == StripKind::LaneBackward) ||
                            (a == StripKind::LaneBackward && b == StripKind::LaneForward);
            out.push_back(
                {r, kLineWidth, h, opposite ? SurfaceKind::Paint : SurfaceKind::LaneLine, false});
        }
        if (i == 0 || !is_lane(strips[i - 1].kind))
            out.push_back({l + kEdgeInset, kEdgeLineWidth, h, SurfaceKind::LaneLine, true});
        if (!next_lane)
            out.push_back({r - kEdgeInset, kEdgeLineWidth, h, SurfaceKind::LaneLine, true});
    }
    return out;
}

ShapeList dash_quads(const std::vector<Vec2> &line, double width) {
    ShapeList out;
    double s0 = 0;
    for (std::size_t i = 0; i + 1 < line.size() && out.size() < kMaxMarksPerLine; ++i) {
        Vec2 a = line[i], d = line[i + 1] - a;
        double len = length(d);
        if (!(len >= kShortSegment) || !std::isfinite(len))
            continue;
        Vec2 u = d * (1 / len), n = Vec2{-u.y, u.x} * (width / 2);
        auto at = [&](double s) { return a + u * (s - s0); };
        for (double k = std::floor(s0 / kDashPeriod); kDashPeriod * k < s0 + len; k += 1) {
            double lo = std::max(kDashPeriod * k, s0);
            double hi = std::min(kDashPeriod * k + kDashLength, s0 + len);
            if (hi - lo > kShortDash)
                out.push_back(one_ring({at(lo) + n, at(hi) + n, at(hi) - n, at(lo) - n}));
            if (out.size() >= kMaxMarksPerLine || k + 1 == k)
                break;
        }
        s0 += len;
    }
    return out;
}

std::vector<LaneArrow> direction_arrows(const std::vector<Vec2> &line, bool along) {
    // the outline across (a along the arrow, c to its left) from the tail round to the tip
    static constexpr double outline[7][2] = {{-1.5, -0.18}, {0.3, -0.18}, {0.3, -0.55}, {1.5, 0},
                                             {0.3, 0.55},   {0.3, 0.18},  {-1.5, 0.18}};
    std::vector<LaneArrow> out;
    double s0 = 0, t = kFirstArrow;
    for (std::size_t i = 0; i + 1 < line.size() && out.size() < kMaxMarksPerLine; ++i) {
        Vec2 a = line[i], delta = line[i + 1] - a;
        double len = length(delta);
        if (!(len >= kShortSegment) || !std::isfinite(len))
            continue;
        Vec2 u = delta * (1 / len), d = along ? u : u * -1.0, m{-d.y, d.x};
        while (t <= s0 + len && out.size() < kMaxMarksPerLine) {
            Vec2 c = a + u * (t - s0);
            Ring ring;
            for (const auto &p : outline)
                ring.push_back(c + d * p[0] + m * p[1]);
            out.push_back({c - d * kArrowHalf, c, c + d * kArrowHalf, one_ring(std::move(ring))});
            if (t + kArrowEvery == t)
                break;
            t += kArrowEvery;
        }
        s0 += len;
    }
    return out;
}

// It tiles the stroke when every turn is gentle (far from the mitre limit), every segment is at
// least twice the width long (so no mitre line crosses the next inside the band) and, unless the
// line runs round a ring, the whole line turns no more than a quarter (so no quad reaches any but
// its neighbours).
std::optional<ShapeList> line_quads(const std::vector<Vec2> &line, double width, bool ring) {
    constexpr double kGentle = 0.5; // cosine of the sharpest turn taken: 60 degrees
    constexpr double kQuarter = std::numbers::pi / 2;
    const double half = width / 2;
    if (line.size() < 2 || !(width > 0) || !within_reach(width))
        return std::nullopt;
    std::vector<Vec2> normals;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Vec2 d = line[i + 1] - line[i];
        double len = length(d);
        if (!(len >= 2 * width) || !within_reach(len))
            return std::nullopt;
        normals.push_back(Vec2{-d.y, d.x} * (1 / len));
    }
    double turning = 0;
    std::vector<Vec2> sideways{normals.front() * half};
    for (std::size_t i = 1; i < normals.size(); ++i) {
        const Vec2 a = normals[i - 1], b = normals[i];
        const double c = dot(a, b);
        if (!(c >= kGentle))
            return std::nullopt;
        if (!ring) // a ring may turn all the way round
            turning += std::abs(std::atan2(cross(a, b), c));
        sideways.push_back((a + b) * (half / (1 + c)));
    }
    sideways.push_back(normals.back() * half);
    if (!ring && turning > kQuarter)
        return std::nullopt;
    ShapeList out;
    out.reserve(normals.size());
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        out.push_back(one_ring({line[i] + sideways[i], line[i + 1] + sideways[i + 1],
                                line[i + 1] - sideways[i + 1], line[i] - sideways[i]}));
    if (!std::all_of(out.begin(), out.end(), placeable))
        return std::nullopt;
    return out;
}

namespace {

// Which quads have a box meeting the box of a quad that is not their neighbour along the line;
// boxes in order along x, so that each is tried against the few that reach it.
std::vector<char> near_other_quads(const ShapeList &quads) {
    const std::size_t n = quads.size();
    std::vector<PlaneBox> boxes(n);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        boxes[i].add(quads[i].front());
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return boxes[a].lo.x < boxes[b].lo.x; });
    std::vector<char> near(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        for (std::size_t l = k + 1; l < n && boxes[order[l]].lo.x <= boxes[i].hi.x; ++l) {
            const std::size_t j = order[l];
            if ((i > j ? i - j : j - i) > 1 && boxes[i].overlaps(boxes[j]))
                near[i] = near[j] = 1;
        }
    }
    return near;
}

} // namespace

SolidLinePaint solid_line_paint(const std::vector<Vec2> &line, double width) {
    SolidLinePaint out;
    if (std::optional<ShapeList> quads = line_quads(line, width, false)) {
        out.marks = std::move(*quads);
        return out;
    }
    std::optional<ShapeList> quads = line_quads(line, width, true);
    if (!quads) {
        out.shapes = stroke_polyline(line, false, width, Join::Miter, false, false);
        return out;
    }
    const std::vector<char> near = near_other_quads(*quads);
    ShapeList meeting;
    for (std::size_t i = 0; i < quads->size(); ++i)
        (near[i] ? meeting : out.marks).push_back(std::move((*quads)[i]));
    if (!meeting.empty())
        out.shapes = union_shapes(std::move(meeting));
    return out;
}

namespace {

// A triangle of a cap facing up along its own slope, as the general caps on a field make it.
void push_sloped_triangle(MeshPart &part, Vec3f p, Vec3f q, Vec3f r) {
    const double e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(len >= 1e-12))
        return;
    const double k = c[1] < 0 ? -1 / len : 1 / len;
    push_face_triangle(
        part, p, q, r,
        {static_cast<float>(c[0] * k), static_cast<float>(c[1] * k), static_cast<float>(c[2] * k)});
}

// Dashes as two triangles, arrows as shaft and head; `height` gives each point's height.
template <class Height, class Triangle>
MeshPart caps_of_marks(const ShapeList &marks, Height &&height, Triangle &&triangle) {
    MeshPart part;
    part.positions.reserve(9 * marks.size());
    part.normals.reserve(9 * marks.size());
    part.uvs.reserve(9 * marks.size());
    part.indices.reserve(9 * marks.size());
    for (const Shape &shape : marks) {
        if (shape.size() != 1)
            continue;
        const Ring &r = shape.front();
        if (r.size() != kQuadPoints && r.size() != kArrowPoints)
            continue;
        // each point's height once, though it is a corner of more than one triangle
        std::array<Vec3f, kArrowPoints> corners;
        for (std::size_t i = 0; i < r.size(); ++i)
            corners[i] = Vec3f{static_cast<float>(r[i].x), static_cast<float>(height(r[i])),
                               static_cast<float>(r[i].y)};
        auto v = [&](std::size_t i) { return corners[i]; };
        if (r.size() == kQuadPoints) {
            triangle(part, v(0), v(1), v(2));
            triangle(part, v(0), v(2), v(3));
        } else if (r.size() == kArrowPoints) {
            // the shaft ends on the head's base line, between its two corners
            triangle(part, v(0), v(1), v(5));
            triangle(part, v(0), v(5), v(6));
            triangle(part, v(2), v(3), v(4));
        }
    }
    return part;
}

} // namespace

MeshPart mark_caps(const ShapeList &marks, double y) {
    return caps_of_marks(
        marks, [y](Vec2) { return y; },
        [](MeshPart &part, Vec3f p, Vec3f q, Vec3f r) {
            push_face_triangle(part, p, q, r, {0, 1, 0});
        });
}

MeshPart mark_caps(const ShapeList &marks, const HeightFn &height) {
    return caps_of_marks(
        marks, [&](Vec2 p) { return height(p.x, p.y); }, push_sloped_triangle);
}

// [SECTION] Junction priority

std::vector<MarkedRoad> marked_roads(const MapDoc &doc, std::size_t lists) {
    std::vector<MarkedRoad> out;
    const std::size_t n = std::min(lists, doc.polylines.size());
    for (std::size_t r = 0; r < n; ++r) {
        const Polyline &road = doc.polylines[r];
        if (road.points.size() < 2)
            continue;
        double w = widest_profile_width(road), g = 0.5 * w + 0.1;
        MarkedRoad m{r, road.points.front(), road.points.front(), saturate_i64(round_half_away(w)),
                     &road};
        for (const Vec2 &p : road.points) {
            m.low = {std::min(m.low.x, p.x), std::min(m.low.y, p.y)};
            m.high = {std::max(m.high.x, p.x), std::max(m.high.y, p.y)};
        }
        m.low = m.low - Vec2{g, g};
        m.high = m.high + Vec2{g, g};
        out.push_back(m);
    }
    return out;
}

namespace {

// Whether two roads of one width are drawn one on the other: neither then gives way, or each
// would wipe out the other's markings everywhere.
bool drawn_on(const MarkedRoad &a, const MarkedRoad &b) {
    return a.width == b.width && a.road && b.road && a.road->closed == b.road->closed &&
           a.road->points == b.road->points;
}

// Whether road b's lane surface can cut road a's markings: their boxes meet, b is at least as
// wide, and b is not a's twin.
bool gives_way_to(const MarkedRoad &a, const MarkedRoad &b) {
    return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y &&
           b.low.y <= a.high.y && b.width >= a.width && !drawn_on(a, b);
}

// The shapes of the qualifying roads' items that cut level markings on strips of `strip_height`
// at `level_height`, in road and item order, pointing into the lists.
std::vector<const Shape *> priority_surfaces(const std::vector<std::size_t> &qualifying,
                                             const std::vector<MarkedRoad> &roads,
                                             const RoadItemLists &lists, double strip_height,
                                             double level_height) {
    std::vector<const Shape *> out;
    for (std::size_t i : qualifying)
        for (const FootprintItem &item : lists[roads[i].index])
            if (!item.slope && item.kind == SurfaceKind::Road && item.height == strip_height &&
                std::abs(item.level_height - level_height) < kAtGrade)
                for (const Shape &s : item.shapes)
                    out.push_back(&s);
    return out;
}

} // namespace

ShapeList junction_line_choice(std::size_t road, const std::vector<MarkedRoad> &roads,
                               const RoadItemLists &lists, double strip_height,
                               double level_height) {
    std::vector<std::size_t> qualifying;
    for (std::size_t i = 0; i < roads.size(); ++i)
        if (i != road && gives_way_to(roads[road], roads[i]))
            qualifying.push_back(i);
    ShapeList out;
    for (const Shape *s : priority_surfaces(qualifying, roads, lists, strip_height, level_height))
        out.push_back(*s);
    return out;
}

// [SECTION] Groups and layers

namespace {

struct MarkingPiece {
    std::optional<LaneArrow> arrow; // none for a line
    Shape shape;
    double height = 0;
    SurfaceKind paint = SurfaceKind::Paint;
    bool mark = false; // a dash or an arrow, which mark_caps meshes
};

struct MarkingGroup {
    double level_height = 0;
    double strip_height = 0;
    std::optional<SlopedPath> slope;
    std::vector<MarkingPiece> pieces;
};

struct MarkingLayer {
    double height = 0;
    SurfaceKind paint = SurfaceKind::Paint;
    ShapeList shapes;
    ShapeList marks; // dashes and arrows that no cut reaches
};

struct SlopedMarkingLayer {
    SlopedPath slope;
    double strip_height = 0;
    SurfaceKind paint = SurfaceKind::Paint;
    ShapeList shapes;
    ShapeList marks;
};

struct Layers {
    std::vector<MarkingLayer> flat;
    std::vector<SlopedMarkingLayer> sloped;
    std::vector<std::pair<SurfaceKind, double>> raised; // flat layers fed from off the ground

    MarkingLayer &flat_at(SurfaceKind paint, double height) {
        for (MarkingLayer &l : flat)
            if (l.paint == paint && l.height == height)
                return l;
        return flat.emplace_back(MarkingLayer{height, paint, {}, {}});
    }

    SlopedMarkingLayer &sloped_at(SurfaceKind paint, double strip_height, const SlopedPath &slope) {
        for (SlopedMarkingLayer &l : sloped)
            if (l.paint == paint && l.strip_height == strip_height && l.slope == slope)
                return l;
        return sloped.emplace_back(SlopedMarkingLayer{slope, strip_height, paint, {}, {}});
    }

    void raise(SurfaceKind paint, double height) {
        if (std::find(raised.begin(), raised.end(), std::pair{paint, height}) == raised.end())
            raised.push_back({paint, height});
    }

    // The layers of roads painted after these roads, added as painting them here would.
    void take(Layers &&later) {
        auto move_to = [](ShapeList &to, ShapeList &from) {
            to.insert(to.end(), std::make_move_iterator(from.begin()),
                      std::make_move_iterator(from.end()));
        };
        for (MarkingLayer &l : later.flat) {
            MarkingLayer &to = flat_at(l.paint, l.height);
            move_to(to.shapes, l.shapes);
            move_to(to.marks, l.marks);
        }
        for (const auto &[paint, height] : later.raised)
            raise(paint, height);
        for (SlopedMarkingLayer &l : later.sloped) {
            SlopedMarkingLayer &to = sloped_at(l.paint, l.strip_height, l.slope);
            move_to(to.shapes, l.shapes);
            move_to(to.marks, l.marks);
        }
    }
};

void append(ShapeList &to, ShapeList shapes) {
    for (Shape &s : shapes)
        if (placeable(s))
            to.push_back(std::move(s));
}

// The marking pieces of one road piece, lines first, in strip order.
std::vector<MarkingPiece> piece_markings(const ProfilePiece &piece) {
    std::vector<MarkingPiece> out;
    if (!placeable({piece.path}))
        return out; // beyond what the polygon operations and the mesh can hold
    const Profile &cs = *piece.cross_section;
    for (const LineSpec &line : lane_line_plan(cs)) {
        std::vector<Vec2> path = offset_polyline(piece.path, line.offset, false);
        SolidLinePaint paint;
        if (line.solid)
            paint = solid_line_paint(path, line.width);
        else
            paint.marks = dash_quads(path, line.width);
        for (Shape &s : paint.marks)
            out.push_back({std::nullopt, std::move(s), line.height, line.paint, true});
        for (Shape &s : paint.shapes)
            out.push_back({std::nullopt, std::move(s), line.height, line.paint, false});
    }
    const std::vector<StripSpan> spans = strip_spans(cs.strips);
    for (std::size_t i = 0; i < cs.strips.size(); ++i) {
        const Strip &s = cs.strips[i];
        if (!is_one_way_lane(s.kind) || !(s.width >= kArrowsFrom))
            continue;
        std::vector<Vec2> path =
            offset_polyline(piece.path, (spans[i].left + spans[i].right) / 2, false);
        for (LaneArrow &a : direction_arrows(path, s.kind == StripKind::LaneForward)) {
            Shape shape = std::move(a.shape); // the piece keeps the outline, the arrow its axis
            out.push_back({std::move(a), std::move(shape), s.height, SurfaceKind::LaneLine, true});
        }
    }
    return out;
}

bool same_slope(const std::optional<SlopedPath> &a, const std::optional<SlopedPath> &b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// The road's pieces sorted into groups of one surface, in the order the groups first appear.
std::vector<MarkingGroup> road_groups(const Polyline &road) {
    std::vector<MarkingGroup> groups;
    VerticalProfile vp = road_vertical_profile(road);
    for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, vp)) {
        double h0 = piece.start_height, h1 = piece.end_height;
        double level = std::abs(h0) <= std::abs(h1) ? h0 : h1;
        std::optional<SlopedPath> slope;
        if (std::abs(h1 - h0) > 1e-9)
            slope = SlopedPath{piece.path, h0, h1};
        for (MarkingPiece &m : piece_markings(piece)) {
            auto g = std::find_if(groups.begin(), groups.end(), [&](const MarkingGroup &g) {
                return g.level_height == level && g.strip_height == m.height &&
                       same_slope(g.slope, slope);
            });
            if (g == groups.end())
                g = groups.insert(groups.end(), MarkingGroup{level, m.height, slope, {}});
            g->pieces.push_back(std::move(m));
        }
    }
    return groups;
}

// A shape's box starts as the polygon operations' whole range turned inside out, so that an
// empty shape's box keeps finite sides for the rounding slack.
constexpr PlaneBox kNoShapeBox{{kMaxCoordinate, kMaxCoordinate},
                               {-kMaxCoordinate, -kMaxCoordinate}};

// A plan box over a shape's outline; NaN meets nothing.
PlaneBox plan_box(const Shape &shape) {
    PlaneBox b = kNoShapeBox;
    if (!shape.empty())
        b.add(shape.front());
    return b;
}

// The box over every contour of a shape, for point tests: it holds every point that the even-odd
// test can find inside. A contour with a point that is not finite is no closed ring, so its shape
// is given the whole plane.
PlaneBox all_rings_box(const Shape &shape) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    PlaneBox out = kNoShapeBox;
    for (const Ring &ring : shape) {
        out.add(ring);
        if (!std::all_of(ring.begin(), ring.end(),
                         [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
            return {{-inf, -inf}, {inf, inf}};
    }
    return out;
}

// Surfaces that cut marks, pointing into the lists they come from, with their boxes for the quick
// tests.
struct CutSurfaces {
    std::vector<const Shape *> shapes;
    std::vector<PlaneBox> outlines; // over each shape's outline
    std::vector<PlaneBox> all_rings;

    explicit CutSurfaces(std::vector<const Shape *> of) : shapes(std::move(of)) {
        outlines.reserve(shapes.size());
        all_rings.reserve(shapes.size());
        for (const Shape *s : shapes) {
            outlines.push_back(plan_box(*s));
            all_rings.push_back(all_rings_box(*s));
        }
    }

    bool empty() const { return shapes.empty(); }
};

std::vector<const Shape *> pointers_to(const ShapeList &shapes) {
    std::vector<const Shape *> out;
    out.reserve(shapes.size());
    for (const Shape &s : shapes)
        out.push_back(&s);
    return out;
}

// A point outside a shape's box over all its contours is inside none of them, so only the
// shapes whose box holds it are tested ring by ring.
bool inside_any(const CutSurfaces &cut, Vec2 p) {
    for (std::size_t i = 0; i < cut.shapes.size(); ++i) {
        const PlaneBox &b = cut.all_rings[i];
        if (!(p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y))
            continue;
        bool in = false;
        for (const Ring &ring : *cut.shapes[i])
            in = in != inside_even_odd(ring, p);
        if (in)
            return true;
    }
    return false;
}

bool meets_any(const std::vector<PlaneBox> &boxes, const Shape &shape) {
    const PlaneBox b = plan_box(shape);
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const PlaneBox &o) { return b.overlaps(o); });
}

// More than the rounding of plan points in the box to the polygon operations' grid can move them.
double rounding_slack(const PlaneBox &b) {
    return 1e-3 + 1e-9 * std::max({std::abs(b.lo.x), std::abs(b.hi.x), std::abs(b.lo.y),
                                   std::abs(b.hi.y)});
}

// Whether segments ab and cd touch or cross, collinear ones counted as touching.
bool segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    const double o1 = cross(b - a, c - a), o2 = cross(b - a, d - a);
    const double o3 = cross(d - c, a - c), o4 = cross(d - c, b - c);
    return ((o1 <= 0 && o2 >= 0) || (o1 >= 0 && o2 <= 0)) &&
           ((o3 <= 0 && o4 >= 0) || (o3 >= 0 && o4 <= 0));
}

// The least distance between segments ab and cd.
double segment_gap(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    if (segments_meet(a, b, c, d))
        return 0;
    return std::min({project_onto_segment(a, c, d).dist, project_onto_segment(b, c, d).dist,
                     project_onto_segment(c, a, b).dist, project_onto_segment(d, a, b).dist});
}

// How often the ring winds round p, counterclockwise positive, for a point off its edges.
int winding(const Ring &ring, Vec2 p) {
    int w = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Vec2 a = ring[j], b = ring[i];
        const double side = cross(b - a, p - a);
        if (a.y <= p.y && b.y > p.y && side > 0)
            ++w;
        else if (a.y > p.y && b.y <= p.y && side < 0)
            --w;
    }
    return w;
}

// A mark the cut may swallow whole: one simple contour of a few points, all in reach.
bool small_simple_ring(const Shape &shape) {
    constexpr std::size_t kMostPoints = 8;
    if (shape.size() != 1 || shape.front().size() < 3 || shape.front().size() > kMostPoints ||
        !placeable(shape))
        return false;
    const Ring &r = shape.front();
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
            if (!(i == 0 && j == n - 1) &&
                segments_meet(r[i], r[(i + 1) % n], r[j], r[(j + 1) % n]))
                return false;
    return true;
}

// How the cut lies over a shape.
enum class CutOver {
    Across, // or too near to tell: the polygon operations decide
    Whole,  // covers it with room to spare
    Clear,  // misses it with room to spare
};

// Whether no edge of the cut comes within `slack` of the shape and none lies inside it; then the
// cut's rings together wind round the whole shape as round its first point, covering it or
// missing it. Rounding to the polygon operations' grid moves no edge by that much, so they would
// leave nothing of a covered mark and a missed one as it was (but for that rounding): the same
// paint whether it goes through them or not. A shape of many points is left to them.
// The same over `count` cut shapes that `cut_at(s)` hands out with their boxes, so that one
// piece of a surface is asked about where it lies, not copied into a list.
template <class CutAt>
CutOver cut_over_each(const Shape &shape, std::size_t count, CutAt &&cut_at) {
    constexpr std::size_t kMostPoints = 256;
    std::size_t points = 0;
    for (const Ring &r : shape)
        points += r.size();
    if (shape.empty() || shape.front().empty() || points > kMostPoints || !placeable(shape))
        return CutOver::Across;
    const PlaneBox box = all_rings_box(shape);
    const double slack = rounding_slack(box);
    const PlaneBox grown = box.widened(slack);
    const Vec2 first = shape.front().front();
    int turns = 0;
    for (std::size_t s = 0; s < count; ++s) {
        const auto [cut, cut_box] = cut_at(s);
        if (!grown.overlaps(*cut_box))
            continue; // winds nought round the shape
        for (const Ring &ring : *cut) {
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const Vec2 a = ring[j], b = ring[i];
                if (std::max(a.x, b.x) < grown.lo.x || std::min(a.x, b.x) > grown.hi.x ||
                    std::max(a.y, b.y) < grown.lo.y || std::min(a.y, b.y) > grown.hi.y)
                    continue;
                bool inside = false;
                for (const Ring &m : shape) {
                    for (std::size_t k = 0, l = m.size() - 1; k < m.size(); l = k++)
                        if (!(segment_gap(a, b, m[l], m[k]) > slack))
                            return CutOver::Across;
                    inside = inside != (winding(m, b) % 2 != 0);
                }
                if (inside)
                    return CutOver::Across;
            }
            turns += winding(ring, first);
        }
    }
    return turns != 0 ? CutOver::Whole : CutOver::Clear;
}

CutOver cut_over(const Shape &shape, const ShapeList &cut, const std::vector<PlaneBox> &cut_boxes) {
    return cut_over_each(shape, cut.size(), [&](std::size_t s) {
        return std::pair<const Shape *, const PlaneBox *>{&cut[s], &cut_boxes[s]};
    });
}

// A piece of paint thinner on average than two steps of the polygon operations' grid: a sliver
// that rounding leaves where the edges of two cut pieces cross a mark a step apart, never a mark.
bool seam(const Shape &shape) {
    constexpr double kTwoSteps = 2e-4;
    if (shape.empty())
        return true;
    const Ring &outline = shape.front();
    double perimeter = 0;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
        perimeter += length(outline[i] - outline[j]);
    return 2 * std::abs(shape_area(shape)) < kTwoSteps * perimeter;
}

// A cut of more shapes than this is looked up by place rather than shape by shape.
constexpr std::size_t kCutTriedInTurn = 16;

// The shapes less the cut, where only those whose box meets a piece of it go through the
// polygon operations: the others come out of them the same, at far more cost. The operations
// pass by every cut ring whose box misses all the shapes they cut, so those rings are not even
// handed over; one is kept when none is left, for the shapes take the same way through them.
ShapeList subtract_near(ShapeList shapes, const CutSurfaces &cut) {
    // a cut of many shapes (the roundabouts' discs over a whole layer) is looked up by place
    std::optional<BoxSet> by_place;
    if (cut.outlines.size() > kCutTriedInTurn)
        by_place.emplace(cut.outlines);
    auto reached = std::stable_partition(shapes.begin(), shapes.end(), [&](const Shape &s) {
        return !(by_place ? by_place->meets(plan_box(s)) : meets_any(cut.outlines, s));
    });
    if (reached == shapes.end())
        return shapes;
    ShapeList near(std::make_move_iterator(reached), std::make_move_iterator(shapes.end()));
    shapes.erase(reached, shapes.end());
    std::vector<PlaneBox> near_boxes;
    near_boxes.reserve(near.size());
    for (const Shape &s : near) {
        const PlaneBox b = all_rings_box(s);
        near_boxes.push_back(b.widened(rounding_slack(b)));
    }
    ShapeList clip;
    std::vector<PlaneBox> clip_boxes;
    for (std::size_t i = 0; i < cut.shapes.size(); ++i)
        if (std::any_of(near_boxes.begin(), near_boxes.end(),
                        [&](const PlaneBox &b) { return b.overlaps(cut.all_rings[i]); })) {
            clip.push_back(*cut.shapes[i]);
            clip_boxes.push_back(cut.all_rings[i]);
        }
    if (clip.empty())
        clip.push_back(*cut.shapes.front());
    // marks the cut swallows whole leave the rest as it was, and shapes it misses stay as they are
    else if (std::all_of(clip.begin(), clip.end(), placeable)) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < near.size(); ++i) {
            const CutOver over = cut_over(near[i], clip, clip_boxes);
            if (over == CutOver::Clear)
                shapes.push_back(std::move(near[i]));
            else if ((over == CutOver::Across || !small_simple_ring(near[i])) && kept++ != i)
                near[kept - 1] = std::move(near[i]);
        }
        near.erase(near.begin() + static_cast<std::ptrdiff_t>(kept), near.end());
        if (near.empty())
            return shapes;
    }
    ShapeList done = subtract_shapes(std::move(near), clip);
    std::erase_if(done, seam);
    std::move(done.begin(), done.end(), std::back_inserter(shapes));
    return shapes;
}

// The shapes of one paint: those a cut may reach, and dashes and arrows clear of every cut.
struct GroupPaint {
    ShapeList cut;
    ShapeList marks;
};

// Side of the tiles the lane surfaces are cut into: a few lane widths, so that a tile holds the
// pieces of a few roads and a mark meets the pieces of one or two tiles. A power of two, so that
// a coordinate on a tile line divides by it to a whole number exactly.
constexpr double kSurfaceTile = 32;
// A shape over more tiles along a side than this (a stray road across a continent) is kept
// whole and tried against every mark, as before there were tiles.
constexpr std::size_t kMostTiles = 1 << 14;

// The lane surfaces that may cut markings, of every marked road, in pieces of at most one tile
// each, by tile: a mark is tried only against the pieces near it, so that the box of a ring or a
// long diagonal road no longer reaches every mark of the map. The pieces cover what the
// surfaces cover, so the marks less the pieces near them paint what the marks less the whole
// surfaces paint.
class SurfaceIndex {
  public:
    struct Owner {
        const Shape *shape;
        std::size_t road;
        double height;
        double level_height;
    };
    struct Piece {
        Shape shape;
        std::size_t owner;
        PlaneBox box;
    };

    // The roads' surfaces are cut into pieces through `for_each`, each road's on its own, and
    // filed in road order: the same index on any number of threads.
    SurfaceIndex(const std::vector<MarkedRoad> &roads, const RoadItemLists &lists,
                 const ForEachIndex &for_each)
        : roads_(roads) {
        struct Cut {
            std::vector<Owner> owners;
            std::vector<std::pair<Shape, bool>> pieces; // and whether it is kept whole
            std::vector<std::size_t> owner_of;          // within the road
        };
        std::vector<Cut> cuts(roads.size());
        auto cut_road = [&](std::size_t r) {
            Cut &c = cuts[r];
            for (const FootprintItem &item : lists[roads[r].index]) {
                if (item.slope || item.kind != SurfaceKind::Road)
                    continue;
                for (const Shape &s : item.shapes) {
                    const std::size_t owner = c.owners.size();
                    c.owners.push_back({&s, r, item.height, item.level_height});
                    std::optional<ShapeList> parts = split_into_tiles(s, kSurfaceTile, kMostTiles);
                    if (!parts) {
                        c.pieces.push_back({Shape(s), true});
                        c.owner_of.push_back(owner);
                        continue;
                    }
                    for (Shape &part : *parts) {
                        c.pieces.push_back({std::move(part), false});
                        c.owner_of.push_back(owner);
                    }
                }
            }
        };
        if (for_each)
            for_each(roads.size(), cut_road);
        else
            for (std::size_t r = 0; r < roads.size(); ++r)
                cut_road(r);
        for (Cut &c : cuts) {
            const std::size_t first = owners_.size();
            owners_.insert(owners_.end(), c.owners.begin(), c.owners.end());
            for (std::size_t k = 0; k < c.pieces.size(); ++k)
                add_piece(std::move(c.pieces[k].first), first + c.owner_of[k], c.pieces[k].second);
        }
    }

    const std::vector<MarkedRoad> &roads() const { return roads_; }
    const Owner &owner(std::size_t i) const { return owners_[i]; }
    const Piece &piece(std::uint32_t i) const { return pieces_[i]; }
    std::size_t piece_count() const { return pieces_.size(); }
    const std::vector<std::uint32_t> &wide() const { return wide_; }
    // The pieces filed under a tile, or none.
    const std::vector<std::uint32_t> *tile(std::int64_t x, std::int64_t y) const {
        auto it = tiles_.find(key(x, y));
        return it == tiles_.end() ? nullptr : &it->second;
    }

  private:
    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint64_t>(y & 0xffffffff);
    }

    void add_piece(Shape shape, std::size_t owner, bool wide) {
        const PlaneBox box = all_rings_box(shape);
        const auto i = static_cast<std::uint32_t>(pieces_.size());
        pieces_.push_back({std::move(shape), owner, box});
        if (wide || !within_reach(box.lo.x) || !within_reach(box.lo.y))
            wide_.push_back(i);
        else
            tiles_[key(tile_of(box.lo.x, kSurfaceTile), tile_of(box.lo.y, kSurfaceTile))].push_back(
                i);
    }

    const std::vector<MarkedRoad> &roads_;
    std::vector<Owner> owners_;
    std::vector<Piece> pieces_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> tiles_;
    std::vector<std::uint32_t> wide_;
};

// One thread's questions to the index: the pieces that cut one road's group of markings.
class SurfaceQuery {
  public:
    explicit SurfaceQuery(const SurfaceIndex &index)
        : index_(index), seen_(index.piece_count(), 0) {}

    // Starts a new set of pieces for one road's group of markings.
    void start(std::size_t road, double strip_height, double level_height) {
        road_ = road;
        strip_height_ = strip_height;
        level_height_ = level_height;
        found_.clear();
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
    }

    // Adds to the set the pieces that cut this group and reach the shape, by their box and then
    // by their edges; whether any does.
    bool gather(const Shape &probe) {
        const PlaneBox b = all_rings_box(probe);
        const PlaneBox box = b.widened(rounding_slack(b));
        bool any = false;
        auto take = [&](std::uint32_t i) {
            const SurfaceIndex::Piece &p = index_.piece(i);
            if (!p.box.overlaps(box) || !cuts(p.owner))
                return;
            if (cut_over_each(probe, 1, [&](std::size_t) {
                    return std::pair<const Shape *, const PlaneBox *>{&p.shape, &p.box};
                }) == CutOver::Clear)
                return;
            any = true;
            if (seen_[i] != stamp_) {
                seen_[i] = stamp_;
                found_.push_back(i);
            }
        };
        for (std::uint32_t i : index_.wide())
            take(i);
        if (!(box.lo.x <= box.hi.x && box.lo.y <= box.hi.y) || !within_reach(box.lo.x) ||
            !within_reach(box.hi.x) || !within_reach(box.lo.y) || !within_reach(box.hi.y))
            return any;
        // a piece touching a tile line from below sits in the tile below it
        const std::int64_t x0 = tile_of(box.lo.x, kSurfaceTile) - 1,
                           x1 = tile_of(box.hi.x, kSurfaceTile),
                           y0 = tile_of(box.lo.y, kSurfaceTile) - 1,
                           y1 = tile_of(box.hi.y, kSurfaceTile);
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                if (const std::vector<std::uint32_t> *in = index_.tile(x, y))
                    for (std::uint32_t i : *in)
                        take(i);
        return any;
    }

    // The pieces gathered since `start`, in the order of the surfaces they are cut from.
    CutSurfaces pieces() {
        std::sort(found_.begin(), found_.end());
        std::vector<const Shape *> out;
        out.reserve(found_.size());
        for (std::uint32_t i : found_)
            out.push_back(&index_.piece(i).shape);
        return CutSurfaces(std::move(out));
    }

    // Whether the point lies inside a whole surface of the pieces gathered. Off the tile lines
    // a surface winds round it as its piece of the point's tile does, and that piece reaches
    // every shape holding the point, so it is gathered once such a shape is asked about.
    bool inside(Vec2 p) const {
        const double tx = p.x / kSurfaceTile, ty = p.y / kSurfaceTile;
        if (!std::isfinite(tx) || !std::isfinite(ty) || tx == std::floor(tx) ||
            ty == std::floor(ty))
            return inside_any(surfaces(), p);
        for (std::uint32_t i : found_) {
            const SurfaceIndex::Piece &piece = index_.piece(i);
            const PlaneBox &b = piece.box;
            if (!(p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y))
                continue;
            bool in = false;
            for (const Ring &ring : piece.shape)
                in = in != inside_even_odd(ring, p);
            if (in)
                return true;
        }
        return false;
    }

    // The whole surfaces of the pieces gathered, each once, for the tests of a point inside.
    CutSurfaces surfaces() const {
        std::vector<std::size_t> owners;
        for (std::uint32_t i : found_)
            owners.push_back(index_.piece(i).owner);
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        std::vector<const Shape *> out;
        for (std::size_t o : owners)
            out.push_back(index_.owner(o).shape);
        return CutSurfaces(std::move(out));
    }

  private:
    bool cuts(std::size_t owner) const {
        const SurfaceIndex::Owner &o = index_.owner(owner);
        const std::vector<MarkedRoad> &roads = index_.roads();
        return o.road != road_ && o.height == strip_height_ &&
               std::abs(o.level_height - level_height_) < kAtGrade &&
               gives_way_to(roads[road_], roads[o.road]);
    }

    const SurfaceIndex &index_;
    std::vector<std::uint32_t> seen_;
    std::vector<std::uint32_t> found_;
    std::uint32_t stamp_ = 0;
    std::size_t road_ = 0;
    double strip_height_ = 0;
    double level_height_ = 0;
};

// Whether any piece of the index reaches the shape; a large line asks by its own tile pieces.
bool gather_near(SurfaceQuery &index, const Shape &shape, bool mark) {
    if (mark)
        return index.gather(shape);
    std::optional<ShapeList> parts = split_into_tiles(shape, kSurfaceTile, kMostTiles);
    if (!parts)
        return index.gather(shape);
    bool any = false;
    for (const Shape &part : *parts)
        any = index.gather(part) || any;
    return any;
}

// The group's shapes of one paint (taken out of it), arrows touching a priority surface left
// out, cut by the pieces of the priority surfaces near them. A dash, an arrow or a line that no
// piece reaches skips the cut: most of them do, and the polygon operations and the ear clipper
// would hand each back as it was.
std::optional<GroupPaint> group_paint(MarkingGroup &group, SurfaceKind paint, SurfaceQuery &index,
                                      std::size_t road) {
    GroupPaint out;
    std::vector<MarkingPiece *> reached;
    index.start(road, group.strip_height, group.level_height);
    bool any = false;
    for (MarkingPiece &m : group.pieces) {
        if (m.paint != paint)
            continue;
        any = true;
        if (group.slope || !gather_near(index, m.shape, m.mark)) {
            (m.mark ? out.marks : out.cut).push_back(std::move(m.shape));
            continue;
        }
        reached.push_back(&m);
    }
    if (!any)
        return std::nullopt;
    if (reached.empty())
        return out;
    ShapeList cut;
    for (MarkingPiece *m : reached) {
        if (m->arrow && (index.inside(m->arrow->tail) || index.inside(m->arrow->centre) ||
                         index.inside(m->arrow->tip)))
            continue;
        cut.push_back(std::move(m->shape)); // read for one paint only
    }
    cut = subtract_near(std::move(cut), index.pieces());
    std::move(cut.begin(), cut.end(), std::back_inserter(out.cut));
    return out;
}

void paint_road(std::size_t road, const std::vector<MarkedRoad> &roads, const MapDoc &doc,
                SurfaceQuery &index, Layers &layers) {
    for (MarkingGroup &group : road_groups(doc.polylines[roads[road].index])) {
        for (SurfaceKind paint : {SurfaceKind::Paint, SurfaceKind::LaneLine}) {
            std::optional<GroupPaint> shapes = group_paint(group, paint, index, road);
            if (!shapes)
                continue;
            if (!group.slope) {
                double z = group.strip_height + group.level_height;
                if (!within_reach(z))
                    continue; // paint at no height, or out of reach, would not mesh
                if (group.level_height != 0)
                    layers.raise(paint, z);
                MarkingLayer &layer = layers.flat_at(paint, z);
                append(layer.shapes, std::move(shapes->cut));
                append(layer.marks, std::move(shapes->marks));
                continue;
            }
            const SlopedPath &slope = *group.slope;
            if (!within_reach(slope.start_height) || !within_reach(slope.end_height) ||
                !within_reach(group.strip_height))
                continue;
            SlopedMarkingLayer &l = layers.sloped_at(paint, group.strip_height, slope);
            append(l.shapes, std::move(shapes->cut));
            append(l.marks, std::move(shapes->marks));
        }
    }
}

// [SECTION] Roundabouts

// The circle closed on its first point, so that a stroke runs all the way round.
std::vector<Vec2> circle_line(Vec2 centre, double r) {
    std::vector<Vec2> line = circle_polygon(centre.x, centre.y, r).front();
    line.push_back(line.front());
    return line;
}

// A ring line stroked open from its first point round to it again. As quads, the two at the
// ends overlap inside the ring and are united, so that the paint is the stroke's and lies once.
void paint_ring_line(const std::vector<Vec2> &line, MarkingLayer &layer) {
    std::optional<ShapeList> quads = line_quads(line, kEdgeLineWidth, true);
    if (!quads || quads->size() < 3) {
        append(layer.shapes,
               stroke_polyline(line, false, kEdgeLineWidth, Join::Miter, false, false));
        return;
    }
    append(layer.shapes, union_shapes({std::move(quads->front()), std::move(quads->back())}));
    quads->pop_back();
    quads->erase(quads->begin());
    append(layer.marks, std::move(*quads));
}

// Marks tried against the discs in runs of this many on the threads.
constexpr std::size_t kDiscTestRun = 4096;

// `for_each`, or the bodies one after another when there is none.
ForEachIndex or_in_turn(const ForEachIndex &for_each) {
    if (for_each)
        return for_each;
    return [](std::size_t count, const std::function<void(std::size_t)> &body) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
    };
}

void paint_roundabouts(const std::vector<RoundaboutRecord> &records, Traffic traffic,
                       Layers &layers, const ForEachIndex &for_each) {
    if (records.empty())
        return;
    ShapeList discs;
    for (const RoundaboutRecord &r : records)
        discs.push_back(circle_polygon(r.centre.x, r.centre.y, r.island_r + r.ring_w));
    const CutSurfaces disc_cut(pointers_to(discs));
    const BoxSet disc_boxes(disc_cut.outlines);
    const ForEachIndex each = or_in_turn(for_each);
    // which marks a disc may reach, in runs over every layer's marks
    std::vector<std::vector<char>> reached(layers.flat.size());
    std::vector<std::pair<std::size_t, std::size_t>> runs; // layer, first mark
    for (std::size_t i = 0; i < layers.flat.size(); ++i) {
        reached[i].assign(layers.flat[i].marks.size(), 0);
        for (std::size_t m = 0; m < layers.flat[i].marks.size(); m += kDiscTestRun)
            runs.push_back({i, m});
    }
    each(runs.size(), [&](std::size_t r) {
        const auto [i, first] = runs[r];
        const ShapeList &marks = layers.flat[i].marks;
        for (std::size_t m = first; m < std::min(first + kDiscTestRun, marks.size()); ++m)
            reached[i][m] = disc_boxes.meets(plan_box(marks[m])) ? 1 : 0;
    });
    // only the marks a disc may reach join the cut, after the shapes and in their order; each
    // layer is cut on its own
    each(layers.flat.size(), [&](std::size_t i) {
        MarkingLayer &l = layers.flat[i];
        ShapeList clear;
        for (std::size_t m = 0; m < l.marks.size(); ++m)
            (reached[i][m] ? l.shapes : clear).push_back(std::move(l.marks[m]));
        l.marks = std::move(clear);
        l.shapes = subtract_near(std::move(l.shapes), disc_cut);
    });
    for (const RoundaboutRecord &r : records) {
        if (!std::isfinite(r.lane_height))
            continue;
        MarkingLayer &layer = layers.flat_at(SurfaceKind::LaneLine, r.lane_height);
        const double r0 = r.island_r, wr = r.ring_w;
        for (double radius : {r0 + kEdgeInset, r0 + wr - kEdgeInset})
            paint_ring_line(circle_line(r.centre, radius), layer);
        std::vector<double> arrow_radii{r0 + 0.5 * wr};
        if (wr >= kBigRing) {
            append(layer.marks, dash_quads(circle_line(r.centre, r0 + 0.5 * wr), kLineWidth));
            arrow_radii = {r0 + 0.25 * wr, r0 + 0.75 * wr};
        }
        for (double radius : arrow_radii) {
            ShapeList arrows;
            for (LaneArrow &a :
                 direction_arrows(circle_line(r.centre, radius), traffic == Traffic::Left))
                arrows.push_back(std::move(a.shape));
            append(layer.marks, std::move(arrows));
        }
    }
}

} // namespace

ShapeList subtract_from_marks(ShapeList marks, const ShapeList &surfaces) {
    if (surfaces.empty())
        return marks;
    return subtract_near(std::move(marks), CutSurfaces(pointers_to(surfaces)));
}

// [SECTION] Buckets

namespace {

// Roads painted on threads go in this many runs of neighbours in document order at most, each
// on its own query of the index: enough runs that a long ring does not hold up the rest.
constexpr std::size_t kPaintRuns = 64;
// Caps of a layer are meshed in chunks of this many shapes on threads, joined in order.
constexpr std::size_t kCapChunk = 512;

Layers paint_roads(const std::vector<MarkedRoad> &roads, const MapDoc &doc,
                   const SurfaceIndex &index, const ForEachIndex &for_each) {
    Layers layers;
    if (!for_each || roads.size() < 2) {
        SurfaceQuery query(index);
        for (std::size_t r = 0; r < roads.size(); ++r)
            paint_road(r, roads, doc, query, layers);
        return layers;
    }
    const std::size_t runs = std::min(roads.size(), kPaintRuns);
    std::vector<Layers> painted(runs);
    // the longest runs handed out first, so that none of them starts last
    std::vector<std::size_t> order(runs), length(runs, 0);
    for (std::size_t k = 0; k < runs; ++k) {
        order[k] = k;
        for (std::size_t r = k * roads.size() / runs; r < (k + 1) * roads.size() / runs; ++r)
            length[k] += doc.polylines[roads[r].index].points.size();
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return length[a] > length[b]; });
    for_each(runs, [&](std::size_t i) {
        const std::size_t k = order[i];
        SurfaceQuery query(index);
        for (std::size_t r = k * roads.size() / runs; r < (k + 1) * roads.size() / runs; ++r)
            paint_road(r, roads, doc, query, painted[k]);
    });
    for (Layers &l : painted)
        layers.take(std::move(l));
    return layers;
}

// The caps of a layer: its marks' caps as `mark_caps` makes them, then its shapes' as
// `shape_caps` does, meshed chunk by chunk through `for_each` and joined in order: the mesh one
// pass over them gives.
template <class MarkCaps, class ShapeCaps>
MeshPart layer_caps(ShapeList marks, ShapeList shapes, const ForEachIndex &for_each,
                    MarkCaps &&mark_caps, ShapeCaps &&shape_caps) {
    if (!for_each || marks.size() + shapes.size() <= kCapChunk) {
        MeshPart out = mark_caps(marks);
        append_mesh(out, shape_caps(shapes));
        return out;
    }
    struct Chunk {
        ShapeList shapes;
        bool marks = false;
    };
    std::vector<Chunk> chunks;
    for (ShapeList *list : {&marks, &shapes})
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (i % kCapChunk == 0)
                chunks.push_back({{}, list == &marks});
            chunks.back().shapes.push_back(std::move((*list)[i]));
        }
    std::vector<MeshPart> parts(chunks.size());
    for_each(chunks.size(), [&](std::size_t k) {
        const ShapeList chunk = std::move(chunks[k].shapes); // let go of here, on this thread
        parts[k] = chunks[k].marks ? mark_caps(chunk) : shape_caps(chunk);
    });
    return join_mesh_parts(std::move(parts), for_each);
}

} // namespace

std::vector<MeshBucket> build_road_markings(const MapDoc &doc, const RoadItemLists &lists) {
    return build_road_markings(doc, lists, junction_specs(doc));
}

std::vector<MeshBucket> build_road_markings(const MapDoc &doc, const RoadItemLists &lists,
                                            const std::vector<RoundaboutRecord> &roundabouts,
                                            const ForEachIndex &for_each) {
    const std::vector<MarkedRoad> roads = marked_roads(doc, lists.size());
    const SurfaceIndex index(roads, lists, for_each);
    Layers layers = paint_roads(roads, doc, index, for_each);
    paint_roundabouts(roundabouts, doc.traffic, layers, for_each);
    std::stable_sort(layers.flat.begin(), layers.flat.end(),
                     [](const MarkingLayer &a, const MarkingLayer &b) {
                         return total_less(a.height, b.height);
                     });

    // the layers side by side, each meshed in chunks: a layer's join is one long copy
    const std::size_t flat = layers.flat.size();
    std::vector<MeshBucket> made(flat + layers.sloped.size());
    const ForEachIndex each = or_in_turn(for_each);
    each(made.size(), [&](std::size_t i) {
        if (i < flat) {
            MarkingLayer &l = layers.flat[i];
            bool raised = std::find(layers.raised.begin(), layers.raised.end(),
                                    std::pair{l.paint, l.height}) != layers.raised.end();
            const double y = l.height + kPaintLift;
            made[i] = {layer_caps(
                           std::move(l.marks), std::move(l.shapes), for_each,
                           [&](const ShapeList &m) { return mark_caps(m, y); },
                           [&](const ShapeList &m) { return flat_caps(m, y); }),
                       std::nullopt, l.height,
                       raised ? GroundFit::SplitRoad : GroundFit::SplitGround, l.paint};
            return;
        }
        SlopedMarkingLayer &l = layers.sloped[i - flat];
        const HeightFn height = slope_paint_height(l.slope, l.strip_height);
        made[i] = {layer_caps(
                       std::move(l.marks), std::move(l.shapes), for_each,
                       [&](const ShapeList &m) { return mark_caps(m, height); },
                       [&](const ShapeList &m) { return field_caps(m, height); }),
                   std::nullopt,
                   std::max(l.slope.start_height, l.slope.end_height) + l.strip_height,
                   GroundFit::SplitGround, l.paint};
    });
    std::vector<MeshBucket> out;
    for (MeshBucket &b : made)
        if (!b.mesh.indices.empty())
            out.push_back(std::move(b));
    return out;
}

} // namespace velbase::geom
