#pragma once
// The keyboard page controller. The shell owns it by value, plants its window, the macro
// library, the keyboard's link and itself as the page's host (Attach), and then only calls the
// operations below and reads the queries; the page's state is its own. The page starts its own
// applies on its link, and tells the host what crosses to the rest of the window (CKBPageHost:
// the macro library changed, the link timer, whether a keyboard is linked). Every operation
// runs on the UI thread.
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
#include <deque>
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
#include "keyboard/page/KBPageHost.h"
#include "keyboard/page/KBReaderSnapshot.h"
#include "keyboard/page/KBSetCtrl.h"
#include "toolkit/UIManager.h"
#include "ui/SnapshotCell.h"
#include "ui/TextPair.h"

class CMacroStore;
class CMenuWnd;
class CPopTipWnd;

class CKBPageCtrl {
public:
    CKBPageCtrl();
    ~CKBPageCtrl();
    CKBPageCtrl(const CKBPageCtrl&) = delete;
    CKBPageCtrl& operator=(const CKBPageCtrl&) = delete;

    // ==== Planting (the shell, once, at window initialisation) ====
    struct Setup {
        HWND hwnd = nullptr;
        CPaintManagerUI* pm = nullptr;
        CPopTipWnd* tipWnd = nullptr;
        CMacroStore* macroStore = nullptr;
        // The keyboard's link: every request of the page and its worker goes there.
        std::shared_ptr<DeviceLink> link;
        CKBPageHost* host = nullptr;
        // The skin folder the page's own skin files come from.
        CDuiString skinFolder;
    };
    void Attach(const Setup& setup);
    // Tests put a recorder between the page and its host.
    CKBPageHost* Host() const { return m_host; }
    void SetHost(CKBPageHost* host) { m_host = host; }

    // ==== Operations of the shell and the device events (UI thread) ====
    void Notify(TNotifyUI& msg);
    // The language's texts of the page ("KeyboardPopUI" and "Keyboard"), then LoadLanguageTexts.
    void SetLanguageTexts(std::vector<TextPair> texts);
    void LoadLanguageTexts();
    // The keyboard whose folder among the user's files (userfiles::KeyboardFolder) and name the page shows; its
    // controls are placed from positionFolder.
    void ShowKeyboard(const CDuiString& devicePath, const CDuiString& name,
                      const CDuiString& positionFolder);
    void LoadPositionFiles(const CDuiString& positionFolder);
    // The skin is rebuilt: the page ignores the selections the rebuild makes, then takes its
    // new folder.
    void BeginSkinReload();
    void EndSkinReload(const CDuiString& skinFolder);
    // Loads the selected keyboard's configuration (message 2034, a Bluetooth LE link, an import).
    // The keyboard's status question goes first (from the link's own thread over Bluetooth LE,
    // from the loader by cable; none while an apply or a link query holds the link). The files
    // are read on a loader thread of the page's, into copies; the UI thread then swaps the
    // loaded model in and refreshes the page. A load asked for while an apply runs starts when
    // the apply ends.
    //
    // From the call until the swap the page is loading (Loading()): whatever would change the
    // model or push it (an apply asked for, the keyboard's reports and answers, the user's
    // clicks and selections on the page, a save request, another load) is held and carried out
    // after the swap, once each and in the order it came (HoldWhileLoading); a held request
    // that starts an apply has the rest wait until that apply ended. Nothing pushes or saves a
    // model that is not loaded whole.
    void LoadProfiles(CMacroStore* store);
    bool Loading() const { return m_loading; }
    // While the page loads: keeps fn for after the swap and returns true. Else false (the
    // caller goes on at once).
    bool HoldWhileLoading(std::function<void()> fn);
    // The keyboard went while its files loaded: the load's result is thrown away when it comes,
    // and what was held for it goes too (it was meant for the keyboard that left). The page
    // keeps the model it had; the files are left as they were. (Once the loaded model is in
    // and only the page's refresh turns are left, the page goes on showing it: only what was
    // held goes.)
    void AbandonLoad();
    // Factory reset reported by the keyboard.
    void ResetConfig();
    // Saves the current profile, rebuilds the macros' bound keys and tells the macro library.
    void SaveAndNotify();
    // A profile that cannot be saved is said in a message window; the stamps an apply renews
    // after it then stay out of step with the keyboard, so the next apply repairs the slot.
    void SaveCurrentProfile();
    // Asks for an apply of kind (bit 7: the whole profile) for slot: nothing while an apply
    // runs or a link query reads, or when no keyboard is linked.
    void RequestApply(int kind, int slot);
    // Starts the apply worker; mode 1 pushes the whole profile, 0 the single setting asked for.
    void StartApplyThread(int mode);
    // The program starts: its first full apply asks the keyboard everything.
    void ExpectFirstApply();
    // A link came up while a link query read: the full apply it needs starts now.
    void ApplyAfterConnect();
    // Every profile goes to the keyboard (a bound macro changed); the close, minimise and
    // settings buttons wait until it has.
    void PushAllProfiles(CMacroStore* store);
    void ResolveMacroBindings(CMacroStore* store);
    void MarkChangedKeys();
    void RefreshKeyPage();
    void RefreshScrollKeys();
    void RefreshLedPanel();
    void SelectLedMode(int mode);
    void SelectSlot(int slot);
    // The apply worker's progress overlay.
    void ShowApplyProgress(int full, int shown);
    // The sleep time chosen in the sleep popup goes into the model and to the keyboard.
    void SetSleepTime(int minutes);

    // The keyboard's own reports, carried out on the UI thread.
    // The keyboard's profile key chose a slot (showSlot: the reporting record is the active one).
    void OnDeviceSlotKey(int slot, bool showSlot);
    // The keyboard's slot and mode keys.
    void OnDeviceSlotChanged(int slot, int mode);
    void OnDeviceModeChanged(int mode);
    // A lighting key of the keyboard (code as reported).
    void OnDeviceLightingKey(int code);
    // The sensor's lift-off value from a link answer.
    void SetLiftOff(int value);
    // Bluetooth LE answers: the status (lift-off, the feature file again), the stored stamps,
    // the slot, sleep and power-down times, the lighting header and a mode's record. The
    // lighting header answer returns the mode whose record is to be asked for, -1 for none.
    void OnBleStatus(int liftOff);
    void OnBleStamps(const std::array<std::uint16_t, kKBSlotCount>& stamps);
    // The Bluetooth LE link went: what the keyboard holds is unknown until it answers again.
    void ForgetDeviceStamps();
    void OnBleSlot(int slot);
    void OnBleSleepSeconds(int seconds);
    void OnBlePowerDown(int value);
    void OnBleLightingHeader(int effect, std::uint16_t effectMask);
    void OnBleLightingRecord(const std::uint8_t* p);
    // The bytes of a lighting record the page reads (speed, direction, brightness, the enable
    // bits and seven colours).
    static constexpr std::size_t kBleLightingRecordBytes = 4 + 3 * 7;

    // The keyboard's macro memory: which macros each slot keeps and the keys bound to them.
    // The macro page tells it of deleted macros.
    CKBMacroBindings& MacroBindings() { return m_model.macroBindings; }

    // A link query borrows the page's busy flag while it reads: false when the page is busy.
    bool BeginLinkQuery();
    void EndLinkQuery();

    // ==== Queries (any caller on the UI thread) ====
    // The page's text of an id ("Tip", "NoDevice", ...); the id itself when none is loaded.
    CDuiString GetText(const CDuiString& id) const;
    const CKBConfig& Model() const { return m_model; }
    const KeyNameTable& KeyNames() const { return m_keyNames; }
    const CDuiString& DevicePath() const { return m_devicePath; }
    const CDuiString& DeviceName() const { return m_deviceName; }
    int CurrentSlot() const { return m_currentSlot; }
    int CurrentLedMode() const { return m_currentLedMode; }
    // Set while an apply runs or a link query reads.
    bool Busy() const { return m_busy != 0; }
    // Changes of the settings window wait: an apply runs or a slot switch is pending.
    bool ChangesWait() const { return m_busy != 0 || m_slotSwitchPending != 0; }
    bool SlotSwitchPending() const { return m_slotSwitchPending != 0; }
    bool AllProfilesPending() const { return m_allProfilesPending != 0; }
    bool FirstApplyPending() const { return m_firstApply != 0; }
    bool DeviceReportedSlot() const { return m_deviceReportedSlot != 0; }
    // From the start of an apply until every control update it caused was made.
    bool ApplyRunning() const { return m_applyRunning; }
    // 1 when the last apply's writes failed (its slot was left out of step).
    int LastApplyFailed() const { return m_lastApplyFailed; }
    const std::array<std::uint16_t, kKBSlotCount>& DeviceStamps() const { return m_deviceStamps; }
    const std::vector<ProfileRecord>& Profiles() const { return m_profiles; }
    const std::vector<CDuiString>& SlotProfileKeys() const { return m_slotProfileKeys; }
    int ProfileNum() const { return m_profileNum; }
    const CDuiString& EditedControl() const { return m_editedControl; }
    // The keyboard is linked over Bluetooth LE.
    bool OverBle() const;

    // ---- What the reader threads read (any thread).
    std::shared_ptr<const KBReaderSnapshot> ReaderSnapshot() const { return m_snapshot.Get(); }
    // Builds the snapshot from the model, the current slot and mode, and publishes it.
    void PublishReaderSnapshot();

    // ---- Seams: how an unreadable position file is reported (modal: a skin-wide file), and
    // the colour picker (name of the colour button, its colour).
    void SetPositionFileReporter(std::function<void(const CDuiString&, bool)> report) {
        m_reportPositionFile = std::move(report);
    }
    void SetColourPickerOpener(std::function<void(const CDuiString&, DWORD)> open) {
        m_colourPickerOpener = std::move(open);
    }
    // Runs on the loader thread once a load's files are read, before its result goes to the UI
    // thread (tests hold a load there).
    void SetLoadHook(std::function<void()> hook) { m_loadHook = std::move(hook); }

    struct MenuCloser {
        void operator()(CMenuWnd* menu) const;
    };

private:
    friend struct KBPageProbe;

    // ==== Page structure, start and the reactions to keyboard reports (KBPageStart.cpp,
    // KBPageKeys.cpp, KBPageNotify.cpp).
    // Reloads the model from the device's files, without the device and the profiles.
    void ReloadConfig();
    // Key side, as loads and reactions refresh it.
    void RefreshKeyTexts();
    CDuiString GetDefaultKeyName(const CDuiString& name) const;
    // "M:" + the macro's name, "Macro_Null" when the library holds no such macro.
    CDuiString FindMacroName(const CDuiString& groupGuid, const CDuiString& macroGuid) const;
    void RebuildMemMacroLists();
    // The macros' lists of keys bound to them, for this keyboard's name. True when any list
    // changed.
    bool UpdateMacroBindKeys();
    // The same, and when a list changed the library is rebuilt and saved: a change that binds
    // or frees no macro leaves the library's file alone.
    void SaveMacroBindings();
    void MarkKeyIfChanged(const CDuiString& name, CControlUI* control);
    // Shows a key or knob button as its key stands on the edited layer: a changed key writes
    // its function on a blank cap of the changed look, an unchanged one shows the picture's
    // cap; pressed shows the clicked key.
    void ShowKeyCap(const CDuiString& button, bool pressed);
    // The layer switch and the caption over the keys that says which layer is edited.
    void RefreshFnButtons();
    void RefreshSlotTexts();
    void RefreshProfileUseFlags();
    // Handlers the dispatcher routes to.
    void OnClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    void OnPopupResult(TNotifyUI& msg);
    void OnMenuCommand(TNotifyUI& msg);
    void FinishProfileRename(CControlUI* sender);
    void ShowKeyTip(CControlUI* key);
    // The lighting panel's notifications and the switch between the key and lighting views;
    // true when the notification was one of them (KBLighting.cpp).
    bool NotifyLighting(TNotifyUI& msg);
    // Reads section "LEDEN" of the feature file into m_ledModeVisibilityTable.
    void LoadLedModeList();
    // The rows the current effect shows, closed up with a rule between their groups; the
    // symmetry switch stays hidden (the keyboard keeps no such setting).
    void ArrangeLedRows();
    // The preview: the keyboard of the key view, lit as the current effect and its colours,
    // brightness, speed and direction light it (animated only while the panel shows).
    void UpdateLedPreview();
    // The macro library changed: the host hears it once this notification is handled.
    void TellMacroLibraryChanged();
    // Runs fn on the UI thread after what is being handled now, unless the page has gone.
    void Later(std::function<void()> fn);

    // ==== Profiles and slots (KBPageProfiles.cpp) ====
    // Profile n lives in "<device>/Config/Profile<n>.json" and under key "Profile<n>" of
    // section AddProfile; the numbers stay dense (a delete renumbers the later ones). Paths
    // are made from the numbers only, never from a name read from the feature file.
    // The slot's profile takes the slot's keys and lighting and is written to its file.
    void SaveSlotProfile();
    // Writes the model's current slot into a profile file; a failure is said and remembered.
    void SaveProfileAt(const CDuiString& path);
    // A push over Bluetooth LE took the macro bindings out of its copy of the key maps (the
    // keyboard keeps no macros that way): the bindings it took go from the page's slots too,
    // and from their profiles, the keyboard's macro memory and the library's bound-key lists;
    // the user hears once which keys lost their macro.
    void DropMacroBindings(const std::array<KBKeyMap, kKBSlotCount>& maps);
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
    // Marks in "list_KBSet_ProfileVal" the profile the current slot keeps.
    void MarkSlotProfile();
    // Index of the profile a slot shows, -1 when it shows none.
    int SlotProfileIndex(int slot) const;
    CDuiString ProfileFilePath(int index) const;

    // ==== Key assignment and device macro slots (KBPageBinding.cpp) ====
    // Gives the panel the page's lists, slot, texts, window and paint manager.
    void PlantSetCtrl();
    // Shows the panel under the keyboard picture and opens it with openName (a key, a knob key
    // or a slot option) for m_editedControl, the macro lists in place of the memory notice.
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
    // The panel changed the edited key.
    void OnKeyChanged();
    // Gives the edited key's macro binding its device macro slot (the lowest free number).
    void UpdateMemInMacro();

    // ==== Lighting panel (KBLighting.cpp) ====
    // Shows the modes the keyboard offers and takes the current slot's mode.
    void ShowLedModes();
    void OpenColourPicker(const CDuiString& name);
    void OnColourEnableClick(const CDuiString& name);
    void OnSliderChanged(CControlUI* slider, bool released);
    // Sends the current slot's lighting (kind 9); while an apply runs or a slot switch is
    // pending the change is kept and sent when the apply ends.
    void SendLightingChange();
    // The sleep time in the model goes to the keyboard (kind 2, no overlay), now or, while an
    // apply runs, when it ends.
    void SendSleepChange();
    // The mode entry the panel shows, null when the slot has no lighting.
    KBLedMode* CurrentLedEntry();

    // ==== More menu: import, export, reset of the current slot, key-matrix import
    // (KBPageMenu.cpp) ====
    // Opens the menu above the button.
    void OpenMoreMenu(CControlUI* button);
    // Reads a chosen "*.KB.Config" into the current slot (single profile) or slots 0 and 1; a
    // bad file changes nothing and shows the import error message.
    void ImportConfig();
    // The current slot's keys and lighting back to the factory copy, with the factory sleep time.
    void ResetCurrentSlot();
    // Asks the question in the message window; true when the user chose its confirm button,
    // captioned by confirmId's text.
    bool Confirm(const CDuiString& question, const wchar_t* confirmId);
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

    // ==== Loader (KBPageStart.cpp) ====
    struct LoadRun;
    struct LoadWorkers;
    // Starts the loader thread on copies of the model (the link's status question first).
    void StartLoad();
    // The file half of a load, on the loader thread: everything comes from the keyboard's
    // folder into the run's own copies; nothing of the page is touched.
    static void ReadKeyboardFiles(LoadRun& run);
    // The loaded model goes in and the page shows it, in turns of the event loop; then what
    // was held runs.
    void FinishLoad(LoadRun& run);
    // One turn of that refresh: what it causes is not held.
    void RefreshStep(const std::function<void()>& step);
    // Carries out what was held, in order, until the page loads again, an apply runs or
    // nothing is left (FinishApply goes on with it).
    void RunHeld();
    // Notifications the page holds while it loads (clicks, selections, menu commands).
    bool HoldNotification(const TNotifyUI& msg);
    // The control is still on the page (a held notification's sender after a list was rebuilt).
    bool IsControlOnPage(const CControlUI* control, const CDuiString& name) const;

    // ==== Apply worker (KBApplyThread.cpp) ====
    struct ApplyWorker;
    void FinishApply(int full, const KBApplyState& state);
    // A change kept for when the running apply ends.
    enum class KeptChange { Full, Lighting, Sleep };
    struct Kept {
        KeptChange kind;
        int slot;
    };
    void Keep(KeptChange kind, int slot);
    // Starts the next run for what was kept (UI thread, no apply running):
    //   - a lighting change of a slot that is no longer the current one is not sent (the
    //     keyboard may be on another slot by now): its slot is put out of step, so the next
    //     full apply of that slot pushes it whole;
    //   - a full apply waiting goes first and covers the current slot's lighting and the sleep
    //     time kept: the slot is put out of step so that it pushes them once, within the whole
    //     profile (a push of every profile's keys and macros only covers nothing: they go after);
    //   - otherwise the first change kept goes alone.
    void RunKept();
    // The slot gets a stored stamp the keyboard does not hold.
    void MakeSlotOutOfStep(int slot);
    // Sends one single setting now (kind 9 lighting, 2 the sleep time).
    void StartSingle(int kind, int slot);
    KBApplyHooks UiHooks();

    // ---- What the shell planted.
    CKBPageHost* m_host = nullptr;
    HWND m_hwnd = nullptr;
    CPaintManagerUI* m_pm = nullptr;
    CPopTipWnd* m_tipWnd = nullptr;
    CMacroStore* m_macroStore = nullptr;
    std::shared_ptr<DeviceLink> m_link;
    CDuiString m_skinFolder;

    // ---- The keyboard shown and its model.
    CKBConfig m_model;
    KeyNameTable m_keyNames;
    CDuiString m_devicePath;
    CDuiString m_deviceName;
    // The page's texts of the current language file ("KeyboardPopUI", "Keyboard").
    std::vector<TextPair> m_languageTexts;
    // Message texts ("Json Warn", "Tip", "MessageOK", "MessageCancel", "NoDevice",
    // "WireLessUnconnectTip" and its three lines), empty until a language is loaded.
    std::map<CDuiString, CDuiString> m_messageTexts;

    // ---- Flags of the applies and the link queries. UI thread only; the worker reads copies.
    // Set while an apply runs or a link query reads.
    std::atomic<int> m_busy{0};
    std::atomic<int> m_slotSwitchPending{0};
    // Set while every profile is pushed after a macro change.
    std::atomic<int> m_allProfilesPending{0};
    std::atomic<int> m_firstApply{0};
    // The keyboard reported its slot itself: the next full apply does not ask for it.
    std::atomic<int> m_deviceReportedSlot{0};
    // Counts the slots the keyboard reported itself (its slot key): a run that started before
    // the last of them leaves the page on the keyboard's slot.
    unsigned m_deviceSlotReports = 0;
    int m_skinReloading = 0;
    int m_currentSlot = 0;
    int m_currentLedMode = 0;
    int m_pendingSlot = 0;
    int m_pendingKind = 0;
    int m_sleepChanged = 0;
    int m_sleepChangedForDevice = 0;

    // ---- Page structure.
    CKBPageHelper m_helper;
    std::map<int, std::vector<CDuiString>> m_ledModeVisibilityTable;
    // Set while the page itself changes the lighting controls: their notifications send nothing.
    int m_ledListGuard = 0;
    // Set while the page refreshes the slot options; mode selections are ignored meanwhile.
    int m_slotTextGuard = 0;
    std::vector<CDuiString> m_placedControls;
    std::vector<CDuiString> m_keyControls;
    CDuiString m_featureFilePath;
    int m_writeCount = kKBDefaultWriteTimes;
    // The key the user clicked last (none after a slot switch, while the panel shows the
    // profiles).
    std::vector<CDuiString> m_markedKeys;
    CDuiString m_editedControl;
    // The key picture's sheets of a changed key and of a changed key clicked (the key buttons'
    // position file names them); empty: changed keys take the hover and pressed images.
    CDuiString m_changedKeySheet;
    CDuiString m_changedDownKeySheet;
    std::function<void(const CDuiString& path, bool modal)> m_reportPositionFile;

    // ---- Profiles.
    int m_profileNum = 0;
    std::vector<ProfileRecord> m_profiles;
    std::vector<CDuiString> m_slotProfileKeys;
    int m_renameIndex = 0;
    int m_renameActive = 0;

    // ---- The key-assignment panel; it hears every notification of the page first.
    CKBSetCtrl m_setCtrl;

    // ---- Lighting panel.
    CDuiString m_editedColourControl;
    std::function<void(const CDuiString&, DWORD)> m_colourPickerOpener;

    // ---- Apply worker. Request flags of the next full apply (import, reset, profile
    // assignment); the worker takes them when it starts, so one set while it runs waits for the
    // next run. The key or knob key a single apply sends is m_editedControl.
    int m_profileAssigned = 0;
    int m_configReplaced = 0;
    CKBApplyBuilder m_applyBuilder;
    std::array<std::uint16_t, kKBSlotCount> m_deviceStamps{};
    int m_lastApplyFailed = 0;
    // The last save of a slot's profile failed: its stamp must not say the keyboard holds it.
    bool m_profileUnsaved = false;
    std::shared_ptr<ApplyWorker> m_worker;
    std::shared_ptr<void> m_lastRun;
    int m_deferredAllProfiles = 0;
    int m_deferredReportedSlot = 0;
    // Changes asked for while an apply ran or a slot switch waited, kept for when it ends, in
    // the order they were first asked for: a full apply once, a lighting change once per slot,
    // the sleep time once (each run sends the model's value as it is when the run starts).
    std::vector<Kept> m_kept;
    bool m_applyRunning = false;
    // ---- Loader. UI thread only; the loader thread works on its run's copies.
    bool m_loading = false;
    // The loaded model is in; the page's refresh turns have not all run yet.
    bool m_refreshing = false;
    // Set while a refresh turn runs.
    bool m_inRefresh = false;
    // The load waits for the apply that runs to end.
    bool m_loadAfterApply = false;
    // A load's result is taken only when its number is still the current one.
    int m_loadNumber = 0;
    // The path of the folder the model was last loaded from; saves go nowhere else.
    CDuiString m_loadedPath;
    // The loaded keyboard's files could not be read (its "Config" is no folder): the model is
    // made of defaults, and nothing of it goes to the keyboard.
    bool m_filesUnreadable = false;
    std::deque<std::function<void()>> m_held;
    std::function<void()> m_loadHook;
    std::shared_ptr<LoadWorkers> m_loaders;
    // Tasks the page posts to itself end with it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::unique_ptr<CMenuWnd, MenuCloser> m_moreMenu;
    SnapshotCell<KBReaderSnapshot> m_snapshot;
};

// "Profile%d" of n, the key and file name of user profile n.
CDuiString KBProfileKey(int n);
// CopyLedModeBlock: the fourteen lighting modes of a profile, copied whole.
void CopyLedModeBlock(KBLedMode* destination, const KBLedMode* source);
