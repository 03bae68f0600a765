#pragma once
// Pauses of the device layer (the pacing after each report, the wait between read tries).
// Real pauses in the program; a test installs a recorder and asserts the pauses it asked for.
#include <functional>
#include <mutex>
#include <vector>

using SleepFunction = std::function<void(int ms)>;

// Pauses the calling thread for ms milliseconds through the installed sleeper.
void DeviceSleep(int ms);

// Installs a sleeper for the whole process; an empty function restores real pauses.
// Returns the previous one.
SleepFunction SetDeviceSleeper(SleepFunction sleeper);

// Records every requested pause instead of sleeping, for as long as it lives.
class RecordingSleeper {
public:
    RecordingSleeper();
    ~RecordingSleeper();
    RecordingSleeper(const RecordingSleeper&) = delete;
    RecordingSleeper& operator=(const RecordingSleeper&) = delete;

    std::vector<int> Pauses() const;
    long long TotalMs() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<int> pauses_;
    SleepFunction previous_;
};
