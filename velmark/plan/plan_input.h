// The small readers of one frame's input that the plan tools share: which keys were pressed,
// which buttons are held, which modifiers are down. They read the input record only.
#pragma once

#include <optional>

#include "velmark/app/input.h"

namespace velmark::viewport2d {

// Pointer buttons as the input record numbers them.
inline constexpr int primary_button = 0;
inline constexpr int secondary_button = 1;
inline constexpr int middle_button = 2;

struct DraftKeys {
    bool enter = false, escape = false, backspace = false;
    bool operator==(const DraftKeys &) const = default;
};
struct SelectionKeys {
    bool escape = false;
    bool erase = false;      // Delete, or else Backspace
    bool select_all = false; // Ctrl held and A pressed
    bool operator==(const SelectionKeys &) const = default;
};
struct ClipboardKeys {
    bool copy = false, paste = false, duplicate = false; // all false without Ctrl
    bool operator==(const ClipboardKeys &) const = default;
};
struct InteriorKeys {
    bool escape = false, enter = false, backspace = false, del = false;
    bool operator==(const InteriorKeys &) const = default;
};
struct SceneryStrokeInput {
    bool pressed = false; // the primary button went down this frame
    bool held = false;
    bool escape = false;
    bool erase = false; // Delete, or else Backspace
    bool shift = false;
    bool operator==(const SceneryStrokeInput &) const = default;
};
struct TerrainStrokeInput {
    double dt = 0; // the frame time, at most 0.05 s so a stalled frame does not jump
    bool pressed = false, held = false, shift = false, escape = false;
    bool operator==(const TerrainStrokeInput &) const = default;
};

inline constexpr double max_stroke_step = 0.05;

DraftKeys read_draft_keys(const app::InputRecord &input);
SelectionKeys read_selection_keys(const app::InputRecord &input);
ClipboardKeys read_clipboard_keys(const app::InputRecord &input);
InteriorKeys read_interior_keys(const app::InputRecord &input);
SceneryStrokeInput read_scenery_stroke_input(const app::InputRecord &input);
TerrainStrokeInput read_terrain_stroke_input(const app::InputRecord &input, double frame_time);
// -1 for "[", +1 for "]", 0 for both or neither.
int read_segment_step_keys(const app::InputRecord &input);

// A release of the button completed a click (of any count) this frame.
bool pointer_clicked(const app::InputRecord &input, int button);
bool pointer_double_clicked(const app::InputRecord &input, int button);
bool pointer_triple_clicked(const app::InputRecord &input, int button);
bool pointer_button_state(const app::InputRecord &input, int button);
bool pointer_released(const app::InputRecord &input);

// Held modifiers, either key of the pair.
bool shift_held(const app::InputRecord &input);
bool alt_held(const app::InputRecord &input);
bool ctrl_held(const app::InputRecord &input);
bool space_held(const app::InputRecord &input);

} // namespace velmark::viewport2d
