#pragma once
// The keyboard page controller. The shell owns it by value, plants the window, the macro page
// and the link kind into it at window initialisation, routes notifications to it and reads its
// busy flags before it starts applies or link queries.
#include "keyboard/KBConfig.h"
#include "toolkit/UIManager.h"

class CMacroPage;
class CMacroStore;
class CPopTipWnd;

class CKBPageCtrl {
public:
    CKBPageCtrl() = default;
    CKBPageCtrl(const CKBPageCtrl&) = delete;
    CKBPageCtrl& operator=(const CKBPageCtrl&) = delete;

    void Notify(TNotifyUI& msg);
    void LoadLanguageTexts();
    void LoadPositionFiles(const CDuiString& positionFolder);
    // The page's text of an id ("Tip", "NoDevice", ...); the id itself when none is loaded.
    CDuiString GetText(const CDuiString& id) const;
    void SaveCurrentProfile();
    // Starts the apply worker; full 1 pushes the whole profile.
    void StartApplyThread(int full);
    void ResolveMacroBindings(CMacroStore* store);
    void MarkChangedKeys();
    void RefreshScrollKeys();
    void RefreshKeyPage();

    CKBConfig Model;
    CDuiString SkinFolder;
    CDuiString DevicePath;
    CDuiString DeviceName;
    CMacroStore* MacroStore = nullptr;
    CMacroPage* MacroPage = nullptr;
    const BYTE* LinkKind = nullptr;
    HWND Hwnd = nullptr;
    CPaintManagerUI* Pm = nullptr;
    CPopTipWnd* TipWnd = nullptr;

    // Set while an apply runs or a link query reads.
    int Busy = 0;
    int SlotSwitchPending = 0;
    // Set while every profile is pushed after a macro change; the close, minimise and
    // settings buttons wait for it.
    int AllProfilesPending = 0;
    int TimerArmed = 0;
    int FirstApply = 0;
    int SkinReloading = 0;
    int CurrentSlot = 0;
    int PendingSlot = 0;
    int PendingKind = 0;
    int SleepChanged = 0;
    int SleepChangedForDevice = 0;
};
