// Our own stroker: one outline per stretch of the line on the grid, stretches joined without
// Clipper where they meet only along their cuts.
#include "velbase/geometry/stroker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "velbase/geometry/overlay.h"

namespace velbase::geom::grid {

namespace {

using Cuts = std::vector<std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>>;

bool straight_on(const ClipperLib::IntPoint &prev, const ClipperLib::IntPoint &at,
                 const ClipperLib::IntPoint &next) {
    Wide along = Wide(at.X - prev.X) * (next.X - at.X) + Wide(at.Y - prev.Y) * (next.Y - at.Y);
    return cross(prev, at, next) == 0 && along > 0;
}

// Drops a cut point where the outline runs straight on through it, as Clipper drops such points.
ClipperLib::Path drop_straight_joints(ClipperLib::Path ring, const Cuts &cuts) {
    ClipperLib::Path kept;
    kept.reserve(ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const ClipperLib::IntPoint &at = ring[k];
        bool joint = std::any_of(cuts.begin(), cuts.end(),
                                 [&](const auto &c) { return at == c.first || at == c.second; });
        if (!joint || !straight_on(ring[(k + ring.size() - 1) % ring.size()], at,
                                   ring[(k + 1) % ring.size()])) {
            kept.push_back(at);
        }
    }
    return kept;
}

// Joins b into a where they meet along the cut from l to r, without Clipper: when every other
// point of a lies strictly behind the cut's line and every other point of b strictly ahead,
// their union is the two outlines spliced at the cut. False, with nothing changed, otherwise.
bool splice(std::vector<GridShape> &a, std::vector<GridShape> &b, const ClipperLib::IntPoint &l,
            const ClipperLib::IntPoint &r) {
    auto apart = [&](const std::vector<GridShape> &side, bool ahead) {
        auto ring_apart = [&](const ClipperLib::Path &ring) {
            for (const ClipperLib::IntPoint &p : ring) {
                if (p == l || p == r) {
                    continue;
                }
                Wide c = cross(l, r, p);
                if (ahead ? c <= 0 : c >= 0) {
                    return false;
                }
            }
            return true;
        };
        for (const GridShape &s : side) {
            if (!ring_apart(s.outer) || !std::all_of(s.holes.begin(), s.holes.end(), ring_apart)) {
                return false;
            }
        }
        return true;
    };
    // The outer ring holding the edge from `from` to `to`, and where.
    auto find_edge =
        [](std::vector<GridShape> &side, const ClipperLib::IntPoint &from,
           const ClipperLib::IntPoint &to) -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t s = 0; s < side.size(); ++s) {
            const ClipperLib::Path &ring = side[s].outer;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                if (ring[i] == from && ring[(i + 1) % ring.size()] == to) {
                    return std::pair{s, i};
                }
            }
        }
        return std::nullopt;
    };
    if (!apart(a, false) || !apart(b, true)) {
        return false;
    }
    auto at_a = find_edge(a, r, l);
    auto at_b = find_edge(b, l, r);
    if (!at_a || !at_b) {
        return false;
    }
    GridShape &sa = a[at_a->first];
    GridShape &sb = b[at_b->first];
    const ClipperLib::Path &p = sa.outer, &q = sb.outer;
    // a's ring from l round to r, then b's from past r round to before l.
    ClipperLib::Path ring;
    ring.reserve(p.size() + q.size() - 2);
    for (std::size_t k = 1; k <= p.size(); ++k) {
        ring.push_back(p[(at_a->second + k) % p.size()]);
    }
    for (std::size_t k = 2; k < q.size(); ++k) {
        ring.push_back(q[(at_b->second + k) % q.size()]);
    }
    // l is first, r where a's part ends
    std::size_t at_r = p.size() - 1;
    if (straight_on(ring[at_r - 1], ring[at_r], ring[at_r + 1])) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at_r));
    }
    if (straight_on(ring.back(), ring[0], ring[1])) {
        ring.erase(ring.begin());
    }
    sa.outer = std::move(ring);
    sa.box.add(sb.box);
    std::move(sb.holes.begin(), sb.holes.end(), std::back_inserter(sa.holes));
    for (std::size_t s = 0; s < b.size(); ++s) {
        if (s != at_b->first) {
            a.push_back(std::move(b[s]));
        }
    }
    b.clear();
    return true;
}

// Whether the bands a and b meet only along the given cut edges (their boundaries touching
// nowhere else, neither lying inside the other): their union is then their outlines relinked
// at the cuts. Edges are compared through a grid of cells over the boxes' overlap.
bool meet_only_at(const std::vector<GridShape> &a, const std::vector<GridShape> &b,
                  const Cuts &cuts) {
    constexpr std::size_t kMaxShapes = 16;    // beyond, Clipper sorts it out
    constexpr std::size_t kCellsPerEdge = 16; // at most, on average
    if (a.size() > kMaxShapes || b.size() > kMaxShapes) {
        return false;
    }
    auto is_cut_point = [&](const ClipperLib::IntPoint &p) {
        return std::any_of(cuts.begin(), cuts.end(),
                           [&](const auto &c) { return p == c.first || p == c.second; });
    };
    auto is_cut_edge = [&](const ClipperLib::IntPoint &p, const ClipperLib::IntPoint &q) {
        return std::any_of(cuts.begin(), cuts.end(), [&](const auto &c) {
            return (p == c.first && q == c.second) || (p == c.second && q == c.first);
        });
    };
    struct Edge {
        ClipperLib::IntPoint p, q;
        GridBox box;
    };
    GridBox box_a, box_b;
    for (const GridShape &s : a) {
        box_a.add(s.box);
    }
    for (const GridShape &s : b) {
        box_b.add(s.box);
    }
    GridBox overlap{std::max(box_a.x0, box_b.x0), std::max(box_a.y0, box_b.y0),
                    std::min(box_a.x1, box_b.x1), std::min(box_a.y1, box_b.y1)};
    auto edges_of = [&](const std::vector<GridShape> &side) {
        std::vector<Edge> edges;
        auto add_ring = [&](const ClipperLib::Path &ring) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                Edge e{ring[i], ring[(i + 1) % ring.size()], {}};
                e.box.add(e.p);
                e.box.add(e.q);
                if (e.box.meets(overlap) && !is_cut_edge(e.p, e.q)) {
                    edges.push_back(e);
                }
            }
        };
        for (const GridShape &s : side) {
            add_ring(s.outer);
            std::for_each(s.holes.begin(), s.holes.end(), add_ring);
        }
        return edges;
    };
    if (overlap.x0 <= overlap.x1 && overlap.y0 <= overlap.y1) {
        std::vector<Edge> ea = edges_of(a), eb = edges_of(b);
        std::size_t side = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::sqrt(static_cast<double>(ea.size() + eb.size()))), 1,
            1024);
        double cw = (static_cast<double>(overlap.x1 - overlap.x0) + 1) / static_cast<double>(side);
        double ch = (static_cast<double>(overlap.y1 - overlap.y0) + 1) / static_cast<double>(side);
        auto cell = [&](cInt v, cInt v0, cInt v1, double size) {
            double at = static_cast<double>(std::clamp(v, v0, v1) - v0) / size;
            return std::min(side - 1, static_cast<std::size_t>(at));
        };
        auto cells_of = [&](const GridBox &e, auto &&f) {
            std::size_t x0 = cell(e.x0, overlap.x0, overlap.x1, cw);
            std::size_t x1 = cell(e.x1, overlap.x0, overlap.x1, cw);
            std::size_t y0 = cell(e.y0, overlap.y0, overlap.y1, ch);
            std::size_t y1 = cell(e.y1, overlap.y0, overlap.y1, ch);
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t x = x0; x <= x1; ++x) {
                    f(y * side + x);
                }
            }
        };
        std::vector<std::vector<std::uint32_t>> cells(side * side);
        std::size_t entries = 0;
        for (std::size_t i = 0; i < ea.size(); ++i) {
            cells_of(ea[i].box, [&](std::size_t c) {
                cells[c].push_back(static_cast<std::uint32_t>(i));
                ++entries;
            });
            if (entries > kCellsPerEdge * (ea.size() + eb.size())) {
                return false;
            }
        }
        // Two edges may only touch at a shared cut point, running apart from there.
        auto touch = [&](const Edge &e, const Edge &f) {
            if (!e.box.meets(f.box)) {
                return false;
            }
            Wide o1 = cross(e.p, e.q, f.p), o2 = cross(e.p, e.q, f.q);
            Wide o3 = cross(f.p, f.q, e.p), o4 = cross(f.p, f.q, e.q);
            if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0) || (o3 > 0 && o4 > 0) ||
                (o3 < 0 && o4 < 0)) {
                return false;
            }
            for (const ClipperLib::IntPoint &at : {e.p, e.q}) {
                if ((at == f.p || at == f.q) && is_cut_point(at)) {
                    const ClipperLib::IntPoint &eo = at == e.p ? e.q : e.p;
                    const ClipperLib::IntPoint &fo = at == f.p ? f.q : f.p;
                    Wide along =
                        Wide(eo.X - at.X) * (fo.X - at.X) + Wide(eo.Y - at.Y) * (fo.Y - at.Y);
                    return eo == fo || (cross(at, eo, fo) == 0 && along > 0);
                }
            }
            return true;
        };
        bool touched = false;
        for (const Edge &f : eb) {
            cells_of(f.box, [&](std::size_t c) {
                for (std::uint32_t i : cells[c]) {
                    touched = touched || touch(ea[i], f);
                }
            });
            if (touched) {
                return false;
            }
        }
    }
    // Boundaries that do not cross: a shape of one band is in the other's area as soon as one
    // point of its outer is.
    auto in_area = [](const std::vector<GridShape> &side, const ClipperLib::IntPoint &p) {
        bool in = false;
        auto ring_in = [&](const ClipperLib::Path &ring) {
            if (RingLocator(ring).locate(2 * p.X, 2 * p.Y) != 0) {
                in = !in;
            }
        };
        for (const GridShape &s : side) {
            ring_in(s.outer);
            std::for_each(s.holes.begin(), s.holes.end(), ring_in);
        }
        return in;
    };
    auto none_inside = [&](const std::vector<GridShape> &side,
                           const std::vector<GridShape> &other) {
        for (const GridShape &s : side) {
            auto p = std::find_if(s.outer.begin(), s.outer.end(),
                                  [&](const ClipperLib::IntPoint &q) { return !is_cut_point(q); });
            if (p == s.outer.end() || in_area(other, *p)) {
                return false;
            }
        }
        return true;
    };
    return none_inside(a, b) && none_inside(b, a);
}

// The outlines of a and b relinked at the cut edges, which each band holds once, the two
// running opposite ways. Nothing changes when they do not.
bool relink(std::vector<GridShape> &a, std::vector<GridShape> &b, const Cuts &cuts) {
    std::vector<ClipperLib::IntPoint> pts;
    std::vector<std::size_t> next;
    std::vector<bool> from_a;
    auto add_ring = [&](const ClipperLib::Path &ring, bool side_a) {
        std::size_t first = pts.size();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            pts.push_back(ring[i]);
            next.push_back(i + 1 < ring.size() ? pts.size() : first);
            from_a.push_back(side_a);
        }
    };
    for (const auto *side : {&a, &b}) {
        for (const GridShape &s : *side) {
            add_ring(s.outer, side == &a);
            for (const ClipperLib::Path &hole : s.holes) {
                add_ring(hole, side == &a);
            }
        }
    }
    // For each cut, the node starting its edge in a and the one in b.
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (const auto &[l, r] : cuts) {
        std::optional<std::size_t> in_a, in_b;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            bool lr = pts[i] == l && pts[next[i]] == r, rl = pts[i] == r && pts[next[i]] == l;
            if (lr || rl) {
                std::optional<std::size_t> &slot = from_a[i] ? in_a : in_b;
                if (slot) {
                    return false;
                }
                slot = i;
            }
        }
        if (!in_a || !in_b || pts[*in_a] != pts[next[*in_b]]) {
            return false;
        }
        ends.emplace_back(*in_a, *in_b);
    }
    std::vector<bool> dead(pts.size(), false);
    for (auto [i, j] : ends) {
        std::size_t iv = next[i], ju = next[j];
        next[i] = next[ju];
        next[j] = next[iv];
        dead[iv] = dead[ju] = true;
    }
    ClipperLib::Paths rings;
    std::vector<bool> seen(pts.size(), false);
    for (std::size_t start = 0; start < pts.size(); ++start) {
        if (dead[start] || seen[start]) {
            continue;
        }
        ClipperLib::Path ring;
        for (std::size_t k = start; !seen[k]; k = next[k]) {
            if (dead[k]) {
                return false; // two cuts joined by an edge: left to Clipper
            }
            seen[k] = true;
            ring.push_back(pts[k]);
        }
        rings.push_back(drop_straight_joints(std::move(ring), cuts));
    }
    a = sort_rings(std::move(rings));
    b.clear();
    return true;
}

// --- Our own stroker. ---
//
// The band is the union of one quad per segment, one wedge on the outer side of each corner and
// a half disc per round end. Two things keep it whole and fast on long lines:
// - Every corner point is put on the grid once and shared by the quads and wedges meeting
//   there, and a stretch of the line goes to Clipper as one outline: the right side forward,
//   the left side back, passing through the vertex at each inner corner. That outline winds
//   exactly as the sum of its quads and wedges (never below zero), so its union is theirs,
//   with no rounding gap left between them.
// - The line is cut across the middle of a segment about every kChunkSegments segments, where
//   the stretches on either side keep to their own side of the cut; each stretch is united
//   alone, and neighbouring stretches are joined in balanced pairs. Two bands on either side
//   of the cut between them are spliced there without Clipper, as are two that meet only along
//   their cuts (the two halves of a closed line); any other pair (a line that comes back on
//   itself) goes through Clipper, passing by what lies apart.

constexpr double kArcStep = 0.2;
// Sharper than pi/3 between the two segments the mitre is cut; the cut sits where the tip of
// a corner of exactly pi/3 would be, twice the half width from the vertex.
constexpr double kMiterCutFactor = 2.0;
constexpr double kMiterLimitDot = -0.5; // cos(2 pi / 3): the turn at a corner of pi/3
constexpr std::size_t kChunkSegments = 32;

Vec2 add(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 sub(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 scale(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}
Vec2 rotate(Vec2 v, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
Vec2 right_of(Vec2 dir) {
    return {dir.y, -dir.x};
}
Vec2 left_of(Vec2 dir) {
    return {-dir.y, dir.x};
}

class Stroker {
  public:
    Stroker(std::vector<Seg> segs, bool closed, double half_width, Join join, bool round_start,
            bool round_end)
        : segs_(std::move(segs)), closed_(closed), hw_(half_width), join_(join),
          round_start_(round_start), round_end_(round_end) {
        for (const Seg &s : segs_) {
            Vec2 off = scale(left_of(s.dir), hw_);
            ends_.push_back({grid(add(s.a, off)), grid(sub(s.a, off)), grid(add(s.b, off)),
                             grid(sub(s.b, off))});
            starts_.push_back(grid(s.a));
        }
        if (!refused_) {
            plan_chunks();
        }
    }

    // The united band; none when a point of it is refused or Clipper gives up.
    std::optional<std::vector<GridShape>> band() {
        if (refused_) {
            return std::nullopt;
        }
        return join_chunks(0, chunks_.size());
    }

  private:
    struct Quad {
        ClipperLib::IntPoint la, ra, lb, rb; // left and right at the start a and the end b
    };
    struct Cut {
        ClipperLib::IntPoint l, r; // across the middle of the segment
    };
    struct Chunk {
        std::size_t first, last;               // segments, the last possibly past the end
        std::optional<std::size_t> start, end; // cuts
    };

    ClipperLib::IntPoint grid(Vec2 p) {
        if (!representable(p)) {
            refused_ = true;
        }
        return to_grid(p);
    }

    Cut cut_at(std::size_t s) {
        Vec2 mid = scale(add(segs_[s].a, segs_[s].b), 0.5);
        Vec2 off = scale(left_of(segs_[s].dir), hw_);
        return {grid(add(mid, off)), grid(sub(mid, off))};
    }

    // Whether the outlines on either side of a cut stay strictly on their own side of its line,
    // but for the cut's ends. Only then does each stretch's union keep the cut edge exactly as
    // given, and the two stretches meet along it without rounding slivers between them.
    static bool clean(const ClipperLib::Paths &behind, const ClipperLib::Paths &ahead,
                      const Cut &cut) {
        auto side = [&](const ClipperLib::Paths &rings, bool front) {
            for (const ClipperLib::Path &ring : rings) {
                for (const ClipperLib::IntPoint &p : ring) {
                    Wide c = cross(cut.l, cut.r, p);
                    if (!(p == cut.l || p == cut.r) && (front ? c <= 0 : c >= 0)) {
                        return false;
                    }
                }
            }
            return true;
        };
        return side(behind, false) && side(ahead, true);
    }

    // Cuts every kChunkSegments segments or soon after, where the line runs clean across
    // (a sharp corner or a wide band near a cut would reach over it); then any cut that the
    // whole stretches beside it do not respect is dropped again.
    void plan_chunks() {
        constexpr std::size_t kTries = 2 * kChunkSegments; // then the stretch runs on uncut
        std::size_t n = segs_.size();
        std::size_t from = 0, end = n - 1; // segments, past the end on a closed line
        std::optional<std::size_t> from_cut;
        auto try_cut = [&](std::size_t s, std::size_t before_from,
                           std::optional<std::size_t> before_cut, std::size_t after_to) {
            cuts_.push_back(cut_at(s % n));
            std::size_t c = cuts_.size() - 1;
            if (clean(chunk_rings({before_from, s, before_cut, c}),
                      chunk_rings({s, after_to, c, std::nullopt}), cuts_[c])) {
                return true;
            }
            cuts_.pop_back();
            return false;
        };
        if (closed_) {
            if (n < 2 * kChunkSegments) {
                cuts_.push_back(cut_at(0));
                chunks_.push_back({0, n, 0, 0});
                rings_.push_back(chunk_rings(chunks_.back()));
                return;
            }
            // where both ends of the line meet
            std::size_t s = 0;
            while (s + 1 < kChunkSegments &&
                   !try_cut(s, s + n - kChunkSegments, std::nullopt, s + kChunkSegments)) {
                ++s;
            }
            if (cuts_.empty()) {
                cuts_.push_back(cut_at(s));
            }
            from = s;
            end = s + n;
            from_cut = 0;
        }
        for (std::size_t s = from + kChunkSegments; s + kChunkSegments / 2 <= end;) {
            std::size_t window = std::max(from, s - kChunkSegments);
            if (try_cut(s, window, window == from ? from_cut : std::nullopt,
                        std::min(s + kChunkSegments, end))) {
                chunks_.push_back({from, s, from_cut, cuts_.size() - 1});
                from = s;
                from_cut = cuts_.size() - 1;
                s += kChunkSegments;
            } else {
                s += s - from >= kChunkSegments + kTries ? kChunkSegments : 1;
            }
        }
        chunks_.push_back(
            {from, end, from_cut, closed_ ? std::optional<std::size_t>(0) : std::nullopt});
        // Whole stretches may still reach over a cut further along: such cuts go.
        for (const Chunk &c : chunks_) {
            rings_.push_back(chunk_rings(c));
        }
        auto join_next = [&](std::size_t j, std::size_t k) {
            chunks_[j].last = chunks_[k].last + (k < j ? n : 0);
            chunks_[j].end = chunks_[k].end;
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(k));
            rings_.erase(rings_.begin() + static_cast<std::ptrdiff_t>(k));
            j -= k < j ? 1 : 0;
            rings_[j] = chunk_rings(chunks_[j]);
        };
        for (std::size_t j = 0; j + 1 < chunks_.size();) {
            if (clean(rings_[j], rings_[j + 1], cuts_[*chunks_[j].end])) {
                ++j;
            } else {
                join_next(j, j + 1);
                j = j > 0 ? j - 1 : 0;
            }
        }
        // On a closed line, the last stretch runs on into the first.
        while (closed_ && chunks_.size() > 1 &&
               !clean(rings_.back(), rings_.front(), cuts_[*chunks_.front().start])) {
            join_next(chunks_.size() - 1, 0);
        }
    }

    // The points of the join on the outer side of a corner at v, from the normal n0 to n1.
    void join_points(ClipperLib::Path &out, Vec2 v, Vec2 n0, Vec2 n1, Vec2 d0, Vec2 d1, double turn,
                     double along, bool left_turn) {
        switch (join_) {
        case Join::Round: {
            double angle = std::atan2(std::abs(turn), along);
            double sign = left_turn ? 1.0 : -1.0;
            for (double a = kArcStep; a < angle - 1e-9; a += kArcStep) {
                out.push_back(grid(add(v, scale(rotate(n0, sign * a), hw_))));
            }
            break;
        }
        case Join::Miter:
            if (along >= kMiterLimitDot) {
                out.push_back(grid(add(v, scale(add(n0, n1), hw_ / (1 + dot(n0, n1))))));
            } else {
                Vec2 mid = add(n0, n1);
                double len = std::hypot(mid.x, mid.y);
                Vec2 m = len > 1e-12 ? scale(mid, 1 / len) : d0;
                double s = (kMiterCutFactor * hw_ - hw_ * dot(n0, m)) / dot(d0, m);
                out.push_back(grid(add(add(v, scale(n0, hw_)), scale(d0, s))));
                out.push_back(grid(sub(add(v, scale(n1, hw_)), scale(d1, s))));
            }
            break;
        case Join::Bevel:
            break;
        }
    }

    // The corner at the start of segment k: its join on the outer side, the vertex on the
    // inner one. Where rounding has left the two quads apart on the inner side, the triangle
    // between them goes in as a ring of its own.
    void corner(std::size_t k, ClipperLib::Path &right, ClipperLib::Path &left,
                ClipperLib::Paths &rings_out) {
        std::size_t p = (k + segs_.size() - 1) % segs_.size();
        Vec2 d0 = segs_[p].dir, d1 = segs_[k].dir, v = segs_[k].a;
        double turn = cross(d0, d1), along = dot(d0, d1);
        // A reversal is taken as a left turn of pi.
        bool left_turn = turn >= 0;
        ClipperLib::Path &outer = left_turn ? right : left;
        ClipperLib::Path &inner = left_turn ? left : right;
        Vec2 n0 = left_turn ? right_of(d0) : left_of(d0);
        Vec2 n1 = left_turn ? right_of(d1) : left_of(d1);
        join_points(outer, v, n0, n1, d0, d1, turn, along, left_turn);
        const ClipperLib::IntPoint &q0 = left_turn ? ends_[p].lb : ends_[p].rb;
        const ClipperLib::IntPoint &q1 = left_turn ? ends_[k].la : ends_[k].ra;
        const ClipperLib::IntPoint &gv = starts_[k];
        inner.push_back(gv);
        Wide c = cross(gv, q0, q1);
        if (left_turn ? c < 0 : c > 0) {
            rings_out.push_back(left_turn ? ClipperLib::Path{gv, q1, q0}
                                          : ClipperLib::Path{gv, q0, q1});
        }
    }

    // Points of a round end around `at`, strictly between the normal n0 and its opposite,
    // turning counterclockwise.
    void cap_points(ClipperLib::Path &out, Vec2 at, Vec2 n0) {
        for (double a = kArcStep; a < std::numbers::pi - 1e-9; a += kArcStep) {
            out.push_back(grid(add(at, scale(rotate(n0, a), hw_))));
        }
    }

    // One stretch as one outline, with any gap-filling triangles.
    ClipperLib::Paths chunk_rings(const Chunk &c) {
        std::size_t n = segs_.size();
        ClipperLib::Path right, left;
        ClipperLib::Paths rings_out;
        for (std::size_t s = c.first; s <= c.last; ++s) {
            std::size_t k = s % n;
            if (s > c.first) {
                corner(k, right, left, rings_out);
            }
            const Quad &q = ends_[k];
            bool from_cut = s == c.first && c.start, to_cut = s == c.last && c.end;
            right.push_back(from_cut ? cuts_[*c.start].r : q.ra);
            left.push_back(from_cut ? cuts_[*c.start].l : q.la);
            right.push_back(to_cut ? cuts_[*c.end].r : q.rb);
            left.push_back(to_cut ? cuts_[*c.end].l : q.lb);
        }
        ClipperLib::Path ring = std::move(right);
        if (!closed_ && !c.end && round_end_ && c.last + 1 == n) {
            const Seg &s = segs_.back();
            cap_points(ring, s.b, right_of(s.dir));
        }
        ring.insert(ring.end(), left.rbegin(), left.rend());
        if (!closed_ && !c.start && round_start_ && c.first == 0) {
            const Seg &s = segs_.front();
            cap_points(ring, s.a, left_of(s.dir));
        }
        rings_out.push_back(std::move(ring));
        return rings_out;
    }

    // Clipper pays at every vertex for the edges its sweep line crosses, and the outline's
    // spokes to the inner vertices lie across the line: a stretch wider than tall is turned a
    // quarter (exactly, on the grid) so that the sweep runs along it, and turned back.
    static std::optional<std::vector<GridShape>> unite_stretch(ClipperLib::Paths rings) {
        GridBox box;
        for (const ClipperLib::Path &ring : rings) {
            box.add(box_of(ring));
        }
        if (box.x1 - box.x0 <= box.y1 - box.y0) {
            return unite(rings);
        }
        for (ClipperLib::Path &ring : rings) {
            for (ClipperLib::IntPoint &p : ring) {
                p = {-p.Y, p.X};
            }
        }
        auto united = unite(rings);
        if (united) {
            auto back = [](ClipperLib::Path &ring) {
                for (ClipperLib::IntPoint &p : ring) {
                    p = {p.Y, -p.X};
                }
            };
            for (GridShape &s : *united) {
                back(s.outer);
                std::for_each(s.holes.begin(), s.holes.end(), back);
                s.box = box_of(s.outer);
            }
        }
        return united;
    }

    std::optional<std::vector<GridShape>> join_chunks(std::size_t lo, std::size_t hi) {
        if (hi - lo == 1) {
            return unite_stretch(std::move(rings_[lo]));
        }
        std::size_t mid = lo + (hi - lo) / 2;
        auto a = join_chunks(lo, mid);
        auto b = join_chunks(mid, hi);
        if (!a || !b) {
            return std::nullopt;
        }
        const Cut &cut = cuts_[*chunks_[mid].start];
        Cuts meet{{cut.l, cut.r}};
        if (closed_ && lo == 0 && hi == chunks_.size()) {
            const Cut &ends = cuts_[*chunks_.front().start]; // where the line's two ends meet
            meet.emplace_back(ends.l, ends.r);
        } else if (splice(*a, *b, cut.l, cut.r)) {
            return a;
        }
        if (meet_only_at(*a, *b, meet) && relink(*a, *b, meet)) {
            return a;
        }
        return merge(std::move(*a), std::move(*b));
    }

    std::vector<Seg> segs_;
    bool closed_;
    double hw_;
    Join join_;
    bool round_start_, round_end_;
    bool refused_ = false;
    std::vector<Quad> ends_;
    std::vector<ClipperLib::IntPoint> starts_;
    std::vector<Cut> cuts_;
    std::vector<Chunk> chunks_;
    std::vector<ClipperLib::Paths> rings_; // of each stretch
};

} // namespace

std::optional<std::vector<GridShape>> stroke_band(std::vector<Seg> segs, bool closed,
                                                  double half_width, Join join, bool round_start,
                                                  bool round_end) {
    return Stroker(std::move(segs), closed, half_width, join, round_start, round_end).band();
}

} // namespace velbase::geom::grid
