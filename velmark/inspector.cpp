/*
 * Defines the inspector's frame function with an empty body, so calling it draws nothing.
 */
#include "velmark/inspector.h"

namespace velmark::inspector {

void show_inspector(app::App &, app::InputRecord &, bool) {}

} // namespace velmark::inspector
