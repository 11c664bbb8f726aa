// The background rebuild's state object: no snapshot and no build at start.
#pragma once

#include <cstdint>
#include <optional>

#include "velbase/doc.h"

namespace velmark::rebuild {

struct Rebuild {
    std::optional<velbase::MapDoc> snapshot;
    bool running = false;
    bool walk_mode = false;
    double last_build_ms = 0;
    std::uint64_t triangles = 0;
};

} // namespace velmark::rebuild
