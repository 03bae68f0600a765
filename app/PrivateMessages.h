#pragma once
// The program's private window messages. All go to the main window unless noted; where a page
// is named, wParam 1 is the mouse page and 2 the keyboard page.
#include "device/DeviceEvents.h"  // the numbers the device layer delivers
#include "platform/WinTypes.h"
#include "prefs/PrefsMessages.h"  // the settings window's and the sleep popup's
#include "ui/UiMessages.h"

// The tray icon uses WM_USER + 1 and menus WM_USER + 3 (the toolkit's WM_USER).

constexpr UINT MSG_DEVICE_CONFIG = 2034;    // lParam 1 load, 2 save the named kind's files
constexpr UINT MSG_SILENT_HIDE = 2042;      // hide at start with "-silent"
constexpr UINT MSG_KB_LINK_REFRESH = 2064;  // refresh the keyboard link state
constexpr UINT MSG_CLOSE_CHOICE_GONE = 2072;  // close-choice window closed: delete it
constexpr UINT MSG_CLOSE_CHOICE_CLOSE = 2074;  // hide to the tray or exit as CloseOption says

// A second start asked the running program to show its window.
constexpr UINT MSG_SHOW_REQUEST = 2075;
// The keyboard link's answer to a link query, from the link's own thread: lParam points to a
// KeyboardLinkAnswer (app/TalqMainWnd.h) that lives while the message is handled.
constexpr UINT MSG_KB_LINK_ANSWER = 2077;
// The mouse link's answer to a link query, from the link's own thread: lParam points to a
// MouseLinkAnswer (app/TalqMainWnd.h) that lives while the message is handled. lParam 0: the
// link queries that came during the last turn of the loop go to the mouse now, as one.
constexpr UINT MSG_MOUSE_LINK_ANSWER = 2078;
