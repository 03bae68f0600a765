#include "mouse/page/DpiPopWnd.h"

#include <string>

void CDpiPopWnd::InitWindow() {}

void CDpiPopWnd::SetDpiSliderMax(int max) {
    if (auto* s = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"slider_dpi")))
        s->SetMaxValue(max < 1 ? 1 : max);
}

void CDpiPopWnd::SetTexts(const CDuiString& caption, const CDuiString& profile) {
    m_captionText = caption;
    m_profileText = profile;
}

void CDpiPopWnd::FillControls(const DpiPopRecord& r) {
    auto set = [this](const wchar_t* name, const CDuiString& text) {
        if (auto* c = m_pm.FindControl(name)) c->SetText(text.GetData());
    };
    set(L"dpilevel", CDuiString(std::to_wstring(r.stage).c_str()));
    set(L"dpivalue", r.gearLabel);
    if (auto* s = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"slider_dpi"))) s->SetValue(r.gear);
    set(L"dev_name", r.deviceName);
    set(L"DPIText", m_captionText);
    set(L"curmode", m_profileText);
}

void CDpiPopWnd::ShowDpiPopup(const DpiPopRecord& record) {
    if (!m_shown) {
        if (m_place) {
            // Bottom-right corner of the work area, keeping the window's own size; the window
            // slides up into it.
            const RECT work = ::GetWorkArea();
            const RECT rc = GetWindowRect();
            const int w = rc.right - rc.left, h = rc.bottom - rc.top;
            m_target = POINT{work.right - w, work.bottom - h};
            m_slideFrame = 0;
            ::MoveWindow(m_hwnd, m_target.x, m_target.y + h / 2, w, h, TRUE);
            ::SetTimer(m_hwnd, kSlideTimer, 15);
            m_place = 0;
        }
        FillControls(record);
        ShowWindow(true, true);
        m_shown = 1;
    } else {
        FillControls(record);
    }
    ::SetForegroundWindow(m_hwnd);
    ::KillTimer(m_hwnd, kHideTimer);
    ::SetTimer(m_hwnd, kHideTimer, kHideMs);
}

void CDpiPopWnd::SlideStep() {
    const RECT rc = GetWindowRect();
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    ++m_slideFrame;
    if (m_slideFrame >= kSlideFrames) {
        ::KillTimer(m_hwnd, kSlideTimer);
        ::MoveWindow(m_hwnd, m_target.x, m_target.y, w, h, TRUE);
        return;
    }
    // Ease out: fast at first, settling into place.
    const double t = static_cast<double>(m_slideFrame) / kSlideFrames;
    const double left = (1 - t) * (1 - t);
    ::MoveWindow(m_hwnd, m_target.x, m_target.y + static_cast<int>(left * h / 2), w, h, TRUE);
}

LRESULT CDpiPopWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL& handled) {
    if (msg != WM_TIMER) return 0;
    if (wParam == kHideTimer) {
        ::KillTimer(m_hwnd, kHideTimer);
        ShowWindow(false, false);
        // Shown again later, it comes back in place without sliding.
        m_shown = 0;
        handled = TRUE;
    } else if (wParam == kSlideTimer) {
        SlideStep();
        handled = TRUE;
    }
    return 0;
}
