// What the menus show and allow.
#include <gtest/gtest.h>

#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/shell/ui_menus.h"

namespace {

using namespace velmark;

// One editor passes through three stages: nothing done, one road added, that road undone.
// edit_menu_state returns a snapshot, so it is asked again after each stage.
TEST(EditMenu, LabelsAndEnabledStatesFollowTheHistorySelectionAndClipboard) {
    editor::Editor ed;
    viewport2d::PlanState plan;
    ui::EditMenuState s = ui::edit_menu_state(ed, plan);
    EXPECT_EQ(s.undo, "Undo");
    EXPECT_EQ(s.redo, "Redo");
    EXPECT_FALSE(s.can_undo || s.can_redo || s.can_copy || s.can_paste);

    velbase::Polyline road;
    road.points = {{0, 0}, {10, 0}};
    road.profile = velbase::street_profile(velbase::Dir::Forward);
    auto command = velbase::add_polyline_command(ed.doc, std::move(road));
    // The result is tested at two levels, the wrapper and the command inside it, because the push
    // below moves out of *command. ASSERT ends the test before an empty one is dereferenced.
    ASSERT_TRUE(command && *command);
    velbase::apply_and_push(ed.history, std::move(*command), ed.doc);
    s = ui::edit_menu_state(ed, plan);
    EXPECT_EQ(s.undo, "Undo Add polyline");
    EXPECT_TRUE(s.can_undo);
    EXPECT_FALSE(s.can_redo);

    velbase::undo_edit(ed.history, ed.doc);
    // The undo has emptied the document again, so the selected id 1 matches no road, and the
    // clipboard holds nothing. Copy and paste are still offered: they go by a selection and a
    // clipboard being present.
    plan.roads.insert(1);
    plan.clipboard = velbase::Clipboard{};
    s = ui::edit_menu_state(ed, plan);
    EXPECT_EQ(s.undo, "Undo");
    EXPECT_EQ(s.redo, "Redo Add polyline");
    EXPECT_FALSE(s.can_undo);
    EXPECT_TRUE(s.can_redo && s.can_copy && s.can_paste);
}

TEST(FileMenu, OffWhileAModalWindowWaitsAndRecentEntriesShowStems) {
    EXPECT_TRUE(ui::file_menu_enabled(false));
    EXPECT_FALSE(ui::file_menu_enabled(true));
    // Only the last extension goes, so plan.old.json gives plan.old. A leading dot belongs to the
    // name, a path ending in a slash has no stem and is shown whole, and the byte FF, invalid in
    // UTF-8, becomes U+FFFD.
    struct Case {
        const char *path, *want;
    } cases[] = {
        {"/maps/plan.old.json", "plan.old"}, {"/maps/town.json", "town"},
        {"/maps/.hidden", ".hidden"},        {"/maps/noext", "noext"},
        {"/maps/folder/", "/maps/folder/"},  {"/maps/bad\xff.json", "bad\xEF\xBF\xBD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::recent_entry_text(c.path), c.want) << c.path;
}

TEST(ViewMenu, WalkEntryFollowsTheWalkWindow) {
    fps::Fps f;
    EXPECT_EQ(ui::walk_item_text(f), "Walk around…");
    f.window = true;
    EXPECT_EQ(ui::walk_item_text(f), "Close walk-around");
}

} // namespace
