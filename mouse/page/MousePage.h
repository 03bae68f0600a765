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
#include <memory>
#include <vector>

#include "mouse/MouseConfig.h"
#include "mouse/page/MouseReaderSnapshot.h"
#include "toolkit/UIManager.h"
#include "ui/SnapshotCell.h"
#include "ui/TextPair.h"

class CMacroStore;

class CMousePage {
public:
    CMousePage() = default;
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
    // The apply worker's progress overlay.
    void ShowApplyProgress(int full, int shown);
    CDuiString GetText(const CDuiString& id) const;
    // Gears of the sensor: the DPI indicator's slider maximum.
    int GearCount() const { return Model.DPI_GEAR_NUM; }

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

private:
    SnapshotCell<MouseReaderSnapshot> m_snapshot;
};
