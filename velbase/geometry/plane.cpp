// Point operations of the plane types.
#include "velbase/geometry/plane.h"

#include <algorithm>
#include <cmath>

namespace velbase {

// Measures points against segments, boxes and shapes in the plan. BoxSet sorts its boxes by left
// side once and keeps the widest width, so each query scans only a short run. EvenOddCover's
// constructor boxes every shape and, for large finite input, files the edges in horizontal bands;
// covers() then counts crossings in one band, or tries shape by shape when no bands were built.
// EvenOddCover holds a reference to the shapes, so they must outlive it unchanged.
SegmentProjection project_onto_segment(Vec2 p, Vec2 a, Vec2 b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 >= 1e-24) // shorter than 1e-12 m measures to its start point
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    // For p (3, 4) and a segment from (0, 0) to (10, 0), t is 0.3 and the distance 4.
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return {std::sqrt(ex * ex + ey * ey), t};
}

namespace {

constexpr std::size_t kBandsFrom = 256; // edges: below, a point tries each shape in its box

} // namespace

BoxSet::BoxSet(std::vector<PlaneBox> boxes) : boxes_(std::move(boxes)) {
    // a NaN side would leave the order undefined
    std::erase_if(boxes_, [](const PlaneBox &b) {
        return std::isnan(b.lo.x) || std::isnan(b.lo.y) || std::isnan(b.hi.x) || std::isnan(b.hi.y);
    });
    std::sort(boxes_.begin(), boxes_.end(),
              [](const PlaneBox &a, const PlaneBox &b) { return a.lo.x < b.lo.x; });
    // An empty box has width minus infinity and leaves the maximum alone.
    for (const PlaneBox &b : boxes_)
        widest_ = std::max(widest_, b.hi.x - b.lo.x);
}

bool BoxSet::meets(const PlaneBox &b) const {
    // a box reaching b starts at most the widest width before it; the slack covers rounding
    const double from = b.lo.x - widest_ - 1e-9 * (std::abs(b.lo.x) + widest_ + 1);
    // With a widest width of 5 and b starting at x = 10, the scan starts just below 5: a box
    // starting at 4 ends by 9.
    auto it = std::lower_bound(boxes_.begin(), boxes_.end(), from,
                               [](const PlaneBox &o, double x) { return o.lo.x < x; });
    for (; it != boxes_.end() && it->lo.x <= b.hi.x; ++it)
        if (it->overlaps(b))
            return true;
    return false;
}

EvenOddCover::EvenOddCover(const std::vector<Shape> &shapes) : shapes_(shapes) {
    PlaneBox all;
    std::size_t edges = 0;
    bool finite = true;
    for (const Shape &shape : shapes) {
        PlaneBox b;
        for (const Ring &ring : shape) {
            b.add(ring);
            edges += ring.size();
            for (Vec2 q : ring)
                finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
        }
        // Pushed even for an empty shape, so that bounds_ keeps the index of shapes_.
        bounds_.push_back(b);
        all.add(b);
    }
    // Leaves starts_ empty, which sends covers() to the shape by shape test; a coordinate that is
    // not finite has no band.
    if (!finite || edges < kBandsFrom)
        return;
    lo_ = all.lo.y;
    // 256 edges give 65 bands; the count stops at 65536.
    bands_ = std::min<std::size_t>(edges / 4 + 1, std::size_t(1) << 16);
    height_ = (all.hi.y - all.lo.y) / double(bands_);
    // All points at one height would otherwise divide by zero in band_of.
    if (!(height_ > 0)) {
        bands_ = 1;
        height_ = 1;
    }
    // each edge once in every band its y range reaches, a shape's edges together in a band
    std::vector<std::uint32_t> at(bands_ + 1, 0);
    // The first pass counts and the second places: counts 2, 0, 3 become starts 0, 2, 2, 5.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < shapes.size(); ++i)
            for (const Ring &ring : shapes[i])
                for (std::size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
                    const Vec2 a = ring[j], b = ring[k];
                    for (std::size_t band = band_of(std::min(a.y, b.y)),
                                     last = band_of(std::max(a.y, b.y));
                         band <= last; ++band) {
                        if (pass == 0)
                            ++at[band + 1];
                        else
                            edges_[at[band]++] = {a, b, static_cast<std::uint32_t>(i)};
                    }
                }
        if (pass == 0) {
            for (std::size_t band = 0; band < bands_; ++band)
                at[band + 1] += at[band];
            // Copied before the second pass, which advances `at` as it fills.
            starts_ = at;
            edges_.resize(at.back());
        }
    }
}

bool EvenOddCover::within(std::size_t i, Vec2 p) const {
    const PlaneBox &b = bounds_[i];
    return !(p.x < b.lo.x || p.x > b.hi.x || p.y < b.lo.y || p.y > b.hi.y);
}

std::size_t EvenOddCover::band_of(double y) const {
    // The top edge of the last band divides out to bands_, hence the clamp.
    return std::min(bands_ - 1, static_cast<std::size_t>((y - lo_) / height_));
}

bool EvenOddCover::covers(Vec2 p) const {
    if (starts_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        for (std::size_t i = 0; i < shapes_.size(); ++i)
            if (within(i, p) && inside_shape_even_odd(shapes_[i], p))
                return true;
        return false;
    }
    // Below every edge; a negative quotient must not reach the unsigned cast in band_of.
    if (p.y < lo_)
        return false;
    // the crossing rule of inside_even_odd, over the edges whose y range holds the point's
    const std::size_t band = band_of(p.y);
    bool in = false;
    for (std::uint32_t e = starts_[band]; e < starts_[band + 1]; ++e) {
        const Edge &edge = edges_[e];
        const Vec2 a = edge.a, b = edge.b;
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
        // The parity is settled and reset per shape, so overlapping shapes do not cancel each
        // other; this relies on a shape's edges lying together in the band.
        if (e + 1 == starts_[band + 1] || edges_[e + 1].shape != edge.shape) {
            if (in && within(edge.shape, p))
                return true;
            in = false;
        }
    }
    return false;
}

} // namespace velbase
