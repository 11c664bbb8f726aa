// Water surfaces of lakes and rivers, the point-on-water test and the bridging of roads that
// cross water.
//
// [SECTION] Meshes
// [SECTION] Point on water
// [SECTION] Roads over water
#include "velbase/generate/land/water.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace velbase::geom {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kJoinStep = kPi / 12; // a round join turns at most 15 degrees a triangle
constexpr double kZeroLength = 1e-12;  // a shorter segment has no direction
constexpr double kNoTurn = 1e-9;       // a smaller cross product is a straight joint
constexpr double kLeastMitreCos = 0.2; // the mitre is at most 5 half widths long
constexpr double kMaxMitre = 5.0;
constexpr double kSampleStep = 0.5;    // roads are tested for water every 0.5 m
constexpr double kBridgeMargin = 8.0;  // a bridge reaches this far past the water
constexpr double kMergeGap = 1.0;      // bridges closer than this become one
constexpr double kLeastSegment = 1e-6; // a shorter segment is never bridged
constexpr double kOverWaterHeight = 3.5;
// The automatic ramps into a tunnel fall 6 % over the ground segments beside it, as the road
// elevation builds them: water over them lies over a sunk road, not under one.
constexpr double kRampGrade = 0.06;
// A segment is tested at most this many times; past 32 km its samples lie further apart, so
// that a 1e8 m segment cannot hang a build.
constexpr double kMaxSamplesPerSegment = 65536;
constexpr Vec3f kUp{0, 1, 0};

Vec3f at(Vec2 p, double h) {
    return {static_cast<float>(p.x), static_cast<float>(h), static_cast<float>(p.y)};
}

double angle_of(Vec2 v) {
    return std::atan2(v.y, v.x);
}

void river_mesh(const water_shape::River &r, MeshPart &part) {
    std::size_t n = r.points.size();
    if (n < 2 || r.levels.size() != n)
        return;
    const std::vector<Vec2> &p = r.points;
    const std::vector<double> &lv = r.levels;
    double h = r.width / 2;
    std::vector<Vec2> d = segment_directions(p, 0, n - 1);
    std::vector<Vec2> m(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        m[i] = {-d[i].y, d[i].x};
    struct Quad {
        Vec2 start_plus, start_minus, end_plus, end_minus;
    };
    std::vector<Quad> quads(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        quads[i] = {p[i] + m[i] * h, p[i] - m[i] * h, p[i + 1] + m[i] * h, p[i + 1] - m[i] * h};

    for (std::size_t j = 1; j + 1 < n; ++j) {
        Vec2 v = d[j - 1], w = d[j];
        double c = v.x * w.y - v.y * w.x;
        if (std::abs(c) < kNoTurn)
            continue;
        double s = c > 0 ? 1.0 : -1.0;
        double e = -s;
        Vec2 sum = m[j - 1] + m[j];
        Vec2 u = sum * (1 / std::max(std::hypot(sum.x, sum.y), kNoTurn));
        double cos_half = std::sqrt(std::max((v.x * w.x + v.y * w.y + 1) * 0.5, 0.0));
        double k = h * std::min(1 / std::max(cos_half, kLeastMitreCos), kMaxMitre);
        Vec2 mitre = p[j] + u * (s * k);
        if (c > 0) {
            quads[j - 1].end_plus = mitre;
            quads[j].start_plus = mitre;
        } else {
            quads[j - 1].end_minus = mitre;
            quads[j].start_minus = mitre;
        }
        double a0 = angle_of(m[j - 1] * e);
        double sweep = angle_of(m[j] * e) - a0;
        while (sweep > kPi)
            sweep -= 2 * kPi;
        while (sweep < -kPi)
            sweep += 2 * kPi;
        water_round_join(part, p[j], lv[j], h, a0, sweep);
        push_triangle(part, at(mitre, lv[j]), at(p[j], lv[j]), at(p[j] + m[j - 1] * (e * h), lv[j]),
                      kUp);
        push_triangle(part, at(mitre, lv[j]), at(p[j], lv[j]), at(p[j] + m[j] * (e * h), lv[j]),
                      kUp);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Quad &q = quads[i];
        push_triangle(part, at(q.start_plus, lv[i]), at(q.start_minus, lv[i]),
                      at(q.end_minus, lv[i + 1]), kUp);
        push_triangle(part, at(q.start_plus, lv[i]), at(q.end_minus, lv[i + 1]),
                      at(q.end_plus, lv[i + 1]), kUp);
    }
    water_round_join(part, p[0], lv[0], h, angle_of(d[0]) + kPi / 2, kPi);
    water_round_join(part, p[n - 1], lv[n - 1], h, angle_of(d[n - 2]) - kPi / 2, kPi);
}

} // namespace

// [SECTION] Meshes

std::vector<MeshBucket> water_meshes(const MapDoc &doc) {
    MeshPart part;
    for (const Water &w : doc.waters)
        water_mesh(w, part);
    if (part.indices.empty())
        return {};
    MeshBucket b;
    b.mesh = std::move(part);
    b.kind = SurfaceKind::Water;
    b.fit = GroundFit::Absolute;
    return {std::move(b)};
}

void water_mesh(const Water &water, MeshPart &part) {
    if (const auto *lake = std::get_if<water_shape::Lake>(&water.shape)) {
        append_mesh(part, flat_caps({Shape{lake->points}}, water.level));
        return;
    }
    river_mesh(std::get<water_shape::River>(water.shape), part);
}

void water_round_join(MeshPart &part, Vec2 centre, double height, double radius, double start,
                      double sweep) {
    double steps = std::ceil(std::abs(sweep) / kJoinStep);
    auto k = static_cast<int>(std::clamp(std::isnan(steps) ? 1.0 : steps, 1.0, 24.0));
    for (int i = 0; i < k; ++i) {
        double a0 = start + sweep * i / k, a1 = start + sweep * (i + 1) / k;
        push_triangle(part, at(centre, height),
                      at(centre + Vec2{std::cos(a0), std::sin(a0)} * radius, height),
                      at(centre + Vec2{std::cos(a1), std::sin(a1)} * radius, height), kUp);
    }
}

std::vector<Vec2> segment_directions(const std::vector<Vec2> &points, std::size_t first,
                                     std::size_t last) {
    std::vector<Vec2> out;
    for (std::size_t i = first; i < last && i + 1 < points.size(); ++i) {
        Vec2 v = points[i + 1] - points[i];
        double len = std::hypot(v.x, v.y);
        out.push_back(v * (1 / std::max(len, kZeroLength)));
    }
    return out;
}

// [SECTION] Point on water

bool water_contains(const Water &w, Vec2 p) {
    if (const auto *lake = std::get_if<water_shape::Lake>(&w.shape))
        return inside_even_odd(lake->points, p);
    const auto &r = std::get<water_shape::River>(w.shape);
    for (std::size_t i = 0; i + 1 < r.points.size(); ++i)
        if (project_onto_segment(p, r.points[i], r.points[i + 1]).dist <= r.width / 2)
            return true;
    return false;
}

bool point_in_water(const std::vector<Water> &waters, Vec2 p) {
    return std::any_of(waters.begin(), waters.end(),
                       [&](const Water &w) { return water_contains(w, p); });
}

// [SECTION] Roads over water

namespace {

// The box outside which the water holds no point; none for a water that never holds one.
std::optional<PlaneBox> water_box(const Water &w) {
    const std::vector<Vec2> *pts = nullptr;
    double grow = 0;
    if (const auto *lake = std::get_if<water_shape::Lake>(&w.shape)) {
        if (lake->points.size() < 3)
            return std::nullopt;
        pts = &lake->points;
    } else {
        const auto &r = std::get<water_shape::River>(w.shape);
        if (r.points.size() < 2 || !(r.width >= 0))
            return std::nullopt;
        pts = &r.points;
        grow = r.width / 2;
    }
    // from the first point, so that a NaN there stays in the box
    PlaneBox b{pts->front(), pts->front()};
    b.add(*pts);
    return b.widened(grow);
}

// The range of t in 0..len where a + t * dir lies in the box (Liang-Barsky), if any.
std::optional<std::pair<double, double>> clip_to_box(Vec2 a, Vec2 dir, double len,
                                                     const PlaneBox &b) {
    double t0 = 0, t1 = len;
    auto clip = [&](double p0, double d, double lo, double hi) {
        if (d == 0)
            return p0 >= lo && p0 <= hi;
        double ta = (lo - p0) / d, tb = (hi - p0) / d;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return t0 <= t1;
    };
    if (!clip(a.x, dir.x, b.lo.x, b.hi.x) || !clip(a.y, dir.y, b.lo.y, b.hi.y))
        return std::nullopt;
    return std::pair{t0, t1};
}

struct Interval {
    double a, b;
};

// The wet runs of one segment, sampled every step from 0 to len (and once at len), only where
// some water's box lies; a sample outside every box is dry.
std::vector<Interval> wet_runs(Vec2 a, Vec2 dir, double len, const std::vector<Water> &waters,
                               const std::vector<std::optional<PlaneBox>> &boxes) {
    double step = std::max(kSampleStep, len / kMaxSamplesPerSegment);
    auto last = static_cast<std::int64_t>(std::ceil(len / step));
    auto t_of = [&](std::int64_t m) { return std::min(len, step * static_cast<double>(m)); };
    struct Span {
        std::int64_t m0, m1;
        std::size_t water;
    };
    std::vector<Span> spans;
    for (std::size_t w = 0; w < waters.size(); ++w) {
        if (!boxes[w])
            continue;
        auto range = clip_to_box(a, dir, len, *boxes[w]);
        if (!range)
            continue;
        // one sample of slack each side covers the rounding of the clip
        std::int64_t m0 = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(std::floor(range->first / step)) - 1);
        std::int64_t m1 =
            std::min(last, static_cast<std::int64_t>(std::ceil(range->second / step)) + 1);
        if (range->second >= len)
            m1 = last;
        spans.push_back({m0, m1, w});
    }
    std::vector<Interval> runs;
    std::sort(spans.begin(), spans.end(), [](const Span &x, const Span &y) { return x.m0 < y.m0; });
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < spans.size();) {
        // samples m0..m1 where some box lies, with the waters whose boxes lie there
        std::int64_t m0 = spans[i].m0, m1 = spans[i].m1;
        candidates.clear();
        for (; i < spans.size() && spans[i].m0 <= m1 + 1; ++i) {
            m1 = std::max(m1, spans[i].m1);
            candidates.push_back(spans[i].water);
        }
        std::sort(candidates.begin(), candidates.end());
        bool open = false;
        double start = 0;
        for (std::int64_t m = m0; m <= m1; ++m) {
            Vec2 p = a + dir * t_of(m);
            bool wet = std::any_of(candidates.begin(), candidates.end(),
                                   [&](std::size_t w) { return water_contains(waters[w], p); });
            if (wet && !open) {
                open = true;
                start = t_of(m);
            } else if (!wet && open) {
                runs.push_back({start, t_of(m)});
                open = false;
            }
        }
        // the sample after the boxes is dry
        if (open)
            runs.push_back({start, m1 >= last ? len : t_of(m1 + 1)});
    }
    return runs;
}

// Where along the road (in distance from its first point) it runs sunk: its tunnel segments
// and, with ramps, the ramps down to them.
std::vector<Interval> sunk_stretches(const Polyline &road) {
    std::vector<Interval> out;
    double at = 0;
    for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
        double len = distance(road.points[k], road.points[k + 1]);
        if (auto *t = std::get_if<level::Tunnel>(&effective_profile(road, k).level);
            t && t->depth > 0) {
            double reach = road.ramps ? t->depth / kRampGrade : 0;
            out.push_back({at - reach, at + len + reach});
        }
        at += len;
    }
    return out;
}

// The parts of `run` (distances from `from` along the segment) clear of the sunk stretches.
std::vector<Interval> clear_of(Interval run, double from, const std::vector<Interval> &sunk) {
    std::vector<Interval> parts{run};
    for (const Interval &z : sunk) {
        std::vector<Interval> next;
        for (const Interval &r : parts) {
            if (r.a < z.a - from)
                next.push_back({r.a, std::min(r.b, z.a - from)});
            if (r.b > z.b - from)
                next.push_back({std::max(r.a, z.b - from), r.b});
        }
        parts = std::move(next);
    }
    return parts;
}

std::optional<Profile> stored(const Profile &e, const Profile &road_profile) {
    if (profiles_equal(e, road_profile))
        return std::nullopt;
    return e;
}

} // namespace

std::vector<RoadReplacement> split_roads_over_water(const MapDoc &doc,
                                                    const std::vector<Water> &waters) {
    std::vector<std::optional<PlaneBox>> boxes;
    for (const Water &w : waters)
        boxes.push_back(water_box(w));
    std::vector<RoadReplacement> out;
    for (const Polyline &road : doc.polylines) {
        if (road.closed || road.points.size() < 2)
            continue;
        std::vector<Vec2> points{road.points.front()};
        std::vector<std::optional<Profile>> overrides;
        const std::vector<Interval> sunk = sunk_stretches(road);
        bool bridged = false;
        double from = 0;
        for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
            Vec2 p = road.points[k], q = road.points[k + 1];
            double len = std::hypot(q.x - p.x, q.y - p.y);
            const Profile &e = effective_profile(road, k);
            std::vector<Interval> merged;
            if (std::holds_alternative<level::Ground>(e.level) && len > kLeastSegment &&
                std::isfinite(len)) {
                Vec2 dir = (q - p) * (1 / len);
                // water over the sunk road is no reason for a bridge, and a bridge's margin
                // never runs on down the ramp
                std::vector<Interval> runs;
                for (Interval r : wet_runs(p, dir, len, waters, boxes))
                    for (Interval part : clear_of(r, from, sunk))
                        for (Interval wide : clear_of({std::max(0.0, part.a - kBridgeMargin),
                                                       std::min(len, part.b + kBridgeMargin)},
                                                      from, sunk))
                            runs.push_back(wide);
                for (Interval wide : runs) {
                    if (!merged.empty() && wide.a <= merged.back().b + kMergeGap)
                        merged.back().b = std::max(merged.back().b, wide.b);
                    else
                        merged.push_back(wide);
                }
            }
            from += len;
            if (merged.empty()) {
                points.push_back(q);
                overrides.push_back(stored(e, road.profile));
                continue;
            }
            bridged = true;
            Vec2 dir = (q - p) * (1 / len);
            Profile bridge = e;
            bridge.level = level::Bridge{kOverWaterHeight};
            double x = 0;
            for (const Interval &iv : merged) {
                if (iv.a > x + kMergeGap) {
                    points.push_back(p + dir * iv.a);
                    overrides.push_back(stored(e, road.profile));
                }
                x = iv.b > len - kMergeGap ? len : iv.b;
                points.push_back(x >= len ? q : p + dir * x);
                overrides.push_back(bridge);
            }
            if (x < len - kLeastSegment) {
                points.push_back(q);
                overrides.push_back(stored(e, road.profile));
            }
        }
        if (!bridged)
            continue;
        Polyline after = road;
        after.points = std::move(points);
        bool any = std::any_of(overrides.begin(), overrides.end(),
                               [](const std::optional<Profile> &o) { return o.has_value(); });
        after.overrides = any ? std::move(overrides) : std::vector<std::optional<Profile>>{};
        out.push_back({clone_polyline(road), std::move(after)});
    }
    return out;
}

} // namespace velbase::geom
