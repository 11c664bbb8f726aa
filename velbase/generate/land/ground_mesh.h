// The land of the scene: a level plane around the terrain and, over every chunk with a height
// grid, the grid's triangles sorted into flat and steep ones, open cuts left out of both.
#pragma once

#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/land/grade.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// A plan rectangle, lowest corner first.
struct PlanBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PlanBox &) const = default;
};

struct GroundSurfaceParts {
    MeshPart plane;
    MeshPart flat;
    MeshPart steep;
};

// The box around every road, building, ground, water, scenery item and raised terrain chunk;
// none for an empty map. Non-finite points are passed over.
std::optional<PlanBox> map_content_box(const MapDoc &doc);

// The plane is the 2 km square around the origin, grown to cover `content`, the chunks and the
// cuts with a margin. The chunks are meshed on up to `threads` threads.
GroundSurfaceParts ground_surface_mesh(const ChunkGrids &grids, const ShapeList &cut_outlines,
                                       const std::optional<PlanBox> &content = std::nullopt,
                                       unsigned threads = 1);

// The keys of the map, in its own order.
std::vector<ChunkKey> chunk_keys(const ChunkGrids &grids);
// One square shape of side `size` per key.
ShapeList chunk_squares(const std::vector<ChunkKey> &keys, double size);

} // namespace velbase::geom
