// Plan view state changes that other parts of the editor ask for.
#include "velmark/viewport2d.h"

#include "velbase/geom/water.h"
#include "velmark/pending_edit.h"

namespace velmark::viewport2d {

// Members are cleared one by one, not by assigning a default PlanState, so a new member that
// refers into the document must be cleared here too.
void reset_for_new_document(PlanState &plan) {
    plan.vertex.reset();
    plan.segment.reset();
    plan.ground.reset();
    plan.building.reset();
    plan.water.reset();
    plan.cross_section_pick.reset();
    plan.selected_crossing.reset();
    plan.road_draft.clear();
    plan.pending_road_props = false; // closed without a command
    pending_edit::drop_pending_edits(plan);
    plan.dragging = false;
    plan.roads.clear();
    plan.buildings.clear();
    plan.waters.clear();
    plan.frame_request = true;
}

std::optional<std::uint64_t> building_at(const velbase::MapDoc &doc, velbase::Vec2 p) {
    // Scans from the back, so the later building wins an overlap: if indices 0 and 2 both hold the
    // point, index 2's id is returned.
    for (auto b = doc.buildings.rbegin(); b != doc.buildings.rend(); ++b)
        if (velbase::inside_even_odd(b->points, p))
            return b->id;
    return std::nullopt;
}

std::optional<std::uint64_t> water_at(const velbase::MapDoc &doc, velbase::Vec2 p) {
    // Same back-to-front order as building_at; no hit gives nullopt.
    for (auto w = doc.waters.rbegin(); w != doc.waters.rend(); ++w)
        if (velbase::geom::water_contains(*w, p))
            return w->id;
    return std::nullopt;
}

} // namespace velmark::viewport2d
