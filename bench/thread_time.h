#pragma once
// CPU time of the calling thread, and the best of several runs measured with it: on a machine
// shared with other builds, time spent waiting for a core is not the code's.

#include <algorithm>
#include <ctime>

namespace quillon::bench {

inline double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Run> double BestMilliseconds(int repeats, Run&& run) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const double start = ThreadMilliseconds();
    run();
    best = std::min(best, ThreadMilliseconds() - start);
  }
  return best;
}

} // namespace quillon::bench
