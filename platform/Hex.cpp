/*
 * Turns narrow or wide hexadecimal text into a number through one shared template, so both
 * overloads accept exactly the same input.
 */
#include "platform/Hex.h"

namespace {

template <typename Char>
std::optional<std::uint32_t> Parse(std::basic_string_view<Char> text, std::uint32_t max,
                                   HexPrefix prefix) {
    // With HexPrefix::None the prefix stays in the text and the loop below rejects it at the x.
    if (prefix == HexPrefix::Optional && text.size() >= 2 && text[0] == Char('0') &&
        (text[1] == Char('x') || text[1] == Char('X'))) {
        text.remove_prefix(2);
    }
    // Also catches a bare "0x", which is empty once its prefix is gone.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const Char c : text) {
        unsigned digit;
        if (c >= Char('0') && c <= Char('9'))
            digit = static_cast<unsigned>(c - Char('0'));
        else if (c >= Char('a') && c <= Char('f'))
            digit = static_cast<unsigned>(c - Char('a')) + 10;
        else if (c >= Char('A') && c <= Char('F'))
            digit = static_cast<unsigned>(c - Char('A')) + 10;
        else
            return std::nullopt;
        // "1F" gives 1, then 1 * 16 + 15 = 31. The value before this step is at most max, so 64
        // bits hold the result.
        value = value * 16 + digit;
        // Checked on every digit, so a long text never overflows; leading zeros cost nothing.
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> ParseHex(std::string_view text, std::uint32_t max,
                                      HexPrefix prefix) {
    return Parse(text, max, prefix);
}

std::optional<std::uint32_t> ParseHex(std::wstring_view text, std::uint32_t max,
                                      HexPrefix prefix) {
    return Parse(text, max, prefix);
}
