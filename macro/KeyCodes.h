#pragma once
// Conversions between PC set-1 scan codes (extended keys as 0xE000 + code), USB HID keyboard
// usages and the names the macro lists show. Only the names of printing keys depend on the
// keyboard layout in use (platform/KeyboardLayout.h).
#include <cstdint>

#include "platform/DuiString.h"

// Pseudo scan codes of the pointer buttons.
constexpr std::uint32_t kScanLeftButton = 0xF0;
constexpr std::uint32_t kScanRightButton = 0xF1;
constexpr std::uint32_t kScanMiddleButton = 0xF2;

// "No usage" as a usage and "no scan code" as a scan code.
constexpr std::uint8_t kNoHidUsage = 0xFF;
constexpr std::int32_t kNoScanCode = 0xFF;

// 0xFF when the scan code has no usage.
std::uint8_t ScanCodeToHidUsage(std::uint32_t scanCode);
// Only the low 8 bits of usage count; kNoScanCode when the usage has no scan code.
std::int32_t HidUsageToScanCode(std::uint32_t usage);
// The layout's character (upper case) for printing keys, else the fixed English name, else
// "Unknown Key".
CDuiString ScanCodeToKeyName(std::uint32_t scanCode);
// The fixed English name alone (no layout), "Unknown Key" when there is none.
CDuiString FixedKeyName(std::uint32_t scanCode);
