#pragma once
// Waiting in tests for something another thread or process does: the condition is asked
// again every few milliseconds until it holds or the deadline passes. The deadline is
// generous (a loaded machine may be slow by seconds); a passing test never waits for it.
#include <chrono>
#include <thread>

namespace testwait {

constexpr std::chrono::milliseconds kGenerous{30000};

// True as soon as cond() holds; false when it still does not after limit.
template <class Cond>
bool WaitFor(Cond&& cond, std::chrono::milliseconds limit = kGenerous) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testwait
