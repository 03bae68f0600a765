#pragma once
// The keyboard page controller. The shell owns it by value, plants the window, the macro page
// and the link kind into it at window initialisation, routes notifications to it and reads its
// busy flags before it starts applies or link queries. Every operation runs on the UI thread.
//
// Reader threads never touch the page or its model. They read a snapshot
// (KBReaderSnapshot: slot, slot count, lighting mode, the slot's keys by matrix position, the
// knob keys, the effect-to-mode table) that the page publishes, immutable, whenever its model,
// slot or mode changes: every operation below that changes one of them ends with
// PublishReaderSnapshot. A reader holds the snapshot it took for as long as it likes; the cell
// lock is held only to swap or copy the pointer.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "keyboard/KBApply.h"
#include "device/DeviceLink.h"
#include "keyboard/KBApplyBuilder.h"
#include "keyboard/KBConfig.h"
#include "keyboard/KeyNameTable.h"
#include "keyboard/page/KBPageHelper.h"
#include "keyboard/page/KBReaderSnapshot.h"
#include "keyboard/page/KBSetCtrl.h"
#include "toolkit/UIManager.h"
#include "ui/SnapshotCell.h"
#include "ui/TextPair.h"

class CMacroPage;
class CMacroStore;
class CMenuWnd;
class CPopTipWnd;

class CKBPageCtrl {
public:
    CKBPageCtrl();
    CKBPageCtrl(const CKBPageCtrl&) = delete;
    CKBPageCtrl& operator=(const CKBPageCtrl&) = delete;

    // ---- Called by the shell, the device threads (on the UI thread) and the popups.
    void Notify(TNotifyUI& msg);
    void LoadLanguageTexts();
    void LoadPositionFiles(const CDuiString& positionFolder);
    // Loads the selected keyboard's configuration (message 2034, a Bluetooth LE link, an import).
    void LoadProfiles(CMacroStore* store);
    // Factory reset reported by the keyboard.
    void ResetConfig();
    // Saves the current profile, rebuilds the macros' bound keys and posts 2047.
    void SaveAndNotify();
    void SaveCurrentProfile();
    // Starts the apply worker; mode 1 pushes the whole profile, 0 a single setting.
    void StartApplyThread(int mode);
    void ResolveMacroBindings(CMacroStore* store);
    void MarkChangedKeys();
    void RefreshKeyPage();
    void RefreshScrollKeys();
    void RefreshLedPanel();
    void SelectLedMode(int mode);
    void SelectSlot(int slot);
    // The apply worker's progress overlay.
    void ShowApplyProgress(int full, int shown);
    // The page's text of an id ("Tip", "NoDevice", ...); the id itself when none is loaded.
    CDuiString GetText(const CDuiString& id) const;

    // ---- What the reader threads read (any thread).
    std::shared_ptr<const KBReaderSnapshot> ReaderSnapshot() const { return m_snapshot.Get(); }
    // Builds the snapshot from the model, the current slot and mode, and publishes it.
    void PublishReaderSnapshot();

    // ---- Members the shell plants or reads.
    CKBConfig Model;
    KeyNameTable KeyNames;
    CDuiString SkinFolder;
    CDuiString DevicePath;
    CDuiString DeviceName;
    CMacroStore* MacroStore = nullptr;
    CMacroPage* MacroPage = nullptr;
    const BYTE* LinkKind = nullptr;
    // The keyboard's link: every request of the page and its worker goes there.
    std::shared_ptr<DeviceLink> Link;
    // The keyboard is linked over Bluetooth LE.
    bool OverBle() const;
    HWND Hwnd = nullptr;
    CPaintManagerUI* Pm = nullptr;
    CPopTipWnd* TipWnd = nullptr;
    // The page's texts of the current language file ("KeyboardPopUI", "Keyboard").
    std::vector<TextPair> LanguageTexts;

    // Flags that the apply worker, the link queries and the UI thread share.
    // Set while an apply runs or a link query reads.
    std::atomic<int> Busy{0};
    std::atomic<int> SlotSwitchPending{0};
    // Set while every profile is pushed after a macro change; the close, minimise and
    // settings buttons wait for it.
    std::atomic<int> AllProfilesPending{0};
    std::atomic<int> TimerArmed{0};
    std::atomic<int> FirstApply{0};
    // The keyboard reported its slot itself: the next full apply does not ask for it.
    std::atomic<int> DeviceReportedSlot{0};

    // UI thread only.
    int SkinReloading = 0;
    int CurrentSlot = 0;
    int CurrentLedMode = 0;
    int PendingSlot = 0;
    int PendingKind = 0;
    int SleepChanged = 0;
    int SleepChangedForDevice = 0;

    // ==== Page structure, start and the reactions to keyboard reports (KBPageStart.cpp,
    // KBPageKeys.cpp, KBPageNotify.cpp). Kept in one block of its own.

    ~CKBPageCtrl();
    // Reloads the model from the device's files, without the device and the profiles.
    void ReloadConfig();

    // Key side, as loads and reactions refresh it.
    void RefreshKeyTexts();
    CDuiString GetDefaultKeyName(const CDuiString& name) const;
    // "M:" + the macro's name, "Macro_Null" when the library holds no such macro.
    CDuiString FindMacroName(const CDuiString& groupGuid, const CDuiString& macroGuid) const;
    void RebuildMemMacroLists();
    // The macros' lists of keys bound to them, for this keyboard's name.
    void UpdateMacroBindKeys();
    void MarkKeyIfChanged(const CDuiString& name, CControlUI* control);
    void RefreshFnButtons();
    void RefreshSlotTexts();
    void RefreshProfileUseFlags();

    // The reactions to keyboard reports are the main window's, made of the operations above:
    // ResetConfig for a factory reset; SelectSlot, SelectLedMode and RefreshKeyPage for a
    // lighting state or a profile key. Each of them publishes the reader snapshot.

    // Handlers the dispatcher routes to. The key-assignment, profile and menu handlers of
    // later panels start here with what the page already needs.
    void OnClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    void OnPopupResult(TNotifyUI& msg);
    void OnMenuCommand(TNotifyUI& msg);
    void FinishProfileRename(CControlUI* sender);
    void ShowKeyTip(CControlUI* key);
    // Shared with the lighting panel (defined in KBLighting.cpp).
    // The lighting panel's notifications and the switch between the key and lighting views;
    // true when the notification was one of them.
    bool NotifyLighting(TNotifyUI& msg);
    // Reads section "LEDEN" of the feature file into LedModeVisibilityTable.
    void LoadLedModeList();
    CKBPageHelper Helper;
    std::map<int, std::vector<CDuiString>> LedModeVisibilityTable;
    // Set while the page itself changes the lighting controls: their notifications send nothing.
    int LedListGuard = 0;
    // Set while the page refreshes the slot options; mode selections are ignored meanwhile.
    int SlotTextGuard = 0;

    // Members of the page's start, in the order the page keeps them.
    std::vector<CDuiString> PlacedControls;
    std::vector<CDuiString> KeyControls;
    CDuiString FeatureFilePath;
    int ProfileNum = 0;
    std::vector<ProfileRecord> Profiles;
    std::vector<CDuiString> SlotProfileKeys;
    int RenameIndex = 0;
    int RenameActive = 0;
    int WriteCount = kKBDefaultWriteTimes;
    std::vector<CDuiString> MarkedKeys;
    CDuiString EditedControl;
    // Message texts ("Json Warn", "Tip", "MessageOK", "MessageCancel", "NoDevice",
    // "WireLessUnconnectTip" and its three lines), empty until a language is loaded.
    std::map<CDuiString, CDuiString> MessageTexts;
    // How an unreadable position file is reported; tests replace it. modal: a skin-wide file.
    std::function<void(const CDuiString& path, bool modal)> ReportPositionFile;

    // ==== Profiles and slots (KBPageProfiles.cpp) ====
    // Profile n lives in "<device>/Config/Profile<n>.json" and under key "Profile<n>" of
    // section AddProfile; the numbers stay dense (a delete renumbers the later ones). Paths
    // are made from the numbers only, never from a name read from the feature file.
    // The slot's profile takes the slot's keys and lighting and is written to its file.
    void SaveSlotProfile();
    // The user chose a slot ("DefaultProfile<n>"): saves the slot left, makes n current and
    // opens the panel on its profile tab.
    void SwitchSlot(const CDuiString& optionName);
    // Clicks of the slot options and of the profile list; true when the click was one.
    bool OnProfileClick(TNotifyUI& msg);
    void AddProfile();
    void DeleteProfile(int index);
    void StartProfileRename(int index);
    // "PopSelProfile": profile index into the current slot, then a full apply.
    void AssignProfileToSlot(int index);
    bool IsProfileNameTaken(const CDuiString& name, int suffix) const;
    int NextProfileNameSuffix(const CDuiString& name, int suffix) const;
    // Refills "list_KBSet_ProfileVal" from the profile records.
    void FillProfileList();
    // Index of the profile a slot shows, -1 when it shows none.
    int SlotProfileIndex(int slot) const;
    CDuiString ProfileFilePath(int index) const;
    // ==== Key assignment and device macro slots (KBPageBinding.cpp) ====
    // The key-assignment panel; it hears every notification of the page first.
    CKBSetCtrl SetCtrl;
    // Gives the panel the page's lists, slot, texts, window and paint manager.
    void PlantSetCtrl();
    // Shows the panel under the keyboard picture and opens it with openName (a key, a knob key
    // or a slot option) for EditedControl, the macro lists in place of the memory notice.
    void OpenPanel(const CDuiString& openName, const CDuiString& defaultText);
    // Opens the panel under the keyboard picture for a key or knob button.
    void OpenKeyPanel(CControlUI* button);
    // Shows the edited key's button pressed (a knob key without its slot number).
    void ShowKeyPressed(const CDuiString& edited);
    // The layer changed: a panel that is open shows the edited key on the new layer.
    void ReopenPanelForLayer(const CDuiString& layerButton);
    // The panel's own buttons the page answers ("opt_KBSet_MacroTab", "ConfirmMacroOverflow");
    // true when the name was one of them.
    bool OnPanelButton(const CDuiString& name);
    // "PopSetValue": the panel changed the edited key.
    void OnKeyChanged();
    // Gives the edited key's macro binding its device macro slot (the lowest free number).
    void UpdateMemInMacro();

    // ==== Lighting panel (KBLighting.cpp) ====
    // Shows the modes the keyboard offers and takes the current slot's mode.
    void ShowLedModes();
    void OpenColourPicker(const CDuiString& name);
    void OnColourEnableClick(const CDuiString& name);
    void OnSliderChanged(CControlUI* slider, bool released);
    // Sends the current slot's lighting (2068, kind 9); while an apply runs or a slot switch is
    // pending the change is kept and sent when the apply ends.
    void SendLightingChange();
    // The sleep time in the model goes to the keyboard (kind 2, no overlay), now or, while an
    // apply runs, when it ends.
    void SendSleepChange();
    // The mode entry the panel shows, null when the slot has no lighting.
    KBLedMode* CurrentLedEntry();
    CDuiString EditedColourControl;
    // Opens the colour picker; tests replace it (name of the colour button, its colour).
    std::function<void(const CDuiString&, DWORD)> ColourPickerOpener;

    // ==== Apply worker (KBApplyThread.cpp) ====
    // Request flags of the next full apply (import, reset, profile assignment); the worker takes
    // them when it starts, so one set while it runs waits for the next run. The key or knob
    // key a single apply sends is EditedControl.
    int ProfileAssigned = 0;
    int ConfigReplaced = 0;
    CKBApplyBuilder ApplyBuilder;
    std::array<std::uint16_t, kKBSlotCount> DeviceStamps{};
    // 1 when the last apply's writes failed (its slot was left out of step).
    int LastApplyFailed = 0;
    // From the start of an apply until every control update it caused was made. UI thread.
    bool ApplyRunning() const { return m_applyRunning; }

    // ==== More menu: import, export, reset of the current slot, key-matrix import
    // (KBPageMenu.cpp) ====
    // Opens the menu above the button.
    void OpenMoreMenu(CControlUI* button);
    // Reads a chosen "*.KB.Config" into the current slot (single profile) or slots 0 and 1; a
    // bad file changes nothing and shows the import error message.
    void ImportConfig();
    // The current slot's keys and lighting back to the factory copy, with the factory sleep time.
    void ResetCurrentSlot();
    // Replaces the keyboard's key matrix with a chosen file and forces a push. Refused (message,
    // nothing changed) for a file without any key of this keyboard, or when a copy fails.
    bool ImportKeyMatrix();
    // The file of the profile that the slot shows (made from its number, "Config/Profile<n>.json");
    // empty when the slot names no profile.
    CDuiString SlotProfilePath(int slot) const;
    // New stamps for slots 0..3, in the model and the feature file.
    void RenewProfileStamps();
    // "SleepTime" and "PDTime" of section [Reset] of the program's settings; a missing or
    // unusable value keeps the current one.
    void LoadResetSleepTimes();
    struct MenuCloser {
        void operator()(CMenuWnd* menu) const;
    };
    std::unique_ptr<CMenuWnd, MenuCloser> MoreMenu;

private:
    struct ApplyWorker;
    void FinishApply(int full, const KBApplyState& state);
    KBApplyHooks UiHooks();
    std::shared_ptr<ApplyWorker> m_worker;
    std::shared_ptr<void> m_lastRun;
    int m_deferredFull = 0;
    int m_deferredAllProfiles = 0;
    int m_deferredReportedSlot = 0;
    int m_deferredLighting = 0;
    int m_deferredSleep = 0;
    bool m_applyRunning = false;

    SnapshotCell<KBReaderSnapshot> m_snapshot;
};

// "Profile%d" of n, the key and file name of user profile n.
CDuiString KBProfileKey(int n);
// CopyLedModeBlock: the fourteen lighting modes of a profile, copied whole.
void CopyLedModeBlock(KBLedMode* destination, const KBLedMode* source);
