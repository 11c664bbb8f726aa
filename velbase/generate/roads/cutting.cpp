// Cuttings and tunnels: where a road piece lies 5 m or more below the ground it runs in a tube,
// between 0.02 m and 5 m in an open cut whose outline keeps the ground out, with a portal where
// the cut reaches tunnel depth.
//
// [SECTION] Faces
// [SECTION] Tube
// [SECTION] Open cut
// [SECTION] Build
#include "velbase/generate/roads/cutting.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velbase::geom {
namespace {

constexpr double kDeep = -4.999999; // a height at most this runs in a tunnel
constexpr double kTunnelDepth = -5; // where a sloped piece crosses into the tunnel
constexpr double kCutTop = -0.02;   // shallower than this needs no cut
constexpr double kWallTopBelowGround = -0.03;
constexpr double kFootingBelowRoad = 0.6; // the cut walls and the tube stand on a footing
constexpr double kTubeFooting = 0.6 + 0.8;
constexpr double kClearance = 4.5;    // the tube ceiling above the road
constexpr double kWallOutside = 0.05; // cut walls stand just outside the road edges
constexpr double kLampSpacing = 10;
constexpr double kLampBelowCeiling = 0.08;
constexpr double kShortest = 0.001; // stretches this short build nothing
constexpr double kEps = 1e-9;
constexpr double kEndTolerance = 1e-6;
constexpr double kPieceTooShort = 1e-6;

bool deep(double h) {
    return h <= kDeep;
}

bool finite3(const Vec3f &v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// [SECTION] Faces

// Two triangles; a face with a corner past float range (a road absurdly deep) is left out so
// that no mesh carries an infinity or NaN.
void quad(MeshPart &part, Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f normal) {
    if (!(finite3(a) && finite3(b) && finite3(c) && finite3(d)))
        return;
    push_triangle(part, a, b, c, normal);
    push_triangle(part, a, c, d, normal);
}

// An upright quad between two plan points from `bottom` to `top` at each.
void upright(MeshPart &part, Vec2 p, Vec2 q, double bottom_p, double bottom_q, double top_p,
             double top_q, Vec3f normal) {
    quad(part, at3(p, bottom_p), at3(q, bottom_q), at3(q, top_q), at3(p, top_p), normal);
}

void box(MeshPart &part, Vec2 centre, double mid, Vec3f half, Vec2 dir) {
    Vec3f c = at3(centre, mid);
    if (!finite3(c) || !finite3(half))
        return;
    push_box(part, c, half, {static_cast<float>(dir.x), static_cast<float>(dir.y)});
}

Vec3f horizontal(Vec2 v) {
    return {static_cast<float>(v.x), 0, static_cast<float>(v.y)};
}

// The unit direction from p to q, its length taken as at least 1e-9.
Vec2 unit_towards(Vec2 p, Vec2 q) {
    Vec2 d = q - p;
    return d * (1 / std::max(length(d), kEps));
}

} // namespace

// [SECTION] Tube

void tunnel_tube(TubeParts parts, const std::vector<Vec2> &path, double s0, double a,
                 const DistanceHeightFn &floor, const CeilingHeightFn &ceiling, bool mouth_start,
                 bool mouth_end) {
    if (path.size() < 2)
        return;
    std::vector<Vec2> la = offset_polyline(path, -a, false);
    std::vector<Vec2> lb = offset_polyline(path, a, false);
    if (la.size() != path.size() || lb.size() != path.size())
        return;

    const double lamp_half_across = std::min(0.35 * a, 1.2);
    // Lamps stand at whole multiples of the spacing, counted rather than summed so that a long
    // tube keeps them on the exact stations.
    double first = std::ceil(s0 / kLampSpacing);
    double lamp_index = 0;
    auto lamp_station = [&] { return (first + lamp_index) * kLampSpacing; };

    double f = s0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Vec2 seg = path[i + 1] - path[i];
        double m = length(seg);
        if (m < kEps)
            continue;
        Vec2 t = seg * (1 / m);
        Vec2 n{-t.y, t.x};
        double v = f + m;
        double bi = floor(f) - kTubeFooting, bj = floor(v) - kTubeFooting;
        double ca_i = ceiling(la[i].x, la[i].y, f), ca_j = ceiling(la[i + 1].x, la[i + 1].y, v);
        double cb_i = ceiling(lb[i].x, lb[i].y, f), cb_j = ceiling(lb[i + 1].x, lb[i + 1].y, v);
        upright(parts.tube, la[i], la[i + 1], bi, bj, ca_i, ca_j, horizontal(n));
        upright(parts.tube, lb[i], lb[i + 1], bi, bj, cb_i, cb_j, horizontal(n * -1));
        quad(parts.tube, at3(la[i], ca_i), at3(la[i + 1], ca_j), at3(lb[i + 1], cb_j),
             at3(lb[i], cb_i), {0, -1, 0});

        for (double g = lamp_station(); g < v - kEps; g = lamp_station()) {
            ++lamp_index;
            if (!(lamp_station() > g))
                break; // stations beyond double precision: no further lamp can be told apart
            if (g < f)
                continue;
            Vec2 e = path[i] + seg * ((g - f) / m);
            box(parts.lamps, e, ceiling(e.x, e.y, g) - kLampBelowCeiling,
                {0.4f, 0.06f, static_cast<float>(lamp_half_across)}, t);
        }
        f = v;
    }

    auto mouth = [&](std::size_t k, double s, Vec2 normal) {
        double b = floor(s) - kTubeFooting;
        upright(parts.mouths, la[k], lb[k], b, b, ceiling(la[k].x, la[k].y, s),
                ceiling(lb[k].x, lb[k].y, s), horizontal(normal));
    };
    if (mouth_start)
        mouth(0, s0, unit_towards(path[0], path[1]));
    if (mouth_end) {
        std::size_t k = path.size() - 1;
        mouth(k, f, unit_towards(path[k - 1], path[k]) * -1);
    }
}

// [SECTION] Open cut

namespace {

// One piece's road heights along its path.
struct PieceHeights {
    double h0 = 0, h1 = 0, length = 0;
    double at(double s) const { return h0 + (h1 - h0) * s / length; }
};

struct CutParts {
    MeshPart walls;
    MeshPart frames;
    ShapeList outlines;
};

// The portal where the cut reaches tunnel depth at P; u points into the cut.
void portal(CutParts &out, Vec2 p, Vec2 u, double hr, double hw, double wall_offset) {
    Vec2 n{-u.y, u.x};
    double yc = hr + kClearance;
    Vec3f facing = horizontal(u);
    double bottom = hr - kFootingBelowRoad;
    upright(out.walls, p - n * wall_offset, p - n * hw, bottom, bottom, kWallTopBelowGround,
            kWallTopBelowGround, facing);
    upright(out.walls, p + n * hw, p + n * wall_offset, bottom, bottom, kWallTopBelowGround,
            kWallTopBelowGround, facing);
    upright(out.walls, p - n * hw, p + n * hw, yc, yc, kWallTopBelowGround, kWallTopBelowGround,
            facing);

    // pillars from 1.4 below the road to 0.7 over the ceiling, a lintel over the opening
    double pillar_bottom = hr - 1.4, pillar_top = yc + 0.7;
    float pillar_half_up = static_cast<float>((pillar_top - pillar_bottom) / 2);
    for (double side : {-1.0, 1.0}) {
        box(out.frames, p + n * (side * (hw + 0.4)) + u * 0.3, (pillar_top + pillar_bottom) / 2,
            {0.4f, pillar_half_up, 0.3f}, n);
    }
    box(out.frames, p + u * 0.3, yc + 0.35, {static_cast<float>(hw + 0.9), 0.35f, 0.3f}, n);
}

// The wall across a cut where its road ends before coming up; u points into the cut.
void end_wall(CutParts &out, Vec2 p, Vec2 u, double hr, double wall_offset) {
    Vec2 n{-u.y, u.x};
    double bottom = hr - kFootingBelowRoad;
    upright(out.walls, p - n * wall_offset, p + n * wall_offset, bottom, bottom,
            kWallTopBelowGround, kWallTopBelowGround, horizontal(u));
}

// The cut along one piece; `road_start` and `road_end` say whether its ends are the road's.
void open_cut(CutParts &out, const std::vector<Vec2> &piece_path, const PieceHeights &h, double hw,
              bool road_start, bool road_end) {
    double lo = std::min(h.h0, h.h1), hi = std::max(h.h0, h.h1);
    if (lo >= kCutTop || hi <= kTunnelDepth)
        return;
    double dh = h.h1 - h.h0;
    double s0 = 0, s1 = h.length;
    if (std::abs(dh) > kEps) {
        double ta = (kCutTop - h.h0) / dh * h.length;
        double tb = (kTunnelDepth - h.h0) / dh * h.length;
        s0 = std::max(std::min(ta, tb), 0.0);
        s1 = std::min(std::max(ta, tb), h.length);
    }
    if (!(s1 - s0 >= kShortest))
        return;

    std::vector<Vec2> path = path_between_lengths(piece_path, s0, s1);
    if (path.size() < 2)
        return;
    const double wall_offset = hw + kWallOutside;
    std::vector<Vec2> la = offset_polyline(path, -wall_offset, false);
    std::vector<Vec2> lb = offset_polyline(path, wall_offset, false);
    if (la.size() != path.size() || lb.size() != path.size())
        return;

    std::vector<double> dist{s0};
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        dist.push_back(dist.back() + distance(path[i], path[i + 1]));
    auto road_at = [&](double s) { return h.at(std::min(s, h.length)); };
    auto bottom = [&](std::size_t i) { return road_at(dist[i]) - kFootingBelowRoad; };

    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Vec2 seg = path[i + 1] - path[i];
        double m = length(seg);
        if (m < kEps)
            continue;
        Vec2 n{-seg.y / m, seg.x / m};
        upright(out.walls, la[i], la[i + 1], bottom(i), bottom(i + 1), kWallTopBelowGround,
                kWallTopBelowGround, horizontal(n));
        upright(out.walls, lb[i], lb[i + 1], bottom(i), bottom(i + 1), kWallTopBelowGround,
                kWallTopBelowGround, horizontal(n * -1));
    }

    std::size_t last = path.size() - 1;
    if (deep(h.at(s0)))
        portal(out, path[0], unit_towards(path[0], path[1]), road_at(dist[0]), hw, wall_offset);
    if (deep(h.at(s1)))
        portal(out, path[last], unit_towards(path[last], path[last - 1]), road_at(dist[last]), hw,
               wall_offset);
    // A road that ends down in its cut would leave the cut open there, a hole in the ground.
    if (road_start && s0 <= kEps && !deep(h.at(s0)))
        end_wall(out, path[0], unit_towards(path[0], path[1]), road_at(dist[0]), wall_offset);
    if (road_end && s1 >= h.length - kEps && !deep(h.at(s1)))
        end_wall(out, path[last], unit_towards(path[last], path[last - 1]), road_at(dist[last]),
                 wall_offset);

    Contour ring = la;
    ring.insert(ring.end(), lb.rbegin(), lb.rend());
    out.outlines.push_back(Shape{std::move(ring)});
}

// Worth a look: sloped somewhere, or sunk below the ground on some segment.
bool may_sink(const Polyline &road, const VerticalProfile &profile) {
    const std::vector<ProfilePoint> &pts = profile.profile_points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (std::abs(pts[i + 1].station - pts[i].station) > kEps &&
            std::abs(pts[i + 1].height - pts[i].height) > kEps)
            return true;
    }
    for (std::size_t k = 0; k < segment_count(road); ++k) {
        const Level &l = effective_profile(road, k).level;
        if (auto *b = std::get_if<level::Bridge>(&l); b && b->height < 0)
            return true;
        if (auto *t = std::get_if<level::Tunnel>(&l); t && t->depth > 0)
            return true;
    }
    return false;
}

// The deep stretch of a piece, if any.
std::optional<std::pair<double, double>> tunnel_stretch(const PieceHeights &h) {
    double dh = h.h1 - h.h0, len = h.length;
    bool d0 = deep(h.h0), d1 = deep(h.h1);
    double c = 0;
    if (std::abs(dh) > kEps)
        c = std::clamp((kTunnelDepth - h.h0) / dh * len, 0.0, len);
    std::pair<double, double> s;
    if (d0 && d1)
        s = {0, len};
    else if (d0 && std::abs(dh) > kEps)
        s = {0, c};
    else if (d1 && std::abs(dh) > kEps)
        s = {c, len};
    else
        return std::nullopt;
    if (!(s.second - s.first > kShortest))
        return std::nullopt;
    return s;
}

} // namespace

// [SECTION] Build

CutsAndTunnels build_cuttings_and_tunnels(const MapDoc &doc) {
    CutParts cut;
    MeshPart tube, lamps, mouths;
    for (const Polyline &road : doc.polylines) {
        VerticalProfile profile = road_vertical_profile(road);
        if (!may_sink(road, profile))
            continue;
        std::vector<ProfilePiece> pieces = split_spans_at_grade_breaks(road, profile);
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const ProfilePiece &piece = pieces[j];
            double len = path_length(piece.path);
            if (piece.path.size() < 2 || !(len >= kPieceTooShort))
                continue;
            PieceHeights h{piece.start_height, piece.end_height, len};
            double hw = piece.cross_section ? strips_width(piece.cross_section->strips) / 2 : 0;

            if (auto s = tunnel_stretch(h)) {
                auto [s0, s1] = *s;
                bool start = s0 < kEndTolerance && (j == 0 || !deep(pieces[j - 1].end_height));
                bool end = s1 > len - kEndTolerance &&
                           (j + 1 == pieces.size() || !deep(pieces[j + 1].start_height));
                tunnel_tube({tube, lamps, mouths}, path_between_lengths(piece.path, s0, s1), s0, hw,
                            span_height_at(piece, len), span_height_plus_clearance(piece, len),
                            start, end);
            }
            open_cut(cut, piece.path, h, hw, !road.closed && j == 0,
                     !road.closed && j + 1 == pieces.size());
        }
    }

    CutsAndTunnels out;
    out.cut_outlines = union_shapes(std::move(cut.outlines));
    std::pair<MeshPart *, std::pair<SurfaceKind, GroundFit>> parts[] = {
        {&cut.walls, {SurfaceKind::Concrete, GroundFit::SplitGround}},
        {&cut.frames, {SurfaceKind::Concrete, GroundFit::SplitGround}},
        {&tube, {SurfaceKind::Concrete, GroundFit::SplitRoad}},
        {&lamps, {SurfaceKind::LampLight, GroundFit::SplitRoad}},
        {&mouths, {SurfaceKind::TunnelMouth, GroundFit::SplitRoad}},
    };
    for (auto &[part, key] : parts) {
        if (part->indices.empty())
            continue;
        MeshBucket b;
        b.mesh = std::move(*part);
        b.fit = key.second;
        b.kind = key.first;
        out.buckets.push_back(std::move(b));
    }
    return out;
}

} // namespace velbase::geom
