// What the floor panel's section tests share: an entered house of three storeys, and one frame
// of a section run the way the panel runs it (the frame's copies, the section, then the commit
// of the live edit once no field is busy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/history/history.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/tools/indoor_commands.h"

namespace velmark_test {

using velbase::Building;
using velmark::floor_panel::PanelInputs;
using velmark::viewport2d::InteriorState;

inline constexpr std::uint64_t house_id = 5;

// 10 x 8 m from the origin, three storeys of 3 m, each with its own plan.
inline Building three_storey_house() {
    Building b;
    b.id = house_id;
    b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    b.stories = 3;
    b.storey_height = 3;
    b.ground_height = 3;
    b.floors.resize(3);
    for (velbase::FloorPlan &f : b.floors)
        f.custom = true;
    return b;
}

struct FloorRig {
    velmark::editor::Editor editor;
    velmark::viewport2d::PlanState plan;

    explicit FloorRig(const Building &b) {
        editor.doc.buildings = {b};
        editor.doc.next_id = b.id + 1;
        plan.interior.emplace();
        plan.interior->building = b.id;
    }
    Building &house() { return editor.doc.buildings.at(0); }
    InteriorState &interior() { return *plan.interior; }

    // Gives whether a field was busy.
    bool frame(const std::function<void(PanelInputs &)> &section) {
        const Building copy = house();
        const InteriorState view = *plan.interior;
        PanelInputs in{copy, view, plan, editor};
        section(in);
        if (!in.busy)
            velmark::indoor_ui::commit_building_change(plan, editor);
        return in.busy;
    }
    // Oldest first.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const auto &step : editor.history.undo_steps)
            out.push_back(step->label());
        return out;
    }
};

} // namespace velmark_test
