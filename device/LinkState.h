#pragma once
// Link and routing state shared by the UI thread, the reader threads and the apply workers.
// Plain integers in the original design; atomics here so that every thread sees the others'
// changes without a lock.
#include <atomic>
#include <cstdint>

#include "platform/Hid.h"

// The page that shows: 2 the keyboard page, 1 the mouse page, 0 the macro page. Outside a
// request it also picks the collection and key bank of a command (2 the keyboard, else a mouse);
// inside one the request's device does (CommandPageKind).
extern std::atomic<int> CurrentPageKind;
// The dongle's radio link as the keyboard reports it (1 up).
extern std::atomic<int> WiredLinkUp;
// Not 0 while the keyboard is linked over Bluetooth LE: reports then go to the bridge.
extern std::atomic<int> BleLinkUp;

// The write collection (usage page 0xFF01) of the active catalogue record.
extern std::atomic<HidHandle> ActiveWriteHandle;
// The handles opened by an open-by-IDs request (write opcode 0), none otherwise.
extern std::atomic<HidHandle> OpenedReadHandle;
extern std::atomic<HidHandle> OpenedWriteHandle;
// The write collection of the mouse the window selected (its catalogue record's); none until a
// mouse is selected and while it is not connected. Mouse commands go here unless a device was
// opened by IDs.
extern std::atomic<HidHandle> MouseWriteHandle;
// 1 at start; while 0 no feature report is sent or fetched.
extern std::atomic<int> DeviceOpened;

// The device kind of the request this thread is dispatching (2 keyboard, any other a mouse), -1
// outside a request. The dispatchers set it for a whole request so that each of its commands
// reaches the request's own device, whichever page the user has turned to meanwhile.
class RequestDeviceScope {
public:
    explicit RequestDeviceScope(int deviceKind);
    ~RequestDeviceScope();
    RequestDeviceScope(const RequestDeviceScope&) = delete;
    RequestDeviceScope& operator=(const RequestDeviceScope&) = delete;

private:
    int previous_;
};

// The kind that picks a command's collection and key bank: inside a request 2 for a keyboard
// request and 1 for a mouse request, outside one CurrentPageKind.
int CommandPageKind();
