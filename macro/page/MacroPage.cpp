#include "macro/page/MacroPage.h"

#include <iostream>

MacroLoopMode LoopModeOfOption(const CDuiString& optionName) {
    if (optionName == kOptCycleUntilRelease) return MacroLoopMode::UntilRelease;
    if (optionName == kOptCycleUntilClick) return MacroLoopMode::UntilClick;
    return MacroLoopMode::Times;
}

CDuiString MacroNoteText(MacroError error) {
    switch (error) {
        case MacroError::GroupEmpty:
            return kMacroDeleteEmptyText;
        case MacroError::TooManySteps:
            return kMacroLimitText;
        default:
            return CDuiString();
    }
}

std::vector<CDuiString> CMacroPage::InitPage(CPaintManagerUI* pm, HWND hwnd) {
    m_pm = pm;
    m_hwnd = hwnd;
    if (auto r = Store.LoadMacroConfig(); !r) std::cerr << "macro library: " << r.error << "\n";
    LoadMessageTexts();
    // Placing the page's controls and building the tree come with the page.
    return {};
}

// The language loader fills this.
void CMacroPage::LoadMessageTexts() {}

// The page's dispatcher fills this.
void CMacroPage::OnNotify(TNotifyUI&) {}

// Recording comes with the page: nothing is recorded while none runs.
void CMacroPage::OnRecordKey(TNotifyUI&, UINT) {}

// The step list comes with the page.
void CMacroPage::ShowMacro() {}

// The group tree comes with the page.
void CMacroPage::RefreshAfterImport() {}

void CMacroPage::ApplySkin(const CDuiString& skinFolder) {
    SkinFolder = skinFolder;
}

void CMacroPage::CancelRecording() {
    Recording = 0;
    StopRecording(0);
}

// Storing the recording and releasing the key hook come with the page.
void CMacroPage::StopRecording(int) {
    Recording = 0;
}
