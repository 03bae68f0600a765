#pragma once
// The window messages that the device layer delivers to the main window. The numbers are the
// main window's (its private message table includes this header); the device layer only knows
// them, never the window.
#include "platform/WinTypes.h"

// Event-dispatch thread, from queued device events (lParam the catalogue record):
constexpr UINT MSG_DEVICE_DPI_STAGE = 2031;    // posted: a DPI stage changed on the device
constexpr UINT MSG_DEVICE_PROFILE = 2032;      // posted: the profile changed on the device
constexpr UINT MSG_DEVICE_LIGHTING = 2040;     // sent: a lighting event
constexpr UINT MSG_DEVICE_REPORT_RATE = 2041;  // sent: a report-rate event

// Reader threads, sent as soon as a link changes (wParam 1; lParam 0 cable, 1 dongle):
constexpr UINT MSG_MOUSE_LINK = 2053;  // mouse link and battery refresh
constexpr UINT MSG_KB_LINK = 2067;     // keyboard link and battery refresh

// The Bluetooth LE bridge posts its status and data under this number.
constexpr UINT MSG_BLE = 2065;
