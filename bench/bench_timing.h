#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of `reps` runs of `work`, in seconds.
template <class Work>
double best_of(int reps, Work&& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// The fastest of `reps` runs of `work`, with `before` run untimed ahead of each run.
template <class Before, class Work>
double best_after(int reps, Before&& before, Work&& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        before();
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

} // namespace bench
