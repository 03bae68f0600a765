#pragma once
// The program's private window messages. All go to the main window unless noted; where a page
// is named, wParam 1 is the mouse page and 2 the keyboard page.
#include "device/DeviceEvents.h"  // the numbers the device layer delivers
#include "platform/WinTypes.h"
#include "ui/UiMessages.h"

// The tray icon uses WM_USER + 1 and menus WM_USER + 3 (the toolkit's WM_USER).

constexpr UINT MSG_POPCOLOR_OK = 2025;           // colour picker; lParam the colour
constexpr UINT MSG_MACRO_STEP_APPLIED = 2027;    // step editor: wParam mode, lParam the step
constexpr UINT MSG_POP_SET_VALUE = 2028;         // key or button assignment applied
constexpr UINT MSG_HOOK_TAB = 2029;              // Tab pressed while recording or capturing
constexpr UINT MSG_DEVICE_CONFIG = 2034;         // lParam 1 load, 2 save the named kind's files
constexpr UINT MSG_MACRO_STEP_CANCELLED = 2035;  // step editor cancelled
constexpr UINT MSG_UPDATE = 2037;                // settings: wParam 1 starts the updater
constexpr UINT MSG_LANGUAGE = 2039;              // settings: wParam the language code text
constexpr UINT MSG_SILENT_HIDE = 2042;           // hide at start with "-silent"
constexpr UINT MSG_MACRO_CHANGED = 2047;         // save the macro library, redraw the macro
constexpr UINT MSG_MOUSE_SETTING = 2051;         // wParam kind (bit 7 full apply), lParam profile
constexpr UINT MSG_MACRO_DELAY_COMMIT = 2054;    // bound macro changed: full keyboard apply
constexpr UINT MSG_SETTINGS_CLOSED = 2056;       // settings window's close button
constexpr UINT MSG_OVERLAY = 2057;               // show or hide the transparent overlay
constexpr UINT MSG_MSGWND_TO_TRAY = 2058;        // message window: close, hide to the tray
constexpr UINT MSG_POWER_SAVING = 2060;          // settings: mouse power and sensor options
constexpr UINT MSG_SLEEP_TIME = 2061;
constexpr UINT MSG_STRAIGHT_RIPPLE = 2062;
constexpr UINT MSG_LIFT_OFF = 2063;
constexpr UINT MSG_KB_LINK_REFRESH = 2064;  // refresh the keyboard link state
constexpr UINT MSG_MOUSE_POWER_DOWN = 2066;
constexpr UINT MSG_KB_SETTING = 2068;           // wParam kind (bit 7 full apply), lParam slot
constexpr UINT MSG_KB_SLEEP_TIME = 2069;        // sleep-time popup
constexpr UINT MSG_POP_SEL_PROFILE = 2070;      // "PopSelProfile" for the named page
constexpr UINT MSG_UPDATE_PROFILE_LIST = 2071;  // "UpdateProfileList" for the named page
constexpr UINT MSG_CLOSE_CHOICE_GONE = 2072;    // close-choice window closed: delete it
constexpr UINT MSG_STORE_CLOSE_CONFIG =
    2073;  // store CloseOption (lParam -1) or Remind (wParam -1)
constexpr UINT MSG_CLOSE_CHOICE_CLOSE = 2074;  // hide to the tray or exit as CloseOption says

// A second start asked the running program to show its window.
constexpr UINT MSG_SHOW_REQUEST = 2075;
