#pragma once
// The macro page controller: owns the program's one macro library and shows it as a tree of
// groups and macros, with the steps, repeat rule and bound keys of the selected macro. It
// records keys into a macro, opens the step editor, and imports, exports and resets groups.
// The shell creates it and plants, with Attach, its window, the macro library it edits (the
// program's one, which the shell owns), the keyboard's macro bindings (through the library's
// interface only) and its host, to which it reports what the keyboard must hear. The shell
// routes the macro tab's notifications, the step editor's results and the recording's key
// messages to it. All its state is its own; the shell reads it through the const queries.
// Every operation runs on the UI thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "macro/MacroBindings.h"
#include "macro/MacroStore.h"
#include "macro/page/MacroPageHost.h"
#include "toolkit/UIManager.h"
#include "ui/TextPair.h"

class CMenuWnd;
class CTreeNodeUI;
class CTreeViewUI;
class CListUI;
class CPopMacroSetWnd;

// Text ids (section "Macro" of the language files) of the notes the page shows for refused
// edits, and of their caption.
inline constexpr const wchar_t* kMacroMessageCaption = L"MacroCaption";
inline constexpr const wchar_t* kMacroLimitText = L"MacroLimit";
inline constexpr const wchar_t* kMacroDeleteEmptyText = L"MacroDeleteEmpty";
// A library file that could not be written.
inline constexpr const wchar_t* kMacroSaveFailText = L"MacroSaveFail";
// The record button's text (section "MacroUI"): to start, and while a recording runs.
inline constexpr const wchar_t* kRecordStartText = L"%[RecordMacro]";
inline constexpr const wchar_t* kRecordStopText = L"%[StopRecording]";

// Loop-mode options of the page, the option group "MacroLoopMode" in this order.
inline constexpr const wchar_t* kLoopModeGroup = L"MacroLoopMode";
inline constexpr const wchar_t* kOptCycleUntilRelease = L"opt_Macro_CycleUntilRelease";
inline constexpr const wchar_t* kOptCycleUntilClick = L"opt_Macro_CycleUntilClick";
inline constexpr const wchar_t* kOptCycleTimes = L"opt_Macro_CycleTimes";

// Step editor modes: insert before or after the selected step, or change it.
constexpr int kStepInsertBefore = 0;
constexpr int kStepInsertAfter = 1;
constexpr int kStepChange = 255;

// Node tags of the tree.
constexpr std::uintptr_t kGroupNodeTag = 1;
constexpr std::uintptr_t kMacroNodeTag = 2;

// The repeat rule a loop-mode option stands for; any other name repeats a number of times.
MacroLoopMode LoopModeOfOption(const CDuiString& optionName);
// The text id of the page's note for a refused library edit, empty for the others.
CDuiString MacroNoteText(MacroError error);
// The repeat-count edit's text after a change: at most 65535, never 0 (an empty count or one
// without a number becomes "1"), without leading zeros or trailing non-digits.
CDuiString ClampRepeatCountText(const CDuiString& text);
// A number edit of the step editor: the value capped at max, rewritten without leading zeros
// or trailing non-digits; an empty text stays empty.
CDuiString ClampNumberText(const CDuiString& text, int max);

// What the shell plants into the page before InitPage.
struct MacroPageSetup {
    CPaintManagerUI* pm = nullptr;
    HWND hwnd = nullptr;
    CMacroStore* library = nullptr;        // must outlive the page
    IMacroBindings* bindings = nullptr;    // may be null: no device keeps macros
    CMacroPageHost* host = nullptr;        // may be null: nobody listens
    CDuiString skinFolder = L"./res_black";
};

class CMacroPage {
public:
    CMacroPage() = default;
    ~CMacroPage();
    CMacroPage(const CMacroPage&) = delete;
    CMacroPage& operator=(const CMacroPage&) = delete;

    // ---- Called by the shell and the other pages.
    // Plants what the shell gives; the library's recording clock becomes the page's.
    void Attach(const MacroPageSetup& setup);
    // Loads the macro library and fills the page; called once at window initialisation, after
    // Attach. Returns the names of the controls the page placed.
    std::vector<CDuiString> InitPage();
    // Places the page's controls from "<skin>/MacroVorn/Macro.json".
    void LoadPositions();
    // The page's texts of the language of index ("MacroPopUI" and "Macro" sections), then
    // LoadMessageTexts.
    void SetLanguage(int index, std::vector<TextPair> texts);
    // Takes the message texts from the language texts (start, language change).
    void LoadMessageTexts();
    // Fills the tree from the library; selects nothing.
    void BuildGroupTree();
    void OnNotify(TNotifyUI& msg);
    // A key message of a recording: wParam the virtual key, lParam the set-1 scan code.
    void OnRecordKey(TNotifyUI& msg, UINT message);
    // Shows the edit buffer: bound keys, repeat rule and steps.
    // Shows the edit buffer's macro; with refillRows the step rows on show are filled again
    // where there are enough of them rather than built anew.
    void ShowMacro(bool refillRows = false);
    // Lists the first n steps of the edit buffer in m_rows and the step list, filling rows
    // already there and adding or removing rows for the rest.
    void ShowSteps(int n);
    // Another page changed the library (bindings of a macro): it is saved, and the selected
    // macro is shown again as the library holds it now.
    void LibraryChanged();
    // The page has come into view: a tree selection made while it was hidden (a hidden row
    // cannot be selected) is made now.
    void PageShown();
    // After a keyboard import: the tree again, its first group selected.
    void RefreshAfterImport();
    // A skin switch: re-apply the page's position file from the new skin folder.
    void ApplySkin(const CDuiString& skinFolder);
    // Ends a recording without a click (the devices changed); the steps so far stay.
    void CancelRecording();
    // Ends a recording and stores it; fromClick 1 for the record button's own click.
    void StopRecording(int fromClick);
    // The keyboard layout in use changed: the selected macro is shown again with the key names
    // of the new layout. A recording goes on, its steps so far all on show.
    void OnKeyboardLayoutChange();

    // Writes the library file. Every save the page asks for goes through here; a failure is
    // shown to the user. True when written.
    bool SaveLibrary();
    // A background save failed (the saver posted it to the window).
    void ReportSaveFailure();

    // ---- What the page does, by name (buttons, menus and tests call these).
    void ToggleRecording();
    void AddGroup();
    void AddMacro();
    // Index after the selected group, or 0 in an empty library.
    void ImportGroups();
    void ExportGroup();
    void ResetLibrary();
    // Opens the step editor for a new step (insert menu item) or the selected step.
    void OpenInsertEditor(const CDuiString& menuItem);
    void OpenChangeEditor(CControlUI* rowOrButton);
    // The step editor's result: mode and the finished step.
    void ApplyStepResult(int mode, const MacroEventRow& step);
    void DeleteSelectedStep();
    // Loop-mode option clicked.
    void OnLoopOption(const CDuiString& option);
    // The repeat-count edit lost the focus or got Enter.
    void CommitRepeatCount();
    // Selects the node of group g (and macro m when m >= 0), as a click on it would.
    bool SelectNode(int g, int m = -1);
    // Called with the step editor once it is filled and before it runs (tests drive it);
    // an empty function calls nothing.
    void SetStepEditorObserver(std::function<void(CPopMacroSetWnd*)> observer) {
        m_stepEditorObserver = std::move(observer);
    }

    // ---- Queries.
    bool IsRecording() const { return m_recording != 0; }
    // The selected group (0 when none) and macro (-1 while a group or nothing is selected).
    int SelectedGroup() const { return m_selGroup; }
    int SelectedMacro() const { return m_selMacro; }
    // Where the insert menu puts a new step: kStepInsertBefore or kStepInsertAfter.
    int InsertMode() const { return m_insertMode; }
    // The steps on show, one per row of the step list.
    const std::vector<MacroEventRow>& Rows() const { return m_rows; }
    const std::vector<CDuiString>& LayoutNames() const { return m_layoutNames; }
    const CDuiString& SkinFolder() const { return m_skinFolder; }
    int LanguageIndex() const { return m_languageIndex; }
    // Tree node of a group or macro by name (macro: inside the group node).
    CTreeNodeUI* FindGroupNode(const CDuiString& group) const;
    CTreeNodeUI* FindMacroNode(const CDuiString& group, const CDuiString& macro) const;
    // The page's text of an id; the id itself while no language is loaded.
    CDuiString GetText(const CDuiString& id) const { return TextOrId(m_pageTexts, id); }
    // The note for a refused library edit in the page's language; empty for the others.
    CDuiString NoteText(MacroError error) const {
        const CDuiString id = MacroNoteText(error);
        return id.IsEmpty() ? id : GetText(id);
    }

private:
    template <class T>
    T* Find(const wchar_t* name) const;
    CTreeViewUI* Tree() const;
    CListUI* StepList() const;
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const CDuiString& text);
    int Ask(const wchar_t* textId, bool withCancel = true);
    // A question whose confirm button is captioned by confirmId's text (what it does).
    int Ask(const CDuiString& question, const wchar_t* confirmId);
    void Report(const MacroResult& r);
    void ReportBoundMacroChanged();

    CTreeNodeUI* MakeNode(bool group, const CDuiString& name);
    void OnClick(TNotifyUI& msg);
    void OnMenuCommand(const CDuiString& item);
    void OnGroupMacroCommand(const CDuiString& item);
    void OnTreeItemSelect(CTreeNodeUI* node);
    void ShowContextMenu(CControlUI* node);
    void StartRename(CControlUI* sender);
    void CommitRename();
    void OnRepeatTextChanged(CControlUI* edit);
    void DeleteGroupCommand();
    void DeleteMacroCommand();
    void RemoveFromDeviceMacroList(int g, int m);
    void AppendRecordedRow();
    void AddStepRow(const MacroEventRow& row, bool fromEditor);
    void FillStepRow(CControlUI* row, const MacroEventRow& step, bool fromEditor);
    void RunStepEditor(const MacroEventRow& row, int mode);
    bool BoundToKeys() const;
    void ShowLoopControls(bool show);
    void UpdateEmptyPicture();
    void ClearSteps();

    CPaintManagerUI* m_pm = nullptr;
    HWND m_hwnd = nullptr;
    CMacroStore* m_store = nullptr;
    IMacroBindings* m_bindings = nullptr;
    CMacroPageHost* m_host = nullptr;
    CDuiString m_skinFolder = L"./res_black";
    std::vector<CDuiString> m_layoutNames;
    int m_selGroup = 0;
    int m_selMacro = -1;
    int m_recording = 0;
    int m_insertMode = kStepInsertAfter;
    // "Error", "ImportErr" and "MessageOK" texts of the language, for the import's message.
    CDuiString m_importErrorTexts[3];
    // The page's texts of the current language file ("MacroPopUI", "Macro") and its index.
    std::vector<TextPair> m_pageTexts;
    // The step editor's texts ("MacroPopUI" and the page's control texts), copied into each.
    std::vector<TextPair> m_popupTexts;
    int m_languageIndex = 0;
    std::vector<MacroEventRow> m_rows;
    std::function<void(CPopMacroSetWnd*)> m_stepEditorObserver;
    CMenuWnd* m_macroMenu = nullptr;
    CMenuWnd* m_groupMenu = nullptr;
    CMenuWnd* m_insertMenu = nullptr;
    CTreeNodeUI* m_menuNode = nullptr;
    CTreeNodeUI* m_renameNode = nullptr;
    bool m_renameIsGroup = false;
    CDuiString m_emptyPicture;
    bool m_emptyPictureShown = true;
};
