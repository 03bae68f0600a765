// Stand-in for a program start in the single-instance tests. Usage:
//   helper <runtime folder> <name>
// Prints "first" or "second" (or "error") on its own line, flushed. A first instance then waits
// for one show request, prints "shown" and ends with 0 (3 when none came in 20 s). A second
// instance asks the first to show itself and ends with 0 when it answered, else 2.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    talq::SingleInstance instance(argv[2], argv[1]);
    switch (instance.Acquire()) {
        case talq::SingleInstance::Result::Second: {
            std::printf("second\n");
            std::fflush(stdout);
            return instance.NotifyRunning(5000) ? 0 : 2;
        }
        case talq::SingleInstance::Result::Error:
            std::printf("error\n");
            std::fflush(stdout);
            return 4;
        case talq::SingleInstance::Result::First:
            break;
    }
    std::mutex m;
    std::condition_variable cv;
    bool shown = false;
    instance.StartListening([&] {
        std::lock_guard<std::mutex> lock(m);
        shown = true;
        cv.notify_all();
    });
    std::printf("first\n");
    std::fflush(stdout);
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return shown; })) return 3;
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}
