// The low-polygon models of the map's trees, bushes, flowers, grass, rocks and logs, built in
// one pass into one bucket per surface kind.
#pragma once

#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// One bucket per surface kind that received triangles, in kind order: no material, height 0,
// fit Absolute. Each item stands on `ground` at its own position, called once per item; an
// item with a coordinate, size, angle or ground height that is not finite adds nothing.
std::vector<MeshBucket> scenery_meshes(const std::vector<Scenery> &items, const HeightFn &ground);

// An n-sided cone about the vertical through `axis`, from a base ring of `radius` at height
// `base` to its apex at `apex`, without a base cap. Its faces look outward, and up when the
// apex is above the base, down when it hangs below.
void push_cone(MeshPart &part, Vec2f axis, float radius, float base, float apex, unsigned segments);

} // namespace velbase::geom
