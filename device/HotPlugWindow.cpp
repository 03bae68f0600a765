// Kept apart from the monitor so that programs without windows do not pull in the toolkit.
#include "device/HotPlug.h"
#include "toolkit/UIDefs.h"

DeviceChangeCallback DeviceChangeToWindow(HWND hwnd) {
    return [hwnd](WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE& b) {
        SendMessage(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&b));
    };
}
