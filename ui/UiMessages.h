#pragma once
// Window messages that the shared windows and the pages send to the main window. They live
// below the shell so that page code and popups can post them without knowing the shell; the
// shell's own list (app/PrivateMessages.h) includes this one. Where a page is named in wParam,
// 1 is the mouse page and 2 the keyboard page.
#include "platform/WinTypes.h"

constexpr UINT MSG_POPCOLOR_OK = 2025;          // colour picker: wParam page, lParam the colour
constexpr UINT MSG_MACRO_STEP_APPLIED = 2027;    // step editor: wParam mode, lParam the step
constexpr UINT MSG_HOOK_TAB = 2029;             // Tab pressed while recording or capturing
constexpr UINT MSG_MACRO_STEP_CANCELLED = 2035;  // step editor cancelled
constexpr UINT MSG_MACRO_CHANGED = 2047;        // save the macro library, redraw the macro
constexpr UINT MSG_MOUSE_SETTING = 2051;        // wParam kind (bit 7 full apply), lParam profile
constexpr UINT MSG_MACRO_DELAY_COMMIT = 2054;    // bound macro changed: full keyboard apply
constexpr UINT MSG_OVERLAY = 2057;             // show or hide the transparent overlay
constexpr UINT MSG_MSGWND_TO_TRAY = 2058;        // message window: close, hide to the tray
constexpr UINT MSG_KB_SETTING = 2068;           // wParam kind (bit 7 full apply), lParam slot
constexpr UINT MSG_KB_SLEEP_TIME = 2069;         // sleep-time popup: wParam the sleep time
constexpr UINT MSG_POP_SEL_PROFILE = 2070;       // "PopSelProfile" for the named page
constexpr UINT MSG_UPDATE_PROFILE_LIST = 2071;   // "UpdateProfileList" for the named page
constexpr UINT MSG_MACRO_SAVE_FAILED = 2076;     // posted by the macro saver's thread: a save failed
