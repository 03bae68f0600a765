/*
 * Holds the shared link state and a per-thread request kind that outranks the visible page when a
 * command picks its device.
 */
#include "device/LinkState.h"

std::atomic<int> CurrentPageKind{0};
std::atomic<int> WiredLinkUp{0};
std::atomic<int> BleLinkUp{0};
std::atomic<HidHandle> ActiveWriteHandle{kNoHidHandle};
std::atomic<HidHandle> OpenedReadHandle{kNoHidHandle};
std::atomic<HidHandle> OpenedWriteHandle{kNoHidHandle};
std::atomic<HidHandle> MouseWriteHandle{kNoHidHandle};
std::atomic<int> DeviceOpened{1};

namespace {
thread_local int RequestDeviceKind = -1;
}  // namespace

// Saving the former kind lets scopes nest; they must end in reverse order on the same thread.
RequestDeviceScope::RequestDeviceScope(int deviceKind) : previous_(RequestDeviceKind) {
    RequestDeviceKind = deviceKind;
}

RequestDeviceScope::~RequestDeviceScope() {
    RequestDeviceKind = previous_;
}

int CommandPageKind() {
    if (RequestDeviceKind < 0) return CurrentPageKind.load();
    return RequestDeviceKind == 2 ? 2 : 1;
}
