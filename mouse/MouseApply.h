#pragma once
// What one run of the mouse apply worker does, without threads or controls: a full apply
// (compare profile stamps with the mouse, then adopt the mouse's state or push the whole
// profile) or a single setting, then new stamps, saving and the end-of-run bookkeeping. The
// page runs it on its worker thread over copies of its state, model and command builder taken
// when the run starts, and hands the control updates and the results (the hooks) to the UI
// thread in the order they are called.
#include <atomic>
#include <cstdint>
#include <functional>

#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "platform/DuiString.h"

class CMacroStore;

// One run's request and what it leaves behind, as plain values: the page keeps one as the
// template of its runs and each run works on its own copy.
struct MouseApplyRequest {
    int applyMode = 0;       // 1 full, 0 single setting
    int connectionKind = 0;  // 1 by cable (every command once), else WriteTimes each
    std::uint16_t deviceStamps[kMouseStamps] = {};
    int allProfiles = 0;
    int configReplaced = 0;  // an import or reset: forces a push
    int silent = 0;          // no progress display
    int pendingSleep = 0;
    int pendingPowerDown = 0;
    int pendingTracking = 0;
    int pendingLiftOff = 0;
    int pendingType = 0;  // setting type without the full-apply bit
    int currentProfile = 0;
    int currentLedMode = 0;
    int fireChanged = 0;
    int selectedButton = 0;
    int timerArmed = 0;
    int profileSwitch = 0;
    int adoptDeviceProfile = 0;
    int repeatCount = 4;
};

struct MouseApplyState : MouseApplyRequest {
    MouseApplyState() = default;
    MouseApplyState(const MouseApplyState& other)
        : MouseApplyRequest(other), busy(other.busy.load()) {}
    MouseApplyState& operator=(const MouseApplyState& other) {
        MouseApplyRequest::operator=(other);
        busy = other.busy.load();
        return *this;
    }
    // Set while RunMouseApply runs on this state.
    std::atomic<int> busy{0};
};

// Page operations the run asks for; every one may be left empty.
struct MouseApplyHooks {
    std::function<void(int full, int shown)> ShowApplyProgress;
    std::function<void(int profile)> SelectProfile;
    std::function<void(int mode)> SelectLedMode;
    std::function<void(int stage)> SelectDpiStage;
    std::function<void(int option)> SelectReportRate;
    // Configuration file, reset lists, macro bindings, settings file (after a single setting).
    std::function<void()> SaveAndNotify;
    // Configuration file and reset lists after a full apply, from the page's own model (which
    // the hooks above have brought up to date). Left empty, the run saves its own model.
    std::function<void()> SaveConfig;
    // A profile got a new stamp, already in the feature file and sent to the mouse.
    std::function<void(int profile, std::uint16_t stamp)> StampStored;
    // A profile got a new stamp, sent to the mouse. The page stores it after the save asked for
    // before it, and only when that save worked: a profile whose configuration is not on disk
    // keeps a stored stamp the mouse does not hold. Left empty, the run writes the stamp into
    // the feature file itself (and tells StampStored).
    std::function<void(int profile, std::uint16_t stamp)> StoreRenewedStamp;
    // Selects the LED mode list's item of the profile's mode without reacting to it.
    std::function<void(int mode)> ShowLedModeItem;
    // Starts timer 2 of the main window.
    std::function<void()> ArmLinkTimer;
};

// One worker run, as the page's thread function performs it, over the run's own state, model
// and builder: link builds the commands and device, the link of the mouse the run is for,
// sends them. deviceFolder is the mouse's folder among the user's files.
void RunMouseApply(MouseApplyState& state, CMouseConfig& config, CMouseDeviceLink& link,
                   DeviceLink& device, CMacroStore* macroStore, const CDuiString& deviceFolder,
                   const MouseApplyHooks& hooks);
