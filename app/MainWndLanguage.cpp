// The main window's languages: the language file's texts, the window's title and tray tip, the
// control-text query, the extra fonts, and the language change that the settings window asks.
#include "app/MainWndCommon.h"
#include "ui/MsgWnd.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "prefs/ExtraFonts.h"
#include "prefs/Language.h"
#include "ui/FileExchange.h"

using namespace mainwnd;

MainWndHandlerTable CTalqMainWnd::LanguageMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {MSG_LANGUAGE, &CTalqMainWnd::OnLanguageMessage},
    };
    return table;
}

void CTalqMainWnd::SetLanguage(int index) {
    LanguagePath = LanguageFilePath(CPaintManagerUI::GetInstancePath(), index);
    // The widths the previous language corrected go back to the skin's first.
    RestoreControlWidths(m_pm, Language.Controls);
    Language = LoadLanguageFile(LanguagePath);
    // The face the language is set in, when the font list brings it along; the other listed
    // fonts wait for a language or a list of languages that shows them.
    InstallLanguageFont(Language.FontName);
    // Before any text is reloaded or sized, so every window lays out in the new direction.
    CPaintManagerUI::SetRightToLeft(IsRightToLeftLanguage(index));
    SetWindowText(Language.WindowName.GetData());
    Tray.DeleteTrayIcon();
    Tray.CreateTrayIcon(m_hwnd, kProgramIcon, Language.WindowName.GetData(), kTrayMessage);
    // The pages keep their own sections; the DPI indicator's list has none and starts empty.
    MousePage.ClearTexts();
    std::vector<TextPair> macroTexts = Language.MacroPopUI;
    macroTexts.insert(macroTexts.end(), Language.Macro.begin(), Language.Macro.end());
    MacroPage.SetLanguage(index, std::move(macroTexts));
    std::vector<TextPair> keyboardTexts = Language.KeyboardPopUI;
    keyboardTexts.insert(keyboardTexts.end(), Language.Keyboard.begin(), Language.Keyboard.end());
    KBPage.SetLanguageTexts(std::move(keyboardTexts));
    ReloadTexts();
    // The buttons' functions are named by the function lists, in the new words now.
    MousePage.ShowLanguage();
    ApplyLanguageLayout(m_pm, Language);
    // The battery line is composed in the language's words.
    ShowLinkStatus();
}

LPCTSTR CTalqMainWnd::QueryControlText(LPCTSTR id, LPCTSTR) {
    const CDuiString* text = FindControlText(Language, id);
    return text ? text->GetData() : nullptr;
}

CDuiString CTalqMainWnd::WindowText(LPCTSTR id) const {
    const CDuiString* text = FindControlText(Language, id);
    return text ? *text : CDuiString();
}

void CTalqMainWnd::InstallExtraFonts() {
    const int added = ExtraFonts.Install(ExtraFontFilePath(CPaintManagerUI::GetInstancePath()));
    for (int i = 0; i < added; ++i) PostFontChangeToAllWindows();
}

void CTalqMainWnd::InstallLanguageFont(const CDuiString& face) {
    if (ExtraFonts.InstallNamed(ExtraFontFilePath(CPaintManagerUI::GetInstancePath()), face))
        PostFontChangeToAllWindows();
}

void CTalqMainWnd::RemoveExtraFonts() {
    const int removed = ExtraFonts.RemoveAll();
    for (int i = 0; i < removed; ++i) PostFontChangeToAllWindows();
}

// wParam is the language code text, valid while the settings window's send lasts: it is
// turned into an index first and never kept.
void CTalqMainWnd::OnLanguageMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
    int index = 0;
    if (!LanguageIndexFromCode(reinterpret_cast<LPCTSTR>(wParam), index)) return;
    if (index != CurrentLanguageIndex) {
        SetLanguage(index);
        if (!IniWriteInt(U8(SettingsFile()), "Set", "Language", index))
            ShowChangeNotSaved(m_hwnd, SettingsFile());
        LanguageIndex = CurrentLanguageIndex = index;
    }
    // To the front, with every text again.
    ::SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ReloadTexts();
    m_pm.Invalidate();
    if (m_msgWnd && IsWindow(m_msgWnd->GetHWND())) {
        m_msgWnd->SetTitle(CDuiString());
        m_msgWnd->SetMessageText(CDuiString());
        const bool denied = m_msgWnd->Kind == 1 && AnyAccessDenied();
        m_msgWnd->SetTitle(KBPage.GetText(denied ? L"NoAccessTitle" : L"Tip"));
        // The settings open over the receiver's tip too: it stays the tip it was.
        m_msgWnd->SetMessageText(denied                 ? AccessDeniedText()
                                 : m_msgWnd->Kind == 2 ? WirelessTipText()
                                                       : KBPage.GetText(L"NoDevice"));
    }
    m_pm.NeedUpdate();
}
