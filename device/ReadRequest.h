#pragma once
// The read side of the protocol: a request command (a write command with bit 7 set) followed by
// a fetch of the device's answer.
#include <cstdint>

#include "device/DeviceRequest.h"

constexpr int kReadTries = 5;
constexpr int kReadRetryPauseMs = 20;

// Sends a request (payload may be null: zeros) and fetches the answer, up to five tries with a 20
// ms pause after each unanswered one. An answer counts only when its length byte is not 0 and it
// echoes the request's command and sub-command. Returns 1 with the answer in answer[41], else 0.
int ReadWithTries(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                  std::int32_t length, const std::uint8_t* payload, std::uint8_t* answer);

int ReadKeyAssignment(DeviceRequest& request, bool knob);
int ReadColourTable(DeviceRequest& request);
int ReadLightingRecord(DeviceRequest& request);
