// One task in the background at a time, polled without blocking.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace velmark::app {

template <class T> class BackgroundTask {
  public:
    bool busy() const { return task_.valid(); }

    // Starts the task unless one is running; says whether it started.
    bool start(std::function<T()> work) {
        if (busy())
            return false;
        task_ = std::async(std::launch::async, std::move(work));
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
};

} // namespace velmark::app
