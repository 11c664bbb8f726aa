// The undo history's limit and list moves.
#include <gtest/gtest.h>

#include "velmark/editor/editor.h"

namespace {

using velmark::editor::Editor;

// Counts its own applications in the document's next_id, so each step can be seen.
struct Bump final : velbase::EditCommand {
    void apply(velbase::MapDoc &d) override { ++d.next_id; }
    void revert(velbase::MapDoc &d) override { --d.next_id; }
    std::string label() const override { return "Bump"; }
};

// next_id starts at 1, so three bumps give 4 even though the limit of 2 keeps only the last two
// steps: dropping a step does not revert it. The undo gives 3 and the new push 4 again.
TEST(History, DropsTheOldestPastTheLimitAndForgetsRedoOnPush) {
    Editor e;
    EXPECT_EQ(e.history.ground_split, velbase::GroundSplitPolicy::KeepBoth);
    e.history.limit = 2;
    for (int i = 0; i < 3; ++i)
        velbase::apply_and_push(e.history, std::make_unique<Bump>(), e.doc);
    EXPECT_EQ(e.doc.next_id, 4u);
    EXPECT_EQ(e.history.undo_steps.size(), 2u);
    velbase::undo_edit(e.history, e.doc);
    EXPECT_EQ(e.history.redo_steps.size(), 1u);
    velbase::apply_and_push(e.history, std::make_unique<Bump>(), e.doc);
    EXPECT_TRUE(e.history.redo_steps.empty());
    // The push emptied the redo list, so this redo must do nothing.
    velbase::redo_edit(e.history, e.doc);
    EXPECT_EQ(e.doc.next_id, 4u);
    e.history.ground_split = velbase::GroundSplitPolicy::Ask;
    // A reset drops the steps and restores the default limit, but keeps the ground split policy,
    // which is a choice and not history.
    velbase::reset_history(e.history);
    EXPECT_EQ(e.history.limit, velbase::history_limit);
    EXPECT_EQ(e.history.ground_split, velbase::GroundSplitPolicy::Ask);
    velbase::undo_edit(e.history, e.doc);
    EXPECT_EQ(e.doc.next_id, 4u);
}

} // namespace
