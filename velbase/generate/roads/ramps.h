// Ramp surfaces: the at-grade roads that pass under a ramp with room to spare, the bands they
// take out of the ramp body and the tubes driven through it along them.
#pragma once

#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// One ramp with roads under it: the ramp's slope and the union of those roads' bands (each the
// whole at-grade piece, 0.1 wider than its strips).
struct RampUnderpass {
    SlopedPath slope;
    ShapeList shapes;
    bool operator==(const RampUnderpass &) const = default;
};

// The underpasses in the order the ramps were found, and the tubes' concrete and lamp buckets.
struct RampSurfaces {
    std::vector<RampUnderpass> underpasses;
    std::vector<MeshBucket> buckets;
};

// The ramps are worked through on up to `threads` threads; the result is the same on any number.
RampSurfaces ramp_surfaces(const MapDoc &doc, const std::vector<FootprintItem> &groups,
                           unsigned threads = 1);

} // namespace velbase::geom
