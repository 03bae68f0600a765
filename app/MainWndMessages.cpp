// The main window's message hub: one table from message number to handler, made of the tables
// of each role. This file holds the hub, the popup results, the macro page's messages and the
// standard input messages.

#include "app/CloseWnd.h"
#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "ui/PopTipWnd.h"
#include "device/DeviceLink.h"
#include "platform/Ini.h"
#include "platform/Log.h"

using namespace mainwnd;

namespace {

// Builds the hub from the role tables; conflicts gets every number claimed twice.
std::map<UINT, MainWndHandler> BuildHub(const std::vector<MainWndHandlerTable>& tables,
                                        std::vector<UINT>& conflicts) {
    // emplace keeps the row already in the map, so the first table to claim a number wins and a
    // later claim only lands in conflicts. A number with three rows is pushed twice.
    std::map<UINT, MainWndHandler> all;
    for (MainWndHandlerTable table : tables)
        for (const auto& entry : table)
            if (!all.emplace(entry.msg, entry.handler).second) conflicts.push_back(entry.msg);
    return all;
}

}  // namespace

// The order counts: if two roles claim the same number, the role listed earlier gets the message.
// A role's rows reach the hub only through this list.
std::vector<MainWndHandlerTable> CTalqMainWnd::RoleMessageTables() {
    return {ShellMessageHandlers(), DeviceMessageHandlers(), TrayMessageHandlers(),
            InputMessageHandlers(), LanguageMessageHandlers(), PrefsMessageHandlers(),
            BleMessageHandlers()};
}

// Builds a throwaway hub just for its list of duplicates and leaves the one in MessageHub alone.
// An empty result means no number has two rows.
std::vector<UINT> CTalqMainWnd::ConflictingMessageRows() {
    std::vector<UINT> conflicts;
    BuildHub(RoleMessageTables(), conflicts);
    return conflicts;
}

const std::map<UINT, MainWndHandler>& CTalqMainWnd::MessageHub() {
    // Built once, at the first call, so duplicates are logged once and not per message. The lambda
    // captures nothing, which works only while RoleMessageTables stays static.
    static const std::map<UINT, MainWndHandler> hub = [] {
        std::vector<UINT> conflicts;
        auto all = BuildHub(RoleMessageTables(), conflicts);
        // One handler per message: a second row for a number is a mistake.
        for (UINT msg : conflicts) TALQ_LOG(LogCat::Ui, "message hub: message " << msg << " twice");
        return all;
    }();
    return hub;
}

LRESULT CTalqMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Cleared before the lookup, so a message without a row, or one whose handler leaves the flag
    // alone, comes back as not handled.
    handled = FALSE;
    // Runs ahead of the lookup, so the observer also sees numbers that have no row.
    if (m_messageObserver) m_messageObserver(msg, wParam, lParam);
    const auto& hub = MessageHub();
    if (auto it = hub.find(msg); it != hub.end())
        (this->*(it->second))(msg, wParam, lParam, handled);
    // Handlers return nothing, so the result is 0 in each case; handled is all they can report
    // back.
    return 0;
}

MainWndHandlerTable CTalqMainWnd::ShellMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {kDeviceThreadCall, &CTalqMainWnd::OnDeviceThreadCall},
        {MSG_POPCOLOR_OK, &CTalqMainWnd::OnPopColorOk},
        {MSG_MACRO_STEP_APPLIED, &CTalqMainWnd::OnMacroStepApplied},
        {MSG_MACRO_STEP_CANCELLED, &CTalqMainWnd::OnMacroStepCancelled},
        {MSG_POP_SEL_PROFILE, &CTalqMainWnd::OnPopSelProfile},
        {MSG_UPDATE_PROFILE_LIST, &CTalqMainWnd::OnUpdateProfileList},
        {MSG_HOOK_TAB, &CTalqMainWnd::OnHookTab},
        {MSG_SILENT_HIDE, &CTalqMainWnd::OnSilentHide},
        {MSG_MACRO_CHANGED, &CTalqMainWnd::OnMacroChanged},
        {MSG_MACRO_SAVE_FAILED, &CTalqMainWnd::OnMacroSaveFailed},
        {MSG_MACRO_DELAY_COMMIT, &CTalqMainWnd::OnMacroDelayCommit},
        {MSG_SETTINGS_CLOSED, &CTalqMainWnd::OnSettingsClosed},
        {MSG_OVERLAY, &CTalqMainWnd::OnOverlay},
    };
    return table;
}

// The four key messages share one handler, which tells them apart by the msg argument.
MainWndHandlerTable CTalqMainWnd::InputMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {WM_MOUSEACTIVATE, &CTalqMainWnd::OnMouseActivate},
        {WM_INPUTLANGCHANGE, &CTalqMainWnd::OnInputLanguageChange},
        {WM_KEYDOWN, &CTalqMainWnd::OnKeyMessage},
        {WM_KEYUP, &CTalqMainWnd::OnKeyMessage},
        {WM_SYSKEYDOWN, &CTalqMainWnd::OnKeyMessage},
        {WM_SYSKEYUP, &CTalqMainWnd::OnKeyMessage},
        {WM_MOUSEMOVE, &CTalqMainWnd::OnMouseMoveMessage},
        {WM_LBUTTONDOWN, &CTalqMainWnd::OnLButtonDownMessage},
        {WM_LBUTTONUP, &CTalqMainWnd::OnLButtonUpMessage},
        {WM_RBUTTONUP, &CTalqMainWnd::OnRButtonUpMessage},
    };
    return table;
}

void CTalqMainWnd::OnDeviceThreadCall(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    if (m_threads) m_threads->HandleUiCall(lParam);
    handled = TRUE;
}

// ---- Popup results for the pages

void CTalqMainWnd::OnPopColorOk(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // wParam travels twice: whole, and narrowed to int as the last argument.
    NotifyPageFromMessage(L"popcolor_ok", wParam, lParam, static_cast<int>(wParam));
    handled = TRUE;
}

void CTalqMainWnd::OnPopSelProfile(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    NotifyPageFromMessage(L"PopSelProfile", wParam, lParam, static_cast<int>(wParam));
    handled = TRUE;
}

void CTalqMainWnd::OnUpdateProfileList(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    NotifyPageFromMessage(L"UpdateProfileList", wParam, lParam, static_cast<int>(wParam));
    handled = TRUE;
}

// ---- Macro page

void CTalqMainWnd::OnMacroStepApplied(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The result is handed on as a notification built here, with both message parameters copied
    // in. Texts are reloaded only after the routing has returned.
    TNotifyUI n;
    n.sType = L"macsetclose";
    n.wParam = wParam;
    n.lParam = lParam;
    RouteBuilt(n);
    ReloadTexts();
}

void CTalqMainWnd::OnMacroStepCancelled(UINT, WPARAM, LPARAM, BOOL&) {
    // Unlike the applied case, no parameters are copied, so n keeps its defaults for them.
    TNotifyUI n;
    n.sType = L"macsetcancel";
    RouteBuilt(n);
    ReloadTexts();
}

void CTalqMainWnd::OnHookTab(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    TNotifyUI n;
    n.sType = L"Recording_KeyUp";
    // Tab arrives here under its own message number, so the key code is filled in by hand and the
    // press enters the recorder as WM_KEYDOWN, the same way OnKeyMessage feeds it.
    n.wParam = VK_TAB;
    n.lParam = lParam;
    MacroPage.OnRecordKey(n, WM_KEYDOWN);
    handled = TRUE;
}

void CTalqMainWnd::OnMacroSaveFailed(UINT, WPARAM, LPARAM, BOOL&) { MacroPage.ReportSaveFailure(); }

void CTalqMainWnd::OnMacroChanged(UINT, WPARAM, LPARAM, BOOL&) {
    MacroLibraryChanged();
}

// The keyboard and mouse pages' hosts: the library changed, or an import replaced its groups.
void CTalqMainWnd::MacroLibraryChanged() {
    MacroPage.LibraryChanged();
}

void CTalqMainWnd::MacroGroupsImported() {
    MacroPage.RefreshAfterImport();
}

void CTalqMainWnd::TellUser(const CDuiString& title, const CDuiString& text) {
    ShowNotice(title, text);
}

void CTalqMainWnd::OnBoundMacroChanged() {
    // Pushed at the next press outside the macro page's editors (OnLButtonDown).
    m_boundMacroPending = true;
}

void CTalqMainWnd::OnMacroDelayCommit(UINT, WPARAM, LPARAM, BOOL&) {
    KBPage.PushAllProfiles(&MacroLibrary);
    // The push above covers whatever OnBoundMacroChanged left pending, so the flag is dropped and
    // the next press need not push again.
    m_boundMacroPending = false;
}

// ---- Window

void CTalqMainWnd::OnSilentHide(UINT, WPARAM, LPARAM, BOOL&) {
    const std::string settings = U8(SettingsFile());
    // Both settings must be nonzero and the command line must be exactly "-silent"; with a further
    // argument after it the comparison fails and the window is left as it is.
    if (IniReadInt(settings, "Set", "AutomaticallyOpenEn") &&
        IniReadInt(settings, "Set", "AutomaticallyHideEn") && CommandLine == L"-silent") {
        if (ShowTrayIcon()) {
            // Set before the hide, so code that runs during ShowWindow already sees the new state.
            Hidden = 1;
            ShowWindow(false, false);
        } else {
            // Hidden with no tray icon there would be no way back: start minimised instead.
            Minimize();
        }
    }
}

void CTalqMainWnd::OnSettingsClosed(UINT, WPARAM, LPARAM, BOOL&) {
    // The window is found by its title alone, so this text must match the title it is created
    // with.
    if (HWND s = FindWindow(nullptr, L"setting")) DestroyWindow(s);
    BringWindowToTop(m_hwnd);
    if (IsVisible(m_pm, L"tranWnd_setting")) SetVisible(m_pm, L"tranWnd_setting", false);
    // Posted, not sent: the refresh runs from the message queue after this handler, including
    // ReloadTexts, has finished.
    PostMessage(MSG_KB_LINK_REFRESH, 0, 0);
    ReloadTexts();
}

void CTalqMainWnd::OnOverlay(UINT, WPARAM wParam, LPARAM, BOOL&) {
    // Only 1 shows the overlay; 0, 2 or another value passes false.
    ShowOverlay(wParam == 1);
}

// ---- Input

void CTalqMainWnd::OnMouseActivate(UINT, WPARAM, LPARAM, BOOL&) {
    // handled stays FALSE here, so activation goes on as usual whether or not the tip was hidden.
    if (GetSelectedOptionIndex(&m_pm, L"navigation_bar") == 0 && CurrentPageKind == 2) {
        if (m_tipWnd) m_tipWnd->ShowWindow(false, false);
        ReloadTexts();
    }
}

void CTalqMainWnd::OnInputLanguageChange(UINT, WPARAM, LPARAM, BOOL&) {
    // The macro's key names follow the layout also while another tab shows, so that they are
    // right when the macro tab comes back.
    if (MacroPage.SelectedMacro() != -1) MacroPage.OnKeyboardLayoutChange();
}

void CTalqMainWnd::OnKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Escape closes the sleep-time popup, as a press in the window does.
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && SleepPopup) {
        // The handle can outlive its window, hence the check. SendMessage returns only once the
        // close is processed, and clearing the handle afterwards lets the next Escape reach the
        // recorder.
        if (IsWindow(SleepPopup)) ::SendMessage(SleepPopup, WM_CLOSE, 0, 0);
        SleepPopup = nullptr;
        handled = TRUE;
        return;
    }
    TNotifyUI n;
    // The type text is the same for presses and releases; the second argument of OnRecordKey
    // carries the direction.
    n.sType = L"Recording_KeyUp";
    n.wParam = wParam;
    n.lParam = lParam;
    MacroPage.OnRecordKey(n, msg);
    // Recorded first, then swallowed. Space down sets handled, while Space up leaves it FALSE.
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) handled = TRUE;
}

void CTalqMainWnd::OnMouseMoveMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // These macros keep the sign: an x of -5, possible while the mouse is captured, would read as
    // 65531 through LOWORD.
    OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

void CTalqMainWnd::OnLButtonDownMessage(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    // handled is only ever raised, so a false result leaves the hub's FALSE in place.
    if (OnLButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) handled = TRUE;
}

void CTalqMainWnd::OnLButtonUpMessage(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    if (OnLButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) handled = TRUE;
}

void CTalqMainWnd::OnRButtonUpMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
    OnRButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}
