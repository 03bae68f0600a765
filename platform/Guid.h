#pragma once
#include <array>
#include <cstdint>
#include <string>

// A random version-4 GUID.
std::array<std::uint8_t, 16> NewGuidBytes();
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" of the GUID's fields.
std::string GuidToString(const std::array<std::uint8_t, 16>& g);
std::string NewGuidString();
