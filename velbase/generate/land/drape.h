// Fitting generated buckets to the graded land: cutting their triangles along the 2 m grid
// lines and diagonals, so that each bit lies on one facet of the surface grids, and lifting
// them onto those grids with the lying faces turned to the slope.
#pragma once

#include "velbase/generate/land/grade.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// Cuts every triangle along x = k s, z = k s and x - z = k s; the bucket's other fields stay.
void split_at_grid(MeshBucket &bucket, double step);
// The pieces of the triangles from `first` to `last` alone, each with vertices of its own, in
// the order `split_at_grid` gives them: runs of a part cut apart join into its whole cut.
MeshPart split_triangles_at_grid(const MeshPart &in, std::size_t first, std::size_t last,
                                 double step);
// Adds the grid height under every vertex; normals of lying faces follow the slope.
void drape_on_ground(MeshBucket &bucket, const ChunkGrids &grids);
// The same for the vertices from `first` to `last`: each vertex on its own.
void drape_vertices(MeshPart &m, std::size_t first, std::size_t last, const ChunkGrids &grids);

} // namespace velbase::geom
