#pragma once
// The button-assignment panel of the mouse page ("ver_mousekeysel"): seven tabs of functions
// (six lists from the skin and the macro selectors) and Close. As every assignment panel of the
// program, it applies a choice at once: a function or macro picked in a list is written into
// the clicked button's record in the current profile through MouseEdit, and the page is told
// through the call given to OnApplied (it shows the text and sends the button, once). Close
// only closes the panel (the call given to OnClosed); it writes and sends nothing. The owner
// window only parents its messages. UI thread only.
#include <functional>
#include <utility>
#include <vector>

#include "macro/MacroData.h"
#include "mouse/MouseConfig.h"
#include "toolkit/UIManager.h"

class CMouseKeyCtrl {
public:
    // Fills the panel for the clicked button (a marker's name stands for its button).
    void Open(CControlUI* clicked, CMouseConfig* model, std::vector<MacroGroupRecord>* groups,
              HWND owner, CPaintManagerUI* pm, int profile, const CDuiString texts[4]);
    // Notifications of the panel's controls.
    void Notify(TNotifyUI& msg);
    // What the panel calls once it wrote the clicked button's new function into the model.
    void OnApplied(std::function<void()> applied) { m_applied = std::move(applied); }
    // What the panel calls when its Close button is clicked.
    void OnClosed(std::function<void()> closed) { m_closed = std::move(closed); }

    // The clicked button's function in the current profile, with its binding's GUIDs.
    int FindButtonFunction(CDuiString& grpGuid, CDuiString& macGuid) const;
    void SelectTabForCode(int code);
    void ShowCurrentFunction(int code, const CDuiString& grpGuid, const CDuiString& macGuid);
    // Selects what the button holds again; a macro binding by its own group and macro.
    void SelectFunctionItem(int code);
    void ClearMacroFields();
    // Shows the function the button keeps, in its tab, without treating it as a new choice.
    void ShowKeptFunction();
    bool CanReassignButton(const CDuiString& name) const;
    // Writes the chosen function into the button's record; returns its display text.
    CDuiString ApplySelection();
    void OnClick(const CDuiString& name);

    // The button control the panel is open for ("btn_MouseKey_Click<n>").
    CDuiString ClickedName() const { return m_clickedName; }
    bool IsOpen() const { return m_model != nullptr; }

private:
    CControlUI* Find(const wchar_t* name) const;
    void FillGroupList(int select);
    void FillMacroList(int group, int select);
    int SelectedTab() const;
    bool IsChoiceAway() const;

    int m_macroBound = 0;
    int m_boundGroup = -1;
    int m_boundMacro = -1;
    int m_initialised = 0;
    int m_pickedGroup = -1;
    int m_pickedMacro = -1;
    CPaintManagerUI* m_pm = nullptr;
    int m_currentCode = 0;
    std::vector<MacroGroupRecord>* m_groups = nullptr;
    CMouseConfig* m_model = nullptr;
    int m_profile = 0;
    CDuiString m_clickedName;
    HWND m_owner = nullptr;
    CDuiString m_texts[4];
    int m_messageToggle = 0;
    int m_undoing = 0;  // the panel is being set back; its own notifications are ignored
    std::function<void()> m_applied;
    std::function<void()> m_closed;
};

// Option names of the panel's tabs, tab i first ("opt_MouseKey_Mouse" ...).
extern const wchar_t* const kMouseKeyTabOptions[7];
// The button control a button or marker name stands for; empty for other names.
CDuiString MouseButtonControlFor(const CDuiString& name);
