#pragma once
// The lowest layer of the device protocol: one command is one 41-byte feature report with report
// ID 6 (byte 1 0x00, byte 2 0x01, command, sequence number, sub-command, address low and high,
// payload length, up to 32 payload bytes). It goes to the HID write collection of the device
// that CommandPageKind names (a request's own device inside a dispatcher), or as hexadecimal
// text to the Bluetooth LE bridge while BleLinkUp is set.
// Every report is followed by a 50 ms pause that paces the device.
// A read is a request command (the write command with bit 7 set) followed by a fetch of the
// answer, with a few tries.
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int kFeatureReportId = 6;
constexpr int kFeatureReportLength = 41;
constexpr int kMaxCommandPayload = 32;
constexpr int kReportPauseMs = 50;
constexpr int kReadTries = 5;
constexpr int kReadRetryPauseMs = 20;

// A command without its report ID (report bytes 1 to 40 at positions 0 to 39).
extern std::uint8_t CommandPacket[64];
// Incremented before every command, so the first carries 1; wraps from 255 to 0.
extern std::uint8_t CommandSequence;

// Held while a command is built and sent, and by the dispatchers for a whole request, so that
// commands of different threads never interleave. Recursive: the dispatchers call the senders.
std::recursive_mutex& DeviceCommandMutex();

// Builds and sends one command. Address: the low 16 bits are sent. Refuses a payload longer
// than 32 bytes (0, nothing sent). Returns the result of SendFeatureReport.
int SendDeviceCommand(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                      std::int32_t length, const std::uint8_t* payload);

// Clears CommandPacket and writes its header with the next sequence number; the caller then
// fills the payload and sends CommandPacket with length + 8.
void BeginCommandPacket(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                        std::int32_t length);

// Sends length bytes (a packet without report ID, at most 40) as one report. Returns 1 or 0 over
// HID, the bridge's answer over Bluetooth LE (a negative answer counts as 0), 0 when refused.
int SendFeatureReport(const std::uint8_t* bytes, std::int32_t length);

// Fetches one 41-byte report with ID 6 into report. Returns 1 when fetched, 0 otherwise; the
// buffer is left untouched while DeviceOpened is 0.
int GetFeatureReport(std::uint8_t* report);

// Sends a request (payload may be null: zeros) and fetches the answer, up to five tries with a 20
// ms pause after each unanswered one. An answer counts only when its length byte is not 0 and it
// echoes the request's command and sub-command. Returns 1 with the answer in answer[41], else 0.
int ReadWithTries(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                  std::int32_t length, const std::uint8_t* payload, std::uint8_t* answer);
