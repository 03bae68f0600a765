// The mouse's feature sections, the page's lookups over the gear table, and the small code
// tables of buttons, rates and lighting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mouse/MouseConfig.h"
#include "mouse/MouseFeature.h"
#include "MouseTestUtil.h"

namespace {

// The chip is set before the load because the gear table comes from the section named after
// ChipIndex. No feature file needs to exist: MissingFileGivesEmptyModel calls this on an empty
// folder.
CMouseConfig LoadFeature(const MouseFolder& folder, int chip = 0) {
    CMouseConfig config;
    config.ChipIndex = chip;
    config.LoadDeviceFeature(folder.Folder());
    return config;
}

}  // namespace

// Only a positive count is taken from the file. Zero, a negative number and a missing key all end
// as 4, so a caller that loops WriteTimes times runs at least once.
TEST(MouseFeature, WriteTimesFallsBackToFour) {
    const struct {
        const char* line;
        int expected;
    } cases[] = {{"WriteTimes=0\n", 4}, {"WriteTimes=-3\n", 4}, {"", 4}, {"WriteTimes=2\n", 2}};
    for (const auto& c : cases) {
        MouseFolder folder;
        folder.WriteFeature(std::string("[Config]\n") + c.line);
        EXPECT_EQ(LoadFeature(folder).WriteTimes, c.expected) << c.line;
    }
}

// Loading without a feature file must still leave a usable model: no gears and no versions, but
// the fallback of 4 write times.
TEST(MouseFeature, MissingFileGivesEmptyModel) {
    MouseFolder folder;
    CMouseConfig config = LoadFeature(folder);
    EXPECT_EQ(config.WriteTimes, 4);
    EXPECT_EQ(config.DPI_GEAR_NUM, 0);
    EXPECT_TRUE(config.GearTable.labels.empty());
    // The map holds its 14 modes even when nothing was read, so a lookup by mode with at() does
    // not throw. Their codes are 0, and a 0 sets no bit in the mask.
    EXPECT_EQ(config.LedEffectMap.size(), 14u);
    EXPECT_EQ(config.LedEffectMask, 0);
    EXPECT_TRUE(config.RemoteFirmWareVersion.IsEmpty());
}

// The bit number of an effect is its code minus 0x81, wrapped modulo 32, and only bits 0 to 15 fit
// the mask. So 129 gives bit 0 and 144 gives bit 15, together 0x8001. A code of 0 wraps to 31 and
// is lost, which is how an unset mode stays out of the mask.
TEST(MouseFeature, EffectMaskFromLedMap) {
    const struct {
        const char* section;
        std::uint16_t mask;
    } cases[] = {
        {"LED0_MAP=129\nLED5_MAP=144\n", 0x8001},
        // codes below 0x81 follow the keyboard's rule: the distance wraps modulo 32, so 0x80
        // lands past bit 15 (none), 0x10 on bit 15 and 0x01 on bit 0
        {"LED0_MAP=128\nLED1_MAP=16\nLED2_MAP=130\n", 0x8002},
        {"LED0_MAP=1\nLED1_MAP=0\n", 0x0001},
        // bits 16..31 are lost; 0xA1 wraps to bit 0
        {"LED0_MAP=145\nLED1_MAP=161\n", 0x0001},
        // only the low 8 bits of a code count
        {"LED3_MAP=385\n", 0x0001},
    };
    for (const auto& c : cases) {
        MouseFolder folder;
        folder.WriteFeature(std::string("[LEDMAP]\n") + c.section);
        CMouseConfig config = LoadFeature(folder);
        EXPECT_EQ(config.LedEffectMask, c.mask) << c.section;
        EXPECT_EQ(config.LedEffectMap.size(), 14u);
    }
    MouseFolder folder;
    // Codes are cut to 8 bits in the map as well as in the mask: 385 is 0x181 and is kept as 0x81.
    // Two modes may therefore share a code, and both entries stay.
    folder.WriteFeature("[LEDMAP]\nLED0_MAP=129\nLED3_MAP=385\n");
    CMouseConfig config = LoadFeature(folder);
    EXPECT_EQ(config.LedEffectMap.at(0), 0x81);
    EXPECT_EQ(config.LedEffectMap.at(3), 0x81);
    EXPECT_EQ(config.LedEffectMap.at(13), 0);
}

// A gear line is a label and two numbers split at commas. Blanks and tabs are trimmed from the
// ends of the label but kept inside it, as in "12 000". A number that is absent or is not one
// reads as 0.
TEST(MouseFeature, GearLinesOfTheChipSection) {
    const struct {
        const char* line;
        const wchar_t* label;
        int first;
        int second;
    } cases[] = {
        {" 1600\t,12,34", L"1600", 12, 34},   {"800", L"800", 0, 0}, {"3200,7", L"3200", 7, 0},
        {"  12 000 ,-5,x", L"12 000", -5, 0}, {"", L"", 0, 0},
    };
    for (const auto& c : cases) {
        MouseFolder folder;
        folder.WriteFeature(std::string("[Chip6]\nDPI_GEAR_NUM=1\n1=") + c.line + "\n");
        CMouseConfig config = LoadFeature(folder, 6);
        ASSERT_EQ(config.DPI_GEAR_NUM, 1) << c.line;
        // Gears count from 1, as the keys in the file do. Even an empty line makes an entry,
        // otherwise at(1) would throw in the last case.
        EXPECT_EQ(config.GearTable.labels.at(1), c.label) << c.line;
        EXPECT_EQ(config.GearTable.firstValues.at(1), c.first) << c.line;
        EXPECT_EQ(config.GearTable.secondValues.at(1), c.second) << c.line;
    }
}

// The same file gives a different table for each chip. Chip 3 has no section here and so gets no
// gears, not those of another chip.
TEST(MouseFeature, ChipIndexPicksItsSection) {
    MouseFolder folder;
    folder.WriteFeature(
        "[Chip0]\nDPI_GEAR_NUM=2\n1=400,8,0\n2=800,16,1\n[Chip7]\nDPI_GEAR_NUM=1\n1=1000,20,2\n");
    EXPECT_EQ(LoadFeature(folder, 0).DPI_GEAR_NUM, 2);
    CMouseConfig seven = LoadFeature(folder, 7);
    EXPECT_EQ(seven.DPI_GEAR_NUM, 1);
    EXPECT_EQ(seven.GearTable.labels.at(1), L"1000");
    EXPECT_EQ(LoadFeature(folder, 3).DPI_GEAR_NUM, 0);
}

// A wild gear count in the feature file is held to the largest table a sensor has, and a
// negative one reads as none: the load ends at once either way.
TEST(MouseFeature, GearCountIsBounded) {
    // The second count does not fit in an int and must still end at the upper limit, not wrap to a
    // small or negative number.
    const struct {
        const char* count;
        int expected;
    } cases[] = {{"2147483647", kMaxDpiGears}, {"99999999999", kMaxDpiGears}, {"-7", 0}};
    for (const auto& c : cases) {
        MouseFolder folder;
        folder.WriteFeature(std::string("[Chip0]\nDPI_GEAR_NUM=") + c.count + "\n1=400,8,0\n");
        CMouseConfig config = LoadFeature(folder, 0);
        EXPECT_EQ(config.DPI_GEAR_NUM, c.expected) << c.count;
        // This is only an upper bound, since the file names a single gear whatever count it
        // claims.
        EXPECT_LE(config.GearTable.labels.size(), static_cast<size_t>(kMaxDpiGears)) << c.count;
    }
}

// Keys K1 to K12 in the file are buttons 0 to 11 in the model, so K12_MAP=9 lands in
// DeviceKeyIndex[11]. K13_DEF is present in the file but must not reach DefaultKeyCode[12].
TEST(MouseFeature, KeyMapVersionsAndStamps) {
    MouseFolder folder;
    folder.WriteFeature(
        "[KEYMAP]\nKeyNum=5\nK1_MAP=3\nK12_MAP=9\nK1_DEF=1\nK2_DEF=3\nK12_DEF=6\nK13_DEF=77\n"
        "[Config]\nLED_MODE_SW_EN=1\nUI_DPI_GEAR_NUM=6\nRemoteFirmWareVersion=V1.02.03-extra\n"
        "RemoteCustomVersion=C-0123456789ABCDEFGH\nDongleFirmWareVersion=D1\n"
        "[RANDOM]\nProfile0=513\nProfile3=70000\n");
    CMouseConfig config = LoadFeature(folder);
    EXPECT_EQ(config.KeyNum, 5);
    EXPECT_EQ(config.DeviceKeyIndex[0], 3);
    EXPECT_EQ(config.DeviceKeyIndex[11], 9);
    EXPECT_EQ(config.DeviceKeyIndex[12], 0);
    EXPECT_EQ(config.DefaultKeyCode[1], 3);
    EXPECT_EQ(config.DefaultKeyCode[12], 0);
    EXPECT_EQ(config.LED_MODE_SW_EN, 1);
    EXPECT_EQ(config.UI_DPI_GEAR_NUM, 6);
    // The firmware version is cut to 8 characters and the custom version to 16, while a shorter
    // text such as D1 is kept whole.
    EXPECT_EQ(config.RemoteFirmWareVersion, L"V1.02.03");
    EXPECT_EQ(config.RemoteCustomVersion, L"C-0123456789ABCD");
    EXPECT_EQ(config.DongleFirmWareVersion, L"D1");
    EXPECT_EQ(config.ProfileStamps[0], 513);
    // Stamps are 16 bits wide: 70000 - 65536 leaves 4464.
    EXPECT_EQ(config.ProfileStamps[3], 70000 & 0xFFFF);

    // Button 12 has no feature key: its default stays 0 whatever KEYMAP holds.
    config.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    // The code is set before any name is known, so the first ResolveKeyNames finds nothing for it
    // and the second, after AddMouseKeyName, finds Forward.
    config.KeyMaps[2][L"btn_MouseKey_Click4"].Code = 5;
    config.ResolveKeyNames();
    EXPECT_EQ(config.KeyMaps[0][L"btn_MouseKey_Click0"].DefaultCode, 1);
    EXPECT_EQ(config.KeyMaps[3][L"btn_MouseKey_Click11"].DefaultCode, 6);
    EXPECT_EQ(config.KeyMaps[1][L"btn_MouseKey_Click12"].DefaultCode, 0);
    for (const auto& keys : config.KeyMaps) {
        for (const auto& [name, rec] : keys) EXPECT_EQ(rec.Text, L"Unknown Key") << name.str();
    }

    AddMouseKeyName(config, L"ItemValue5_Forward", L"Forward");
    config.ResolveKeyNames();
    EXPECT_EQ(config.KeyMaps[2][L"btn_MouseKey_Click4"].Text, L"Forward");
    // GetKeyItemName gives the name of the list item, not the label that goes into Text. An
    // unknown code gives the same text in both places.
    EXPECT_EQ(config.GetKeyItemName(5), L"ItemValue5_Forward");
    EXPECT_EQ(config.GetKeyItemName(6), L"Unknown Key");
}

// The section is picked by ChipIndex, and the key is the given prefix followed by the profile
// number, so "profile_reset" and "profile" are two separate lists in one section.
TEST(MouseFeature, ChipResetLists) {
    MouseFolder folder;
    folder.WriteFeature(
        "[ChipReset2]\nprofile_reset0=5,6\nprofile_reset1=1,2,3,4,5,6,7,8,9,10\n"
        "profile_reset2=x,4\n");
    CMouseConfig config;
    config.ChipIndex = 2;
    // Gear 20 appears in none of the lists, so a stage that still holds it was not touched by the
    // load.
    for (auto& prof : config.DpiProfiles) {
        for (auto& st : prof.stages) st.gear = 20;
    }
    LoadChipResetDpi(config, folder.Folder(), L"profile_reset");
    // two numbers change stages 1 and 2 only
    EXPECT_EQ(config.DpiProfiles[0].stages[0].gear, 5);
    EXPECT_EQ(config.DpiProfiles[0].stages[1].gear, 6);
    EXPECT_EQ(config.DpiProfiles[0].stages[2].gear, 20);
    // ten numbers set the eight stages
    for (int k = 0; k < 8; ++k) EXPECT_EQ(config.DpiProfiles[1].stages[k].gear, k + 1);
    // Text that is not a number becomes gear 0, which is no gear of the table. The load does not
    // correct it; ClampStageGears is what raises it to 1.
    EXPECT_EQ(config.DpiProfiles[2].stages[0].gear, 0);
    EXPECT_EQ(config.DpiProfiles[2].stages[1].gear, 4);

    // Saving writes all eight stages of a profile under the "profile" prefix, so profile 0 gains
    // the six 20s that its two-item reset list left alone.
    ASSERT_TRUE(SaveChipResetDpi(config, folder.Folder()));
    const std::string text = folder.Read("Config/DeviceFeature.ini");
    EXPECT_NE(text.find("profile1=1,2,3,4,5,6,7,8"), std::string::npos) << text;
    EXPECT_NE(text.find("profile0=5,6,20,20,20,20,20,20"), std::string::npos) << text;

    // A missing key is one empty item: stage 1 of every profile becomes gear 0.
    config.ChipIndex = 9;
    LoadChipResetDpi(config, folder.Folder(), L"profile");
    for (const auto& prof : config.DpiProfiles) EXPECT_EQ(prof.stages[0].gear, 0);
    // Only the first stage is hit by the empty item; the second keeps the 2 it had from the list.
    EXPECT_EQ(config.DpiProfiles[1].stages[1].gear, 2);
}

// The file starts with one stamp of 0 and no others, so four equal nonzero values after the reread
// show that each profile was renewed and written, not just those already listed.
TEST(MouseFeature, StampsAreStoredInModelAndFile) {
    MouseFolder folder;
    folder.WriteFeature("[RANDOM]\nProfile0=0\n");
    CMouseConfig config;
    ASSERT_TRUE(RenewAllProfileStamps(config, folder.Folder()));
    CMouseConfig reread = LoadFeature(folder);
    for (int p = 0; p < 4; ++p) {
        EXPECT_NE(config.ProfileStamps[p], 0);
        EXPECT_EQ(reread.ProfileStamps[p], config.ProfileStamps[p]);
    }
    // Profiles run from 0 to 3, so index 4 is refused.
    EXPECT_FALSE(StoreProfileStamp(config, folder.Folder(), 4, 7));
}

TEST(MouseFeature, GearLabelsAndTypedDpi) {
    CMouseConfig config;
    const wchar_t* labels[] = {L"400", L"800", L"1600", L"3200", L"MAX"};
    config.DPI_GEAR_NUM = 5;
    for (int g = 1; g <= 5; ++g) config.GearTable.labels[g] = labels[g - 1];

    // Gear 0 shows the first gear's label, the same as gear 1. Below 0 or above the gear count the
    // text is "Null".
    EXPECT_EQ(DpiGearText(config, 0), L"400");
    EXPECT_EQ(DpiGearText(config, 3), L"1600");
    EXPECT_EQ(DpiGearText(config, -1), L"Null");
    EXPECT_EQ(DpiGearText(config, 6), L"Null");

    // "MAX" reads as number 0 except by its exact label; the walk only meets numbered gears
    config.GearTable.labels.erase(5);
    config.DPI_GEAR_NUM = 4;
    const struct {
        const wchar_t* text;
        int gear;
    } cases[] = {
        {L"800", 2},     {L"100", 1},  {L"9000", 4},
        {L"1200", 3},  // halfway goes to the later gear
        {L"1199", 2},    {L"3199", 4}, {L"abc", 1},
        {L"1600dpi", 3}, {L"-50", 1},  {L"99999999999999", 4},
    };
    // The nearest numbered gear wins. 1199 is 399 away from 800 and 401 from 1600, so it stays on
    // gear 2, while 1200 is 400 from both and goes to gear 3. Leading digits are enough, text
    // without any counts as 0 and so finds the lowest gear, and a number too large for an int
    // still finds the highest.
    for (const auto& c : cases) EXPECT_EQ(GearForText(config, c.text), c.gear) << c.text;

    // DPI_GEAR_NUM is still 4 here, so the exact label is found in the table itself and not by
    // counting up to the number of gears.
    config.GearTable.labels[5] = L"MAX";
    EXPECT_EQ(GearForText(config, L"MAX"), 5);
    // With no gears there is nothing to choose, and -1 tells the caller so.
    EXPECT_EQ(GearForText(CMouseConfig(), L"800"), -1);
}

// Gears are held to 1 through DPI_GEAR_NUM in every profile, including stages past the number the
// device shows: stage 8 is corrected although UI_DPI_GEAR_NUM is 6.
TEST(MouseFeature, StageGearsKeptInTable) {
    CMouseConfig config;
    config.DPI_GEAR_NUM = 10;
    config.UI_DPI_GEAR_NUM = 6;
    config.DpiProfiles[1].stages[0].gear = 0;
    config.DpiProfiles[1].stages[1].gear = 11;
    config.DpiProfiles[2].stages[7].gear = -4;
    for (auto& st : config.DpiProfiles[0].stages) st = DpiStage{1, 5, 0};
    ClampStageGears(config);
    EXPECT_EQ(config.DpiProfiles[1].stages[0].gear, 1);
    EXPECT_EQ(config.DpiProfiles[1].stages[1].gear, 10);
    EXPECT_EQ(config.DpiProfiles[2].stages[7].gear, 1);
    DisableStagesBeyondDevice(config, 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(config.DpiProfiles[0].stages[k].enabled, k < 6 ? 1 : 0);
    EXPECT_EQ(config.DpiProfiles[1].stages[7].enabled, 0);  // other profiles untouched
    config.DpiProfiles[1].stages[7].enabled = 1;
    // Taken literally, a limit of 0 would switch off all eight stages and leave the profile
    // without one.
    config.UI_DPI_GEAR_NUM = 0;  // missing from the feature file: no limit
    DisableStagesBeyondDevice(config, 1);
    EXPECT_EQ(config.DpiProfiles[1].stages[7].enabled, 1);
}

// The tabs are not plain ranges: 100 and 103 belong to tab 1, but 101 and 102 to tab 0. Codes
// without a tab of their own, such as 7, 40, 111 or a negative one, fall back to tab 0.
TEST(MouseFeature, ButtonCodeTables) {
    const struct {
        int code;
        int tab;
    } tabs[] = {{0, 0},   {1, 0},   {5, 0},   {101, 0}, {102, 0}, {100, 1}, {103, 1},
                {110, 1}, {120, 2}, {900, 2}, {6, 4},   {11, 4},  {12, 4},  {16, 6},
                {21, 6},  {22, 5},  {26, 5},  {50, 5},  {51, 5},  {29, 3},  {39, 3},
                {7, 0},   {40, 0},  {111, 0}, {-3, 0}};
    for (const auto& c : tabs) EXPECT_EQ(MouseKeyTabForCode(c.code), c.tab) << c.code;
    EXPECT_EQ(MouseKeyTabList(4), L"list_MouseKey_DPI");
    // Tab 2 is where code 120 of a macro binding leads, and it has no function list to name.
    EXPECT_EQ(MouseKeyTabList(2), L"");

    const struct {
        const wchar_t* name;
        int code;
    } items[] = {
        {L"ItemValue10_ReportRate", 10}, {L"ItemValue3_Right", 3}, {L"ItemValue_Nothing", 0},
        {L"ItemValueX1_Bad", 0},         {L"Other12_Text", 0},     {L"ItemValue29", 29},
        {L"ItemValue99999999999_Big", 0}};
    // The digits must follow "ItemValue" directly. Anything else gives 0, and so does a number too
    // large for an int, which here is not held to a limit as a typed DPI is.
    for (const auto& c : items) EXPECT_EQ(MouseFunctionCodeFromItemName(c.name), c.code) << c.name;
}

// A profile must keep at least one button with code 1, or the user could no longer left-click.
// Each profile is judged by itself, and only the button that holds the last such code is locked.
TEST(MouseFeature, LastLeftButtonCannotBeReassigned) {
    CMouseConfig config;
    config.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    config.KeyMaps[1][L"btn_MouseKey_Click0"].Code = 1;
    EXPECT_FALSE(CanReassignButton(config, 1, L"btn_MouseKey_Click0"));
    EXPECT_TRUE(CanReassignButton(config, 1, L"btn_MouseKey_Click1"));
    EXPECT_TRUE(CanReassignButton(config, 0, L"btn_MouseKey_Click0"));
    config.KeyMaps[1][L"btn_MouseKey_Click5"].Code = 1;
    EXPECT_TRUE(CanReassignButton(config, 1, L"btn_MouseKey_Click0"));
    // A model without key maps has nothing to protect, and the check must not index into the empty
    // list.
    EXPECT_TRUE(CanReassignButton(CMouseConfig(), 0, L"btn_MouseKey_Click0"));
}

TEST(MouseFeature, LedLinesAndPanel) {
    MouseFolder folder;
    std::string full = "list_MouseLed_Mode2,wave.gif,1";
    // The line needs 31 items: the list name, the animation and a first flag, then items 3 to 30,
    // where only item 11 is 0.
    for (int i = 3; i <= 30; ++i) full += i == 11 ? ",0" : ",1";
    folder.WriteFeature("[LEDEN]\n0=a,b,1,0\n2=" + full + "\n");
    LedModeTable table = LoadLedModeTable(folder.Folder());
    ASSERT_EQ(table.size(), 14u);
    // A missing line still yields one empty item, so a mode's list is never without a first
    // element.
    EXPECT_EQ(table[1], std::vector<CDuiString>{L""});
    EXPECT_EQ(table[0].size(), 4u);
    EXPECT_EQ(LedModeAnimation(table[2]), L"./res/MouseVorn/mouseled/wave.gif");

    // 30 items leave the panel alone
    std::vector<CDuiString> short30(table[2].begin(), table[2].begin() + 30);
    EXPECT_TRUE(LedPanelVisibility(short30).empty());

    // The single 0 at item 11 hides two controls at once, which is why two hidden entries come
    // from one flag.
    auto flags = LedPanelVisibility(table[2]);
    int hidden = 0;
    for (const auto& [control, shown] : flags) {
        if (!shown) {
            ++hidden;
            EXPECT_TRUE(control == L"MouseLedColorButton" || control == L"chk_MouseLed_ColEn0")
                << control.str();
        }
    }
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(flags.size(), 32u);  // 28 items, four of them with two controls
}

// For index 0 to 3 the code is 8 shifted right by the index, so index 1 gives 4. Unknown values in
// either direction fall back to the pair of index 0 and code 8.
TEST(MouseFeature, RatesStagesAndReportedModes) {
    const struct {
        int index;
        int code;
    } rates[] = {{3, 1}, {2, 2}, {1, 4}, {0, 8}, {7, 8}, {-1, 8}};
    for (const auto& r : rates) EXPECT_EQ(ReportRateCodeFromIndex(r.index), r.code) << r.index;
    const struct {
        int code;
        int index;
    } back[] = {{1, 3}, {2, 2}, {4, 1}, {8, 0}, {0, 0}, {16, 0}};
    for (const auto& r : back) EXPECT_EQ(ReportRateIndexFromCode(r.code), r.index) << r.code;

    // The device counts stages from 1 and the model from 0. A report outside 1 to 8 gives -1, so
    // the result must be checked before it is used as an index.
    EXPECT_EQ(DpiStageFromReport(1), 0);
    EXPECT_EQ(DpiStageFromReport(8), 7);
    EXPECT_EQ(DpiStageFromReport(0), -1);
    EXPECT_EQ(DpiStageFromReport(9), -1);

    std::map<int, int> map{{0, 0x81}, {1, 0x83}, {2, 0}};
    // Bit 0x40 of a reported code is ignored, so 0xC3 matches 0x83.
    EXPECT_EQ(LedModeFromEffectCode(map, 0xC3), 1);
    EXPECT_EQ(LedModeFromEffectCode(map, 0x83), 1);
    EXPECT_EQ(LedModeFromEffectCode(map, 0x85), -1);
    // Without that bit 0x40 is 0, which equals the code of mode 2. A mode with code 0 is unset and
    // must not be matched.
    EXPECT_EQ(LedModeFromEffectCode(map, 0x40), -1);
}
