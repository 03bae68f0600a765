/*
 * Runs the main window: it starts the pages and device threads, passes notifications on to the
 * pages, follows devices as they come and go, and handles the tray, the skin and the exit. Toolkit
 * notifications enter through Notify and window messages through HandleCustomMessage; both can end
 * in RouteNotifyToPages, which picks a page from the macro tab, the sender and CurrentPageKind.
 * Start-up and device changes run as steps queued by RunAfter on one window timer, so the message
 * loop goes on between them. Finder.Records and ActiveIndex say which device is meant, and the
 * device threads must stop before the pages they use go.
 */
#include "app/TalqMainWnd.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "app/CloseWnd.h"
#include "app/PrivateMessages.h"
#include "device/LinkState.h"
#include "platform/Autostart.h"
#include "platform/Ini.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/VerticalLayoutExUI.h"
#include "ui/ControlAttributes.h"
#include "ui/MsgWnd.h"
#include "ui/PopTipWnd.h"

CDuiString MainWindowClassName;
// ChangeSkin writes this as "./" plus the skin's name, and reads the name back as everything after
// the first slash. The position files and the home layout are looked up below it.
CDuiString ResourceFolder;

namespace {

// The tray icon reports with this message; lParam then holds the mouse message that happened over
// the icon.
constexpr UINT kTrayMessage = WM_USER + 1;
constexpr UINT kMenuMessage = WM_USER + 3;
constexpr UINT kProgramIcon = 107;

std::string U8(const CDuiString& s) {
    return DuiToUtf8(s);
}

// A name the current skin does not contain is ignored, so callers need not check the layout first.
void SetVisible(CPaintManagerUI& pm, const wchar_t* name, bool visible) {
    if (auto* c = pm.FindControl(name)) c->SetVisible(visible);
}

// A missing control counts as hidden.
bool IsVisible(CPaintManagerUI& pm, const wchar_t* name) {
    auto* c = pm.FindControl(name);
    return c && c->IsVisible();
}

// readlink returns a byte count and writes no terminator, so the string is built from that length.
// When the link cannot be read, the path is put together from the program's folder instead.
// FinishWindowInit stores the result in the start-at-login entry.
std::string ExecutablePath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : ExecutableFolder() + "/talq";
}

bool NameContains(const CDuiString& name, const wchar_t* part) {
    return name.Find(part) >= 0;
}

}  // namespace

CTalqMainWnd::CTalqMainWnd() = default;

// Without an instance path both file names keep their default values.
FindDevPaths CTalqMainWnd::FinderPaths() {
    FindDevPaths paths;
    const std::string instance = U8(CPaintManagerUI::GetInstancePath());
    if (!instance.empty()) {
        paths.settingsFile = PathJoin(instance, "res/Set.ini");
        paths.logFile = PathJoin(instance, "res/file_error.txt");
    }
    return paths;
}

CTalqMainWnd::~CTalqMainWnd() {
    // The threads use the pages and the window: they end before anything else goes.
    StopDeviceThreads();
    // ReloadTexts registered this window as the text source; the resource manager outlives it and
    // must not keep the pointer.
    CResourceManager::GetInstance()->ForgetProvider(this);
    if (m_steps.size()) m_steps.clear();
    delete m_trayMenu;
    delete m_groupMenu;
    // The system window goes before the object that handles its messages. The same order holds for
    // the tip window below.
    if (m_closeWnd) {
        if (IsWindow(m_closeWnd->GetHWND())) DestroyWindow(m_closeWnd->GetHWND());
        delete m_closeWnd;
    }
    if (m_tipWnd) {
        if (IsWindow(m_tipWnd->GetHWND())) DestroyWindow(m_tipWnd->GetHWND());
        delete m_tipWnd;
    }
    // A message window still open outlives us; it must not clear a slot that is gone.
    if (m_msgWnd) m_msgWnd->SetOwnerSlot(nullptr);
}

// The window owns itself: it has to be created with new, and no member may be touched after this
// call. The base class runs first because it still needs the object.
void CTalqMainWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

CDuiString CTalqMainWnd::SettingsFile() const {
    return CPaintManagerUI::GetInstancePath() + L"res/Set.ini";
}

// Called by the dialog builder for class names in the skin's XML; nullptr means the class is not
// one of ours. The null test comes first because a string view must not be built from a null
// pointer.
CControlUI* CTalqMainWnd::CreateControl(LPCTSTR className) {
    if (className && std::wstring_view(className) == L"VerticalLayoutEx")
        return new CVerticalLayoutExUI();
    return nullptr;
}

void CTalqMainWnd::InitWindow() {
    SetStyle(GetStyle() | WS_MINIMIZEBOX);
    SetIcon(kProgramIcon);
    const std::string settings = U8(SettingsFile());
    LanguageIndex = CurrentLanguageIndex = IniReadInt(settings, "Set", "Language");
    SetVisible(m_pm, L"mainwnd_red_point", false);
    UpdateMarker = 0;
    // A start entry left by an older start is removed when starting at login is off.
    if (IniReadInt(settings, "Set", "AutomaticallyOpenEn") == 0) {
        const std::string soft = IniReadString(settings, "Set", "SoftName");
        if (!soft.empty() && talq::QueryAutostart(soft)) talq::DeleteAutostart(soft);
    }
    Tray.CreateTrayIcon(m_hwnd, kProgramIcon, MainWindowClassName.GetData(), kTrayMessage);
}

// Reads from SkinFolder, so that must be set before the call. Names are appended to
// PlacedControls, which is why a skin switch clears the list first. When the file cannot be opened
// the user is told, and the layout is still applied from whatever the reader returned.
std::vector<CDuiString> CTalqMainWnd::LoadHomeLayout() {
    bool opened = false;
    const auto doc = ReadLayoutFile(U8(SkinFolder + L"/Home/Home.json"), &opened);
    if (!opened) ::MessageBox(nullptr, L"无法打开json文件", L"", MB_OK);
    LayoutContainer container;
    ParseLayout(container, doc);
    ApplyLayoutContainer(container, &m_pm);
    for (auto& name : CollectLayoutControlNames(container)) PlacedControls.push_back(name);
    return PlacedControls;
}

// Names this window as the text source before asking for the reload, since the texts are queried
// through that source.
void CTalqMainWnd::ReloadTexts() {
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

void CTalqMainWnd::OnWindowInit() {
    // A repeated window-init notification must not build the pages, the tip window and the threads
    // a second time.
    if (m_initDone) return;
    m_initDone = true;
    SkinFolder = ResourceFolder;
    LoadHomeLayout();
    // The window shows its placed skin first; the pages, the macro library and the devices
    // follow right after, in the same order.
    RunAfter(0, [this] { FinishWindowInit(); });
}

// Second half of the start, run from the step timer. The order matters: the pages are wired to
// each other, then the device threads get their callbacks, then the catalogue is read, and only
// then can a device be selected and its reader started.
void CTalqMainWnd::FinishWindowInit() {
    MacroPage.SkinFolder = ResourceFolder;
    MacroPage.KeyboardModel = &KBPage.Model;
    MacroPage.InitPage(&m_pm, m_hwnd);

    KBPage.SkinFolder = ResourceFolder;
    KBPage.MacroStore = &MacroPage.Store;
    KBPage.MacroPage = &MacroPage;
    // The keyboard page gets the address, not the value, so it sees each later change that
    // SelectActiveDevice makes. The same goes for the macro store and page above; all of them are
    // members of this window and live as long as the page does.
    KBPage.LinkKind = &ActiveDeviceKind;
    KBPage.Hwnd = m_hwnd;
    KBPage.Pm = &m_pm;
    MousePage.Hwnd = m_hwnd;
    MousePage.Pm = &m_pm;

    m_tipWnd = new CPopTipWnd();
    // Created with the visible style and hidden at once. This window owns the object and deletes
    // it in the destructor; the keyboard page only borrows the pointer.
    m_tipWnd->Create(m_hwnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    m_tipWnd->ShowWindow(false, false);
    KBPage.TipWnd = m_tipWnd;
    KBPage.LoadLanguageTexts();

    m_threads = std::make_unique<CDeviceThreads>(m_hwnd, DeviceCalls());
    // An exit that came before this step keeps every device thread from starting.
    if (m_threadsStopped) m_threads->Stop();
    m_threads->StartDispatcher();

    // The whole command line must be exactly "-silent"; with a second argument beside it the start
    // counts as a normal one.
    Hidden = CommandLine == L"-silent" ? 1 : 0;

    // The catalogue and the devices present now, then their comings and goings. Simulated
    // devices are invisible to udev: they are looked for instead.
    Finder.LoadBleNames();
    Finder.LoadDeviceCatalog();
    // Any non-empty value selects polling, even "0"; an unset or empty variable leaves the
    // automatic mode.
    const char* simulate = std::getenv("TALQ_SIMULATE");
    m_threads->StartHotPlug(simulate && *simulate ? HotPlug::Mode::Poll : HotPlug::Mode::Auto);
    KBPage.FirstApply = 1;
    // The argument 1 keeps SelectActiveDevice from sending MSG_KB_LINK itself. It is sent once
    // below, after the files of record 0 were asked for, and only when no Bluetooth link is up.
    SelectActiveDevice(1);
    // SelectDevice checks the index but not Connected, so the first catalogue record is shown even
    // when its device is not plugged in.
    if (!Finder.Records.empty()) SelectDevice(0, L"ClickDevice");
    if (BleLinkUp == 0) SendMessage(MSG_KB_LINK, 0, 1);

    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"))) tab->SelectItem(0);
    if (auto* kb = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_kb"))) kb->Selected(true);
    // Posted, not sent: it is handled after this function has returned. Hidden is therefore
    // cleared just below first, and the handler sets it to 1 again if the window really is to
    // start hidden.
    PostMessage(MSG_SILENT_HIDE, 0, 0);
    Hidden = 0;
    SetVisible(m_pm, L"btn_kb_main", false);
    StartDeviceReaders();

    SettingsPath = SettingsFile();
    const std::string settings = U8(SettingsPath);
    const int openAtLogin = IniReadInt(settings, "Set", "AutomaticallyOpenEn");
    const int hideAtLogin = IniReadInt(settings, "Set", "AutomaticallyHideEn");
    const std::string soft = IniReadString(settings, "Set", "SoftName");
    // The entry is written anew at each start, so it follows a program file that has moved and a
    // changed hide setting. For example, open 1 and hide 0 writes the entry with false, while open
    // 0 deletes it whatever hide says. Without a SoftName there is no entry to address.
    if (!soft.empty()) {
        const std::string exe = ExecutablePath();
        if (openAtLogin)
            talq::WriteAutostart(soft, exe, hideAtLogin != 0);
        else
            talq::DeleteAutostart(soft);
    }

    PreResPath1 = Utf8ToDui(IniReadString(settings, "Init", "PreResPath1"));
    PreResPath2 = Utf8ToDui(IniReadString(settings, "Init", "PreResPath2"));
    // The two values work together on btn_close: a Remind other than 0 asks the user each time;
    // with Remind 0, CloseOption 0 hides to the tray and any other value exits.
    CloseOption = IniReadInt(settings, "CloseConfig", "CloseOption");
    Remind = IniReadInt(settings, "CloseConfig", "Remind");
}

// ---- Notifications

void CTalqMainWnd::RouteNotifyToPages(TNotifyUI& msg) {
    auto* mac = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"));
    const bool macroTab = mac && mac->IsSelected();
    // wParam is a text pointer only for "MyMenuClick". Other types may carry plain numbers there,
    // which must not be read as an address.
    const CDuiString menuItem = msg.sType == L"MyMenuClick" && msg.wParam
                                    ? CDuiString(reinterpret_cast<const wchar_t*>(msg.wParam))
                                    : CDuiString();
    // For example, with the macro tab selected a menu item "Reset" goes to the mouse page, while
    // any other item goes to the macro page unless the sender is one of the exempt profile
    // buttons.
    const NotifyPage page = ChooseNotifyPage(macroTab, msg.pSender != nullptr,
                                             msg.pSender ? msg.pSender->GetName() : CDuiString(),
                                             msg.sType, menuItem, CurrentPageKind.load());
    // The observer is told before the page acts, and hears nothing of notifications that no page
    // receives.
    if (m_routeObserver && page != NotifyPage::None) m_routeObserver(page, msg);
    switch (page) {
        case NotifyPage::Macro:
            MacroPage.OnNotify(msg);
            break;
        case NotifyPage::Mouse:
            MousePage.Notify(msg);
            break;
        case NotifyPage::Keyboard:
            KBPage.Notify(msg);
            break;
        case NotifyPage::None:
            break;
    }
}

// Entry for notifications this window builds itself. Unlike Notify it leaves CurrentPageKind as it
// is, so the page shown at the moment decides.
void CTalqMainWnd::RouteBuilt(TNotifyUI& msg) {
    RouteNotifyToPages(msg);
}

// Delivers straight to the page the message names, past the macro tab rule and CurrentPageKind.
// Page 1 is the mouse and 2 the keyboard; for another number nothing is delivered.
void CTalqMainWnd::NotifyPageFromMessage(const wchar_t* type, WPARAM wParam, LPARAM lParam,
                                         int page) {
    TNotifyUI n;
    n.sType = type;
    n.wParam = wParam;
    n.lParam = lParam;
    if (page == 1) {
        if (m_routeObserver) m_routeObserver(NotifyPage::Mouse, n);
        MousePage.Notify(n);
    } else if (page == 2) {
        if (m_routeObserver) m_routeObserver(NotifyPage::Keyboard, n);
        KBPage.Notify(n);
    }
}

void CTalqMainWnd::Notify(TNotifyUI& msg) {
    // The name is copied before the pages run, so the comparisons below do not depend on what a
    // page does with the sender.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    CurrentPageKind = 2;
    // The pages see each notification first, then this window's own branches, then the base class
    // at the end.
    RouteNotifyToPages(msg);

    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == L"btn_Mac") {
        // Of these two buttons the one leading to the page already shown is hidden: btn_Mac here,
        // and btn_kb_main once the user goes back.
        SetVisible(m_pm, L"btn_Mac", false);
        SetVisible(m_pm, L"btn_kb_main", true);
    } else if (msg.sType == DUI_MSGTYPE_TABSELECT && name == L"tab_main") {
        ReloadTexts();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name.CompareNoCase(L"btn_set") == 0) {
            // OnLButtonDown sets AllProfilesPending when it starts applying a changed macro. Until
            // the flag is cleared, the settings, close and minimise buttons do nothing, and the
            // early return keeps the click from the base class too.
            if (KBPage.AllProfilesPending) return;
            // The settings window comes with the preferences.
        } else if (name == L"MacroShareButton") {
            OpenMacroShare();
        } else if (name == L"ChangeSkin") {
            // The skin switch rebuilds the control tree, the sender included: run it once
            // this click is fully handled.
            RunAfter(0, [this] { ChangeSkin(); });
        } else if (name == L"btn_close") {
            if (KBPage.AllProfilesPending) return;
            CloseMessageWindow(0);
            if (Remind) {
                // An earlier choice window is closed and its object deleted before the new one
                // takes its place, so m_closeWnd never holds more than one.
                if (m_closeWnd) {
                    if (IsWindow(m_closeWnd->GetHWND())) m_closeWnd->Close(0);
                    delete m_closeWnd;
                    m_closeWnd = nullptr;
                }
                m_closeWnd = new CCloseWnd(CloseOption, Remind, m_hwnd);
                // Shown before the modal window opens; MSG_CLOSE_CHOICE_GONE hides it again and
                // deletes the object once its window is gone.
                SetVisible(m_pm, L"tranWnd_setting", true);
                m_closeWnd->Create(m_hwnd, L"CloseWnd", WS_POPUP | WS_VISIBLE, 0);
                m_closeWnd->CenterWindow();
                m_closeWnd->ShowModal();
            } else if (CloseOption) {
                ExitApplication();
            } else {
                HideToTray();
            }
        } else if (name == L"btn_min") {
            if (KBPage.AllProfilesPending) return;
            CloseMessageWindow(0);
            SavedWindowRect = GetWindowRect();
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (name == L"btn_kb_main") {
            CurrentPageKind = 2;
            // ActiveIndex can lie outside the records, for instance while the catalogue is empty;
            // the write handle then stays as it was.
            if (ActiveIndex >= 0 && ActiveIndex < static_cast<int>(Finder.Records.size()))
                ActiveWriteHandle = Finder.Records[ActiveIndex].WriteHandle;
            // "ClickOption" matters only for a mouse record, where it refreshes bindings and key
            // texts without loading files. The keyboard path ignores the reason and decides by
            // folder and skin.
            SelectDevice(ActiveIndex, L"ClickOption");
            SetVisible(m_pm, L"btn_Mac", true);
            SetVisible(m_pm, L"btn_kb_main", false);
            if (auto* anim = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"anima_kb"));
                anim && anim->GetCurSel() == 1) {
                anim->SelectItem(0);
                SetVisible(m_pm, L"ver_on_blanks", true);
            }
        } else if (name == L"btn_Mac_gif" || name == L"btn_Mac") {
            // The animated button is not the tab option itself, so the macro tab and the option
            // are selected here in code.
            if (name == L"btn_Mac_gif") {
                if (auto* t = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_macro")))
                    t->SelectItem(1);
                if (auto* o = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac")))
                    o->Selected(true);
            }
            SetVisible(m_pm, L"btn_Mac_gif", false);
            SetVisible(m_pm, L"btn_Mac", false);
            SetVisible(m_pm, L"btn_kb_main", true);
            // Kind 0 is neither device page; OnMouseMove does nothing while it is set.
            CurrentPageKind = 0;
        }
    }
    WindowImplBase::Notify(msg);
}

void CTalqMainWnd::OpenMacroShare() {
    // The address is a setting; only a web address is handed to the desktop's handler.
    const std::string url =
        IniReadString(U8(SettingsFile()), "Set", "MacroShareUrl", kDefaultMacroShareUrl);
    if (!OpenWebAddress(url)) std::cerr << "macro sharing: not a web address: " << url << "\n";
}

// ---- Devices (the pages bring the link display)

void CTalqMainWnd::SelectActiveDevice(int noQuery) {
    // Record 0 wins over record 1 when both are connected: it gives device kind 1, record 1 gives
    // kind 2. With neither connected the kind falls back to 1 and DeviceLinked stays 0, but
    // ActiveIndex and ActiveWriteHandle keep their last values, so DeviceLinked has to be checked
    // before they are taken for a live device.
    DeviceLinked = 0;
    BYTE kind;
    const bool rec0 = Finder.Records.size() > 0 && Finder.Records[0].Connected;
    const bool rec1 = Finder.Records.size() > 1 && Finder.Records[1].Connected;
    if (rec0) {
        ActiveIndex = 0;
        DeviceLinked = 1;
        ActiveWriteHandle = Finder.Records[0].WriteHandle;
        WiredLinkUp = 1;
        kind = 1;
    } else if (rec1) {
        ActiveIndex = 1;
        DeviceLinked = 1;
        ActiveWriteHandle = Finder.Records[1].WriteHandle;
        kind = 2;
    } else {
        WiredLinkUp = 0;
        kind = 1;
    }
    const bool changed = kind != ActiveDeviceKind;
    ActiveDeviceKind = kind;
    // wParam is 1 when the kind changed or nothing is connected. If record 0 goes while record 1
    // is there, the kind turns from 1 to 2 and wParam is 1; if record 0 simply stays, it is 0.
    if (!noQuery) SendMessage(MSG_KB_LINK, (changed || (!rec0 && !rec1)) ? 1 : 0, 1);
}

// Shows a catalogue record. An index out of range changes nothing, and neither does a record that
// is not a mouse or a keyboard.
void CTalqMainWnd::SelectDevice(int index, const CDuiString& reason) {
    if (index < 0 || index >= static_cast<int>(Finder.Records.size())) return;
    const auto& r = Finder.Records[index];
    if (r.DevType == kDeviceTypeMouse) {
        CurrentPageKind = 1;
        LoadMouseVorn(reason, r.DevFolder, r.UITextName);
    } else if (r.DevType == kDeviceTypeKeyboard) {
        CurrentPageKind = 2;
        LoadKeyboardVorn(reason, r.DevFolder, r.UITextName);
    }
}

// Uses two folders: the device's own files below "./res/KeyboardVorn/" and the key positions below
// the current skin. A skin change therefore forces a reload even for the same device. Otherwise
// only macro bindings and changed-key marks are brought up to date. The text "NULL" in
// CurrentKeyboardFolder stands for nothing loaded yet.
void CTalqMainWnd::LoadKeyboardVorn(const CDuiString&, const CDuiString& folder,
                                    const CDuiString& name) {
    const CDuiString devicePath = L"./res/KeyboardVorn/" + folder;
    const CDuiString positions = ResourceFolder + L"/KeyboardVorn/" + folder;
    if (SkinChanged || CurrentKeyboardFolder == L"NULL" || CurrentKeyboardFolder != folder) {
        CurrentKeyboardFolder = folder;
        KBPage.DevicePath = devicePath;
        KBPage.DeviceName = name;
        KBPage.LoadPositionFiles(positions);
        // SendMessage returns only after the message was handled, so path, name and positions are
        // set before it.
        SendMessage(MSG_DEVICE_CONFIG, 2, 1);
    } else {
        KBPage.ResolveMacroBindings(&MacroPage.Store);
        KBPage.MarkChangedKeys();
    }
}

// As for the keyboard, but the reason takes part: "ClickDevice" may load files, "ClickOption" only
// refreshes bindings and key texts, and any other reason does nothing.
void CTalqMainWnd::LoadMouseVorn(const CDuiString& reason, const CDuiString& folder,
                                 const CDuiString& name) {
    const CDuiString devicePath = L"./res/MouseVorn/" + folder;
    const CDuiString positions = ResourceFolder + L"/MouseVorn/" + folder;
    if (reason == L"ClickDevice") {
        if (SkinChanged || CurrentMouseFolder == L"NULL" || CurrentMouseFolder != folder) {
            CurrentMouseFolder = folder;
            MousePage.DevicePath = devicePath;
            MousePage.DeviceName = name;
            MousePage.LoadPositionFiles(positions);
            SetVisible(m_pm, L"ver_mousepage", true);
            SendMessage(MSG_DEVICE_CONFIG, 1, 1);
            // The new skin's positions are loaded now; the next click on the same device takes the
            // short path below.
            SkinChanged = 0;
        } else {
            MousePage.ResolveMacroBindings(&MacroPage.Store);
            MousePage.ShowKeyTexts();
        }
    } else if (reason == L"ClickOption") {
        MousePage.ResolveMacroBindings(&MacroPage.Store);
        MousePage.ShowKeyTexts();
    }
}

void CTalqMainWnd::OnDeviceChange(WPARAM event, LPARAM data) {
    // The broadcast lives only while this message is handled: keep a copy.
    PendingDeviceChange change{event, data != 0, {}};
    if (data) change.data = *reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(data);
    m_deviceChanges.push_back(std::move(change));
    // While an earlier change is in its pause this one only waits in the queue; the step that ends
    // the pause picks it up.
    if (!m_deviceWait) NextDeviceChange();
}

// One change at a time, each followed by its pause, in the order they came; the window keeps
// handling everything else meanwhile.
void CTalqMainWnd::NextDeviceChange() {
    while (!m_deviceChanges.empty()) {
        PendingDeviceChange change = std::move(m_deviceChanges.front());
        m_deviceChanges.pop_front();
        // The finder updates its records in the call below, so the state before it is kept here.
        // FinishDeviceChange compares the two to tell a keyboard that stayed from one that just
        // came.
        PreviousDevices = Finder.Records;
        // A change the finder does not report as relevant costs no pause; the loop goes straight
        // on to the next one.
        if (!Finder.OnDeviceChange(change.event, change.hasData ? &change.data : nullptr)) continue;
        // The device needs a moment after it appears or goes.
        m_deviceWait = true;
        RunAfter(1000, [this] {
            FinishDeviceChange();
            // A device that came has its reader now; the reader of one that went has ended.
            StartDeviceReaders();
            // Cleared before the next call, because NextDeviceChange sets the flag again when it
            // starts another pause. The other way round, that new pause would be forgotten and a
            // later change could overtake it.
            m_deviceWait = false;
            NextDeviceChange();
        });
        return;
    }
}

// Brings the active device in line after the pause. A connected record 0 ends the Bluetooth state
// when ChangeFlag is 0. If record 0 is missing while the Bluetooth link is up, nothing is
// reselected, so the loss of the cable does not disturb that link.
void CTalqMainWnd::FinishDeviceChange() {
    const bool rec0 = !Finder.Records.empty() && Finder.Records[0].Connected;
    const bool rec0Before = !PreviousDevices.empty() && PreviousDevices[0].Connected;
    if (Finder.ChangeFlag == 0) {
        if (rec0) BleLinkUp = 0;
        if (rec0Before && rec0) {
            SelectActiveDevice(0);
        } else if (!rec0 && BleLinkUp) {
            return;
        } else if (ResetPending) {
            ResetPending = 0;
            if (BleLinkUp == 0 && !KBPage.TimerArmed) {
                ::SetTimer(m_hwnd, kKeyboardLinkTimer, kLinkTimerMs);
                KBPage.TimerArmed = 1;
            }
            SelectActiveDevice(1);
        } else {
            SelectActiveDevice(0);
        }
    } else {
        // During a factory reset this change is part of the restart. ResetPending stays set for
        // the later change with ChangeFlag 0, which finishes the reset.
        if (ResetPending) return;
        if (!rec0 && BleLinkUp) return;
        SelectActiveDevice(0);
    }
}

// Queues work for a later turn of the message loop; even 0 ms goes through the timer, so the
// current handler finishes first. Steps run strictly in order and a delay starts only when its
// step reaches the front: a 0 ms step queued behind a 1000 ms one waits for it. The queue has no
// lock and belongs to the window's thread.
void CTalqMainWnd::RunAfter(UINT ms, std::function<void()> fn) {
    m_steps.push_back(Step{ms, std::move(fn)});
    if (!m_stepArmed) {
        m_stepArmed = true;
        ::SetTimer(m_hwnd, kStepTimer, m_steps.front().ms);
    }
}

void CTalqMainWnd::OnTimer(UINT id) {
    if (id == kMouseLinkTimer) {
        SendMessage(MSG_MOUSE_LINK, 0, 0);
    } else if (id == kKeyboardLinkTimer) {
        SendMessage(MSG_KB_LINK, 0, 0);
    } else if (id == kStepTimer) {
        ::KillTimer(m_hwnd, kStepTimer);
        // A step may call RunAfter itself. So the timer is marked free and the step is taken off
        // the queue before it runs, which lets the nested call arm the timer for whatever is then
        // in front. The test after the step avoids arming it twice.
        m_stepArmed = false;
        if (m_steps.empty()) return;
        auto fn = std::move(m_steps.front().fn);
        m_steps.pop_front();
        fn();
        if (!m_steps.empty() && !m_stepArmed) {
            m_stepArmed = true;
            ::SetTimer(m_hwnd, kStepTimer, m_steps.front().ms);
        }
    }
}

// ---- Shut-down, tray, skin

void CTalqMainWnd::ExitApplication() {
    // The profile is saved while pages and threads are still whole. PostQuitMessage only asks the
    // loop to end, so it comes last. The destructor stops the threads once more, and Stop
    // therefore has to bear a second call.
    KBPage.SaveCurrentProfile();
    Tray.DeleteTrayIcon();
    // While the loop still runs: a thread waiting for the window is let go, not forgotten.
    StopDeviceThreads();
    PostQuitMessage(0);
}

// Runs at the end of start-up and again after every finished device change, so it must accept
// devices that already have a reader. Before FinishWindowInit there are no threads and the call
// does nothing.
void CTalqMainWnd::StartDeviceReaders() {
    if (m_threads) m_threads->StartReaders(Finder.Records);
}

void CTalqMainWnd::StopDeviceThreads() {
    // Remembered even when no threads exist yet: FinishWindowInit may still be waiting in the step
    // queue and checks this flag.
    m_threadsStopped = true;
    if (m_threads) m_threads->Stop();
}

// Builds the callbacks the device threads use. They capture this window, which is why the
// destructor ends the threads before it touches anything else.
DeviceUiCalls CTalqMainWnd::DeviceCalls() {
    DeviceUiCalls calls;
    calls.keyLedMap = [this](const DeviceKeyLedMap& maps) {
        KeyMap = maps.keyMap;
        LedMap = maps.ledMap;
    };
    // Reader threads: only the pages' published snapshots, never the pages themselves.
    calls.keyboardSnapshot = [this] { return KBPage.ReaderSnapshot(); };
    calls.mouseSnapshot = [this] { return MousePage.ReaderSnapshot(); };
    calls.factoryReset = [this] {
        // The next removal and arrival are the keyboard restarting.
        if (BleLinkUp == 0) {
            ResetPending = 1;
            ::KillTimer(m_hwnd, kKeyboardLinkTimer);
            KBPage.TimerArmed = 0;
        }
        KBPage.ResetConfig();
    };
    calls.slotChanged = [this](int slot, int mode) {
        KBPage.SelectSlot(slot);
        // The device's mode goes into the model before the page selects it, so both agree. The
        // slot's current mode is kept in its first lighting entry; a slot without lighting data
        // gives null and is passed over.
        if (KBLedMode* led = KBPage.Model.LightingOf(slot)) led[0].curselmode = mode;
        KBPage.SelectLedMode(mode);
        KBPage.RefreshKeyPage();
        KBPage.MarkChangedKeys();
    };
    calls.modeChanged = [this](int mode) {
        if (KBLedMode* led = KBPage.Model.LightingOf(KBPage.CurrentSlot)) led[0].curselmode = mode;
        KBPage.SelectLedMode(mode);
    };
    // No Bluetooth LE bridge: there is nothing to connect to.
    calls.connectBle = nullptr;
    return calls;
}

// The window is only hidden, so threads, tray icon and pages keep running. The profile is saved
// here as on exit.
void CTalqMainWnd::HideToTray() {
    KBPage.SaveCurrentProfile();
    Hidden = 1;
    ShowWindow(false, false);
}

// Switches between the two skins named in the settings. With "./A" now and the pair A and B, the
// name after the slash is "A", so next is "B" and the folder becomes "./B"; the next call leads
// back to "A". A current name that matches neither leads to the first.
void CTalqMainWnd::ChangeSkin() {
    CDuiString current = ResourceFolder;
    const int slash = current.Find(L'/');
    current = slash >= 0 ? current.Mid(slash + 1) : CDuiString();
    const CDuiString next = current != PreResPath1 ? PreResPath1 : PreResPath2;
    ResourceFolder = L"./" + next;
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + next);
    IniWriteString(U8(SettingsFile()), "Init", "ResPath", U8(next));
    // Must be set before the reload: the device folder is unchanged, and only this flag makes the
    // loaders read the new skin's positions.
    SkinChanged = 1;
    ReloadKeyboardSkin();
    MacroPage.ApplySkin(ResourceFolder);
}

// Rebuilds the controls from the new skin, so control pointers found earlier must not be used
// afterwards. If the XML cannot be built the old tree stays attached, the error is printed and the
// remaining steps still run. SkinReloading is set on the keyboard page for the whole time.
void CTalqMainWnd::ReloadKeyboardSkin() {
    KBPage.SkinReloading = 1;
    CDialogBuilder builder;
    if (CControlUI* root = builder.Create(L"MainWnd.xml", nullptr, this, &m_pm)) {
        m_pm.AttachDialog(root);
    } else {
        std::cerr << "skin switch: " << U8(builder.GetLastError()) << "\n";
    }
    SkinFolder = ResourceFolder;
    // LoadHomeLayout appends, so the names of the old skin have to go first.
    PlacedControls.clear();
    LoadHomeLayout();
    KBPage.SkinFolder = ResourceFolder;
    SelectDevice(0, L"ClickDevice");
    KBPage.SkinReloading = 0;
}

// Both the member and the window's link back to it are cleared before closing, so nothing that
// runs during Close finds or writes the old pointer.
void CTalqMainWnd::CloseMessageWindow(UINT result) {
    if (!m_msgWnd) return;
    CMsgWnd* wnd = m_msgWnd;
    m_msgWnd = nullptr;
    wnd->SetOwnerSlot(nullptr);
    if (IsWindow(wnd->GetHWND())) wnd->Close(result);
}

// Two overlays exist: showing tranWnd takes tranWnd_setting away, while hiding touches tranWnd
// alone.
void CTalqMainWnd::ShowOverlay(bool show) {
    if (show) {
        if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
        SetVisible(m_pm, L"tranWnd", true);
    } else {
        SetVisible(m_pm, L"tranWnd", false);
    }
}

// Keeps the window's size and changes its place only. With the main window from x 100 to 900 and a
// window 300 wide, x is 100 + (800 - 300) / 2 = 350. If either rectangle cannot be read, nothing
// moves.
void CTalqMainWnd::CentreOverMain(HWND wnd) {
    RECT main, r;
    if (!::GetWindowRect(m_hwnd, &main) || !::GetWindowRect(wnd, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = main.left + ((main.right - main.left) - w) / 2;
    const int y = main.top + ((main.bottom - main.top) - h) / 2;
    ::MoveWindow(wnd, x, y, w, h, TRUE);
}

// The tray menu passes true, which lets SelectActiveDevice send MSG_KB_LINK; a double click passes
// false and sends nothing. While the Bluetooth link is up the device choice is left alone and the
// window is only shown.
void CTalqMainWnd::RestoreFromTray(bool query) {
    Hidden = 0;
    if (BleLinkUp == 0) {
        SelectActiveDevice(query ? 0 : 1);
        ShowWindow(true, true);
        Restore();
        BringWindowToTop(m_hwnd);
        // Raised after the main window, which would otherwise cover the open message window.
        if (m_msgWnd && IsWindow(m_msgWnd->GetHWND())) BringWindowToTop(m_msgWnd->GetHWND());
        if (IsVisible(m_pm, L"tranWnd")) {
            if (HWND progress = FindWindow(nullptr, L"popApplyProgress"))
                ::ShowWindow(progress, SW_RESTORE);
        }
    } else {
        ShowWindow(true, true);
        Restore();
    }
}

bool CTalqMainWnd::IsMacroTab() {
    auto* mac = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"));
    return mac && mac->IsSelected();
}

// ---- Mouse input

void CTalqMainWnd::OnMouseMove(POINT pt) {
    // Turns raw pointer moves into enter and leave notifications for the page shown, sent through
    // RouteBuilt so that CurrentPageKind stays as it is.
    CControlUI* c = m_pm.FindControl(pt);
    if (!c) return;
    const CDuiString name = c->GetName();
    TNotifyUI n;
    n.pSender = c;
    n.ptMouse = pt;
    const int kind = CurrentPageKind;
    if (kind == 2) {
        const bool key = NameContains(name, L"btn_KBKey") || NameContains(name, L"btn_KB_Scr");
        // Over a visible key the page gets an enter, everywhere else a leave. The tip is hidden
        // only away from the keys, so a hidden key causes a leave but does not close the tip.
        if (key && IsVisible(m_pm, name.GetData())) {
            n.sType = DUI_MSGTYPE_MOUSEENTER;
        } else {
            n.sType = DUI_MSGTYPE_MOUSELEAVE;
            if (!key && m_tipWnd) m_tipWnd->ShowWindow(false, false);
        }
    } else if (kind == 1) {
        auto inside = [&](const wchar_t* n, bool needVisible) {
            auto* ctl = m_pm.FindControl(n);
            return ctl && (!needVisible || ctl->IsVisible()) && PtInRect(ctl->GetPos(), pt);
        };
        auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(m_pm.FindControl(L"tab_main"));
        const bool animating = tab && tab->IsAnimating();
        // mouse_click counts only while visible, mouse_click_back even when hidden. While the tabs
        // are sliding the markers are left alone.
        if ((inside(L"mouse_click", true) || inside(L"mouse_click_back", false)) && !animating) {
            n.sType = DUI_MSGTYPE_MOUSELEAVE;
            MousePage.ShowKeyMarkers(name);
        }
    } else {
        return;
    }
    RouteBuilt(n);
}

// Runs before the toolkit handles the press; true swallows it. While a macro is being recorded
// every control except the record button is blocked this way, and OnLButtonUp explains it to the
// user on release.
bool CTalqMainWnd::OnLButtonDown(POINT pt) {
    CControlUI* c = m_pm.FindControl(pt);
    if (!c) return false;
    const CDuiString name = c->GetName();
    if (MacroPage.IsRecording()) return name != L"btn_Macro_Record";
    if (IsMacroTab()) {
        // A click into the repeat count is taken as a change of the macro, whether or not the
        // number is edited afterwards.
        if (name == L"Edit_Macro_Time") MacroPage.BoundMacroChanged = 1;
        auto inside = [&](const wchar_t* n) {
            auto* ctl = m_pm.FindControl(n);
            return ctl && PtInRect(ctl->GetPos(), pt);
        };
        // Clicks on these controls belong to editing the macro and must not commit it yet.
        static const wchar_t* const kEditors[] = {L"opt_Macro_CycleUntilRelease",
                                                  L"opt_Macro_CycleUntilClick",
                                                  L"opt_Macro_CycleTimes",
                                                  L"Edit_Macro_Time",
                                                  L"btn_Macro_Record",
                                                  L"btn_Macro_InsertKey",
                                                  L"btn_Macro_Delete",
                                                  L"opt_Macro_AddMacGroup",
                                                  L"opt_Macro_AddNewMac"};
        bool editor = false;
        for (auto* e : kEditors) editor = editor || name == e;
        // A click outside the group tree, the key list and the editors ends the editing. The
        // bindings are resolved again first, so the apply that MSG_MACRO_DELAY_COMMIT starts works
        // with the changed macro. That handler also clears BoundMacroChanged before SendMessage
        // returns, so the next click does not commit again.
        if (!inside(L"tre_Macro_GroupDisplay") && !inside(L"list_Macro_KeyDisplay") &&
            MacroPage.BoundMacroChanged && !editor) {
            KBPage.AllProfilesPending = 1;
            KBPage.ResolveMacroBindings(&MacroPage.Store);
            SendMessage(MSG_MACRO_DELAY_COMMIT, 0, 0);
        }
    }
    // A press in the main window dismisses the sleep popup. The handle is forgotten even when its
    // window has already gone.
    if (SleepPopup) {
        if (IsWindow(SleepPopup)) ::SendMessage(SleepPopup, WM_CLOSE, 0, 0);
        SleepPopup = nullptr;
    }
    if (IsVisible(m_pm, L"ver_on_kb") || IsVisible(m_pm, L"ver_popset")) {
        auto* esc = m_pm.FindControl(L"btn_KBKey_Esc");
        auto* enter = m_pm.FindControl(L"btn_KBKey_KeyPadEnter");
        const CDuiString cls = c->GetClass();
        const bool plain = cls == L"VerticalLayoutUI" || cls == L"HorizontalLayoutUI" ||
                           cls == L"AnimationTabLayoutUI";
        bool inKeys = false;
        if (esc && enter) {
            // The key area reaches from the top left of Esc to the bottom right of the keypad
            // Enter. If the skin lacks either key, no point counts as inside.
            RECT area{esc->GetPos().left, esc->GetPos().top, enter->GetPos().right,
                      enter->GetPos().bottom};
            inKeys = PtInRect(area, pt);
        }
        auto* popset = m_pm.FindControl(L"ver_popset");
        // A press on a key label or bare layout between the keys refreshes only the scroll keys.
        // Elsewhere the whole key page is refreshed, except inside the visible ver_popset while
        // ver_on_blanks is hidden, so that working in that panel does not reset it.
        if ((name == L"KBKeyLabel" || plain) && inKeys) {
            KBPage.RefreshScrollKeys();
        } else if (!(popset && popset->IsVisible() && PtInRect(popset->GetPos(), pt) &&
                     !IsVisible(m_pm, L"ver_on_blanks"))) {
            KBPage.RefreshKeyPage();
        }
    }
    return false;
}

// Reminds the user that recording is still running when the button is released anywhere but on the
// record button; a spot without a control counts as elsewhere. True keeps the release from the
// toolkit.
bool CTalqMainWnd::OnLButtonUp(POINT pt) {
    if (!MacroPage.IsRecording()) return false;
    CControlUI* c = m_pm.FindControl(pt);
    if (c && c->GetName() == L"btn_Macro_Record") return false;
    ShowMessageBoxModal(m_hwnd, MacroPage.GetText(L"Tip"), MacroPage.GetText(L"MacroRecord"), 0,
                        MacroPage.GetText(L"MessageOK"), MacroPage.GetText(L"MessageCancel"));
    return true;
}

void CTalqMainWnd::OnRButtonUp(POINT pt) {
    if (!IsMacroTab()) return;
    auto* tree = dynamic_cast<CTreeViewUI*>(m_pm.FindControl(L"tre_Macro_GroupDisplay"));
    if (!tree) return;
    const RECT r = tree->GetPos();
    if (pt.x < r.left || pt.x > r.right || pt.y < r.top || pt.y > r.bottom) return;
    // Only an empty tree gets its menu from here; with groups present this function leaves the
    // click alone.
    if (tree->GetCount() != 0) return;
    POINT screen = pt;
    ClientToScreen(m_hwnd, &screen);
    delete m_groupMenu;
    m_groupMenu = CMenuWnd::CreateMenu(nullptr, L"marco_group_menu.xml", screen, &m_pm);
    if (!m_groupMenu) return;
    if (auto* items = m_groupMenu->GetMenuUI()) {
        // These are positions in marco_group_menu.xml, so reordering that file changes which
        // entries are hidden. The menu is resized afterwards to fit what is left.
        for (int i : {0, 1, 3})
            if (auto* item = items->GetItemAt(i)) item->SetVisible(false);
    }
    m_groupMenu->ResizeMenu();
}

LRESULT CTalqMainWnd::OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    return WindowImplBase::OnNcHitTest(msg, wParam, lParam, handled);
}

// ---- Messages

LRESULT CTalqMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // FALSE lets the normal handling go on after this function; a case sets TRUE only where the
    // message must stop here.
    handled = FALSE;
    if (m_messageObserver) m_messageObserver(msg, wParam, lParam);
    // Work handed over by the device threads, carried in lParam. It is taken out first, before the
    // settings path is built, and counts as handled even when no threads exist.
    if (msg == kDeviceThreadCall) {
        if (m_threads) m_threads->HandleUiCall(lParam);
        handled = TRUE;
        return 0;
    }
    const std::string settings = U8(SettingsFile());
    switch (msg) {
        case MSG_POPCOLOR_OK:
            NotifyPageFromMessage(L"popcolor_ok", wParam, lParam, static_cast<int>(wParam));
            handled = TRUE;
            break;
        case MSG_MACRO_STEP_APPLIED: {
            // Built without a sender, so ChooseNotifyPage delivers it only while the macro tab is
            // selected and drops it otherwise. The cancel below behaves the same.
            TNotifyUI n;
            n.sType = L"macsetclose";
            n.wParam = wParam;
            n.lParam = lParam;
            RouteBuilt(n);
            ReloadTexts();
            break;
        }
        case MSG_MACRO_STEP_CANCELLED: {
            TNotifyUI n;
            n.sType = L"macsetcancel";
            RouteBuilt(n);
            ReloadTexts();
            break;
        }
        case MSG_POP_SET_VALUE:
            NotifyPageFromMessage(L"PopSetValue", wParam, lParam, static_cast<int>(wParam));
            ReloadTexts();
            handled = TRUE;
            break;
        case MSG_POP_SEL_PROFILE:
            NotifyPageFromMessage(L"PopSelProfile", wParam, lParam, static_cast<int>(wParam));
            handled = TRUE;
            break;
        case MSG_UPDATE_PROFILE_LIST:
            NotifyPageFromMessage(L"UpdateProfileList", wParam, lParam, static_cast<int>(wParam));
            handled = TRUE;
            break;
        case MSG_HOOK_TAB: {
            TNotifyUI n;
            n.sType = L"Recording_KeyUp";
            n.wParam = VK_TAB;
            n.lParam = lParam;
            // The Tab key comes by its own message and is passed on as a key press. The second
            // argument carries the direction, not the type text, which reads "Recording_KeyUp" for
            // presses too.
            MacroPage.OnRecordKey(n, WM_KEYDOWN);
            handled = TRUE;
            break;
        }
        case MSG_SILENT_HIDE:
            // All three must hold: starting at login, hiding at login and the exact "-silent"
            // argument. The settings are read afresh from the file here.
            if (IniReadInt(settings, "Set", "AutomaticallyOpenEn") &&
                IniReadInt(settings, "Set", "AutomaticallyHideEn") && CommandLine == L"-silent") {
                Hidden = 1;
                ShowWindow(false, false);
            }
            break;
        case MSG_MACRO_CHANGED:
            // A failed save is only printed; the macro on screen is still reloaded. The value -1
            // means no group or macro is selected.
            if (auto r = MacroPage.Store.SaveMacroConfig(); !r)
                std::cerr << "macro library: " << r.error << "\n";
            if (MacroPage.selGroup != -1 && MacroPage.selMacro != -1 &&
                MacroPage.Store.LoadEditBuffer(MacroPage.selGroup, MacroPage.selMacro))
                MacroPage.ShowMacro();
            break;
        case MSG_MOUSE_SETTING:
            // A request that arrives while an apply is running or no device is linked is dropped,
            // not queued. lParam is the profile and wParam the kind; bit 0x80 of the kind becomes
            // the thread's argument, so 0x82 passes 1 and 2 passes 0.
            if (!MousePage.Busy && DeviceLinked) {
                MousePage.PendingProfile = static_cast<int>(lParam);
                MousePage.PendingKind = static_cast<int>(wParam);
                MousePage.StartApplyThread((wParam & 0x80) ? 1 : 0);
            }
            break;
        case MSG_MACRO_DELAY_COMMIT:
            KBPage.StartApplyThread(1);
            MacroPage.BoundMacroChanged = 0;
            break;
        case MSG_SETTINGS_CLOSED:
            if (HWND s = FindWindow(nullptr, L"setting")) DestroyWindow(s);
            BringWindowToTop(m_hwnd);
            if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
            PostMessage(MSG_KB_LINK_REFRESH, 0, 0);
            ReloadTexts();
            break;
        case MSG_OVERLAY:
            ShowOverlay(wParam == 1);
            break;
        case MSG_MSGWND_TO_TRAY:
            CloseMessageWindow(0);
            HideToTray();
            break;
        case MSG_POWER_SAVING:
        case MSG_SLEEP_TIME:
        case MSG_STRAIGHT_RIPPLE:
        case MSG_LIFT_OFF:
        case MSG_MOUSE_POWER_DOWN:
            // The five mouse settings share one path: MSG_POWER_SAVING becomes kind 9, the others
            // kind 2, each for the current profile.
            if (!MousePage.Busy && !MousePage.ProfileSwitchPending)
                SendMessage(MSG_MOUSE_SETTING, msg == MSG_POWER_SAVING ? 9 : 2,
                            MousePage.CurrentProfile);
            break;
        case MSG_KB_SETTING:
            if (!KBPage.Busy && DeviceLinked) {
                KBPage.PendingSlot = static_cast<int>(lParam);
                KBPage.PendingKind = static_cast<int>(wParam);
                KBPage.StartApplyThread((wParam & 0x80) ? 1 : 0);
            }
            break;
        case MSG_KB_SLEEP_TIME:
            if (!KBPage.Busy && !KBPage.SlotSwitchPending) {
                // Both flags are set before the message, because its handler may start the apply
                // before SendMessage returns.
                KBPage.SleepChanged = 1;
                KBPage.SleepChangedForDevice = 1;
                SendMessage(MSG_KB_SETTING, 2, KBPage.CurrentSlot);
            }
            break;
        case MSG_CLOSE_CHOICE_GONE:
            if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
            // Checked against the live window: if another choice window was opened meanwhile, its
            // object must not be deleted.
            if (m_closeWnd && !IsWindow(m_closeWnd->GetHWND())) {
                delete m_closeWnd;
                m_closeWnd = nullptr;
            }
            break;
        case MSG_STORE_CLOSE_CONFIG:
            // One message carries either value, with -1 marking the one left unchanged: (1, -1)
            // stores CloseOption 1, and (-1, 0) stores Remind 0. Each goes to the settings file at
            // once.
            if (lParam == -1) {
                CloseOption = static_cast<int>(wParam);
                IniWriteInt(settings, "CloseConfig", "CloseOption", CloseOption);
            } else if (wParam == static_cast<WPARAM>(-1)) {
                Remind = static_cast<int>(lParam);
                IniWriteInt(settings, "CloseConfig", "Remind", Remind);
            }
            break;
        case MSG_CLOSE_CHOICE_CLOSE:
            if (CloseOption)
                ExitApplication();
            else
                HideToTray();
            break;
        case MSG_SHOW_REQUEST:
            // A second start: back from the tray or the task bar, to the front.
            Hidden = 0;
            ShowWindow(true, true);
            Restore();
            SetForegroundWindow(m_hwnd);
            handled = TRUE;
            break;
        case WM_MOVE:
            // The message and progress windows are separate top-level windows and are moved along
            // to stay centred.
            if (m_msgWnd && IsWindow(m_msgWnd->GetHWND())) CentreOverMain(m_msgWnd->GetHWND());
            if (HWND p = FindWindow(nullptr, L"popApplyProgress")) CentreOverMain(p);
            break;
        case WM_CLOSE:
            // A close request from outside the skin's own button exits at once, without looking at
            // Remind or CloseOption.
            ExitApplication();
            break;
        case WM_MOUSEACTIVATE:
            if (GetSelectedOptionIndex(&m_pm, L"navigation_bar") == 0 && CurrentPageKind == 2) {
                if (m_tipWnd) m_tipWnd->ShowWindow(false, false);
                ReloadTexts();
            }
            break;
        case WM_INPUTLANGCHANGE:
            if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"));
                tab && tab->GetCurSel() == 1 && MacroPage.selMacro != -1)
                MacroPage.ShowMacro();
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            TNotifyUI n;
            n.sType = L"Recording_KeyUp";
            n.wParam = wParam;
            n.lParam = lParam;
            MacroPage.OnRecordKey(n, msg);
            // Return and Space are kept from the toolkit, which could otherwise use them on the
            // focused control. Other keys go on to it after the macro page has seen them.
            if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) handled = TRUE;
            break;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam for itself, so they are masked off
            // before the comparison: 0xF022 becomes 0xF020, which is SC_MINIMIZE.
            if ((wParam & 0xFFF0) == SC_MINIMIZE) FlashWindow(m_hwnd, TRUE);
            break;
        case WM_TIMER:
            OnTimer(static_cast<UINT>(wParam));
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case WM_LBUTTONDOWN:
            if (OnLButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) handled = TRUE;
            break;
        case WM_LBUTTONUP:
            if (OnLButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) handled = TRUE;
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, lParam);
            break;
        case kTrayMessage:
            if (lParam == WM_RBUTTONUP) {
                // The last menu object is kept until the next right click and deleted here. The
                // member is cleared at once so that it is not left dangling while the new menu is
                // made.
                delete m_trayMenu;
                m_trayMenu = nullptr;
                POINT pt;
                GetCursorPos(&pt);
                pt.y -= 50;
                m_trayMenu = CMenuWnd::CreateMenu(nullptr, L"tray_menu.xml", pt, &m_pm);
                if (m_trayMenu) m_trayMenu->ResizeMenu();
            } else if (lParam == WM_LBUTTONDBLCLK) {
                RestoreFromTray(false);
            }
            break;
        case kMenuMessage: {
            handled = TRUE;
            // wParam points to the chosen item's text; without it there is nothing to do.
            if (!wParam) break;
            const CDuiString item(reinterpret_cast<const wchar_t*>(wParam));
            if (item == L"exit") {
                ExitApplication();
            } else if (item == L"show") {
                RestoreFromTray(true);
            } else {
                // Other items go to a page under the active device's name: type 2, for example,
                // gives "KBDevice", and an index outside the records gives an empty name. The
                // sender lives on the stack only until RouteBuilt returns, so a page must not keep
                // the pointer.
                CControlUI sender;
                const int type =
                    ActiveIndex >= 0 && ActiveIndex < static_cast<int>(Finder.Records.size())
                        ? Finder.Records[ActiveIndex].DevType
                        : 0;
                sender.SetName(MenuSenderName(type));
                TNotifyUI n;
                n.sType = L"MyMenuClick";
                n.pSender = &sender;
                n.wParam = wParam;
                n.lParam = lParam;
                RouteBuilt(n);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}
