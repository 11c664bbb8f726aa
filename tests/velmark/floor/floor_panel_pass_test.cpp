// The floor panel through whole inspector passes in a toolkit context without a display.
#include <gtest/gtest.h>

#include "tests/velmark/floor/floor_fixture.h"
#include "tests/velmark/panel_passes.h"

namespace {

using namespace velmark;

TEST(FloorPanelPass, ShownWithoutInputItRecordsNothingOnAnyFloor) {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;
    app.editor.doc.buildings = {velmark_test::four_storey_house()};
    // The house has id 5, so a next id of 9 cannot collide with it.
    app.editor.doc.next_id = 9;
    // These storeys differ in their roof: 0 lies partly open to the sky, 1 is covered by the floor
    // above, 3 has the building's own.
    for (std::uint64_t storey : {0u, 1u, 3u}) {
        SCOPED_TRACE(storey);
        viewport2d::InteriorState in;
        in.building = velmark_test::house_id;
        in.storey = storey;
        in.selected_wall = 0;
        in.copy_shape_span = {1, 1};
        in.message = "That area is too small";
        app.plan.interior = in;
        const velbase::MapDoc doc = app.editor.doc;
        // Three passes, so that a change made only from the second one on is caught too.
        for (int frame = 0; frame < 3; ++frame)
            velmark_test::inspector_pass(app);
        EXPECT_EQ(app.editor.doc, doc);
        EXPECT_TRUE(app.editor.history.undo_steps.empty());
        ASSERT_TRUE(app.plan.interior);
        EXPECT_EQ(*app.plan.interior, in);
    }
}

TEST(FloorPanelPass, ABuildingGoneLeavesIt) {
    velmark_test::HeadlessGui gui{ImVec2(1280, 800)};
    app::App app;
    viewport2d::InteriorState in;
    // The map holds no buildings, so this id finds none and the pass has to clear the interior
    // state.
    in.building = velmark_test::house_id;
    app.plan.interior = in;
    velmark_test::inspector_pass(app);
    EXPECT_FALSE(app.plan.interior);
}

} // namespace
