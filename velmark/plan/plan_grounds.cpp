/*
 * Finds the regions that still lack a ground and tests the pointer against their badges.
 * `empty_area_markers` reduces a region to its label point and keeps it when no ground piece or
 * building holds that point. `ground_marker_at` rebuilds the list on each call, so the badges it
 * can hit follow the same rule.
 */
#include "velmark/plan/plan_grounds.h"

#include "velbase/geometry/plane.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/plan/plan_shapes.h"

namespace velmark::viewport2d {

std::vector<EmptyAreaMarker> empty_area_markers(const velbase::geom::ShapeList &regions,
                                                const std::vector<velbase::geom::GroundSurface> &pieces,
                                                const velbase::MapDoc &doc) {
    std::vector<EmptyAreaMarker> out;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        std::optional<velbase::Vec2> at = label_point(regions[i]);
        if (!at)
            continue;
        bool covered = false;
        for (const auto &piece : pieces)
            for (const velbase::Shape &polygon : piece.polygons)
                covered = covered || velbase::inside_shape_even_odd(polygon, *at);
        // `i` is the position in `regions`, not in `out`; skipped regions leave gaps in the
        // numbering.
        if (!covered && !building_at(doc, *at))
            out.push_back({i, at->x, at->y});
    }
    return out;
}

std::optional<velbase::Vec2> ground_marker_at(const velbase::MapDoc &doc,
                                              const velbase::geom::ShapeList &regions,
                                              const std::vector<velbase::geom::GroundSurface> &pieces,
                                              const PlanTransform &view, velbase::Vec2 p) {
    // 13 screen points: at scale 2 this is 6.5 m.
    double reach = pick_metres(pick_px::marker, view.scale);
    for (const EmptyAreaMarker &m : empty_area_markers(regions, pieces, doc))
        if (velbase::distance({m.x, m.y}, p) <= reach)
            return velbase::Vec2{m.x, m.y};
    return std::nullopt;
}

} // namespace velmark::viewport2d
