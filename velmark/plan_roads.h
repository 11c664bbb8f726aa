// The roads as the plan reads them in one frame: made once per frame from the document and
// shared by the hit tests and the road painting, so neither rebuilds them per call.
#pragma once

#include <cstddef>
#include <vector>

#include "velbase/doc.h"
#include "velbase/query.h"

namespace velmark::viewport2d {

struct PlanRoad {
    const velbase::Polyline *road = nullptr; // points into the document of the frame
    std::size_t index = 0;                   // position in the document's road list
    // Per segment: 0 on the ground, the bridge height, minus the tunnel depth.
    std::vector<double> segment_levels;
    std::vector<velbase::ProfileRun> runs;
};

// Valid while the document is not changed.
struct PlanRoads {
    std::vector<PlanRoad> roads; // in document order
};

PlanRoads plan_roads(const velbase::MapDoc &doc);

} // namespace velmark::viewport2d
