#pragma once
// The program's main window: owns the page controllers, the device finder, the tray icon and
// the shell's popups; routes notifications to the pages and handles the private messages.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/DeviceThreads.h"
#include "app/Routing.h"
#include "device/FindDev.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/page/MacroPage.h"
#include "mouse/page/MousePage.h"
#include "toolkit/UIlib.h"

class CMsgWnd;
class CCloseWnd;
class CPopTipWnd;

// Name of the single-instance lock, the window class and the title (settings: Init/MutexName).
extern CDuiString MainWindowClassName;
// "./" + the skin folder (settings: Init/ResPath); changed by the skin switch.
extern CDuiString ResourceFolder;

// Default address of the macro-sharing page; the settings' Set/MacroShareUrl overrides it.
inline constexpr const char* kDefaultMacroShareUrl = "http://localhost:8888/dedorezuze/Macro.html";

class CTalqMainWnd : public WindowImplBase {
public:
    CTalqMainWnd();
    ~CTalqMainWnd() override;

    LPCTSTR GetWindowClassName() const override { return MainWindowClassName.GetData(); }
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI&) override {}
    CDuiString GetSkinFile() override { return L"MainWnd.xml"; }
    LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR className) override;

    void RouteNotifyToPages(TNotifyUI& msg);
    void OnTimer(UINT id);

    void ExitApplication();
    void HideToTray();
    void ChangeSkin();
    void ReloadKeyboardSkin();
    std::vector<CDuiString> LoadHomeLayout();

    void SelectActiveDevice(int noQuery);
    void SelectDevice(int index, const CDuiString& reason);
    void LoadKeyboardVorn(const CDuiString& reason, const CDuiString& folder,
                          const CDuiString& name);
    void LoadMouseVorn(const CDuiString& reason, const CDuiString& folder, const CDuiString& name);

    // Runs fn after ms milliseconds on the UI thread while the event loop goes on; steps
    // queued this way run one after the other, in the order they were queued.
    void RunAfter(UINT ms, std::function<void()> fn);
    bool HasPendingSteps() const { return !m_steps.empty(); }

    // Sees every notification the window hands to a page (diagnostics and tests).
    void SetRouteObserver(std::function<void(NotifyPage, const TNotifyUI&)> observer) {
        m_routeObserver = std::move(observer);
    }

    // The device threads: dispatcher, hot plug and readers. Started by the start sequence,
    // stopped (and joined) at exit and when the window goes.
    void StartDeviceReaders();
    void StopDeviceThreads();
    CDeviceThreads* DeviceThreads() const { return m_threads.get(); }
    // Sees every message the window handles itself, before it is handled (tests).
    void SetMessageObserver(std::function<void(UINT, WPARAM, LPARAM)> observer) {
        m_messageObserver = std::move(observer);
    }

    CDuiString SettingsFile() const;
    CMsgWnd* CurrentMessageWindow() const { return m_msgWnd; }
    CCloseWnd* CloseWindow() const { return m_closeWnd; }
    CPopTipWnd* TipWindow() const { return m_tipWnd; }
    CMenuWnd* TrayMenu() const { return m_trayMenu; }

    // Members by role.
    CMsgWnd* m_msgWnd = nullptr;
    CCloseWnd* m_closeWnd = nullptr;
    int DpiStage = 0;
    CDuiString DpiGearLabel;
    CDuiString DpiDeviceName;
    int DpiGear = 0;
    RECT SavedWindowRect;
    int CloseOption = 0;
    int Remind = 1;
    BYTE ActiveDeviceKind = 2;
    int UpdateMarker = 0;
    int CentredOnce = 0;
    HWND SleepPopup = nullptr;
    CDuiString SettingsPath;
    CDuiString PreResPath1;
    CDuiString PreResPath2;
    int SkinChanged = 0;
    std::vector<CDuiString> PlacedControls;
    CDuiString SkinFolder = L"./res_black";
    CMousePage MousePage;
    CKBPageCtrl KBPage;
    CMacroPage MacroPage;
    BYTE ResetPending = 0;
    CTrayIcon Tray;
    CMenuWnd* m_trayMenu = nullptr;
    CMenuWnd* m_groupMenu = nullptr;
    int LanguageIndex = 0;
    std::vector<DeviceRecord> PreviousDevices;
    int CurrentLanguageIndex = 0;
    int BleAnswered = 0;
    int BridgeRegistered = 0;
    std::map<int, int> KeyMap;
    std::map<int, int> LedMap;
    CDuiString CurrentMouseFolder = L"NULL";
    CDuiString CurrentKeyboardFolder = L"NULL";
    // The finder reads its settings and writes its log below the instance path, as the rest
    // of the window does.
    static FindDevPaths FinderPaths();
    FindDev Finder{FinderPaths()};
    int DeviceLinked = 0;
    int ActiveIndex = 0;
    CDuiString CommandLine;
    int Hidden = 0;
    int LastLinkState = 0;
    int BleConnectAttempted = 0;
    BYTE BleRetries = 0;

private:
    void OnWindowInit();
    void FinishWindowInit();
    void NotifyPageFromMessage(const wchar_t* type, WPARAM wParam, LPARAM lParam, int page);
    void RouteBuilt(TNotifyUI& msg);
    void ReloadTexts();
    void CloseMessageWindow(UINT result);
    void ShowOverlay(bool show);
    void RestoreFromTray(bool query);
    void OnDeviceChange(WPARAM event, LPARAM data);
    void NextDeviceChange();
    void FinishDeviceChange();
    DeviceUiCalls DeviceCalls();
    void OpenMacroShare();
    void CentreOverMain(HWND wnd);
    void OnMouseMove(POINT pt);
    bool OnLButtonDown(POINT pt);
    bool OnLButtonUp(POINT pt);
    void OnRButtonUp(POINT pt);
    bool IsMacroTab();
    bool IsWindowInitDone() const { return m_initDone; }

    struct Step {
        UINT ms;
        std::function<void()> fn;
    };
    std::deque<Step> m_steps;
    bool m_stepArmed = false;
    struct PendingDeviceChange {
        WPARAM event;
        bool hasData;
        DEV_BROADCAST_DEVICEINTERFACE data;
    };
    std::deque<PendingDeviceChange> m_deviceChanges;
    bool m_deviceWait = false;
    bool m_initDone = false;
    CPopTipWnd* m_tipWnd = nullptr;
    std::function<void(NotifyPage, const TNotifyUI&)> m_routeObserver;
    std::function<void(UINT, WPARAM, LPARAM)> m_messageObserver;
    std::unique_ptr<CDeviceThreads> m_threads;
    bool m_threadsStopped = false;
};

// Timer ids of the main window.
inline constexpr UINT kMouseLinkTimer = 2;
inline constexpr UINT kKeyboardLinkTimer = 3;
inline constexpr UINT kStepTimer = 90;
inline constexpr UINT kLinkTimerMs = 20000;
