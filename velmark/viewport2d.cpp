// Plan view state changes that other parts of the editor ask for.
#include "velmark/viewport2d.h"

namespace velmark::viewport2d {

void reset_for_new_document(PlanState &plan) {
    plan.selected_vertex.reset();
    plan.selected_crossing.reset();
    plan.drawing_points.clear();
    plan.pending_road_props = false; // closed without a command
    plan.dragging = false;
    plan.selected_roads.clear();
    plan.frame_request = true;
}

} // namespace velmark::viewport2d
