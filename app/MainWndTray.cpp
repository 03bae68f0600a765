// The main window's shut-down, tray, skin switch and the shell's popups.

#include "app/CloseWnd.h"
#include "app/MainWndCommon.h"
#include "ui/MsgWnd.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "ui/FileExchange.h"

using namespace mainwnd;

MainWndHandlerTable CTalqMainWnd::TrayMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {MSG_MSGWND_TO_TRAY, &CTalqMainWnd::OnMessageWindowToTray},
        {MSG_CLOSE_CHOICE_GONE, &CTalqMainWnd::OnCloseChoiceGone},
        {MSG_STORE_CLOSE_CONFIG, &CTalqMainWnd::OnStoreCloseConfig},
        {MSG_CLOSE_CHOICE_CLOSE, &CTalqMainWnd::OnCloseChoiceClose},
        {MSG_SHOW_REQUEST, &CTalqMainWnd::OnShowRequest},
        {WM_MOVE, &CTalqMainWnd::OnMoveMessage},
        {WM_CLOSE, &CTalqMainWnd::OnCloseMessage},
        {WM_SYSCOMMAND, &CTalqMainWnd::OnSysCommandMessage},
        {kTrayMessage, &CTalqMainWnd::OnTrayIcon},
        {kMenuMessage, &CTalqMainWnd::OnMenuCommand},
    };
    return table;
}

// ---- Shut-down

void CTalqMainWnd::ExitApplication() {
    KBPage.SaveCurrentProfile();
    MacroLibrary.FlushSaves();  // library saves still on their way reach the file
    Tray.DeleteTrayIcon();
    RemoveExtraFonts();
    // While the loop still runs: a thread waiting for the window is let go, not forgotten.
    StopDeviceThreads();
    PostQuitMessage(0);
}

void CTalqMainWnd::EndAfterLoop() {
    const HWND hwnd = m_hwnd;
    if (!IsWindow(hwnd)) return;
    ::ShowWindow(hwnd, SW_HIDE);
    StopDeviceThreads();
    ::DestroyWindow(hwnd);  // frees this window: no member is touched after it
    CPaintManagerUI::ProcessPendingEvents();
}

void CTalqMainWnd::HideToTray() {
    KBPage.SaveCurrentProfile();
    if (!ShowTrayIcon()) {
        // Hidden with no tray icon there would be no way back: the task bar keeps it.
        Minimize();
        return;
    }
    Hidden = 1;
    ShowWindow(false, false);
}

bool CTalqMainWnd::ShowTrayIcon() {
    if (!HasTray()) return false;
    // A tray that came after the start (or after the icon went) gets the icon now.
    if (!Tray.IsVisible())
        Tray.CreateTrayIcon(m_hwnd, kProgramIcon, Language.WindowName.GetData(), kTrayMessage);
    return Tray.IsVisible();
}

void CTalqMainWnd::OnCloseMessage(UINT, WPARAM, LPARAM, BOOL&) {
    ExitApplication();
}

void CTalqMainWnd::OnSysCommandMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if ((wParam & 0xFFF0) == SC_MINIMIZE) FlashWindow(m_hwnd, TRUE);
}

void CTalqMainWnd::OnShowRequest(UINT, WPARAM, LPARAM, BOOL& handled) {
    // A second start: back from the tray or the task bar, to the front.
    Hidden = 0;
    ShowWindow(true, true);
    Restore();
    SetForegroundWindow(m_hwnd);
    handled = TRUE;
}

// ---- Close choice

void CTalqMainWnd::OpenCloseChoice() {
    if (m_closeWnd) {
        if (IsWindow(m_closeWnd->GetHWND())) m_closeWnd->Close(0);
        delete m_closeWnd;
        m_closeWnd = nullptr;
    }
    m_closeWnd = new CCloseWnd(CloseOption, Remind, m_hwnd);
    m_closeWnd->TrayAvailable = HasTray();
    SetVisible(m_pm, L"tranWnd_setting", true);
    m_closeWnd->Create(m_hwnd, L"CloseWnd", WS_POPUP | WS_VISIBLE, 0);
    m_closeWnd->CenterWindow();
    m_closeWnd->ShowModal();
}

void CTalqMainWnd::OnCloseChoiceGone(UINT, WPARAM, LPARAM, BOOL&) {
    if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
    if (m_closeWnd && !IsWindow(m_closeWnd->GetHWND())) {
        delete m_closeWnd;
        m_closeWnd = nullptr;
    }
}

void CTalqMainWnd::OnStoreCloseConfig(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const std::string settings = U8(SettingsFile());
    if (lParam == -1) {
        CloseOption = static_cast<int>(wParam);
        if (!IniWriteInt(settings, "CloseConfig", "CloseOption", CloseOption))
            ShowChangeNotSaved(m_hwnd, SettingsFile());
    } else if (wParam == static_cast<WPARAM>(-1)) {
        Remind = static_cast<int>(lParam);
        if (!IniWriteInt(settings, "CloseConfig", "Remind", Remind))
            ShowChangeNotSaved(m_hwnd, SettingsFile());
    }
}

void CTalqMainWnd::OnCloseChoiceClose(UINT, WPARAM, LPARAM, BOOL&) {
    if (CloseOption)
        ExitApplication();
    else
        HideToTray();
}

// ---- Message window and overlay

void CTalqMainWnd::CloseMessageWindow(UINT result) {
    if (!m_msgWnd) return;
    CMsgWnd* wnd = m_msgWnd;
    m_msgWnd = nullptr;
    wnd->SetOwnerSlot(nullptr);
    if (IsWindow(wnd->GetHWND())) wnd->Close(result);
}

void CTalqMainWnd::OnMessageWindowToTray(UINT, WPARAM, LPARAM, BOOL&) {
    CloseMessageWindow(0);
    HideToTray();
}

void CTalqMainWnd::ShowOverlay(bool show) {
    if (show) {
        if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
        SetVisible(m_pm, L"tranWnd", true);
    } else {
        SetVisible(m_pm, L"tranWnd", false);
    }
}

void CTalqMainWnd::CentreOverMain(HWND wnd) {
    RECT main, r;
    if (!::GetWindowRect(m_hwnd, &main) || !::GetWindowRect(wnd, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = main.left + ((main.right - main.left) - w) / 2;
    const int y = main.top + ((main.bottom - main.top) - h) / 2;
    ::MoveWindow(wnd, x, y, w, h, TRUE);
}

void CTalqMainWnd::OnMoveMessage(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_msgWnd && IsWindow(m_msgWnd->GetHWND())) CentreOverMain(m_msgWnd->GetHWND());
    if (HWND p = FindWindow(nullptr, L"popApplyProgress")) CentreOverMain(p);
}

// ---- Tray and menus

void CTalqMainWnd::RestoreFromTray(bool query) {
    Hidden = 0;
    if (!KeyboardLink().OverBle()) {
        SelectActiveDevice(query ? 0 : 1);
        UpdateKeyboardConnectionUi(0);
        ShowWindow(true, true);
        Restore();
        BringWindowToTop(m_hwnd);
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

void CTalqMainWnd::OnTrayIcon(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (lParam == WM_RBUTTONUP) {
        delete m_trayMenu;
        m_trayMenu = nullptr;
        POINT pt;
        GetCursorPos(&pt);
        pt.y -= 50;
        m_trayMenu = CMenuWnd::CreateMenu(nullptr, L"tray_menu.xml", pt, &m_pm);
        if (m_trayMenu) m_trayMenu->ResizeMenu();
    } else if (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK) {
        // A click is all that StatusNotifierItem trays report; a double click follows the
        // click of its first press and shows the window again, which changes nothing.
        RestoreFromTray(false);
    }
}

void CTalqMainWnd::OnMenuCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    handled = TRUE;
    if (!wParam) return;
    const CDuiString item(reinterpret_cast<const wchar_t*>(wParam));
    if (item == L"exit") {
        ExitApplication();
    } else if (item == L"show") {
        RestoreFromTray(true);
    } else {
        CControlUI sender;
        const int type = ActiveIndex >= 0 && ActiveIndex < static_cast<int>(Finder.Records.size())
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
}

// ---- Skin switch

void CTalqMainWnd::ChangeSkin() {
    CDuiString current = ResourceFolder;
    const int slash = current.Find(L'/');
    current = slash >= 0 ? current.Mid(slash + 1) : CDuiString();
    const CDuiString next = current != PreResPath1 ? PreResPath1 : PreResPath2;
    ResourceFolder = L"./" + next;
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + next);
    if (!IniWriteString(U8(SettingsFile()), "Init", "ResPath", U8(next)))
        ShowChangeNotSaved(m_hwnd, SettingsFile());
    SkinChanged = 1;
    ReloadKeyboardSkin();
    MacroPage.ApplySkin(ResourceFolder);
}

void CTalqMainWnd::ReloadKeyboardSkin() {
    // The device page that shows now shows again on the new skin.
    const bool mousePage = IsMousePageShown() && MouseIndex >= 0;
    KBPage.BeginSkinReload();
    CDialogBuilder builder;
    // The main skin includes the keyboard keys, the macro tab, its bound-key list and the
    // lighting panel, so all of them are parsed again from the new skin folder.
    if (CControlUI* root = builder.Create(L"MainWnd.xml", nullptr, this, &m_pm)) {
        m_pm.AttachDialog(root);
        m_pm.BuildDeferred();
        // The new controls take the language's texts, widths and fonts again.
        ReloadTexts();
        ApplyLanguageLayout(m_pm, Language);
    } else {
        TALQ_LOG(LogCat::Ui, "skin switch: " << U8(builder.GetLastError()));
    }
    SkinFolder = ResourceFolder;
    PlacedControls.clear();
    LoadHomeLayout();
    KBPage.EndSkinReload(ResourceFolder);
    // The keyboard's positions load again now; the mouse's, when its page showed, after them
    // (its selection clears the skin-changed flag).
    SelectDevice(ActiveIndex, L"ClickDevice");
    if (mousePage) SelectDevice(MouseIndex, L"ClickDevice");
    // The new cards and status card show the devices as they are.
    ShowDeviceCard(false, DeviceLinked != 0);
    ShowDeviceCard(true, MouseLinked != 0);
    ShowLinkStatus();
}
