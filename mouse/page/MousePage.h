#pragma once
// The mouse page controller. The shell owns it by value, routes the mouse's notifications and
// menu commands to it and reads its busy flags before applies and link queries. Every
// operation runs on the UI thread.
//
// Reader threads never touch the page or its model. They read a snapshot
// (MouseReaderSnapshot: the current profile's button functions and enabled DPI stages) that
// the page publishes, immutable, whenever its model or current profile changes: every
// operation below that changes one of them ends with PublishReaderSnapshot. Until the first
// publication there is none, and readers fall back to the device's own button defaults.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "mouse/MouseApply.h"
#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "mouse/MouseFeature.h"
#include "mouse/page/DpiPopWnd.h"
#include "mouse/page/MouseKeyCtrl.h"
#include "mouse/page/MousePageHelper.h"
#include "mouse/page/MouseReaderSnapshot.h"
#include "toolkit/UIManager.h"
#include "ui/SnapshotCell.h"
#include "ui/TextPair.h"

class CMacroStore;

// Text ids (section "Mouse" of the language files) of the page's messages.
inline constexpr const wchar_t* kMouseMsgTitle = L"MouseMsgTitle";
inline constexpr const wchar_t* kMouseMsgLastLeft = L"MouseMsgLastLeft";
inline constexpr const wchar_t* kMouseMsgNoLayout = L"MouseMsgNoLayout";
inline constexpr const wchar_t* kMouseMsgImportRefused = L"MouseMsgImportRefused";
inline constexpr const wchar_t* kMouseMsgOk = L"MouseMsgOk";
inline constexpr const wchar_t* kMouseMsgCancel = L"MouseMsgCancel";

class CMousePage {
public:
    CMousePage() = default;
    ~CMousePage();
    CMousePage(const CMousePage&) = delete;
    CMousePage& operator=(const CMousePage&) = delete;

    // ---- Called by the shell, the device threads (on the UI thread) and the popups.
    void Notify(TNotifyUI& msg);
    // Places the page's controls; returns the names of the placed controls.
    std::vector<CDuiString> LoadPositionFiles(const CDuiString& positionFolder);
    // Loads the selected mouse's configuration (message 2034 with 1, 1).
    void LoadConfig(CMacroStore* store);
    // Saves the configuration and tells the shell (message 2034 with 1, 2; after applies).
    void SaveAndNotify();
    // Starts the apply worker; mode 1 pushes the whole profile, 0 a single setting.
    void StartApplyThread(int mode);
    void ResolveMacroBindings(CMacroStore* store);
    void ShowKeyTexts();
    // Restores the looks of markers and buttons when the pointer leaves name.
    void ShowKeyMarkers(const CDuiString& name);
    // The label of a gear of the sensor's gear table.
    CDuiString DpiGearText(int gear) const;
    void RefreshDpiPanel();
    void RefreshLedPanel();
    void SelectDpiStage(int stage);
    void SelectLedMode(int mode);
    void SelectProfile(int profile);
    void SelectReportRate(int option);
    // The mouse changed its DPI stage (0..7): the indicator shows it when the settings ask
    // for it (Set/DpiPopEn). Creates the indicator on first use.
    void ShowDpiIndicator(int stage);
    CDpiPopWnd* DpiIndicator() const { return m_dpiPop; }
    // The apply worker's progress overlay.
    void ShowApplyProgress(int full, int shown);
    CDuiString GetText(const CDuiString& id) const;
    // Gears of the sensor: the DPI indicator's slider maximum.
    int GearCount() const { return Model.DPI_GEAR_NUM; }

    // ---- The page's own handlers (through Notify).
    void OnClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    void OnOptionGroupChanged(TNotifyUI& msg);
    void OnSliderChanged(TNotifyUI& msg);
    void OnColourEnableClick(const CDuiString& name);
    void OnDpiStageEnableClick(const CDuiString& name);
    void OnMenuCommand(const CDuiString& item);
    void OnPopupResult(TNotifyUI& msg);
    void OpenKeyPopup(CControlUI* control, const CDuiString& name);
    void CommitDpiEditor(CControlUI* editor);
    void ShowGearText();
    int GearForText(const CDuiString& text) const;
    void ShowLedModes();
    void OpenColourPicker(CControlUI* control);
    void SaveChipResetDpi();
    void UpdateMacroBindKeys();
    // Starts the desktop's own mouse settings; false where none is known.
    bool OpenSystemMouseSettings();
    // Waits for a running apply worker (tests and shut-down).
    void WaitForApply();
    // A worker has started and its last UI-thread step has not run yet.
    bool ApplyRunning() const { return m_workerActive != 0; }
    // The settings file ("res/Set.ini" under the instance path).
    CDuiString SettingsFile() const;
    // The configuration file of the device folder.
    CDuiString ConfigPath() const { return MouseConfigFile(DevicePath); }

    // ---- What the reader threads read (any thread); null before the first publication.
    std::shared_ptr<const MouseReaderSnapshot> ReaderSnapshot() const { return m_snapshot.Get(); }
    // Builds the snapshot from the model and the current profile and publishes it.
    void PublishReaderSnapshot();

    // ---- Members the shell plants or reads.
    CMouseConfig Model;
    CMacroStore* MacroStore = nullptr;
    CDuiString SkinFolder = L"./res_black";
    CDuiString DevicePath;
    CDuiString DeviceName;
    HWND Hwnd = nullptr;
    CPaintManagerUI* Pm = nullptr;
    // Runs a call on the UI thread and waits for it (planted by the main window); the apply
    // worker hands every control update through it, in order. Without one the worker runs on
    // the calling thread.
    std::function<void(const std::function<void()>&)> RunOnUi;
    // The active record's connection kind (1 the first catalogue record, by cable).
    const BYTE* ConnectionKind = nullptr;
    // The DPI indicator's texts ("Current DPI Position", "Profile1".."Profile4").
    std::vector<TextPair> Texts;

    // Flags that the apply worker, the link queries and the UI thread share.
    std::atomic<int> Busy{0};
    std::atomic<int> ProfileSwitchPending{0};
    std::atomic<int> TimerArmed{0};
    std::atomic<int> FirstApply{0};

    // UI thread only.
    int SkinReloading = 0;
    int ConfigLoaded = 0;  // the model holds a loaded configuration
    int CurrentProfile = 0;
    int CurrentLedMode = 0;
    int PendingProfile = 0;
    int PendingKind = 0;
    // Feature values changed by the settings window (messages 2060 to 2063, 2066), waiting
    // for the next single-setting apply.
    int PowerSavingChanged = 0;
    int SleepChanged = 0;
    int PowerDownChanged = 0;
    int TrackingChanged = 0;
    int LiftOffChanged = 0;
    int LastChipIndex = -1;  // the chip index of the previous load
    int ChipChanged = 0;
    int StageSelected = 0;  // the link display selected the current stage again
    DWORD SelectedColour = 0;

    // The apply state the worker runs on, its command builder and the page's helpers.
    MouseApplyState Apply;
    CMouseDeviceLink Link;
    // The link of the mouse the page shows (its catalogue record's); the shell sets it when it
    // selects a mouse. A worker keeps the link it started with.
    std::shared_ptr<DeviceLink> Device;
    CMousePageHelper Helper;
    CMouseKeyCtrl KeyCtrl;
    LedModeTable LedModeVisibilityTable;
    std::vector<CDuiString> PlacedControls;
    std::vector<CDuiString> PopupControls;
    std::vector<CDuiString> ButtonImages;  // selected image of each marker
    DWORD HighlightColour = 0;
    CDuiString EditedColourControl;
    int SelectedButton = 0;
    int ButtonClicked = 0;  // a button was clicked since the page was placed
    int OptionGuard = 0;
    int LedListGuard = 0;
    int ProfileListGuard = 0;
    int ResetDpi = 0;
    int AllProfiles = 0;
    CMenuWnd* MoreMenu = nullptr;
    // Apply requests the shell took on (tests read it).
    int ApplyStarts = 0;

private:
    CControlUI* Find(const CDuiString& name) const;
    void SetLabel(const CDuiString& name, const CDuiString& text);
    void RequestApply(int type);
    void RunWorker(int full, const std::shared_ptr<DeviceLink>& device);
    void UpdateStageLabel(int stage);
    void RefreshAfterReplace();
    void UiCall(const std::function<void()>& fn);
    bool EditRefused(const TNotifyUI& msg);
    SnapshotCell<MouseReaderSnapshot> m_snapshot;
    // UI thread only: a worker thread runs, and an edit was refused meanwhile.
    int m_workerActive = 0;
    int m_editDropped = 0;
    std::thread m_worker;
    CDpiPopWnd* m_dpiPop = nullptr;
};
