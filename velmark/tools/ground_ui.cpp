#include "velmark/tools/ground_ui.h"

#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"

namespace velmark::ground_ui {

void lay_ground(viewport2d::PlanState &plan, editor::Editor &editor, velbase::Vec2 p) {
    auto made = velbase::add_ground_command(editor.doc, p, plan.ground_kind);
    if (!made)
        return;
    velbase::apply_and_push(editor.history, std::move(made->second), editor.doc);
    plan.roads.clear();
    plan.vertex.reset();
    plan.segment.reset();
    plan.cross_section_pick.reset();
    plan.ground = made->first;
}

} // namespace velmark::ground_ui
