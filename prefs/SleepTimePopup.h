#pragma once
// The keyboard's sleep-time popup: a slider, an edit and a value label for the minutes. Every
// change is written at once to [Set] SleepTime of "res/Set.ini" and reported to the main window
// with 2069 (a finished drag only while the keyboard page is free; an edit always). Modeless; it
// takes its texts from the provider in force and deletes itself when its window is gone.
#include <atomic>

#include "toolkit/UIlib.h"

class CKBSpecialFuncSet : public WindowImplBase {
public:
    CKBSpecialFuncSet(HWND mainWindow, const std::atomic<int>& kbBusy,
                      const std::atomic<int>& kbSlotSwitch)
        : m_main(mainWindow), m_kbBusy(kbBusy), m_kbSlotSwitch(kbSlotSwitch) {}

    LPCTSTR GetWindowClassName() const override { return L"KBSpecialFuncSet"; }
    CDuiString GetSkinFile() override { return L"KBSpecialFuncSet.xml"; }
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;

    // Cleared when the window goes, so the opener never holds a deleted popup.
    void SetOwnerSlot(CKBSpecialFuncSet** slot) { m_slot = slot; }

    int SleepTime = 0;  // minutes

private:
    void Show(int value, bool moveSlider);

    HWND m_main;
    const std::atomic<int>& m_kbBusy;
    const std::atomic<int>& m_kbSlotSwitch;
    CKBSpecialFuncSet** m_slot = nullptr;
};
