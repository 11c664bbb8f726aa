// The file dialog's window driven frame by frame through a GUI context with no display.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "tests/velmark/env_fixture.h"
#include "velmark/shell/file_dialog.h"
#include "velmark/shell/ui.h"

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

// Shortcuts read the keyboard as the last GUI pass left it: Enter in the name field hands it back
// in the frame that chose, not one frame later, so a Ctrl+O pressed next is not taken for typing.
TEST_F(DialogWindowTest, EnterInTheNameFieldHandsTheKeyboardBackInTheFrameThatChooses) {
    FileDialog d = open_file_dialog(FileDialogKind::SaveMapAs, dir, "b");
    frame(d);
    frame(d); // the focus asked for in the first frame takes hold
    ASSERT_TRUE(velmark::ui::typing_after_gui_pass());
    ImGuiIO &io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = key::Enter;
    io.KeysDown[key::Enter] = true;
    FileDialogResult r = frame(d, pressed(key::Enter));
    io.KeysDown[key::Enter] = false;
    ASSERT_TRUE(std::holds_alternative<dialog_result::Chosen>(r));
    EXPECT_FALSE(velmark::ui::typing_after_gui_pass());
    ImGui::NewFrame(); // the dialog is gone: nothing holds the keyboard
    EXPECT_FALSE(velmark::ui::typing_after_gui_pass());
    ImGui::EndFrame();
}

// Where the listing's first entry lies, from the window the last frame drew.
ImVec2 first_entry() {
    for (ImGuiWindow *w : GImGui->Windows)
        if (std::string_view(w->Name).find("listing") != std::string_view::npos)
            return ImVec2(w->Pos.x + 20, w->Pos.y + ImGui::GetTextLineHeight() / 2);
    ADD_FAILURE() << "no listing";
    return {};
}

// Two clicks on an entry, so many seconds apart, come in while the editor draws at a given
// frame rate: the window layer reads them in a batch as each frame begins.
TEST_F(DialogWindowTest, ADoubleClickOpensAtTheToolkitsTimeWhateverTheFrameRate) {
    struct Case {
        double apart;
        double fps;
        bool opens;
    } cases[] = {
        {0.15, 60, true}, {0.25, 60, true}, {0.70, 60, false},
        {0.15, 9, true},  {0.25, 9, true},  {0.70, 9, false},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.apart) + " s apart at " + std::to_string(c.fps);
        FileDialog d = open_file_dialog(FileDialogKind::OpenMap, dir, "");
        frame(d);
        const ImVec2 at = first_entry();
        // Each click is held 50 ms.
        const double events[] = {0.1, 0.15, 0.1 + c.apart, 0.15 + c.apart};
        velmark::app::InputGatherer g;
        g.cursor(at.x, at.y);
        std::size_t next = 0;
        bool opened = false;
        for (int k = 1; !opened && k / c.fps < 0.15 + c.apart + 0.5; ++k) {
            double poll = k / c.fps;
            g.begin_frame();
            g.events_since((k - 1) / c.fps);
            for (; next < 4 && events[next] <= poll; ++next)
                g.button(0, next % 2 == 0, poll);
            InputRecord in = g.end_frame(false);
            velmark::ui::pointer_to_toolkit(in);
            ImGui::GetIO().DeltaTime = float(1 / c.fps);
            ImGui::NewFrame();
            FileDialogResult r = show_file_dialog(d, in);
            ImGui::EndFrame();
            if (auto *chosen = std::get_if<dialog_result::Chosen>(&r)) {
                EXPECT_EQ(chosen->path, dir / "a.json") << name;
                opened = true;
            }
        }
        EXPECT_EQ(opened, c.opens) << name;
        EXPECT_EQ(d.name, "a.json") << name; // a single click selects
    }
}

} // namespace
