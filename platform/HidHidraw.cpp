// hidapi over hidraw: the backend for real devices. A hidraw node carries every top-level
// collection of its interface; the collections are read from the node's report descriptor in
// sysfs and each gets its own path ("/dev/hidrawN#colNN"). A handle reads only the input reports
// of its own collection.
#include <fcntl.h>
#include <sys/stat.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/Files.h"
#include "platform/Hid.h"
#include "platform/HidDescriptor.h"

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "/dev/hidraw3" -> the report descriptor of that node, empty when it cannot be read.
std::vector<std::uint8_t> ReadDescriptor(const std::string& node) {
    const std::size_t slash = node.find_last_of('/');
    const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
    // The name becomes part of a sysfs path, so an empty one or one containing ".." is turned
    // away.
    if (name.empty() || name.find("..") != std::string::npos) return {};
    const auto bytes = ReadFileBytes("/sys/class/hidraw/" + name + "/device/report_descriptor");
    // An empty result parses to no collections, which the callers treat as "layout unknown" rather
    // than as a failure.
    if (!bytes) return {};
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

HidBus BusOf(hid_bus_type bus) {
    switch (bus) {
        case HID_API_BUS_USB: return HidBus::Usb;
        case HID_API_BUS_BLUETOOTH: return HidBus::Bluetooth;
        case HID_API_BUS_UNKNOWN: return HidBus::Unknown;
        default: return HidBus::Other;
    }
}

std::string CollectionPath(const std::string& node, std::size_t index) {
    char suffix[32];
    // Two digits are a minimum, not a limit: index 3 gives "#col03" and 100 gives "#col100".
    // SplitPath reads both back.
    std::snprintf(suffix, sizeof(suffix), "#col%02zu", index);
    return node + suffix;
}

// Splits "/dev/hidrawN#colNN" into the node and the collection index (0 without a suffix).
bool SplitPath(const std::string& path, std::string& node, std::size_t& index) {
    // The node is later opened in this lower-case form, which is how differing case in a path is
    // tolerated.
    const std::string lower = Lower(path);
    const std::size_t mark = lower.rfind("#col");
    index = 0;
    if (mark == std::string::npos) {
        node = lower;
    } else {
        node = lower.substr(0, mark);
        const std::string digits = lower.substr(mark + 4);
        // At most three digits, all checked, so stoul below can neither throw nor overflow.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
            return false;
        }
        index = static_cast<std::size_t>(std::stoul(digits));
    }
    // A search limited to position 0 is a prefix test: paths outside "/dev/hidraw" are refused.
    return node.rfind("/dev/hidraw", 0) == 0;
}

// One open handle. It is shared between the handle table and the calls in progress, so hid_close
// runs only when the last of them drops it. A failed open leaves dev null and there is nothing to
// close.
struct Device {
    hid_device* dev = nullptr;
    std::string node;              // /dev/hidrawN
    HidDescriptorInfo descriptor;  // of the whole node
    std::size_t collection = 0;    // the one this handle reads
    // Lets one read at a time run on this handle; feature requests do not take it.
    std::mutex readMutex;
    ~Device() {
        if (dev) hid_close(dev);
    }
};

class HidrawBackend : public HidBackend {
public:
    HidrawBackend() {
        // hid_init runs once per process, however many backends are made.
        static std::once_flag once;
        std::call_once(once, [] { hid_init(); });
    }

    std::vector<HidCollectionInfo> Enumerate() override {
        std::vector<HidCollectionInfo> list;
        std::set<std::string> seen;
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d; d = d->next) {
            // hidapi can list one node several times, once per usage. The first entry is enough,
            // since the descriptor read below supplies the node's collections.
            if (!d->path || !seen.insert(d->path).second) continue;
            HidCollectionInfo base;
            base.vendorId = d->vendor_id;
            base.productId = d->product_id;
            if (d->product_string) base.productString = d->product_string;
            base.interfaceNumber = d->interface_number;
            base.bus = BusOf(d->bus_type);
            const std::vector<std::uint8_t> raw = ReadDescriptor(d->path);
            const HidDescriptorInfo desc = ParseReportDescriptor(raw.data(), raw.size());
            // Without a readable descriptor the node still gets one entry, with the usage hidapi
            // reports and both lengths left at 0. Its path ends in "#col00", and TryOpen accepts
            // that when it finds no collections either.
            if (desc.collections.empty()) {
                HidCollectionInfo info = base;
                info.path = CollectionPath(d->path, 0);
                info.usagePage = d->usage_page;
                info.usage = d->usage;
                list.push_back(std::move(info));
                continue;
            }
            for (std::size_t i = 0; i < desc.collections.size(); ++i) {
                const HidTopCollection& c = desc.collections[i];
                HidCollectionInfo info = base;
                // The position in the descriptor is the number in the path; TryOpen parses the
                // descriptor again and relies on the same order.
                info.path = CollectionPath(d->path, i);
                info.usagePage = c.usagePage;
                info.usage = c.usage;
                info.inputReportLength = c.inputReportLength;
                info.featureReportLength = c.featureReportLength;
                list.push_back(std::move(info));
            }
        }
        // Frees the strings of the list too; the entries above hold their own copies.
        hid_free_enumeration(all);
        return list;
    }

    HidHandle Open(const std::string& path, HidAccess access) override {
        HidOpenError error;
        return TryOpen(path, access, error);
    }

    // The access argument is ignored: the node is opened for reading and writing whatever was
    // asked.
    HidHandle TryOpen(const std::string& path, HidAccess, HidOpenError& error) override {
        // Set first so that the early returns below report Absent; only the probe changes it to
        // Denied, and only full success to None.
        error = HidOpenError::Absent;
        std::string node;
        std::size_t index = 0;
        if (!SplitPath(path, node, index)) return kInvalidHidHandle;
        // hidapi keeps the reason of a failed open to itself: the node is asked first, the
        // way hidapi opens it.
        const int probe = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (probe < 0) {
            if (errno == EACCES || errno == EPERM) error = HidOpenError::Denied;
            return kInvalidHidHandle;
        }
        ::close(probe);
        auto device = std::make_shared<Device>();
        const std::vector<std::uint8_t> raw = ReadDescriptor(node);
        const HidDescriptorInfo desc = ParseReportDescriptor(raw.data(), raw.size());
        // An index past the end names no collection. When the descriptor gave none, any index
        // passes and the handle later receives every report of the node.
        if (!desc.collections.empty() && index >= desc.collections.size())
            return kInvalidHidHandle;
        device->descriptor = desc;
        device->collection = index;
        device->node = node;
        device->dev = hid_open_path(node.c_str());
        // Nothing has been registered yet, so returning here simply destroys the device.
        if (!device->dev) return kInvalidHidHandle;
        // The lock covers only the table, not the slow opening steps before it.
        std::lock_guard<std::mutex> lock(mutex_);
        // Numbers are not reused, so a handle that was closed cannot come to mean a device opened
        // later.
        const HidHandle handle = next_++;
        devices_[handle] = std::move(device);
        error = HidOpenError::None;
        return handle;
    }

    bool SetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length) override {
        // Holding the shared pointer keeps the device open until this call ends, even if another
        // thread closes the handle meanwhile.
        auto device = Find(handle);
        if (!device) return false;
        if (hid_send_feature_report(device->dev, report, length) >= 0) return true;
        // Must follow the failed request directly, because it reads the errno that request left.
        SayIfGone(*device);
        return false;
    }

    bool GetFeature(HidHandle handle, std::uint8_t* report, std::size_t length) override {
        auto device = Find(handle);
        if (!device || length == 0) return false;
        // Works on a copy, so the caller's report is unchanged when the request fails. Byte 0
        // carries the wanted ID in; after success the full length is copied back, and bytes the
        // reply did not fill are 0.
        std::vector<std::uint8_t> buffer(length, 0);
        buffer[0] = report[0];
        const int n = hid_get_feature_report(device->dev, buffer.data(), length);
        if (n < 0) {
            SayIfGone(*device);
            return false;
        }
        std::memcpy(report, buffer.data(), length);
        return true;
    }

    // The kernel answers a request to a device that went with ENODEV; hidapi's own error
    // handling may have changed errno since, so a node that is gone says it too.
    static void SayIfGone(const Device& device) {
        // Saved before stat, which may overwrite errno.
        const int error = errno;
        struct stat st {};
        // ENODEV if the request said so or the node can no longer be found; otherwise the saved
        // error is put back.
        errno = error == ENODEV || ::stat(device.node.c_str(), &st) != 0 ? ENODEV : error;
    }

    int Read(HidHandle handle, std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        auto device = Find(handle);
        // Two bytes are the least that hold a report ID and one byte of data.
        if (!device || capacity < 2) return -1;
        std::lock_guard<std::mutex> lock(device->readMutex);
        // The end time is fixed once, so reports for other collections do not extend the wait:
        // with 100 ms and a foreign report after 30 ms, the next wait is about 70 ms.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        // At least 64 bytes even for a smaller caller buffer; the copies below cut the report to
        // the caller's capacity.
        std::vector<std::uint8_t> raw(std::max<std::size_t>(capacity, 64));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // The remaining time is clamped at 0 because hidapi takes -1 as "wait without limit".
            const int n = hid_read_timeout(device->dev, raw.data(), raw.size(),
                                           static_cast<int>(std::max<long long>(left, 0)));
            if (n < 0) return -1;
            if (n == 0) return 0;
            const bool numbered = device->descriptor.usesReportIds;
            const bool ours =
                CollectionTakesInputReport(device->descriptor, device->collection, raw[0]);
            if (ours && !numbered) {
                // Put 0 in front, as for a device that numbers no reports.
                const std::size_t copied = std::min<std::size_t>(n, capacity - 1);
                buffer[0] = 0;
                std::memcpy(buffer + 1, raw.data(), copied);
                return static_cast<int>(copied + 1);
            }
            if (ours) {
                const std::size_t copied = std::min<std::size_t>(n, capacity);
                std::memcpy(buffer, raw.data(), copied);
                return static_cast<int>(copied);
            }
            // Another collection's report: not this handle's; wait on for the rest of the time.
            if (left <= 0) return 0;
        }
    }

    // The kernel lists a battery that a HID device reports as a power supply of that device.
    int BatteryLevel(const std::string& path) override {
        std::string node;
        std::size_t index = 0;
        if (!SplitPath(path, node, index)) return -1;
        const std::string name = node.substr(node.find_last_of('/') + 1);
        if (name.empty() || name.find("..") != std::string::npos) return -1;
        std::error_code ec;
        const std::filesystem::path supplies =
            "/sys/class/hidraw/" + name + "/device/power_supply";
        // With the error code, a missing power_supply folder gives an empty loop instead of an
        // exception, and the answer is -1.
        for (const auto& entry : std::filesystem::directory_iterator(supplies, ec)) {
            std::ifstream file(entry.path() / "capacity");
            int level = -1;
            // The first supply with a readable, non-negative capacity wins; others are passed
            // over.
            if (file >> level && level >= 0) return level;
        }
        return -1;
    }

    void Close(HidHandle handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.erase(handle);  // closed when the last user lets go
    }

private:
    // Gives null for a handle that was never issued or is already closed. The pointer is copied
    // under the lock, so a Close right afterwards cannot destroy the device in the caller's hands.
    std::shared_ptr<Device> Find(HidHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(handle);
        return it == devices_.end() ? nullptr : it->second;
    }

    // Guards the handle table and the counter, not the devices themselves.
    std::mutex mutex_;
    std::map<HidHandle, std::shared_ptr<Device>> devices_;
    // Starts at 1 because 0 is kNoHidHandle.
    HidHandle next_ = 1;
};

}  // namespace

std::shared_ptr<HidBackend> MakeHidrawBackend() {
    // Each call makes a separate backend with its own table and numbering, so a handle is only
    // meaningful to the backend that issued it.
    return std::make_shared<HidrawBackend>();
}
