// The split of the window's event stream into frames, as the GUI toolkit needs it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "velmark/app/event_split.h"
#include "velmark/app/input.h"

namespace {

using namespace velmark::app;

// A small notation: "a+" presses A, "a-" releases it, "a~" repeats it; "C" is the left Ctrl,
// "S" the left Shift, "B" Backspace, "E" Enter; "'x" types x; "m" moves the pointer.
WindowEvent parse(const std::string &t) {
    if (t[0] == '\'')
        return WindowEvent::text(unsigned(t[1]));
    if (t == "m")
        return {WindowEvent::Kind::Cursor, 0, 0, 0, 0, 1, 2};
    int k = t[0] == 'C'   ? key::LeftControl
            : t[0] == 'S' ? key::LeftShift
            : t[0] == 'B' ? key::Backspace
            : t[0] == 'E' ? key::Enter
                          : key::A + (t[0] - 'a');
    int action = t[1] == '-' ? 0 : t[1] == '+' ? 1 : 2;
    return WindowEvent::key(k, 0, action, 0);
}

std::string name(const WindowEvent &e) {
    if (e.kind == WindowEvent::Kind::Char)
        return std::string("'") + char(e.a);
    if (e.kind == WindowEvent::Kind::Cursor)
        return "m";
    std::string n = e.a == key::LeftControl ? "C"
                    : e.a == key::LeftShift ? "S"
                    : e.a == key::Backspace ? "B"
                    : e.a == key::Enter     ? "E"
                                            : std::string(1, char('a' + e.a - key::A));
    return n + (e.c == 0 ? "-" : e.c == 1 ? "+" : "~");
}

// Runs frames until nothing waits; each poll hands in its events after the ones that waited.
// The frames come back as "events | events | ...".
std::string frames(const std::vector<std::string> &polls) {
    FrameSplit split;
    std::string out;
    for (std::size_t f = 0; f < 64; ++f) {
        std::vector<WindowEvent> in = split.begin_frame();
        if (f < polls.size()) {
            std::istringstream words(polls[f]);
            for (std::string w; words >> w;)
                in.push_back(parse(w));
        }
        if (in.empty() && f >= polls.size())
            break;
        std::string frame;
        for (const WindowEvent &e : in)
            if (split.admit(e))
                frame += (frame.empty() ? "" : " ") + name(e);
        out += (out.empty() ? "" : " | ") + frame;
    }
    return out;
}

TEST(FrameSplit, EachFrameHoldsOnlyWhatTheToolkitCanReadInOrder) {
    struct Case {
        const char *what;
        std::vector<std::string> polls;
        const char *frames;
    } cases[] = {
        {"a tap is seen down for a frame", {"a+ 'a a-"}, "a+ 'a | a-"},
        {"Ctrl+A, Backspace, a name and Enter typed within one frame",
         {"C+ a+ a- C- B+ B- d+ 'd d- n+ 'n n- E+ E-"},
         "C+ a+ | a- C- B+ | B- d+ 'd | d- n+ 'n | n- E+ | E-"},
        {"text after Backspace waits", {"B+ 'x"}, "B+ | 'x"},
        {"Backspace after text waits", {"x+ 'x B+"}, "x+ 'x | B+"},
        {"a modifier pressed after a key waits", {"a+ S+"}, "a+ | S+"},
        {"a modifier released after text waits", {"'a S-"}, "'a | S-"},
        {"a modifier first counts for the keys after it", {"S+ a+ 'A"}, "S+ a+ 'A"},
        {"a held key's repeats and text stay together", {"a+ 'a a~ 'a"}, "a+ 'a a~ 'a"},
        {"the pointer moves in its turn", {"a+ a- m"}, "a+ | a- m"},
        {"a later poll waits behind what waited", {"a+ a- b+ b-", "c+"}, "a+ | a- b+ | b- c+"},
        {"Backspace tapped three times is seen down three times",
         {"B+ B- B+ B- B+ B-"},
         "B+ | B- | B+ | B- | B+ | B-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frames(c.polls), c.frames) << c.what;
}

} // namespace
