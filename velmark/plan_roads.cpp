/*
 * Lists the document's roads in order, each with its profile runs and one level per segment, taken
 * from the profile in force there. The entries point into the document, so they must be rebuilt
 * after its roads change.
 */
#include "velmark/plan_roads.h"

namespace velmark::viewport2d {

PlanRoads plan_roads(const velbase::MapDoc &doc) {
    PlanRoads out;
    out.roads.reserve(doc.polylines.size());
    for (std::size_t i = 0; i < doc.polylines.size(); ++i) {
        const velbase::Polyline &road = doc.polylines[i];
        PlanRoad r;
        r.road = &road;
        r.index = i;
        std::size_t n = velbase::segment_count(road);
        r.segment_levels.reserve(n);
        for (std::size_t s = 0; s < n; ++s)
            r.segment_levels.push_back(velbase::level_offset(velbase::effective_profile(road, s).level));
        r.runs = velbase::segment_profile_runs(road);
        out.roads.push_back(std::move(r));
    }
    return out;
}

} // namespace velmark::viewport2d
