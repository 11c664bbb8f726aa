/*
 * Turns one frame's input record into the walk step's input, and compares the wanted window state
 * with the actual one to choose opening or closing. Neither function keeps anything between
 * frames.
 */
#include "velmark/view3d/walk_input.h"

#include <cmath>

namespace velmark::app {

namespace {
constexpr int left_button = 0;
}

fps::WalkInput walk_input(const InputRecord &record, bool exists, bool focused, double frame_time) {
    fps::WalkInput in;
    in.window_exists = exists;
    // Focus counts only while the window exists; keys and motion are copied regardless.
    in.focused = exists && focused;
    in.left_pressed = record.buttons_pressed[left_button];
    in.escape_pressed = key_pressed(record, key::Escape);
    in.w = key_held(record, key::W);
    in.a = key_held(record, key::A);
    in.s = key_held(record, key::S);
    in.d = key_held(record, key::D);
    in.shift = key_held(record, key::LeftShift) || key_held(record, key::RightShift);
    in.space = key_held(record, key::Space);
    in.dx = float(record.motion.first);
    in.dy = float(record.motion.second);
    // A NaN, infinite, zero or negative duration becomes 0.
    in.frame_time = std::isfinite(frame_time) && frame_time > 0 ? float(frame_time) : 0.0f;
    return in;
}

WalkWindowChange walk_window_change(bool wanted, bool open) {
    if (wanted == open)
        return WalkWindowChange::None;
    return wanted ? WalkWindowChange::Open : WalkWindowChange::Close;
}

} // namespace velmark::app
