/*
 * Checks splitting, trimming, the conversions between UTF-8, UTF-16 and wide text, CDuiString and
 * the text form of GUIDs. The splitting and trimming tests loop over tables of inputs with their
 * expected results, while the others state single expectations in a row. No state passes from one
 * test to another.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/DuiString.h"
#include "platform/Guid.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"

namespace {

TEST(SplitString, KeepsEmptyPieces) {
    struct Case {
        const wchar_t* text;
        const wchar_t* sep;
        std::vector<std::wstring> pieces;
    };
    // Each separator found adds one piece, so ",a," gives three. A longer separator must match
    // whole, and an empty one leaves the text in one piece.
    const Case cases[] = {
        {L"a,,b", L",", {L"a", L"", L"b"}},
        {L",a,", L",", {L"", L"a", L""}},
        {L"", L",", {L""}},
        {L"abc", L",", {L"abc"}},
        {L"a::b::c", L"::", {L"a", L"b", L"c"}},
        {L"a:b", L"::", {L"a:b"}},
        {L"abc", L"", {L"abc"}},
    };
    for (const auto& c : cases) {
        auto got = SplitString(c.text, c.sep);
        std::vector<std::wstring> plain;
        for (auto& p : got) plain.push_back(p.str());
        EXPECT_EQ(plain, c.pieces) << "text '" << WideToUtf8(c.text) << "'";
    }
}

TEST(TrimSpaces, OnlyBlanksCount) {
    struct Case {
        const wchar_t* text;
        const wchar_t* left;
        const wchar_t* right;
        const wchar_t* both;
    };
    // A tab is no blank here and stops the trimming: " \ta\t " loses its outer spaces and keeps
    // both tabs.
    const Case cases[] = {
        {L"   ", L"", L"", L""},
        {L"", L"", L"", L""},
        {L"  a b  ", L"a b  ", L"  a b", L"a b"},
        {L"\t a \t", L"\t a \t", L"\t a \t", L"\t a \t"},
        {L" \ta\t ", L"\ta\t ", L" \ta\t", L"\ta\t"},
        {L" \u00e9\U0001F600 ", L"\u00e9\U0001F600 ", L" \u00e9\U0001F600", L"\u00e9\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimLeftSpaces(c.text), c.left);
        EXPECT_EQ(TrimRightSpaces(c.text), c.right);
        EXPECT_EQ(TrimSpaces(c.text), c.both);
    }
}

TEST(CodePage, AnsiIsUtf8AndInvalidBytesAreReplaced) {
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(Utf8ToAnsi(nullptr), "");
    EXPECT_EQ(Utf8ToAnsi("K\xC3\xA9y \xF0\x9F\x98\x80"), "K\xC3\xA9y \xF0\x9F\x98\x80");
    EXPECT_EQ(AnsiToUtf8("abc"), "abc");
    // A lone continuation byte, a truncated sequence, an overlong form and an encoded surrogate.
    EXPECT_EQ(Utf8ToAnsi("a\x80" "b"), "a\xEF\xBF\xBD" "b");
    // Both bytes of the unfinished three-byte sequence get their own U+FFFD (EF BF BD), not one
    // for the pair.
    EXPECT_EQ(Utf8ToAnsi("a\xE2\x82"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16Units, SurrogatePairsBothWays) {
    std::wstring name = L"Gr\u00fc\u00dfe \U0001F3AE\U00010348";
    auto units = WideToUtf16Units(name);
    // U+1F3AE less 0x10000 is 0xF3AE: its upper bits 0x3C give 0xD83C and its lower ten bits 0x3AE
    // give 0xDFAE.
    EXPECT_EQ(units, (std::vector<std::uint16_t>{'G', 'r', 0xFC, 0xDF, 'e', ' ', 0xD83C, 0xDFAE, 0xD800, 0xDF48}));
    EXPECT_EQ(Utf16UnitsToWide(units), name);
    // Unpaired halves do not pass through as invalid characters.
    EXPECT_EQ(Utf16UnitsToWide({0xD83C, 'a', 0xDFAE}), L"\uFFFDa\uFFFD");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xF0\x9F\x8E\xAE")), "\xF0\x9F\x8E\xAE");
}

TEST(DuiString, FormatTakesWideStringsForPercentS) {
    CDuiString s;
    // The standard wide printf reads a narrow string for %s; here %s takes a wide one and %hs the
    // narrow one.
    s.Format(L"%s-%d-%c-%hs-%02X", L"btn_KBKey_A", 7, L'x', "narrow", 0xA);
    EXPECT_EQ(s, L"btn_KBKey_A-7-x-narrow-0A");
    s.Format(L"%%s %ls", L"wide");
    EXPECT_EQ(s, L"%s wide");
    CDuiString big;
    big.Format(L"%s", std::wstring(5000, L'z').c_str());
    EXPECT_EQ(big.GetLength(), 5000);
}

TEST(DuiString, FindMidReplaceCompare) {
    CDuiString s(L"ItemValue0x04_A");
    // "ItemValue" fills places 0 to 8, so the first zero is at 9, the last at 11 and "_A" at 13.
    EXPECT_EQ(s.Find(L'0'), 9);
    EXPECT_EQ(s.Find(L"_A"), 13);
    EXPECT_EQ(s.Find(L"zz"), -1);
    EXPECT_EQ(s.Find(L'x', 99), -1);
    EXPECT_EQ(s.Mid(9, 4), L"0x04");
    EXPECT_EQ(s.Mid(99), L"");
    EXPECT_EQ(s.Left(4), L"Item");
    EXPECT_EQ(s.Right(2), L"_A");
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.ReverseFind(L'0'), 11);
    EXPECT_EQ(s.CompareNoCase(L"itemvalue0X04_a"), 0);
    EXPECT_NE(s.Compare(L"itemvalue0X04_a"), 0);
    CDuiString r(L"a\\b\\c");
    EXPECT_EQ(r.Replace(L"\\", L"/"), 2);
    EXPECT_EQ(r, L"a/b/c");
    // A place past the end reads as the zero character.
    EXPECT_EQ(r.GetAt(99), L'\0');
}

TEST(Guid, TextFormAndVersion) {
    std::array<std::uint8_t, 16> g{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(GuidToString(g), "01234567-89AB-CDEF-0102-030405060708");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string s = NewGuidString();
        ASSERT_EQ(s.size(), 36u);
        // Place 14 follows 8 digits, a hyphen, 4 digits and a hyphen: it is the version digit.
        // Place 19 holds the variant, whose top bits 10 allow 8 to B.
        EXPECT_EQ(s[14], '4');
        EXPECT_TRUE(s[19] == '8' || s[19] == '9' || s[19] == 'A' || s[19] == 'B');
        seen.insert(s);
    }
    // The set drops duplicates, so a repeated GUID would make it smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}
}  // namespace
