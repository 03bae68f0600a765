#pragma once
// What both start-up programs write at their window's first paint, and how long they stay up
// after it: "first-paint <steady clock in ns>" and "first-paint-cpu <processor time in ns>" as
// the paint begins, "first-frame <steady clock in ns>" once it is done.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace benchapp {

inline void ReportFirstPaint() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    // The processor time spent until now (every thread), which other load on the machine
    // stretches far less than the time on the clock.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("first-paint-cpu %lld\n",
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    std::fflush(stdout);
}

// "first-frame <steady clock in ns>": called from a zero timer set at the first paint, so once
// that paint, and the flush that shows it, are over.
inline void ReportFirstFrame() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

// TALQ_BENCH_SETTLE_MS, 1000 when unset.
inline int SettleMs() {
    const char* settle = std::getenv("TALQ_BENCH_SETTLE_MS");
    return settle && *settle ? std::atoi(settle) : 1000;
}

}  // namespace benchapp
