#pragma once
// One supported device as the catalogue describes it, plus the live state of its connection.
#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/DuiString.h"
#include "platform/Hid.h"

class DeviceLink;

constexpr int kDeviceTypeMouse = 1;
constexpr int kDeviceTypeKeyboard = 2;
constexpr int kDeviceTypePad = 3;
constexpr int kRemovalMarkerRemoved = 255;

struct DeviceRecord {
    int DevType = 0;
    int Pid = 0;
    std::vector<int> Vids;
    int isUSB = 0;
    int RemovalMarker = kRemovalMarkerRemoved;
    std::vector<CDuiString> DevNames;
    CDuiString UITextName;
    CDuiString DevicePath;
    int Connected = 0;
    // 1 while the device is present but the system refuses this user its collections (no udev
    // rule yet): it stays unconnected, and the window says why.
    int AccessDenied = 0;
    // Copies share the handle values; the finder alone closes them, on removal. A closed
    // handle reads as gone, never as another device.
    HidHandle WriteHandle = kNoHidHandle;
    HidHandle ReadHandle = kNoHidHandle;
    // The device's link (FindDev gives every record one: each mouse its own, the keyboard
    // records the keyboard's). Copies share it.
    std::shared_ptr<DeviceLink> Link;
    CDuiString NormalImage;
    CDuiString HotImage;
    CDuiString PushedImage;
    CDuiString DevFolder;
    CDuiString DevTypeString;
    int Width = 100;
    int Height = 100;
    std::array<int, 4> Padding{0, 0, 0, 0};
    int DevCmpStr = 1;
    int DevNO = 0;
    // The 0xFF00 collection; the reader takes its input report length from it.
    HidCollectionInfo InputCaps;
    // The two collections the handles were opened on, to tell whether they are still present.
    std::string InputPath;
    std::string FeaturePath;

    bool HasVendor(int vid) const;
    // The product string passes when no check is asked for, or when it equals one of the
    // product names exactly.
    bool ProductNameMatches(const CDuiString& product) const;
};

// "0x3A7C", "3a7c": base 16 with an optional 0x, blanks around it ignored; anything unreadable,
// or above 0x7FFFFFFF, is 0.
int ParseHexId(const std::string& text);

// Reads "Ndevice.json" from in. Records and type names are replaced only once the document
// parsed; an entry with a value of the wrong type ends the reading there and keeps what came
// before. Numbers beyond an int are held at its limits. Returns false and puts the error's text
// into error on any JSON error or read error.
bool ReadCatalogJson(std::istream& in, std::vector<DeviceRecord>& records,
                     std::vector<CDuiString>& typeNames, std::string* error = nullptr);
