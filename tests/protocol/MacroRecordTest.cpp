// The macro records the protocol carries: copies are deep, a moving assignment swaps bindings.
#include <gtest/gtest.h>

#include "macro/MacroData.h"

namespace {
// The device name becomes the key of the bindings map, so after a move the test can tell whose
// bindings ended up where. num is 1 to cover the single code stored at index 0.
MacroRecord Record(const wchar_t* name, const wchar_t* device, std::uint8_t firstCode) {
    MacroRecord r;
    r.MacroName = CDuiString(name);
    r.macData.num = 1;
    r.macData.macVal[0] = firstCode;
    r.BindKeys = 1;
    r.BindKeysInfo[CDuiString(device)].push_back({CDuiString(L"KBProfile1"), CDuiString(L"A")});
    return r;
}
}  // namespace

TEST(MacroRecord, CopyIsDeepAndMoveAssignmentExchangesBindings) {
    MacroRecord a = Record(L"a", L"TalqK104", 0x04);
    MacroRecord copy = a;
    copy.macData.macVal[0] = 0x05;
    copy.BindKeysInfo.clear();
    EXPECT_EQ(a.macData.macVal[0], 0x04);
    EXPECT_EQ(a.BindKeysInfo.size(), 1u);

    MacroRecord b = Record(L"b", L"TalqM8", 0x06);
    b.ForbidView = 1;
    // b is read again below, which relies on the assignment leaving it whole, with a's former
    // bindings and its own name, instead of in the usual unspecified moved-from state.
    a = std::move(b);
    EXPECT_EQ(a.MacroName, CDuiString(L"b"));
    EXPECT_EQ(a.macData.macVal[0], 0x06);
    EXPECT_EQ(a.ForbidView, 1);
    ASSERT_EQ(a.BindKeysInfo.count(CDuiString(L"TalqM8")), 1u);
    ASSERT_EQ(b.BindKeysInfo.count(CDuiString(L"TalqK104")), 1u) << "the maps were exchanged";
    EXPECT_EQ(b.MacroName, CDuiString(L"b")) << "texts are copied, not taken";

    MacroGroupRecord g;
    g.MacroInfo.push_back(a);
    MacroGroupRecord h;
    h = std::move(g);
    EXPECT_EQ(h.MacroInfo.size(), 1u);
}
