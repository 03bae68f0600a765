// Macro bindings of the buttons against the library, and the settings file's mouse values.
#include <gtest/gtest.h>

#include "mouse/MouseFeature.h"
#include "mouse/MouseMacroBindings.h"
#include "MouseTestUtil.h"

namespace {

// Checks how macro bindings in the mouse model are matched with the macro library, and how the
// [Set] and [Reset] values are read and saved. Library() supplies one group with two macros;
// BoundMouse() binds two buttons to the first and one to a macro that does not exist. Resolving
// goes from library to model and fills in names or falls back to the default key, while updating
// goes from model to library and rebuilds one device's list of bound buttons.
std::vector<MacroGroupRecord> Library() {
    MacroGroupRecord g;
    g.GrpGuid = L"G1";
    for (const wchar_t* id : {L"M1", L"M2"}) {
        MacroRecord m;
        m.MacroGuid = id;
        m.MacroName = CDuiString(L"Macro ") + id;
        g.MacroInfo.push_back(m);
    }
    return {g};
}

CMouseConfig BoundMouse() {
    CMouseConfig c;
    c.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    c.MouseKeyNameTable[4] = {L"ItemValue4_Back", L"Back"};
    c.MouseKeyNameTable[5] = {L"ItemValue5_Forward", L"Forward"};
    for (auto& keys : c.KeyMaps) {
        // The default code is what a button falls back to when its macro is missing, and it
        // indexes the name table above: 4 leads to "Back".
        keys[L"btn_MouseKey_Click3"].DefaultCode = 4;
        keys[L"btn_MouseKey_Click4"].DefaultCode = 5;
    }
    auto bind = [&](int map, const wchar_t* button, const wchar_t* grp, const wchar_t* mac) {
        MouseKeyRecord& r = c.KeyMaps[map][button];
        // 120 is the code of a button that plays a macro; the two ids say which one.
        r.Code = 120;
        r.GrpGuid = grp;
        r.MacGuid = mac;
    };
    bind(0, L"btn_MouseKey_Click3", L"G1", L"M1");
    bind(2, L"btn_MouseKey_Click4", L"G1", L"M1");
    bind(1, L"btn_MouseKey_Click3", L"G1", L"GONE");
    return c;
}

}  // namespace

TEST(MouseBindings, NamesAndMissingMacros) {
    const auto lib = Library();
    EXPECT_EQ(FindMouseMacroName(lib, L"G1", L"M2"), L"M:Macro M2");
    EXPECT_EQ(FindMouseMacroName(lib, L"G2", L"M2"), L"Macro_Null");
    EXPECT_EQ(FindMouseMacroName(lib, L"", L""), L"Macro_Null");

    CMouseConfig c = BoundMouse();
    // A button without a macro code: resolving must leave its text alone.
    c.KeyMaps[3][L"btn_MouseKey_Click0"].Code = 5;
    c.KeyMaps[3][L"btn_MouseKey_Click0"].Text = L"kept";
    ResolveMouseMacroBindings(c, lib);
    EXPECT_EQ(c.KeyMaps[0][L"btn_MouseKey_Click3"].Text, L"M:Macro M1");
    EXPECT_EQ(c.KeyMaps[0][L"btn_MouseKey_Click3"].Code, 120);
    const MouseKeyRecord& gone = c.KeyMaps[1][L"btn_MouseKey_Click3"];
    // Code 120 gives way to DefaultCode 4, the text becomes that key's name, and both ids are
    // emptied so that no dead reference is left.
    EXPECT_EQ(gone.Code, 4);
    EXPECT_EQ(gone.Text, L"Back");
    EXPECT_TRUE(gone.GrpGuid.IsEmpty());
    EXPECT_TRUE(gone.MacGuid.IsEmpty());
    EXPECT_EQ(c.KeyMaps[3][L"btn_MouseKey_Click0"].Text, L"kept");
}

TEST(MouseBindings, BoundButtonListsPerDevice) {
    auto lib = Library();
    MacroKeyBinding other{L"KBProfile1", L"A"};
    lib[0].MacroInfo[0].BindKeysInfo[L"Talq K104"] = {other};
    // An outdated entry for the same device. No button is bound to M2, so the update has to remove
    // the device's key altogether, not leave an empty list.
    lib[0].MacroInfo[1].BindKeysInfo[L"Talq M8"] = {MacroKeyBinding{L"MouseProfile1", L"Old"}};

    UpdateMouseMacroBindKeys(BoundMouse(), lib, L"Talq M8");
    const MacroRecord& m1 = lib[0].MacroInfo[0];
    ASSERT_EQ(m1.BindKeysInfo.count(L"Talq M8"), 1u);
    const auto& list = m1.BindKeysInfo.at(L"Talq M8");
    ASSERT_EQ(list.size(), 2u);
    // Map 0 becomes "MouseProfile1" and map 2 "MouseProfile3", in profile order. The button is
    // named after its default code, since its current code is just the macro's 120.
    EXPECT_EQ(list[0].Config, L"MouseProfile1");
    EXPECT_EQ(list[0].KeyName, L"Back");
    EXPECT_EQ(list[1].Config, L"MouseProfile3");
    EXPECT_EQ(list[1].KeyName, L"Forward");
    EXPECT_EQ(m1.BindKeysInfo.at(L"Talq K104").size(), 1u);             // other devices keep theirs
    EXPECT_EQ(lib[0].MacroInfo[1].BindKeysInfo.count(L"Talq M8"), 0u);  // no longer bound
}

TEST(MouseBindings, SettingsFileValues) {
    MouseFolder folder;
    folder.Write("Set.ini",
                 "[Set]\nSavePowerSelect=1\nSleepTime=10\nLODHeight=2\nRippleCtrlEn=1\n"
                 "[Reset]\nLODHeight=1\nSleepTime=5\nPDTime=30\nStraightLineCorrectEn=1\n");
    CMouseConfig c;
    // Start values that occur nowhere in the file: they tell a key that was read as missing (0)
    // from one that was never looked up (99).
    c.StraightLineCorrectEn = 7;
    c.PDTime = 99;
    LoadMouseSettings(c, folder.DuiPath("Set.ini"));
    EXPECT_EQ(c.SavePowerSelect, 1);
    EXPECT_EQ(c.SleepTime, 10);
    EXPECT_EQ(c.LODHeight, 2);
    EXPECT_EQ(c.RippleCtrlEn, 1);
    EXPECT_EQ(c.StraightLineCorrectEn, 0);  // missing reads 0
    EXPECT_EQ(c.PDTime, 99);                // not read from Set

    LoadMouseResetSettings(c, folder.DuiPath("Set.ini"));
    EXPECT_EQ(c.LODHeight, 1);
    EXPECT_EQ(c.SleepTime, 5);
    EXPECT_EQ(c.PDTime, 30);
    EXPECT_EQ(c.StraightLineCorrectEn, 1);
    // [Reset] has no such key, so the 1 loaded from [Set] is overwritten with 0.
    EXPECT_EQ(c.RippleCtrlEn, 0);

    ASSERT_TRUE(SaveMouseSettings(c, folder.DuiPath("Set.ini")));
    CMouseConfig back;
    LoadMouseSettings(back, folder.DuiPath("Set.ini"));
    EXPECT_EQ(back.LODHeight, 1);
    EXPECT_EQ(back.SleepTime, 5);
    EXPECT_EQ(back.StraightLineCorrectEn, 1);
    EXPECT_EQ(back.SavePowerSelect, 1);  // not written, still the file's
    // The first "PDTime=30" is also the last "PDTime", so saving added no second entry to [Set];
    // it would stand before the one in [Reset].
    EXPECT_EQ(folder.Read("Set.ini").find("PDTime=30"), folder.Read("Set.ini").rfind("PDTime"));
}
