#pragma once
// The keyboard's sleep-time popup: a slider, an edit and a value label for the minutes. Every
// change is written at once to [Set] SleepTime of the user's "Set.ini" and reported to the main
// window with 2069 (a finished drag or an edit; the window keeps a time that comes while the keyboard
// page applies for the apply's end). Modeless; it takes its texts from the provider in force and
// deletes itself when its window is gone.
#include "toolkit/UIlib.h"

class CKBSpecialFuncSet : public WindowImplBase {
public:
    explicit CKBSpecialFuncSet(HWND mainWindow) : m_main(mainWindow) {}

    LPCTSTR GetWindowClassName() const override { return L"KBSpecialFuncSet"; }
    CDuiString GetSkinFile() override { return L"KBSpecialFuncSet.xml"; }
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    // Escape closes it, as a press outside it does.
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override;

    // Cleared when the window goes, so the opener never holds a deleted popup.
    void SetOwnerSlot(CKBSpecialFuncSet** slot) { m_slot = slot; }

    int SleepTime = 0;  // minutes

private:
    void Show(int value, bool moveSlider);

    HWND m_main;
    CKBSpecialFuncSet** m_slot = nullptr;
};
