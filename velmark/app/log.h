// The editor's log: one line per entry on standard error.
#pragma once

#include <string_view>

namespace velmark::app {

void log_warning(std::string_view text);

} // namespace velmark::app
