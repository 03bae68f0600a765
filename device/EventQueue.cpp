/*
 * A mutex-guarded first-in, first-out queue; the condition variable lets a reader sleep until an
 * event, a wake or the timeout.
 */
#include "device/EventQueue.h"

#include <chrono>

void DeviceEventQueue::Push(const DeviceEvent& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    cv_.notify_one();
}

std::optional<DeviceEvent> DeviceEventQueue::PopFront(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits once, without a loop: Wake, a timeout or a spurious wakeup with nothing queued returns
    // no event.
    if (events_.empty()) cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs));
    if (events_.empty()) return std::nullopt;
    DeviceEvent e = events_.front();
    events_.pop_front();
    return e;
}

std::size_t DeviceEventQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

void DeviceEventQueue::Wake() {
    cv_.notify_all();
}
