/*
 * Turns device requests into wire commands and says how the answers to plain reads are stored.
 * EncodeWrite looks a request up in kWrites and lets the matching row append its commands, while
 * FindReadRow hands out a row of kReads whose store function the caller runs on the answer. The
 * rows build their commands through MakeCommand, which bounds the payload, and key records go
 * through EncodeKeyRun, which picks the bank. Nothing is sent from here and no state changes
 * between calls, so a given request encodes the same way each time.
 */
#include "device/CommandTable.h"

#include <algorithm>
#include <cstring>

#include "device/MacroStream.h"

namespace {

using Commands = std::vector<WireCommand>;

// Returns 1, the result for a completely encoded request, so that a row can append its command and
// return in one statement.
int Put(Commands& out, std::uint8_t command, std::uint8_t sub, std::int32_t address,
        std::int32_t length, const std::uint8_t* payload) {
    out.push_back(MakeCommand(command, sub, address, length, payload));
    return 1;
}

std::uint8_t Low(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t High(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Splits a macro into as many commands as its stream needs, with the byte offset as the address.
// The key index is only checked against the mouse's range; the slot that goes on the wire is
// subOp.
int EncodeMacro(const DeviceRequest& r, KeyBank bank, Commands& out) {
    if (bank == KeyBank::Mouse) {
        int index = r.macroId;
        if (r.knobKey != 0 && index >= 10 && index <= 13) index -= 10;
        if (index > 15) return 0;
    }
    std::vector<std::uint8_t> stream;
    // The stream is built in full before the first command is appended, so a macro that is too
    // large leaves out as it was.
    if (!BuildMacroStream(r.macro, stream)) return -1;
    // With 32-byte chunks a stream of 70 bytes becomes three commands: addresses 0, 32 and 64 with
    // lengths 32, 32 and 6.
    for (std::size_t offset = 0; offset < stream.size(); offset += kMacroStreamChunk) {
        const std::size_t n = std::min<std::size_t>(kMacroStreamChunk, stream.size() - offset);
        Put(out, 0x08, r.subOp, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(n),
            stream.data() + offset);
    }
    return 1;
}

// Appends the header at address 0 and then, for modes that have one, the settings record. Records
// are numbered from 1 and 25 bytes long, so they start right behind the header: mode 0x43 has
// number 3 and its record goes to address 75.
int EncodeLighting(const DeviceRequest& r, KeyBank, Commands& out) {
    std::uint8_t header[25] = {r.mode, Low(r.effectMask), High(r.effectMask)};
    Put(out, 0x09, 0, 0, 25, header);
    // Four settings bytes and seven colours of three bytes fill the 25 bytes exactly.
    std::uint8_t record[25] = {r.speed, r.direction, r.brightness, r.colourMask};
    for (int j = 0; j < 7; ++j) PutWireColour(record + 4 + 3 * j, r.colours[j]);
    if (!LightingHasRecord(r.mode)) return 0;
    return Put(out, 0x09, 0, (r.mode & 0x3F) * 25, 25, record);
}

// One way to encode a write. The encoders are lambdas without captures, so they fit a plain
// function pointer and depend only on their arguments.
struct WriteRow {
    std::uint8_t opcode;
    int subOp;  // -1: any
    int (*encode)(const DeviceRequest&, KeyBank, Commands&);
};

// Power-down time and the charge count have no write: the devices take them by read only.
const WriteRow kWrites[] = {
    {kOpDeviceValues, kSubStamp,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         // Stamps go high byte first, unlike the other two-byte values in this table. Stamp 0x1234
         // of profile 3 is sent as 12 34 to address 6.
         if (r.profile > 3) return 0;  // four stamps only
         const std::uint16_t stamp = r.stamps[r.profile];
         const std::uint8_t p[2] = {High(stamp), Low(stamp)};
         return Put(out, 0x02, 1, 2 * r.profile, 2, p);
     }},
    {kOpDeviceValues, kSubProfile,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x02, 2, 0, 1, &r.profile);
     }},
    {kOpDeviceValues, kSubSleep,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         // Low byte first: 300 seconds is 0x012C and goes as 2C 01.
         const std::uint8_t p[2] = {Low(r.sleepSeconds), High(r.sleepSeconds)};
         return Put(out, 0x02, 3, 0, 2, p);
     }},
    {kOpDeviceValues, kSubSensorOptions,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x02, 5, 0, 1, &r.sensorOptions);
     }},
    {kOpDeviceValues, kSubLiftOff,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x02, 6, 0, 1, &r.liftOffCode);
     }},
    {kOpReportRate, -1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x03, 0, 0, 1, &r.rateCode);
     }},
    {kOpKey, -1,
     [](const DeviceRequest& r, KeyBank bank, Commands& out) {
         WireCommand c;
         // The length 4 makes this a run of one key. c is appended only when the index fits its
         // bank.
         if (!EncodeKeyRun(r.keyIndex, r.keyRecord, r.knobKey, 4, bank, c)) return 0;
         out.push_back(c);
         return 1;
     }},
    {kOpDpiTable, -1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         // The 20 bytes are the stage mask, the current stage, eight two-byte stage values in
         // bytes 2 to 17 and the levels in bytes 18 and 19. A value of 1600 (0x0640) goes as 40
         // 06.
         std::uint8_t p[20] = {r.stageMask, r.currentStage};
         for (int j = 0; j < 8; ++j) {
             p[2 + 2 * j] = Low(r.stageValues[j]);
             p[3 + 2 * j] = High(r.stageValues[j]);
         }
         p[18] = Low(r.stageLevels);
         p[19] = High(r.stageLevels);
         return Put(out, 0x06, 0, 0, 20, p);
     }},
    {kOpColourTable, -1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         std::uint8_t p[24] = {};
         for (int j = 0; j < 8; ++j) PutWireColour(p + 3 * j, r.colours[j]);
         return Put(out, 0x07, 0, 0, 24, p);
     }},
    {kOpMacro, -1, EncodeMacro},
    {kOpLighting, -1, EncodeLighting},
    {kOpValue0A, 1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x0A, 1, 0, 1, &r.value1);
     }},
    {kOpValue0A, 5,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x0A, 5, 0, 1, &r.value5);
     }},
    {kOpData70, 1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x70, 1, 0, 8, r.data8);
     }},
    {kOpData70, 2,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         return Put(out, 0x70, 2, 0, 16, r.data16);
     }},
    {kOpData71, -1,
     [](const DeviceRequest& r, KeyBank, Commands& out) {
         // The sub-command on the wire is 1 whatever sub-operation the request names.
         return Put(out, 0x71, 1, 0, 8, r.data8);
     }},
};

// Reads a two-byte value low byte first, the reverse of the Low and High pair: 2C 01 gives 300.
std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Copies as many payload bytes as the answer says, no more than the field holds.
void CopyPayload(const std::uint8_t* answer, std::uint8_t* field, std::size_t size) {
    // A short answer leaves the rest of the field as it was: with 5 payload bytes for an 8-byte
    // field, the last 3 keep their old values.
    std::memcpy(field, answer + 9, std::min<std::size_t>(answer[8], size));
}

// Each row holds the request's opcode and sub-operation, the command, sub-command and length to
// ask with, the route, and the function that stores the answer. Payload bytes start at index 9, so
// a[9] is the first. The store functions index a full-length report and, apart from CopyPayload,
// do not look at the length in a[8].
const ReadRow kReads[] = {
    {kOpBleLink, -1, 0x81, 0, 3, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) {
         r.linkState = a[9];
         r.battery = a[10];
         r.chipIndex = a[11];
     }},
    {kOpDeviceValues, kSubStamp, 0x82, 1, 8, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) {
         // High byte first, to match the write row for stamps: stamp 1 comes from a[11] and a[12].
         for (int i = 0; i < 4; ++i)
             r.stamps[i] = static_cast<std::uint16_t>(a[9 + 2 * i] << 8 | a[10 + 2 * i]);
     }},
    {kOpDeviceValues, kSubProfile, 0x82, 2, 1, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.profile = a[9]; }},
    {kOpDeviceValues, kSubSleep, 0x82, 3, 2, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.sleepSeconds = Word(a + 9); }},
    {kOpDeviceValues, kSubPowerDown, 0x82, 4, 2, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.powerDownSeconds = Word(a + 9); }},
    {kOpDeviceValues, kSubSensorOptions, 0x82, 5, 1, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.sensorOptions = a[9]; }},
    {kOpDeviceValues, kSubLiftOff, 0x82, 6, 1, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.liftOffCode = a[9]; }},
    {kOpDeviceValues, kSubChargeCount, 0x82, 7, 1, ReadRoute::AlwaysHid,
     [](DeviceRequest& r, const std::uint8_t* a) { r.chargeCount = a[9]; }},
    {kOpReportRate, -1, 0x83, 0, 1, ReadRoute::RateCode,
     [](DeviceRequest& r, const std::uint8_t* a) { r.rateCode = a[9]; }},
    {kOpDpiTable, -1, 0x86, 0, 20, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) {
         r.stageMask = a[9];
         r.currentStage = a[10];
         for (int j = 0; j < 8; ++j) r.stageValues[j] = a[11 + j];
     }},
    {kOpValue0A, 1, 0x8A, 1, 1, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.value1 = a[9]; }},
    {kOpValue0A, 5, 0x8A, 5, 1, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { r.value5 = a[9]; }},
    {kOpData70, 1, 0xF0, 1, 8, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { CopyPayload(a, r.data8, 8); }},
    {kOpData70, 2, 0xF0, 2, 16, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { CopyPayload(a, r.data16, 16); }},
    {kOpData71, -1, 0xF1, 1, 8, ReadRoute::Common,
     [](DeviceRequest& r, const std::uint8_t* a) { CopyPayload(a, r.data8, 8); }},
};

// The first pair belongs to the table row and the second to the request. A negative sub-operation
// in the row accepts any in the request.
bool Matches(std::uint8_t opcode, int subOp, std::uint8_t wantOpcode, std::uint8_t wantSub) {
    return opcode == wantOpcode && (subOp < 0 || subOp == wantSub);
}

}  // namespace

WireCommand MakeCommand(std::uint8_t command, std::uint8_t sub, std::int32_t address,
                        std::int32_t length, const std::uint8_t* payload) {
    // The payload starts out as zeros, so bytes past the length are zero and two equal commands
    // compare equal.
    WireCommand c;
    c.command = command;
    c.sub = sub;
    c.address = static_cast<std::uint16_t>(address & 0xFFFF);
    // The length is limited to 0 to 32, which also bounds the copy below: 40 becomes 32. It is
    // kept when there is no payload, since a read states how many bytes it asks for.
    c.length = static_cast<std::uint8_t>(std::clamp(length, 0, kMaxCommandPayload));
    if (payload && c.length > 0) std::memcpy(c.payload.data(), payload, c.length);
    return c;
}

int EncodeWrite(const DeviceRequest& request, KeyBank bank, std::vector<WireCommand>& out) {
    // A knob key request is a key request with the knob flag: the bank tells them apart.
    const std::uint8_t opcode =
        request.opcode == kOpKnobKey ? static_cast<std::uint8_t>(kOpKey) : request.opcode;
    for (const WriteRow& row : kWrites) {
        if (Matches(row.opcode, row.subOp, opcode, request.subOp)) {
            return row.encode(request, bank, out);
        }
    }
    return 0;
}

// Checks the run, chooses the command and bank, then turns the index within the bank into a byte
// address. Keyboard key 200 with length 8 lies in the second bank: sub 1, index 40, address 160.
// On a false return out is untouched.
bool EncodeKeyRun(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t knobKey,
                  std::int32_t length, KeyBank bank, WireCommand& out) {
    if (!records || length < 4 || length > 32 || length % 4 != 0) return false;
    const int keys = length / 4;
    std::uint8_t command = 0x04, sub = 0;
    int bankIndex = -1, bankSize = 0;
    if (knobKey != 0) {
        // Knob indices form two banks of four: 0 to 3 under sub 0 and 10 to 13 under sub 1. Index
        // 12 gives sub 1 and address 8.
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
    // bankIndex is still -1 for ordinary keys and for a knob request whose index lies in neither
    // knob bank; both are placed by the rules for ordinary keys.
    if (bankIndex < 0) {
        if (bank == KeyBank::Keyboard) {
            if (keyIndex < 160) {
                bankIndex = keyIndex;
            } else if (keyIndex < 320) {
                sub = 1;
                bankIndex = keyIndex - 160;
            } else {
                return false;
            }
            bankSize = 160;
        } else {
            if (keyIndex > 15) return false;
            bankIndex = keyIndex;
            bankSize = 16;
        }
    }
    // A run of keys must end inside its bank: the device holds nothing past it.
    if (bankIndex + keys > bankSize) return false;
    out = MakeCommand(command, sub, bankIndex * 4, length, records);
    return true;
}

// The returned row lies in a constant table, so the pointer stays valid and must not be freed.
const ReadRow* FindReadRow(std::uint8_t opcode, std::uint8_t subOp) {
    for (const ReadRow& row : kReads) {
        if (Matches(row.opcode, row.subOp, opcode, subOp)) return &row;
    }
    return nullptr;
}

// out is filled in even when the index is out of range, so the result must be checked before
// sending. Key 15 is read from address 60.
bool KeyReadCommand(std::uint16_t keyIndex, bool knob, WireCommand& out) {
    out = MakeCommand(knob ? 0x85 : 0x84, 0, keyIndex * 4, 4);
    return knob ? keyIndex <= 1 : keyIndex <= 15;
}

// Bits 24 to 31 are dropped. 0x00112233 goes out as 22 33 11, and WireColour puts those bytes
// together to 0x00112233 again.
void PutWireColour(std::uint8_t* out, std::uint32_t colour) {
    out[0] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    out[1] = static_cast<std::uint8_t>(colour & 0xFF);
    out[2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
}

std::uint32_t WireColour(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[0]) << 8 | in[1];
}
