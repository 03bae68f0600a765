/*
 * Sets the tip's text and hides the window once the mouse moves over it, leaving every message
 * unhandled.
 */
#include "ui/PopTipWnd.h"

LRESULT CPopTipWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) {
    if (msg == WM_MOUSEMOVE) ShowWindow(false, false);
    handled = FALSE;
    return 0;
}

void CPopTipWnd::SetTipText(const CDuiString& text) {
    if (auto* c = m_pm.FindControl(L"displaytext")) {
        c->SetText(text);
        c->Invalidate();
    }
}
