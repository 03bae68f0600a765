#pragma once
// Link and routing state shared by the UI thread, the reader threads and the apply workers.
// Plain integers in the original design; atomics here so that every thread sees the others'
// changes without a lock.
#include <atomic>
#include <cstdint>

#include "platform/Hid.h"

// 2 routes commands to ActiveWriteHandle (keyboard page, every toolkit notification), 1 is the
// mouse page, 0 the macro page; any value but 2 routes to OpenedWriteHandle.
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
// 1 at start; while 0 no feature report is sent or fetched.
extern std::atomic<int> DeviceOpened;
