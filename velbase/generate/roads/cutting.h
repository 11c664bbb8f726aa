// Structure around sunk roads: open cuts with retaining walls and portals, tunnel tubes with
// lamps and mouth faces. The road surface itself comes from the road strokes.
#pragma once

#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// The open cuts' outlines, united, and the structure buckets in the order cut walls, portal
// frames, tube, lamps, mouths (parts without triangles give no bucket).
struct CutsAndTunnels {
    ShapeList cut_outlines;
    std::vector<MeshBucket> buckets;
};

// What `tunnel_tube` appends to.
struct TubeParts {
    MeshPart &tube;
    MeshPart &lamps;
    MeshPart &mouths;
};

// A tube along `path`: side walls at -a and +a, a ceiling, lamps every 10 m of distance and
// mouth faces at the ends asked for. Distances start at `s0` for the path's first point.
void tunnel_tube(TubeParts parts, const std::vector<Vec2> &path, double s0, double a,
                 const DistanceHeightFn &floor, const CeilingHeightFn &ceiling, bool mouth_start,
                 bool mouth_end);

CutsAndTunnels build_cuttings_and_tunnels(const MapDoc &doc);

} // namespace velbase::geom
