// Clearance and bridge-in-hill checks, and the uniform grid that finds the segment pairs whose
// boxes meet, so that a large map never compares every pair of segments.
#include "velbase/generate/roads/clearance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "velbase/document/terrain.h"
#include "velbase/generate/land/grade.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// [SECTION] Box pair grid

constexpr double kMaxCellsOfBox = 64;  // a wider box is checked against every box instead
constexpr double kDeckUnderside = 0.6; // below the road surface
constexpr double kAtGrade = 3.0;       // level heights closer than this meet at grade
constexpr double kParallel = 1e-12;
constexpr double kHillReach = -0.2;       // ground this close below the underside counts
constexpr double kHillStep = 4.0;         // metres between the samples along a deck
constexpr double kMaxHillSamples = 65536; // per piece; a longer deck is sampled more sparsely
constexpr double kShortSegment = 1e-9;

bool boxes_meet(const PairBox &a, const PairBox &b) {
    return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

bool has_nan(const PairBox &b) {
    return std::isnan(b.min_x) || std::isnan(b.min_y) || std::isnan(b.max_x) || std::isnan(b.max_y);
}

// The cell of a coordinate: monotone, so that two overlapping intervals always share a cell,
// however far out the saturation clamps them.
std::int32_t cell_of(double v, double cell) {
    return saturate_i32(std::floor(v / cell));
}

// Cells about as wide as the typical box: the median extent, which a few stray huge segments
// do not move.
double typical_extent(const std::vector<PairBox> &boxes, const std::vector<std::uint32_t> &kept) {
    std::vector<double> extents;
    extents.reserve(kept.size());
    for (std::uint32_t i : kept) {
        const PairBox &b = boxes[i];
        double e = std::max(b.max_x - b.min_x, b.max_y - b.min_y);
        extents.push_back(std::isnan(e) ? INFINITY : e); // a box at infinity on both sides
    }
    auto mid = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
    std::nth_element(extents.begin(), mid, extents.end());
    double cell = *mid;
    return cell > 0 && std::isfinite(cell) ? cell : 1.0;
}

struct CellRange {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The cells wrapped onto a square of slots, a power of two on each side with at least `wanted`
// slots in all: neighbouring cells keep neighbouring slots, and cells a whole side apart share
// one.
class CellSlots {
  public:
    explicit CellSlots(std::size_t wanted) {
        while (side_ * side_ < wanted && side_ < (std::uint64_t{1} << 20))
            side_ *= 2;
    }
    std::size_t count() const { return static_cast<std::size_t>(side_ * side_); }
    std::size_t of(std::int32_t x, std::int32_t y) const {
        std::uint64_t m = side_ - 1;
        return static_cast<std::size_t>((static_cast<std::uint64_t>(y) & m) * side_ +
                                        (static_cast<std::uint64_t>(x) & m));
    }

  private:
    std::uint64_t side_ = 1;
};

// [SECTION] Pass-overs

// A segment of a road with its ends and the range of its road's level heights along it, which
// settles most pairs at grade without reading the road's profile again.
struct RoadSegment {
    std::uint32_t road = 0;
    std::uint32_t segment = 0;
    Vec2 start;
    Vec2 end;
    double low = 0;
    double high = 0;
};

// The lowest and highest level height on a segment: at both ends and at every profile point
// between (a little wider than the segment, to be safe).
std::pair<double, double> level_range(const VerticalProfile &vp, std::uint32_t segment) {
    double h0 = height_at_segment_param(vp, segment, 0),
           h1 = height_at_segment_param(vp, segment, 1);
    double low = std::min(h0, h1), high = std::max(h0, h1);
    const std::vector<double> &st = vp.stations;
    if (st.empty())
        return {low, high};
    double a = st[std::min<std::size_t>(segment, st.size() - 1)];
    double b = st[std::min<std::size_t>(segment + std::size_t{1}, st.size() - 1)];
    a -= 1e-6 * (1 + std::abs(a));
    b += 1e-6 * (1 + std::abs(b));
    const std::vector<ProfilePoint> &pts = vp.profile_points;
    auto it = std::lower_bound(pts.begin(), pts.end(), a,
                               [](const ProfilePoint &p, double v) { return p.station < v; });
    for (; it != pts.end() && it->station <= b; ++it) {
        low = std::min(low, it->height);
        high = std::max(high, it->height);
    }
    return {low, high};
}

// Surely less than 3 m apart wherever the two segments meet (false when unsure, or for a
// height that is not a number).
bool surely_at_grade(const RoadSegment &a, const RoadSegment &b) {
    double slack =
        1e-6 *
        (1 + std::max({std::abs(a.low), std::abs(a.high), std::abs(b.low), std::abs(b.high)}));
    return a.high - b.low < kAtGrade - slack && b.high - a.low < kAtGrade - slack;
}

bool neighbours(const RoadSegment &a, const RoadSegment &b, const Polyline &road) {
    if (a.road != b.road)
        return false;
    if (a.segment + 1 == b.segment || b.segment + 1 == a.segment)
        return true;
    // only a closed road joins its last segment to its first
    std::uint64_t n = segment_count(road);
    bool loop = road.closed && road.points.size() > 2;
    return loop &&
           ((a.segment == 0 && b.segment + 1 == n) || (b.segment == 0 && a.segment + 1 == n));
}

double highest_strip(const Profile &p) {
    double h = 0;
    for (const Strip &s : p.strips)
        h = std::max(h, s.height); // a NaN height leaves 0
    return h;
}

// The graded base elevation at fraction t of a segment, through its road's samples.
double base_elevation(const SampledProfile &samples, const VerticalProfile &vp,
                      std::uint64_t segment, double t) {
    const std::vector<double> &st = vp.stations;
    if (st.empty())
        return profile_value_at(samples, 0);
    double a = st[std::min<std::size_t>(segment, st.size() - 1)];
    double b = st[std::min<std::size_t>(segment + 1, st.size() - 1)];
    return profile_value_at(samples, a + (b - a) * t);
}

} // namespace

// [SECTION] Box pair grid

std::vector<std::pair<std::uint32_t, std::uint32_t>>
overlapping_box_pairs(const std::vector<PairBox> &boxes, PairSearchStats *stats) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
        if (!has_nan(boxes[i]))
            kept.push_back(i);
    if (stats)
        *stats = {kept.size(), 0, 0};
    if (kept.size() < 2)
        return out;
    const double cell = typical_extent(boxes, kept);

    // the cells each box covers; a box over many cells is kept aside and checked against every
    // box instead
    std::vector<CellRange> range(boxes.size());
    std::vector<std::uint8_t> is_wide(boxes.size(), 0);
    std::vector<std::uint32_t> wide;
    std::size_t entries = 0;
    for (std::uint32_t i : kept) {
        const PairBox &b = boxes[i];
        CellRange &r = range[i];
        r = {cell_of(b.min_x, cell), cell_of(b.min_y, cell), cell_of(b.max_x, cell),
             cell_of(b.max_y, cell)};
        double covered = (static_cast<double>(r.x1) - static_cast<double>(r.x0) + 1) *
                         (static_cast<double>(r.y1) - static_cast<double>(r.y0) + 1);
        if (covered > kMaxCellsOfBox) {
            is_wide[i] = 1;
            wide.push_back(i);
        } else {
            entries += static_cast<std::size_t>(covered);
        }
    }

    // cells wrapped onto about as many slots as entries; a slot may hold several cells, so a
    // member is taken only for the cell at hand
    CellSlots slots(entries);
    std::vector<std::uint32_t> start(slots.count() + 1, 0), members(entries);
    auto each_cell = [&](std::uint32_t i, auto &&f) {
        const CellRange &r = range[i];
        for (std::int64_t y = r.y0; y <= r.y1; ++y)
            for (std::int64_t x = r.x0; x <= r.x1; ++x)
                f(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    };
    for (std::uint32_t i : kept)
        if (!is_wide[i])
            each_cell(i, [&](std::int32_t x, std::int32_t y) { ++start[slots.of(x, y) + 1]; });
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    // each slot's start moves to its end while it fills, then all move back by one slot
    for (std::uint32_t i : kept)
        if (!is_wide[i])
            each_cell(
                i, [&](std::int32_t x, std::int32_t y) { members[start[slots.of(x, y)]++] = i; });
    std::copy_backward(start.begin(), start.end() - 1, start.end());
    start[0] = 0;

    // per box, the later boxes it meets, each found once: in the first cell the two share
    std::uint64_t tested = 0;
    std::vector<std::uint32_t> met;
    for (std::uint32_t i : kept) {
        met.clear();
        if (is_wide[i]) {
            for (std::uint32_t j : kept) {
                if (j <= i)
                    continue;
                ++tested;
                if (boxes_meet(boxes[i], boxes[j]))
                    met.push_back(j);
            }
        } else {
            const CellRange ri = range[i];
            each_cell(i, [&](std::int32_t x, std::int32_t y) {
                std::size_t slot = slots.of(x, y);
                auto first = members.begin() + start[slot],
                     last = members.begin() + start[slot + 1];
                for (auto m = std::upper_bound(first, last, i); m != last; ++m) {
                    std::uint32_t j = *m;
                    const CellRange &rj = range[j];
                    bool here = rj.x0 <= x && x <= rj.x1 && rj.y0 <= y && y <= rj.y1;
                    bool first_shared = std::max(ri.x0, rj.x0) == x && std::max(ri.y0, rj.y0) == y;
                    // two cells of j in one slot list j twice, next to each other
                    if (!here || !first_shared || (m != first && *(m - 1) == j))
                        continue;
                    ++tested;
                    if (boxes_meet(boxes[i], boxes[j]))
                        met.push_back(j);
                }
            });
            // the wide boxes before i have met it already
            for (std::uint32_t j : wide) {
                if (j <= i)
                    continue;
                ++tested;
                if (boxes_meet(boxes[i], boxes[j]))
                    met.push_back(j);
            }
        }
        std::sort(met.begin(), met.end());
        for (std::uint32_t j : met)
            out.push_back({i, j});
    }
    if (stats) {
        stats->pairs_tested = tested;
        stats->cell_entries = entries;
    }
    return out;
}

// [SECTION] Pass-overs

std::vector<LowClearance> find_low_clearances(const MapDoc &doc, PairSearchStats *stats,
                                              const GradingIndex *grading_given) {
    const std::vector<Polyline> &roads = doc.polylines;
    std::vector<VerticalProfile> profiles;
    profiles.reserve(roads.size());
    for (const Polyline &road : roads)
        profiles.push_back(road_vertical_profile(road));
    std::optional<GradingIndex> grading;
    std::vector<SampledProfile> bases;
    if (!terrain_is_flat(doc.terrain)) {
        if (!grading_given)
            grading = build_grading_index(doc);
        const GradingIndex &index = grading_given ? *grading_given : *grading;
        for (const RoadSamples &s : index.road_samples)
            bases.push_back({s.stations, s.elevations});
    }

    std::vector<RoadSegment> segs;
    std::vector<PairBox> boxes;
    for (std::uint32_t r = 0; r < roads.size(); ++r) {
        const std::vector<Vec2> &pts = roads[r].points;
        const auto n = static_cast<std::uint32_t>(segment_count(roads[r]));
        for (std::uint32_t s = 0; s < n; ++s) {
            Vec2 a = pts[s], b = pts[(s + 1) % pts.size()];
            // a segment of no length crosses nothing (its cross product is 0)
            if (a == b)
                continue;
            auto [low, high] = level_range(profiles[r], s);
            segs.push_back({r, s, a, b, low, high});
            boxes.push_back(
                {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
        }
    }

    std::vector<LowClearance> out;
    for (auto [i, j] : overlapping_box_pairs(boxes, stats)) {
        const RoadSegment &a = segs[i], &b = segs[j];
        if (neighbours(a, b, roads[a.road]) || surely_at_grade(a, b))
            continue;
        const Vec2 a0 = a.start, da = a.end - a.start, db = b.end - b.start, w = b.start - a.start;
        double c = cross(da, db);
        if (!(std::abs(c) >= kParallel))
            continue;
        double ta = cross(w, db) / c, tb = cross(w, da) / c;
        if (!(ta >= 0 && ta <= 1 && tb >= 0 && tb <= 1))
            continue;
        double ha = height_at_segment_param(profiles[a.road], a.segment, ta);
        double hb = height_at_segment_param(profiles[b.road], b.segment, tb);
        if (!(std::abs(ha - hb) >= kAtGrade))
            continue;
        double ba = 0, bb = 0;
        if (!bases.empty() && a.road < bases.size() && b.road < bases.size()) {
            ba = base_elevation(bases[a.road], profiles[a.road], a.segment, ta);
            bb = base_elevation(bases[b.road], profiles[b.road], b.segment, tb);
        }
        bool a_up = ha > hb;
        const RoadSegment &up = a_up ? a : b, &low = a_up ? b : a;
        double top = a_up ? ba + ha : bb + hb, bottom = a_up ? bb + hb : ba + ha;
        const Profile &lower = effective_profile(roads[low.road], low.segment);
        out.push_back({roads[up.road].id, up.segment, roads[low.road].id, low.segment, a0 + da * ta,
                       top - kDeckUnderside - (bottom + highest_strip(lower))});
    }
    std::stable_sort(out.begin(), out.end(), [](const LowClearance &p, const LowClearance &q) {
        return total_less(p.room, q.room);
    });
    return out;
}

bool is_too_low(const LowClearance &c) {
    return c.room < kRequiredRoom - 1e-9;
}

// [SECTION] Bridges in hills

namespace {

// The first segment longer than 1e-9 that ends at or beyond s; none when all remaining are
// shorter.
std::optional<Vec2> direction_at(const std::vector<Vec2> &path, double s) {
    double acc = 0;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        Vec2 d = path[k + 1] - path[k];
        double len = length(d);
        acc += len;
        if (len > kShortSegment && acc >= s - kShortSegment)
            return d;
    }
    return std::nullopt;
}

std::optional<BridgeInHill> deck_in_hill(const ProfilePiece &piece, const Polyline &road,
                                         const GradingIndex &index, const SampledProfile &base) {
    double g = piece.start_height, len = path_length(piece.path);
    double w = 0.5 * strips_width(piece.cross_section->strips);
    double wanted = std::ceil(len / kHillStep);
    double n = wanted >= 1 ? std::min(wanted, kMaxHillSamples) : 1; // NaN gives 1
    double step = std::ceil(len / kHillStep) > kMaxHillSamples ? len / n : kHillStep;
    std::optional<BridgeInHill> best;
    for (std::int64_t k = 0; k <= static_cast<std::int64_t>(n); ++k) {
        double s = std::min(static_cast<double>(k) * step, len);
        std::optional<Vec2> d = direction_at(piece.path, s);
        if (!d)
            continue;
        Vec2 centre = path_between_lengths(piece.path, s, s).front();
        Vec2 off = Vec2{d->y, -d->x} * (w / length(*d));
        double underside = profile_value_at(base, piece.start_station + s) + g - kDeckUnderside;
        for (Vec2 p : {centre + off, centre, centre - off}) {
            double rise = graded_ground_height(index, p.x, p.y) - underside;
            if (rise > kHillReach && (!best || rise > best->rise))
                best = BridgeInHill{p, road.id, piece.first_segment, rise};
        }
    }
    return best;
}

} // namespace

std::vector<BridgeInHill> find_bridges_in_hills(const MapDoc &doc, const GradingIndex *grading) {
    std::vector<BridgeInHill> out;
    if (terrain_is_flat(doc.terrain))
        return out;
    std::optional<GradingIndex> made;
    if (!grading)
        made = build_grading_index(doc);
    const GradingIndex &index = grading ? *grading : *made;
    for (std::size_t r = 0; r < doc.polylines.size(); ++r) {
        const Polyline &road = doc.polylines[r];
        VerticalProfile vp = road_vertical_profile(road);
        SampledProfile base{index.road_samples[r].stations, index.road_samples[r].elevations};
        for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, vp)) {
            bool level_deck = piece.start_height > 0 &&
                              std::abs(piece.end_height - piece.start_height) <= 1e-9 &&
                              piece.path.size() > 1;
            if (!level_deck)
                continue;
            if (std::optional<BridgeInHill> b = deck_in_hill(piece, road, index, base))
                out.push_back(*b);
        }
    }
    return out;
}

} // namespace velbase::geom
