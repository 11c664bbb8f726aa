// Underpasses through ramp bodies: the ramp pieces with their outlines, the level at-grade
// pieces of the other roads, the room test and the tube stretches sampled along each road.
//
// [SECTION] Pieces
// [SECTION] Tubes
// [SECTION] Build
#include "velbase/generate/roads/ramps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "velbase/generate/roads/cutting.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

namespace {

constexpr double kEps = 1e-9;
constexpr double kBandMargin = 0.05; // each side of a passing road's strips
constexpr double kLeastRoom = 2.4;   // lower ramps leave no room to pass under
constexpr double kSampleStep = 0.25; // along the passing road
constexpr double kSamplesPerMetre = 4;
constexpr double kShortestTube = 0.05;

// [SECTION] Pieces

bool has_slope(const VerticalProfile &profile) {
    const auto &pts = profile.profile_points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (std::abs(pts[i + 1].station - pts[i].station) > kEps &&
            std::abs(pts[i + 1].height - pts[i].height) > kEps)
            return true;
    return false;
}

bool is_ramp(const ProfilePiece &p) {
    return std::abs(p.end_height - p.start_height) > kEps &&
           std::min(p.start_height, p.end_height) > -kEps;
}

bool level_on_ground(const ProfilePiece &p) {
    return std::abs(p.end_height - p.start_height) <= kEps && std::abs(p.start_height) <= kEps &&
           std::holds_alternative<level::Ground>(p.cross_section->level) && p.path.size() >= 2;
}

// A level at-grade piece that may pass under a ramp. Its band is stroked the first time a ramp
// comes near, and kept for the other ramps.
struct PassingPiece {
    std::vector<Vec2> path;
    double half_width = 0;
    PlaneBox reach; // holds the band whatever its mitres do
    std::optional<ShapeList> band;

    const ShapeList &stroked() {
        if (!band)
            band = stroke_polyline(path, false, 2 * (half_width + kBandMargin), Join::Miter, false,
                                   false);
        return *band;
    }
};

// The level at-grade pieces of every road, one list per road in document order.
std::vector<std::vector<PassingPiece>> passing_pieces(const MapDoc &doc) {
    std::vector<std::vector<PassingPiece>> all(doc.polylines.size());
    for (std::size_t q = 0; q < doc.polylines.size(); ++q) {
        const Polyline &road = doc.polylines[q];
        VerticalProfile profile = road_vertical_profile(road);
        for (const ProfilePiece &g : split_spans_at_grade_breaks(road, profile)) {
            if (!level_on_ground(g))
                continue;
            PassingPiece p;
            p.path = g.path;
            for (const Strip &s : g.cross_section->strips)
                p.half_width += s.width;
            p.half_width /= 2;
            PlaneBox b;
            b.add(p.path);
            // a mitre reaches at most twice the half band past its corner
            double h = p.half_width + kBandMargin;
            p.reach = b.widened(2 * std::abs(h) + 1);
            all[q].push_back(std::move(p));
        }
    }
    return all;
}

// The union of the groups made for this ramp piece.
ShapeList ramp_outline(const SlopedPath &slope, const std::vector<FootprintItem> &groups) {
    ShapeList shapes;
    for (const FootprintItem &g : groups)
        if (g.slope && *g.slope == slope)
            shapes.insert(shapes.end(), g.shapes.begin(), g.shapes.end());
    return union_shapes(std::move(shapes));
}

double least_height_over(const SlopedPath &slope, const ShapeList &overlap) {
    double least = std::numeric_limits<double>::max();
    for (const Shape &shape : overlap)
        for (const Ring &ring : shape)
            for (Vec2 v : ring)
                least = std::min(least, projected_height_on_path(slope, v.x, v.y));
    return least;
}

// [SECTION] Tubes

// The stations of the path that lie in the box, widened by one sample each way; samples outside
// it are outside the outline anyway. None when the path stays clear of the box.
std::optional<std::pair<double, double>> stations_in_box(const std::vector<Vec2> &path,
                                                         const PlaneBox &box) {
    double lo = HUGE_VAL, hi = -HUGE_VAL, walked = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Vec2 a = path[i], d = path[i + 1] - path[i];
        double m = length(d);
        // clip the segment to the box (Liang-Barsky)
        double t0 = 0, t1 = 1;
        auto clip = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            double r = q / p;
            if (p < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            return t0 <= t1;
        };
        if (clip(-d.x, a.x - box.lo.x) && clip(d.x, box.hi.x - a.x) && clip(-d.y, a.y - box.lo.y) &&
            clip(d.y, box.hi.y - a.y)) {
            lo = std::min(lo, walked + t0 * m);
            hi = std::max(hi, walked + t1 * m);
        }
        walked += m;
    }
    if (!(lo <= hi))
        return std::nullopt;
    return std::pair{lo - kSampleStep, hi + kSampleStep};
}

bool inside_any(const ShapeList &shapes, Vec2 p) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const Shape &s) { return inside_shape_even_odd(s, p); });
}

// Tubes along the stretches of the passing piece that the 0.25 m samples find inside the ramp
// outline.
void tubes_under_ramp(TubeParts parts, const PassingPiece &g, const SlopedPath &slope,
                      const ShapeList &outline, const PlaneBox &outline_box) {
    std::optional<std::pair<double, double>> near = stations_in_box(g.path, outline_box);
    if (!near)
        return;
    const double len = path_length(g.path);
    const double last = std::max(std::ceil(kSamplesPerMetre * len), 1.0);
    const double first_k = std::max(std::floor(near->first / kSampleStep), 0.0);
    const double last_k = std::min(std::ceil(near->second / kSampleStep), last);
    CeilingHeightFn ceiling = slope_capped_ceiling(slope);
    DistanceHeightFn floor = [](double) { return 0.0; }; // the level ground under the ramp
    auto tube = [&](double d, double e) {
        if (e - d >= kShortestTube)
            tunnel_tube(parts, path_between_lengths(g.path, d, e), d, g.half_width, floor, ceiling,
                        false, false);
    };
    bool open = false;
    double run_start = 0;
    for (double k = first_k; k <= last_k; ++k) {
        double s = std::min(len, kSampleStep * k);
        Vec2 p = path_between_lengths(g.path, s, s).front();
        bool in = inside_any(outline, p);
        if (in && !open) {
            run_start = s;
        } else if (!in && open) {
            tube(run_start, s);
        }
        open = in;
    }
    if (open)
        tube(run_start, len);
}

// [SECTION] Build

MeshBucket bucket_of(MeshPart &&raw, SurfaceKind kind) {
    MeshBucket bucket;
    // every face through the guards, so no bucket carries NaN or a bent normal
    append_sound(bucket.mesh, std::move(raw));
    bucket.kind = kind;
    bucket.fit = GroundFit::SplitGround;
    return bucket;
}

} // namespace

RampSurfaces ramp_surfaces(const MapDoc &doc, const std::vector<FootprintItem> &groups) {
    RampSurfaces out;
    MeshPart tube, lamps, mouths;
    TubeParts parts{tube, lamps, mouths};
    std::optional<std::vector<std::vector<PassingPiece>>> passing; // made once a ramp needs it
    for (std::size_t r = 0; r < doc.polylines.size(); ++r) {
        const Polyline &road = doc.polylines[r];
        VerticalProfile profile = road_vertical_profile(road);
        if (!has_slope(profile))
            continue;
        for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, profile)) {
            if (!is_ramp(piece))
                continue;
            SlopedPath slope{piece.path, piece.start_height, piece.end_height};
            ShapeList outline = ramp_outline(slope, groups);
            if (outline.empty())
                continue;
            if (!passing)
                passing = passing_pieces(doc);
            const PlaneBox outline_box = shapes_box(outline);
            ShapeList bands;
            for (std::size_t q = 0; q < passing->size(); ++q) {
                if (q == r)
                    continue;
                for (PassingPiece &g : (*passing)[q]) {
                    if (!g.reach.overlaps(outline_box))
                        continue; // its band cannot meet the outline
                    const ShapeList &band = g.stroked();
                    ShapeList overlap = intersect_shapes(band, outline);
                    if (overlap.empty())
                        continue;
                    if (least_height_over(slope, overlap) < kLeastRoom)
                        continue;
                    tubes_under_ramp(parts, g, slope, outline, outline_box);
                    bands.insert(bands.end(), band.begin(), band.end());
                }
            }
            if (!bands.empty())
                out.underpasses.push_back({std::move(slope), union_shapes(std::move(bands))});
        }
    }
    std::pair<MeshPart *, SurfaceKind> kinds[] = {{&tube, SurfaceKind::Concrete},
                                                  {&lamps, SurfaceKind::LampLight},
                                                  {&mouths, SurfaceKind::TunnelMouth}};
    for (auto &[part, kind] : kinds) {
        MeshBucket b = bucket_of(std::move(*part), kind);
        if (!b.mesh.indices.empty())
            out.buckets.push_back(std::move(b));
    }
    return out;
}

} // namespace velbase::geom
