/*
 * Writes one stage record into the skin's controls by name and runs the window through a show and
 * hide cycle. ShowDpiPopup fills the controls first, places and shows the window only while
 * m_shown is 0, and restarts the timer on every call. The timer message hides the window and
 * clears m_shown. SetTexts has to come before ShowDpiPopup, because it only stores strings that
 * FillControls reads.
 */
#include "mouse/page/DpiPopWnd.h"

#include <string>

namespace {
// The layout of the indicator's skin that plays the entry effect.
constexpr const wchar_t* kEffectLayout = L"dpipop_root";
}  // namespace

void CDpiPopWnd::InitWindow() {}

CControlUI* CDpiPopWnd::CreateControl(LPCTSTR className) {
    // The null test must come first: a std::wstring cannot be built from a null pointer.
    if (className && std::wstring(className) == L"AnimationLayout") return new CAnimationLayoutUI;
    return nullptr;
}

CAnimationLayoutUI* CDpiPopWnd::EffectLayout() const {
    CControlUI* c = m_pm.FindControl(kEffectLayout);
    return c ? static_cast<CAnimationLayoutUI*>(c->GetInterface(L"AnimationLayout")) : nullptr;
}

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
    FillControls(record);
    if (!m_shown) {
        // The bottom-right corner of the work area, keeping the window's own size.
        const RECT work = ::GetWorkArea();
        const RECT rc = GetWindowRect();
        // With a work area ending at 1920, 1040 and a 300 by 100 window, the top left corner
        // becomes 1620, 940.
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        ::MoveWindow(m_hwnd, work.right - w, work.bottom - h, w, h, TRUE);
        // Over the other windows, but the keyboard focus stays where the user has it.
        ShowWindow(true, false);
        m_shown = 1;
        PlayLayoutEffect(EffectLayout(), kLayoutEffectRise, 1);
    }
    ::BringWindowToTop(m_hwnd);
    ::KillTimer(m_hwnd, kHideTimer);
    ::SetTimer(m_hwnd, kHideTimer, HideMs);
}

LRESULT CDpiPopWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL& handled) {
    if (msg != WM_TIMER || wParam != kHideTimer) return 0;
    ::KillTimer(m_hwnd, kHideTimer);
    if (CAnimationLayoutUI* effect = EffectLayout()) effect->StopEffect();
    ShowWindow(false, false);
    // Without this reset the next change would only fill the controls of a hidden window.
    m_shown = 0;
    handled = TRUE;
    return 0;
}
