#pragma once
// A macro as the device keeps it in one of its macro slots: the repeat count, the number of event
// bytes and the events in a compact form, at most 512 bytes, moved in 32-byte chunks with command
// 0x08 (write) and 0x88 (read).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "macro/MacroData.h"

constexpr int kMacroStreamMaxBytes = 512;
constexpr int kMacroStreamChunk = 32;

// Device event codes: keys and pointer buttons 4 to 236, a DPI step, a pointer move.
constexpr std::uint8_t kDeviceMacroDpi = 0xFD;
constexpr std::uint8_t kDeviceMacroMove = 0xFE;

// Encodes the first num events of a macro. Events the device has no form for (codes outside 4 to
// 236, 0xFD and 0xFE) are left out. Returns false, with out incomplete, as soon as the stream
// would pass 512 bytes.
bool BuildMacroStream(const MacroDataBlock& macro, std::vector<std::uint8_t>& out);

// Decodes a stream (header included) into a fresh block.
MacroDataBlock DecodeMacroStream(const std::uint8_t* stream, std::size_t length);

