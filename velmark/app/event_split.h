// Cuts the window layer's event stream into frames the GUI toolkit can read without losing
// their order. The toolkit keeps no event queue: each frame it sees the keys and modifiers as
// they stand, the typed characters, and then the key presses, always in that order. So a key
// pressed and released within one frame would never be seen down, a modifier that changes after
// other keys would apply to them too, a key released and pressed again would read as held, and a
// Backspace pressed before some typed text would be applied after it. The event that would cause
// such a mix-up, and every later one, waits for the next frame.
#pragma once

#include <vector>

namespace velmark::app {

struct WindowEvent {
    enum class Kind { Key, Char, Button, Cursor, Enter, Scroll };
    Kind kind = Kind::Key;
    // Key: key, scancode, action (0 release, 1 press, 2 repeat) and mods; Char: the code point
    // in `a`; Button: button, action and mods; Enter: whether the pointer came in, in `a`.
    int a = 0, b = 0, c = 0, d = 0;
    double x = 0, y = 0; // Cursor: the position; Scroll: the offsets

    static WindowEvent key(int key, int scancode, int action, int mods) {
        return {Kind::Key, key, scancode, action, mods};
    }
    static WindowEvent text(unsigned codepoint) { return {Kind::Char, int(codepoint)}; }
};

class FrameSplit {
  public:
    // A new frame: the events that waited come back, in order, to be handed in again.
    std::vector<WindowEvent> begin_frame();
    // Whether the event belongs to the frame being gathered; if not, it waits.
    bool admit(const WindowEvent &event);

  private:
    std::vector<WindowEvent> waiting_;
    std::vector<int> pressed_;  // keys that went down this frame
    std::vector<int> released_; // ... and up
    bool closed_ = false;
    bool typed_ = false;     // characters came this frame
    bool keys_ = false;      // a key other than a modifier went down this frame
    bool edit_keys_ = false; // ... one that types no character (Backspace, Enter, arrows)
};

} // namespace velmark::app
