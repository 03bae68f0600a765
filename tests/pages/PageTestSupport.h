#pragma once
// What the page tests on the real main window share: device pauses held to keep an apply
// running, the writes a simulated device received, file dialogs that answer what the test
// says, and the paint manager of a popup window.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "device/Sleeper.h"
#include "sim/Simulator.h"
#include "toolkit/UIServices.h"
#include "toolkit/UIlib.h"

namespace pagetest {

// Holds every device pause until released, so that an apply stays running.
class HeldSleeper {
public:
    HeldSleeper() {
        previous_ = SetDeviceSleeper([this](int) {
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
        });
    }
    ~HeldSleeper() {
        Release();
        SetDeviceSleeper(previous_);
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = true;
    SleepFunction previous_;
};

// Command and sub-command (command << 8 | sub) of every write the device received, reads
// left out.
inline std::vector<int> Writes(const Simulator& sim) {
    std::vector<int> out;
    for (const auto& e : sim.Log())
        if (e.direction == SimDirection::SetFeature && !(e.bytes[3] & 0x80))
            out.push_back(e.bytes[3] << 8 | e.bytes[5]);
    return out;
}

// The file dialogs answer what the test says and keep what they were asked.
class FakeDialogs : public ISystemDialogs {
public:
    std::vector<CDuiString> open;
    CDuiString save;
    int MessageBox(HWND, const CDuiString&, const CDuiString&, UINT) override { return IDOK; }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString& filter, const CDuiString& pattern,
                                     bool multi) override {
        lastFilter = filter;
        lastPattern = pattern;
        lastMulti = multi;
        return open;
    }
    CDuiString SaveFile(HWND, const CDuiString& filter, const CDuiString& pattern,
                        const CDuiString& ext, bool overwrite) override {
        lastFilter = filter;
        lastPattern = pattern;
        lastExt = ext;
        lastOverwrite = overwrite;
        return save;
    }
    CDuiString lastFilter, lastPattern, lastExt;
    bool lastMulti = false, lastOverwrite = false;
};

inline CPaintManagerUI* ManagerOf(HWND h) {
    for (auto* pm : CPaintManagerUI::GetPaintManagers())
        if (h && pm->GetPaintWindow() == h) return pm;
    return nullptr;
}

}  // namespace pagetest
