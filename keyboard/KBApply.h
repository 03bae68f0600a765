#pragma once
// What one run of the keyboard apply worker does, without threads or controls: a full apply
// (ask the keyboard for its slot and profile stamps, then adopt its state or push the whole
// profile) or a single setting, then new stamps and the end-of-run bookkeeping. The page runs
// it on its worker thread over a copy of its model and hands the control updates (the hooks)
// to the UI thread in the order they are called.
//
// Stamps and failed writes: a slot's stored stamp equals the keyboard's only while the keyboard
// holds the stored profile. Before anything is sent the slot gets a fresh stored stamp that the
// keyboard does not hold (in the model and the feature file); only when every write of the run
// went through does the keyboard receive the new stamp at the end. A push that fails or is cut
// short therefore leaves the slot out of step, and the next full apply pushes it again.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "keyboard/KBApplyBuilder.h"
#include "keyboard/KBConfig.h"
#include "platform/DuiString.h"

class CMacroStore;
class DeviceLink;
class KeyNameTable;

// One run's request and what it leaves behind. The page fills the request from its own flags
// when it starts the run; the run consumes them, so a request that arrives while it runs is
// kept for the next run.
struct KBApplyState {
    int applyMode = 0;    // 1 full, 0 single setting
    int linkKind = 1;     // ActiveDeviceKind: 1 by cable (every command once), else WriteTimes
    int pendingType = 0;  // 2 sleep time, 4 key, 5 knob key, 9 lighting
    int currentSlot = 0;
    int currentLedMode = 0;
    int profileAssigned = 0;  // another profile went into the slot: push
    int allProfiles = 0;      // a bound macro changed: push keys and macros, stamp slots 0..2
    int configReplaced = 0;   // import or reset: push
    int slotSwitch = 0;       // the keyboard must be told the slot
    int firstApply = 0;       // take the keyboard's slot as the page's
    int deviceReportedSlot = 0;
    int noOverlay = 0;
    int pendingSleep = 0;
    int timerArmed = 0;
    int writeCount = kKBDefaultWriteTimes;
    CDuiString editedControl;  // key or knob key a single setting sends
    std::array<std::uint16_t, kKBSlotCount> deviceStamps{};
    std::atomic<int> busy{0};
    // Set by the run: some write failed, the slot was left out of step.
    int writesFailed = 0;
    // Set by the run: the slot whose new stamp the keyboard took at the end (its entry of
    // deviceStamps holds it), -1 for none.
    int stampSentSlot = -1;
};

using KBSlotKeyMaps = std::array<KBKeyMap, kKBSlotCount>;

// Page operations the run asks for; every one may be left empty.
struct KBApplyHooks {
    std::function<void(int full, int shown)> ShowApplyProgress;
    std::function<void(int slot)> SelectSlot;
    std::function<void(int mode)> SelectLedMode;
    // The keyboard's lighting was taken over: the slot's lighting block as the run left it.
    std::function<void(int slot, const KBLedBlock& lighting)> AdoptLighting;
    // The run stored a new stamp for a slot (already in the feature file).
    std::function<void(int slot, std::uint16_t stamp)> StampStored;
    // The stamp the end of a run gives a slot, which the keyboard receives. The page stores it
    // after the save of the profile asked for before it, and only when that save worked: a
    // slot whose profile is not on disk keeps a stored stamp the keyboard does not hold. Left
    // empty, the run writes it into the feature file itself.
    std::function<void(int slot, std::uint16_t stamp)> StoreRenewedStamp;
    // Over Bluetooth LE the run took the macro bindings out of its model (the keyboard gets no
    // macros that way): the key maps as the run left them.
    std::function<void(const KBSlotKeyMaps& maps)> MacroBindingsCleared;
    std::function<void()> SaveCurrentProfile;
    std::function<void()> RebuildMemMacroLists;
    std::function<void()> MarkChangedKeys;
    std::function<void()> RefreshScrollKeys;
    // Selects the LED mode list's item of the slot's mode without reacting to it.
    std::function<void(int mode)> ShowLedModeItem;
    // Starts timer 3 of the main window.
    std::function<void()> ArmLinkTimer;
};

// One worker run over the keyboard's link. config is the run's own model; deviceFolder is
// the keyboard's folder among the user's files (userfiles::KeyboardFolder).
void RunKeyboardApply(KBApplyState& state, CKBConfig& config, CKBApplyBuilder& builder,
                      DeviceLink& link, CMacroStore* macroStore, const KeyNameTable& keyNames,
                      const CDuiString& deviceFolder, const KBApplyHooks& hooks);
