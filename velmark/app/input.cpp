// Questions asked of one frame's input record.
#include "velmark/app/input.h"

#include <algorithm>
#include <cmath>

namespace velmark::app {

// Answers questions about one frame's input record and builds that record from window events. An
// `InputGatherer` frame runs `begin_frame`, then the event calls, then `end_frame`, which combines
// the frame's events with state that outlasts them. The query functions then read the record; the
// two `take_` functions also mark presses consumed, so callers asking later no longer see them.
bool key_pressed(const InputRecord &input, int k) {
    for (const KeyPress &p : input.keys)
        if (p.key == k && !p.consumed)
            return true;
    return false;
}

bool key_held(const InputRecord &input, int k) {
    for (int h : input.keys_held)
        if (h == k)
            return true;
    return false;
}

bool take_ctrl_shortcut(InputRecord &input, int k, bool shift) {
    bool found = false;
    for (KeyPress &p : input.keys) {
        if (p.consumed || p.key != k || !(p.mods & mods::Ctrl))
            continue;
        if (shift && !(p.mods & mods::Shift))
            continue;
        p.consumed = true;
        found = true;
    }
    return found;
}

bool take_plain_key(InputRecord &input, int k) {
    bool found = false;
    for (KeyPress &p : input.keys) {
        if (p.consumed || p.key != k || (p.mods & (mods::Ctrl | mods::Super)))
            continue;
        p.consumed = true;
        found = true;
    }
    return found;
}

namespace {

bool ends_field_edit(int k) {
    return k == key::Enter || k == key::KeypadEnter || k == key::Escape;
}

} // namespace

// With focus and keys A, Enter, B, indexes 0 and 1 give true and index 2 false: the scan stops
// before `index`, so the Enter that ends the edit still belongs to the field.
bool typed_into_field(const InputRecord &input, std::size_t index) {
    if (!input.text_focus)
        return false;
    for (std::size_t i = 0; i < index && i < input.keys.size(); ++i)
        if (ends_field_edit(input.keys[i].key))
            return false;
    return true;
}

bool view_key_pressed(const InputRecord &input, int k) {
    for (std::size_t i = 0; i < input.keys.size(); ++i) {
        const KeyPress &p = input.keys[i];
        if (p.key == k && !p.consumed && !typed_into_field(input, i))
            return true;
    }
    return false;
}

bool view_key_held(const InputRecord &input, int k) {
    // A held key has no place in the frame's key order, so focus at the start blocks it for the
    // whole frame, even after an Enter.
    return !input.text_focus && key_held(input, k);
}

bool clicked(const InputRecord &input, int button) {
    for (const Click &c : input.clicks)
        if (c.button == button)
            return true;
    return false;
}

bool double_clicked(const InputRecord &input, int button) {
    for (const Click &c : input.clicks)
        if (c.button == button && c.count >= 2)
            return true;
    return false;
}

namespace {

int modifier_bit(int k) {
    switch (k) {
    case key::LeftShift:
    case key::RightShift:
        return mods::Shift;
    case key::LeftControl:
    case key::RightControl:
        return mods::Ctrl;
    case key::LeftAlt:
    case key::RightAlt:
        return mods::Alt;
    case key::LeftSuper:
    case key::RightSuper:
        return mods::Super;
    default:
        return 0;
    }
}

} // namespace

void InputGatherer::begin_frame() {
    // Anything gathered since the last `end_frame` is dropped here, so events must come after this
    // call.
    record_ = InputRecord{};
    frame_x_ = x_;
    frame_y_ = y_;
}

InputRecord InputGatherer::end_frame(bool text_focus) {
    InputRecord out = std::move(record_);
    // A moved-from record has unspecified contents, so it is reset before more events arrive.
    record_ = InputRecord{};
    if (inside_)
        out.pointer = {x_, y_};
    out.motion = {x_ - frame_x_, y_ - frame_y_};
    for (int b = 0; b < 3; ++b) {
        out.buttons_down[b] = buttons_held_[b];
        out.dragging[b] = dragging_[b];
        if (buttons_held_[b])
            out.press_at[b] = std::pair{press_x_[b], press_y_[b]};
    }
    out.keys_held = keys_held_;
    out.mods = mods_;
    out.text_focus = text_focus;
    return out;
}

void InputGatherer::key(int k, int mods, bool press, bool repeat) {
    mods_ = mods;
    // Pressing left Shift alone arrives with `mods` 0; adding its bit makes `mods_` 1. The key
    // press below keeps the reported value.
    if (int bit = modifier_bit(k))
        mods_ = press ? (mods | bit) : (mods & ~bit);
    auto held = std::find(keys_held_.begin(), keys_held_.end(), k);
    if (press && !repeat && held == keys_held_.end())
        keys_held_.push_back(k);
    if (!press && held != keys_held_.end())
        keys_held_.erase(held);
    // The arrival is captured now, because later events in the same frame may move the pointer or
    // change the buttons.
    if (press)
        record_.keys.push_back({k, mods, repeat, false, arrival()});
}

KeyArrival InputGatherer::arrival() const {
    KeyArrival a;
    if (inside_)
        a.pointer = Point{x_, y_};
    for (int b = 0; b < 3; ++b)
        if (buttons_held_[b])
            a.held_from[b] = Point{press_x_[b], press_y_[b]};
    return a;
}

void InputGatherer::cursor(double x, double y) {
    x_ = x;
    y_ = y;
    inside_ = true;
    // A press at (10, 10) moved to (13, 14) is 5 pixels away and starts a drag. Moving back does
    // not cancel it; only the release does.
    for (int b = 0; b < 3; ++b)
        if (buttons_held_[b] && !dragging_[b] &&
            std::hypot(x - press_x_[b], y - press_y_[b]) > click_slop) {
            dragging_[b] = true;
            record_.drag_started[b] = true;
        }
}

void InputGatherer::button(int b, bool press, double seconds) {
    if (b < 0 || b > 2)
        return;
    if (press) {
        buttons_held_[b] = true;
        record_.buttons_pressed[b] = true;
        press_x_[b] = x_;
        press_y_[b] = y_;
        return;
    }
    if (!buttons_held_[b])
        return; // a release whose press went elsewhere
    buttons_held_[b] = false;
    record_.buttons_released[b] = true;
    if (dragging_[b]) {
        dragging_[b] = false;
        record_.drag_stopped[b] = true;
        return;
    }
    // The two clicks may have come closer together than the times they were handed in at.
    double earliest = events_since_ ? std::min(*events_since_, seconds) : seconds;
    int count = 1;
    if (b == 0 && last_click_time_ >= 0 && earliest - last_click_time_ < double_click_secs &&
        std::hypot(x_ - last_click_x_, y_ - last_click_y_) <= click_slop) {
        count = 2;
        // Clearing the time makes a third quick click count as 1 and begin a new pair.
        last_click_time_ = -1;
    } else if (b == 0) {
        last_click_time_ = seconds;
        last_click_x_ = x_;
        last_click_y_ = y_;
    }
    // Buttons other than 0 reach this with a count of 1, so `double_clicked` finds none for them
    // in gathered records.
    record_.clicks.push_back({b, x_, y_, count});
}

} // namespace velmark::app
