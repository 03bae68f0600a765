/*
 * Carries out the read described by a device's request block and stores the answer in that same
 * block. ReadDeviceRequest takes the command lock, fixes the device kind for the thread and picks
 * the command by opcode. Over HID the answer is decoded at once, with its payload count in byte 8
 * and the payload from byte 9. Over Bluetooth LE most reads merely send the request, so a result
 * of 1 then means asked, not that the block holds new values.
 */
#include "device/ReadRequest.h"

#include <algorithm>
#include <cstring>

#include "device/LinkState.h"
#include "device/MacroStream.h"
#include "device/Sleeper.h"
#include "device/Transport.h"

namespace {

// Requests carry no payload; their length byte says how much is asked for.
int Ask(std::uint8_t command, std::uint8_t sub, std::int32_t address, std::int32_t length,
        std::uint8_t* answer) {
    return ReadWithTries(command, sub, address, length, nullptr, answer);
}

// Over Bluetooth LE the answer comes later through the bridge: only the request is sent.
void AskOnce(std::uint8_t command, std::uint8_t sub, std::int32_t address, std::int32_t length) {
    // CommandPacket is shared, so the command lock must be held from filling it to sending it. The
    // outcome of the send is not passed on.
    BeginCommandPacket(command, sub, address, length);
    SendFeatureReport(CommandPacket, 8);
}

bool OverBle() {
    return BleLinkUp.load() != 0;
}

// Copies as many payload bytes as the answer says, no more than the field holds.
void CopyPayload(const std::uint8_t* answer, std::uint8_t* field, std::size_t size) {
    // If the answer announces 5 bytes, an 8-byte field takes those 5 and keeps its last 3 as they
    // were.
    std::memcpy(field, answer + 9, std::min<std::size_t>(answer[8], size));
}

}  // namespace

// Each assignment takes 4 bytes, so key 5 is read at address 20. The knob has indexes up to 1, the
// other keys up to 15. An index above that sends nothing; the result is then 0 over HID but 1 over
// Bluetooth LE.
int ReadKeyAssignment(DeviceRequest& r, bool knob) {
    const std::uint8_t command = knob ? 0x85 : 0x84;
    const bool inRange = knob ? r.keyIndex <= 1 : r.keyIndex <= 15;
    if (OverBle()) {
        if (inRange) AskOnce(command, 0, r.keyIndex * 4, 4);
        return 1;
    }
    if (!inRange) return 0;
    std::uint8_t answer[kFeatureReportLength] = {};
    if (!Ask(command, 0, r.keyIndex * 4, 4, answer)) return 0;
    std::memcpy(r.keyRecord, answer + 9, 4);
    return 1;
}

int ReadColourTable(DeviceRequest& r) {
    if (OverBle()) {
        AskOnce(0x87, 0, 0, 24);
        return 1;
    }
    std::uint8_t answer[kFeatureReportLength] = {};
    if (!Ask(0x87, 0, 0, 24, answer)) return 0;
    // Eight colours of 3 bytes make up the 24 asked for; the last starts at answer + 30.
    for (int j = 0; j < 8; ++j) r.colours[j] = WireColour(answer + 9 + 3 * j);
    return 1;
}

int ReadLightingRecord(DeviceRequest& r) {
    if (OverBle()) {
        // The mode's record can be addressed only once the mode is known, so the caller makes two
        // calls, phase 1 and then phase 2. Any other phase sends nothing but still pauses.
        if (r.phase == 1) AskOnce(0x89, 0, 0, 25);
        if (r.phase == 2) AskOnce(0x89, 0, (r.mode & 0x7F) * 25, 25);
        DeviceSleep(kReadRetryPauseMs);
        return 1;
    }
    std::uint8_t answer[kFeatureReportLength] = {};
    // If this first read fails, r.mode keeps its earlier value and the second read fetches the
    // record of that mode.
    if (Ask(0x89, 0, 0, 25, answer)) {
        r.mode = answer[9];
        r.effectMask = static_cast<std::uint16_t>(answer[10] | answer[11] << 8);
    }
    std::memset(answer, 0, sizeof(answer));
    // Records are 25 bytes apart and bit 7 of the mode is not part of the index: modes 0x03 and
    // 0x83 both read address 75.
    if (!Ask(0x89, 0, (r.mode & 0x7F) * 25, 25, answer)) return 0;
    const std::uint8_t* p = answer + 9;
    r.speed = p[0];
    r.direction = p[1];
    r.brightness = p[2];
    r.colourMask = p[3];
    // Four setting bytes and seven 3-byte colours fill the 25 bytes.
    for (int j = 0; j < 7; ++j) r.colours[j] = WireColour(p + 4 + 3 * j);
    return 1;
}

int ReadDeviceRequest(int deviceKind) {
    // Held for the whole request, so that no other holder of this lock can come between filling
    // the packet, sending it and storing the answer.
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    const RequestDeviceScope device(deviceKind);
    DeviceRequest& r = RequestBlockFor(deviceKind);
    std::uint8_t answer[kFeatureReportLength] = {};
    // Points into answer, so the store functions below see the payload once Ask has filled it.
    const std::uint8_t* p = answer + 9;
    // The common read: once over Bluetooth LE, else the tries; store runs on an answer only.
    auto common = [&](std::uint8_t command, std::uint8_t sub, std::int32_t length, auto store) {
        if (OverBle()) {
            AskOnce(command, sub, 0, length);
            return 1;
        }
        if (!Ask(command, sub, 0, length, answer)) return 0;
        store();
        return 1;
    };
    switch (r.opcode) {
        case kOpBleLink:
            return common(0x81, 0, 3, [&] {
                r.linkState = p[0];
                r.battery = p[1];
                r.chipIndex = p[2];
            });
        case kOpDeviceValues:
            switch (r.subOp) {
                case kSubStamp:
                    return common(0x82, 1, 8, [&] {
                        for (int i = 0; i < 4; ++i) {
                            // The stamps come high byte first, unlike the other 16-bit values
                            // here: 12 34 gives 0x1234.
                            r.stamps[i] = static_cast<std::uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
                        }
                    });
                case kSubProfile:
                    return common(0x82, 2, 1, [&] { r.profile = p[0]; });
                case kSubSleep:
                    return common(0x82, 3, 2, [&] {
                        // Low byte first: 2C 01 gives 300.
                        r.sleepSeconds = static_cast<std::uint16_t>(p[0] | p[1] << 8);
                    });
                case kSubPowerDown:
                    return common(0x82, 4, 2, [&] {
                        r.powerDownSeconds = static_cast<std::uint16_t>(p[0] | p[1] << 8);
                    });
                case kSubSensorOptions:
                    return common(0x82, 5, 1, [&] { r.sensorOptions = p[0]; });
                case kSubLiftOff:
                    return common(0x82, 6, 1, [&] { r.liftOffCode = p[0]; });
                case kSubChargeCount:
                    // The charge count is asked over HID also while linked by Bluetooth LE.
                    if (!Ask(0x82, 7, 0, 1, answer)) return 0;
                    r.chargeCount = p[0];
                    return 1;
                default:
                    return 0;
            }
        case kOpReportRate:
            // Always over HID. Without an answer the rate reads as 0 and the read fails.
            if (!Ask(0x83, 0, 0, 1, answer)) {
                r.rateCode = 0;
                return 0;
            }
            r.rateCode = p[0];
            return 1;
        case kOpKey:
            return ReadKeyAssignment(r, false);
        case kOpKnobKey:
            return ReadKeyAssignment(r, true);
        case kOpDpiTable:
            return common(0x86, 0, 20, [&] {
                r.stageMask = p[0];
                r.currentStage = p[1];
                for (int j = 0; j < 8; ++j) r.stageValues[j] = p[2 + j];
            });
        case kOpColourTable:
            return ReadColourTable(r);
        case kOpMacro: {
            bool ok = false;
            // The link is not tested here, and r.macro is replaced even when ok stays false, so
            // callers must check the result before using it.
            r.macro = ReadMacroData(r.macroId, r.knobKey, &ok);
            return ok ? 1 : 0;
        }
        case kOpLighting:
            return ReadLightingRecord(r);
        case kOpValue0A:
            // Just sub-operations 1 and 5 exist here; another one returns 0 without sending.
            if (r.subOp == 1) return common(0x8A, 1, 1, [&] { r.value1 = p[0]; });
            if (r.subOp == 5) return common(0x8A, 5, 1, [&] { r.value5 = p[0]; });
            return 0;
        case kOpData70:
            if (r.subOp == 1) return common(0xF0, 1, 8, [&] { CopyPayload(answer, r.data8, 8); });
            if (r.subOp == 2) {
                return common(0xF0, 2, 16, [&] { CopyPayload(answer, r.data16, 16); });
            }
            return 0;
        case kOpData71:
            // Sub-command 1 is sent whatever r.subOp holds, and the answer lands in data8, which
            // sub-operation 1 of kOpData70 fills too.
            return common(0xF1, 1, 8, [&] { CopyPayload(answer, r.data8, 8); });
        default:
            return 0;
    }
}
