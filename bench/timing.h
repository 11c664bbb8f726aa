// Best-of-N wall-clock timing and the goal lines that end every benchmark's output.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

// Seconds of the fastest of `runs` calls.
template <class F> double best_seconds(int runs, F &&f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// "goal <name>: <measured> <unit> (target <op> <value>) ok|short"
inline void goal(const std::string &name, double measured, const char *unit, const char *op,
                 double target) {
    bool ok = std::string(op) == "<=" ? measured <= target
              : std::string(op) == "<" ? measured < target
              : std::string(op) == ">=" ? measured >= target
                                        : measured > target;
    std::printf("goal %s: %.3g %s (target %s %g) %s\n", name.c_str(), measured, unit, op, target,
                ok ? "ok" : "short");
}

} // namespace bench
