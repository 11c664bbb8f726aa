// Readers of the input record for the plan tools.
#include "velmark/plan/plan_input.h"

#include <algorithm>

namespace velmark::viewport2d {

namespace {

using app::key_held;
using app::key_pressed;

// Tests both keys separately, so letting go of one still reads as held while the other is down.
bool held_either(const app::InputRecord &input, int a, int b) {
    return key_held(input, a) || key_held(input, b);
}

bool button_in_range(int button) {
    return button >= 0 && button < 3;
}

// The highest click count of the button's completed clicks this frame (0 without one).
int click_count(const app::InputRecord &input, int button) {
    // If clicks with counts 1 and 2 complete in the same frame, the result is 2, so the frame
    // reads as a double click and not as two single ones.
    int n = 0;
    for (const app::Click &c : input.clicks)
        if (c.button == button)
            n = std::max(n, c.count);
    return n;
}

bool erase_pressed(const app::InputRecord &input) {
    return key_pressed(input, app::key::Delete) || key_pressed(input, app::key::Backspace);
}

} // namespace

bool shift_held(const app::InputRecord &input) {
    return held_either(input, app::key::LeftShift, app::key::RightShift);
}

bool alt_held(const app::InputRecord &input) {
    return held_either(input, app::key::LeftAlt, app::key::RightAlt);
}

bool ctrl_held(const app::InputRecord &input) {
    return held_either(input, app::key::LeftControl, app::key::RightControl);
}

bool space_held(const app::InputRecord &input) {
    return key_held(input, app::key::Space);
}

// The values fill the struct by position. The fields are all bools, so a changed order here or in
// the struct would still compile but swap keys.
DraftKeys read_draft_keys(const app::InputRecord &input) {
    return {key_pressed(input, app::key::Enter) || key_pressed(input, app::key::KeypadEnter),
            key_pressed(input, app::key::Escape), key_pressed(input, app::key::Backspace)};
}

SelectionKeys read_selection_keys(const app::InputRecord &input) {
    return {key_pressed(input, app::key::Escape), erase_pressed(input),
            ctrl_held(input) && key_pressed(input, app::key::A)};
}

ClipboardKeys read_clipboard_keys(const app::InputRecord &input) {
    if (!ctrl_held(input))
        return {};
    return {key_pressed(input, app::key::C), key_pressed(input, app::key::V),
            key_pressed(input, app::key::D)};
}

// Backspace and Delete stay separate here, while the selection and scenery readers merge them
// through `erase_pressed`.
InteriorKeys read_interior_keys(const app::InputRecord &input) {
    return {key_pressed(input, app::key::Escape),
            key_pressed(input, app::key::Enter) || key_pressed(input, app::key::KeypadEnter),
            key_pressed(input, app::key::Backspace), key_pressed(input, app::key::Delete)};
}

SceneryStrokeInput read_scenery_stroke_input(const app::InputRecord &input) {
    return {input.buttons_pressed[primary_button], input.buttons_down[primary_button],
            key_pressed(input, app::key::Escape), erase_pressed(input), shift_held(input)};
}

// Only long frames are cut: 0.2 s becomes 0.05 s, while 0.016 s passes unchanged.
TerrainStrokeInput read_terrain_stroke_input(const app::InputRecord &input, double frame_time) {
    return {std::min(frame_time, max_stroke_step), input.buttons_pressed[primary_button],
            input.buttons_down[primary_button], shift_held(input),
            key_pressed(input, app::key::Escape)};
}

// Each bool becomes 0 or 1, so pressing both keys gives 1 - 1 = 0.
int read_segment_step_keys(const app::InputRecord &input) {
    return int(key_pressed(input, app::key::RightBracket)) -
           int(key_pressed(input, app::key::LeftBracket));
}

// Accepts any count, so a double or triple click also answers true here.
bool pointer_clicked(const app::InputRecord &input, int button) {
    return click_count(input, button) >= 1;
}

// Needs exactly 2, so a frame whose highest count is 3 is a triple click and not also a double
// one.
bool pointer_double_clicked(const app::InputRecord &input, int button) {
    return click_count(input, button) == 2;
}

bool pointer_triple_clicked(const app::InputRecord &input, int button) {
    return click_count(input, button) == 3;
}

// The range test must come first: it stops an invalid button number from being used as an index,
// and such a button reads as not held.
bool pointer_button_state(const app::InputRecord &input, int button) {
    return button_in_range(button) && input.buttons_down[button];
}

// True on every frame in which the primary button is up, not just on the one where it was let go.
bool pointer_released(const app::InputRecord &input) {
    return !input.buttons_down[primary_button];
}

} // namespace velmark::viewport2d
