#pragma once
// The close question: minimise to the tray or exit, and whether to ask again. It reports to
// the main window with messages; the main window deletes it when told it is gone.
#include "toolkit/UIlib.h"

class CCloseWnd : public WindowImplBase {
public:
    CCloseWnd(int closeOption, int remind, HWND owner)
        : Choice(closeOption ? 1 : 0), Remind(remind), m_owner(owner) {}

    LPCTSTR GetWindowClassName() const override { return L"CloseWnd"; }
    CDuiString GetSkinFile() override { return L"ClosePop.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    int Choice;  // 0 minimise to the tray, 1 exit
    int Remind;  // 1 ask next time
    // False on a desktop without a tray: the first choice minimises to the task bar.
    bool TrayAvailable = true;

private:
    HWND m_owner;
    COptionUI* m_minimize = nullptr;
    COptionUI* m_exit = nullptr;
    CCheckBoxUI* m_notAgain = nullptr;
};
