// Crossings, junction points and strip overlaps of the road network.
//
// [SECTION] Millimetre segments
// [SECTION] Exact segment intersection
// [SECTION] Segment index
// [SECTION] Crossings
// [SECTION] Junction points
// [SECTION] Strip overlaps
#include "velbase/generate/roads/intersect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_set>

#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// Millimetre coordinates saturate here rather than at the 64-bit range, so that every
// difference fits 63 bits and every product of two differences fits the 128-bit
// intermediates; 2.3e15 m is far beyond any map.
constexpr std::int64_t kMillimetreLimit = std::int64_t{1} << 61;

// An end point closer than this (squared millimetres) to the other segment touches it.
constexpr i128 kSnapSquared = 5;

// Two road heights closer than this meet at grade.
constexpr double kAtGrade = 3.0;

// The crossing search's slack around every bounding box, millimetres.
constexpr std::int64_t kBoxSlack = 2;

// Cell size of the segment index: the mean segment extent within these bounds, millimetres.
constexpr std::int64_t kMinCell = 5000;
constexpr std::int64_t kMaxCell = 100000;

// A segment that would cover more cells than this (a stray segment of hundreds of kilometres)
// is kept aside and paired with every other segment instead of filling the index.
constexpr std::int64_t kMaxCellsPerSegment = 4096;

// Junction points merge crossings within this distance, metres.
constexpr double kMergeDistance = 0.005;

std::int64_t to_millimetres(double metres) {
    return std::clamp(saturate_i64(round_half_away(metres * 1000.0)), -kMillimetreLimit,
                      kMillimetreLimit);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Millimetre segments

std::vector<MillimetreSegment> millimetre_segments(const std::vector<Polyline> &roads) {
    std::vector<MillimetreSegment> out;
    struct Kept {
        MillimetrePoint at;
        std::uint64_t index;
    };
    std::vector<Kept> kept;
    for (std::size_t r = 0; r < roads.size(); ++r) {
        const Polyline &road = roads[r];
        kept.clear();
        for (std::size_t i = 0; i < road.points.size(); ++i) {
            MillimetrePoint p{to_millimetres(road.points[i].x), to_millimetres(road.points[i].y)};
            if (!kept.empty() && kept.back().at == p)
                kept.back().index = i; // a run of equal points is named by its last point
            else
                kept.push_back({p, i});
        }
        if (road.closed) {
            if (kept.size() < 2)
                continue;
            if (kept.back().at == kept.front().at)
                kept.pop_back();
        }
        std::size_t first = out.size();
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            MillimetreSegment s;
            s.segment = kept[k].index;
            s.start = kept[k].at;
            s.end = kept[k + 1].at;
            out.push_back(s);
        }
        if (road.closed && kept.size() > 2) {
            MillimetreSegment s;
            s.segment = kept.back().index;
            s.start = kept.back().at;
            s.end = kept.front().at;
            out.push_back(s);
        }
        std::uint64_t count = out.size() - first;
        for (std::size_t k = first; k < out.size(); ++k) {
            out[k].road_id = road.id;
            out[k].road_index = r;
            out[k].ordinal = k - first;
            out[k].segment_count = count;
            out[k].closed_road = road.closed;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Exact segment intersection

namespace {

struct Delta {
    i128 x;
    i128 y;
};

Delta delta(MillimetrePoint from, MillimetrePoint to) {
    return {i128{to.x} - from.x, i128{to.y} - from.y};
}

i128 cross(Delta a, Delta b) {
    return a.x * b.y - a.y * b.x;
}
i128 dot(Delta a, Delta b) {
    return a.x * b.x + a.y * b.y;
}

// Whether p lies within the snap distance of segment uv: floor(cross^2 / |uv|^2) < 5 is
// decided as cross^2 < 5 |uv|^2, in unsigned 128 bits so that no square overflows.
bool within_snap(MillimetrePoint p, MillimetrePoint u, MillimetrePoint v) {
    Delta uv = delta(u, v), up = delta(u, p);
    i128 along = dot(uv, up);
    if (along <= 0)
        return dot(up, up) < kSnapSquared;
    i128 len2 = dot(uv, uv);
    if (along >= len2) {
        Delta vp = delta(v, p);
        return dot(vp, vp) < kSnapSquared;
    }
    i128 c = cross(uv, up);
    u128 mag = static_cast<u128>(c < 0 ? -c : c);
    if (mag >> 64 != 0)
        return false; // its square exceeds 2^128, far more than 5 |uv|^2
    return mag * mag < static_cast<u128>(kSnapSquared) * static_cast<u128>(len2);
}

int sign(i128 v) {
    return (v > 0) - (v < 0);
}

} // namespace

SegmentIntersection intersect_segments_mm(MillimetrePoint a, MillimetrePoint b, MillimetrePoint c,
                                          MillimetrePoint d) {
    using namespace segment_intersection;
    Delta ab = delta(a, b);
    i128 side_c = cross(ab, delta(a, c));
    i128 side_d = cross(ab, delta(a, d));
    if (side_c == 0 && side_d == 0) {
        bool along_y = (ab.y < 0 ? -ab.y : ab.y) > (ab.x < 0 ? -ab.x : ab.x);
        auto coord = [&](MillimetrePoint p) { return along_y ? p.y : p.x; };
        auto ordered = [&](MillimetrePoint p, MillimetrePoint q) {
            return coord(q) < coord(p) ? std::pair{q, p} : std::pair{p, q};
        };
        auto [s1, e1] = ordered(a, b);
        auto [s2, e2] = ordered(c, d);
        MillimetrePoint start = coord(s2) > coord(s1) ? s2 : s1;
        MillimetrePoint end = coord(e2) < coord(e1) ? e2 : e1;
        if (coord(end) == coord(start))
            return Touch{start};
        if (coord(end) > coord(start))
            return Shared{start, end};
        // Apart on one line: ends within the snap distance still touch, as off the line.
    }
    if (within_snap(c, a, b))
        return Touch{c};
    if (within_snap(d, a, b))
        return Touch{d};
    if (within_snap(a, c, d))
        return Touch{a};
    if (within_snap(b, c, d))
        return Touch{b};
    Delta cd = delta(c, d);
    i128 side_a = cross(cd, delta(c, a));
    i128 side_b = cross(cd, delta(c, b));
    if (sign(side_c) * sign(side_d) < 0 && sign(side_a) * sign(side_b) < 0) {
        double t = static_cast<double>(cross(delta(a, c), cd)) / static_cast<double>(cross(ab, cd));
        return Point{static_cast<double>(a.x) + t * static_cast<double>(ab.x),
                     static_cast<double>(a.y) + t * static_cast<double>(ab.y)};
    }
    return None{};
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Segment index

namespace {

struct Box {
    std::int64_t min_x, min_y, max_x, max_y;
};

Box box_of(const MillimetreSegment &s) {
    return {std::min(s.start.x, s.end.x), std::min(s.start.y, s.end.y),
            std::max(s.start.x, s.end.x), std::max(s.start.y, s.end.y)};
}

// Whether the two boxes are at most `gap` apart in x and in y.
bool boxes_within(const Box &p, const Box &q, std::int64_t gap) {
    return std::max(p.min_x, q.min_x) - std::min(p.max_x, q.max_x) <= gap &&
           std::max(p.min_y, q.min_y) - std::min(p.max_y, q.max_y) <= gap;
}

// Mean of |dx| + |dy| over the segments, within the cell bounds.
std::int64_t mean_extent(const std::vector<MillimetreSegment> &segs) {
    if (segs.empty())
        return kMinCell;
    u128 sum = 0;
    for (const MillimetreSegment &s : segs) {
        Delta d = delta(s.start, s.end);
        sum += static_cast<u128>(d.x < 0 ? -d.x : d.x) + static_cast<u128>(d.y < 0 ? -d.y : d.y);
    }
    u128 mean = sum / segs.size();
    return mean > static_cast<u128>(kMaxCell) ? kMaxCell
                                              : std::max(kMinCell, static_cast<std::int64_t>(mean));
}

std::int64_t floor_div64(std::int64_t a, std::int64_t d) {
    std::int64_t q = a / d;
    return (a % d != 0 && ((a < 0) != (d < 0))) ? q - 1 : q;
}

struct Cell {
    std::int64_t col;
    std::int64_t row;
};

// A uniform grid of segments, each entered only in the cells that the segment itself passes
// within `reach` of (not every cell of its bounding box), so that a long diagonal stays cheap.
// Pairs are handed out per segment in ascending order, each pair once.
class SegmentIndex {
  public:
    SegmentIndex(const std::vector<MillimetreSegment> &segs, const std::vector<std::int64_t> &reach,
                 std::int64_t cell)
        : segs_(segs), reach_(reach), cell_(cell), aside_(segs.size(), 0), stamp_(segs.size(), 0) {
        struct Entry {
            u128 cell;
            std::uint32_t seg;
        };
        std::vector<Entry> entries;
        for (std::uint32_t i = 0; i < segs_.size(); ++i) {
            if (!visit_cells(i, [&](Cell c) { entries.push_back({key(c), i}); })) {
                aside_[i] = 1;
                set_aside_.push_back(i);
            }
        }
        std::sort(entries.begin(), entries.end(), [](const Entry &p, const Entry &q) {
            return p.cell != q.cell ? p.cell < q.cell : p.seg < q.seg;
        });
        // the members of every cell, ascending, and the cells of every segment
        std::vector<std::uint32_t> slot_of(entries.size());
        cell_start_.push_back(0);
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (e > 0 && entries[e].cell != entries[e - 1].cell)
                cell_start_.push_back(static_cast<std::uint32_t>(e));
            slot_of[e] = static_cast<std::uint32_t>(cell_start_.size() - 1);
            members_.push_back(entries[e].seg);
        }
        cell_start_.push_back(static_cast<std::uint32_t>(entries.size()));
        seg_start_.assign(segs_.size() + 1, 0);
        for (const Entry &e : entries)
            ++seg_start_[e.seg + 1];
        for (std::size_t i = 0; i < segs_.size(); ++i)
            seg_start_[i + 1] += seg_start_[i];
        seg_cells_.resize(entries.size());
        std::vector<std::uint32_t> fill(seg_start_.begin(), seg_start_.end() - 1);
        for (std::size_t e = 0; e < entries.size(); ++e)
            seg_cells_[fill[entries[e].seg]++] = slot_of[e];
    }

    std::uint64_t entries() const { return members_.size(); }

    // The segments after i that may come within reach of it, ascending.
    void candidates_after(std::uint32_t i, std::vector<std::uint32_t> &out) {
        out.clear();
        auto n = static_cast<std::uint32_t>(segs_.size());
        if (aside_[i]) {
            for (std::uint32_t j = i + 1; j < n; ++j)
                out.push_back(j);
            return;
        }
        for (std::uint32_t k = seg_start_[i]; k < seg_start_[i + 1]; ++k) {
            std::uint32_t slot = seg_cells_[k];
            auto first = members_.begin() + cell_start_[slot];
            auto last = members_.begin() + cell_start_[slot + 1];
            for (auto it = std::upper_bound(first, last, i); it != last; ++it) {
                if (stamp_[*it] != i + 1) {
                    stamp_[*it] = i + 1;
                    out.push_back(*it);
                }
            }
        }
        for (auto it = std::upper_bound(set_aside_.begin(), set_aside_.end(), i);
             it != set_aside_.end(); ++it)
            out.push_back(*it);
        std::sort(out.begin(), out.end());
    }

  private:
    // Calls f for every cell that segment i, widened by its reach on every side, overlaps;
    // false (and no call) when they would be too many. Walks along the longer axis one column
    // at a time and takes the segment's extent across that column.
    template <class F> bool visit_cells(std::uint32_t i, F &&f) const {
        const MillimetreSegment &s = segs_[i];
        std::int64_t pad = reach_[i];
        if (pad < 0 || pad > kMillimetreLimit)
            return false;
        bool along_x = std::abs(s.end.x - s.start.x) >= std::abs(s.end.y - s.start.y);
        auto major = [&](MillimetrePoint p) { return along_x ? p.x : p.y; };
        auto minor = [&](MillimetrePoint p) { return along_x ? p.y : p.x; };
        std::int64_t u0 = std::min(major(s.start), major(s.end));
        std::int64_t u1 = std::max(major(s.start), major(s.end));
        std::int64_t c0 = floor_div64(u0 - pad, cell_), c1 = floor_div64(u1 + pad, cell_);
        // the slope across is at most 1, so one column spans at most this many rows
        double rows = (static_cast<double>(cell_) + 4.0 * static_cast<double>(pad) + 8.0) /
                          static_cast<double>(cell_) +
                      3;
        if (static_cast<double>(c1 - c0 + 1) * rows > kMaxCellsPerSegment)
            return false;
        double pu = static_cast<double>(major(s.start)), pv = static_cast<double>(minor(s.start));
        double slope = static_cast<double>(minor(s.end) - minor(s.start)) /
                       static_cast<double>(major(s.end) - major(s.start));
        // covers the rounding of the arithmetic below, which grows with the coordinates
        double margin = static_cast<double>(pad) + 2.0 +
                        (std::abs(pu) + std::abs(pv) + static_cast<double>(u1 - u0)) * 0x1p-48;
        double cell = static_cast<double>(cell_);
        for (std::int64_t c = c0; c <= c1; ++c) {
            double a = std::max(static_cast<double>(u0), static_cast<double>(c) * cell - pad);
            double b = std::min(static_cast<double>(u1), static_cast<double>(c + 1) * cell + pad);
            double va = pv + (a - pu) * slope, vb = pv + (b - pu) * slope;
            auto r0 = static_cast<std::int64_t>(std::floor((std::min(va, vb) - margin) / cell));
            auto r1 = static_cast<std::int64_t>(std::floor((std::max(va, vb) + margin) / cell));
            for (std::int64_t r = r0; r <= r1; ++r)
                f(along_x ? Cell{c, r} : Cell{r, c});
        }
        return true;
    }

    static u128 key(Cell c) {
        constexpr std::uint64_t flip = std::uint64_t{1} << 63;
        return static_cast<u128>(static_cast<std::uint64_t>(c.col) ^ flip) << 64 |
               (static_cast<std::uint64_t>(c.row) ^ flip);
    }

    const std::vector<MillimetreSegment> &segs_;
    const std::vector<std::int64_t> &reach_;
    std::int64_t cell_;
    std::vector<std::uint32_t> members_;    // segments by cell, ascending within each
    std::vector<std::uint32_t> cell_start_; // where each cell's members begin
    std::vector<std::uint32_t> seg_start_;  // where each segment's cells begin
    std::vector<std::uint32_t> seg_cells_;  // cells of every segment
    std::vector<std::uint8_t> aside_;
    std::vector<std::uint32_t> set_aside_; // ascending
    std::vector<std::uint32_t> stamp_;     // 1 + the last segment that collected it
};

std::vector<VerticalProfile> vertical_profiles(const std::vector<Polyline> &roads) {
    std::vector<VerticalProfile> out;
    out.reserve(roads.size());
    for (const Polyline &road : roads)
        out.push_back(road_vertical_profile(road));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Crossings

namespace {

// Fraction of the projection of p (millimetres) onto segment s, limited to [0, 1].
double fraction_on(const MillimetreSegment &s, double px, double py) {
    double dx = static_cast<double>(s.end.x - s.start.x);
    double dy = static_cast<double>(s.end.y - s.start.y);
    double len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return 0;
    double t =
        ((px - static_cast<double>(s.start.x)) * dx + (py - static_cast<double>(s.start.y)) * dy) /
        len2;
    return std::clamp(t, 0.0, 1.0);
}

Vec2 metres(MillimetrePoint p) {
    return {static_cast<double>(p.x) / 1000.0, static_cast<double>(p.y) / 1000.0};
}

// The crossing of two segments; the rules for neighbouring segments of one road apply only
// when `same_road` is set.
std::optional<Crossing> crossing_between(const MillimetreSegment &s, const MillimetreSegment &u,
                                         const VerticalProfile &profile_s,
                                         const VerticalProfile &profile_u, bool same_road) {
    using namespace segment_intersection;
    SegmentIntersection hit = intersect_segments_mm(s.start, s.end, u.start, u.end);
    if (same_road) {
        std::uint64_t apart = s.ordinal > u.ordinal ? s.ordinal - u.ordinal : u.ordinal - s.ordinal;
        bool shared = std::holds_alternative<Shared>(hit);
        // neighbours always touch at their common point; so do the first and last segments
        // of a loop across its closing point
        if (apart == 1 && !shared)
            return std::nullopt;
        if (s.closed_road && apart + 1 == s.segment_count && !shared)
            return std::nullopt;
    }
    Crossing c;
    double px = 0, py = 0;
    if (const auto *p = std::get_if<Point>(&hit)) {
        c.kind = CrossingKind::Cross;
        px = p->x;
        py = p->y;
    } else if (const auto *t = std::get_if<Touch>(&hit)) {
        c.kind = CrossingKind::Meet;
        px = static_cast<double>(t->at.x);
        py = static_cast<double>(t->at.y);
    } else if (const auto *sh = std::get_if<Shared>(&hit)) {
        c.kind = CrossingKind::Overlap;
        c.overlap = std::pair{metres(sh->start), metres(sh->end)};
        px = static_cast<double>(i128{sh->start.x} + sh->end.x) * 0.5;
        py = static_cast<double>(i128{sh->start.y} + sh->end.y) * 0.5;
    } else {
        return std::nullopt;
    }
    c.t_a = fraction_on(s, px, py);
    c.t_b = fraction_on(u, px, py);
    double h_a = height_at_segment_param(profile_s, s.segment, c.t_a);
    double h_b = height_at_segment_param(profile_u, u.segment, c.t_b);
    if (!(std::abs(h_a - h_b) < kAtGrade))
        return std::nullopt; // one passes over the other
    c.road_a = s.road_id;
    c.segment_a = s.segment;
    c.road_b = u.road_id;
    c.segment_b = u.segment;
    c.point = {px / 1000.0, py / 1000.0};
    return c;
}

void sort_crossings(std::vector<Crossing> &crossings) {
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing &p, const Crossing &q) {
        return std::tuple{p.road_a, p.segment_a, p.road_b, p.segment_b, p.kind} <
               std::tuple{q.road_a, q.segment_a, q.road_b, q.segment_b, q.kind};
    });
}

} // namespace

std::optional<Crossing> crossing_of_segments(const MillimetreSegment &s, const MillimetreSegment &u,
                                             const VerticalProfile &profile_s,
                                             const VerticalProfile &profile_u) {
    return crossing_between(s, u, profile_s, profile_u, s.road_index == u.road_index);
}

std::vector<Crossing> find_crossings(const std::vector<Polyline> &roads, PairSearchStats *stats) {
    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    std::vector<Crossing> out;
    if (stats)
        *stats = {segs.size(), 0, 0};
    if (segs.size() < 2)
        return out;
    std::vector<VerticalProfile> profiles = vertical_profiles(roads);
    std::vector<Box> boxes;
    boxes.reserve(segs.size());
    for (const MillimetreSegment &s : segs)
        boxes.push_back(box_of(s));
    std::vector<std::int64_t> reach(segs.size(), kBoxSlack);
    SegmentIndex index(segs, reach, mean_extent(segs));
    std::vector<std::uint32_t> near;
    std::uint64_t tested = 0;
    for (std::uint32_t i = 0; i < segs.size(); ++i) {
        index.candidates_after(i, near);
        tested += near.size();
        for (std::uint32_t j : near) {
            if (!boxes_within(boxes[i], boxes[j], kBoxSlack))
                continue;
            if (auto c = crossing_of_segments(segs[i], segs[j], profiles[segs[i].road_index],
                                              profiles[segs[j].road_index]))
                out.push_back(*c);
        }
    }
    if (stats) {
        stats->pairs_tested = tested;
        stats->cell_entries = index.entries();
    }
    sort_crossings(out);
    return out;
}

std::vector<Crossing> crossings_with_road(const std::vector<Polyline> &roads,
                                          const Polyline &road) {
    std::vector<MillimetreSegment> drawn = millimetre_segments({road});
    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    VerticalProfile drawn_profile = road_vertical_profile(road);
    std::vector<VerticalProfile> profiles = vertical_profiles(roads);
    std::vector<Crossing> out;
    for (const MillimetreSegment &d : drawn) {
        Box bd = box_of(d);
        for (const MillimetreSegment &s : segs) {
            if (s.road_id == road.id || !boxes_within(bd, box_of(s), kBoxSlack))
                continue;
            if (auto c = crossing_between(d, s, drawn_profile, profiles[s.road_index], false))
                out.push_back(*c);
        }
    }
    sort_crossings(out);
    return out;
}

std::vector<Crossing> refresh_crossings(const std::vector<Polyline> &roads,
                                        std::vector<Crossing> earlier,
                                        const std::vector<char> &changed) {
    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    if (segs.size() < 2)
        return {};
    std::unordered_set<std::uint64_t> changed_ids;
    for (std::size_t r = 0; r < roads.size() && r < changed.size(); ++r)
        if (changed[r])
            changed_ids.insert(roads[r].id);
    std::erase_if(earlier, [&](const Crossing &c) {
        return changed_ids.count(c.road_a) || changed_ids.count(c.road_b);
    });
    std::vector<Box> boxes;
    boxes.reserve(segs.size());
    for (const MillimetreSegment &s : segs)
        boxes.push_back(box_of(s));
    // profiles are made only for the roads that a pair test needs
    std::vector<std::optional<VerticalProfile>> profiles(roads.size());
    auto profile = [&](std::uint64_t r) -> const VerticalProfile & {
        if (!profiles[r])
            profiles[r] = road_vertical_profile(roads[r]);
        return *profiles[r];
    };
    auto is_changed = [&](std::uint32_t i) {
        return segs[i].road_index < changed.size() && changed[segs[i].road_index];
    };
    // Every pair with a changed segment, ordered as the full search orders it; a pair of two
    // changed segments once. The sort keys are distinct, so the order of finding is free.
    for (std::uint32_t c = 0; c < segs.size(); ++c) {
        if (!is_changed(c))
            continue;
        for (std::uint32_t j = 0; j < segs.size(); ++j) {
            if (j == c || (j < c && is_changed(j)))
                continue;
            if (!boxes_within(boxes[c], boxes[j], kBoxSlack))
                continue;
            const std::uint32_t i = std::min(c, j), k = std::max(c, j);
            if (auto found = crossing_of_segments(segs[i], segs[k], profile(segs[i].road_index),
                                                  profile(segs[k].road_index)))
                earlier.push_back(*found);
        }
    }
    sort_crossings(earlier);
    return earlier;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Junction points

namespace {

struct UnionFind {
    std::vector<std::size_t> parent;
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t find(std::size_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void join(std::size_t first, std::size_t second) {
        std::size_t a = find(first), b = find(second);
        if (a != b)
            parent[a] = b;
    }
};

bool point_less(Vec2 p, Vec2 q) {
    if (total_less(p.x, q.x))
        return true;
    if (total_less(q.x, p.x))
        return false;
    return total_less(p.y, q.y);
}

} // namespace

std::vector<JunctionPoint> merge_crossing_points(const std::vector<Crossing> &crossings) {
    std::vector<JunctionPoint> out;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        const Crossing &c = crossings[i];
        if (c.kind != CrossingKind::Overlap) {
            order.push_back(i);
            continue;
        }
        JunctionPoint j;
        j.overlap = c.overlap;
        j.roads = {std::min(c.road_a, c.road_b), std::max(c.road_a, c.road_b)};
        if (c.road_a == c.road_b)
            j.roads.pop_back();
        j.point = c.point;
        j.kind = CrossingKind::Overlap;
        j.crossings = {i};
        out.push_back(std::move(j));
    }

    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return total_less(crossings[a].point.x, crossings[b].point.x);
    });
    UnionFind groups(order.size());
    for (std::size_t a = 0; a < order.size(); ++a) {
        Vec2 p = crossings[order[a]].point;
        for (std::size_t b = a + 1;
             b < order.size() && crossings[order[b]].point.x - p.x <= kMergeDistance; ++b) {
            Vec2 q = crossings[order[b]].point;
            double dy = std::abs(q.y - p.y);
            if (dy <= kMergeDistance && std::hypot(q.x - p.x, dy) <= kMergeDistance)
                groups.join(a, b);
        }
    }

    // members by crossing index, groups in the order of their first member
    std::map<std::size_t, std::vector<std::size_t>> members;
    for (std::size_t a = 0; a < order.size(); ++a)
        members[groups.find(a)].push_back(order[a]);
    std::vector<std::vector<std::size_t>> lists;
    for (auto &[root, list] : members) {
        std::sort(list.begin(), list.end());
        lists.push_back(std::move(list));
    }
    std::sort(lists.begin(), lists.end());

    std::vector<JunctionPoint> merged;
    for (std::vector<std::size_t> &list : lists) {
        JunctionPoint j;
        double sx = 0, sy = 0;
        bool all_meet = true;
        for (std::size_t i : list) {
            const Crossing &c = crossings[i];
            sx += c.point.x;
            sy += c.point.y;
            j.roads.push_back(c.road_a);
            j.roads.push_back(c.road_b);
            all_meet = all_meet && c.kind == CrossingKind::Meet;
        }
        auto n = static_cast<double>(list.size());
        j.point = {sx / n, sy / n};
        std::sort(j.roads.begin(), j.roads.end());
        j.roads.erase(std::unique(j.roads.begin(), j.roads.end()), j.roads.end());
        j.kind = all_meet ? CrossingKind::Meet : CrossingKind::Cross;
        j.crossings = std::move(list);
        merged.push_back(std::move(j));
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const JunctionPoint &p, const JunctionPoint &q) {
                         return point_less(p.point, q.point);
                     });
    out.insert(out.end(), std::make_move_iterator(merged.begin()),
               std::make_move_iterator(merged.end()));
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Strip overlaps

namespace {

// Whether a box gap of `gap` millimetres is within the reach of r metres.
bool gap_within(std::int64_t gap, double r) {
    double limit = std::ceil(r * 1000.0);
    if (std::isnan(limit))
        return false;
    if (limit >= static_cast<double>(kMillimetreLimit) * 4)
        return true; // beyond every gap
    return gap <= static_cast<std::int64_t>(limit);
}

// Half a road's width in whole millimetres for the index, with slack for the rounding of the
// distances; not a number counts as no width, as it can never overlap.
std::int64_t index_reach(double width) {
    double half = std::isnan(width) ? 0.0 : std::ceil(std::max(width, 0.0) * 500.0);
    if (!(half < static_cast<double>(kMillimetreLimit)))
        return kMillimetreLimit + 1; // wider than the index: paired with every segment
    return static_cast<std::int64_t>(half) + 2;
}

} // namespace

std::vector<StripOverlap> find_strip_overlaps(const std::vector<Polyline> &roads,
                                              const std::vector<Crossing> &crossings,
                                              PairSearchStats *stats) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> meeting;
    for (const Crossing &c : crossings)
        meeting.insert({std::min(c.road_a, c.road_b), std::max(c.road_a, c.road_b)});

    std::vector<MillimetreSegment> segs = millimetre_segments(roads);
    std::vector<VerticalProfile> profiles = vertical_profiles(roads);
    std::vector<double> widths;
    widths.reserve(roads.size());
    for (const Polyline &road : roads)
        widths.push_back(widest_profile_width(road));

    std::vector<double> mid_height;
    std::vector<std::int64_t> reach;
    std::vector<Box> boxes;
    mid_height.reserve(segs.size());
    reach.reserve(segs.size());
    boxes.reserve(segs.size());
    for (const MillimetreSegment &s : segs) {
        mid_height.push_back(height_at_segment_param(profiles[s.road_index], s.segment, 0.5));
        reach.push_back(index_reach(widths[s.road_index]));
        boxes.push_back(box_of(s));
    }
    // cells no smaller than a typical road's width
    std::int64_t cell = mean_extent(segs);
    if (!reach.empty()) {
        u128 sum = 0;
        for (std::int64_t r : reach)
            sum += static_cast<u128>(std::min(r, kMaxCell));
        cell = std::clamp(std::max(cell, static_cast<std::int64_t>(2 * (sum / reach.size()))),
                          kMinCell, kMaxCell);
    }
    SegmentIndex index(segs, reach, cell);

    std::map<std::pair<std::uint64_t, std::uint64_t>, StripOverlap> found;
    std::vector<std::uint32_t> near;
    std::uint64_t tested = 0;
    for (std::uint32_t i = 0; i < segs.size(); ++i) {
        const MillimetreSegment &s = segs[i];
        index.candidates_after(i, near);
        for (std::uint32_t j : near) {
            const MillimetreSegment &u = segs[j];
            if (u.road_index == s.road_index)
                continue;
            ++tested;
            std::pair key{std::min(s.road_id, u.road_id), std::max(s.road_id, u.road_id)};
            if (meeting.count(key))
                continue;
            if (!(std::abs(mid_height[i] - mid_height[j]) < kAtGrade))
                continue;
            double r =
                (std::max(widths[s.road_index], 0.0) + std::max(widths[u.road_index], 0.0)) * 0.5;
            const Box &p = boxes[i], &q = boxes[j];
            if (!gap_within(std::max(p.min_x, q.min_x) - std::min(p.max_x, q.max_x), r) ||
                !gap_within(std::max(p.min_y, q.min_y) - std::min(p.max_y, q.max_y), r))
                continue;
            Vec2 a0 = metres(s.start), a1 = metres(s.end), b0 = metres(u.start), b1 = metres(u.end);
            struct End {
                Vec2 p, from, to;
            };
            const End ends[] = {{a0, b0, b1}, {a1, b0, b1}, {b0, a0, a1}, {b1, a0, a1}};
            double best = 0;
            Vec2 at;
            for (std::size_t e = 0; e < 4; ++e) {
                SegmentProjection pr = project_onto_segment(ends[e].p, ends[e].from, ends[e].to);
                if (e == 0 || total_less(pr.dist, best)) {
                    best = pr.dist;
                    Vec2 foot = ends[e].from + (ends[e].to - ends[e].from) * pr.t;
                    at = (ends[e].p + foot) * 0.5;
                }
            }
            if (!(r > best))
                continue;
            auto it = found.find(key);
            if (it == found.end())
                found.emplace(key, StripOverlap{at, key.first, key.second, best});
            else if (best < it->second.distance)
                it->second = {at, key.first, key.second, best};
        }
    }
    if (stats)
        *stats = {segs.size(), tested, index.entries()};
    std::vector<StripOverlap> out;
    out.reserve(found.size());
    for (auto &[key, overlap] : found)
        out.push_back(overlap);
    return out;
}

} // namespace velbase::geom
