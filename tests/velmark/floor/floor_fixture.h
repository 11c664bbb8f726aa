// A building of four storeys, entered, for the floor panel's tests: 10 x 8 m, floor 1 with an
// own shape 10 x 4 m, so the ground floor has 40 m² open to the sky; two walls on the ground
// floor. One frame of a section runs on the frame's copies, as the panel does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "velbase/history/history.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/floor/floor_panel.h"

namespace velmark_test {

inline constexpr std::uint64_t house_id = 5;

inline velbase::Building four_storey_house() {
    velbase::Building b;
    b.id = house_id;
    b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    b.stories = 4;
    b.storey_height = 3;
    b.roof.material = 3;
    b.floors.resize(4);
    for (velbase::FloorPlan &f : b.floors)
        f.custom = true;
    b.floors[1].footprint = std::vector<velbase::Shape>{{{{0, 0}, {10, 0}, {10, 4}, {0, 4}}}};
    b.floors[0].walls = {{{1, 1}, {1, 6}, {}}, {{2, 1}, {6, 1}, {}}};
    return b;
}

struct FloorRig {
    velmark::editor::Editor editor;
    velmark::viewport2d::PlanState plan;

    FloorRig() {
        editor.doc.buildings = {four_storey_house()};
        editor.doc.next_id = 9;
        velmark::viewport2d::InteriorState entered;
        entered.building = house_id;
        plan.interior = entered;
    }
    velbase::Building &house() { return editor.doc.buildings[0]; }
    velmark::viewport2d::InteriorState &interior() { return *plan.interior; }

    // One frame: `rows` on the frame's copies, then the commit when nothing is busy.
    void frame(const std::function<void(velmark::floor_panel::PanelInputs &)> &rows) {
        const velbase::Building building = house();
        const velmark::viewport2d::InteriorState copy = interior();
        velmark::floor_panel::PanelInputs in{building, copy, plan, editor};
        rows(in);
        velmark::floor_panel::commit_when_idle(in);
    }
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const auto &step : editor.history.undo_steps)
            out.push_back(step->label());
        return out;
    }
};

} // namespace velmark_test
