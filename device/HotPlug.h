#pragma once
// Follows HID devices as they come and go and reports each as a WM_DEVICECHANGE arrival or
// removal: a libudev monitor on the hidraw subsystem, or a look at the present collections once
// a second where udev is missing (and for the simulated devices, which udev never sees).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "device/FindDev.h"
#include "platform/WinTypes.h"

constexpr WPARAM kDeviceArrival = 0x8000;
constexpr WPARAM kDeviceRemoveComplete = 0x8004;

// Called on the monitor thread; the broadcast lives while the call runs.
using DeviceChangeCallback =
    std::function<void(WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE& broadcast)>;

// "0003:00003A7C:00004B01" (the HID_ID of a hid device) into vendor and product ID.
bool ParseHidId(const std::string& hidId, int& vendorId, int& productId);

class HotPlug {
public:
    enum class Mode { Auto, Udev, Poll };

    explicit HotPlug(DeviceChangeCallback callback, int pollIntervalMs = 1000);
    ~HotPlug();
    HotPlug(const HotPlug&) = delete;
    HotPlug& operator=(const HotPlug&) = delete;

    // Auto takes udev and falls back to polling when it cannot be had. False when udev was
    // demanded and is missing.
    bool Start(Mode mode = Mode::Auto);
    void Stop();
    bool UsingUdev() const { return usingUdev_; }

    // One polling look: reports the devices that appeared or went since the last look.
    // The first look only learns what is there.
    void PollOnce();

private:
    void PollLoop();
    void UdevLoop();
    void Report(WPARAM event, int vid, int pid, const std::string& node);

    DeviceChangeCallback callback_;
    int intervalMs_;
    std::atomic<bool> stop_{false};
    bool usingUdev_ = false;
    bool primed_ = false;
    std::map<std::string, std::pair<int, int>> present_;  // device node -> IDs
    std::thread thread_;
    int wakeFd_[2] = {-1, -1};
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
};
