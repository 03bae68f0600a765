#include "app/CloseWnd.h"

#include "app/PrivateMessages.h"

void CCloseWnd::InitWindow() {
    m_minimize = dynamic_cast<COptionUI*>(m_pm.FindControl(L"Minimize"));
    m_exit = dynamic_cast<COptionUI*>(m_pm.FindControl(L"Exit"));
    m_notAgain = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"NotRemindAgain"));
    if (!TrayAvailable && m_minimize) m_minimize->SetText(L"%[CloseToTaskBar]");
}

void CCloseWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        if (m_exit) m_exit->Selected(Choice == 1);
        if (m_minimize) m_minimize->Selected(Choice != 1);
        if (m_notAgain) m_notAgain->SetCheck(Remind == 0, false);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    if (name == L"btn_close" || name == L"CancelButton") {
        Close(0);
    } else if (name == L"Minimize") {
        if (m_minimize) m_minimize->Selected(true);
        if (m_exit) m_exit->Selected(false);
        Choice = 0;
    } else if (name == L"Exit") {
        if (m_minimize) m_minimize->Selected(false);
        if (m_exit) m_exit->Selected(true);
        Choice = 1;
    } else if (name == L"NotRemindAgain") {
        // The click arrives before the box toggles: checking it means "do not ask again".
        if (m_notAgain) Remind = m_notAgain->GetCheck() ? 1 : 0;
    } else if (name == L"OkButton") {
        // Both values are stored before the choice is carried out.
        ::SendMessage(m_owner, MSG_STORE_CLOSE_CONFIG, static_cast<WPARAM>(Choice), -1);
        ::SendMessage(m_owner, MSG_STORE_CLOSE_CONFIG, static_cast<WPARAM>(-1), Remind);
        ::SendMessage(m_owner, MSG_CLOSE_CHOICE_CLOSE, 0, 0);
        Close(1);
    }
}

LRESULT CCloseWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

void CCloseWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // However the window went (its buttons, the system close), the main window releases it.
    ::PostMessage(m_owner, MSG_CLOSE_CHOICE_GONE, 0, 0);
}
