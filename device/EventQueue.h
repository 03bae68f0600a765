#pragma once
// Device events on their way from the readers (and the Bluetooth LE path) to the UI thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// type 1 DPI stage, 2 profile, 3 lighting, 4 report rate (see the readers for value and code).
struct DeviceEvent {
    std::int32_t deviceIndex = 0;
    std::int32_t type = 0;
    std::int32_t value = 0;
    std::int32_t code = 0;
    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

class DeviceEventQueue {
public:
    void Push(const DeviceEvent& event);
    // The front entry, removed; waits up to timeoutMs for one.
    std::optional<DeviceEvent> PopFront(int timeoutMs);
    std::size_t Size() const;
    // Wakes a waiting PopFront (used when stopping).
    void Wake();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<DeviceEvent> events_;
};
