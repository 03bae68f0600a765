// The page's edits of the model: button functions and macro bindings with the library's usage
// counts, the enable boxes that never leave a profile empty, and the indicator's bitmap fix.
#include <gtest/gtest.h>

#include <vector>

#include "mouse/MouseEdit.h"

namespace {

std::vector<MacroGroupRecord> Library() {
    MacroGroupRecord g;
    g.GrpGuid = L"G";
    for (const wchar_t* id : {L"A", L"B"}) {
        MacroRecord m;
        m.MacroGuid = id;
        m.MacroName = id;
        g.MacroInfo.push_back(m);
    }
    return {g};
}

CMouseConfig Buttons() {
    CMouseConfig c;
    c.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    c.MouseKeyNameTable[4] = {L"ItemValue4_Back", L"Back"};
    return c;
}

}  // namespace

TEST(MouseEdit, MacroBindingsMoveUsageCounts) {
    auto lib = Library();
    CMouseConfig c = Buttons();
    const CDuiString b3 = L"btn_MouseKey_Click3";
    auto& a = lib[0].MacroInfo[0];
    auto& b = lib[0].MacroInfo[1];

    EXPECT_EQ(AssignMouseButtonMacro(c, 2, b3, lib, 0, 0), L"M:A");
    const MouseKeyRecord& rec = c.KeyMaps[2].at(b3);
    EXPECT_EQ(rec.Code, 120);
    EXPECT_EQ(rec.GrpGuid, L"G");
    EXPECT_EQ(rec.MacGuid, L"A");
    EXPECT_EQ(a.BindKeys, 1);

    AssignMouseButtonMacro(c, 2, b3, lib, 0, 0);  // the same macro again
    EXPECT_EQ(a.BindKeys, 1);
    AssignMouseButtonMacro(c, 2, b3, lib, 0, 1);  // another macro
    EXPECT_EQ(a.BindKeys, 0);
    EXPECT_EQ(b.BindKeys, 1);

    EXPECT_EQ(AssignMouseButtonFunction(c, 2, b3, 4, lib), L"Back");
    EXPECT_EQ(rec.Code, 4);
    EXPECT_TRUE(rec.GrpGuid.IsEmpty());
    EXPECT_TRUE(rec.MacGuid.IsEmpty());
    EXPECT_EQ(b.BindKeys, 0);
    AssignMouseButtonFunction(c, 2, b3, 5, lib);  // no macro held: counts stay
    EXPECT_EQ(b.BindKeys, 0);
    EXPECT_EQ(rec.Text, L"Unknown Key");

    // nothing happens for a macro or a button that does not exist
    EXPECT_EQ(AssignMouseButtonMacro(c, 2, b3, lib, 0, 2), L"");
    EXPECT_EQ(AssignMouseButtonMacro(c, 2, b3, lib, -1, 0), L"");
    EXPECT_EQ(AssignMouseButtonMacro(c, 2, L"btn_Other", lib, 0, 0), L"");
    EXPECT_EQ(rec.Code, 5);
    EXPECT_EQ(a.BindKeys + b.BindKeys, 0);
}

TEST(MouseEdit, StageAndColourEnables) {
    CMouseConfig c;
    MouseAdvProfile& prof = c.Profile(1);
    prof.stages[2].enabled = 1;
    prof.stages[6].enabled = 1;
    prof.cruseldpi = 6;

    StageToggle t = ToggleDpiStage(c, 1, 6, true);  // current stage switched off
    EXPECT_TRUE(t.changed);
    EXPECT_EQ(t.enabled, 0);
    EXPECT_EQ(t.newCurrent, 2);         // cyclically after 6: 7, 0, 1, 2
    t = ToggleDpiStage(c, 1, 2, true);  // the last one stays on
    EXPECT_FALSE(t.changed);
    EXPECT_EQ(prof.stages[2].enabled, 1);
    t = ToggleDpiStage(c, 1, 4, false);
    EXPECT_TRUE(t.changed);
    EXPECT_EQ(t.newCurrent, -1);
    EXPECT_EQ(prof.stages[4].enabled, 1);
    EXPECT_FALSE(ToggleDpiStage(c, 1, 8, false).changed);

    MouseLedMode& mode = c.LedMode(0, 5);
    mode.colours[3].enabled = 1;
    EXPECT_FALSE(ToggleLedColour(c, 0, 5, 3, true));
    EXPECT_EQ(mode.colours[3].enabled, 1);
    EXPECT_TRUE(ToggleLedColour(c, 0, 5, 0, false));
    EXPECT_TRUE(ToggleLedColour(c, 0, 5, 3, true));
    EXPECT_EQ(mode.colours[3].enabled, 0);
    EXPECT_FALSE(ToggleLedColour(c, 0, 5, 7, false));
}

TEST(MouseEdit, BitmapOpaqueInsideTheRectangle) {
    // 3 x 2 pixels
    std::vector<std::uint8_t> px = {10, 20, 30, 0, 0, 0, 0, 0, 1, 2, 3, 7,
                                    5,  5,  5,  0, 9, 9, 9, 0, 0, 0, 0, 0};
    MakeBitmapOpaque(px.data(), 3, 2, 0, 0, 2, 5);  // columns 0-1, rows beyond clipped
    EXPECT_EQ(px[3], 255);                          // coloured, transparent
    EXPECT_EQ(px[7], 0);                            // black stays transparent
    EXPECT_EQ(px[11], 7);                           // outside the rectangle
    EXPECT_EQ(px[15], 255);
    EXPECT_EQ(px[19], 255);
    EXPECT_EQ(px[23], 0);
}
