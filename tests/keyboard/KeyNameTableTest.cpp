// The key-name table with a fixed US layout.
#include <gtest/gtest.h>

#include "keyboard/KeyNameTable.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCodec.h"

namespace {

// Looks up codes in the key-name table and turns item names back into codes. The fixture makes the
// US layout current and then builds the table, so the expected names do not depend on the machine
// running the tests. Tests of the static name parser need neither and go without the fixture.
class KeyNames : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        table.BuildKeyNameTable();
    }
    // The current layout is shared state outside the fixture, so it is reset to keep it from
    // reaching later tests.
    void TearDown() override { SetCurrentKeyboardLayout(nullptr); }
    KeyNameTable table;
};

// An item name joins ItemValue0x, the code in hex, an underscore and a name. The display name can
// differ from that last part, as 0x221 shows with Search and WWWSearch.
TEST_F(KeyNames, Entries) {
    struct Case {
        int code;
        const wchar_t* id;
        const wchar_t* item;
        const wchar_t* display;
    };
    const Case cases[] = {
        {0x04, L"Null", L"ItemValue0x04_A", L"A"},
        {0xFF, L"KEY_NULL", L"ItemValue0xFF_NoFunction", L"No Function"},
        {0xF1, L"KEY_FN", L"ItemValue0xF1_Fn", L"Fn"},
        {0x194, L"KBMyComputer", L"ItemValue0x194_MyComputer", L"My Computer"},
        {0x221, L"KBWebSearch", L"ItemValue0x221_Search", L"WWWSearch"},
        {0x1EB, L"KBWinMacLoop", L"ItemValue0x1EB_WinMacLoop", L"WinMacLoop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const KeyNameEntry* e = table.Find(c.code);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, CDuiString(c.id));
        EXPECT_EQ(e->itemName, CDuiString(c.item));
        EXPECT_EQ(e->displayName, CDuiString(c.display));
        // Going back from the item name must give the same code, since that name carries the code
        // as text.
        EXPECT_EQ(KeyNameTable::CodeFromItemName(e->itemName), c.code);
    }
}

TEST_F(KeyNames, DisplayNames) {
    const ExtKeyMap none;
    // Each entry holds the key's number and the code it maps to. 300 appears twice: btn_A sorts
    // first, so 4 is used and the name is A. 400 leads to 401, whose own mapping to 4 is not
    // followed.
    ExtKeyMap ext = {{L"btn_A", {300, 4}},
                     {L"btn_B", {300, 5}},
                     {L"btn_C", {250, 5}},
                     {L"btn_D", {400, 401}},
                     {L"btn_E", {401, 4}}};
    struct Case {
        int code;
        const ExtKeyMap* ext;
        const wchar_t* name;
    };
    // 0x12C is 300 in decimal: without extra keys it is SysPower, with them it is A, so a mapping
    // goes before the table's own name.
    const Case cases[] = {
        {0xFF, &none, L"No Function"},
        {0xF1, &none, L"Fn"},
        {700, &none, L"Unknown Key"},
        {0, &none, L"Unknown Key"},
        {11111, &none, L"Unknown Key"},
        {0x78, &none, L"Unknown Key"},  // a usage without a scan code
        {300, &ext, L"A"},              // remapped; the name sorting first decides
        {250, &ext, L"Unknown Key"},    // below 256: never remapped
        {400, &ext, L"Unknown Key"},    // remapped once only, to 401
        {0x12C, &none, L"SysPower"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(table.GetKeyDisplayName(c.code, *c.ext), CDuiString(c.name));
    }
}

TEST_F(KeyNames, OnlyTheLockTogglesAreNamed) {
    // Of these twelve codes, every third one from 0x1E2 on has an entry; the others must stay out
    // of the table.
    for (int code = 0x1E0; code <= 0x1EB; ++code) {
        bool toggle = code == 0x1E2 || code == 0x1E5 || code == 0x1E8 || code == 0x1EB;
        EXPECT_EQ(table.Find(code) != nullptr, toggle) << std::hex << code;
    }
}

// Any name that breaks the pattern gives -1: a wrong prefix, digits that are not hex, no digits at
// all, or no underscore after the code.
TEST(KeyNameItems, CodeFromItemName) {
    const std::pair<const wchar_t*, int> cases[] = {
        {L"ItemValue0x1A_W", 0x1A}, {L"ItemValue0x22A_Bookmarks", 0x22A},
        {L"ItemValue0xzz_A", -1},   {L"ItemValue0x_A", -1},
        {L"Item0x1A_W", -1},        {L"ItemValue0x1A", -1},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(KeyNameTable::CodeFromItemName(text), code) << DuiToUtf8(text);
}

}  // namespace
