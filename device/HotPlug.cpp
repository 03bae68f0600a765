/*
 * Turns devices coming and going into callbacks, from a udev monitor or from comparing successive
 * device lists. Start fills present_ before it launches the one thread that then runs UdevLoop or
 * PollLoop, and both report through Report. present_ remembers the IDs of each node, because a
 * device that has gone can no longer be asked for them. Nothing here takes a lock, so PollOnce
 * must not be called by hand while the thread runs, and Stop joins the thread before it releases
 * what the loops use.
 */
#include "device/HotPlug.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include "platform/Hex.h"
#include "platform/Hid.h"

namespace {

// The device part of a collection path: "/dev/hidraw3#col02" -> "/dev/hidraw3".
std::string NodeOf(const std::string& path) {
    // A path without '#' gives npos, and substr then returns the whole path.
    return path.substr(0, path.find('#'));
}

// The IDs are a property of the hid parent, not of the hidraw node. The parent belongs to dev and
// must not be unreferenced separately.
bool IdsOfHidraw(struct udev_device* dev, int& vid, int& pid) {
    struct udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
    const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    return id && ParseHidId(id, vid, pid);
}

}  // namespace

// For "0003:00003A7C:00004B01" the colons are at 4 and 13, so the pieces are "00003A7C" and
// "00004B01", giving 0x3A7C and 0x4B01. On failure both outputs stay untouched.
bool ParseHidId(const std::string& hidId, int& vendorId, int& productId) {
    const std::string_view id(hidId);
    const size_t a = id.find(':');
    const size_t b = a == std::string_view::npos ? a : id.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    const auto v = ParseHex(id.substr(a + 1, b - a - 1), 0xFFFF);
    const auto p = ParseHex(id.substr(b + 1), 0xFFFF);
    if (!v || !p) return false;
    vendorId = static_cast<int>(*v);
    productId = static_cast<int>(*p);
    return true;
}

HotPlug::HotPlug(DeviceChangeCallback callback, int pollIntervalMs)
    : callback_(std::move(callback)), intervalMs_(pollIntervalMs) {}

HotPlug::~HotPlug() {
    Stop();
}

void HotPlug::Report(WPARAM event, int vid, int pid, const std::string& node) {
    if (!callback_) return;
    DEV_BROADCAST_DEVICEINTERFACE b;
    b.dbcc_name = DeviceInterfaceName(vid, pid, node);
    callback_(event, b);
}

bool HotPlug::Start(Mode mode) {
    // A second Start while the thread runs changes nothing and returns true, even when it names
    // another mode.
    if (thread_.joinable()) return true;
    stop_ = false;
    // The pipe lets Stop end a waiting poll at once. Without it the loops still work, but notice
    // stop_ only when their timeout runs out.
    if (::pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFd_[0] = wakeFd_[1] = -1;
    usingUdev_ = false;
    if (mode != Mode::Poll) {
        udev_ = udev_new();
        monitor_ = udev_ ? udev_monitor_new_from_netlink(udev_, "udev") : nullptr;
        // The "udev" source delivers events after udev has handled its rules, so the node is ready
        // by then. Receiving starts before the enumeration below, so a device plugged in between
        // is not missed.
        if (monitor_ &&
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) == 0 &&
            udev_monitor_enable_receiving(monitor_) == 0) {
            usingUdev_ = true;
        } else {
            if (monitor_) udev_monitor_unref(monitor_);
            if (udev_) udev_unref(udev_);
            monitor_ = nullptr;
            udev_ = nullptr;
            if (mode == Mode::Udev) return false;
        }
    }
    if (usingUdev_) {
        // What is there now, so that a removal can still be named once sysfs has forgotten it.
        struct udev_enumerate* en = udev_enumerate_new(udev_);
        udev_enumerate_add_match_subsystem(en, "hidraw");
        udev_enumerate_scan_devices(en);
        struct udev_list_entry* item;
        udev_list_entry_foreach(item, udev_enumerate_get_list_entry(en)) {
            struct udev_device* dev =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(item));
            int vid, pid;
            const char* node = dev ? udev_device_get_devnode(dev) : nullptr;
            if (node && IdsOfHidraw(dev, vid, pid)) present_[node] = {vid, pid};
            if (dev) udev_device_unref(dev);
        }
        udev_enumerate_unref(en);
        thread_ = std::thread([this] { UdevLoop(); });
    } else {
        // The first look runs before the thread exists, so the two never touch present_ together.
        PollOnce();
        thread_ = std::thread([this] { PollLoop(); });
    }
    return true;
}

// Must not be called from the callback, which runs on the thread joined here. stop_ is set before
// the wake-up byte is written, so the woken loop sees it.
void HotPlug::Stop() {
    stop_ = true;
    if (wakeFd_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t w = ::write(wakeFd_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int& fd : wakeFd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    monitor_ = nullptr;
    udev_ = nullptr;
}

void HotPlug::PollOnce() {
    std::map<std::string, std::pair<int, int>> now;
    // Collections of one device share a node and fall into one entry, so "/dev/hidraw3#col01" and
    // "/dev/hidraw3#col02" make one report.
    for (const HidCollectionInfo& c : HidEnumerate())
        now[NodeOf(c.path)] = {c.vendorId, c.productId};
    if (primed_) {
        // Removals go out before arrivals, with the IDs from the last look.
        for (const auto& [node, ids] : present_)
            if (!now.count(node)) Report(kDeviceRemoveComplete, ids.first, ids.second, node);
        for (const auto& [node, ids] : now)
            if (!present_.count(node)) Report(kDeviceArrival, ids.first, ids.second, node);
    }
    present_ = std::move(now);
    primed_ = true;
}

void HotPlug::PollLoop() {
    while (!stop_) {
        struct pollfd p {
            wakeFd_[0], POLLIN, 0
        };
        ::poll(&p, wakeFd_[0] >= 0 ? 1 : 0, intervalMs_);
        if (stop_) break;
        PollOnce();
    }
}

void HotPlug::UdevLoop() {
    const int fd = udev_monitor_get_fd(monitor_);
    while (!stop_) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        // A timeout or an interrupted poll comes back here merely to test stop_ again.
        if (::poll(p, wakeFd_[0] >= 0 ? 2 : 1, 1000) <= 0 || stop_) continue;
        if (!(p[0].revents & POLLIN)) continue;
        struct udev_device* dev = udev_monitor_receive_device(monitor_);
        if (!dev) continue;
        const char* action = udev_device_get_action(dev);
        const char* nodeText = udev_device_get_devnode(dev);
        const std::string node = nodeText ? nodeText : "";
        int vid = 0, pid = 0;
        if (action && !node.empty()) {
            const std::string a = action;
            if (a == "add" && IdsOfHidraw(dev, vid, pid)) {
                present_[node] = {vid, pid};
                Report(kDeviceArrival, vid, pid, node);
            } else if (a == "remove") {
                // A removal of a node that was never recorded is dropped, since its IDs are
                // unknown. The IDs are copied first because erase invalidates the iterator.
                auto it = present_.find(node);
                if (it != present_.end()) {
                    const auto ids = it->second;
                    present_.erase(it);
                    Report(kDeviceRemoveComplete, ids.first, ids.second, node);
                }
            }
        }
        udev_device_unref(dev);
    }
}
