// The main window's preferences: the settings window, the keyboard's sleep-time popup, the
// version window, the updater (2037) and the sleep time the popup chose (2069).
#include <algorithm>

#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceRequest.h"
#include "platform/OpenUrl.h"
#include "prefs/SettingWnd.h"
#include "prefs/SleepTimePopup.h"
#include "prefs/VersionWnd.h"

using namespace mainwnd;

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME |
                               WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

std::string ProgramFolder() {
    return U8(CPaintManagerUI::GetInstancePath());
}

}  // namespace

MainWndHandlerTable CTalqMainWnd::PrefsMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {MSG_UPDATE, &CTalqMainWnd::OnUpdateMessage},
        {MSG_KB_SLEEP_TIME, &CTalqMainWnd::OnKeyboardSleepTime},
    };
    return table;
}

bool CTalqMainWnd::HasTray() const {
    return CTrayIcon::IsTrayAvailable();
}

void CTalqMainWnd::ForgetPreferenceWindows() {
    if (SettingsWindow) SettingsWindow->SetOwnerSlot(nullptr);
    if (SleepPopupWindow) SleepPopupWindow->SetOwnerSlot(nullptr);
    if (VersionWindow) VersionWindow->SetOwnerSlot(nullptr);
    SettingsWindow = nullptr;
    SleepPopupWindow = nullptr;
    VersionWindow = nullptr;
}

void CTalqMainWnd::OpenSettings() {
    // Its language list shows every language's name in that language's script.
    InstallExtraFonts();
    SetVisible(m_pm, L"tranWnd_setting", true);
    auto* wnd = new Setting(Language.OthersUI, CloseOption, Remind,
                            [this] { return MousePage.ProfileSwitchPending(); });
    wnd->MainWindow = m_hwnd;
    wnd->TrayAvailable = HasTray();
    wnd->UpdaterPresent = IsExecutableFile(UpdaterPath(ProgramFolder()));
    // The charge count comes from the mouse, over its own link (always by HID).
    wnd->ReadChargeCount = [this]() -> std::optional<int> {
        DeviceRequest request;
        request.opcode = kOpDeviceValues;
        request.subOp = kSubChargeCount;
        if (MouseLink().Read(request) != 1) return std::nullopt;
        return request.chargeCount;
    };
    wnd->SetOwnerSlot(&SettingsWindow);
    SettingsWindow = wnd;
    UpdateMarker = 0;
    if (!wnd->Create(m_hwnd, L"setting", kDialogStyle, 0)) {
        SettingsWindow = nullptr;
        delete wnd;
    } else {
        wnd->CenterWindow();
        wnd->ShowModal();
    }
    // However it closed (its close button, the update button): the overlay goes and the main
    // window answers the texts again.
    if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
    ReloadTexts();
}

void CTalqMainWnd::OpenSleepTimePopup(CControlUI* sender) {
    if (!sender || (SleepPopup && IsWindow(SleepPopup))) return;
    // Under the button, inside the window: from the button's start, or ending with the
    // button where the window ends first.
    constexpr int kWidth = 300;
    const RECT r = sender->GetPos();
    RECT client{};
    GetClientRect(m_hwnd, &client);
    int left = r.left;
    if (left + kWidth > client.right) left = std::max<int>(client.left, std::min<int>(r.right, client.right) - kWidth);
    POINT at{left, r.bottom};
    ClientToScreen(m_hwnd, &at);
    auto* popup = new CKBSpecialFuncSet(m_hwnd);
    popup->SetOwnerSlot(&SleepPopupWindow);
    SleepPopupWindow = popup;
    SleepPopup = popup->Create(m_hwnd, L"KBSpecialFuncSet", WS_POPUP | WS_VISIBLE,
                               WS_EX_TOOLWINDOW, at.x, at.y, kWidth, 350);
    if (!SleepPopup) {
        SleepPopupWindow = nullptr;
        delete popup;
    }
}

void CTalqMainWnd::OpenVersionWindow() {
    auto* wnd = new SoftVersion(m_hwnd);
    wnd->SetOwnerSlot(&VersionWindow);
    VersionWindow = wnd;
    if (!wnd->Create(m_hwnd, L"SoftVersion", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800,
                     572)) {
        VersionWindow = nullptr;
        delete wnd;
        return;
    }
    wnd->CenterWindow();
    // The upgrade program replaces this one: the normal exit, saving the profile and removing
    // the tray icon and the fonts.
    if (wnd->ShowModal() == kVersionUpgradeStarted) ExitApplication();
}

void CTalqMainWnd::OnUpdateMessage(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = TRUE;
    const std::string folder = ProgramFolder();
    if (wParam == 1) {
        if (LaunchAutoUpdate(folder) == UpdaterStart::Missing)
            ::MessageBox(m_hwnd, WindowText(L"UpdaterMissingText").GetData(),
                         WindowText(L"VersionTipCaption").GetData(), MB_OK);
        return;
    }
    // The server is asked on a worker thread; a newer version comes back as 2037 with 1.
    HWND hwnd = m_hwnd;
    UpdateCheck.Start(VersionInfoPath(folder), UpdateLimits, [hwnd](bool update) {
        if (update) ::PostMessage(hwnd, MSG_UPDATE, 1, 0);
    });
}

void CTalqMainWnd::OnKeyboardSleepTime(UINT, WPARAM wParam, LPARAM, BOOL&) {
    KBPage.SetSleepTime(static_cast<int>(wParam));
}
