#include "device/DeviceRequest.h"

#include <cstring>

#include "device/BleBridge.h"
#include "device/LinkState.h"
#include "device/MacroStream.h"
#include "device/Transport.h"
#include "platform/Hid.h"
#include "platform/TextCodec.h"

DeviceRequest KeyboardRequest;
DeviceRequest MouseRequest;
std::uint16_t DirectKeyIndex = 0;
std::uint8_t DirectKeyRecords[32] = {};

namespace {
constexpr int kMaxInterfaces = 100;

void CloseHandle(std::atomic<HidHandle>& handle) {
    const HidHandle h = handle.exchange(kNoHidHandle);
    if (IsHidHandleOpen(h)) HidClose(h);
}

int SendPacket(std::int32_t length) {
    return SendFeatureReport(CommandPacket, length + 8);
}
}  // namespace

void DeviceRequest::ClearParameters() {
    const std::uint8_t op = opcode, sub = subOp, ph = phase;
    *this = DeviceRequest{};
    opcode = op;
    subOp = sub;
    phase = ph;
}

DeviceRequest& RequestBlockFor(int deviceKind) {
    return deviceKind == 2 ? KeyboardRequest : MouseRequest;
}

void PutWireColour(std::uint8_t* out, std::uint32_t colour) {
    out[0] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    out[1] = static_cast<std::uint8_t>(colour & 0xFF);
    out[2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
}

std::uint32_t WireColour(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[0]) << 8 | in[1];
}

int WriteKeyAssignment(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t knobKey,
                       std::int32_t length) {
    if (!records || length < 4 || length > 32 || length % 4 != 0) return 0;
    const int keys = length / 4;
    std::uint8_t command = 0x04, sub = 0;
    int bankIndex = -1, bankSize = 0;
    if (knobKey != 0) {
        if (keyIndex <= 3) {
            command = 0x05;
            bankIndex = keyIndex;
            bankSize = 4;
        } else if (keyIndex >= 10 && keyIndex <= 13) {
            command = 0x05;
            sub = 1;
            bankIndex = keyIndex - 10;
            bankSize = 4;
        }
    }
    if (bankIndex < 0) {
        const int page = CommandPageKind();
        if (page == 2) {
            if (keyIndex < 160) {
                bankIndex = keyIndex;
            } else if (keyIndex < 320) {
                sub = 1;
                bankIndex = keyIndex - 160;
            } else {
                return 0;
            }
            bankSize = 160;
        } else if (page == 1) {
            if (keyIndex > 15) return 0;
            bankIndex = keyIndex;
            bankSize = 16;
        } else {
            return 0;
        }
    }
    // A run of keys must end inside its bank: the device holds nothing past it.
    if (bankIndex + keys > bankSize) return 0;
    return SendDeviceCommand(command, sub, bankIndex * 4, length, records);
}

int WriteLightingRecord(std::uint16_t effectMask, std::uint8_t mode, std::uint8_t speed,
                        std::uint8_t direction, std::uint8_t brightness, std::uint8_t colourMask,
                        const std::uint32_t* colours) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    std::uint8_t header[25] = {};
    header[0] = mode;
    header[1] = static_cast<std::uint8_t>(effectMask & 0xFF);
    header[2] = static_cast<std::uint8_t>(effectMask >> 8);
    SendDeviceCommand(0x09, 0, 0, 25, header);
    std::uint8_t record[25] = {};
    record[0] = speed;
    record[1] = direction;
    record[2] = brightness;
    record[3] = colourMask;
    for (int j = 0; j < 7; ++j) PutWireColour(record + 4 + 3 * j, colours ? colours[j] : 0);
    const int number = mode & 0x3F;
    if (number < 1 || number > 8) return 0;
    return SendDeviceCommand(0x09, 0, number * 25, 25, record);
}

int OpenHidDevice(std::int32_t productId, std::int32_t vendorId, const char* productName) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    CloseHandle(OpenedReadHandle);
    CloseHandle(OpenedWriteHandle);
    const std::string wanted = productName ? productName : "";
    bool matched = false;
    HidHandle readHandle = kNoHidHandle, writeHandle = kNoHidHandle;
    const std::vector<HidCollectionInfo> list = HidEnumerate();
    for (std::size_t i = 0; i < list.size() && i < kMaxInterfaces; ++i) {
        const HidCollectionInfo& c = list[i];
        if (c.vendorId != vendorId || c.productId != productId) continue;
        if (!wanted.empty() && WideToUtf8(c.productString) != wanted) continue;
        matched = true;
        if (c.usagePage == 0xFF00 && c.usage == 1 && !IsHidHandleOpen(readHandle)) {
            readHandle = HidOpen(c.path, HidAccess::Read);
        } else if (c.usagePage == 0xFF01 && c.usage == 1 && !IsHidHandleOpen(writeHandle)) {
            writeHandle = HidOpen(c.path, HidAccess::Write);
        }
        if (IsHidHandleOpen(readHandle) && IsHidHandleOpen(writeHandle)) break;
    }
    OpenedReadHandle = IsHidHandleOpen(readHandle) ? readHandle : kNoHidHandle;
    OpenedWriteHandle = IsHidHandleOpen(writeHandle) ? writeHandle : kNoHidHandle;
    DeviceOpened = matched ? 1 : 0;
    return DeviceOpened.load();
}

int WriteDeviceRequest(int deviceKind, bool directKeys) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    // Every command of the request goes to the request's device, whatever page shows now.
    const RequestDeviceScope device(deviceKind);
    if (directKeys) return WriteKeyAssignment(DirectKeyIndex, DirectKeyRecords, 0, 32);
    const DeviceRequest& r = RequestBlockFor(deviceKind);
    switch (r.opcode) {
        case kOpOpenByIds: {
            char name[sizeof(r.productName) + 1] = {};
            std::memcpy(name, r.productName, sizeof(r.productName));
            return OpenHidDevice(r.productId, r.vendorId, name);
        }
        case kOpBleLink:
            return BleConnect(r.names, r.windowHandle, r.messageNumber);
        case kOpBleStatus:
            return BleGetStatus();
        case kOpCloseOpened:
            CloseHandle(OpenedReadHandle);
            CloseHandle(OpenedWriteHandle);
            return 1;
        case kOpDeviceValues: {
            std::uint8_t p[2] = {};
            switch (r.subOp) {
                case kSubStamp: {
                    if (r.profile > 3) return 0;  // four stamps only
                    const std::uint16_t stamp = r.stamps[r.profile];
                    p[0] = static_cast<std::uint8_t>(stamp >> 8);
                    p[1] = static_cast<std::uint8_t>(stamp & 0xFF);
                    return SendDeviceCommand(0x02, 1, (2 * r.profile) & 0xFF, 2, p);
                }
                case kSubProfile:
                    p[0] = r.profile;
                    return SendDeviceCommand(0x02, 2, 0, 1, p);
                case kSubSleep:
                    p[0] = static_cast<std::uint8_t>(r.sleepSeconds & 0xFF);
                    p[1] = static_cast<std::uint8_t>(r.sleepSeconds >> 8);
                    return SendDeviceCommand(0x02, 3, 0, 2, p);
                case kSubSensorOptions:
                    p[0] = r.sensorOptions;
                    return SendDeviceCommand(0x02, 5, 0, 1, p);
                case kSubLiftOff:
                    p[0] = r.liftOffCode;
                    return SendDeviceCommand(0x02, 6, 0, 1, p);
                default:  // the power-down time included: the devices take it by read only
                    return 0;
            }
        }
        case kOpReportRate:
            return SendDeviceCommand(0x03, 0, 0, 1, &r.rateCode);
        case kOpKey:
        case kOpKnobKey:
            return WriteKeyAssignment(r.keyIndex, r.keyRecord, r.knobKey, 4);
        case kOpDpiTable: {
            BeginCommandPacket(0x06, 0, 0, 20);
            std::uint8_t* p = CommandPacket + 8;
            p[0] = r.stageMask;
            p[1] = r.currentStage;
            for (int j = 0; j < 8; ++j) {
                p[2 + 2 * j] = static_cast<std::uint8_t>(r.stageValues[j] & 0xFF);
                p[3 + 2 * j] = static_cast<std::uint8_t>((r.stageValues[j] >> 8) & 0xFF);
            }
            p[18] = static_cast<std::uint8_t>(r.stageLevels & 0xFF);
            p[19] = static_cast<std::uint8_t>((r.stageLevels >> 8) & 0xFF);
            return SendPacket(20);
        }
        case kOpColourTable:
            BeginCommandPacket(0x07, 0, 0, 24);
            for (int j = 0; j < 8; ++j) PutWireColour(CommandPacket + 8 + 3 * j, r.colours[j]);
            return SendPacket(24);
        case kOpMacro:
            return WriteMacroData(r.macroId, r.subOp, r.macro, r.knobKey);
        case kOpLighting:
            return WriteLightingRecord(r.effectMask, r.mode, r.speed, r.direction, r.brightness,
                                       r.colourMask, r.colours);
        case kOpValue0A:
            if (r.subOp == 1) return SendDeviceCommand(0x0A, 1, 0, 1, &r.value1);
            if (r.subOp == 5) return SendDeviceCommand(0x0A, 5, 0, 1, &r.value5);
            return 0;
        case kOpData70:
            if (r.subOp == 1) {
                BeginCommandPacket(0x70, 1, 0, 8);
                std::memcpy(CommandPacket + 8, r.data8, 8);
                return SendPacket(8);
            }
            if (r.subOp == 2) {
                BeginCommandPacket(0x70, 2, 0, 16);
                std::memcpy(CommandPacket + 8, r.data16, 16);
                return SendPacket(16);
            }
            return 0;
        case kOpData71:
            BeginCommandPacket(0x71, 1, 0, 8);
            std::memcpy(CommandPacket + 8, r.data8, 8);
            return SendPacket(8);
        default:
            return 0;
    }
}
