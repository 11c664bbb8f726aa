// The file dialog's window driven frame by frame through a GUI context with no display.
#include <gtest/gtest.h>

#include <imgui.h>

#include "tests/velmark/env_fixture.h"
#include "velmark/shell/file_dialog.h"

namespace {

using namespace velmark::files;
using velmark::app::InputRecord;
namespace key = velmark::app::key;

struct DialogWindowTest : velmark_test::ScratchTest {
    void SetUp() override {
        ScratchTest::SetUp();
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        unsigned char *pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        write("a.json", "{}");
    }
    void TearDown() override {
        ImGui::DestroyContext();
        ScratchTest::TearDown();
    }
    FileDialogResult frame(FileDialog &d, InputRecord input = {}) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        FileDialogResult r = show_file_dialog(d, input);
        ImGui::EndFrame();
        return r;
    }
    static InputRecord pressed(int k) {
        InputRecord in;
        in.keys.push_back({k, 0, false, false});
        return in;
    }
};

TEST_F(DialogWindowTest, StaysOpenUntilEscapeWhichCancelsEvenWhileAskingToReplace) {
    FileDialog d = open_file_dialog(FileDialogKind::SaveMapAs, dir, "a");
    EXPECT_TRUE(std::holds_alternative<dialog_result::StillOpen>(frame(d)));
    EXPECT_FALSE(d.focus_name); // the name field took the focus once
    ASSERT_FALSE(confirm_name(d));
    ASSERT_TRUE(d.replace_path);
    EXPECT_TRUE(std::holds_alternative<dialog_result::StillOpen>(frame(d)));
    EXPECT_TRUE(std::holds_alternative<dialog_result::Cancelled>(frame(d, pressed(key::Escape))));
}

} // namespace
