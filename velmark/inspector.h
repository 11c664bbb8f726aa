// The inspector column: the card of the current tool or of the selection.
#pragma once

namespace velmark::app {
struct App;
struct InputRecord;
} // namespace velmark::app

namespace velmark::inspector {

// The content of the "inspector" region, once per frame, inside the region's scroll area.
void show_inspector(app::App &app, app::InputRecord &input, bool modal_open);

} // namespace velmark::inspector
