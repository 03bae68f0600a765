#include "macro/page/MacroPage.h"

#include <iostream>

void CMacroPage::InitPage(CPaintManagerUI* pm, HWND hwnd) {
    m_pm = pm;
    m_hwnd = hwnd;
    if (auto r = Store.LoadMacroConfig(); !r) std::cerr << "macro library: " << r.error << "\n";
}

void CMacroPage::OnNotify(TNotifyUI&) {}

void CMacroPage::OnRecordKey(TNotifyUI&, UINT) {}

void CMacroPage::ShowMacro() {}

void CMacroPage::ApplySkin(const CDuiString& skinFolder) {
    SkinFolder = skinFolder;
}
