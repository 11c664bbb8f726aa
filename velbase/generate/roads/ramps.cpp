// Underpasses through ramp bodies: the ramp pieces with their outlines, the level at-grade
// pieces of the other roads, the room test and the tube stretches sampled along each road.
//
// [SECTION] Pieces
// [SECTION] Tubes
// [SECTION] Build
#include "velbase/generate/roads/ramps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "velbase/generate/roads/cutting.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/threads.h"
#include "velbase/geometry/tiles.h"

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

// The level at-grade pieces of one road, from its profile.
std::vector<PassingPiece> passing_pieces(const Polyline &road, const VerticalProfile &profile) {
    std::vector<PassingPiece> out;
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
        out.push_back(std::move(p));
    }
    return out;
}

// Side of the cells the passing pieces are filed under by their reach, and the most cells a
// reach may cover along a side before it is tried against every ramp instead.
constexpr double kPassingCell = 128;
constexpr std::int64_t kMostCells = 64;
// Beyond any map; the cell numbers of coordinates this far still fit in 64 bits.
constexpr double kFarthest = 1e12;

// The passing pieces of every road in document order, each band stroked once whichever ramps
// want it, and filed by cell: a ramp is tried against the pieces near it, in that same order,
// so that it meets the pieces that a try of every piece would meet.
class PassingIndex {
  public:
    struct Entry {
        std::size_t road;
        PassingPiece piece;
    };

    explicit PassingIndex(std::vector<std::vector<PassingPiece>> per_road) {
        for (std::size_t q = 0; q < per_road.size(); ++q)
            for (PassingPiece &p : per_road[q])
                entries_.push_back({q, std::move(p)});
        bands_ = std::vector<std::once_flag>(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::optional<CellSpan> span = cells(entries_[i].piece.reach);
            if (!span) {
                wide_.push_back(i);
                continue;
            }
            for (std::int64_t y = span->y0; y <= span->y1; ++y)
                for (std::int64_t x = span->x0; x <= span->x1; ++x)
                    cells_[{x, y}].push_back(i);
        }
    }

    // The pieces whose reach may meet the box, in document order.
    std::vector<std::size_t> near(const PlaneBox &box) const {
        const std::optional<CellSpan> span = cells(box);
        if (!span) {
            std::vector<std::size_t> all(entries_.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            return all;
        }
        std::vector<std::size_t> out = wide_;
        for (std::int64_t y = span->y0; y <= span->y1; ++y)
            for (std::int64_t x = span->x0; x <= span->x1; ++x)
                if (auto it = cells_.find({x, y}); it != cells_.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    std::size_t road(std::size_t i) const { return entries_[i].road; }
    const PassingPiece &piece(std::size_t i) const { return entries_[i].piece; }
    // The piece's band, stroked by the first ramp to ask for it.
    const ShapeList &band(std::size_t i) {
        std::call_once(bands_[i], [&] { entries_[i].piece.stroked(); });
        return *entries_[i].piece.band;
    }

  private:
    struct CellSpan {
        std::int64_t x0, y0, x1, y1;
    };
    // The cells a box covers, or none when it is out of reach of whole cell numbers, or covers
    // too many.
    static std::optional<CellSpan> cells(const PlaneBox &b) {
        auto in_reach = [](double v) { return std::abs(v) <= kFarthest; };
        if (!(in_reach(b.lo.x) && in_reach(b.lo.y) && in_reach(b.hi.x) && in_reach(b.hi.y)) ||
            b.lo.x > b.hi.x || b.lo.y > b.hi.y)
            return std::nullopt;
        const CellSpan s{tile_of(b.lo.x, kPassingCell), tile_of(b.lo.y, kPassingCell),
                         tile_of(b.hi.x, kPassingCell), tile_of(b.hi.y, kPassingCell)};
        if (s.x1 - s.x0 >= kMostCells || s.y1 - s.y0 >= kMostCells)
            return std::nullopt;
        return s;
    }

    std::vector<Entry> entries_;
    std::vector<std::once_flag> bands_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
};

// The sloped groups by slope, each slope's in group order.
class SlopedGroups {
  public:
    explicit SlopedGroups(const std::vector<FootprintItem> &groups) : groups_(groups) {
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].slope)
                by_hash_[slope_hash(*groups[i].slope)].push_back(i);
    }

    // The union of the groups made for this ramp piece.
    ShapeList outline(const SlopedPath &slope) const {
        ShapeList shapes;
        if (auto it = by_hash_.find(slope_hash(slope)); it != by_hash_.end())
            for (std::size_t i : it->second)
                if (*groups_[i].slope == slope)
                    shapes.insert(shapes.end(), groups_[i].shapes.begin(), groups_[i].shapes.end());
        return union_shapes(std::move(shapes));
    }

  private:
    static std::uint64_t slope_hash(const SlopedPath &s) {
        std::uint64_t h = hash_bits(s.start_height);
        hash_mix(h, hash_bits(s.end_height));
        for (Vec2 p : s.path) {
            hash_mix(h, hash_bits(p.x));
            hash_mix(h, hash_bits(p.y));
        }
        return h;
    }

    const std::vector<FootprintItem> &groups_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash_;
};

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

RampSurfaces ramp_surfaces(const MapDoc &doc, const std::vector<FootprintItem> &groups,
                           unsigned threads) {
    // each road's profile once: its ramp pieces, and its level pieces for the ramps of others
    struct Ramp {
        std::size_t road;
        SlopedPath slope;
    };
    const std::size_t roads = doc.polylines.size();
    std::vector<std::vector<Ramp>> ramps_of(roads);
    std::vector<std::vector<PassingPiece>> passing_of(roads);
    parallel_for(threads, roads, [&](std::size_t r) {
        const Polyline &road = doc.polylines[r];
        const VerticalProfile profile = road_vertical_profile(road);
        passing_of[r] = passing_pieces(road, profile);
        if (!has_slope(profile))
            return;
        for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, profile))
            if (is_ramp(piece))
                ramps_of[r].push_back({r, {piece.path, piece.start_height, piece.end_height}});
    });
    std::vector<Ramp> ramps;
    for (std::vector<Ramp> &list : ramps_of)
        std::move(list.begin(), list.end(), std::back_inserter(ramps));
    RampSurfaces out;
    if (ramps.empty())
        return out;
    const SlopedGroups sloped(groups);
    PassingIndex passing(std::move(passing_of));

    // each ramp's tubes and band on its own, joined in ramp order as one pass would lay them
    struct Made {
        MeshPart tube, lamps, mouths;
        std::optional<RampUnderpass> underpass;
    };
    std::vector<Made> made(ramps.size());
    parallel_for(threads, ramps.size(), [&](std::size_t j) {
        const Ramp &ramp = ramps[j];
        Made &m = made[j];
        const ShapeList outline = sloped.outline(ramp.slope);
        if (outline.empty())
            return;
        TubeParts parts{m.tube, m.lamps, m.mouths};
        const PlaneBox outline_box = shapes_box(outline);
        ShapeList bands;
        for (std::size_t i : passing.near(outline_box)) {
            const PassingPiece &g = passing.piece(i);
            if (passing.road(i) == ramp.road || !g.reach.overlaps(outline_box))
                continue; // its band cannot meet the outline
            const ShapeList &band = passing.band(i);
            ShapeList overlap = intersect_shapes(band, outline);
            if (overlap.empty())
                continue;
            if (least_height_over(ramp.slope, overlap) < kLeastRoom)
                continue;
            tubes_under_ramp(parts, g, ramp.slope, outline, outline_box);
            bands.insert(bands.end(), band.begin(), band.end());
        }
        if (!bands.empty())
            m.underpass = RampUnderpass{ramp.slope, union_shapes(std::move(bands))};
    });
    MeshPart tube, lamps, mouths;
    for (Made &m : made) {
        append_mesh(tube, std::move(m.tube));
        append_mesh(lamps, std::move(m.lamps));
        append_mesh(mouths, std::move(m.mouths));
        if (m.underpass)
            out.underpasses.push_back(std::move(*m.underpass));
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
