/*
 * Carries out one apply run: it compares profile stamps with the mouse, sends settings or takes
 * over the mouse's state, saves, and then renews stamps. RunMouseApply prepares the shared state
 * and chooses Full or Single on a Run object. Sending follows one path: the link's key tables are
 * loaded from the model, the link queues commands, and the device sends what TakeCommands hands
 * over. Both ways set renewStamp when new stamps are due, and RenewStamp comes after their sending
 * and saving. Results reach the caller through the hooks and the changed state and model.
 */
#include "mouse/MouseApply.h"

#include "mouse/MouseFeature.h"

namespace {

// Calling an empty std::function throws, so the test is what lets a hook be left out.
template <typename F, typename... Args>
void Call(const F& hook, Args... args) {
    if (hook) hook(args...);
}

// Queues the same setting repeat times and sends the lot in one device.Run: repeat 4 makes four
// SendMouseSetting calls and one batch.
void SendRepeated(CMouseDeviceLink& link, DeviceLink& device, int repeat, int type, int profile,
                  int kind) {
    for (int r = 0; r < repeat; ++r) link.SendMouseSetting(type, profile, kind);
    device.Run(link.TakeCommands());
}

// The members are references, so what a run changes in the state and model is seen by the caller,
// and a Run must not outlive them.
struct Run {
    MouseApplyState& s;
    CMouseConfig& config;
    CMouseDeviceLink& link;
    DeviceLink& device;
    CMacroStore* store;
    const CDuiString& folder;
    const MouseApplyHooks& hooks;
    bool renewStamp = false;

    int Profile() const { return CMouseConfig::ClampProfile(s.currentProfile); }

    // The full way does not loop over repeatCount; link.RepeatCount already carries it from
    // RunMouseApply.
    void SendProfileCommands(bool full) {
        if (full) {
            link.KeysOnly = s.allProfiles;
            link.InitApply();
            device.Run(link.TakeCommands());
        } else {
            SendRepeated(link, device, s.repeatCount, s.pendingType, Profile(), 0);
        }
    }

    void Full() {
        int deviceProfile = 0;
        const bool profileRead = ReadMouseProfile(device, deviceProfile);
        bool differed = false;
        // Taken over before the stamps are compared, so that Profile() below names the mouse's
        // profile and its stamp is the one checked.
        if (profileRead && s.adoptDeviceProfile) {
            differed = deviceProfile != s.currentProfile;
            s.currentProfile = deviceProfile;
            config.curporfile = deviceProfile;
        }
        bool stampsRead = false;
        if (profileRead) {
            stampsRead = ReadMouseStamps(device, s.deviceStamps);
        } else {
            // Clears what an earlier run read, so old stamps cannot pass for the mouse's present
            // ones.
            for (auto& stamp : s.deviceStamps) stamp = 0;
        }
        const int p = Profile();
        // Both read results count as well as the stamps, because a stored stamp of 0 would equal a
        // cleared entry. With profile 2 active and 500 on both sides the run is in sync; 500
        // against 501 leads to a push.
        const bool inSync =
            profileRead && stampsRead && s.deviceStamps[p] == config.ProfileStamps[p];
        if (s.adoptDeviceProfile && differed) Call(hooks.SelectProfile, p);

        // Equal stamps are not enough when all profiles are to be written or the configuration was
        // replaced; both force the push below.
        if (inSync && !s.allProfiles && !s.configReplaced) {
            if (s.profileSwitch) SendRepeated(link, device, s.repeatCount, kMouseSetValues, p, 2);
            if (s.adoptDeviceProfile || s.profileSwitch) {
                link.LoadMouseKeyTables(config, store);
                link.ReadMouseStatus(device);
                // A negative found value leaves the model's own value in place. The mode goes into
                // mode entry 0, which holds the profile's selection.
                if (link.FoundLedMode >= 0) {
                    s.currentLedMode = link.FoundLedMode;
                    config.LedMode(p, 0).curselmode = link.FoundLedMode;
                    Call(hooks.SelectLedMode, link.FoundLedMode);
                }
                if (link.FoundDpiStage >= 0) {
                    config.Profile(p).cruseldpi = link.FoundDpiStage;
                    Call(hooks.SelectDpiStage, link.FoundDpiStage);
                }
                if (link.FoundRateOption >= 0) {
                    config.Profile(p).rateusbvalue = link.FoundRateOption;
                    Call(hooks.SelectReportRate, link.FoundRateOption);
                }
            }
        } else {
            renewStamp = true;
            link.LoadMouseKeyTables(config, store);
            SendProfileCommands(true);
        }
        // Saving waits until the adopted values are in the model, and comes before RenewStamp as
        // the StoreRenewedStamp hook expects.
        if (hooks.SaveConfig) {
            hooks.SaveConfig();
        } else {
            config.SaveConfigFile(MouseConfigFile(folder));
            SaveChipResetDpi(config, folder);
        }
    }

    void Single() {
        const int p = Profile();
        if (s.fireChanged) {
            if (p < static_cast<int>(config.KeyMaps.size())) {
                // Each fire button gets its own load and send, since the link holds one
                // KeyPosition at a time. Without a fire button nothing is sent and renewStamp
                // stays false.
                for (const auto& [name, rec] : config.KeyMaps[p]) {
                    if (rec.Code != kMouseCodeFire) continue;
                    renewStamp = true;
                    link.KeyPosition = MouseButtonNumber(name);
                    link.FireFlag = 1;
                    link.LoadMouseKeyTables(config, store);
                    SendProfileCommands(false);
                }
            }
            s.fireChanged = 0;
        } else {
            // The first value pending decides; the mouse takes no power-down time, so that one
            // alone sends nothing and the profile keeps its stamp.
            const int kind = s.pendingSleep ? 3 : s.pendingTracking ? 5 : s.pendingLiftOff ? 6 : 0;
            // Kind 0 means that no sleep, tracking or lift-off value is pending; the setting of
            // pendingType then goes for the selected button. Pending tracking alone gives kind 5.
            if (kind || !s.pendingPowerDown) {
                link.KeyPosition = s.selectedButton;
                renewStamp = true;
                link.LoadMouseKeyTables(config, store);
                if (kind) {
                    SendRepeated(link, device, s.repeatCount, kMouseSetValues, p, kind);
                } else {
                    SendProfileCommands(false);
                }
            }
            s.pendingSleep = s.pendingPowerDown = s.pendingTracking = s.pendingLiftOff = 0;
        }
        // Runs for a power-down time too, which is saved although no command was sent.
        Call(hooks.SaveAndNotify);
    }

    // Draws the new stamps, puts them into the tables, sends them and only then reports them. With
    // allProfiles set it covers profiles 0 to 2, otherwise just the current one.
    void RenewStamp() {
        const int p = Profile();
        const int first = s.allProfiles ? 0 : p;
        const int last = s.allProfiles ? kMouseProfiles - 1 : p;
        for (int q = first; q <= last; ++q) {
            // A stamp like the stored one would leave an unsaved profile in step.
            std::uint16_t stamp = 0;
            do {
                stamp = RandomProfileStamp();
            } while (stamp == config.ProfileStamps[q]);
            if (hooks.StoreRenewedStamp) {
                config.ProfileStamps[q] = stamp;
            } else {
                StoreProfileStamp(config, folder, q, stamp);
            }
        }
        // Must follow the loop above, so that the tables are loaded from a model that already
        // holds the new stamps.
        link.LoadMouseKeyTables(config, store);
        SendRepeated(link, device, s.repeatCount, kMouseSetValues, p, 1);
        for (int q = first; q <= last; ++q) {
            if (hooks.StoreRenewedStamp) {
                hooks.StoreRenewedStamp(q, config.ProfileStamps[q]);
            } else {
                Call(hooks.StampStored, q, config.ProfileStamps[q]);
            }
        }
    }
};

}  // namespace

// Everything between setting and clearing busy belongs to one run. An applyMode other than 1
// counts as a single setting.
void RunMouseApply(MouseApplyState& state, CMouseConfig& config, CMouseDeviceLink& link,
                   DeviceLink& device, CMacroStore* macroStore, const CDuiString& deviceFolder,
                   const MouseApplyHooks& hooks) {
    state.busy = 1;
    const int full = state.applyMode == 1 ? 1 : 0;
    if (!state.silent) Call(hooks.ShowApplyProgress, full, 1);
    state.repeatCount = state.connectionKind == 1 ? 1 : config.WriteTimes;
    link.RepeatCount = state.repeatCount;
    link.TakeCommands();  // nothing of an earlier run goes now

    Run run{state, config, link, device, macroStore, deviceFolder, hooks};
    if (full) {
        run.Full();
    } else {
        run.Single();
    }
    if (run.renewStamp) run.RenewStamp();

    Call(hooks.ShowLedModeItem, config.SelectedLedMode(run.Profile()));
    if (!state.silent) Call(hooks.ShowApplyProgress, full, 0);
    // These flags are requests for one run; left set, they would force a push or hide the progress
    // display in the next run on this state.
    state.configReplaced = 0;
    state.allProfiles = 0;
    state.profileSwitch = 0;
    state.adoptDeviceProfile = 0;
    state.silent = 0;
    state.busy = 0;
    if (!state.timerArmed) {
        state.timerArmed = 1;
        Call(hooks.ArmLinkTimer);
    }
}
