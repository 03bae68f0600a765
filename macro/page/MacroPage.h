#pragma once
// The macro page controller: owns the program's one macro library. The shell creates it, plants
// its window and keyboard model, and routes the macro tab's notifications to it.
#include "macro/MacroStore.h"
#include "toolkit/UIManager.h"

class CKBConfig;

class CMacroPage {
public:
    CMacroPage() = default;
    CMacroPage(const CMacroPage&) = delete;
    CMacroPage& operator=(const CMacroPage&) = delete;

    // Loads the macro library; called once at window initialisation.
    void InitPage(CPaintManagerUI* pm, HWND hwnd);
    void OnNotify(TNotifyUI& msg);
    // A key message while recording (or the Tab forwarded from the recording hook).
    void OnRecordKey(TNotifyUI& msg, UINT message);
    void ShowMacro();
    // A skin switch: re-apply the page's position file from the new skin folder.
    void ApplySkin(const CDuiString& skinFolder);
    bool IsRecording() const { return Recording != 0; }
    // The page's text of an id; the id itself while no language is loaded.
    CDuiString GetText(const CDuiString& id) const { return id; }

    CMacroStore Store;
    CKBConfig* KeyboardModel = nullptr;
    CDuiString SkinFolder;
    int selGroup = -1;
    int selMacro = -1;
    int BoundMacroChanged = 0;
    int Recording = 0;

private:
    CPaintManagerUI* m_pm = nullptr;
    HWND m_hwnd = nullptr;
};
