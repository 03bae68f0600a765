#pragma once
// The on-screen DPI indicator: a small window at the bottom right of the screen's work area
// that shows the mouse's new DPI stage for two seconds after the last change (timer 1). On its
// first appearance it slides in. UI thread only.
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
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    void SetDpiSliderMax(int max);
    void ShowDpiPopup(const DpiPopRecord& record);
    bool IsShowing() const { return m_shown != 0; }
    CPaintManagerUI& Manager() { return m_pm; }
    // The caption ("DPIText") and the profile's name ("curmode") the indicator shows next.
    void SetTexts(const CDuiString& caption, const CDuiString& profile);

    static constexpr UINT kHideTimer = 1;
    static constexpr UINT kHideMs = 2000;
    static constexpr UINT kSlideTimer = 2;
    static constexpr int kSlideFrames = 12;

private:
    void FillControls(const DpiPopRecord& record);
    void SlideStep();
    CDuiString m_captionText;
    CDuiString m_profileText;
    BYTE m_shown = 0;
    BYTE m_place = 1;  // the first appearance places the window and slides it in
    int m_slideFrame = kSlideFrames;
    POINT m_target{0, 0};
};
