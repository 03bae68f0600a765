#include "device/LinkState.h"

std::atomic<int> CurrentPageKind{0};
std::atomic<int> WiredLinkUp{0};
std::atomic<int> BleLinkUp{0};
std::atomic<HidHandle> ActiveWriteHandle{kNoHidHandle};
std::atomic<HidHandle> OpenedReadHandle{kNoHidHandle};
std::atomic<HidHandle> OpenedWriteHandle{kNoHidHandle};
std::atomic<int> DeviceOpened{1};
