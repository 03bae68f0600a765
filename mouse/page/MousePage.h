#pragma once
// The mouse page controller. The shell owns it by value, plants what it gives once (Attach: the
// window, its paint manager, the connection kind and the host), names the mouse the page shows
// (ShowDevice, LinkDevice), routes the mouse's notifications, device events and menu commands
// to its operations and reads its state through the const queries below; it never writes the
// page's state. Every operation runs on the UI thread.
//
// The page starts its own applies. A change made on its controls (the button-assignment panel's
// among them, which tells the page directly) asks for its apply when the host says the mouse
// takes changes (CMousePageHost::MouseTakesChanges); else it is dropped with the flags it
// raised. What comes from outside goes through one operation each: RequestApply for the
// message 2051 of other windows, SetFeature for the settings window's feature values, the
// Select... operations and StartApplyThread for what the mouse reports, BeginLinkQuery,
// TakeLinkStatus and EndLinkQuery for the shell's link query. The page tells the host when the
// macro library changed.
//
// The apply worker runs one run of RunMouseApply at a time on a thread of its own, over copies
// of the page's model, command builder and apply request (and of the macro library) taken on
// the UI thread when the run starts, so the page, the shell and the devices' reports go on
// changing the model meanwhile. The run posts its control updates and its results (what the
// mouse reported, the stamps it stored) to the UI thread in the order it makes them, and its
// end last; all of them are carried out there. Busy is set when a run starts and cleared by
// that last step, on the UI thread, unless it starts the next run.
//
// A change asked for while a run goes on is kept and goes to the mouse when the run ends:
//   - a full apply waits as one, with its profile switch, import or reset;
//   - a single setting waits once, however often it is asked for, and sends the model's value
//     when its run starts, so the latest one; settings of different kinds (each button its
//     own) each go, in the order they were first asked for, one run each;
//   - a full apply waiting covers the single settings of the profile it applies: the profile
//     is made out of step (a new stored stamp the mouse does not hold), so the full apply
//     pushes it whole. Single settings of a profile that is no longer the current one are not
//     sent (the mouse may have left that profile by itself): their profile is made out of step
//     the same way and is pushed when it is applied next.
//
// Reader threads never touch the page or its model. They read a snapshot
// (MouseReaderSnapshot: the current profile's button functions and enabled DPI stages) that
// the page publishes, immutable, whenever its model or current profile changes: every
// operation below that changes one of them ends with PublishReaderSnapshot. Until the first
// publication there is none, and readers fall back to the device's own button defaults.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mouse/MouseApply.h"
#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "mouse/MouseFeature.h"
#include "mouse/page/DpiPopWnd.h"
#include "mouse/page/MouseKeyCtrl.h"
#include "mouse/page/MousePageHelper.h"
#include "mouse/page/MousePageHost.h"
#include "mouse/page/MouseReaderSnapshot.h"
#include "toolkit/UIManager.h"
#include "ui/SnapshotCell.h"
#include "ui/TextPair.h"

class CMacroStore;

// Text ids (section "Mouse" of the language files) of the page's messages.
inline constexpr const wchar_t* kMouseMsgTitle = L"MouseMsgTitle";
inline constexpr const wchar_t* kMouseMsgLastLeft = L"MouseMsgLastLeft";
inline constexpr const wchar_t* kMouseMsgNoLayout = L"MouseMsgNoLayout";
inline constexpr const wchar_t* kMouseMsgOk = L"MouseMsgOk";
inline constexpr const wchar_t* kMouseMsgCancel = L"MouseMsgCancel";

// The feature values the settings window sets.
enum class MouseFeatureValue { PowerSaving, SleepTime, Tracking, LiftOff, PowerDown };

// What the shell gives the page once, before anything else.
struct MousePageSetup {
    HWND hwnd = nullptr;
    CPaintManagerUI* pm = nullptr;
    // The active record's connection kind (1 the first catalogue record, by cable); the shell
    // keeps it up to date.
    const BYTE* connectionKind = nullptr;
    CMousePageHost* host = nullptr;
};

class CMousePage {
public:
    CMousePage();
    ~CMousePage();
    CMousePage(const CMousePage&) = delete;
    CMousePage& operator=(const CMousePage&) = delete;

    // ---- Set-up by the shell.
    void Attach(const MousePageSetup& setup);
    // The mouse the page shows: its device folder among the user's files (userfiles::MouseFolder) and its name.
    void ShowDevice(const CDuiString& devicePath, const CDuiString& name);
    // The link of the mouse the page shows (its catalogue record's), null without one. A worker
    // keeps the link it started with.
    void LinkDevice(std::shared_ptr<DeviceLink> device);
    // The language changed: the page's own texts start empty again.
    void ClearTexts();

    // ---- Called by the shell, the device threads (on the UI thread) and the popups.
    void Notify(TNotifyUI& msg);
    // Places the page's controls; returns the names of the placed controls.
    std::vector<CDuiString> LoadPositionFiles(const CDuiString& positionFolder);
    // Loads the selected mouse's configuration (message 2034 with 1, 1).
    void LoadConfig(CMacroStore* store);
    // Saves the configuration and tells the host that the macro library changed (message 2034
    // with 1, 2; after applies). A configuration that cannot be saved is said in a message
    // window; the stamps an apply renews after it then stay out of step with the mouse, so
    // the next apply repairs the profile.
    void SaveAndNotify();
    // Asks for an apply: mode 1 a full apply (with the switch, import or reset the page's flags
    // ask for), 0 the single setting of the last requested kind. It starts at once, or waits for
    // the run that goes on (see above). Dropped while a link query reads the mouse.
    void StartApplyThread(int mode);
    // An apply of kind (bit 7: a full apply) for profile, as message 2051 asks for it; dropped
    // unless the mouse takes changes. True when the page took it on.
    bool RequestApply(int kind, int profile);
    // A feature value of the settings window (its messages 2060 to 2063 and 2066; extra: the
    // ripple control beside the straight-line correction): goes into the model, is marked and
    // asks for its apply; the power-down time, which the mouse does not take, only goes into
    // the model (the apply log says so). Ignored while a profile chosen on the page waits to be
    // made the mouse's.
    void SetFeature(MouseFeatureValue feature, int value, int extra);
    void ResolveMacroBindings(CMacroStore* store);
    void ShowKeyTexts();
    // Restores the looks of markers and buttons when the pointer leaves name.
    void ShowKeyMarkers(const CDuiString& name);
    // The label of a gear of the sensor's gear table.
    CDuiString DpiGearText(int gear) const;
    void RefreshDpiPanel();
    void SelectDpiStage(int stage);
    // The mouse made stage current itself (its DPI button): the page shows it, and the model
    // and the configuration file keep it, so that nothing later sends an older stage.
    void TakeDeviceDpiStage(int stage);
    void SelectLedMode(int mode);
    void SelectProfile(int profile);
    void SelectReportRate(int option);
    // The language changed: the buttons' functions take the names the function lists give
    // them now, and the page shows them.
    void ShowLanguage();
    // An open button panel shows again what its button does now (in the current profile).
    void RefreshButtonPanel();
    // The mouse changed its DPI stage (0..7): the indicator shows it at the work area's corner
    // when the settings ask for it (Set/DpiPopEn, read now). Creates the indicator on first
    // use; from then on every DPI refresh gives its slider the gear count.
    void ShowDpiIndicator(int stage);
    // The same for a mouse the page does not hold: its model, profile and name.
    void ShowDpiIndicator(const CMouseConfig& model, int profile, int stage,
                          const CDuiString& deviceName);
    CDpiPopWnd* DpiIndicator() const { return m_dpiPop; }
    CDuiString GetText(const CDuiString& id) const;
    // The control whose colour the next "popcolor_ok" sets (the colour picker opens for it).
    void BeginColourEdit(const CDuiString& control);
    // Changes the model outside the page's controls, as a configuration given from elsewhere:
    // it counts as loaded and the readers' snapshot follows it. Asks for no apply.
    void EditModel(const std::function<void(CMouseConfig&)>& edit);
    // Waits for the worker thread of the run that goes on (tests and shut-down). The run's
    // steps posted to the UI thread, its end among them, still wait for the UI thread.
    void WaitForApply();
    // Shut-down: waits for the worker thread; from now on no run starts and nothing the worker
    // posted runs.
    void StopApplies();

    // ---- The shell's link query and the mouse's link timer (the window's timer kLinkTimer).
    static constexpr UINT kLinkTimer = 2;
    static constexpr UINT kLinkTimerMs = 20000;
    // The shell asks the mouse from the link's own thread and takes the answer when it comes;
    // the page is free meanwhile (its flag is held only while the shell handles a query or
    // takes an answer).
    // Takes the busy flag for a link query; false when a run or another query holds it.
    bool BeginLinkQuery();
    // The mouse answered the query for its sensor chip: the model takes the chip and the
    // device feature file's values for it (feature: loaded by the shell off the UI thread, as
    // CMouseConfig::LoadDeviceFeature loads them). The file's profile stamps are taken only
    // while the page still holds stampsAsked, those it held when the query went out: stamps
    // renewed since then are newer than the file as the query read it.
    void TakeLinkStatus(const CMouseConfig& feature,
                        const std::array<std::uint16_t, kMouseStamps>& stampsAsked);
    // The query is done: the flag goes back to a run that goes on, else it is free.
    void EndLinkQuery();
    // Arms the link timer unless it is armed or a link question is out; stops it.
    void KeepLinkTimer();
    void StopLinkTimer();
    // A link question is out (its answer not taken): the timer stops and nothing arms it, the
    // end of a run included, until the shell says the question is answered.
    void SetLinkQuestionOut(bool out);
    bool LinkQuestionOut() const { return m_linkQuestionOut != 0; }

    // ---- Queries.
    const CMouseConfig& Model() const { return m_model; }
    int CurrentProfile() const { return m_currentProfile; }
    int CurrentLedMode() const { return m_currentLedMode; }
    const CDuiString& DevicePath() const { return m_devicePath; }
    const CDuiString& DeviceName() const { return m_deviceName; }
    const std::shared_ptr<DeviceLink>& Device() const { return m_device; }
    // A run goes on (from its start until its last step on the UI thread) or a link query
    // reads the mouse; either uses the mouse's request block.
    bool Busy() const { return m_busy != 0; }
    // A profile chosen on the page has not been made the mouse's yet.
    bool ProfileSwitchPending() const { return m_profileSwitchPending != 0; }
    bool LinkTimerArmed() const { return m_timerArmed != 0; }
    // A run has started and its last UI-thread step has not run yet.
    bool ApplyRunning() const { return m_applyRunning != 0; }
    // Apply requests taken on, started at once or kept for later.
    int ApplyStarts() const { return m_applyStarts; }
    // The kind and profile of the last apply requested from outside (RequestApply).
    int PendingKind() const { return m_pendingKind; }
    int PendingProfile() const { return m_pendingProfile; }
    // The apply request and the command builder that the next run starts from.
    const MouseApplyState& ApplyRequest() const { return m_apply; }
    const CMouseDeviceLink& CommandBuilder() const { return m_link; }
    // The "More" menu while it is open.
    CMenuWnd* MoreMenu() const { return m_moreMenu; }
    // The button-assignment panel.
    CMouseKeyCtrl& KeyPanel() { return m_keyCtrl; }
    // The user's settings file ("Set.ini", userfiles::SettingsFile).
    CDuiString SettingsFile() const;
    // The configuration file of the device folder.
    CDuiString ConfigPath() const { return MouseConfigFile(m_devicePath); }

    // ---- What the reader threads read (any thread); null before the first publication.
    std::shared_ptr<const MouseReaderSnapshot> ReaderSnapshot() const { return m_snapshot.Get(); }

private:
    struct ApplyRun;
    // The steps the worker hands to the UI thread, in order. They wait here under the lock, and
    // a call posted to the UI thread carries out those that are there. Nothing of the worker's
    // travels through the toolkit's queue (the posted call finds the steps through a list under
    // a lock of its own): the locks order everything the worker did before a step before the
    // step, and ThreadSanitizer sees that they do.
    struct UiSteps {
        std::mutex mutex;
        std::deque<std::function<void()>> steps;
        bool open = true;  // false once the page stopped its applies: steps are dropped
        // Worker thread.
        void Post(const std::shared_ptr<UiSteps>& self, std::function<void()> step);
        // UI thread.
        void RunWaiting();
        void Close();
        // The posted call (UI thread): the steps of the next list in waitingLists.
        static void RunPosted();
        // The lists with steps waiting, one entry for each posted call.
        static std::mutex waitingMutex;
        static std::deque<std::weak_ptr<UiSteps>> waitingLists;
    };
    // One single setting: its type and, for a button, the button (kFireButtons: every button
    // holding the fire function); for the feature values the value's kind (3 to 6); for the
    // lighting kSilentLighting when only the power saving changed (sent without the progress
    // display).
    struct SingleSetting {
        int type = 0;
        int detail = 0;
        bool operator==(const SingleSetting&) const = default;
    };
    static constexpr int kFireButtons = -1;
    static constexpr int kSilentLighting = 1;
    // What waits for the end of the run that goes on.
    struct PendingApplies {
        int full = 0;
        int profileSwitch = 0;
        int configReplaced = 0;
        int allProfiles = 0;
        // By the profile they were made on, in the order they were first asked for.
        std::map<int, std::vector<SingleSetting>> singles;
        bool Empty() const { return !full && singles.empty(); }
        bool Waits(int profile, int type) const;
    };

    // The page's own handlers (through Notify).
    void OnClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    void OnOptionGroupChanged(TNotifyUI& msg);
    void OnSliderChanged(TNotifyUI& msg);
    void OnColourEnableClick(const CDuiString& name);
    void OnDpiStageEnableClick(const CDuiString& name);
    void OnMenuCommand(const CDuiString& item);
    void OnPopupResult(TNotifyUI& msg);
    // The button-assignment panel wrote the clicked button's new function into the model.
    void OnButtonFunctionApplied();
    void OpenKeyPopup(CControlUI* control, const CDuiString& name);
    // Closes the button-assignment panel (its Close button, another panel chosen).
    void CloseKeyPopup();
    void CommitDpiEditor(CControlUI* editor);
    void ShowGearText();
    int GearForText(const CDuiString& text) const;
    void ShowLedModes();
    void RefreshLedPanel();
    void ShowLedPreviewColour();
    void OpenColourPicker(CControlUI* control);
    void SaveChipResetDpi();
    // Writes the configuration file; a failure is said and remembered.
    void SaveConfigFile();
    // True when the library's lists of this mouse's bound buttons changed.
    bool UpdateMacroBindKeys();
    // Starts the desktop's own mouse settings; false where none is known.
    bool OpenSystemMouseSettings();
    // The apply worker's progress overlay.
    void ShowApplyProgress(int full, int shown);
    // Builds the snapshot from the model and the current profile and publishes it.
    void PublishReaderSnapshot();
    void TellMacroLibraryChanged();

    CControlUI* Find(const CDuiString& name) const;
    void SetLabel(const CDuiString& name, const CDuiString& text);
    // A change made on the page asks for its apply of type (0x82: the profile switch).
    void AskForApply(int type);
    void KeepRequest(int mode);
    // Starts the next run of what waits; false when nothing waits.
    bool StartNextApply();
    void FinishApply(const std::shared_ptr<ApplyRun>& run);
    MouseApplyHooks UiHooks(const std::shared_ptr<ApplyRun>& run);
    // The run's results that the UI thread takes over.
    bool SameDevice(const ApplyRun& run) const;
    void AdoptLedMode(ApplyRun& run, int mode);
    void AdoptDpiStage(ApplyRun& run, int stage);
    void AdoptReportRate(ApplyRun& run, int option);
    // A new stored stamp the mouse does not hold: the next full apply of the profile pushes it.
    void MakeOutOfStep(int profile);
    void UpdateStageLabel(int stage);
    void RefreshAfterReplace();
    SnapshotCell<MouseReaderSnapshot> m_snapshot;

    // Planted by the shell.
    CMouseConfig m_model;
    CMacroStore* m_macroStore = nullptr;
    CDuiString m_devicePath;
    CDuiString m_deviceName;
    HWND m_hwnd = nullptr;
    CPaintManagerUI* m_pm = nullptr;
    const BYTE* m_connectionKind = nullptr;
    CMousePageHost* m_host = nullptr;
    // The DPI indicator's texts; none are loaded, so the ids stand for themselves.
    std::vector<TextPair> m_texts;
    // See Busy(), ProfileSwitchPending() and LinkTimerArmed().
    std::atomic<int> m_busy{0};
    std::atomic<int> m_profileSwitchPending{0};
    std::atomic<int> m_timerArmed{0};
    int m_linkQuestionOut = 0;  // UI thread only

    // UI thread only.
    int m_configLoaded = 0;  // the model holds a loaded configuration
    int m_currentProfile = 0;
    int m_currentLedMode = 0;
    int m_pendingProfile = 0;
    int m_pendingKind = 0;
    // Feature values changed by the settings window (messages 2060 to 2063), waiting for the
    // next single-setting apply.
    int m_powerSavingChanged = 0;
    int m_sleepChanged = 0;
    int m_trackingChanged = 0;
    int m_liftOffChanged = 0;
    int m_lastChipIndex = -1;  // the chip index of the previous load
    int m_chipChanged = 0;

    // The apply request and the command builder that each run starts from (a copy of each),
    // and the page's helpers.
    MouseApplyState m_apply;
    CMouseDeviceLink m_link;
    std::shared_ptr<DeviceLink> m_device;
    CMousePageHelper m_helper;
    CMouseKeyCtrl m_keyCtrl;
    LedModeTable m_ledModeVisibilityTable;
    std::vector<CDuiString> m_placedControls;
    std::vector<CDuiString> m_popupControls;
    std::vector<CDuiString> m_buttonImages;  // selected image of each marker
    DWORD m_highlightColour = 0;
    CDuiString m_editedColourControl;
    int m_selectedButton = 0;
    int m_buttonClicked = 0;  // a button was clicked since the page was placed
    int m_optionGuard = 0;
    int m_ledListGuard = 0;
    int m_profileListGuard = 0;
    // The last save of the configuration failed: its stamps must not say the mouse holds it.
    bool m_configUnsaved = false;
    int m_resetDpi = 0;
    int m_allProfiles = 0;
    CMenuWnd* m_moreMenu = nullptr;
    int m_applyStarts = 0;
    // The kind of the last change made on the page that the mouse did not take (none was
    // linked then): the page's Apply sends it. 0 when every change went.
    int m_unsentKind = 0;

    // UI thread only. A run has started and its end has not been handled; what waits for it.
    int m_applyRunning = 0;
    int m_appliesStopped = 0;
    PendingApplies m_pending;
    // A profile chosen on the page asks for its full apply (until the request is taken), and
    // the run that goes on makes a chosen profile the mouse's.
    int m_switchAsked = 0;
    int m_switchRunning = 0;
    // The page sets its own controls: what they notify meanwhile asks for no apply. A count,
    // so that the page's operations may nest.
    int m_ownUpdate = 0;
    std::thread m_worker;
    std::shared_ptr<UiSteps> m_uiSteps = std::make_shared<UiSteps>();
    CDpiPopWnd* m_dpiPop = nullptr;
};
