// Work spread over a few threads: a shared counter hands out the tasks.
#include "velbase/geometry/threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace velbase::geom {

void run_tasks(unsigned threads, const std::vector<std::function<void()>> &tasks) {
    // Never more threads than tasks: 8 threads and 3 tasks give 3, and an empty list gives 0,
    // which starts none.
    const unsigned n = std::min<std::size_t>(std::max(threads, 1u), tasks.size());
    if (n <= 1) {
        for (const std::function<void()> &t : tasks)
            t();
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // Each fetch_add yields a different index, so no task runs twice; a worker stops at its
        // first index past the end.
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();)
            tasks[i]();
    };
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    for (unsigned i = 1; i < n; ++i)
        pool.emplace_back(worker);
    // The calling thread is the nth worker, hence only n - 1 in the pool.
    worker();
    for (std::thread &t : pool)
        t.join();
}

void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)> &body) {
    std::vector<std::function<void()>> tasks;
    tasks.reserve(count);
    // `i` is copied because it changes; `body` can be a reference since run_tasks joins before
    // returning.
    for (std::size_t i = 0; i < count; ++i)
        tasks.push_back([&body, i] { body(i); });
    run_tasks(threads, tasks);
}

ForEachIndex for_each_on(unsigned threads) {
    return [threads](std::size_t count, const std::function<void(std::size_t)> &body) {
        parallel_for(threads, count, body);
    };
}

std::vector<std::size_t> even_runs(std::size_t count, std::size_t parts,
                                   const std::function<std::size_t(std::size_t)> &weight) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += weight(i);
    parts = std::max<std::size_t>(parts, 1);
    std::vector<std::size_t> starts{0};
    std::size_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Weights 1, 1, 4, 2 in two parts: the sum first reaches half of 8 after the third item,
        // giving 0, 3, 4.
        sum += weight(i);
        // a run ends once it holds its share of the whole
        if (i + 1 < count && sum * parts >= total * starts.size() && starts.size() < parts)
            starts.push_back(i + 1);
    }
    // With no items this gives 0, 0: one empty run.
    starts.push_back(count);
    return starts;
}

} // namespace velbase::geom
