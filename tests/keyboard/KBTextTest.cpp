// The key record's shared text: copies share one block, assigning never reaches another copy,
// equality is by characters, and every way of saying "no text" is the same empty text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keyboard/KBTypes.h"

namespace {

// Looks at the shared text from outside, telling two questions apart: whether two texts use the
// same block, answered by comparing GetData pointers, and whether they read the same, answered by
// comparing characters. Copies are taken first, one of them is then changed, and the others are
// read again. The equality and empty-text tests run every way of building a text through the same
// checks, so a new constructor or operator should get a row in their tables.
TEST(KBText, CopiesShareAndAssignmentLeavesOtherCopiesAlone) {
    KBText original(L"{5D0C-GUID}");
    KBText copy = original;
    KBKeyRecord rec;
    rec.macGuid = original;
    KBKeyRecord recCopy = rec;
    // One block for all of them: the copies cost no text.
    EXPECT_EQ(copy.GetData(), original.GetData());
    // EXPECT_EQ on two pointers compares addresses, so this fails if copying a whole record
    // duplicates its text.
    EXPECT_EQ(recCopy.macGuid.GetData(), original.GetData());

    // Each entry replaces or clears the text by another route. Every one must let go of the shared
    // block and never write into it.
    const std::function<void(KBText&)> changes[] = {
        [](KBText& t) { t = L"other"; },
        [](KBText& t) { t = CDuiString(L"other"); },
        [](KBText& t) { t = std::wstring(L"other"); },
        [](KBText& t) { t = KBText(L"other"); },
        [](KBText& t) { t.Empty(); },
        [](KBText& t) { t = KBText(); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A new copy each round, so that each change starts from a block that is still shared.
        KBText changed = original;
        changes[i](changed);
        // EXPECT_STREQ reads the characters, which would reveal a change written into the shared
        // block even though the pointers still match.
        EXPECT_STREQ(original.GetData(), L"{5D0C-GUID}");
        EXPECT_STREQ(copy.GetData(), L"{5D0C-GUID}");
        EXPECT_STREQ(recCopy.macGuid.GetData(), L"{5D0C-GUID}");
        EXPECT_NE(changed, original);
    }
    // A copy assigned its own value, or moved from and refilled, stays valid.
    copy = copy;
    // The moved-from text is not read before the next line refills it; only assigning to it is
    // relied on here.
    KBText moved = std::move(copy);
    copy = moved;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(CDuiString(copy), CDuiString(L"{5D0C-GUID}"));
}

TEST(KBText, EqualityIsByCharacters) {
    const KBText shared(L"3_4");
    const KBText sharedCopy = shared;
    struct Case {
        const char* what;
        KBText a;
        KBText b;
        bool equal;
    };
    // The unequal rows cover a shorter, a longer and an equally long text, so comparing only
    // lengths or only a common prefix would fail.
    const Case cases[] = {
        {"one block", shared, sharedCopy, true},
        {"same text, separate blocks", KBText(L"3_4"), KBText(CDuiString(L"3_4")), true},
        {"from std::wstring", KBText(std::wstring(L"3_4")), shared, true},
        {"a prefix", KBText(L"3_"), shared, false},
        {"longer", KBText(L"3_45"), shared, false},
        {"same length", KBText(L"3_5"), shared, false},
        {"empty against text", KBText(), shared, false},
        {"never set and empty literal", KBText(), KBText(L""), true},
        {"null pointer and empty string", KBText(static_cast<const wchar_t*>(nullptr)),
         KBText(CDuiString()), true},
        {"empty std::wstring", KBText(std::wstring()), KBText(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Tested apart from ==, since the two operators could disagree if only one is changed.
        EXPECT_EQ(c.a != c.b, !c.equal);
        // The same answer against the other text types the model meets.
        EXPECT_EQ(c.a == CDuiString(c.b), c.equal);
        // The same pair with the operands swapped, which may pick a different overload.
        EXPECT_EQ(CDuiString(c.b) == c.a, c.equal);
        EXPECT_EQ(c.a == c.b.GetData(), c.equal);
        EXPECT_EQ(c.a != c.b.GetData(), !c.equal);
        KBKeyRecord ra, rb;
        // FnText is the only member that differs between two default records, so the result shows
        // that record equality includes it.
        ra.FnText = c.a;
        rb.FnText = c.b;
        EXPECT_EQ(ra == rb, c.equal);
    }
}

TEST(KBText, EveryEmptyTextIsTheSameEmptyString) {
    const KBText empties[] = {KBText(), KBText(L""), KBText(CDuiString()),
                              KBText(static_cast<const wchar_t*>(nullptr)), KBText(std::wstring())};
    for (const KBText& t : empties) {
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_EQ(t.GetLength(), 0);
        // Even a text built from a null pointer hands out a readable empty string, so callers can
        // use GetData without a null check.
        ASSERT_NE(t.GetData(), nullptr);
        EXPECT_STREQ(t.GetData(), L"");
        EXPECT_TRUE(CDuiString(t).IsEmpty());
        EXPECT_EQ(t, L"");
        // A null pointer on the right counts as empty text and must not be read through.
        EXPECT_EQ(t, static_cast<const wchar_t*>(nullptr));
    }
    KBText t(L"x");
    EXPECT_FALSE(t.IsEmpty());
    EXPECT_EQ(t.GetLength(), 1);
    // Clearing a text that had characters must lead to the same state as never setting one.
    t.Empty();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_STREQ(t.GetData(), L"");
}

}  // namespace
