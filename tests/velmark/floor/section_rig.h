// What the item sections' tests add to the floor panel's rig: whole inspector passes without
// input over a house entered with a given selection.
#pragma once

#include <gtest/gtest.h>

#include "tests/velmark/floor/floor_rig.h"
#include "tests/velmark/panel_passes.h"

namespace velmark_test {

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
