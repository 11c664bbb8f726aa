// Road strokes: the bands of strips and edge items, stroked over the whole road, by runs of one
// cross-section, or by pieces of one grade whose bands reach into each other and are cut on
// the joint's bisector.
//
// [SECTION] Bands
// [SECTION] Joints
// [SECTION] Road strokes
#include "velbase/generate/roads/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velbase/document/query.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr double kEps = 1e-9;          // heights and segment lengths compare within this
constexpr double kStraightBack = 1e-6; // a bisector shorter than this has no direction
constexpr int kZoneSides = 32;         // points of a joint disc

double widest_edge(const Profile &cs) {
    double t = 0;
    for (const EdgeItem &e : cs.edges)
        t = std::max(t, e.thickness);
    return t;
}

FootprintItem make_item(ShapeList shapes, const ItemTemplate &item,
                        std::optional<MaterialId> material, double height, SurfaceKind kind) {
    return {std::move(shapes), item.slope, material, height, item.level_height, kind};
}

} // namespace

SurfaceKind strip_surface_kind(StripKind kind) {
    switch (kind) {
    case StripKind::LaneForward:
    case StripKind::LaneBackward:
    case StripKind::LaneBoth:
        return SurfaceKind::Road;
    case StripKind::Median:
    case StripKind::Verge:
        return SurfaceKind::Grass;
    case StripKind::Footpath:
        return SurfaceKind::Footpath;
    case StripKind::Shoulder:
        return SurfaceKind::Gravel;
    case StripKind::Solid:
        return SurfaceKind::Wall;
    }
    return SurfaceKind::Road;
}

SurfaceKind edge_surface_kind(EdgeKind kind) {
    switch (kind) {
    case EdgeKind::Wall:
        return SurfaceKind::EdgeWall;
    case EdgeKind::Fence:
        return SurfaceKind::Fence;
    case EdgeKind::Rail:
        return SurfaceKind::Rail;
    }
    return SurfaceKind::EdgeWall;
}

// [SECTION] Bands

namespace {

// A corner that turns by no more than this gets no round points (they start 0.2 rad into the
// turn), so each edge of the road meets itself there at the mitre point or at a chord.
constexpr double kGentleTurn = 0.1;
// The inner mitre point keeps this far within each segment, in shares of the segment.
constexpr double kMitreShare = 0.25;
constexpr std::size_t kMaxSharedPoints = 64; // beyond, the rings are not checked pair by pair
// A closed road's bands are rings round it, its only other way being strips stroked one by one,
// whose slivers every union of the network then carries: worth the pairwise check further.
constexpr std::size_t kMaxSharedClosedPoints = 1024;
constexpr double kMaxCoord = 1e9; // metres: the polygon operations' range

Vec2 left_normal(Vec2 dir) {
    return {-dir.y, dir.x};
}

// Whether two segments share a point, touching included, given the side of c and d of the line
// from a to b (o1, o2) and of a and b of the line from c to d (o3, o4).
bool meet_by_sides(Vec2 a, Vec2 b, Vec2 c, Vec2 d, int o1, int o2, int o3, int o4) {
    // r on the segment from p to q, given the three in a line
    auto within = [](Vec2 p, Vec2 q, Vec2 r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) ||
           (o3 == 0 && within(c, d, a)) || (o4 == 0 && within(c, d, b));
}

// One edge of the road along the outermost strip, as the stroker draws that strip's side: the
// strip's own corner points, a chord on the outer side of a turn unless mitred, and the mitre
// point (shared with nothing, but where the band's two quads cross) on the inner side. A closed
// edge turns at every corner and has no ends.
std::vector<Vec2> road_edge(const std::vector<Vec2> &centre, double hw, bool left,
                            const std::vector<Vec2> &mitre, Join join, bool closed) {
    const std::size_t n = centre.size();
    const std::size_t segments = closed ? n : n - 1;
    std::vector<Vec2> dirs;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec2 a = centre[i], b = centre[(i + 1) % n];
        dirs.push_back((b - a) * (1 / distance(a, b)));
    }
    auto side = [&](std::size_t i, Vec2 dir) {
        Vec2 off = left_normal(dir) * hw;
        return left ? centre[i] + off : centre[i] - off;
    };
    std::vector<Vec2> edge;
    if (!closed)
        edge.push_back(side(0, dirs.front()));
    for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
        const Vec2 in = dirs[(i + segments - 1) % segments], out = dirs[i];
        bool left_turn = cross(in, out) >= 0;
        if (join == Join::Miter || left == left_turn) {
            edge.push_back(mitre[i]);
        } else {
            edge.push_back(side(i, in));
            edge.push_back(side(i, out));
        }
    }
    if (!closed)
        edge.push_back(side(n - 1, dirs.back()));
    return edge;
}

// The bands of a road of several strips that turns gently everywhere, built from boundary lines
// that neighbouring strips share point for point: they then meet along one edge and unite
// without slivers where one strip's chord met its neighbour's mitre. None for any other road,
// which the stroker takes strip by strip.
std::optional<std::vector<ShapeList>> shared_strip_bands(const std::vector<Strip> &strips,
                                                         const std::vector<Vec2> &path, bool closed,
                                                         Join join) {
    const std::vector<Vec2> pts = offset_polyline(path, 0, closed);
    const std::size_t n = pts.size();
    if (strips.size() < 2 || n < (closed ? 3 : 2) ||
        n > (closed ? kMaxSharedClosedPoints : kMaxSharedPoints))
        return std::nullopt;
    const double half = strips_width(strips) / 2;
    if (!std::isfinite(half))
        return std::nullopt;
    for (const Strip &s : strips)
        if (!(s.width > 0))
            return std::nullopt;
    const std::size_t segments = closed ? n : n - 1;
    auto gap_free = [&](const std::vector<Vec2> &line) {
        for (std::size_t i = 0; i < segments; ++i)
            if (!(distance(line[i], line[(i + 1) % n]) > 0))
                return false;
        return true;
    };
    if (!gap_free(pts))
        return std::nullopt;
    for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
        const Vec2 prev = pts[(i + n - 1) % n], next = pts[(i + 1) % n];
        Vec2 d0 = pts[i] - prev, d1 = next - pts[i];
        double l0 = length(d0), l1 = length(d1);
        double turn = std::atan2(std::abs(cross(d0, d1)), dot(d0, d1));
        if (!(turn <= kGentleTurn) || !(half * std::tan(turn / 2) < kMitreShare * std::min(l0, l1)))
            return std::nullopt;
    }
    // boundaries from the right edge (-half along the left normal) to the left edge (+half)
    std::vector<std::vector<Vec2>> lines;
    double before = 0;
    for (std::size_t k = 0; k <= strips.size(); ++k) {
        std::vector<Vec2> mitre = offset_polyline(path, before - half, closed);
        if (mitre.size() != n)
            return std::nullopt;
        if (k == 0 || k == strips.size()) {
            const Strip &s = k == 0 ? strips.front() : strips.back();
            double centre_at = k == 0 ? s.width / 2 - half : before - s.width / 2 - half;
            std::vector<Vec2> centre = offset_polyline(path, centre_at, closed);
            if (centre.size() != n || !gap_free(centre))
                return std::nullopt;
            mitre = road_edge(centre, s.width / 2, k > 0, mitre, join, closed);
        }
        lines.push_back(std::move(mitre));
        if (k < strips.size())
            before += strips[k].width;
    }
    auto usable = [](const Contour &ring) {
        return std::all_of(ring.begin(), ring.end(), [](Vec2 p) {
            return std::abs(p.x) <= kMaxCoord && std::abs(p.y) <= kMaxCoord;
        });
    };
    std::vector<ShapeList> bands;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        if (closed) {
            // the right boundary runs round the band's outside when the road runs
            // counterclockwise, its left one when clockwise
            Contour right = lines[k], left(lines[k + 1].rbegin(), lines[k + 1].rend());
            if (signed_area(right) < 0)
                std::swap(right, left);
            if (right.size() < 3 || left.size() < 3 || !usable(right) || !usable(left) ||
                !(signed_area(right) > 0) || !(signed_area(left) < 0) ||
                !(signed_area(right) + signed_area(left) > 0) || !ring_is_simple(right) ||
                !ring_is_simple(left))
                return std::nullopt;
            bands.push_back({Shape{std::move(right), std::move(left)}});
            continue;
        }
        Contour ring = lines[k];
        ring.insert(ring.end(), lines[k + 1].rbegin(), lines[k + 1].rend());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        if (ring.size() < 3 || !usable(ring) || !(signed_area(ring) > 0) || !ring_is_simple(ring))
            return std::nullopt;
        bands.push_back({Shape{std::move(ring)}});
    }
    return bands;
}

} // namespace

bool ring_is_simple(const Contour &ring) {
    const std::size_t n = ring.size();
    if (n < 4)
        return true;
    // the side of corner k of the line along edge e
    auto side = [&](std::size_t e, std::size_t k) {
        const Vec2 p = ring[e], q = ring[e + 1 < n ? e + 1 : 0];
        const double v = (q.x - p.x) * (ring[k].y - p.y) - (q.y - p.y) * (ring[k].x - p.x);
        return (v > 0) - (v < 0);
    };
    auto meet = [&](std::size_t i, std::size_t j) {
        const std::size_t i1 = i + 1 < n ? i + 1 : 0, j1 = j + 1 < n ? j + 1 : 0;
        const int o1 = side(i, j), o2 = side(i, j1), o3 = side(j, i), o4 = side(j, i1);
        // no end on the other's line, and one edge's ends both on one side: apart
        if (o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0 && (o1 == o2 || o3 == o4))
            return false;
        return meet_by_sides(ring[i], ring[i1], ring[j], ring[j1], o1, o2, o3, o4);
    };
    auto neighbours = [&](std::size_t i, std::size_t j) {
        return j == i + 1 || (i == 0 && j == n - 1);
    };
    if (!std::all_of(ring.begin(), ring.end(),
                     [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); })) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 2; j < n; ++j)
                if (!neighbours(i, j) && meet(i, j))
                    return false;
        return true;
    }
    // Two edges whose boxes lie apart share no point, so only edges filed in one cell of a
    // grid of about 2n cells are tested, each pair in the cell where their boxes' overlap
    // starts: a ring costs about its length, not its length squared.
    PlaneBox box;
    box.add(ring);
    const double w = box.hi.x - box.lo.x, h = box.hi.y - box.lo.y;
    double cell = std::max(std::sqrt(w * h / (2.0 * n)), std::max(w, h) / (2.0 * n));
    if (!(cell > 0))
        cell = 1;
    const std::size_t nx = std::min<std::size_t>(2 * n, std::size_t(w / cell) + 1),
                      ny = std::min<std::size_t>(2 * n, std::size_t(h / cell) + 1);
    auto column = [&](double x) { return std::min(nx - 1, std::size_t((x - box.lo.x) / cell)); };
    auto row = [&](double y) { return std::min(ny - 1, std::size_t((y - box.lo.y) / cell)); };
    std::vector<PlaneBox> boxes(n);
    for (std::size_t e = 0; e < n; ++e) {
        boxes[e].add(ring[e]);
        boxes[e].add(ring[e + 1 < n ? e + 1 : 0]);
    }
    std::vector<std::uint32_t> start(nx * ny + 1, 0), filed;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t e = 0; e < n; ++e) {
            const PlaneBox &b = boxes[e];
            for (std::size_t y = row(b.lo.y), y1 = row(b.hi.y); y <= y1; ++y)
                for (std::size_t x = column(b.lo.x), x1 = column(b.hi.x); x <= x1; ++x) {
                    if (pass == 0)
                        ++start[y * nx + x + 1];
                    else
                        filed[start[y * nx + x]++] = static_cast<std::uint32_t>(e);
                }
        }
        if (pass == 0) {
            for (std::size_t c = 0; c < nx * ny; ++c)
                start[c + 1] += start[c];
            filed.resize(start.back());
        } else {
            // each cell's start moved on to the next cell's
            for (std::size_t c = nx * ny; c > 0; --c)
                start[c] = start[c - 1];
            start[0] = 0;
        }
    }
    for (std::size_t c = 0; c < nx * ny; ++c)
        for (std::uint32_t a = start[c]; a < start[c + 1]; ++a)
            for (std::uint32_t b = a + 1; b < start[c + 1]; ++b) {
                const std::size_t i = filed[a], j = filed[b]; // filed in rising order
                const PlaneBox &p = boxes[i], &q = boxes[j];
                if (neighbours(i, j) || !p.overlaps(q))
                    continue;
                if (row(std::max(p.lo.y, q.lo.y)) * nx + column(std::max(p.lo.x, q.lo.x)) != c)
                    continue;
                if (meet(i, j))
                    return false;
            }
    return true;
}

void split_strip_spans(const std::vector<Strip> &strips, const std::vector<Vec2> &path, bool closed,
                       Join join, bool round_start, bool round_end, ItemTemplate item,
                       std::vector<FootprintItem> &out) {
    if (strips.size() == 1) {
        const Strip &s = strips.front();
        out.push_back(
            make_item(stroke_polyline(path, closed, s.width, join, round_start, round_end), item,
                      s.material, s.height, strip_surface_kind(s.kind)));
        return;
    }
    if (auto bands = shared_strip_bands(strips, path, closed, join)) {
        for (std::size_t k = 0; k < strips.size(); ++k) {
            const Strip &s = strips[k];
            out.push_back(make_item(std::move((*bands)[k]), item, s.material, s.height,
                                    strip_surface_kind(s.kind)));
        }
        return;
    }
    const double half = strips_width(strips) / 2;
    double before = 0; // width of the strips left of this one
    for (const Strip &s : strips) {
        std::vector<Vec2> centre = offset_polyline(path, before + s.width / 2 - half, closed);
        out.push_back(make_item(stroke_polyline(centre, closed, s.width, join, false, false), item,
                                s.material, s.height, strip_surface_kind(s.kind)));
        before += s.width;
    }
}

void stroke_edge_items(const Profile &cross_section, const std::vector<Vec2> &path, bool closed,
                       Join join, ItemTemplate item, std::vector<FootprintItem> &out) {
    const double half = strips_width(cross_section.strips) / 2;
    for (const EdgeItem &e : cross_section.edges) {
        double offset = e.thickness / 2 + half;
        if (e.side == Side::Left)
            offset = -offset;
        std::vector<Vec2> centre = offset_polyline(path, offset, closed);
        out.push_back(make_item(stroke_polyline(centre, closed, e.thickness, join, false, false),
                                item, e.material, e.height, edge_surface_kind(e.kind)));
    }
}

// [SECTION] Joints

std::optional<Shape> joint_half_plane(const std::vector<Vec2> &before,
                                      const std::vector<Vec2> &after, JointDirection direction,
                                      double reach) {
    if (before.size() < 2 || after.size() < 2)
        return std::nullopt;
    Vec2 a = before.back() - before[before.size() - 2];
    Vec2 b = after[1] - after[0];
    double la = length(a), lb = length(b);
    if (!(la > kEps) || !(lb > kEps))
        return std::nullopt;
    Vec2 e = a * (1 / la) + b * (1 / lb);
    double le = length(e);
    if (!(le > kStraightBack))
        return std::nullopt;
    e = e * (1 / le);
    if (direction == JointDirection::Backward)
        e = e * -1;
    const Vec2 j = before.back();
    const Vec2 p{-e.y, e.x};
    const double l = reach;
    return Shape{{j + p * l, j - p * l, j - p * l + e * l, j + p * l + e * l}};
}

namespace {

// A disc of 32 points the width of the narrower strip, covering the seam between two
// single-strip stretches.
FootprintItem joint_zone(Vec2 at, const Strip &strip, double level_height) {
    Contour ring;
    const double r = strip.width / 2;
    for (int j = 0; j < kZoneSides; ++j) {
        double a = 2 * std::numbers::pi * j / kZoneSides;
        ring.push_back({at.x + r * std::cos(a), at.y + r * std::sin(a)});
    }
    ShapeList shapes;
    // a strip without width makes no disc, as it makes no band
    if (strip.width > 0)
        shapes.push_back(Shape{std::move(ring)});
    return {std::move(shapes), std::nullopt, strip.material,
            strip.height,      level_height, strip_surface_kind(strip.kind)};
}

// [SECTION] Road strokes

void stroke_whole(const Polyline &road, std::vector<FootprintItem> &out) {
    const ItemTemplate item{level_offset(road.profile.level), std::nullopt};
    split_strip_spans(road.profile.strips, road.points, road.closed, road.join, true, true, item,
                      out);
    stroke_edge_items(road.profile, road.points, road.closed, road.join, item, out);
}

void stroke_by_runs(const Polyline &road, std::vector<FootprintItem> &out) {
    const std::vector<ProfileRun> runs = segment_profile_runs(road);
    const bool open = !road.closed || road.points.size() <= 2;
    const std::size_t n = runs.size();
    for (std::size_t k = 0; k < n; ++k) {
        const ProfileRun &run = runs[k];
        const Profile &cs = *run.profile;
        const ItemTemplate item{level_offset(cs.level), std::nullopt};
        split_strip_spans(cs.strips, run.points, false, road.join, k == 0 && open,
                          k + 1 == n && open, item, out);
        stroke_edge_items(cs, run.points, false, road.join, item, out);

        const ProfileRun *next = k + 1 < n ? &runs[k + 1] : (!open && n >= 2 ? &runs[0] : nullptr);
        if (next && cs.strips.size() == 1 && next->profile->strips.size() == 1) {
            if (run.points.empty())
                fatal("a span has points");
            const Profile &chosen =
                next->profile->strips[0].width < cs.strips[0].width ? *next->profile : cs;
            out.push_back(
                joint_zone(run.points.back(), chosen.strips[0], level_offset(chosen.level)));
        }
    }
}

bool is_sloped(const ProfilePiece &p) {
    return std::abs(p.end_height - p.start_height) > kEps;
}

bool same_run(const ProfilePiece &a, const ProfilePiece &b) {
    return a.first_segment == b.first_segment && a.last_segment == b.last_segment;
}

// Neighbours of one strip layout, at least one of them sloped, are joined by extending their
// bands into each other rather than by a disc.
bool joined_by_extension(const ProfilePiece &a, const ProfilePiece &b) {
    return a.cross_section->strips == b.cross_section->strips && (is_sloped(a) || is_sloped(b));
}

// The path moved out by `w` along its first (or last) segment.
void extend_front(std::vector<Vec2> &path, double w) {
    if (path.size() < 2)
        return;
    Vec2 d = path[0] - path[1];
    double l = length(d);
    if (l > kEps)
        path.insert(path.begin(), path[0] + d * (w / l));
}

void extend_back(std::vector<Vec2> &path, double w) {
    if (path.size() < 2)
        return;
    Vec2 d = path.back() - path[path.size() - 2];
    double l = length(d);
    if (l > kEps)
        path.push_back(path.back() + d * (w / l));
}

void stroke_by_pieces(const Polyline &road, const VerticalProfile &profile,
                      std::vector<FootprintItem> &out) {
    const std::vector<ProfilePiece> pieces = split_spans_at_grade_breaks(road, profile);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ProfilePiece &piece = pieces[i];
        const ProfilePiece *prev = i > 0 ? &pieces[i - 1] : nullptr;
        const ProfilePiece *next = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
        const Profile &cs = *piece.cross_section;

        ItemTemplate item;
        item.level_height = std::abs(piece.start_height) <= std::abs(piece.end_height)
                                ? piece.start_height
                                : piece.end_height;
        if (is_sloped(piece))
            item.slope = SlopedPath{piece.path, piece.start_height, piece.end_height};

        const bool join_prev = prev && !same_run(*prev, piece) && joined_by_extension(*prev, piece);
        const bool join_next = next && !same_run(piece, *next) && joined_by_extension(piece, *next);

        // far enough that the band's whole width is covered before the cut
        const double w = 2 * strips_width(cs.strips) + 1;
        std::vector<Vec2> path = piece.path;
        if (join_prev)
            extend_front(path, w);
        if (join_next)
            extend_back(path, w);

        const std::size_t first_item = out.size();
        split_strip_spans(cs.strips, path, false, road.join, piece.is_first, piece.is_last, item,
                          out);
        stroke_edge_items(cs, path, false, road.join, item, out);

        // The cuts reach just past the extended bands: a half-plane of kilometres would also
        // take the far side of a band that turns sharply at the joint, or of a piece that
        // curls back past its own end.
        const double reach = w + strips_width(cs.strips) / 2 + widest_edge(cs) + 1;
        ShapeList cuts;
        if (join_prev) {
            if (auto h = joint_half_plane(prev->path, piece.path, JointDirection::Backward, reach))
                cuts.push_back(std::move(*h));
        }
        if (join_next) {
            if (auto h = joint_half_plane(piece.path, next->path, JointDirection::Forward, reach))
                cuts.push_back(std::move(*h));
        }
        if (!cuts.empty()) {
            for (std::size_t k = first_item; k < out.size(); ++k)
                out[k].shapes = subtract_shapes(std::move(out[k].shapes), cuts);
        }

        if (next && !same_run(piece, *next) && cs.strips.size() == 1 &&
            next->cross_section->strips.size() == 1 && !joined_by_extension(piece, *next)) {
            if (piece.path.empty())
                fatal("a zone has points");
            const bool take_next = next->cross_section->strips[0].width < cs.strips[0].width;
            const Strip &strip = take_next ? next->cross_section->strips[0] : cs.strips[0];
            out.push_back(joint_zone(piece.path.back(), strip,
                                     take_next ? next->start_height : piece.end_height));
        }
    }
}

// A vertical step is no slope: only a rise between two stations counts.
bool has_slope(const VerticalProfile &profile) {
    const std::vector<ProfilePoint> &p = profile.profile_points;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i].station - p[i - 1].station > kEps &&
            std::abs(p[i].height - p[i - 1].height) > kEps)
            return true;
    }
    return false;
}

} // namespace

std::vector<FootprintItem> stroke_roads(const Polyline &road) {
    std::vector<FootprintItem> out;
    bool any_override = false;
    for (const std::optional<Profile> &o : road.overrides)
        any_override = any_override || o.has_value();
    if (!any_override) {
        stroke_whole(road, out);
    } else {
        VerticalProfile profile = road_vertical_profile(road);
        if (has_slope(profile))
            stroke_by_pieces(road, profile, out);
        else
            stroke_by_runs(road, out);
    }
    std::erase_if(out, [](const FootprintItem &item) { return item.shapes.empty(); });
    return out;
}

} // namespace velbase::geom
