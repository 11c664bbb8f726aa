// The item sections' tests start from a house of their own: three storeys, nothing inside yet,
// entered in the floor panel's test rig.
#pragma once

#include <gtest/gtest.h>

#include "tests/velmark/floor/floor_fixture.h"
#include "tests/velmark/panel_passes.h"

namespace velmark_test {

using velbase::Building;
using velmark::floor_panel::PanelInputs;
using velmark::viewport2d::InteriorState;

// 10 x 8 m from the origin, three storeys of 3 m, each with its own empty plan.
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

inline FloorRig entered(const Building &b) {
    FloorRig rig;
    rig.house() = b;
    return rig;
}

// Three inspector passes without input over the house, entered as `in` says: the sections draw
// what is selected and must change nothing, in the document, its history or the interior.
inline void expect_quiet_passes(const Building &b, InteriorState in) {
    HeadlessGui gui{ImVec2(1280, 800)};
    velmark::app::App app;
    app.editor.doc.buildings = {b};
    app.editor.doc.next_id = 9;
    in.building = b.id;
    app.plan.interior = in;
    const velbase::MapDoc doc = app.editor.doc;
    for (int frame = 0; frame < 3; ++frame)
        inspector_pass(app);
    EXPECT_EQ(app.editor.doc, doc);
    EXPECT_TRUE(app.editor.history.undo_steps.empty());
    ASSERT_TRUE(app.plan.interior);
    EXPECT_EQ(*app.plan.interior, in);
}

} // namespace velmark_test
