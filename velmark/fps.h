// Walk mode's state object: closed at start.
#pragma once

namespace velmark::fps {

struct Fps {
    bool window_open = false;
    bool toggle = false;
    bool grabbed = false;
};

} // namespace velmark::fps
