#pragma once
// Text conversions between UTF-8, the wide UI string and arrays of UTF-16 code units.
// On Linux the "ANSI code page" is UTF-8: Utf8ToAnsi and AnsiToUtf8 keep valid text as it is
// and replace what is not valid UTF-8 with U+FFFD.
#include <cstdint>
#include <string>
#include <vector>

#include "DuiString.h"

std::string Utf8ToAnsi(const char* utf8);
std::string AnsiToUtf8(const char* ansi);

// Makes any byte string valid UTF-8 (invalid sequences become U+FFFD).
std::string SanitizeUtf8(std::string_view bytes);

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
inline CDuiString Utf8ToDui(std::string_view utf8) { return CDuiString(Utf8ToWide(utf8)); }
inline std::string DuiToUtf8(const CDuiString& s) { return WideToUtf8(s.str()); }

// Names kept in files as UTF-16 code units: characters beyond the BMP become surrogate pairs.
std::vector<std::uint16_t> WideToUtf16Units(std::wstring_view wide);
// Unpaired surrogates become U+FFFD.
std::wstring Utf16UnitsToWide(const std::vector<std::uint16_t>& units);
std::u16string WideToU16(std::wstring_view wide);
std::wstring U16ToWide(std::u16string_view u16);
