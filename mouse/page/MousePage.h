#pragma once
// The mouse page controller. The shell owns it by value, routes the mouse's notifications and
// menu commands to it and reads its busy flags before applies and link queries.
#include "toolkit/UIManager.h"

class CMacroStore;

class CMousePage {
public:
    CMousePage() = default;
    CMousePage(const CMousePage&) = delete;
    CMousePage& operator=(const CMousePage&) = delete;

    void Notify(TNotifyUI& msg);
    void LoadPositionFiles(const CDuiString& positionFolder);
    CDuiString GetText(const CDuiString& id) const;
    void StartApplyThread(int full);
    void ResolveMacroBindings(CMacroStore* store);
    void ShowKeyTexts();
    void ShowKeyMarkers(const CDuiString& name);

    CDuiString DevicePath;
    CDuiString DeviceName;
    HWND Hwnd = nullptr;
    CPaintManagerUI* Pm = nullptr;

    int Busy = 0;
    int ProfileSwitchPending = 0;
    int TimerArmed = 0;
    int FirstApply = 0;
    int CurrentProfile = 0;
    int PendingProfile = 0;
    int PendingKind = 0;
};
