// The plan view's state object: what the file actions reset and the frame reads of it.
#pragma once

#include <cstdint>
#include <optional>

#include "velbase/doc.h"
#include "velbase/geom/plane.h"
#include "velmark/plan_state.h"

namespace velmark::app {
struct App;
struct InputRecord;
} // namespace velmark::app

namespace velmark::viewport2d {

inline PlanState default_plan_state() {
    return PlanState{};
}

// A new map drops everything that points into the old one and asks for a fresh framing.
void reset_for_new_document(PlanState &plan);

// The last building whose outline holds the point (even-odd).
std::optional<std::uint64_t> building_at(const velbase::MapDoc &doc, velbase::Vec2 p);
// The last water that holds the point: inside a lake, or within half a river's width of it.
std::optional<std::uint64_t> water_at(const velbase::MapDoc &doc, velbase::Vec2 p);

// The content of the "plan_view" region, once per frame, inside the region's window.
// `modal_open`: a file dialog, prompt or material picker waits for an answer.
void plan_view_panel(app::App &app, app::InputRecord &input, bool modal_open);

} // namespace velmark::viewport2d
