// One frame's input, gathered from the window layer's callbacks: tools, dialogs and shortcuts
// read this record and never the GUI toolkit's own input state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmark::app {

// Key codes and modifier bits as the window layer numbers them.
namespace key {
inline constexpr int Space = 32;
inline constexpr int A = 65;
inline constexpr int B = 66;
inline constexpr int C = 67;
inline constexpr int D = 68;
inline constexpr int E = 69;
inline constexpr int F = 70;
inline constexpr int G = 71;
inline constexpr int H = 72;
inline constexpr int N = 78;
inline constexpr int O = 79;
inline constexpr int P = 80;
inline constexpr int Q = 81;
inline constexpr int S = 83;
inline constexpr int T = 84;
inline constexpr int V = 86;
inline constexpr int W = 87;
inline constexpr int Y = 89;
inline constexpr int Z = 90;
inline constexpr int LeftBracket = 91;
inline constexpr int RightBracket = 93;
inline constexpr int Escape = 256;
inline constexpr int Enter = 257;
inline constexpr int Backspace = 259;
inline constexpr int Delete = 261;
inline constexpr int KeypadEnter = 335;
inline constexpr int LeftShift = 340;
inline constexpr int LeftControl = 341;
inline constexpr int LeftAlt = 342;
inline constexpr int LeftSuper = 343;
inline constexpr int RightShift = 344;
inline constexpr int RightControl = 345;
inline constexpr int RightAlt = 346;
inline constexpr int RightSuper = 347;
} // namespace key
namespace mods {
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
inline constexpr int Super = 8;
} // namespace mods

enum class WindowId : std::uint8_t { Main, Walk };

using Point = std::pair<double, double>;

// What stood when a key went down: the owner of a key is decided by it, not by the state at the
// end of its frame, which at a low frame rate may lie a button press later.
struct KeyArrival {
    std::optional<Point> pointer;
    std::optional<Point> held_from[3]; // where each button then held went down
};

struct KeyPress {
    int key = 0;
    int mods = 0;
    bool repeat = false;
    bool consumed = false;
    // Set by the gatherer; a scripted key without it takes the state the frame ends with.
    std::optional<KeyArrival> arrival;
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
    bool buttons_released[3] = {false, false, false}; // went up during the frame
    // A held button whose pointer moved past the click distance starts a drag; its release
    // stops it and counts no click.
    bool drag_started[3] = {false, false, false};
    bool drag_stopped[3] = {false, false, false};
    bool dragging[3] = {false, false, false}; // a drag is in progress at the end of the frame
    // Where each held button went down, so a drag starts from its press.
    std::optional<std::pair<double, double>> press_at[3];
    std::pair<double, double> motion{0, 0}; // pointer motion over the frame, pixels
    std::vector<int> keys_held;             // physical keys held at the end of the frame
    std::vector<Click> clicks;
    std::vector<KeyPress> keys;
    std::u32string text;
    std::vector<std::filesystem::path> dropped;
    std::vector<WindowId> close_requests;
    double wheel = 0;
    bool wheel_in_pixels = false; // a touchpad reports pixels, a wheel reports lines
    double frame_time = 0;        // seconds since the frame before
    int mods = 0;                 // modifiers held at the end of the frame
    // A GUI widget (a text field) held the keyboard focus as this frame began.
    bool text_focus = false;
};

// Whether the key went down this frame (repeats included).
bool key_pressed(const InputRecord &input, int key);
bool key_held(const InputRecord &input, int key);
// A Ctrl shortcut: Ctrl held, and Shift too when the shortcut names it; other modifiers do not
// matter, so the longer shortcut is asked first. Consumes every matching press.
bool take_ctrl_shortcut(InputRecord &input, int key, bool shift);
// A plain key: down with neither Ctrl nor the command key held (Shift and Alt do not matter).
// Consumes every matching press.
bool take_plain_key(InputRecord &input, int key);
// The frame began with a text field holding the keyboard, and no Enter or Escape has ended the
// edit before the frame's key number `index`: the field takes it.
bool typed_into_field(const InputRecord &input, std::size_t index);
// As `key_pressed` and `key_held`, for keys that act on the views: none that a text field takes.
bool view_key_pressed(const InputRecord &input, int key);
bool view_key_held(const InputRecord &input, int key);
bool clicked(const InputRecord &input, int button);
bool double_clicked(const InputRecord &input, int button);

// Turns the window layer's events into one record a frame. What lasts across frames (held keys
// and buttons, the pointer, a drag, the last click) is kept here; the record is fresh every
// frame.
class InputGatherer {
  public:
    // A press and release farther apart than this is a drag, not a click.
    static constexpr double click_slop = 4.0;
    // The toolkit's double-click time, so that the dialogs and the plan agree on one.
    static constexpr double default_double_click_secs = 0.30;
    double double_click_secs = default_double_click_secs;

    void begin_frame();
    // The events handed in from now on may have come in as early as `seconds`: the window layer
    // reads them in a batch, so the time each is handed in lags up to a frame behind.
    void events_since(double seconds) { events_since_ = seconds; }
    // The frame's record, with the held state as it is now.
    InputRecord end_frame(bool text_focus);

    // `mods` as the window layer reports them: without the change of a modifier's own event.
    void key(int key, int mods, bool press, bool repeat);
    void text(char32_t cp) { record_.text.push_back(cp); }
    void cursor(double x, double y);
    void cursor_inside(bool inside) { inside_ = inside; }
    void button(int button, bool press, double seconds);
    void scroll(double lines) { record_.wheel += lines; }
    void dropped(std::filesystem::path path) { record_.dropped.push_back(std::move(path)); }
    void close_request(WindowId window) { record_.close_requests.push_back(window); }

  private:
    KeyArrival arrival() const;

    InputRecord record_;
    std::vector<int> keys_held_;
    bool buttons_held_[3] = {false, false, false};
    bool dragging_[3] = {false, false, false};
    bool inside_ = false;
    double x_ = 0, y_ = 0;
    double frame_x_ = 0, frame_y_ = 0; // the pointer as the frame began
    double press_x_[3] = {0, 0, 0}, press_y_[3] = {0, 0, 0};
    double last_click_time_ = -1;
    std::optional<double> events_since_;
    double last_click_x_ = 0, last_click_y_ = 0;
    int mods_ = 0;
};

} // namespace velmark::app
