#pragma once
// Messages that the settings window and the sleep-time popup send to the main window. The
// shell's list (app/PrivateMessages.h) includes this one.
#include "platform/WinTypes.h"

constexpr UINT MSG_UPDATE = 2037;           // wParam 1 starts the updater, else check first
constexpr UINT MSG_LANGUAGE = 2039;         // wParam the language code text (sent)
constexpr UINT MSG_SETTINGS_CLOSED = 2056;  // the settings window's close button
constexpr UINT MSG_POWER_SAVING = 2060;     // mouse power and sensor options
constexpr UINT MSG_SLEEP_TIME = 2061;
constexpr UINT MSG_STRAIGHT_RIPPLE = 2062;
constexpr UINT MSG_LIFT_OFF = 2063;
constexpr UINT MSG_MOUSE_POWER_DOWN = 2066;
constexpr UINT MSG_STORE_CLOSE_CONFIG =
    2073;  // store CloseOption (lParam -1) or Remind (wParam -1)
