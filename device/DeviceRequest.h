#pragma once
// A device request: an opcode, a sub-operation and the opcode's parameters. Callers never build
// command packets: they fill a request of their own and hand it to the link of the device it is
// for (DeviceLink::Write or Read); the command table says what goes on the wire. A request is a
// plain value: every thread has its own.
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

