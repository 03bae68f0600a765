/*
 * Sends the pauses asked of DeviceSleep through one process-wide function that can be swapped,
 * with a real thread sleep when none is installed. A recorder installs itself on construction and
 * puts the former function back on destruction, so nested recorders must end in reverse order.
 */
#include "device/Sleeper.h"

#include <chrono>
#include <thread>

namespace {
std::mutex g_sleeperMutex;
SleepFunction g_sleeper;
}  // namespace

void DeviceSleep(int ms) {
    SleepFunction sleeper;
    {
        // Only the copy is made under the lock; the call comes after it, so a long pause does not
        // hold up SetDeviceSleeper.
        std::lock_guard<std::mutex> lock(g_sleeperMutex);
        sleeper = g_sleeper;
    }
    if (sleeper) {
        sleeper(ms);
    } else if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

SleepFunction SetDeviceSleeper(SleepFunction sleeper) {
    std::lock_guard<std::mutex> lock(g_sleeperMutex);
    SleepFunction previous = std::move(g_sleeper);
    g_sleeper = std::move(sleeper);
    return previous;
}

RecordingSleeper::RecordingSleeper() {
    previous_ = SetDeviceSleeper([this](int ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.push_back(ms);
    });
}

RecordingSleeper::~RecordingSleeper() {
    SetDeviceSleeper(std::move(previous_));
}

std::vector<int> RecordingSleeper::Pauses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
}

long long RecordingSleeper::TotalMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    long long total = 0;
    for (int p : pauses_) total += p;
    return total;
}

void RecordingSleeper::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    pauses_.clear();
}
