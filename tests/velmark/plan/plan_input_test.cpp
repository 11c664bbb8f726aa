// The plan's input readers over scripted input records: keys pressed this frame (repeats
// included), Ctrl and the other modifiers held, and clicks counted on release.
#include "velmark/plan/plan_input.h"

#include <gtest/gtest.h>

using namespace velmark;
using namespace velmark::viewport2d;

namespace {

// Builds a frame in which each of the keys is a fresh press, neither a repeat nor consumed. Held
// keys are a separate list, so a modifier given there is down without being pressed in this frame.
app::InputRecord pressing(std::vector<int> keys, std::vector<int> held = {}) {
    app::InputRecord in;
    for (int k : keys)
        in.keys.push_back({k, 0, false, false});
    in.keys_held = std::move(held);
    return in;
}

} // namespace

TEST(PlanInput, KeyReaders) {
    using app::key::Backspace;
    using app::key::Enter;
    using app::key::Escape;
    EXPECT_EQ(read_draft_keys(pressing({Enter, Backspace})), (DraftKeys{true, false, true}));
    EXPECT_EQ(read_draft_keys(pressing({app::key::KeypadEnter})), (DraftKeys{true, false, false}));

    struct Case {
        const char *name;
        app::InputRecord in;
        SelectionKeys want;
    };
    // The flags are independent: Backspace and Escape in one frame set both the erase and the
    // escape flag. Either Delete or Backspace erases, and the right Ctrl key is enough for Ctrl+A.
    const Case cases[] = {
        {"Delete erases", pressing({app::key::Delete}), {false, true, false}},
        {"else Backspace", pressing({Backspace, Escape}), {true, true, false}},
        {"A alone selects nothing", pressing({app::key::A}), {false, false, false}},
        {"Ctrl+A", pressing({app::key::A}, {app::key::RightControl}), {false, false, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_selection_keys(c.in), c.want) << c.name;

    // Without Ctrl the letters must leave each flag unset, or plain typing would copy and paste.
    EXPECT_EQ(read_clipboard_keys(pressing({app::key::C, app::key::V, app::key::D})),
              ClipboardKeys{});
    EXPECT_EQ(read_clipboard_keys(pressing({app::key::C, app::key::D}, {app::key::LeftControl})),
              (ClipboardKeys{true, false, true}));
    EXPECT_EQ(read_interior_keys(pressing({app::key::Delete, Enter})),
              (InteriorKeys{false, true, false, true}));

    EXPECT_EQ(read_segment_step_keys(pressing({app::key::LeftBracket})), -1);
    EXPECT_EQ(read_segment_step_keys(pressing({app::key::RightBracket})), 1);
    // Opposite steps in one frame cancel out.
    EXPECT_EQ(read_segment_step_keys(pressing({app::key::LeftBracket, app::key::RightBracket})), 0);
    EXPECT_EQ(read_segment_step_keys(pressing({})), 0);
}

TEST(PlanInput, RepeatsCountAsPressesAndConsumedOnesDoNot) {
    app::InputRecord in;
    // The last two fields mark a repeat and a consumed key: the repeated Escape still counts, the
    // consumed Enter is ignored.
    in.keys = {{app::key::Escape, 0, true, false}, {app::key::Enter, 0, false, true}};
    EXPECT_EQ(read_draft_keys(in), (DraftKeys{false, true, false}));
}

TEST(PlanInput, StrokeInputsAndModifiers) {
    app::InputRecord in =
        pressing({app::key::Backspace}, {app::key::RightShift, app::key::LeftAlt});
    in.buttons_pressed[0] = in.buttons_down[0] = true;
    EXPECT_EQ(read_scenery_stroke_input(in), (SceneryStrokeInput{true, true, false, true, true}));
    // The frame time is capped at 0.05, so a slow frame of 0.2 cannot apply a large jump of
    // terrain change at once; 0.016 is under the cap and passes unchanged.
    EXPECT_EQ(read_terrain_stroke_input(in, 0.2),
              (TerrainStrokeInput{0.05, true, true, true, false}));
    EXPECT_EQ(read_terrain_stroke_input(in, 0.016).dt, 0.016);
    // Right Shift and left Alt are the keys held, so a modifier is found by either side's key.
    EXPECT_TRUE(shift_held(in) && alt_held(in));
    EXPECT_FALSE(ctrl_held(in) || space_held(in));
    EXPECT_FALSE(pointer_released(in));
    EXPECT_TRUE(pointer_button_state(in, primary_button));
    EXPECT_FALSE(pointer_button_state(in, middle_button));
    EXPECT_FALSE(pointer_button_state(in, 7));
}

TEST(PlanInput, ClicksByCount) {
    app::InputRecord in;
    in.clicks = {{secondary_button, 5, 5, 1}, {primary_button, 5, 5, 2}};
    // The last field is the click count. A count of 2 answers as a click and as a double click, so
    // a caller handling both sees both in one frame; a count of 3 is a triple click and no longer
    // a double.
    EXPECT_TRUE(pointer_clicked(in, primary_button));
    EXPECT_TRUE(pointer_double_clicked(in, primary_button));
    EXPECT_FALSE(pointer_triple_clicked(in, primary_button));
    EXPECT_TRUE(pointer_clicked(in, secondary_button));
    EXPECT_FALSE(pointer_double_clicked(in, secondary_button));
    EXPECT_FALSE(pointer_clicked(in, middle_button));
    in.clicks = {{primary_button, 5, 5, 3}};
    EXPECT_TRUE(pointer_triple_clicked(in, primary_button));
    EXPECT_FALSE(pointer_double_clicked(in, primary_button));
}
