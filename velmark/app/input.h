// One frame's input, gathered from the window layer's callbacks: tools, dialogs and shortcuts
// read this record and never the GUI toolkit's own input state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmark::app {

// Key codes and modifier bits as the window layer numbers them.
namespace key {
inline constexpr int A = 65;
inline constexpr int D = 68;
inline constexpr int E = 69;
inline constexpr int F = 70;
inline constexpr int N = 78;
inline constexpr int O = 79;
inline constexpr int Q = 81;
inline constexpr int S = 83;
inline constexpr int W = 87;
inline constexpr int Y = 89;
inline constexpr int Z = 90;
inline constexpr int Escape = 256;
inline constexpr int Enter = 257;
inline constexpr int Backspace = 259;
inline constexpr int KeypadEnter = 335;
inline constexpr int LeftShift = 340;
inline constexpr int RightShift = 344;
} // namespace key
namespace mods {
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
inline constexpr int Super = 8;
} // namespace mods

enum class WindowId : std::uint8_t { Main, Walk };

struct KeyPress {
    int key = 0;
    int mods = 0;
    bool repeat = false;
    bool consumed = false;
};

// A press and release of one button without a drag in between; `count` is 2 for the second
// release of a double click.
struct Click {
    int button = 0;
    double x = 0, y = 0;
    int count = 1;
};

struct InputRecord {
    std::optional<std::pair<double, double>> pointer; // physical pixels, y down
    bool buttons_down[3] = {false, false, false};     // held at the end of the frame
    bool buttons_pressed[3] = {false, false, false};  // went down during the frame
    std::pair<double, double> motion{0, 0};           // pointer motion over the frame, pixels
    std::vector<int> keys_held;                       // physical keys held at the end of the frame
    std::vector<Click> clicks;
    std::vector<KeyPress> keys;
    std::u32string text;
    std::vector<std::filesystem::path> dropped;
    std::vector<WindowId> close_requests;
    double wheel = 0;
    bool wheel_in_pixels = false; // a touchpad reports pixels, a wheel reports lines
    double frame_time = 0;        // seconds since the frame before
};

// Whether the key went down this frame (repeats included).
bool key_pressed(const InputRecord &input, int key);
bool key_held(const InputRecord &input, int key);
// A Ctrl shortcut: Ctrl held, and Shift too when the shortcut names it; other modifiers do not
// matter, so the longer shortcut is asked first. Consumes every matching press.
bool take_ctrl_shortcut(InputRecord &input, int key, bool shift);
bool clicked(const InputRecord &input, int button);
bool double_clicked(const InputRecord &input, int button);

} // namespace velmark::app
