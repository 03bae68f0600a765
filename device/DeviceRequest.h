#pragma once
// Request blocks and the write and read dispatchers. Callers never build command packets: they
// fill KeyboardRequest (device kind 2) or MouseRequest (every other kind) with an opcode, a
// sub-operation and the opcode's parameters, then call WriteDeviceRequest or ReadDeviceRequest.
//
// Each block has one user at a time (the pages' busy flags arrange that); sending itself is
// serialised by the transport lock, so a request is built and answered without another thread's
// command in between.
#include <cstdint>
#include <string>

#include "macro/MacroData.h"

// Opcodes of a request block.
enum DeviceOpcode : std::uint8_t {
    kOpOpenByIds = 0x00,
    kOpBleLink = 0x01,  // write: bridge connect; read: link status
    kOpDeviceValues = 0x02,
    kOpReportRate = 0x03,
    kOpKey = 0x04,
    kOpKnobKey = 0x05,
    kOpDpiTable = 0x06,
    kOpColourTable = 0x07,
    kOpMacro = 0x08,
    kOpLighting = 0x09,
    kOpValue0A = 0x0A,
    kOpData70 = 0x70,
    kOpData71 = 0x71,
    kOpCloseOpened = 0x80,
    kOpBleStatus = 0x81,
};

// Sub-operations of kOpDeviceValues.
enum DeviceValueSub : std::uint8_t {
    kSubStamp = 1,
    kSubProfile = 2,
    kSubSleep = 3,
    kSubPowerDown = 4,
    kSubSensorOptions = 5,
    kSubLiftOff = 6,
    kSubChargeCount = 7,
};

// One request of either device kind. Every opcode's parameters have their own fields (the
// parameter records do not overlay one another), named as the opcodes use them.
struct DeviceRequest {
    std::uint8_t opcode = 0;
    std::uint8_t subOp = 0;  // sub-operation; the device macro slot for kOpMacro
    std::uint8_t phase = 0;  // Bluetooth LE lighting read: 1 header, 2 record

    // 0: open by IDs
    char productName[100] = {};
    std::int32_t productId = 0;
    std::int32_t vendorId = 0;
    // 1, write: bridge connect
    std::string names;  // comma-separated Bluetooth LE names
    std::int32_t windowHandle = 0;
    std::int32_t messageNumber = 0;
    // 1, read: link status
    std::int32_t linkState = 0;
    std::int32_t battery = 0;  // bits 0-6 percent, bit 7 charging
    std::int32_t chipIndex = 0;
    // 2: device values
    std::uint8_t profile = 0;
    std::uint16_t stamps[4] = {};
    std::uint16_t sleepSeconds = 0;
    std::uint16_t powerDownSeconds = 0;
    std::uint8_t sensorOptions = 0;  // bit 0 straight-line correction, bit 1 ripple control
    std::uint8_t liftOffCode = 0;
    std::uint8_t chargeCount = 0;
    // 3: report rate
    std::uint8_t rateCode = 0;
    // 4, 5: key assignment (knobKey also for 8)
    std::uint16_t keyIndex = 0;
    std::uint8_t keyRecord[4] = {};
    std::int32_t knobKey = 0;
    // 6: DPI table
    std::uint8_t stageMask = 0;
    std::int32_t stageValues[8] = {};
    std::uint8_t currentStage = 0;
    std::int32_t stageLevels = 0;
    // 7: colour table (eight colours); 9 uses the first seven
    std::uint32_t colours[8] = {};
    // 8: macro
    std::uint16_t macroId = 0;
    MacroDataBlock macro;
    // 9: lighting
    std::uint8_t mode = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t brightness = 0;
    std::uint8_t colourMask = 0;
    std::uint16_t effectMask = 0;
    // 0x0A
    std::uint8_t value1 = 0;
    std::uint8_t value5 = 0;
    // 0x70, 0x71
    std::uint8_t data8[8] = {};
    std::uint8_t data16[16] = {};

    // Zeroes every field after the header, before a read whose old values must not survive.
    void ClearParameters();
};

extern DeviceRequest KeyboardRequest;
extern DeviceRequest MouseRequest;

// The direct key write of a full keyboard push: eight consecutive keys from DirectKeyIndex.
extern std::uint16_t DirectKeyIndex;
extern std::uint8_t DirectKeyRecords[32];

// Device kind 2 is the keyboard; every other kind the mouse.
DeviceRequest& RequestBlockFor(int deviceKind);

// Sends what the block of deviceKind asks for (or, with directKeys, the eight direct keys) to
// that device: a keyboard request to ActiveWriteHandle and the keyboard's key banks, a mouse
// request to the mouse's collection and key bank, whatever page shows. Returns the last
// command's result: 1 sent, 0 refused, unhandled or failed, -1 for a macro the device cannot
// hold. The block is not changed.
int WriteDeviceRequest(int deviceKind, bool directKeys = false);

// Asks the device of deviceKind (as WriteDeviceRequest picks it) for what the block names and
// stores the answer in the block. Returns 1 when the answer was stored (over Bluetooth LE: when
// the request was sent), else 0.
int ReadDeviceRequest(int deviceKind);

// Writes one key (length 4) or a run of eight keys (length 32) of a key bank. Returns the send
// result, or 0 when the index or the run lies outside the bank of the device that
// CommandPageKind names.
int WriteKeyAssignment(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t knobKey,
                       std::int32_t length);

// Sends the lighting header and, for record numbers 1 to 8, the lighting record.
int WriteLightingRecord(std::uint16_t effectMask, std::uint8_t mode, std::uint8_t speed,
                        std::uint8_t direction, std::uint8_t brightness, std::uint8_t colourMask,
                        const std::uint32_t* colours);

// Opens one device's vendor collections by IDs into OpenedReadHandle and OpenedWriteHandle.
// Returns the new DeviceOpened.
int OpenHidDevice(std::int32_t productId, std::int32_t vendorId, const char* productName);

// Puts a 32-bit colour on the wire: bits 8-15, 0-7, 16-23.
void PutWireColour(std::uint8_t* out, std::uint32_t colour);
// The colour from its three wire bytes.
std::uint32_t WireColour(const std::uint8_t* in);
