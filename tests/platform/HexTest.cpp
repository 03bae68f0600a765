// The one reader of hexadecimal text.
#include <gtest/gtest.h>

#include "platform/Hex.h"

// Feeds ParseHex a table of texts, each with its own upper limit and prefix rule, and expects
// either the number or an empty optional. The rows are read as narrow text and again as wide text,
// so both forms must accept and refuse alike. Two wide texts with non-ASCII characters follow,
// which the table cannot hold.
TEST(Hex, ParsesOnlyWhatIsWholeAndInRange) {
    constexpr auto none = std::nullopt;
    const struct {
        const char* text;
        // The limit itself is still accepted: with 0xFFFF, "FFFF" gives a value and "10000", one
        // more, gives none.
        std::uint32_t max;
        HexPrefix prefix;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", UINT32_MAX, HexPrefix::None, 0},
        {"3a7c", UINT32_MAX, HexPrefix::None, 0x3A7C},
        {"3A7C", UINT32_MAX, HexPrefix::None, 0x3A7C},
        {"aBcD", UINT32_MAX, HexPrefix::None, 0xABCD},
        {"FFFFFFFF", UINT32_MAX, HexPrefix::None, 0xFFFFFFFF},
        {"100000000", UINT32_MAX, HexPrefix::None, none},  // one past 32 bits
        {"FFFFFFFFFFFFFFFFFFFF", UINT32_MAX, HexPrefix::None, none},
        {"0000000000000012", UINT32_MAX, HexPrefix::None, 0x12},  // leading zeros are fine
        {"FFFF", 0xFFFF, HexPrefix::None, 0xFFFF},
        {"10000", 0xFFFF, HexPrefix::None, none},
        {"00003A7C", 0xFFFF, HexPrefix::None, 0x3A7C},
        {"", UINT32_MAX, HexPrefix::None, none},
        {"g", UINT32_MAX, HexPrefix::None, none},
        {"12g4", UINT32_MAX, HexPrefix::None, none},  // no value from a part of the text
        {" 12", UINT32_MAX, HexPrefix::None, none},
        {"12 ", UINT32_MAX, HexPrefix::None, none},
        {"-5", UINT32_MAX, HexPrefix::None, none},
        {"+5", UINT32_MAX, HexPrefix::None, none},
        {"#ff", UINT32_MAX, HexPrefix::None, none},
        {"0x10", UINT32_MAX, HexPrefix::None, none},  // a prefix only where asked for
        {"0x10", UINT32_MAX, HexPrefix::Optional, 0x10},
        {"0X10", UINT32_MAX, HexPrefix::Optional, 0x10},
        {"10", UINT32_MAX, HexPrefix::Optional, 0x10},
        {"0x", UINT32_MAX, HexPrefix::Optional, none},
        {"0x0x1", UINT32_MAX, HexPrefix::Optional, none},
        {"0xFFFFFFFFFFFF", 0x7FFFFFFF, HexPrefix::Optional, none},
        {"0", UINT32_MAX, HexPrefix::Optional, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHex(std::string_view(c.text), c.max, c.prefix), c.value) << '"' << c.text
                                                                                << '"';
        // Wide text reads the same.
        const std::string narrow(c.text);
        // Widens byte by byte without decoding, which is right only while the table's texts stay
        // plain ASCII.
        const std::wstring wide(narrow.begin(), narrow.end());
        EXPECT_EQ(ParseHex(std::wstring_view(wide), c.max, c.prefix), c.value) << '"' << c.text
                                                                               << '"';
    }
    // Characters beyond ASCII whose low byte is a digit are not digits.
    EXPECT_EQ(ParseHex(std::wstring_view(L"\u0131"), UINT32_MAX), std::nullopt);
    // U+FF11 is the fullwidth digit one. Standing after a plain 1 it must spoil the whole text,
    // not end the number early with the value 1.
    EXPECT_EQ(ParseHex(std::wstring_view(L"1\uff11"), UINT32_MAX), std::nullopt);
}
