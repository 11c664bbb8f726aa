// The junction bookkeeping's state object: every list empty at start.
#pragma once

#include <cstddef>

namespace velmark::intersections {

struct Intersections {
    std::size_t crossings = 0;
    std::size_t overlaps = 0;
    double last_ms = 0;
};

} // namespace velmark::intersections
