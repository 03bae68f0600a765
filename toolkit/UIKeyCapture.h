#pragma once
// Key capture: recording a macro and capturing a key for a step take the keyboard of this
// program's own windows for a while.
//
// While a capture is installed, every key press and release that reaches any window of this
// program goes to the capture's handler and to nothing else (no control, edit or shortcut
// sees it). Keys typed into other programs are never seen, and never blocked.
//
// The handler is called on the UI thread, once per key event, with
//   message   WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held;
//   vk        the virtual key (0 when the toolkit has none for the key);
//   scanCode  the key's PC set-1 make code, 0xE000 + code for extended keys (right Ctrl is
//             0xE01D); 0 for a key without one.
// Auto-repeated presses of a held key are dropped: a held key gives one press.
//
// One capture at a time: installing replaces the one before. A capture ends with
// RemoveKeyCapture, or by itself when the window it was installed for goes away. The handler
// may remove its own capture or open modal windows.
#include <cstdint>
#include <functional>

#include "toolkit/UIDefs.h"

using KeyCaptureHandler = std::function<void(UINT message, UINT vk, DWORD scanCode)>;

// Returns the capture's id (never 0); 0 when window is not a live window.
std::uintptr_t InstallKeyCapture(HWND window, KeyCaptureHandler handler);
// Ends the capture of that id; another id or 0 changes nothing.
void RemoveKeyCapture(std::uintptr_t id);
// True while the capture of that id runs.
bool IsKeyCaptureActive(std::uintptr_t id);
