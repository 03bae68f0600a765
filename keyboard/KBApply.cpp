#include "keyboard/KBApply.h"

#include <algorithm>

#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "keyboard/KeyNameTable.h"

namespace {

template <typename F, typename... Args>
void Call(const F& hook, const Args&... args) {
    if (hook) hook(args...);
}

struct Run {
    KBApplyState& s;
    CKBConfig& config;
    CKBApplyBuilder& builder;
    DeviceLink& link;
    CMacroStore* store;
    const KeyNameTable& keyNames;
    const CDuiString& folder;
    const KBApplyHooks& hooks;
    bool renewStamp = false;
    DeviceRequest request;  // the run's own reads

    // Sends what the builder prepared; the link counts the writes that failed.
    void Send() { builder.writeFailures += link.Run(builder.TakeCommands()); }

    int Slot() const { return CKBConfig::IsValidSlot(s.currentSlot) ? s.currentSlot : 0; }

    void Repeated(int type, int kind) {
        for (int i = 0; i < s.writeCount; ++i) builder.BuildKeyboardCommand(type, Slot(), kind);
        Send();
    }

    void SendProfileCommands(bool full) {
        if (full) {
            builder.keysAndMacrosOnly = s.allProfiles;
            builder.InitApply();
            Send();
        } else {
            Repeated(s.pendingType, 0);
        }
    }

    // The slot gets a stored stamp that neither the keyboard nor the builder holds, before
    // anything is sent: until the run renews it, the keyboard is out of step with the file.
    void MarkOutOfStep() {
        const int slot = Slot();
        std::uint16_t stamp = 0;
        do {
            stamp = NewProfileStamp();
        } while (stamp == s.deviceStamps[slot] || stamp == builder.Stamp(slot) ||
                 stamp == config.storedStamps[slot]);
        config.StoreProfileStamp(folder, slot, stamp);
        Call(hooks.StampStored, slot, stamp);
    }

    void Push() {
        LoadKeyMaps();
        MarkOutOfStep();
        SendProfileCommands(true);
        renewStamp = true;
    }

    // Over Bluetooth LE loading the key maps takes the macro bindings out of the run's model;
    // the page's model and profile file must lose them too.
    void LoadKeyMaps() {
        if (builder.LoadKeyMaps(config, store, keyNames))
            Call(hooks.MacroBindingsCleared, config.slotKeyMaps);
    }

    bool Read(std::uint8_t opcode, std::uint8_t subOp) {
        request = DeviceRequest{};
        request.opcode = opcode;
        request.subOp = subOp;
        return link.Read(request) == 1;
    }

    void AdoptLighting() {
        LoadKeyMaps();
        const bool ok = Read(kOpLighting, 0);
        const int mode = builder.AdoptDeviceLighting(config, ok, request.mode, request.colourMask);
        if (mode < 0) return;
        s.currentLedMode = mode;
        if (const KBLedMode* block = config.LightingOf(Slot())) {
            KBLedBlock copy{};
            std::copy(block, block + kKBLedModeCount, copy.begin());
            Call(hooks.AdoptLighting, Slot(), copy);
        }
        Call(hooks.SelectLedMode, mode);
    }

    // At start the run takes the slot the keyboard reported as the page's (one the page does
    // not offer counts as 0). True when that is another slot than the page's.
    bool TakeDeviceSlot(int reported) {
        const int slot = reported < kKBPageSlotCount ? reported : 0;
        const bool changed = slot != s.currentSlot;
        s.currentSlot = config.curporfile = slot;
        if (changed) s.currentLedMode = config.SelectedMode(slot);
        return changed;
    }

    void WiredFull() {
        const bool slotRead = Read(kOpDeviceValues, kSubProfile);
        // A failed read leaves the slot at 0.
        const bool slotChanged = s.firstApply && TakeDeviceSlot(request.profile);
        bool stampsRead = false;
        if (slotRead) {
            request.subOp = kSubStamp;
            stampsRead = link.Read(request) == 1;
            if (stampsRead) std::copy_n(request.stamps, kKBSlotCount, s.deviceStamps.begin());
        }
        if (s.firstApply && slotChanged) Call(hooks.SelectSlot, Slot());

        const int slot = Slot();
        const bool push = !slotRead || !stampsRead ||
                          s.deviceStamps[slot] != config.storedStamps[slot] || s.allProfiles ||
                          s.configReplaced || s.profileAssigned;
        if (push) {
            Push();
        } else {
            if (s.slotSwitch) Repeated(2, 2);
            if (s.firstApply || s.slotSwitch) AdoptLighting();
        }
        Call(hooks.SaveCurrentProfile);
    }

    void BleFull() {
        // Over the bridge the answers come later. At start the keyboard's slot is waited for,
        // so that what is pushed is the slot the keyboard is on; without its answer in time
        // the page's slot is pushed. The stamps are as the last answers left them, so whether
        // the slot is pushed is known before anything goes.
        const bool askSlot = !s.deviceReportedSlot && !s.slotSwitch;
        s.deviceReportedSlot = 0;
        if (askSlot) {
            request = DeviceRequest{};
            request.opcode = kOpDeviceValues;
            request.subOp = kSubProfile;
            if (s.firstApply) {
                if (link.ReadAnswered(request) == 1) TakeDeviceSlot(request.profile);
            } else {
                link.Read(request);
            }
        }
        const int slot = Slot();
        const bool push = s.deviceStamps[slot] != config.storedStamps[slot];
        // A slot chosen is told, not asked for; a whole push tells it itself.
        if (s.slotSwitch && !(push && !s.allProfiles)) {
            builder.BuildKeyboardCommand(2, slot, 2);
            Send();
        }
        Read(kOpDeviceValues, kSubStamp);
        if (push) {
            Push();
            Call(hooks.RebuildMemMacroLists);
            Call(hooks.MarkChangedKeys);
            Call(hooks.RefreshScrollKeys);
        } else {
            request = DeviceRequest{};
            request.opcode = kOpLighting;
            request.phase = 1;
            link.Read(request);
            builder.ReloadKeyMaps(config);
            Call(hooks.SelectLedMode, s.currentLedMode);
        }
        Call(hooks.SelectSlot, slot);
        Call(hooks.SaveCurrentProfile);
        // Over the bridge every apply ends with a new stamp.
        renewStamp = true;
    }

    void Single() {
        builder.keyName = s.editedControl;
        builder.LoadProfile(config, store);
        MarkOutOfStep();
        if (s.pendingSleep) {
            Repeated(2, 3);
        } else {
            SendProfileCommands(false);
        }
        s.pendingSleep = 0;
        renewStamp = true;
    }

    void RenewStamps() {
        const int slot = Slot();
        const auto before = config.storedStamps;
        auto renew = [this](int q) {
            const std::uint16_t stamp = NewProfileStamp();
            if (hooks.StoreRenewedStamp) {
                config.storedStamps[q] = stamp;
            } else {
                config.StoreProfileStamp(folder, q, stamp);
            }
        };
        if (s.allProfiles) {
            for (int q = 0; q < kKBLedProfileCount; ++q) renew(q);
        } else {
            renew(slot);
        }
        for (int q = 0; q < kKBSlotCount; ++q) {
            if (config.storedStamps[q] == before[q]) continue;
            if (hooks.StoreRenewedStamp) {
                hooks.StoreRenewedStamp(q, config.storedStamps[q]);
            } else {
                Call(hooks.StampStored, q, config.storedStamps[q]);
            }
        }
        builder.LoadProfile(config, store);
        Repeated(2, 1);
        if (builder.writeFailures == 0) {
            s.deviceStamps[slot] = config.storedStamps[slot];
            s.stampSentSlot = slot;
        }
    }
};

}  // namespace

void RunKeyboardApply(KBApplyState& state, CKBConfig& config, CKBApplyBuilder& builder,
                      DeviceLink& link, CMacroStore* macroStore, const KeyNameTable& keyNames,
                      const CDuiString& deviceFolder, const KBApplyHooks& hooks) {
    state.busy = 1;
    state.writesFailed = 0;
    state.stampSentSlot = -1;
    const int full = state.applyMode == 1 ? 1 : 0;
    if (!state.noOverlay) Call(hooks.ShowApplyProgress, full, 1);
    state.writeCount = state.linkKind == 1 ? 1 : config.WriteTimes;
    const bool ble = link.OverBle();
    if (ble) state.writeCount = 1;
    builder.repeatCount = state.writeCount;
    builder.writeFailures = 0;
    builder.overBle = ble;
    builder.TakeCommands();  // nothing of an earlier run goes now

    Run run{state, config, builder, link, macroStore, keyNames, deviceFolder, hooks, false, {}};
    if (full) {
        if (ble) {
            run.BleFull();
        } else {
            run.WiredFull();
        }
    } else {
        run.Single();
        Call(hooks.SaveCurrentProfile);
    }
    // A failed write keeps the slot out of step: the keyboard never gets the new stamp.
    if (run.renewStamp && builder.writeFailures == 0) run.RenewStamps();
    state.writesFailed = builder.writeFailures > 0 ? 1 : 0;

    Call(hooks.ShowLedModeItem, config.SelectedMode(run.Slot()));
    if (!state.noOverlay) Call(hooks.ShowApplyProgress, full, 0);
    state.profileAssigned = 0;
    state.configReplaced = 0;
    state.allProfiles = 0;
    state.slotSwitch = 0;
    state.firstApply = 0;
    state.noOverlay = 0;
    state.pendingSleep = 0;
    state.deviceReportedSlot = 0;
    state.busy = 0;
    if (!ble && !state.timerArmed) {
        state.timerArmed = 1;
        Call(hooks.ArmLinkTimer);
    }
}
