#pragma once
// The macro page controller: owns the program's one macro library. The shell creates it, plants
// its window and keyboard model, and routes the macro tab's notifications to it. Every
// operation runs on the UI thread.
#include <vector>

#include "macro/MacroStore.h"
#include "toolkit/UIManager.h"
#include "ui/TextPair.h"

class CKBConfig;

// Text ids (section "Macro" of the language files) of the notes the page shows for refused
// edits, and of their caption.
inline constexpr const wchar_t* kMacroMessageCaption = L"MacroCaption";
inline constexpr const wchar_t* kMacroLimitText = L"MacroLimit";
inline constexpr const wchar_t* kMacroDeleteEmptyText = L"MacroDeleteEmpty";

// Loop-mode options of the page.
inline constexpr const wchar_t* kOptCycleUntilRelease = L"opt_Macro_CycleUntilRelease";
inline constexpr const wchar_t* kOptCycleUntilClick = L"opt_Macro_CycleUntilClick";
inline constexpr const wchar_t* kOptCycleTimes = L"opt_Macro_CycleTimes";

// The repeat rule a loop-mode option stands for; any other name repeats a number of times.
MacroLoopMode LoopModeOfOption(const CDuiString& optionName);
// The text id of the page's note for a refused library edit, empty for the others.
CDuiString MacroNoteText(MacroError error);

class CMacroPage {
public:
    CMacroPage() = default;
    CMacroPage(const CMacroPage&) = delete;
    CMacroPage& operator=(const CMacroPage&) = delete;

    // ---- Called by the shell and the other pages.
    // Loads the macro library; called once at window initialisation. Returns the names of
    // the controls the page placed.
    std::vector<CDuiString> InitPage(CPaintManagerUI* pm, HWND hwnd);
    // Takes the message texts from the language texts (start, language change).
    void LoadMessageTexts();
    void OnNotify(TNotifyUI& msg);
    // A key message while recording (or the Tab forwarded from the recording hook).
    void OnRecordKey(TNotifyUI& msg, UINT message);
    void ShowMacro();
    // After a keyboard import: the tree again, its first group selected.
    void RefreshAfterImport();
    // A skin switch: re-apply the page's position file from the new skin folder.
    void ApplySkin(const CDuiString& skinFolder);
    bool IsRecording() const { return Recording != 0; }
    // Ends a recording without a click (a device went away); the steps so far stay.
    void CancelRecording();
    // Ends a recording; fromClick 1 when the user clicked elsewhere in the page.
    void StopRecording(int fromClick);
    // The page's text of an id; the id itself while no language is loaded.
    CDuiString GetText(const CDuiString& id) const { return TextOrId(PageTexts, id); }
    // The note for a refused library edit in the page's language; empty for the others.
    CDuiString NoteText(MacroError error) const {
        const CDuiString id = MacroNoteText(error);
        return id.IsEmpty() ? id : GetText(id);
    }

    CMacroStore Store;
    CKBConfig* KeyboardModel = nullptr;
    CDuiString SkinFolder;
    int selGroup = -1;
    int selMacro = -1;
    int BoundMacroChanged = 0;
    int Recording = 0;
    // "Error", "ImportErr" and "MessageOK" texts of the language, for the import's message.
    CDuiString ImportErrorTexts[3];
    // The page's texts of the current language file ("MacroPopUI", "Macro") and its index.
    std::vector<TextPair> PageTexts;
    int LanguageIndex = 0;

private:
    CPaintManagerUI* m_pm = nullptr;
    HWND m_hwnd = nullptr;
};
