// Log lines go to standard error, where a desktop session keeps them.
#include "velmark/app/log.h"

#include <cstdio>

namespace velmark::app {

void log_warning(std::string_view text) {
    std::fprintf(stderr, "WARN velmark: %.*s\n", int(text.size()), text.data());
}

} // namespace velmark::app
