// Feature file, key template, key matrix and extra keys of the keyboard model.
#include <gtest/gtest.h>

#include <set>

#include "keyboard/KBConfig.h"
#include "tests/keyboard/KBTestSupport.h"

namespace {

// Exercises the keyboard model by writing small files into a temporary Config folder, running
// CKBConfig's loaders over it and checking the fields they fill. The file tables build a fresh
// folder and model per row, so nothing carries over from the row before. The loaders build on one
// another: extra keys are read before the template that takes them in, and key maps are filled
// from the template before matrix positions are refreshed into them. Tests of the writing side
// read the result back from disk, through a second model where stamps are concerned. The last test
// copies whole models to see whose current slot a macro release follows.
CDuiString Key(const wchar_t* name) {
    return CDuiString(L"btn_KBKey_") + name;
}

// Checks the mode-to-code map and the 16-bit mask derived from it. A code from 0x81 to 0x90 sets
// bit code - 0x81, so 131 = 0x83 sets bit 2 and gives mask 0x0004.
TEST(KBFeatureFile, LightingMapAndMask) {
    struct Case {
        const char* what;
        std::string ledmap;  // section body
        // Holds just the modes expected to be non-zero; a mode left out here must read 0.
        std::map<int, int> codes;
        std::uint16_t mask;
    };
    const Case cases[] = {
        {"no section", "", {}, 0},
        {"0x81 and 0x90 are bits 0 and 15",
         "LED0_MAP=129\nLED1_MAP=144\n",
         {{0, 0x81}, {1, 0x90}},
         0x8001},
        {"only the low 8 bits count", "LED2_MAP=385\n", {{2, 0x81}}, 0x0001},
        {"0x91 and above set no bit", "LED3_MAP=145\nLED4_MAP=255\n", {{3, 0x91}, {4, 0xFF}}, 0},
        {"code 1 wraps to bit 0, 0x11 to none",
         "LED5_MAP=1\nLED6_MAP=17\n",
         {{5, 1}, {6, 0x11}},
         0x0001},
        {"text and blanks", "LED7_MAP=  131x\nLED8_MAP=abc\n", {{7, 0x83}}, 0x0004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KBFolder f;
        f.Write("DeviceFeature.ini", "[LEDMAP]\n" + c.ledmap);
        CKBConfig kb;
        kb.LedEffectMap[20] = 1;  // a previous keyboard's entry goes
        kb.LoadDeviceFeature(f.Folder());
        // Has to come before the loop: indexing a map adds a missing entry, which would hide a
        // mode the loader left out. The size also shows that entry 20 is gone, since modes run
        // from 0 to 13.
        ASSERT_EQ(kb.LedEffectMap.size(), 14u);
        for (int i = 0; i < 14; ++i) {
            auto it = c.codes.find(i);
            EXPECT_EQ(kb.LedEffectMap[i], it == c.codes.end() ? 0 : it->second) << "mode " << i;
        }
        EXPECT_EQ(kb.ledEffectMask, c.mask);
    }
}

// A missing, zero, negative or non-numeric value falls back to 4, while a value above 10 is cut to
// 10 and does not fall back.
TEST(KBFeatureFile, WriteTimesIsBounded) {
    struct Case {
        const char* line;
        int expected;
    };
    // The empty first row leaves a [Config] section without the key, which is a different case
    // from a key with a bad value.
    const Case cases[] = {{"", 4},
                          {"WriteTimes=0", 4},
                          {"WriteTimes=-3", 4},
                          {"WriteTimes=x", 4},
                          {"WriteTimes=2", 2},
                          {"WriteTimes=10", 10},
                          {"WriteTimes=11", 10},
                          {"WriteTimes=100000", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        KBFolder f;
        f.Write("DeviceFeature.ini", std::string("[Config]\n") + c.line + "\n");
        CKBConfig kb;
        kb.LoadDeviceFeature(f.Folder());
        EXPECT_EQ(kb.WriteTimes, c.expected);
    }
}

// Stamps are kept in 16 bits, so values outside that range wrap around and are not rejected.
TEST(KBFeatureFile, StampsFnLayerAndMissingFile) {
    KBFolder f;
    f.Write("DeviceFeature.ini",
            "[RANDOM]\nProfile0=1\nProfile1=70000\nProfile2=-1\n[Init]\nFnEn=1\n");
    CKBConfig kb;
    kb.LoadDeviceFeature(f.Folder());
    EXPECT_EQ(kb.storedStamps[0], 1);
    EXPECT_EQ(kb.storedStamps[1], 4464);  // 70000 modulo 65536
    // -1 wraps to the highest 16-bit value.
    EXPECT_EQ(kb.storedStamps[2], 0xFFFF);
    // Profile3 is not in the file; an absent stamp reads 0, the value EnsureProfileStamps later
    // takes as not yet set.
    EXPECT_EQ(kb.storedStamps[3], 0);
    EXPECT_EQ(kb.FnEn, 1);

    // This folder has a Config directory but no feature file. The model must still end up with all
    // 14 modes present, so that code indexing them finds an entry.
    KBFolder empty;
    CKBConfig none;
    none.LoadDeviceFeature(empty.Folder());
    EXPECT_EQ(none.ledEffectMask, 0);
    EXPECT_EQ(none.LedEffectMap.size(), 14u);
    EXPECT_EQ(none.FnEn, 0);
    EXPECT_EQ(none.WriteTimes, 4);
}

// Matters on file systems that tell upper from lower case, where opening the usual spelling
// directly would miss this file.
TEST(KBFeatureFile, FoundWhateverTheCaseOfItsName) {
    KBFolder f;
    f.Write("devicefeature.INI", "[Config]\nWriteTimes=2\n");
    CKBConfig kb;
    kb.LoadDeviceFeature(f.Folder());
    EXPECT_EQ(kb.WriteTimes, 2);
}

TEST(KBKeyTemplate, FixedKeys) {
    CKBConfig kb;
    kb.InitKeyTemplate();
    // No extra keys were loaded, so this counts the fixed keys alone. The totals in the other
    // tests build on it: adding a fixed key changes 238 and 240 as well.
    EXPECT_EQ(kb.KBKeyTemplate.size(), 236u);
    const std::pair<const wchar_t*, int> cases[] = {
        {L"A", 0x04},
        {L"Z", 0x1D},
        {L"1", 0x1E},
        {L"0", 0x27},
        {L"Enter", 0x28},
        {L"K42", 0x32},
        {L"K45", 0x64},
        {L"Select", 0x77},
        {L"Stop", 0x78},
        {L"ExSel", 0xA4},
        {L"LCtrl", 0xE0},
        {L"RWin", 0xE7},
        {L"Fn", 0xF1},
        {L"Ex_Power", 0x12C},
        {L"Ex_Vol+", 0xE9},
        {L"WinMacLoop", 0x1EB},
        {L"WWW_Favorite", 0x22A},
        {L"Profile2", 0x13A},
        {L"CloseWindow", 0x26F},
        {L"Search", 0x261},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(DuiToUtf8(name));
        auto it = kb.KBKeyTemplate.find(Key(name));
        // Stops the test on a missing name, because the lines below would otherwise dereference
        // the end iterator.
        ASSERT_NE(it, kb.KBKeyTemplate.end());
        EXPECT_EQ(it->second.ownCode, code);
        // A fixed key starts out sending its own code, with nothing on the Fn layer.
        EXPECT_EQ(it->second.KBKey, code);
        EXPECT_EQ(it->second.FnKey, 0);
        // The template carries no positions; they stay empty until RefreshMatrixPositions fills
        // them in the maps made from it.
        EXPECT_TRUE(it->second.matrixPos.IsEmpty());
    }
}

// Covers a repeated name, a name that clashes with a fixed key, and a member the reader does not
// know.
TEST(KBKeyTemplate, ExtraKeys) {
    KBFolder f;
    f.Write("ExtKeys.json", R"({"ExtKeys": [
        {"name": "btn_KBKey_X1", "number": 300, "map": 4},
        {"name": "btn_KBKey_A", "number": 301, "map": 5},
        {"name": "btn_KBKey_X1", "number": 302, "map": 6},
        {"name": "btn_KB_Scr_Up0", "number": 672, "map": 233, "note": "ignored"}]})");
    CKBConfig kb;
    // Must run before InitKeyTemplate, which adds the extra keys it finds in the model to the
    // fixed ones.
    kb.LoadExtKeys(f.Folder());
    kb.InitKeyTemplate();
    // 236 fixed keys plus btn_KBKey_X1 and btn_KB_Scr_Up0. The second X1 and the clashing A add no
    // record.
    EXPECT_EQ(kb.KBKeyTemplate.size(), 238u);
    EXPECT_EQ(kb.extKeys.at(L"btn_KBKey_X1").number, 300);  // the first one counts
    const KBKeyRecord& x1 = kb.KBKeyTemplate.at(L"btn_KBKey_X1");
    EXPECT_EQ(x1.ownCode, 300);
    // Unlike a fixed key, an extra key does not start with its own number as its function: it gets
    // 11111 where ownCode is 300.
    EXPECT_EQ(x1.KBKey, 11111);
    EXPECT_EQ(kb.KBKeyTemplate.at(L"btn_KBKey_A").ownCode, 0x04);  // fixed key unchanged
    EXPECT_EQ(kb.KBKeyTemplate.at(L"btn_KB_Scr_Up0").ownCode, 672);
}

// The dividing line is whether the text parses as JSON. If it does not, the earlier keys stay;
// once it does, they are dropped even when no entry can be read, and entries before a bad one are
// kept.
TEST(KBExtKeys, BadFilesKeepOrStopTheReading) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file
        std::vector<const wchar_t*> names;
    };
    const Case cases[] = {
        {"missing file keeps the previous keys", nullptr, {L"old"}},
        {"not JSON keeps the previous keys", "{oops", {L"old"}},
        {"ExtKeys a number reads none", R"({"ExtKeys": 5})", {}},
        {"no ExtKeys reads none", R"({})", {}},
        {"a bad entry stops after the ones before",
         R"({"ExtKeys": [{"name": "k1", "number": 300, "map": 4}, {"name": "k2"},
                         {"name": "k3", "number": 302, "map": 4}]})",
         {L"k1"}},
        {"a number as text is a type error",
         R"({"ExtKeys": [{"name": "k1", "number": "300", "map": 4}]})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KBFolder f;
        if (c.text) f.Write("ExtKeys.json", c.text);
        CKBConfig kb;
        // Stands for a key left from an earlier load, so that keeping and clearing give different
        // results.
        kb.extKeys[L"old"] = {400, 4};
        kb.LoadExtKeys(f.Folder());
        std::vector<CDuiString> names;
        for (const auto& [n, e] : kb.extKeys) names.push_back(n);
        EXPECT_EQ(names, std::vector<CDuiString>(c.names.begin(), c.names.end()));
    }
}

// Each ini key is row_column and its value is the code at that place. Looking up a code walks the
// positions in text order, not in numeric order.
TEST(KBMatrix, PositionsAndLookups) {
    KBFolder f;
    f.Write("KBconfig.ini", "[KBconfig]\n1_3=4\n12_0=4\n0_0=41\n19_7=5\n20_0=6\n3_8=7\n");
    CKBConfig kb;
    kb.LoadMatrixIni(f.Folder());
    // 20 rows times 8 columns: every place has an entry, whether or not the file names it, and
    // places outside the grid add none.
    EXPECT_EQ(kb.KBMatrixMap.size(), 160u);
    EXPECT_EQ(kb.KBMatrixMap.begin()->first, CDuiString(L"0_0"));
    // Code 4 sits at both 1_3 and 12_0. The texts first differ at the second character, where '2'
    // sorts before '_', so row 12 wins over row 1.
    EXPECT_EQ(kb.GetMatrixPosByCode(4), CDuiString(L"12_0"));  // sorts before 1_3
    EXPECT_EQ(kb.GetMatrixPosByCode(41), CDuiString(L"0_0"));
    EXPECT_EQ(kb.GetMatrixPosByCode(5), CDuiString(L"19_7"));
    EXPECT_EQ(kb.GetMatrixPosByCode(6), CDuiString(L"Null1"));  // beyond the 20 rows
    EXPECT_EQ(kb.GetMatrixPosByCode(7), CDuiString(L"Null1"));  // beyond the 8 columns

    // With no matrix loaded there is nothing to match, so even code 0 gives Null1.
    CKBConfig empty;
    EXPECT_EQ(empty.GetMatrixPosByCode(0), CDuiString(L"Null1"));
}

TEST(KBMatrix, RefreshSetsPositionsInAllFourMaps) {
    KBFolder f;
    f.Write("KBconfig.ini", "[KBconfig]\n2_1=4\n");
    CKBConfig kb;
    kb.LoadMatrixIni(f.Folder());
    kb.InitKeyTemplate();
    // The refresh sets positions on records already in the maps, so the maps are filled from the
    // template first.
    for (auto& m : kb.resetKeyMaps) m = kb.KBKeyTemplate;
    // Argument 1 picks the reset maps; LoadKeyboard also calls it with 0 for the slot maps.
    kb.RefreshMatrixPositions(1);
    for (const auto& m : kb.resetKeyMaps) {
        EXPECT_EQ(m.at(Key(L"A")).matrixPos, CDuiString(L"2_1"));
        // A key without a place gets the text Null1 and not an empty one, so code looking for
        // unplaced keys has to compare with Null1 after a refresh.
        EXPECT_EQ(m.at(Key(L"B")).matrixPos, CDuiString(L"Null1"));
    }
    EXPECT_TRUE(kb.slotKeyMaps[0].empty());  // the other group is untouched
}

// Runs the whole load sequence on the example keyboard's real files. Editing those files can
// change the counts and codes expected here.
TEST(KBExampleKeyboard, LoadsWholly) {
    CKBConfig kb;
    LoadKeyboard(kb, ExampleKeyboardFolder());
    EXPECT_EQ(kb.FnEn, 0);  // the page opens on the standard layer
    // Bits 0 to 13 are set, 14 in all.
    EXPECT_EQ(kb.ledEffectMask, 0x3FFF);
    EXPECT_EQ(kb.extKeys.size(), 4u);
    // 236 fixed keys plus the 4 extra ones, so none of the extra names clashes with a fixed key.
    EXPECT_EQ(kb.KBKeyTemplate.size(), 240u);
    int placed = 0;
    for (const auto& [name, rec] : kb.slotKeyMaps[0])
        if (rec.matrixPos != L"Null1") ++placed;
    EXPECT_EQ(placed, 106);  // 104 keys, Fn and the knob's press
    const KBKeyRecord& knobUp = kb.slotKeyMaps[0].at(L"btn_KB_Scr_Up0");
    EXPECT_EQ(knobUp.KBKey, 0xE9);
    EXPECT_EQ(knobUp.FnKey, 0x13F);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"F1")).FnKey, 0x194);
    EXPECT_EQ(kb.resetKeyMaps[0].at(Key(L"F1")).FnKey, 0x194);
    EXPECT_EQ(kb.SelectedMode(0), 2);
    EXPECT_EQ(kb.ver, 1);
    EXPECT_EQ(kb.curporfile, 0);
}

}  // namespace

namespace {

// New stamps are made only when all four are 0. One non-zero stamp is enough to keep the set,
// which the second call shows by leaving the values as they were.
TEST(KBFeatureWrites, StampsAreWrittenAndRead) {
    KBFolder f;
    f.Write("DeviceFeature.ini", "[Init]\nFnEn=1\n");
    CKBConfig kb;
    EXPECT_TRUE(kb.EnsureProfileStamps(f.Folder()));  // all four were 0
    for (std::uint16_t s : kb.storedStamps) EXPECT_NE(s, 0);
    const auto first = kb.storedStamps;
    EXPECT_TRUE(kb.EnsureProfileStamps(f.Folder()));  // not all 0: kept
    EXPECT_EQ(kb.storedStamps, first);
    // 65535 is the highest stamp that fits; the next call is refused because slots run from 0 to
    // 3.
    EXPECT_TRUE(kb.StoreProfileStamp(f.Folder(), 2, 65535));
    EXPECT_FALSE(kb.StoreProfileStamp(f.Folder(), 4, 1));
    // A second model reads the file, so the values checked must have reached the disk and not just
    // kb's memory.
    CKBConfig back;
    back.LoadDeviceFeature(f.Folder());
    EXPECT_EQ(back.storedStamps[0], first[0]);
    EXPECT_EQ(back.storedStamps[2], 65535);
    EXPECT_EQ(back.FnEn, 1);  // the other sections stay
}

// The range starts at 1 because 0 means that no stamp is set.
TEST(KBFeatureWrites, NewStampsCoverTheRange) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int s = NewProfileStamp();
        ASSERT_GE(s, 1);
        ASSERT_LE(s, 65535);
        seen.insert(s);
    }
    // Even with uniform draws, 2000 picks from 65535 values repeat about 30 times, leaving some
    // 1970 distinct ones. The limit of 1900 leaves room for chance.
    EXPECT_GT(seen.size(), 1900u);  // not one fixed value from a reseeded generator
}

// The factory file is copied over the current configuration, whichever way that file's name is
// spelled.
TEST(KBFeatureWrites, FactoryCopyReplacesTheConfiguration) {
    KBFolder f;
    f.Write("resetkbconfig.json", "factory");
    f.Write("KBconfig.json", "current");
    CKBConfig kb;
    EXPECT_TRUE(kb.RestoreFactoryConfig(f.Folder()));
    EXPECT_EQ(f.Read("KBconfig.json"), "factory");  // one file whatever its spelling
    // Needs a file system that tells case apart; there it shows that the copy went into the
    // existing KBconfig.json and made no second file beside it.
    EXPECT_FALSE(f.Exists("KBConfig.json"));
    // After a restore all stamps are 255, which is not 0, so EnsureProfileStamps would keep them.
    for (std::uint16_t s : kb.storedStamps) EXPECT_EQ(s, 255);

    // Without a factory file the restore reports failure and must leave the current configuration
    // as it is.
    KBFolder none;
    none.Write("KBConfig.json", "current");
    EXPECT_FALSE(kb.RestoreFactoryConfig(none.Folder()));
    EXPECT_EQ(none.Read("KBConfig.json"), "current");
}

TEST(KBFeatureSections, LedModeListsAndProfiles) {
    KBFolder f;
    f.Write("DeviceFeature.ini",
            "[LEDEN]\n0=btn_Mode0,Static.gif,1,1,,0\n2=x\n"
            "[AddProfile]\nProfileNum=3\nProfile0=Default\nProfile2=Third\n"
            "ApplyProfile0=Profile2\nApplyProfile1=Profile9\nCurProfile=7\n");
    // Values are split at commas and empty fields are kept, so later fields hold their index: the
    // fifth field of mode 0 is empty and "0" is still the sixth.
    auto lists = ReadLedModeLists(f.Folder());
    ASSERT_EQ(lists.size(), 14u);
    EXPECT_EQ(lists[0],
              (std::vector<CDuiString>{L"btn_Mode0", L"Static.gif", L"1", L"1", L"", L"0"}));
    // A mode without a line gives one empty text, not an empty list.
    EXPECT_EQ(lists[1], std::vector<CDuiString>{L""});
    EXPECT_EQ(lists[2], std::vector<CDuiString>{L"x"});

    KBProfileSection p = ReadProfileSection(f.Folder());
    EXPECT_EQ(p.profileNum, 3);
    // Profile1 is missing but keeps its place as an empty name; closing the gap would make
    // Profile2 point at the wrong entry.
    EXPECT_EQ(p.names, (std::vector<CDuiString>{L"Default", L"", L"Third"}));
    EXPECT_EQ(p.AppliedProfile(0), 2);
    EXPECT_EQ(p.AppliedProfile(1), 0);  // names no profile: the first one
    EXPECT_EQ(p.curProfile, 0);         // not a page slot

    KBFolder example;
    example.Write("DeviceFeature.ini", "[AddProfile]\nProfileNum=99999999\n");
    // An oversized count is cut to the limit, so a bad file cannot ask for millions of names.
    EXPECT_EQ(ReadProfileSection(example.Folder()).profileNum, kKBMaxProfiles);
    EXPECT_EQ(ReadProfileSection(example.Folder()).AppliedProfile(0), 0);
}

TEST(KBSingleColour, ModesAndColours) {
    CKBConfig kb;
    // Code 0x82 marks no single-colour mode, so the update finds none and singleModeA stays 0.
    // That 0 means "none", not mode 0.
    for (int m = 0; m < 14; ++m) kb.LedEffectMap[m] = static_cast<std::uint8_t>(0x82);
    kb.UpdateSingleColourModes();
    EXPECT_EQ(kb.singleModeA, 0);
    EXPECT_FALSE(kb.IsSingleColourMode(0));  // mode 0 is no single-colour mode by default
    // 0x81 marks a candidate for singleModeA and 0x84 one for singleModeB. Modes 2 and 5 both
    // qualify for the first, and the higher one is kept.
    kb.LedEffectMap[2] = 0x81;
    kb.LedEffectMap[5] = 0x81;
    kb.LedEffectMap[7] = 0x84;
    kb.UpdateSingleColourModes();
    EXPECT_EQ(kb.singleModeA, 5);  // the last one
    EXPECT_EQ(kb.singleModeB, 7);
    // Points into the model itself, so the colours enabled through it are what
    // UpdateSingleColour(1, 7) reads.
    KBLedMode* led = kb.LightingOf(1);
    led[7].colours[1].enabled = 1;
    led[7].colours[4].enabled = 1;
    kb.UpdateSingleColour(1, 7);
    // Entries 1 and 4 are both enabled, and the last enabled one is taken.
    EXPECT_EQ(kb.singleColourB, 4);
    kb.UpdateSingleColour(1, 3);  // no single-colour mode: nothing
    EXPECT_EQ(kb.singleColourB, 4);
}

}  // namespace

// The macro memory a deleted macro gives up is the current slot's; a copy of the model (the
// apply workers run on copies) follows its own current slot, never the original's.
TEST(KBMacroMemory, ADeletedMacroLeavesTheCurrentSlotOfItsOwnModel) {
    CKBConfig kb;
    // Every slot binds the same key to the same macro, so the slot is the one thing that tells the
    // bindings apart.
    for (int s = 0; s < kKBSlotCount; ++s) {
        KBKeyRecord& key = kb.slotKeyMaps[s][L"btn_KBKey_A"];
        key.KBKey = kKBCodeMacro;
        key.grpGuid = L"G";
        key.macGuid = L"M";
        key.MemMacId = 3;
    }
    // Find answers from the bindings collected here, not from the key maps directly, so it must
    // follow the changes above.
    kb.macroBindings.Rebuild(kb.slotKeyMaps);
    const struct {
        int originalSlot, copySlot;
    } cases[] = {{0, 1}, {2, 0}, {1, 1}};
    for (const auto& c : cases) {
        kb.macroBindings.Rebuild(kb.slotKeyMaps);
        kb.curporfile = c.originalSlot;
        CKBConfig copy = kb;
        // Set after copying, so the release has to read the slot when it is called. With {0, 1}, a
        // copy still tied to the original would release slot 0 where slot 1 is expected.
        copy.curporfile = c.copySlot;
        IMacroBindings& fromCopy = copy.macroBindings;
        // The call names no slot; the bindings object has to know which model it belongs to.
        fromCopy.ReleaseDeletedMacro(L"G", L"M");
        for (int s = 0; s < kKBSlotCount; ++s) {
            EXPECT_EQ(copy.macroBindings.Find(s, L"G", L"M") == nullptr, s == c.copySlot)
                << c.originalSlot << "/" << c.copySlot << " slot " << s;
            // Checked for {1, 1} too, where both models have the same current slot and only
            // separate binding data keeps the original whole.
            EXPECT_NE(kb.macroBindings.Find(s, L"G", L"M"), nullptr)
                << "the original keeps slot " << s;
        }
        // An assigned copy follows its own slot too.
        CKBConfig assigned;
        // Assignment into an existing model is a different path from copy construction and must
        // keep the link to its own model as well.
        assigned = kb;
        // No row uses slot 3 for the original, so releasing the wrong model's slot would show.
        assigned.curporfile = 3;
        static_cast<IMacroBindings&>(assigned.macroBindings).ReleaseDeletedMacro(L"G", L"M");
        EXPECT_EQ(assigned.macroBindings.Find(3, L"G", L"M"), nullptr);
        EXPECT_NE(kb.macroBindings.Find(3, L"G", L"M"), nullptr);
    }
}
