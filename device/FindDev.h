#pragma once
// The device finder: the catalogue of supported devices, their discovery among the present HID
// collections, and the re-opening or marking of a record when a device arrives or leaves.
#include <memory>
#include <string>
#include <vector>

#include "device/BleNames.h"
#include "device/DeviceLink.h"
#include "device/DeviceRecord.h"
#include "platform/DuiString.h"
#include "platform/WinTypes.h"

constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

// What a WM_DEVICECHANGE arrival or removal carries (lParam points to one while it is handled).
// The name has the form "\\?\HID#VID_vvvv&PID_pppp#..." with the IDs at positions 8 to 24.
struct DEV_BROADCAST_DEVICEINTERFACE {
    DWORD dbcc_size = 32;
    DWORD dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DWORD dbcc_reserved = 0;
    std::wstring dbcc_name;
};

// The interface name a broadcast gives for a device with these IDs.
std::wstring DeviceInterfaceName(int vendorId, int productId, const std::string& node);
// Reads the IDs from positions 8 to 24 of a broadcast name; false when it is too short or the
// piece is not "VID_xxxx&PID_xxxx".
bool ParseDeviceInterfaceName(const std::wstring& name, int& vendorId, int& productId);

// Where the finder's files are; the defaults are the program's own, relative to its folder.
struct FindDevPaths {
    std::string archive = "./res/Home/Icons/Ndevice.zip";
    std::string iconsFolder = "./res/Home/Icons/";
    std::string extracted = "./res/Home/Icons/Ndevice.json";
    std::string nameList = "./res/Home/Icons/ble.json";
    std::string logFile;       // empty: the executable's folder + "/res/file_error.txt"
    std::string settingsFile;  // empty: the user's settings (userfiles::SettingsFile)
};

class FindDev {
public:
    FindDev();
    explicit FindDev(FindDevPaths paths);
    virtual ~FindDev();

    // Unpacks and reads the catalogue, then tries to open every catalogue device.
    void LoadDeviceCatalog();
    // Fills BleNames from the encrypted name list; always 0.
    int LoadBleNames();
    // True when the encrypted name list is there to be read (it is not read here).
    bool HasBleNameList() const;
    // True when both vendor collections of the record's device are open.
    bool OpenDevice(DeviceRecord& record);
    // wParam is the WM_DEVICECHANGE event; 1 when a record changed.
    int OnDeviceChange(WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE* broadcast);
    bool OnDeviceArrival(const DEV_BROADCAST_DEVICEINTERFACE& broadcast);
    bool OnDeviceRemoval(const DEV_BROADCAST_DEVICEINTERFACE& broadcast);

    // Gives a record without a link its own (a mouse) or the keyboard's (a keyboard).
    void AttachLink(DeviceRecord& record);

    // The keyboard's link, whichever way it is linked: the shell points it at the active
    // keyboard record's collection or at the Bluetooth LE bridge.
    const std::shared_ptr<DeviceLink> KeyboardLink = std::make_shared<DeviceLink>(KeyBank::Keyboard);
    int ChangeFlag = 0;  // 0 after a handled arrival, 1 after a handled removal
    FileDecryptor Decryptor;
    std::string BleNames;
    std::vector<DeviceRecord> Records;
    std::vector<CDuiString> TypeNames{L"Mouse", L"Keyboard", L"Pad", L"Headphone"};

private:
    // Both vendor collections of the record's device are among the present collections.
    bool IsPresent(const DeviceRecord& record) const;
    void CloseRecord(DeviceRecord& record);
    std::string SettingsFile() const;

    FindDevPaths paths_;
};
