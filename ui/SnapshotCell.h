#pragma once
// One published value that other threads read: the owner (the UI thread) builds a fresh
// immutable value and publishes it; a reader takes the current one and keeps it as long as it
// likes, without ever seeing a value while it is being changed. The lock is held only to swap
// or copy the pointer, never while a value is built or read.
#include <memory>
#include <mutex>
#include <utility>

template <class T>
class SnapshotCell {
public:
    void Publish(T value) {
        auto next = std::make_shared<const T>(std::move(value));
        std::lock_guard<std::mutex> lock(mutex_);
        current_.swap(next);
    }
    // Null until the first Publish.
    std::shared_ptr<const T> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> current_;
};
