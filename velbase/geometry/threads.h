// Work spread over a few threads, with results that do not depend on how many.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace velbase::geom {

// Calls `body(i)` for every i below `count`, in whatever order and on whatever threads it likes.
using ForEachIndex =
    std::function<void(std::size_t count, const std::function<void(std::size_t)> &body)>;

// Runs every task once on up to `threads` threads. Each task writes only its own results, so
// the outcome does not depend on the count; with one thread they run in list order.
void run_tasks(unsigned threads, const std::vector<std::function<void()>> &tasks);

// `body(i)` for every i below `count`, spread over up to `threads` threads; in order on one.
void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)> &body);

// A `ForEachIndex` that runs the bodies through `parallel_for` on up to `threads` threads.
ForEachIndex for_each_on(unsigned threads);

// Cuts `count` items into at most `parts` runs of about equal weight (`weight(i)` each), for
// work whose items differ much in cost; returns the runs' starts and the end.
std::vector<std::size_t> even_runs(std::size_t count, std::size_t parts,
                                   const std::function<std::size_t(std::size_t)> &weight);

} // namespace velbase::geom
