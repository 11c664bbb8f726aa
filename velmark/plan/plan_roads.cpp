/*
 * Turns the document's road list into one entry per road, in the same order, ready for picking and
 * painting. The runs are made first, because both the segment levels and the reach are read from
 * them. Entries point at the document's own roads, so a change to its road list leaves them stale.
 */
#include "velmark/plan/plan_roads.h"

#include <algorithm>

namespace velmark::viewport2d {

double profile_reach(const velbase::Profile &profile) {
    double edge = 0;
    for (const velbase::EdgeItem &e : profile.edges)
        edge = std::max(edge, e.thickness);
    return velbase::profile_width(profile) * 0.5 + edge;
}

PlanRoads plan_roads(const velbase::MapDoc &doc) {
    PlanRoads out;
    out.roads.reserve(doc.polylines.size());
    for (std::size_t i = 0; i < doc.polylines.size(); ++i) {
        const velbase::Polyline &road = doc.polylines[i];
        PlanRoad r;
        r.road = &road;
        r.index = i;
        // The runs cover every segment once and their segments share one cross-section, so
        // each run's profile gives its segments' levels and reach.
        r.runs = velbase::segment_profile_runs(road);
        r.segment_levels.resize(velbase::segment_count(road));
        for (const velbase::ProfileRun &run : r.runs) {
            const double level = velbase::level_offset(run.profile->level);
            // A run of n points has n - 1 segments. The index wraps, so on a road of 4 segments a
            // run of 3 points starting at segment 3 fills 3, then 0.
            for (std::size_t k = 0, s = run.first_segment; k + 1 < run.points.size();
                 ++k, s = (s + 1) % r.segment_levels.size())
                r.segment_levels[s] = level;
            r.reach = std::max(r.reach, profile_reach(*run.profile));
        }
        if (!road.points.empty()) {
            r.box_min = r.box_max = road.points.front();
            for (const velbase::Vec2 &p : road.points) {
                r.box_min = {std::min(r.box_min.x, p.x), std::min(r.box_min.y, p.y)};
                r.box_max = {std::max(r.box_max.x, p.x), std::max(r.box_max.y, p.y)};
            }
        }
        out.roads.push_back(std::move(r));
    }
    return out;
}

} // namespace velmark::viewport2d
