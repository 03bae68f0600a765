// The colour picker's text fields.
#include <gtest/gtest.h>

#include "ui/ColorText.h"
#include "ui/PopColorWnd.h"
#include "platform/OpenUrl.h"

// The fallback fb differs from what the accepted rows give, so getting it back means the text was
// refused. Up to eight hex digits are taken and a ninth is refused; empty text gives 0, not the
// fallback.
TEST(ColourText, HexField) {
    const DWORD fb = 0x123456;
    struct {
        const wchar_t* text;
        DWORD expected;
    } cases[] = {
        {L"ff8000", 0xFF8000},
        {L"FF8000", 0xFF8000},
        {L"", 0},
        {L"0", 0},
        {L"abc", 0xABC},
        {L"FFFFFFFF", 0xFFFFFFFF},
        {L"12345678", 0x12345678},
        {L"123456789", fb},
        {L"FFFFFFFFFFFFFFFF", fb},
        {L"ff80g0", fb},
        {L"#ff8000", fb},
        {L" ff8000", fb},
        {L"ff-800", fb},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexColourText(c.text, fb), c.expected) << CDuiString(c.text).GetLength();
}

// Reading stops at the first character that is not a digit, so "12x" gives 12 and "x" gives 0.
// Negative numbers end at 255 just like those that are too large, though "-0" stays 0.
TEST(ColourText, ChannelFields) {
    struct {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"0", 0},
        {L"128", 128},
        {L"255", 255},
        {L"256", 255},
        {L"300", 255},
        {L"-1", 255},
        {L"-0", 0},
        {L"", 0},
        {L"x", 0},
        {L"12x", 12},
        {L"99999999999999999999", 255},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseChannelText(c.text), c.expected) << c.expected;
}

TEST(ColourText, FieldsShowTheLow24Bits) {
    // The top byte FF is dropped, leaving FF, 80 and 00, that is 255, 128 and 0 in decimal.
    auto t = ColourToTexts(0xFFFF8000);
    EXPECT_EQ(t.hex, L"FF8000");
    EXPECT_EQ(t.red, L"255");
    EXPECT_EQ(t.green, L"128");
    EXPECT_EQ(t.blue, L"0");
    EXPECT_EQ(ColourToTexts(0x0A0B0C).hex, L"0A0B0C");
}

// Presets are decimal text: 4294901760 is 0xFFFF0000. Negative text gives 0 instead of wrapping to
// a large colour, and a leading blank is accepted.
TEST(ColourText, StoredPresets) {
    struct {
        const char* text;
        DWORD expected;
    } cases[] = {
        {"4294901760", 0xFFFF0000},     {"0", 0},          {"", 0},   {"abc", 0},
        {"4294967295", 0xFFFFFFFF},     {"4294967296", 0}, {"-5", 0}, {" 12", 12},
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseStoredColour(c.text), c.expected) << c.text;
}

TEST(OpenUrl, OnlyWebAddressesAreOpened) {
    struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://macro.example.com:8888/dedorezuze/Macro.html", true},
        {"https://example.com", true},
        {"HTTPS://example.com/x?y#z", true},
        {"http://user@host/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"http://", false},
        {"http:///path", false},
        {"http://:8888/", false},
        {"http://a b/", false},
        {"http://host/\n", false},
        {"-http://x", false},
        {"example.com", false},
        {"", false},
        {"http://host/$(rm -rf ~)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << c.url;
    // The opener applies the check itself and reports the refusal, so callers need not test the
    // address first.
    EXPECT_FALSE(OpenWebAddress("file:///etc/passwd"));
}
