// The main window's construction, InitWindow and the "windowinit" start sequence.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/CloseWnd.h"
#include "ui/ControlAttributes.h"
#include "app/MainWndCommon.h"
#include "ui/MsgWnd.h"
#include "app/PrivateMessages.h"
#include "app/Startup.h"
#include "app/TalqMainWnd.h"
#include "ui/PopTipWnd.h"
#include "toolkit/VerticalLayoutExUI.h"
#include "device/DeviceLink.h"
#include "platform/Autostart.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

using namespace mainwnd;

CDuiString MainWindowClassName;
CDuiString ResourceFolder;

namespace {

std::string ExecutablePath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : ExecutableFolder() + "/talq";
}

}  // namespace

CTalqMainWnd::CTalqMainWnd() = default;

FindDevPaths CTalqMainWnd::FinderPaths() {
    FindDevPaths paths;
    paths.settingsFile = userfiles::SettingsFile();
    paths.logFile = userfiles::ErrorLogFile();
    // The archive stays beside the program, which may be read-only: it is unpacked in the
    // user's cache, or read in memory by a user without one.
    const std::string cache = UserCacheFolder();
    paths.iconsFolder = cache.empty() ? std::string() : PathJoin(cache, "catalogue") + "/";
    paths.extracted = cache.empty() ? std::string() : PathJoin(cache, "catalogue/Ndevice.json");
    return paths;
}

CTalqMainWnd::~CTalqMainWnd() {
    // The threads use the pages and the window: they end before anything else goes.
    StopDeviceThreads();
    CResourceManager::GetInstance()->ForgetProvider(this);
    if (m_steps.size()) m_steps.clear();
    delete m_trayMenu;
    delete m_groupMenu;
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
    if (m_noticeWnd) m_noticeWnd->SetOwnerSlot(nullptr);
    ForgetPreferenceWindows();
}

void CTalqMainWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

CDuiString CTalqMainWnd::SettingsFile() const { return Utf8ToDui(userfiles::SettingsFile()); }

CControlUI* CTalqMainWnd::CreateControl(LPCTSTR className) {
    if (className && std::wstring_view(className) == L"VerticalLayoutEx")
        return new CVerticalLayoutExUI();
    return nullptr;
}

void CTalqMainWnd::InitWindow() {
    SetStyle(GetStyle() | WS_MINIMIZEBOX);
    // The pages the first view does not show are built after it (FinishWindowInit), or at the
    // first lookup that needs them; they take the language's widths and face when they come.
    m_pm.SetDeferredBuiltHandler([this] { ApplyLanguageLayout(m_pm, Language); });
    // The user's folders get what they lack, once: the program's start does it before it
    // reads the settings.
    m_userFolders = PreparedUserFolders ? *PreparedUserFolders : userfiles::PrepareUserFolders();
    const std::string settings = U8(SettingsFile());
    LanguageIndex = CurrentLanguageIndex = IniReadInt(settings, "Set", "Language");
    SetLanguage(LanguageIndex);
    SetVisible(m_pm, L"mainwnd_red_point", false);
    UpdateMarker = 0;
    // A start entry left by an older start is removed when starting at login is off.
    if (IniReadInt(settings, "Set", "AutomaticallyOpenEn") == 0) {
        const std::string soft = IniReadString(settings, "Set", "SoftName");
        if (!soft.empty() && talq::QueryAutostart(soft)) talq::DeleteAutostart(soft);
    }
}

std::vector<CDuiString> CTalqMainWnd::LoadHomeLayout() {
    bool opened = false;
    const auto doc = ReadLayoutFile(U8(SkinFolder + L"/Home/Home.json"), &opened);
    if (!opened) ::MessageBox(nullptr, WindowText(L"LayoutOpenFail").GetData(), L"", MB_OK);
    LayoutContainer container;
    ParseLayout(container, doc);
    ApplyLayoutContainer(container, &m_pm);
    for (auto& name : CollectLayoutControlNames(container)) PlacedControls.push_back(name);
    return PlacedControls;
}

void CTalqMainWnd::OnWindowInit() {
    if (m_initDone) return;
    m_initDone = true;
    SkinFolder = ResourceFolder;
    LoadHomeLayout();
    // The window shows its placed skin first; the pages, the macro library and the devices
    // follow right after, in the same order.
    RunAfter(0, [this] { FinishWindowInit(); });
}

void CTalqMainWnd::FinishWindowInit() {
    m_pm.BuildDeferred();
    // Decoding the icon waits until the window has shown itself once.
    SetIcon(kProgramIcon);
    // What saves cut short by an earlier end left behind goes before anything here saves (the
    // page workers and the device threads start below); the scan waits until the window shows.
    RemoveInterruptedSaves(userfiles::UserSaveFolders(),
                           IniReadString(U8(SettingsFile()), "Set", "SoftName"));
    MacroPage.Attach({&m_pm, m_hwnd, &MacroLibrary, &KBPage.MacroBindings(), this,
                      ResourceFolder});
    MacroPage.InitPage();

    MousePage.Attach({m_hwnd, &m_pm, &ActiveDeviceKind, this});

    m_tipWnd = new CPopTipWnd();
    m_tipWnd->Create(m_hwnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    m_tipWnd->ShowWindow(false, false);
    CKBPageCtrl::Setup kb;
    kb.hwnd = m_hwnd;
    kb.pm = &m_pm;
    kb.tipWnd = m_tipWnd;
    kb.macroStore = &MacroLibrary;
    kb.link = Finder.KeyboardLink;
    kb.host = this;
    kb.skinFolder = ResourceFolder;
    KBPage.Attach(kb);

    m_threads = std::make_unique<CDeviceThreads>(m_hwnd, DeviceCalls());
    // An exit that came before this step keeps every device thread from starting.
    if (m_threadsStopped) m_threads->Stop();
    m_threads->StartDispatcher();

    Hidden = CommandLine == L"-silent" ? 1 : 0;

    // The catalogue and the devices present now, then their comings and goings. Simulated
    // devices are invisible to udev: they are looked for instead. The Bluetooth LE name list
    // is read when a keyboard is first looked for that way (ConnectBle): its decryption brings
    // up the crypto library, which a wired start never needs. A missing list is said now.
    if (!Finder.HasBleNameList()) Finder.LoadBleNames();
    Finder.LoadDeviceCatalog();
    const char* simulate = std::getenv("TALQ_SIMULATE");
    m_threads->StartHotPlug(simulate && *simulate ? HotPlug::Mode::Poll : HotPlug::Mode::Auto);
    LoadAllMouseConfigs();
    KBPage.ExpectFirstApply();
    SelectActiveDevice(1);
    if (!Finder.Records.empty()) SelectDevice(0, L"ClickDevice");
    // Without a keyboard a connected mouse's page shows.
    if (!DeviceLinked && AnyMouseConnected()) SelectDevice(LinkMouseRecord(), L"ClickDevice");
    // The mouse's display is shown once at start, linked or not.
    if (LinkMouseRecord() >= 0 && !IsMousePageShown()) SendMessage(MSG_MOUSE_LINK, 1, 1);
    // Without a wired keyboard the keyboard may be paired over Bluetooth LE.
    BridgeRegistered = RegisterBleBridge();
    if (KeyboardLink().RadioUp() == 0 && BleConnectAttempted == 0) ConnectBle();
    if (!KeyboardLink().OverBle()) SendMessage(MSG_KB_LINK, 0, 1);

    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"))) tab->SelectItem(0);
    if (auto* kb = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_kb")); kb && !IsMousePageShown())
        kb->Selected(true);
    PostMessage(MSG_SILENT_HIDE, 0, 0);
    Hidden = 0;
    SetVisible(m_pm, L"btn_kb_main", false);
    StartDeviceReaders();

    SettingsPath = SettingsFile();
    const std::string settings = U8(SettingsPath);
    const int openAtLogin = IniReadInt(settings, "Set", "AutomaticallyOpenEn");
    const int hideAtLogin = IniReadInt(settings, "Set", "AutomaticallyHideEn");
    const std::string soft = IniReadString(settings, "Set", "SoftName");
    if (!soft.empty()) {
        const std::string exe = ExecutablePath();
        if (openAtLogin)
            talq::WriteAutostart(soft, exe, hideAtLogin != 0);
        else
            talq::DeleteAutostart(soft);
    }

    PreResPath1 = Utf8ToDui(IniReadString(settings, "Init", "PreResPath1"));
    PreResPath2 = Utf8ToDui(IniReadString(settings, "Init", "PreResPath2"));
    CloseOption = IniReadInt(settings, "CloseConfig", "CloseOption");
    Remind = IniReadInt(settings, "CloseConfig", "Remind");
    ShowStartNotice();
}

// What the user would otherwise find out only later, or never: changes that cannot be kept
// because a folder of the user's cannot be written, and a device that is there but refused
// while another one is linked (with none linked, the window's own message tells about it).
void CTalqMainWnd::ShowStartNotice() {
    CDuiString text;
    if (m_userFolders.noUserFolder) text = KBPage.GetText(L"NoUserFolder");
    for (const std::string& folder : m_userFolders.unwritable) {
        CDuiString line = KBPage.GetText(L"FolderReadOnly");
        // The path is set apart from the sentence around it, so that in a right-to-left
        // sentence it still reads from its first slash to its end.
        line.Replace(L"%s", (L"\u2068" + Utf8ToDui(folder).str() + L"\u2069").c_str());
        if (!text.IsEmpty()) text += L"\n\n";
        text += line;
    }
    // With nothing linked the window's own message tells (it comes once the keyboard's link
    // is known, after this): the notice would say it a second time.
    const bool linked = std::any_of(Finder.Records.begin(), Finder.Records.end(),
                                    [](const DeviceRecord& r) { return r.Connected != 0; });
    if (AnyAccessDenied() && m_msgWnd == nullptr && linked) {
        if (!text.IsEmpty()) text += L"\n\n";
        text += AccessDeniedText();
    }
    if (!text.IsEmpty()) ShowNotice(KBPage.GetText(L"Tip"), text);
}

void CTalqMainWnd::ShowNotice(const CDuiString& title, const CDuiString& text, int style) {
    if (m_noticeWnd && IsWindow(m_noticeWnd->GetHWND())) {
        m_noticeWnd->SetOwnerSlot(nullptr);
        m_noticeWnd->Close(0);
    }
    m_noticeTellsAbsent = false;
    auto* notice = new CMsgWnd(style);
    notice->SetOwner(m_hwnd);
    notice->SetOwnerSlot(&m_noticeWnd);
    m_noticeWnd = notice;
    if (!notice->Create(m_hwnd, L"msgwnd", WS_POPUP, WS_EX_TOOLWINDOW)) return;
    notice->SetTitle(title);
    notice->SetMessageText(text);
    // A notice tells; it asks nothing. It shows where it stays: centred over the main window.
    notice->InformOnly(CDuiString());
    notice->CenterWindowOver(m_hwnd);
    notice->ShowWindow(true, false);
}

void CTalqMainWnd::RunAfter(UINT ms, std::function<void()> fn) {
    m_steps.push_back(Step{ms, std::move(fn)});
    if (!m_stepArmed) {
        m_stepArmed = true;
        ::SetTimer(m_hwnd, kStepTimer, m_steps.front().ms);
    }
}
