#pragma once
// Hexadecimal text to a number, the one reader of it in the program. Strict: nothing but the
// digits 0-9, a-f and A-F (and, when asked for, one leading "0x" or "0X"); no sign, no blanks,
// at least one digit, and the value no larger than max. Anything else is no number.
#include <cstdint>
#include <optional>
#include <string_view>

enum class HexPrefix { None, Optional };

std::optional<std::uint32_t> ParseHex(std::string_view text, std::uint32_t max = UINT32_MAX,
                                      HexPrefix prefix = HexPrefix::None);
std::optional<std::uint32_t> ParseHex(std::wstring_view text, std::uint32_t max = UINT32_MAX,
                                      HexPrefix prefix = HexPrefix::None);
