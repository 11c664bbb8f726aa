// What the walk step reads of a frame, taken from the walk window's own input record: the
// window gathers its events like the main window, and this picks out the walk keys.
#pragma once

#include "velmark/app/input.h"
#include "velmark/view3d/fps.h"

namespace velmark::app {

// `focused`: the walk window has the keyboard focus; `exists`: it is open this frame.
fps::WalkInput walk_input(const InputRecord &record, bool exists, bool focused, double frame_time);

// What the window layer does with the walk window this frame, so that it exists exactly while
// walk mode asks for it.
enum class WalkWindowChange { None, Open, Close };
WalkWindowChange walk_window_change(bool wanted, bool open);

} // namespace velmark::app
