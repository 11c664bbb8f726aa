// One task in the background at a time, polled without blocking.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace velmark::app {

// Called on the worker as any task ends, so that a frame loop resting until input wakes and
// takes the result at once. The window layer sets it; it must be safe from any thread.
inline std::atomic<void (*)()> task_finished_wake{nullptr};

template <class T> class BackgroundTask {
  public:
    bool busy() const { return task_.valid(); }

    // Starts the task unless one is running; says whether it started.
    bool start(std::function<T()> work) {
        if (busy())
            return false;
        std::promise<T> result;
        task_ = result.get_future();
        // The wake comes once the result is ready, so that the woken frame finds it.
        runner_ = std::async(std::launch::async,
                             [result = std::move(result), work = std::move(work)]() mutable {
                                 try {
                                     result.set_value(work());
                                 } catch (...) {
                                     result.set_exception(std::current_exception());
                                 }
                                 if (auto wake = task_finished_wake.load())
                                     wake();
                             });
        return true;
    }

    // The finished task's result, once; nothing while it runs or when none was started.
    std::optional<T> poll() {
        if (!busy() || task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return std::nullopt;
        return task_.get();
    }

  private:
    std::future<T> task_;
    std::future<void> runner_; // waited for when replaced or dropped, as the task was
};

} // namespace velmark::app
