// Shapes cut at tile lines, one half-plane at a time.
#include "velbase/geometry/tiles.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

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

void split(Shape shape, double tile, ShapeList &out) {
    const PlaneBox b = box_of_shape(shape);
    const std::int64_t sx = tile_span(b.lo.x, b.hi.x, tile), sy = tile_span(b.lo.y, b.hi.y, tile);
    if (sx <= 1 && sy <= 1) {
        out.push_back(std::move(shape));
        return;
    }
    const bool across_x = sx >= sy;
    const double lo = across_x ? b.lo.x : b.lo.y;
    const double at = tile * static_cast<double>(tile_of(lo, tile) + (across_x ? sx : sy) / 2);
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

// Whether a shape reaches across a few tiles: the short pieces of a street grid's roads keep
// apart in the plain cut's own windows already.
bool spans_tiles(const ShapeList &shapes, double tile) {
    constexpr double kAcross = 2.5;
    for (const Shape &s : shapes) {
        const PlaneBox b = box_of_shape(s);
        if (b.hi.x - b.lo.x > kAcross * tile || b.hi.y - b.lo.y > kAcross * tile)
            return true;
    }
    return false;
}

using TileKey = std::pair<std::int64_t, std::int64_t>;

// Every shape's pieces by the tile they lie in; false when one cannot be cut.
bool sort_into_tiles(const ShapeList &shapes, double tile,
                     std::map<TileKey, std::pair<ShapeList, ShapeList>> &by_tile, bool second) {
    for (const Shape &s : shapes) {
        std::optional<ShapeList> parts = split_into_tiles(s, tile, kMostCutTiles);
        if (!parts)
            return false;
        for (Shape &p : *parts) {
            const PlaneBox b = box_of_shape(p);
            const TileKey k{tile_of(0.5 * (b.lo.x + b.hi.x), tile),
                            tile_of(0.5 * (b.lo.y + b.hi.y), tile)};
            auto &pair = by_tile[k];
            (second ? pair.second : pair.first).push_back(std::move(p));
        }
    }
    return true;
}

} // namespace

ShapeList subtract_by_tiles(const ShapeList &a, const ShapeList &b, double tile, std::size_t from) {
    if (a.empty() || b.empty() || point_count(a) + point_count(b) < from || !spans_tiles(a, tile))
        return subtract_shapes(a, b);
    // a piece lies within one tile, so it meets only the cut's pieces of that tile
    std::map<TileKey, std::pair<ShapeList, ShapeList>> by_tile;
    if (!sort_into_tiles(a, tile, by_tile, false) || !sort_into_tiles(b, tile, by_tile, true))
        return subtract_shapes(a, b);
    ShapeList left;
    for (auto &entry : by_tile) {
        if (entry.second.first.empty())
            continue;
        ShapeList part = subtract_shapes(std::move(entry.second.first), entry.second.second);
        std::move(part.begin(), part.end(), std::back_inserter(left));
    }
    return union_shapes(std::move(left));
}

} // namespace velbase::geom
