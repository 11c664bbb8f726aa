// Road heights: the vertical profile with its ramps, the pieces of one cross-section and one
// grade, and the height lookups and callbacks built on them.
//
// [SECTION] Lookups
// [SECTION] Vertical profile
// [SECTION] Pieces
// [SECTION] Height callbacks
#include "velbase/generate/roads/elevation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velbase/document/query.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr double kRampGrade = 0.06;    // the automatic ramps climb 6 %
constexpr double kEps = 1e-9;          // stations and heights compare within this
constexpr double kZeroLength = 1e-12;  // shorter counts as no length
constexpr double kCutMargin = 1e-6;    // a break this close to a run end makes no piece
constexpr double kDeckUnderside = 0.6; // deck thickness below the road surface
constexpr double kClearance = 4.5;     // room required under a road
constexpr double kPaintLift = 0.02;    // paint sits just above the surface
constexpr double kCeilingGap = 0.4;    // ceiling below the road above
constexpr double kCeilingInset = 0.05; // and a little more for the ceiling's own surface
constexpr double kLowestCeiling = 2.0; // a ceiling never comes lower than this

// The station at index i, or the last one past the end; 0 without stations.
double station_or_last(const std::vector<double> &stations, std::uint64_t i) {
    if (stations.empty())
        return 0;
    return i < stations.size() ? stations[i] : stations.back();
}

// The profile's height at a station; steps read their later side at the step's station.
double profile_height(const std::vector<ProfilePoint> &points, double t) {
    if (points.empty())
        return 0;
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](double v, const ProfilePoint &p) { return v < p.station; });
    std::size_t k = static_cast<std::size_t>(it - points.begin());
    if (k == 0)
        return points.front().height;
    if (k == points.size())
        return points.back().height;
    const ProfilePoint &a = points[k - 1], &b = points[k];
    return a.height + (b.height - a.height) * (t - a.station) / (b.station - a.station);
}

// The point at arc length `at` from the path's first point.
Vec2 point_at_length(const std::vector<Vec2> &path, double at) {
    double acc = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        double len = distance(path[i], path[i + 1]);
        if (at <= acc + len) {
            double t = len > kZeroLength ? std::clamp((at - acc) / len, 0.0, 1.0) : 0.0;
            return path[i] + (path[i + 1] - path[i]) * t;
        }
        acc += len;
    }
    return path.back();
}

// A ramp leaves a raised or sunk segment at one of its ends: direction -1 at its start (the
// ramp runs back along the road), +1 at its end.
struct RampAnchor {
    double station = 0;
    double direction = 0;
    double level = 0;

    double slope() const { return -kRampGrade * (level > 0 ? 1.0 : -1.0) * direction; }
    bool reaches(double t) const { return (t - station) * direction >= -kEps; }
    double value_at(double t) const {
        return level > 0 ? level - kRampGrade * direction * (t - station)
                         : level + kRampGrade * direction * (t - station);
    }
    double end_station() const { return station + direction * std::abs(level) / kRampGrade; }
};

// The higher of the raising ramps plus the deeper of the sinking ramps that reach t.
double ramp_height_at(const std::vector<RampAnchor> &anchors, double t) {
    double up = 0, down = 0;
    for (const RampAnchor &a : anchors) {
        if (!a.reaches(t))
            continue;
        double v = a.value_at(t);
        if (std::isnan(v))
            continue;
        if (a.level > 0)
            up = std::max(up, v);
        else
            down = std::min(down, v);
    }
    return up + down;
}

// Stations where two ramp lines cross, sorted; computed once per road rather than once per
// at-grade segment.
std::vector<double> ramp_crossings(const std::vector<RampAnchor> &anchors) {
    std::vector<double> out;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const RampAnchor &a = anchors[i];
        for (std::size_t j = i + 1; j < anchors.size(); ++j) {
            const RampAnchor &b = anchors[j];
            double ma = a.slope(), mb = b.slope();
            if (!(std::abs(ma - mb) > kZeroLength))
                continue;
            out.push_back((b.level - a.level + ma * a.station - mb * b.station) / (ma - mb));
        }
    }
    std::sort(out.begin(), out.end(), total_less);
    return out;
}

void append_flat(std::vector<ProfilePoint> &points, double from, double to, double level) {
    points.push_back({from, level});
    points.push_back({to, level});
}

// The ramp heights over one at-grade segment [f, g], at every station where they bend.
void append_ramped(std::vector<ProfilePoint> &points, double f, double g,
                   const std::vector<RampAnchor> &anchors, const std::vector<double> &crossings) {
    std::vector<double> candidates{f, g};
    for (const RampAnchor &a : anchors)
        candidates.push_back(a.end_station());
    auto lo = std::lower_bound(crossings.begin(), crossings.end(), f - kEps, total_less);
    auto hi = std::upper_bound(crossings.begin(), crossings.end(), g + kEps, total_less);
    candidates.insert(candidates.end(), lo, hi);

    std::vector<double> kept;
    for (double c : candidates) {
        if (c >= f - kEps && c <= g + kEps)
            kept.push_back(std::clamp(c, f, g));
    }
    std::sort(kept.begin(), kept.end(), total_less);
    bool any = false;
    double last = 0;
    for (double t : kept) {
        if (any && std::abs(t - last) <= kEps)
            continue;
        points.push_back({t, ramp_height_at(anchors, t)});
        last = t;
        any = true;
    }
}

} // namespace

// [SECTION] Lookups

std::vector<Vec2> path_between_lengths(const std::vector<Vec2> &path, double from, double to) {
    if (path.empty())
        fatal("a path has points");
    std::vector<Vec2> out{point_at_length(path, from)};
    double acc = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        acc += distance(path[i - 1], path[i]);
        if (acc > from + kEps && acc < to - kEps)
            out.push_back(path[i]);
    }
    out.push_back(point_at_length(path, to));
    return out;
}

double height_at_segment_param(const VerticalProfile &profile, std::uint64_t segment,
                               double fraction) {
    const std::vector<double> &st = profile.stations;
    double a = station_or_last(st, segment);
    // compared first so that segment + 1 cannot wrap at the largest index
    double b = segment < st.size() ? station_or_last(st, segment + 1) : a;
    double e = std::max(kEps * (b - a), kZeroLength);
    double t = a + std::min(std::max(fraction, 0.0), 1.0) * (b - a);
    t = std::clamp(t, a + e, std::max(b - e, a + e));
    return profile_height(profile.profile_points, t);
}

double projected_height_on_path(const SlopedPath &path, double x, double y) {
    const std::vector<Vec2> &pts = path.path;
    if (pts.size() < 2)
        return path.start_height;
    double total = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        total += distance(pts[i], pts[i + 1]);
    if (total < kZeroLength)
        return path.start_height;

    double best_dist = std::numeric_limits<double>::infinity();
    double best_arc = 0;
    double acc = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        double len = distance(pts[i], pts[i + 1]);
        SegmentProjection pr = project_onto_segment({x, y}, pts[i], pts[i + 1]);
        if (pr.dist < best_dist) {
            best_dist = pr.dist;
            best_arc = acc + pr.t * len;
        }
        acc += len;
    }
    double f = std::min(std::max(best_arc / total, 0.0), 1.0);
    return path.start_height + f * (path.end_height - path.start_height);
}

double profile_value_at(const SampledProfile &profile, double station) {
    // a record with fewer values than stations reads only the stations that have one
    std::size_t n = std::min(profile.stations.size(), profile.values.size());
    if (n == 0)
        return 0;
    auto end = profile.stations.begin() + static_cast<std::ptrdiff_t>(n);
    std::size_t k = static_cast<std::size_t>(
        std::upper_bound(profile.stations.begin(), end, station) - profile.stations.begin());
    if (k == 0)
        return profile.values.front();
    if (k >= n)
        return profile.values[n - 1];
    double x0 = profile.stations[k - 1], x1 = profile.stations[k];
    double t = x1 - x0 > kZeroLength ? (station - x0) / (x1 - x0) : 0.0;
    return profile.values[k - 1] + t * (profile.values[k] - profile.values[k - 1]);
}

// [SECTION] Vertical profile

VerticalProfile road_vertical_profile(const Polyline &road) {
    VerticalProfile out;
    const std::size_t count = segment_count(road);
    const std::size_t n = road.points.size();
    out.stations.reserve(count + 1);
    out.stations.push_back(0);
    std::vector<double> levels(count);
    double sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += distance(road.points[k], road.points[(k + 1) % n]);
        out.stations.push_back(sum);
        levels[k] = level_offset(effective_profile(road, k).level);
    }

    bool any_grade = std::any_of(levels.begin(), levels.end(), [](double l) { return l == 0; });
    bool any_off = std::any_of(levels.begin(), levels.end(), [](double l) { return l != 0; });
    std::vector<ProfilePoint> &points = out.profile_points;
    if (road.closed || !road.ramps || count == 0 || !any_grade || !any_off) {
        for (std::size_t k = 0; k < count; ++k)
            append_flat(points, out.stations[k], out.stations[k + 1], levels[k]);
        return out;
    }

    std::vector<RampAnchor> anchors;
    for (std::size_t k = 0; k < count; ++k) {
        if (levels[k] == 0)
            continue;
        anchors.push_back({out.stations[k], -1, levels[k]});
        anchors.push_back({out.stations[k + 1], +1, levels[k]});
    }
    std::vector<double> crossings = ramp_crossings(anchors);
    for (std::size_t k = 0; k < count; ++k) {
        if (levels[k] != 0)
            append_flat(points, out.stations[k], out.stations[k + 1], levels[k]);
        else
            append_ramped(points, out.stations[k], out.stations[k + 1], anchors, crossings);
    }
    return out;
}

// [SECTION] Pieces

namespace {

bool is_step(const ProfilePoint &a, const ProfilePoint &b) {
    return a.station == b.station && std::abs(b.height - a.height) > kEps;
}

// Stations where the grade changes or the profile steps, ascending. A segment boundary repeats
// its station at one height; the grades are compared across it, or a ramp that ends on a vertex
// would leave its bend inside one piece.
std::vector<double> grade_breaks(const std::vector<ProfilePoint> &all) {
    std::vector<ProfilePoint> p;
    for (const ProfilePoint &q : all) {
        if (p.empty() || p.back().station != q.station || is_step(p.back(), q))
            p.push_back(q);
    }
    std::vector<double> breaks;
    const std::size_t m = p.size();
    auto add = [&](double s) {
        if (breaks.empty() || !(std::abs(s - breaks.back()) <= kEps))
            breaks.push_back(s);
    };
    if (m >= 2 && is_step(p[0], p[1]))
        add(p[0].station);
    for (std::size_t i = 1; i < m; ++i) {
        bool brk = is_step(p[i - 1], p[i]) || (i + 1 < m && is_step(p[i], p[i + 1]));
        if (!brk && i + 1 < m) {
            double run0 = p[i].station - p[i - 1].station;
            double run1 = p[i + 1].station - p[i].station;
            if (run0 > kEps && run1 > kEps) {
                double g0 = (p[i].height - p[i - 1].height) / run0;
                double g1 = (p[i + 1].height - p[i].height) / run1;
                brk = std::abs(g1 - g0) > kEps;
            }
        }
        if (brk)
            add(p[i].station);
    }
    return breaks;
}

} // namespace

std::vector<ProfilePiece> split_spans_at_grade_breaks(const Polyline &road,
                                                      const VerticalProfile &profile) {
    std::vector<ProfilePiece> out;
    const std::vector<double> breaks = grade_breaks(profile.profile_points);
    const std::vector<ProfileRun> runs = segment_profile_runs(road);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ProfileRun &run = runs[r];
        double c = station_or_last(profile.stations, run.first_segment);
        double d = station_or_last(profile.stations, run.last_segment + 1);
        std::vector<double> cuts{c};
        for (double b : breaks) {
            if (c + kCutMargin < b && b < d - kCutMargin)
                cuts.push_back(b);
        }
        cuts.push_back(d);

        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            double g = cuts[i], h = cuts[i + 1];
            double o = std::max((h - g) * kEps, kZeroLength);
            ProfilePiece piece;
            piece.path =
                cuts.size() == 2 ? run.points : path_between_lengths(run.points, g - c, h - c);
            piece.cross_section = run.profile;
            piece.first_segment = run.first_segment;
            piece.last_segment = run.last_segment;
            piece.start_station = g;
            piece.start_height = profile_height(profile.profile_points, g + o);
            piece.end_height = profile_height(profile.profile_points, h - o);
            piece.is_first = r == 0 && i == 0;
            piece.is_last = r + 1 == runs.size() && i + 2 == cuts.size();
            out.push_back(std::move(piece));
        }
    }
    return out;
}

// [SECTION] Height callbacks

namespace {

// (h - 0.4) - 0.05 kept between the lowest ceiling and the room under a road.
double capped_ceiling(double h) {
    double x = (h - kCeilingGap) - kCeilingInset;
    x = std::min(x, kClearance);
    return std::max(x, kLowestCeiling);
}

double span_height(const ProfilePiece &piece, double length, double s) {
    // a piece without length has one height
    if (!(length >= kZeroLength))
        return piece.start_height;
    return piece.start_height + (piece.end_height - piece.start_height) * (s / length);
}

} // namespace

std::function<double(double, double)> slope_height_offset(const SlopedPath &path, double offset) {
    return [&path, offset](double x, double y) {
        return projected_height_on_path(path, x, y) + offset;
    };
}

std::function<double(double, double)> slope_paint_height(const SlopedPath &path, double offset) {
    return [&path, offset](double x, double y) {
        return (projected_height_on_path(path, x, y) + offset) + kPaintLift;
    };
}

std::function<double(double, double)> slope_underside_height(const SlopedPath &path) {
    return [&path](double x, double y) {
        double h = projected_height_on_path(path, x, y);
        return h < 0 ? h - kDeckUnderside : 0.0;
    };
}

std::function<double(double, double)> slope_capped_top(const SlopedPath &path) {
    return [&path](double x, double y) {
        return capped_ceiling(projected_height_on_path(path, x, y)) + kCeilingInset;
    };
}

CeilingHeightFn slope_capped_ceiling(const SlopedPath &path) {
    return [&path](double x, double y, double) {
        return capped_ceiling(projected_height_on_path(path, x, y));
    };
}

std::function<double(double, double)> plane_height_offset(const RoofFacetPlane &plane,
                                                          double offset) {
    return [&plane, offset](double x, double y) {
        return ((plane.c + plane.kx * x) + plane.ky * y) + offset;
    };
}

DistanceHeightFn span_height_at(const ProfilePiece &piece, double length) {
    return [&piece, length](double s) { return span_height(piece, length, s); };
}

CeilingHeightFn span_height_plus_clearance(const ProfilePiece &piece, double length) {
    return [&piece, length](double, double, double s) {
        return span_height(piece, length, s) + kClearance;
    };
}

} // namespace velbase::geom
