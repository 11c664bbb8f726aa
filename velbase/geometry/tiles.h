// Shapes cut along the lines of a square tiling into pieces of at most one tile each: large
// outlines (a ring road, a long diagonal) then take part in box tests by the few pieces near a
// place, not by a box over the whole map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "velbase/geometry/mod.h"

namespace velbase::geom {

// The pieces of the shape inside each tile of side `tile` that it reaches, holes kept with
// their outline. Every piece winds as the shape does everywhere off the tile lines; along them
// pieces may carry edges of no width. None when a point is out of reach of the polygon
// operations or the shape spans more than `most_tiles` tiles along a side.
std::optional<ShapeList> split_into_tiles(const Shape &shape, double tile, std::size_t most_tiles);

// What the tile-by-tile operations made, kept for the next run over mostly the same shapes: a
// shape met again is not cut into its pieces again, and a tile whose pieces are all the same is
// not united or cut again. Inputs are compared whole, so what comes back is exactly what the
// operation makes. One operation at a time: each spreads its own work over its threads.
class TileMemo {
  public:
    TileMemo();
    ~TileMemo();
    TileMemo(TileMemo &&) noexcept;
    TileMemo &operator=(TileMemo &&) noexcept;

    // Forgets what no run since the last sweep used.
    void sweep();
    std::size_t bytes() const;

    struct Kept;

  private:
    friend struct TileMemoAccess; // the tile operations
    std::unique_ptr<Kept> kept_;
};

// A minus B (the union of A when B is empty), as subtract_shapes gives it, taken tile by tile
// once A and B hold `from` points or more, and left
// in its pieces of one tile each: a connected network then costs about n log n, not one sweep
// over all of it. What lies across a tile line comes back as two shapes that meet along it,
// their stretches of the line walked both ways. The tiles are spread over `threads`; the result
// is the same on any number.
ShapeList subtract_in_tiles(const ShapeList &a, const ShapeList &b, double tile, std::size_t from,
                            TileMemo *memo = nullptr, unsigned threads = 1);

// Pieces that meet along stretches walked both ways (as `subtract_in_tiles` leaves them)
// joined back into shapes: the edges walked both ways left out, the rest chained into rings that
// visit no point twice, and each hole given to the smallest outline around it.
ShapeList join_tile_pieces(const ShapeList &pieces);

// The union of the shapes, as union_shapes gives it, taken tile by tile once they hold `from`
// points or more, and joined back: whole outlines and holes,
// which may keep a point where they cross a tile line. On `threads` as subtract_in_tiles.
ShapeList unite_by_tiles(const ShapeList &shapes, double tile, std::size_t from,
                         TileMemo *memo = nullptr, unsigned threads = 1);

// The tile of a coordinate: floor(v / tile).
std::int64_t tile_of(double v, double tile);

} // namespace velbase::geom
