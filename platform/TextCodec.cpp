/*
 * Converts between UTF-8, wide strings with one code point per element, and UTF-16 units. UTF-8
 * input is read by DecodeUtf8 and UTF-8 output written by AppendUtf8. Bad input never stops a
 * conversion: U+FFFD takes its place and the rest goes on.
 */
#include "TextCodec.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at i; advances i. Invalid input gives U+FFFD and skips one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) { ++i; return b0; }
    int len = 0;
    char32_t cp = 0, min = 0;
    // min is the smallest value that needs this length. It rejects overlong forms: C0 AF would
    // decode to 0x2F, which is below 0x80.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return kReplacement; }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + static_cast<size_t>(len) > s.size()) { ++i; return kReplacement; }
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // Skipping only the lead byte keeps what follows readable: E2 82 41 gives U+FFFD twice,
        // then "A".
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += static_cast<size_t>(len);
    return cp;
}
}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // DecodeUtf8 moves i by at least one, so the loop ends. The result can outgrow the reserved
    // size, as one bad byte becomes the three bytes of U+FFFD.
    for (size_t i = 0; i < bytes.size();) AppendUtf8(out, DecodeUtf8(bytes, i));
    return out;
}

// A null pointer gives an empty string.
std::string Utf8ToAnsi(const char* utf8) { return utf8 ? SanitizeUtf8(utf8) : std::string(); }
std::string AnsiToUtf8(const char* ansi) { return ansi ? SanitizeUtf8(ansi) : std::string(); }

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) out += static_cast<wchar_t>(DecodeUtf8(utf8, i));
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::vector<std::uint16_t> WideToUtf16Units(std::wstring_view wide) {
    std::vector<std::uint16_t> out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        auto cp = static_cast<char32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp >= 0x10000) {
            // The 20 bits left are split in halves: U+1F600 leaves 0xF600, whose upper part 0x3D
            // gives D83D and lower part 0x200 gives DE00.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::wstring Utf16UnitsToWide(const std::vector<std::uint16_t>& units) {
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // A high surrogate counts only with a low one right behind it; at the end of the array it
        // is unpaired.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The reverse of the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // low unit is used up too, hence the extra step of i.
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

// Goes through WideToUtf16Units, so surrogates in the input become U+FFFD here as well.
std::u16string WideToU16(std::wstring_view wide) {
    auto v = WideToUtf16Units(wide);
    return std::u16string(v.begin(), v.end());
}

std::wstring U16ToWide(std::u16string_view u16) {
    return Utf16UnitsToWide(std::vector<std::uint16_t>(u16.begin(), u16.end()));
}
