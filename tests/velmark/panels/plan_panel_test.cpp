// The plan panel's toolkit layer: the ground-split overlay at the plan's top-right corner.
#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/velmark/headless_gui.h"
#include "velmark/panels/plan_view.h"
#include "velmark/tools/ground_ui.h"

namespace {

using velbase::GroundSplitPolicy;

struct SplitOverlayFrames : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1000, 700)};
    velmark::editor::Editor editor;

    // One frame of a plan window over (100, 50)-(900, 650) with the overlay, the pointer at
    // `mouse` and the button as given.
    void frame(ImVec2 mouse, bool down, bool modal = false) {
        velmark_test::new_frame(mouse, down);
        ImGui::SetNextWindowPos(ImVec2(100, 50));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("plan_view", nullptr, ImGuiWindowFlags_NoDecoration);
        velmark::ground_ui::ground_split_popup({100, 50, 900, 650}, editor, modal);
        ImGui::End();
        ImGui::Render();
    }
    void click(ImVec2 at, bool modal = false) {
        frame(at, false, modal);
        frame(at, true, modal);
        frame(at, false, modal);
    }
};

// The row ends 8 points in from the corner at (900, 50), inside the frame's padding: the ask
// button is the rightmost, keep both 56 points to its left.
TEST_F(SplitOverlayFrames, AClickOnAButtonChoosesItsPolicy) {
    const ImVec2 ask{900 - 8 - 4 - 13, 50 + 8 + 4 + 12}, keep_both{ask.x - 56, ask.y};
    frame({-100, -100}, false); // lays the overlay out
    click(ask, true);
    EXPECT_EQ(editor.history.ground_split, GroundSplitPolicy::KeepBoth) << "a modal window waits";
    click(ask);
    EXPECT_EQ(editor.history.ground_split, GroundSplitPolicy::Ask);
    click(keep_both);
    EXPECT_EQ(editor.history.ground_split, GroundSplitPolicy::KeepBoth);
    EXPECT_TRUE(editor.history.undo_steps.empty()); // no grounds to fit: no step
}

} // namespace
