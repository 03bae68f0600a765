#pragma once
// The program's main window: owns the page controllers, the device finder, the tray icon and
// the shell's popups; routes notifications to the pages and handles the private messages.
//
// Its code is split by role, one source file each:
//   MainWndStart.cpp     construction, InitWindow and the "windowinit" start sequence
//   MainWndRouting.cpp   notifications, routing to the pages, mouse input, hit test
//   MainWndMessages.cpp  the message hub: one table from message number to handler
//   MainWndDevices.cpp   device selection, arrival and removal, device threads, link timers
//   MainWndLink.cpp      link and battery queries and the link display of each device
//   MainWndDeviceEvents.cpp  what the devices report: stage, profile, lighting, report rate
//   MainWndTray.cpp      shut-down, tray, skin switch and the shell's popups
//   MainWndPrefs.cpp     the settings window, the sleep-time popup, the version window and
//                        the updater
// Each role adds its messages to the hub through its own table (see MainWndHandlerTable).
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "app/DeviceThreads.h"
#include "app/Routing.h"
#include "device/BleHidBridge.h"
#include "device/DeviceRequest.h"
#include "device/FindDev.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/page/MacroPage.h"
#include "mouse/page/MousePage.h"
#include "prefs/ExtraFonts.h"
#include "platform/UserFiles.h"
#include "prefs/Language.h"
#include "prefs/UpdateCheck.h"
#include "toolkit/UIlib.h"

// A keyboard link query by cable or receiver: asked on the link's own thread, taken on the UI
// thread (MSG_KB_LINK_ANSWER).
struct KeyboardLinkAnswer {
    WPARAM query = 0;    // the query's wParam: 1 refreshes the link's display whatever it found
    LPARAM asked = 0;    // the query's lParam: 1 also takes the lift-off value
    int deviceKind = 1;  // the active device's kind when asked (1 cable, 2 receiver)
    bool hidden = false;  // asked while the window was hidden (a silent start among them)
    bool read = false;
    DeviceRequest status;
};

// A mouse link query: asked on the mouse link's own thread, taken on the UI thread
// (MSG_MOUSE_LINK_ANSWER). The link thread also reads the device's feature file for the sensor
// chip the mouse names, so the window only swaps it in.
struct MouseLinkAnswer {
    WPARAM query = 0;                 // 1 refreshes the link's display whatever it found
    LPARAM asked = 0;                 // 1 also takes the sensor chip
    int record = -1;                  // the catalogue record asked
    HidHandle handle = kNoHidHandle;  // its write handle when asked (a mouse back has another)
    bool cable = false;
    CDuiString folder;  // its device folder among the user's files (userfiles::MouseFolder)
    MouseLinkStatus status;
    bool featureRead = false;
    CMouseConfig feature;  // the feature file for status.chipIndex, when featureRead
    // The profile stamps the page held when the question went out: a page that renewed them
    // since (a reset, an import, an apply) keeps its own.
    std::array<std::uint16_t, kMouseStamps> stampsAsked{};
};

class CMsgWnd;
class CCloseWnd;
class CPopTipWnd;
class CTalqMainWnd;
class Setting;
class CKBSpecialFuncSet;
class SoftVersion;

// Name of the single-instance lock, the window class and the title (settings: Init/MutexName).
extern CDuiString MainWindowClassName;
// "./" + the skin folder (settings: Init/ResPath); changed by the skin switch.
extern CDuiString ResourceFolder;

// Default address of the macro-sharing page; the settings' Set/MacroShareUrl overrides it.
inline constexpr const char* kDefaultMacroShareUrl = "http://localhost:8888/dedorezuze/Macro.html";

// One row of the message hub: the handler of one window message. A handler sets handled when
// the message is consumed (the toolkit then skips its own handling).
using MainWndHandler = void (CTalqMainWnd::*)(UINT msg, WPARAM wParam, LPARAM lParam,
                                              BOOL& handled);
struct MainWndHandlerEntry {
    UINT msg;
    MainWndHandler handler;
};
using MainWndHandlerTable = std::span<const MainWndHandlerEntry>;

class CTalqMainWnd : public WindowImplBase, public CKBPageHost, public CMousePageHost,
                     public CMacroPageHost {
public:
    CTalqMainWnd();
    ~CTalqMainWnd() override;

    // ---- Toolkit window (MainWndStart.cpp, MainWndRouting.cpp, MainWndMessages.cpp)
    LPCTSTR GetWindowClassName() const override { return MainWindowClassName.GetData(); }
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI&) override {}
    CDuiString GetSkinFile() override { return L"MainWnd.xml"; }
    LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR className) override;

    // ---- Start (MainWndStart.cpp)
    std::vector<CDuiString> LoadHomeLayout();
    CDuiString SettingsFile() const;
    // Runs fn after ms milliseconds on the UI thread while the event loop goes on; steps
    // queued this way run one after the other, in the order they were queued.
    void RunAfter(UINT ms, std::function<void()> fn);
    bool HasPendingSteps() const { return !m_steps.empty(); }

    // ---- Routing (MainWndRouting.cpp)
    void RouteNotifyToPages(TNotifyUI& msg);
    // Sees every notification the window hands to a page (diagnostics and tests).
    void SetRouteObserver(std::function<void(NotifyPage, const TNotifyUI&)> observer) {
        m_routeObserver = std::move(observer);
    }
    // Message numbers that more than one role's table claims (the hub keeps the first row).
    static std::vector<UINT> ConflictingMessageRows();
    // Sees every message the window handles itself, before it is handled (tests).
    void SetMessageObserver(std::function<void(UINT, WPARAM, LPARAM)> observer) {
        m_messageObserver = std::move(observer);
    }

    // ---- Devices (MainWndDevices.cpp)
    void SelectActiveDevice(int noQuery);
    void SelectDevice(int index, const CDuiString& reason);
    void LoadKeyboardVorn(const CDuiString& reason, const CDuiString& folder,
                          const CDuiString& name);
    void LoadMouseVorn(const CDuiString& reason, const CDuiString& folder, const CDuiString& name);
    // The mouse page shows ("tab_device" at its mouse item).
    bool IsMousePageShown();
    // The mouse page's link := the selected mouse record's.
    void PointMouseLink();
    // The mouse page's changes go to the mouse while a keyboard or the mouse is linked.
    bool MouseTakesChanges() override;
    void SetBleLink(bool up);
    // The keyboard's link, and the link of the mouse whose state the window shows (a link to
    // no device while there is none).
    DeviceLink& KeyboardLink() { return *Finder.KeyboardLink; }

    // ---- The keyboard page's host (MainWndDevices.cpp)
    bool KeyboardLinked() const override { return DeviceLinked != 0; }
    int KeyboardLinkKind() const override { return ActiveDeviceKind; }
    bool KeyboardLinkTimerArmed() const override { return m_kbLinkTimerArmed; }
    // Keyboard link queries asked by cable or receiver whose answers are not taken yet.
    int KeyboardLinkQueriesWaiting() const { return m_kbLinkQueriesOut; }
    // Mouse link queries whose answers are not taken yet: the question out and the queries
    // that wait for it (they go as one question once its answer is taken).
    int MouseLinkQueriesWaiting() const {
        return (m_mouseQuestions.out ? 1 : 0) + (m_mouseQuestions.wanted ? 1 : 0);
    }
    void ArmKeyboardLinkTimer() override;
    void DisarmKeyboardLinkTimer() override;
    // An apply found the device gone: it shows gone now (MainWndLink.cpp).
    void KeyboardGone() override;
    void MouseGone() override;
    // Both the keyboard's and the mouse's page host (MainWndMessages.cpp).
    void MacroLibraryChanged() override;
    void MacroGroupsImported() override;
    // The keyboard page's notices go where the start's go (CurrentNotice).
    void TellUser(const CDuiString& title, const CDuiString& text) override;
    DeviceLink& MouseLink();
    void OnTimer(UINT id);
    // The device threads: dispatcher, hot plug and readers. Started by the start sequence,
    // stopped (and joined) at exit and when the window goes.
    void StartDeviceReaders();
    void StopDeviceThreads();
    CDeviceThreads* DeviceThreads() const { return m_threads.get(); }

    // ---- Link display and the devices' own reports (MainWndLink.cpp, MainWndDeviceEvents.cpp)
    // Loads every mouse record's configuration file into MouseModels.
    void LoadAllMouseConfigs();
    // The same for a device change, off the UI thread: a worker reads the files into new models
    // and TakeMouseConfigs swaps them in (it waits for the worker, which is done long before
    // the change's pause ends).
    void StartMouseConfigLoad();
    void TakeMouseConfigs();
    // The gear of stage in the mouse page's current profile (index is not looked at).
    int GetCurrentDpiGear(int index, int stage);
    void UpdateKeyboardConnectionUi(int applyAfterConnect);
    void UpdateMouseConnectionUi(int applyAfterConnect);
    // The mouse record whose link the mouse's display shows: the selected one, else the first
    // connected one, else the first mouse record; -1 without one.
    int LinkMouseRecord() const;
    bool AnyMouseConnected() const;

    // ---- Shut-down, tray, skin and popups (MainWndTray.cpp)
    void ExitApplication();
    // After the message loop has ended, however it ended: the window hides, its device threads
    // stop (a keyboard push still running ends first) and it is destroyed, which frees it,
    // before the libraries' own clean-up runs.
    void EndAfterLoop();
    void HideToTray();
    // The program's icon in the tray, made now when the tray came later; false without a tray.
    bool ShowTrayIcon();
    void ChangeSkin();
    void ReloadKeyboardSkin();
    CMsgWnd* CurrentMessageWindow() const { return m_msgWnd; }
    // The notice of the start (the program's folder cannot be written, or a present device
    // refuses this user while another one is linked), or of a click on the card of a device
    // that is not connected. Null when none shows.
    CMsgWnd* CurrentNotice() const { return m_noticeWnd; }
    CCloseWnd* CloseWindow() const { return m_closeWnd; }
    CPopTipWnd* TipWindow() const { return m_tipWnd; }
    CMenuWnd* TrayMenu() const { return m_trayMenu; }

    // ---- Preferences (MainWndPrefs.cpp)
    // Modal: they return once the window is gone.
    void OpenSettings();
    void OpenVersionWindow();
    // Under the sender, unless a sleep-time popup is open.
    void OpenSleepTimePopup(CControlUI* sender);
    // Whether this desktop has a system tray. Without one, what would hide to the tray
    // minimises to the task bar instead. Asked each time: a tray may come or go while the
    // program runs. TrayOverride (tests): 1 a tray, 0 none, -1 ask.
    bool HasTray() const;
    static inline int& TrayOverride = CTrayIcon::TrayOverride;
    // The open preference windows (cleared when they go).
    Setting* SettingsWindow = nullptr;
    CKBSpecialFuncSet* SleepPopupWindow = nullptr;
    SoftVersion* VersionWindow = nullptr;
    // Windows still open when the main window goes must not clear its slots afterwards.
    void ForgetPreferenceWindows();
    // The update check of message 2037 without wParam 1, off the UI thread.
    CUpdateCheckTask UpdateCheck;
    HttpLimits UpdateLimits;

    // ---- Macro page host (MainWndMessages.cpp)
    void OnBoundMacroChanged() override;
    // A bound macro changed since the keyboard's last full push: the next press outside the
    // macro page's editors pushes the keyboard's profiles.
    bool BoundMacroPending() const { return m_boundMacroPending; }

    // ---- Languages (MainWndLanguage.cpp)
    // Loads the language of index (a code's index of the language table) and applies it: title,
    // tray tip, page texts, control texts, widths and fonts.
    void SetLanguage(int index);
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) override;
    // The main window's text of id (any of the control-text sections); empty when none.
    CDuiString WindowText(LPCTSTR id) const;

    // ---- Members by role

private:
    // The device threads, declared before the pages: members go in the reverse order, so the
    // pages, and the apply workers they join, go while the threads' machinery is still there.
    // The threads themselves stop before any member goes (see the destructor).
    std::unique_ptr<CDeviceThreads> m_threads;

public:
    // The program's one macro library, which the pages edit and read; declared before them, so
    // that it outlives them.
    CMacroStore MacroLibrary;
    // Pages.
    CMousePage MousePage;
    CKBPageCtrl KBPage;
    CMacroPage MacroPage;

    // Devices: the finder owns the catalogue records and their handles.
    static FindDevPaths FinderPaths();
    FindDev Finder{FinderPaths()};
    // The page that receives the window's notifications: 2 the keyboard page, 1 the mouse
    // page, 0 the macro page. It routes notifications only: every request names its link.
    int CurrentPageKind = 0;
    std::vector<DeviceRecord> PreviousDevices;
    int DeviceLinked = 0;
    int ActiveIndex = 0;
    // The catalogue record of the mouse whose page the mouse's card shows; -1 until one is.
    int MouseIndex = -1;
    BYTE ActiveDeviceKind = 2;
    int LastLinkState = 0;
    BYTE ResetPending = 0;
    CDuiString CurrentMouseFolder = L"NULL";
    CDuiString CurrentKeyboardFolder = L"NULL";
    std::map<int, int> KeyMap;
    std::map<int, int> LedMap;
    // One mouse model per catalogue record (default for records that are no mouse).
    std::vector<CMouseConfig> MouseModels;
    // The mouse's own link display: its last link state and whether it shows the mouse linked.
    int LastMouseLinkState = 0;
    int MouseLinked = 0;
    // What the status card shows for each device; the card shows the device whose page shows.
    struct LinkStatus {
        CDuiString icon;
        bool charging = false;
        int battery = -1;  // -1: not known yet
    };
    LinkStatus KeyboardStatus;
    LinkStatus MouseStatus;

    // Bluetooth LE (MainWndBle.cpp): the bridge reports with message 2065.
    int BleAnswered = 0;
    int BridgeRegistered = 0;
    int BleConnectAttempted = 0;
    BYTE BleRetries = 0;
    // The Fn marks of the keyboard's reports over Bluetooth LE (the readers keep their own).
    FnMarks BleFnMarks;
    // The pause before a failed attempt is made again, and the bridge's options; tests
    // shorten them before the window starts.
    UINT BleRetryMs = 10000;
    BleBridgeOptions BleOptions;
    // Installs the bridge on the HID layer unless one is there already; 1.
    int RegisterBleBridge();
    // Asks the bridge to link the keyboard, unless it is linked over Bluetooth LE already.
    void ConnectBle();
    // The keyboard's input report and the answer to a read of opcode n, as the bridge's text.
    void OnBleInputReport(const std::string& text);
    void OnBleCommandReply(const std::string& text, int n);
    // A HID device arrived that no catalogue record takes: it may be the paired keyboard.
    void OnBleDeviceArrival();

    // Window state.
    CDuiString CommandLine;
    // What the program's start found of the user's folders, when it prepared them before the
    // window (the window then does not prepare them again); without it the window prepares them.
    std::optional<userfiles::Preparation> PreparedUserFolders;
    int Hidden = 0;
    int CentredOnce = 0;
    RECT SavedWindowRect;
    int UpdateMarker = 0;

    // Settings, skins and languages.
    CDuiString SettingsPath;
    int CloseOption = 0;
    int Remind = 1;
    CDuiString PreResPath1;
    CDuiString PreResPath2;
    int SkinChanged = 0;
    CDuiString SkinFolder = L"./res_black";
    std::vector<CDuiString> PlacedControls;
    int LanguageIndex = 0;
    int CurrentLanguageIndex = 0;
    CDuiString LanguagePath;
    LanguageTexts Language;
    CExtraFonts ExtraFonts;

    // Popups and tray.
    CMsgWnd* m_msgWnd = nullptr;
    CMsgWnd* m_noticeWnd = nullptr;
    // The card whose device a click found absent (0 the keyboard, 1 the mouse; -1 none), and
    // whether the notice that shows is the one that told it.
    int m_awaitedCard = -1;
    bool m_noticeTellsAbsent = false;
    CCloseWnd* m_closeWnd = nullptr;
    HWND SleepPopup = nullptr;
    CTrayIcon Tray;
    CMenuWnd* m_trayMenu = nullptr;
    CMenuWnd* m_groupMenu = nullptr;

private:
    // The hub's tables, one per role; the hub looks a message up in their union.
    static MainWndHandlerTable ShellMessageHandlers();
    static MainWndHandlerTable DeviceMessageHandlers();
    static MainWndHandlerTable TrayMessageHandlers();
    static MainWndHandlerTable InputMessageHandlers();
    static MainWndHandlerTable LanguageMessageHandlers();
    static MainWndHandlerTable PrefsMessageHandlers();
    static MainWndHandlerTable BleMessageHandlers();
    static std::vector<MainWndHandlerTable> RoleMessageTables();
    static const std::map<UINT, MainWndHandler>& MessageHub();

    // Start.
    void OnWindowInit();
    void FinishWindowInit();
    bool IsWindowInitDone() const { return m_initDone; }

    // Routing and input.
    void NotifyPageFromMessage(const wchar_t* type, WPARAM wParam, LPARAM lParam, int page);
    void RouteBuilt(TNotifyUI& msg);
    void ReloadTexts();
    bool IsMacroTab();
    void OnMouseMove(POINT pt);
    bool OnLButtonDown(POINT pt);
    bool OnLButtonUp(POINT pt);
    void OnRButtonUp(POINT pt);
    void OnWindowClick(const CDuiString& name, TNotifyUI& msg, bool& skipBase);
    void SelectActiveKeyboardPage();
    // From the macro tab back to the device pages (the page a card or the way back chose).
    void LeaveMacroTab();

    // Devices.
    void OnDeviceChange(WPARAM event, LPARAM data);
    void NextDeviceChange();
    void FinishDeviceChange();
    void ShowAccessChange();
    DeviceUiCalls DeviceCalls();
    // Link display helpers (MainWndLink.cpp).
    void ShowLinkStatus();
    void SetLinkIcon(bool mouse, const CDuiString& icon, bool charging);
    void SetBattery(bool mouse, int battery);
    // A status answer: by cable the device is linked and charging, else the answer says; the
    // status card takes the charge mark and the level. Returns the link flag.
    int TakeStatusAnswer(bool mouse, bool cable, int linkState, int battery);
    void ShowNotLinked(bool mouseTexts);
    // The tip of a receiver whose keyboard is not linked, in the language's words.
    CDuiString WirelessTipText() const;
    // Catalogue devices that are present but refused to this user (no udev rule yet).
    bool AnyAccessDenied() const;
    // What to do about them, with the udev rule's name and the commands that install it.
    CDuiString AccessDeniedText() const;
    // The start's notice (see CurrentNotice), when there is something to tell.
    void ShowStartNotice();
    // style: the message window's (3 the wide one for long texts with commands).
    void ShowNotice(const CDuiString& title, const CDuiString& text, int style = 3);
    void ShowLinkedCommon(bool mouse);
    // A device's card: present, or dimmed with "not connected" under its name, and then a
    // click on it says so instead of opening its page.
    void ShowDeviceCard(bool mouse, bool present);
    // A press on the card of a device that is not connected: tells the user; true when it did.
    // The notice says that the device's page opens once it links, which it then does unless
    // the user chose another page meanwhile.
    bool TellAbsentDevice(CControlUI* pressed);
    // What a click on a device's card does: that device's page shows.
    void OpenDeviceCard(bool mouse);
    // The device told absent links: its notice goes and its page opens.
    void OpenAwaitedCard(bool mouse);
    // The macro card and its heading (shown, or hidden over Bluetooth LE on the keyboard page).
    void ShowMacroCard(bool shown);

    // Languages.
    // Every listed font (for the settings window, whose language list names each language in
    // its own script); only the one a language's face needs (for that language).
    void InstallExtraFonts();
    void InstallLanguageFont(const CDuiString& face);
    void RemoveExtraFonts();
    void OnLanguageMessage(UINT, WPARAM, LPARAM, BOOL&);

    // Shut-down, tray, popups.
    void OpenMacroShare();
    void OpenCloseChoice();
    void CloseMessageWindow(UINT result);
    void ShowOverlay(bool show);
    void RestoreFromTray(bool query);
    void CentreOverMain(HWND wnd);

    // Message handlers, grouped as their tables (MainWndMessages.cpp unless noted).
    void OnDeviceThreadCall(UINT, WPARAM, LPARAM, BOOL&);
    void OnPopColorOk(UINT, WPARAM, LPARAM, BOOL&);
    void OnMacroStepApplied(UINT, WPARAM, LPARAM, BOOL&);
    void OnMacroStepCancelled(UINT, WPARAM, LPARAM, BOOL&);
    void OnPopSelProfile(UINT, WPARAM, LPARAM, BOOL&);
    void OnUpdateProfileList(UINT, WPARAM, LPARAM, BOOL&);
    void OnHookTab(UINT, WPARAM, LPARAM, BOOL&);
    void OnSilentHide(UINT, WPARAM, LPARAM, BOOL&);
    void OnMacroChanged(UINT, WPARAM, LPARAM, BOOL&);
    void OnMacroSaveFailed(UINT, WPARAM, LPARAM, BOOL&);
    void OnMacroDelayCommit(UINT, WPARAM, LPARAM, BOOL&);
    void OnSettingsClosed(UINT, WPARAM, LPARAM, BOOL&);
    void OnOverlay(UINT, WPARAM, LPARAM, BOOL&);
    void OnInputLanguageChange(UINT, WPARAM, LPARAM, BOOL&);
    void OnKeyMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnMouseActivate(UINT, WPARAM, LPARAM, BOOL&);
    void OnMouseMoveMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnLButtonDownMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnLButtonUpMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnRButtonUpMessage(UINT, WPARAM, LPARAM, BOOL&);
    // MainWndLink.cpp
    void OnKeyboardLinkQuery(UINT, WPARAM, LPARAM, BOOL&);
    void AskKeyboardLink(WPARAM wParam, LPARAM lParam, bool hidden);
    void ShowKeyboardLink(bool askedHidden);
    void OnKeyboardLinkAnswer(UINT, WPARAM, LPARAM, BOOL&);
    void TakeKeyboardLinkAnswer(const KeyboardLinkAnswer& answer);
    void OnMouseLinkQuery(UINT, WPARAM, LPARAM, BOOL&);
    void OnMouseLinkAnswer(UINT, WPARAM, LPARAM, BOOL&);
    void WantMouseLinkAnswer(WPARAM query, LPARAM asked);
    void AskMouseLink();
    void TakeMouseLinkAnswer(const MouseLinkAnswer& answer);
    void ShowMouseLinkState(WPARAM query);
    void OnKeyboardLinkRefresh(UINT, WPARAM, LPARAM, BOOL&);
    void OnActivateMessage(UINT, WPARAM, LPARAM, BOOL&);
    // MainWndDeviceEvents.cpp
    void OnDeviceDpiStage(UINT, WPARAM, LPARAM, BOOL&);
    void OnDeviceProfile(UINT, WPARAM, LPARAM, BOOL&);
    void OnDeviceConfig(UINT, WPARAM, LPARAM, BOOL&);
    void OnDeviceLighting(UINT, WPARAM, LPARAM, BOOL&);
    void OnDeviceReportRate(UINT, WPARAM, LPARAM, BOOL&);
    // MainWndDevices.cpp
    void OnMouseSetting(UINT, WPARAM, LPARAM, BOOL&);
    void OnMouseFeatureSetting(UINT, WPARAM, LPARAM, BOOL&);
    void OnKeyboardSetting(UINT, WPARAM, LPARAM, BOOL&);
    void OnTimerMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnDeviceChangeMessage(UINT, WPARAM, LPARAM, BOOL&);
    // MainWndPrefs.cpp
    void OnUpdateMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnKeyboardSleepTime(UINT, WPARAM, LPARAM, BOOL&);
    // MainWndBle.cpp
    void OnBleMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnBleRetry();
    void ShowBleLink();
    void ReleaseBleBridge();
    void ShowBleStatusAnswer(const std::uint8_t* payload);
    void TakeBleDeviceValues(int sub, const std::uint8_t* payload);
    // phase: that of the lighting read the answer belongs to (1 header, 2 record, 0 none).
    void TakeBleLighting(int phase, const std::uint8_t* payload);
    std::shared_ptr<BleBridge> m_ownBridge;
    // MainWndTray.cpp
    void OnMessageWindowToTray(UINT, WPARAM, LPARAM, BOOL&);
    void OnCloseChoiceGone(UINT, WPARAM, LPARAM, BOOL&);
    void OnStoreCloseConfig(UINT, WPARAM, LPARAM, BOOL&);
    void OnCloseChoiceClose(UINT, WPARAM, LPARAM, BOOL&);
    void OnShowRequest(UINT, WPARAM, LPARAM, BOOL&);
    void OnMoveMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnCloseMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnSysCommandMessage(UINT, WPARAM, LPARAM, BOOL&);
    void OnTrayIcon(UINT, WPARAM, LPARAM, BOOL&);
    void OnMenuCommand(UINT, WPARAM, LPARAM, BOOL&);

    // Steps run after a pause without blocking the loop (RunAfter).
    struct Step {
        UINT ms;
        std::function<void()> fn;
    };
    std::deque<Step> m_steps;
    bool m_boundMacroPending = false;
    bool m_stepArmed = false;
    // Device changes, handled one at a time, each followed by its pause.
    struct PendingDeviceChange {
        WPARAM event;
        bool hasData;
        DEV_BROADCAST_DEVICEINTERFACE data;
    };
    std::deque<PendingDeviceChange> m_deviceChanges;
    bool m_deviceWait = false;
    bool m_initDone = false;
    // What the start found of the user's folders (those it could not write are told).
    userfiles::Preparation m_userFolders;
    // The keyboard's periodic link question is armed.
    bool m_kbLinkTimerArmed = false;
    int m_kbLinkQueriesOut = 0;
    // The mouse's link queries (UI thread): at most one question is out; the queries that come
    // meanwhile, or during the loop's turn before it goes, wait as one with their flags joined.
    struct MouseQuestions {
        bool out = false;     // asked, its answer not taken yet
        bool queued = false;  // the turn's queries go once the loop comes back
        bool wanted = false;  // queries wait for the next question
        WPARAM query = 0;
        LPARAM asked = 0;
    } m_mouseQuestions;
    CPopTipWnd* m_tipWnd = nullptr;
    std::function<void(NotifyPage, const TNotifyUI&)> m_routeObserver;
    std::function<void(UINT, WPARAM, LPARAM)> m_messageObserver;
    bool m_threadsStopped = false;
    const std::shared_ptr<DeviceLink> m_noMouseLink = std::make_shared<DeviceLink>(KeyBank::Mouse);
    // The mouse models a device change's worker loads (StartMouseConfigLoad); the worker goes
    // with the window at the latest.
    std::shared_ptr<std::vector<CMouseConfig>> m_mouseConfigsLoaded;
    std::jthread m_mouseConfigLoader;
};

// Timer ids of the main window.
inline constexpr UINT kMouseLinkTimer = 2;
inline constexpr UINT kKeyboardLinkTimer = 3;
inline constexpr UINT kStepTimer = 90;
inline constexpr UINT kBleRetryTimer = 91;
// The window number the main window gives the bridge; its messages go to the main window.
inline constexpr std::int32_t kBleWindowToken = 1;
inline constexpr UINT kLinkTimerMs = 20000;
// The tray icon's and the menus' messages.
inline constexpr UINT kTrayMessage = WM_USER + 1;
inline constexpr UINT kMenuMessage = WM_USER + 3;
inline constexpr UINT kProgramIcon = 107;
