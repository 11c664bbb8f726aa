// Shapes cut at tile lines, one half-plane at a time.
#include "velbase/geometry/tiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velbase/geometry/threads.h"

namespace velbase::geom {

namespace {

constexpr double kReach = 1e9; // what the polygon operations accept
// Less than any piece of a road covers, more than the rounding of outline less holes.
constexpr double kNoArea = 1e-8;

// The part of the ring on the low (or high) side of the line at `at` across axis x (or y),
// walked in the ring's order. A crossing point is worked out from the edge's end with the lower
// coordinate, so that both sides of one cut get the very same point.
Ring clip_half(const Ring &ring, bool across_x, double at, bool low) {
    auto coord = [&](Vec2 p) { return across_x ? p.x : p.y; };
    auto keep = [&](Vec2 p) { return low ? coord(p) <= at : coord(p) >= at; };
    auto crossing = [&](Vec2 a, Vec2 b) {
        if (coord(b) < coord(a))
            std::swap(a, b);
        const double t = (at - coord(a)) / (coord(b) - coord(a));
        return across_x ? Vec2{at, a.y + (b.y - a.y) * t} : Vec2{a.x + (b.x - a.x) * t, at};
    };
    Ring out;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = ring[i], b = ring[(i + 1) % n];
        const bool ka = keep(a), kb = keep(b);
        if (ka)
            out.push_back(a);
        if (ka != kb && coord(a) != at && coord(b) != at)
            out.push_back(crossing(a, b));
    }
    return out;
}

PlaneBox box_of_shape(const Shape &shape) {
    PlaneBox b;
    for (const Ring &r : shape)
        b.add(r);
    return b;
}

// Tiles a span from lo to hi overlaps, a hi on a tile line counted with the tile below it.
std::int64_t tile_span(double lo, double hi, double tile) {
    return static_cast<std::int64_t>(std::ceil(hi / tile)) - tile_of(lo, tile);
}

// The first tile line strictly between lo and hi, if any.
std::optional<double> line_inside(double lo, double hi, double tile) {
    std::int64_t k = tile_of(lo, tile);
    for (int step = 0; step < 4 && !(tile * static_cast<double>(k) > lo); ++step)
        ++k;
    const double at = tile * static_cast<double>(k);
    if (lo < at && at < hi)
        return at;
    return std::nullopt;
}

void split(Shape shape, double tile, ShapeList &out) {
    const PlaneBox b = box_of_shape(shape);
    const std::int64_t sx = tile_span(b.lo.x, b.hi.x, tile), sy = tile_span(b.lo.y, b.hi.y, tile);
    if (sx <= 1 && sy <= 1) {
        out.push_back(std::move(shape));
        return;
    }
    bool across_x = sx >= sy;
    const double lo = across_x ? b.lo.x : b.lo.y, hi = across_x ? b.hi.x : b.hi.y;
    double at = tile * static_cast<double>(tile_of(lo, tile) + (across_x ? sx : sy) / 2);
    if (!(lo < at && at < hi)) {
        // the rounded division put the line on the box's edge, where a cut leaves the shape
        // as it was: cut at a tile line strictly inside the box instead, if there is one
        std::optional<double> inside = line_inside(lo, hi, tile);
        if (!inside) {
            across_x = !across_x;
            inside =
                across_x ? line_inside(b.lo.x, b.hi.x, tile) : line_inside(b.lo.y, b.hi.y, tile);
        }
        if (!inside) {
            out.push_back(std::move(shape));
            return;
        }
        at = *inside;
    }
    for (bool low : {true, false}) {
        Shape half;
        for (std::size_t r = 0; r < shape.size(); ++r) {
            Ring part = clip_half(shape[r], across_x, at, low);
            if (part.size() < 3) {
                if (r == 0)
                    break; // holes lie inside the outline: nothing of the shape is on this side
                continue;
            }
            half.push_back(std::move(part));
        }
        // the inside of a ring road's hole comes out as outline and hole both round the same
        // tiles: none of it is covered, so it is left out
        if (!half.empty() && std::abs(shape_area(half)) > kNoArea)
            split(std::move(half), tile, out);
    }
}

} // namespace

std::int64_t tile_of(double v, double tile) {
    return static_cast<std::int64_t>(std::floor(v / tile));
}

std::optional<ShapeList> split_into_tiles(const Shape &shape, double tile, std::size_t most_tiles) {
    if (shape.empty() || !(tile > 0))
        return std::nullopt;
    for (const Ring &r : shape)
        for (Vec2 p : r)
            if (!(std::abs(p.x) <= kReach) || !(std::abs(p.y) <= kReach))
                return std::nullopt;
    const PlaneBox b = box_of_shape(shape);
    const auto most = static_cast<std::int64_t>(most_tiles);
    if (tile_span(b.lo.x, b.hi.x, tile) > most || tile_span(b.lo.y, b.hi.y, tile) > most)
        return std::nullopt;
    ShapeList out;
    split(shape, tile, out);
    return out;
}

namespace {

// Above this many tiles along a side a shape is kept whole: far beyond any map.
constexpr std::size_t kMostCutTiles = 1 << 14;

std::size_t point_count(const ShapeList &shapes) {
    std::size_t n = 0;
    for (const Shape &s : shapes)
        for (const Ring &r : s)
            n += r.size();
    return n;
}

using TileKey = std::pair<std::int64_t, std::int64_t>;

std::size_t shape_bytes(const ShapeList &shapes) {
    std::size_t n = 0;
    for (const Shape &s : shapes)
        for (const Ring &r : s)
            n += r.size() * sizeof(Vec2) + sizeof(Ring);
    return n;
}

} // namespace

// Entries by the hash of their inputs, each marked with the sweep it was last used in.
struct TileMemo::Kept {
    struct Split {
        double tile;
        Shape shape;
        std::optional<ShapeList> result; // the pieces
        std::uint64_t used;
    };
    // one piece of a split, named by its entry: while a tile entry lives, so do the splits it
    // names (both were used in the run that filed or last met it), so equal names mean equal
    // pieces without a copy of them
    using PieceRef = std::pair<const Split *, std::uint32_t>;
    struct Tile {
        std::vector<PieceRef> a, b;
        ShapeList result;
        std::uint64_t used;
    };
    std::unordered_multimap<std::uint64_t, Split> splits;
    std::unordered_multimap<std::uint64_t, Tile> tiles;
    std::uint64_t sweep = 0;

    template <class Map, class Same>
    static auto *find(Map &map, std::uint64_t h, const Same &same) {
        auto [first, last] = map.equal_range(h);
        for (auto it = first; it != last; ++it)
            if (same(it->second))
                return &it->second;
        return static_cast<typename Map::mapped_type *>(nullptr);
    }
};

struct TileMemoAccess {
    static TileMemo::Kept *kept(TileMemo &memo) { return memo.kept_.get(); }
};

TileMemo::TileMemo() : kept_(std::make_unique<Kept>()) {}
TileMemo::~TileMemo() = default;
TileMemo::TileMemo(TileMemo &&) noexcept = default;
TileMemo &TileMemo::operator=(TileMemo &&) noexcept = default;

void TileMemo::sweep() {
    Kept &k = *kept_;
    std::erase_if(k.splits, [&](const auto &e) { return e.second.used != k.sweep; });
    std::erase_if(k.tiles, [&](const auto &e) { return e.second.used != k.sweep; });
    ++k.sweep;
}

std::size_t TileMemo::bytes() const {
    std::size_t n = 0;
    for (const auto &[h, e] : kept_->splits)
        n += shape_bytes({e.shape}) + (e.result ? shape_bytes(*e.result) : 0);
    for (const auto &[h, e] : kept_->tiles)
        n += (e.a.size() + e.b.size()) * sizeof(Kept::PieceRef) + shape_bytes(e.result);
    return n;
}

namespace {

// The shape's pieces of one tile each, cleaned; none when it cannot be cut.
std::optional<ShapeList> tile_pieces(const Shape &s, double tile) {
    std::optional<ShapeList> parts = split_into_tiles(s, tile, kMostCutTiles);
    if (!parts)
        return parts;
    // a piece's outline and hole may run along a tile line together, which the polygon
    // operations take wrongly beside other rings there: each piece is cleaned alone first,
    // wound as the shape was, so that windings of both signs still cancel where they meet
    if (parts->size() > 1) {
        ShapeList clean;
        for (const Shape &p : *parts) {
            double winding = 0;
            for (const Ring &r : p)
                winding += signed_area(r);
            for (Shape &c : union_in_one_pass({p})) {
                if (winding < 0)
                    for (Ring &r : c)
                        std::reverse(r.begin(), r.end());
                clean.push_back(std::move(c));
            }
        }
        *parts = std::move(clean);
    }
    return parts;
}

// `make(i)` for every i below `count` on threads, each result met before taken from `map`
// instead: `hash(i)` and `same(i, entry)` find it, `entry(i, result)` files a new one. What is
// filed and marked used is what one pass in order would file, whatever the thread count.
// The entries that answer each input are handed out through `filed` when given.
template <class Result, class Map, class Hash, class Same, class Make, class Entry>
std::vector<Result> through_memo(Map *map, std::uint64_t sweep, std::size_t count, unsigned threads,
                                 const Hash &hash, const Same &same, const Make &make,
                                 const Entry &entry,
                                 std::vector<const typename Map::mapped_type *> *filed = nullptr) {
    using Kept = TileMemo::Kept;
    std::vector<Result> out(count);
    if (!map) {
        parallel_for(threads, count, [&](std::size_t i) { out[i] = make(i); });
        return out;
    }
    using Filed = typename Map::mapped_type;
    std::vector<std::uint64_t> hashes(count);
    std::vector<Filed *> found(count, nullptr);
    std::vector<std::optional<Filed>> made(count);
    parallel_for(threads, count, [&](std::size_t i) {
        hashes[i] = hash(i);
        found[i] = Kept::find(*map, hashes[i], [&](const Filed &e) { return same(i, e); });
        if (found[i]) {
            out[i] = found[i]->result;
            return;
        }
        out[i] = make(i);
        made[i] = entry(i, out[i]);
    });
    if (filed)
        filed->resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Filed *e = found[i];
        if (!e) // an equal input before this one was filed just now
            e = Kept::find(*map, hashes[i], [&](const Filed &f) { return same(i, f); });
        if (!e)
            e = &map->emplace(hashes[i], std::move(*made[i]))->second;
        e->used = sweep;
        if (filed)
            (*filed)[i] = e;
    }
    return out;
}

// The pieces of A and B in one tile, with the memo's names for them when there is one.
struct TileInputs {
    ShapeList a, b;
    std::vector<TileMemo::Kept::PieceRef> named_a, named_b;
};

// Every shape's pieces by the tile they lie in, in shape order; false when one cannot be cut.
bool sort_into_tiles(const ShapeList &shapes, double tile, std::map<TileKey, TileInputs> &by_tile,
                     bool second, TileMemo *memo, unsigned threads) {
    TileMemo::Kept *k = memo ? TileMemoAccess::kept(*memo) : nullptr;
    std::vector<const TileMemo::Kept::Split *> filed;
    std::vector<std::optional<ShapeList>> pieces = through_memo<std::optional<ShapeList>>(
        k ? &k->splits : nullptr, k ? k->sweep : 0, shapes.size(), threads,
        [&](std::size_t i) {
            std::uint64_t h = hash_bits(tile);
            hash_shape(h, shapes[i]);
            return h;
        },
        [&](std::size_t i, const TileMemo::Kept::Split &e) {
            return e.tile == tile && e.shape == shapes[i];
        },
        [&](std::size_t i) { return tile_pieces(shapes[i], tile); },
        [&](std::size_t i, const std::optional<ShapeList> &result) {
            return TileMemo::Kept::Split{tile, shapes[i], result, 0};
        },
        k ? &filed : nullptr);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::optional<ShapeList> &parts = pieces[i];
        if (!parts)
            return false;
        for (std::size_t j = 0; j < parts->size(); ++j) {
            Shape &p = (*parts)[j];
            const PlaneBox b = box_of_shape(p);
            const TileKey key{tile_of(0.5 * (b.lo.x + b.hi.x), tile),
                              tile_of(0.5 * (b.lo.y + b.hi.y), tile)};
            TileInputs &in = by_tile[key];
            (second ? in.b : in.a).push_back(std::move(p));
            if (k)
                (second ? in.named_b : in.named_a).push_back({filed[i], std::uint32_t(j)});
        }
    }
    return true;
}

// The pieces of A in one tile less those of B there.
ShapeList tile_difference(const ShapeList &a, const ShapeList &b) {
    // a piece alone is cleaned too: its edges along the tile lines must be the neighbours'
    if (!b.empty())
        return subtract_shapes(a, b);
    return a.size() == 1 ? union_in_one_pass(a) : union_shapes(a);
}

// A minus B tile by tile, the pieces left in tile order; none when a shape cannot be cut.
std::optional<ShapeList> subtract_tile_pieces(const ShapeList &a, const ShapeList &b, double tile,
                                              TileMemo *memo, unsigned threads) {
    // a piece lies within one tile, so it meets only the cut's pieces of that tile
    std::map<TileKey, TileInputs> by_tile;
    if (!sort_into_tiles(a, tile, by_tile, false, memo, threads) ||
        !sort_into_tiles(b, tile, by_tile, true, memo, threads))
        return std::nullopt;
    std::vector<const TileInputs *> tiles;
    for (const auto &entry : by_tile)
        if (!entry.second.a.empty())
            tiles.push_back(&entry.second);
    TileMemo::Kept *k = memo ? TileMemoAccess::kept(*memo) : nullptr;
    std::vector<ShapeList> parts = through_memo<ShapeList>(
        k ? &k->tiles : nullptr, k ? k->sweep : 0, tiles.size(), threads,
        [&](std::size_t i) {
            std::uint64_t h = 0;
            for (const auto *named : {&tiles[i]->named_a, &tiles[i]->named_b}) {
                for (const TileMemo::Kept::PieceRef &r : *named) {
                    hash_mix(h, reinterpret_cast<std::uintptr_t>(r.first));
                    hash_mix(h, r.second);
                }
                hash_mix(h, named->size());
            }
            return h;
        },
        [&](std::size_t i, const TileMemo::Kept::Tile &e) {
            return e.a == tiles[i]->named_a && e.b == tiles[i]->named_b;
        },
        [&](std::size_t i) { return tile_difference(tiles[i]->a, tiles[i]->b); },
        [&](std::size_t i, const ShapeList &result) {
            return TileMemo::Kept::Tile{tiles[i]->named_a, tiles[i]->named_b, result, 0};
        });
    ShapeList left;
    for (ShapeList &part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(left));
    return left;
}

bool worth_tiles(const ShapeList &a, const ShapeList &b, std::size_t from) {
    return !a.empty() && point_count(a) + point_count(b) >= from;
}

} // namespace

namespace {

struct PointHash {
    std::size_t operator()(Vec2 p) const {
        std::uint64_t h = hash_bits(p.x);
        hash_mix(h, hash_bits(p.y));
        return static_cast<std::size_t>(h);
    }
};

std::uint64_t edge_code(std::uint32_t from, std::uint32_t to) {
    return (static_cast<std::uint64_t>(from) << 32) | to;
}

// The outlines of the pieces with every edge that another piece walks back left out: the
// rings' edges by point numbers, and the points.
struct Outline {
    std::vector<Vec2> points;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
};

Outline outline_of(const ShapeList &pieces) {
    Outline o;
    std::unordered_map<Vec2, std::uint32_t, PointHash> number;
    auto id = [&](Vec2 p) {
        auto [at, fresh] = number.try_emplace(p, static_cast<std::uint32_t>(o.points.size()));
        if (fresh)
            o.points.push_back(p);
        return at->second;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> all;
    for (const Shape &shape : pieces) {
        for (std::size_t r = 0; r < shape.size(); ++r) {
            const Ring &ring = shape[r];
            if (ring.size() < 3)
                continue;
            // what a piece covers lies left of every edge: outline counterclockwise, holes not
            const bool reverse = (signed_area(ring) > 0) != (r == 0);
            const std::size_t n = ring.size();
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t a = id(ring[i]), b = id(ring[(i + 1) % n]);
                if (reverse)
                    std::swap(a, b);
                if (a != b)
                    all.emplace_back(a, b);
            }
        }
    }
    // an edge and one walking it back cancel, pair by pair
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> open;
    std::vector<char> alive(all.size(), 1);
    for (std::uint32_t e = 0; e < all.size(); ++e) {
        auto back = open.find(edge_code(all[e].second, all[e].first));
        if (back != open.end() && !back->second.empty()) {
            alive[back->second.back()] = 0;
            back->second.pop_back();
            alive[e] = 0;
            continue;
        }
        open[edge_code(all[e].first, all[e].second)].push_back(e);
    }
    for (std::size_t e = 0; e < all.size(); ++e)
        if (alive[e])
            o.edges.push_back(all[e]);
    return o;
}

// The clockwise turn from direction u to direction w, in (0, 2 pi].
double clockwise_turn(Vec2 u, Vec2 w) {
    const double ccw = std::atan2(u.x * w.y - u.y * w.x, u.x * w.x + u.y * w.y);
    const double cw = -ccw;
    return cw <= 0 ? cw + 2 * std::numbers::pi : cw;
}

// The edges chained into closed rings that visit no point twice. Every point has as many edges
// in as out, so each walk comes back to where it started; at a point of more, the walk takes
// the edge that keeps the covered side tightest, and loops left at a point seen twice are
// split off.
std::vector<Ring> chain_rings(const Outline &o) {
    const std::size_t np = o.points.size();
    std::vector<std::uint32_t> first(np + 1, 0);
    for (const auto &e : o.edges)
        ++first[e.first + 1];
    for (std::size_t i = 0; i < np; ++i)
        first[i + 1] += first[i];
    std::vector<std::uint32_t> out(o.edges.size());
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t e = 0; e < o.edges.size(); ++e)
        out[fill[o.edges[e].first]++] = e;
    std::vector<char> used(o.edges.size(), 0);
    std::vector<std::uint32_t> left(np, 0); // unused edges out of each point
    for (std::size_t i = 0; i < np; ++i)
        left[i] = first[i + 1] - first[i];

    auto next_edge = [&](std::uint32_t from, std::uint32_t at) {
        std::uint32_t best = UINT32_MAX;
        double best_turn = 0;
        const Vec2 v = o.points[at], back{o.points[from].x - v.x, o.points[from].y - v.y};
        for (std::uint32_t k = first[at]; k < first[at + 1]; ++k) {
            const std::uint32_t e = out[k];
            if (used[e])
                continue;
            if (left[at] == 1)
                return e;
            const Vec2 w = o.points[o.edges[e].second];
            const double turn = clockwise_turn(back, {w.x - v.x, w.y - v.y});
            if (best == UINT32_MAX || turn < best_turn) {
                best = e;
                best_turn = turn;
            }
        }
        return best;
    };

    std::vector<Ring> rings;
    std::vector<std::int64_t> seen_at(np, -1);
    std::vector<std::uint32_t> walk;
    auto emit = [&](std::size_t from) {
        if (walk.size() - from >= 3) {
            Ring ring;
            ring.reserve(walk.size() - from);
            for (std::size_t i = from; i < walk.size(); ++i)
                ring.push_back(o.points[walk[i]]);
            rings.push_back(std::move(ring));
        }
        for (std::size_t i = from; i < walk.size(); ++i)
            seen_at[walk[i]] = -1;
        walk.resize(from);
    };
    for (std::uint32_t start = 0; start < o.edges.size(); ++start) {
        if (used[start])
            continue;
        std::uint32_t e = start;
        while (e != UINT32_MAX) {
            used[e] = 1;
            const auto [a, b] = o.edges[e];
            --left[a];
            if (seen_at[a] >= 0) {
                // a loop closed at a: split it off
                emit(static_cast<std::size_t>(seen_at[a]));
            }
            seen_at[a] = static_cast<std::int64_t>(walk.size());
            walk.push_back(a);
            if (b == o.edges[start].first)
                break;
            e = next_edge(a, b);
        }
        emit(0);
    }
    return rings;
}

} // namespace

ShapeList join_tile_pieces(const ShapeList &pieces) {
    const std::vector<Ring> rings = chain_rings(outline_of(pieces));
    struct Outer {
        std::size_t ring;
        PlaneBox box;
        double area;
    };
    std::vector<Outer> outers;
    std::vector<std::size_t> holes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const double area = signed_area(rings[r]);
        if (area > kNoArea) {
            PlaneBox box;
            box.add(rings[r]);
            outers.push_back({r, box, area});
        } else if (area < -kNoArea) {
            holes.push_back(r);
        }
    }
    ShapeList out(outers.size());
    for (std::size_t i = 0; i < outers.size(); ++i)
        out[i].push_back(rings[outers[i].ring]);
    const auto within = [](const PlaneBox &inner, const PlaneBox &outer) {
        return inner.lo.x >= outer.lo.x && inner.lo.y >= outer.lo.y && inner.hi.x <= outer.hi.x &&
               inner.hi.y <= outer.hi.y;
    };
    for (std::size_t h : holes) {
        const Ring &hole = rings[h];
        PlaneBox box;
        box.add(hole);
        // the middle of the hole's longest edge lies inside the outline around it, off its line
        std::size_t longest = 0;
        double length = -1;
        for (std::size_t i = 0; i < hole.size(); ++i) {
            const double l = distance(hole[i], hole[(i + 1) % hole.size()]);
            if (l > length) {
                length = l;
                longest = i;
            }
        }
        const Vec2 a = hole[longest], b = hole[(longest + 1) % hole.size()];
        const Vec2 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
        std::size_t parent = outers.size(), candidates = 0, only = outers.size();
        for (std::size_t i = 0; i < outers.size(); ++i)
            if (within(box, outers[i].box)) {
                ++candidates;
                only = i;
            }
        if (candidates == 1) {
            parent = only;
        } else {
            for (std::size_t i = 0; i < outers.size(); ++i)
                if (within(box, outers[i].box) &&
                    (parent == outers.size() || outers[i].area < outers[parent].area) &&
                    inside_even_odd(rings[outers[i].ring], mid))
                    parent = i;
        }
        if (parent < outers.size())
            out[parent].push_back(hole);
    }
    return out;
}

ShapeList unite_by_tiles(const ShapeList &shapes, double tile, std::size_t from, TileMemo *memo,
                         unsigned threads) {
    if (worth_tiles(shapes, {}, from))
        if (std::optional<ShapeList> pieces = subtract_tile_pieces(shapes, {}, tile, memo, threads))
            return join_tile_pieces(*pieces);
    return union_shapes(shapes);
}

ShapeList subtract_in_tiles(const ShapeList &a, const ShapeList &b, double tile, std::size_t from,
                            TileMemo *memo, unsigned threads) {
    if (worth_tiles(a, b, from))
        if (std::optional<ShapeList> left = subtract_tile_pieces(a, b, tile, memo, threads))
            return std::move(*left);
    return b.empty() ? union_shapes(a) : subtract_shapes(a, b);
}

} // namespace velbase::geom
