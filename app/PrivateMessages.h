#pragma once
// The program's private window messages. All go to the main window unless noted; where a page
// is named, wParam 1 is the mouse page and 2 the keyboard page.
#include "device/DeviceEvents.h"  // the numbers the device layer delivers
#include "platform/WinTypes.h"
#include "ui/UiMessages.h"

// The tray icon uses WM_USER + 1 and menus WM_USER + 3 (the toolkit's WM_USER).

constexpr UINT MSG_DEVICE_CONFIG = 2034;    // lParam 1 load, 2 save the named kind's files
constexpr UINT MSG_UPDATE = 2037;           // settings: wParam 1 starts the updater
constexpr UINT MSG_LANGUAGE = 2039;         // settings: wParam the language code text
constexpr UINT MSG_SILENT_HIDE = 2042;      // hide at start with "-silent"
constexpr UINT MSG_SETTINGS_CLOSED = 2056;  // settings window's close button
constexpr UINT MSG_POWER_SAVING = 2060;     // settings: mouse power and sensor options
constexpr UINT MSG_SLEEP_TIME = 2061;
constexpr UINT MSG_STRAIGHT_RIPPLE = 2062;
constexpr UINT MSG_LIFT_OFF = 2063;
constexpr UINT MSG_KB_LINK_REFRESH = 2064;  // refresh the keyboard link state
constexpr UINT MSG_MOUSE_POWER_DOWN = 2066;
constexpr UINT MSG_CLOSE_CHOICE_GONE = 2072;  // close-choice window closed: delete it
constexpr UINT MSG_STORE_CLOSE_CONFIG =
    2073;  // store CloseOption (lParam -1) or Remind (wParam -1)
constexpr UINT MSG_CLOSE_CHOICE_CLOSE = 2074;  // hide to the tray or exit as CloseOption says

// A second start asked the running program to show its window.
constexpr UINT MSG_SHOW_REQUEST = 2075;
