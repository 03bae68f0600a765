#pragma once
// The device commands as data: what each request opcode puts on the wire (command byte,
// sub-command, address, payload) and where each answer lands. The links dispatch through it and
// both command builders encode their requests with it, so every encoding is written once.
//
// A command is one 41-byte feature report with report ID 6: byte 1 0x00, byte 2 0x01, the
// command, the link's sequence number, the sub-command, the address (low byte first), the
// payload length and up to 32 payload bytes. A read asks with the command's bit 7 set.
#include <array>
#include <cstdint>
#include <vector>

#include "device/DeviceRequest.h"

constexpr int kFeatureReportId = 6;
constexpr int kFeatureReportLength = 41;
constexpr int kMaxCommandPayload = 32;
constexpr int kReportPauseMs = 50;
constexpr int kReadTries = 5;
constexpr int kReadRetryPauseMs = 20;

// Where a device keeps key records, macros and the lengths they accept: the keyboard has two
// banks of 160 keys and accepts a macro for any key; a mouse has one bank of 16 keys and keeps
// macros for keys 0 to 15 only (knob indices 10 to 13 counting as 0 to 3).
enum class KeyBank { Keyboard, Mouse };

// One command before it gets its sequence number.
struct WireCommand {
    std::uint8_t command = 0;
    std::uint8_t sub = 0;
    std::uint16_t address = 0;
    std::uint8_t length = 0;
    std::array<std::uint8_t, kMaxCommandPayload> payload{};

    bool operator==(const WireCommand&) const = default;
};

WireCommand MakeCommand(std::uint8_t command, std::uint8_t sub, std::int32_t address,
                        std::int32_t length, const std::uint8_t* payload = nullptr);

// The keyboard keeps eight lighting records, numbered 1 to 8 by the low six bits of an effect
// code; an effect numbered otherwise takes the lighting header alone, so no speed, direction,
// brightness or colours.
constexpr bool LightingHasRecord(std::uint8_t effect) {
    const int number = effect & 0x3F;
    return number >= 1 && number <= 8;
}

// The commands a write request turns into, appended to out. Returns 1 when they are the whole
// request; 0 when the request is refused or is no wire write (nothing appended, except for a
// lighting mode beyond the eight records, whose header alone goes and which still reports 0);
// -1 for a macro stream over 512 bytes (nothing appended). Link operations (open by IDs, the
// bridge's connect and status, closing opened handles) are not wire writes: 0.
int EncodeWrite(const DeviceRequest& request, KeyBank bank, std::vector<WireCommand>& out);

// A run of key records (4 bytes each, 1 to 8 keys) into its bank; false when the index, the run
// or the length lies outside the bank.
bool EncodeKeyRun(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t knobKey,
                  std::int32_t length, KeyBank bank, WireCommand& out);

// What the answer of a plain read (one request, one answer) fills in.
enum class ReadRoute {
    Common,     // over Bluetooth LE only asked (the answer comes through the bridge)
    AlwaysHid,  // the tries over HID also while the keyboard is linked by Bluetooth LE
    RateCode,   // always HID; without an answer the rate reads 0 and the read fails
};
struct ReadRow {
    std::uint8_t opcode;
    int subOp;  // -1: any
    std::uint8_t command;
    std::uint8_t sub;
    std::uint8_t length;
    ReadRoute route;
    // Stores an answer's payload (byte 9 of the report on; answer[8] is its length).
    void (*store)(DeviceRequest& request, const std::uint8_t* answer);
};
// The row of a plain read, null for the reads with steps of their own (keys, colour table,
// macro, lighting) and for what cannot be read.
const ReadRow* FindReadRow(std::uint8_t opcode, std::uint8_t subOp);

// Key assignment reads: the request of key index (knob keys 0 and 1 only, other keys 0 to 15);
// false when the index is out of range.
bool KeyReadCommand(std::uint16_t keyIndex, bool knob, WireCommand& out);

// Puts a 32-bit colour on the wire: bits 8-15, 0-7, 16-23.
void PutWireColour(std::uint8_t* out, std::uint32_t colour);
// The colour from its three wire bytes.
std::uint32_t WireColour(const std::uint8_t* in);
