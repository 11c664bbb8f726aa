// What the plan panel hands the tools with each frame: the transform, the pointer's place, the
// modifiers, and what the select tool reads of the junctions and the last build.
#pragma once

#include <vector>

#include "velmark/editor/intersections.h"
#include "velmark/editor/plan_state.h"

namespace velmark::rebuild {
struct Rebuild;
}

namespace velmark::tools {

struct Modifiers {
    bool shift = false, alt = false, ctrl = false;
};

// What the plan panel knows of the frame when it hands it to the tools.
struct ToolFrame {
    viewport2d::PlanTransform transform;
    bool hovered = false; // the pointer is over the plan area
    Modifiers mods;
    bool pan = false;      // Space is held or the view was panned this frame
    double frame_time = 0; // seconds since the last frame
};

// Only passed on to the select tool.
struct SelectInputs {
    const std::vector<intersections::JunctionPoint> *junctions = nullptr;
    const rebuild::Rebuild *rebuild = nullptr;
};

} // namespace velmark::tools
