// The roads as the plan reads them in one frame: made once per frame from the document and
// shared by the hit tests and the road painting, so neither rebuilds them per call.
#pragma once

#include <cstddef>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/geometry/plane.h"

namespace velmark::viewport2d {

struct PlanRoad {
    const velbase::Polyline *road = nullptr; // points into the document of the frame
    std::size_t index = 0;                   // position in the document's road list
    // Per segment: 0 on the ground, the bridge height, minus the tunnel depth.
    std::vector<double> segment_levels;
    std::vector<velbase::ProfileRun> runs;
    // The box of the points and the farthest any segment reaches from its centre line (half
    // its width and its thickest edge item), so a pick far away skips the road at once.
    velbase::Vec2 box_min{0, 0}, box_max{0, 0};
    double reach = 0;
};

// Valid while the document is not changed.
struct PlanRoads {
    std::vector<PlanRoad> roads; // in document order
};

PlanRoads plan_roads(const velbase::MapDoc &doc);

// Half the strip widths plus the thickest edge item: how far a cross-section reaches.
double profile_reach(const velbase::Profile &profile);

} // namespace velmark::viewport2d
