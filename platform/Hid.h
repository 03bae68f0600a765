#pragma once
// The HID layer every device access goes through. Two backends implement it: hidapi over hidraw
// for real devices (the default) and the device simulator (sim/), which a test or the
// TALQ_SIMULATE variable installs process-wide with SetHidBackend.
//
// One entry of Enumerate is one top-level collection, the way the devices' vendor collections
// are addressed: the 0xFF00 collection is opened for input reports, the 0xFF01 collection for
// feature reports. On Linux one hidraw node carries every collection of an interface, so the
// hidraw backend lists the collections from the node's report descriptor and gives them paths
// of the form "/dev/hidrawN#colNN"; a handle opened on such a path reads only the input reports
// of its own collection. Paths compare without regard to case when opened.
//
// Reports keep the report ID in byte 0: a feature set or get carries it in byte 0, and an input
// read gives the report with its ID first (0 in front for a device without report IDs).
// Nothing here blocks forever: reads take a time-out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An open collection. 0 is no handle; kInvalidHidHandle is what a failed open gives.
using HidHandle = std::intptr_t;
constexpr HidHandle kNoHidHandle = 0;
constexpr HidHandle kInvalidHidHandle = -1;

inline bool IsHidHandleOpen(HidHandle handle) {
    return handle != kNoHidHandle && handle != kInvalidHidHandle;
}

// The bus a HID interface sits on (a keyboard paired over Bluetooth LE is on the Bluetooth bus).
enum class HidBus { Unknown, Usb, Bluetooth, Other };

// One top-level collection of a present HID interface.
struct HidCollectionInfo {
    std::string path;  // opens exactly this collection
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::wstring productString;  // as the device names itself, may be empty
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;    // longest input report, report ID byte included
    std::uint16_t featureReportLength = 0;  // longest feature report, report ID byte included
    int interfaceNumber = -1;               // USB interface, -1 when unknown
    HidBus bus = HidBus::Unknown;
};

// What a handle is opened for; a collection may be opened any number of times.
enum class HidAccess { Query, Read, Write };

// Why an open gave no handle: the collection is not there (or went, or cannot be read), or it
// is there and the system refused this user access to it (a hidraw node without the udev rule
// that hands it to the logged-in user).
enum class HidOpenError { None, Absent, Denied };

// Result of a read with time-out: the report length (> 0), 0 when the time ran out, -1 when the
// handle is gone (device removed, closed, stale).
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidCollectionInfo> Enumerate() = 0;
    virtual HidHandle Open(const std::string& path, HidAccess access) = 0;
    // Open that also says why it failed (None when it gave a handle). A backend that cannot
    // tell a refusal from an absence calls every failure Absent.
    virtual HidHandle TryOpen(const std::string& path, HidAccess access, HidOpenError& error) {
        const HidHandle handle = Open(path, access);
        error = IsHidHandleOpen(handle) ? HidOpenError::None : HidOpenError::Absent;
        return handle;
    }
    // report[0] is the report ID; length counts it. Returns false when the device refused, with
    // errno ENODEV when the device has gone (unplugged; the handle stays stale).
    virtual bool SetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length) = 0;
    // report[0] holds the wanted report ID on entry; the whole report is copied back. False as
    // SetFeature.
    virtual bool GetFeature(HidHandle handle, std::uint8_t* report, std::size_t length) = 0;
    virtual int Read(HidHandle handle, std::uint8_t* buffer, std::size_t capacity,
                     int timeoutMs) = 0;
    virtual void Close(HidHandle handle) = 0;
    // The battery level in percent that the system reports for the interface of a collection
    // path (as the device gives it: may exceed 100); -1 when it reports none.
    virtual int BatteryLevel(const std::string& /*path*/) { return -1; }
};

// The process-wide backend. Without a call to SetHidBackend it is the hidraw backend.
HidBackend& GetHidBackend();
// Installs a backend for the whole program (null restores hidraw). Handles of the previous
// backend become stale; switch only before devices are opened.
void SetHidBackend(std::shared_ptr<HidBackend> backend);
std::shared_ptr<HidBackend> GetHidBackendShared();

// The hidraw backend itself, for programs that want it explicitly.
std::shared_ptr<HidBackend> MakeHidrawBackend();

// Shorthands on the current backend.
std::vector<HidCollectionInfo> HidEnumerate();
HidHandle HidOpen(const std::string& path, HidAccess access);
HidHandle HidTryOpen(const std::string& path, HidAccess access, HidOpenError& error);
bool HidSetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length);
bool HidGetFeature(HidHandle handle, std::uint8_t* report, std::size_t length);
int HidRead(HidHandle handle, std::uint8_t* buffer, std::size_t capacity, int timeoutMs);
void HidClose(HidHandle handle);
int HidBatteryLevel(const std::string& path);
