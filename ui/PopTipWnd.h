#pragma once
// A borderless text popup that the keyboard page shows over a key; it hides itself as soon as
// the cursor reaches it. The main window makes it hidden at start and keeps it while it lives.
#include "toolkit/UIlib.h"

class CPopTipWnd : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"PopTipWnd"; }
    CDuiString GetSkinFile() override { return L"poptip.xml"; }
    void InitWindow() override {}
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void SetTipText(const CDuiString& text);
};
