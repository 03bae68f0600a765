#pragma once
// The on-screen DPI indicator: a small window at the bottom right of the screen's work area
// that shows the mouse's new DPI stage for two seconds after the last change (timer 1). Each
// time it appears it is placed in the work area's corner again (the desktop's panels or the
// screen may have changed meanwhile) and its content rises into place (the layout's entry
// effect); while it shows, a new stage only changes its texts and starts its time again.
// UI thread only.
#include "toolkit/LayoutEffect.h"
#include "toolkit/UIlib.h"

// What the indicator shows for one stage change.
struct DpiPopRecord {
    int stage = 0;  // stage index + 1
    CDuiString gearLabel;
    CDuiString deviceName;
    int gear = 0;
};

class CDpiPopWnd : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DpiPopWnd"; }
    CDuiString GetSkinFile() override { return L"DpiPop.xml"; }
    void InitWindow() override;
    CControlUI* CreateControl(LPCTSTR className) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    void SetDpiSliderMax(int max);
    void ShowDpiPopup(const DpiPopRecord& record);
    bool IsShowing() const { return m_shown != 0; }
    CPaintManagerUI& Manager() { return m_pm; }
    // The caption ("DPIText") and the profile's name ("curmode") the indicator shows next.
    void SetTexts(const CDuiString& caption, const CDuiString& profile);
    // The layout whose entry effect plays when the indicator appears.
    CAnimationLayoutUI* EffectLayout() const;

    static constexpr UINT kHideTimer = 1;
    // How long the indicator stays after the last change; tests shorten it.
    static inline UINT HideMs = 2000;

private:
    void FillControls(const DpiPopRecord& record);
    CDuiString m_captionText;
    CDuiString m_profileText;
    BYTE m_shown = 0;
};
