#pragma once
// Window messages that the shared windows and the pages send to the main window. They live
// below the shell so that page code and popups can post them without knowing the shell; the
// shell's own list (app/PrivateMessages.h) includes this one. Where a page is named in wParam,
// 1 is the mouse page and 2 the keyboard page.
#include "platform/WinTypes.h"

constexpr UINT kMsgPopColorOk = 2025;          // colour picker: wParam page, lParam the colour
constexpr UINT kMsgMacroStepApplied = 2027;    // step editor: wParam mode, lParam the step
constexpr UINT kMsgPopSetValue = 2028;         // key or button assignment: 1 applied, 2 cancelled
constexpr UINT kMsgHookTab = 2029;             // Tab pressed while recording or capturing
constexpr UINT kMsgMacroStepCancelled = 2035;  // step editor cancelled
constexpr UINT kMsgMacroChanged = 2047;        // save the macro library, redraw the macro
constexpr UINT kMsgMouseSetting = 2051;        // wParam kind (bit 7 full apply), lParam profile
constexpr UINT kMsgMacroDelayCommit = 2054;    // bound macro changed: full keyboard apply
constexpr UINT kMsgOverlay = 2057;             // show or hide the transparent overlay
constexpr UINT kMsgMsgWndToTray = 2058;        // message window: close, hide to the tray
constexpr UINT kMsgKbSetting = 2068;           // wParam kind (bit 7 full apply), lParam slot
constexpr UINT kMsgKbSleepTime = 2069;         // sleep-time popup: wParam the sleep time
constexpr UINT kMsgPopSelProfile = 2070;       // "PopSelProfile" for the named page
constexpr UINT kMsgUpdateProfileList = 2071;   // "UpdateProfileList" for the named page
