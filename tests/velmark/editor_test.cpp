// The undo history's limit and list moves.
#include <gtest/gtest.h>

#include "velmark/editor.h"

namespace {

using velmark::editor::Editor;

// Counts its own applications in the document's next_id, so each step can be seen.
struct Bump final : velbase::EditCommand {
    void apply(velbase::MapDoc &d) override { ++d.next_id; }
    void revert(velbase::MapDoc &d) override { --d.next_id; }
    std::string label() const override { return "Bump"; }
};

TEST(History, DropsTheOldestPastTheLimitAndForgetsRedoOnPush) {
    Editor e;
    e.history.limit = 2;
    for (int i = 0; i < 3; ++i)
        velmark::editor::apply_and_push(e, std::make_unique<Bump>());
    EXPECT_EQ(e.doc.next_id, 4u);
    EXPECT_EQ(e.history.undo.size(), 2u);
    EXPECT_TRUE(velmark::editor::undo_edit(e));
    EXPECT_EQ(e.history.redo.size(), 1u);
    velmark::editor::apply_and_push(e, std::make_unique<Bump>());
    EXPECT_TRUE(e.history.redo.empty());
    EXPECT_FALSE(velmark::editor::redo_edit(e));
    velmark::editor::clear_history(e.history);
    EXPECT_EQ(e.history.limit, velmark::editor::history_limit);
    EXPECT_FALSE(velmark::editor::undo_edit(e));
}

} // namespace
