/*
 * Decides for one window event at a time whether it joins the current frame or waits for the next.
 * begin_frame clears the per-frame record and returns the waiting events, which must go through
 * admit again before newer ones to keep their order. The first event that conflicts with what was
 * already admitted closes the frame.
 */
#include "velmark/app/event_split.h"

#include <algorithm>

#include "velmark/app/input.h"

namespace velmark::app {

namespace {

constexpr int release = 0, press = 1, repeat = 2;

bool is_modifier(int k) {
    return k >= key::LeftShift && k <= key::RightSuper;
}

// The window layer numbers the keys that type a character below 256.
bool types_text(int k) {
    return k >= key::Space && k < 256;
}

} // namespace

std::vector<WindowEvent> FrameSplit::begin_frame() {
    pressed_.clear();
    released_.clear();
    closed_ = typed_ = keys_ = edit_keys_ = false;
    std::vector<WindowEvent> out;
    // The swap empties the queue, so an event refused again is queued once, not twice.
    out.swap(waiting_);
    return out;
}

bool FrameSplit::admit(const WindowEvent &e) {
    if (!closed_) {
        if (e.kind == WindowEvent::Kind::Key) {
            int k = e.a;
            bool pressed_here = std::find(pressed_.begin(), pressed_.end(), k) != pressed_.end();
            bool released_here =
                std::find(released_.begin(), released_.end(), k) != released_.end();
            if (e.c == press && released_here)
                closed_ = true; // up and down again in one frame would read as held
            else if (is_modifier(k))
                closed_ = e.c != repeat && (typed_ || keys_ || (e.c == release && pressed_here));
            else if (e.c == release)
                closed_ = pressed_here;
            else
                closed_ = !types_text(k) && typed_;
            // Only admitted events are recorded; one that waits is recorded when a later frame
            // admits it.
            if (!closed_ && e.c == release)
                released_.push_back(k);
            if (!closed_ && e.c != release) {
                if (e.c == press)
                    pressed_.push_back(k);
                if (!is_modifier(k)) {
                    keys_ = true;
                    edit_keys_ = edit_keys_ || !types_text(k);
                }
            }
        } else if (e.kind == WindowEvent::Kind::Char) {
            // After Backspace and then A, the A key press is still admitted but its character
            // waits.
            closed_ = edit_keys_;
            typed_ = typed_ || !closed_;
        }
    }
    // Catches the closing event itself too. Pointer and scroll events never close a frame, yet
    // wait once it is closed.
    if (closed_)
        waiting_.push_back(e);
    return !closed_;
}

} // namespace velmark::app
