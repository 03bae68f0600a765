// Export and import of "*.KB.Config" files, with the macro library they carry.
#include <gtest/gtest.h>

#include "keyboard/KBConfig.h"
#include "macro/MacroStore.h"
#include "tests/keyboard/KBTestSupport.h"

using nlohmann::json;

namespace {

CDuiString Key(const wchar_t* name) {
    return CDuiString(L"btn_KBKey_") + name;
}

// Event i gets value 4 + i and delay 10 * i, so three events have the values 4, 5, 6 and the
// delays 0, 10, 20. The caller must keep the count within the event arrays, as nothing here checks
// it. BindKeys and ForbidView are not zero so that a test can see them being left out of an
// export.
MacroRecord Macro(const wchar_t* guid, const wchar_t* name, int events) {
    MacroRecord m;
    m.MacroGuid = guid;
    m.MacroName = name;
    m.macData.rptType = 1;
    m.macData.macRpt = 3;
    m.macData.num = static_cast<std::uint16_t>(events);
    for (int i = 0; i < events; ++i) {
        m.macData.macVal[i] = static_cast<std::uint8_t>(4 + i);
        m.macData.macSta[i] = 1;
        m.macData.macDly[i] = 10 * i;
    }
    m.BindKeys = 2;
    m.ForbidView = 1;
    return m;
}

// Sets up a library of two groups, one with a macro and one empty, and three kinds of binding:
// normal layer in slot 0, Fn layer in slot 1, and one to a group that the library does not have.
// The three lighting profiles select different modes, so that a mix-up between them shows.
class KBImport : public ::testing::Test {
protected:
    void SetUp() override {
        kb.InitKeyTemplate();
        for (auto& m : kb.slotKeyMaps) m = kb.KBKeyTemplate;
        // The model keeps only a pointer, so the store must outlive its use. It is declared before
        // the model and is therefore destroyed after it.
        kb.macroStore = &store;
        MacroGroupRecord g;
        g.GrpGuid = L"AAAAAAAA-0000-0000-0000-000000000001";
        g.GrpName = L"Games \U0001F3AE";  // a name beyond the 16-bit range
        g.MacroInfo.push_back(Macro(L"BBBBBBBB-0000-0000-0000-000000000001", L"Combo", 3));
        store.groups.push_back(g);
        MacroGroupRecord empty;
        empty.GrpGuid = L"AAAAAAAA-0000-0000-0000-000000000002";
        empty.GrpName = L"Empty";
        store.groups.push_back(empty);

        KBKeyRecord& a0 = kb.slotKeyMaps[0].at(Key(L"A"));
        a0.KBKey = 700;
        a0.grpGuid = g.GrpGuid;
        a0.macGuid = g.MacroInfo[0].MacroGuid;
        a0.MemMacId = 1;
        KBKeyRecord& b1 = kb.slotKeyMaps[1].at(Key(L"B"));
        b1.FnKey = 700;
        b1.FnGrpGuid = g.GrpGuid;
        b1.FnMacGuid = g.MacroInfo[0].MacroGuid;
        b1.FnMemMacId = 2;
        KBKeyRecord& c1 = kb.slotKeyMaps[1].at(Key(L"C"));
        c1.KBKey = 700;
        c1.grpGuid = L"CCCCCCCC-0000-0000-0000-00000000000C";  // no group of the file
        kb.LightingOf(0)[0].curselmode = 3;
        kb.LightingOf(1)[0].curselmode = 4;
        kb.LightingOf(2)[0].curselmode = 5;
        kb.LightingOf(1)[6].colours[2] = {1, 0xFF123456u};
    }

    // Every slot key map and lighting profile differs from the state set up above.
    void Scramble() {
        for (auto& m : kb.slotKeyMaps) m = kb.KBKeyTemplate;
        for (auto& mode : kb.lighting) mode.Clear();
    }

    // Declared before the store, whose initializer uses its path; members are constructed in the
    // order of declaration.
    TempDir tmp;
    CMacroStore store{tmp.path()};
    CKBConfig kb;
    KBFolder folder;
};

TEST_F(KBImport, ExportAllThenImportRestoresSlotsAndCopiesGroups) {
    ASSERT_TRUE(kb.SaveFullExport(folder.DuiPath("all.KB.Config")));
    const std::string text = folder.Read("all.KB.Config");
    json doc = json::parse(text);
    EXPECT_EQ(text, doc.dump(4));  // indentation of four, sorted members, no final line end
    ASSERT_EQ(doc["MacroGrpInfo"].size(), 2u);
    const json& g0 = doc["MacroGrpInfo"][0];
    EXPECT_EQ(g0["MacroInfo"][0]["macData"].size(), 7u);  // only the seven event members
    EXPECT_FALSE(g0.contains("ForbidView"));
    EXPECT_FALSE(g0["MacroInfo"][0].contains("BindKeys"));
    EXPECT_FALSE(doc["MacroGrpInfo"][1].contains("MacroInfo"));  // a group without macros

    // Copies taken before Scramble, as the import is later compared with them.
    const auto slots = kb.slotKeyMaps;
    const auto lighting = kb.lighting;
    Scramble();
    kb.LightingOf(2)[0].curselmode = 9;
    // The library's group changed since the export: the file's is another one now and joins
    // as a copy; the unchanged empty group is already there and stays once.
    store.groups[0].MacroInfo[0].macData.macDly[2] = 99;
    KBImportResult r = kb.ImportFile(folder.DuiPath("all.KB.Config"), 0);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.single);

    // Two groups were there and one is added: the changed one as a copy, the empty one not at all.
    ASSERT_EQ(store.groups.size(), 3u);
    // A reference into the vector of groups. The second import adds another group and may move the
    // elements, so it must not be used beyond that point.
    const MacroGroupRecord& copy = store.groups[2];
    EXPECT_EQ(copy.GrpName, CDuiString(L"Games \U0001F3AE (2)"));  // made unique
    // The copy gets a group GUID of its own, while the macros inside keep theirs. A binding
    // therefore needs only its group GUID changed, and a macro is identified by both GUIDs
    // together.
    EXPECT_NE(copy.GrpGuid, store.groups[0].GrpGuid);
    ASSERT_EQ(copy.MacroInfo.size(), 1u);
    EXPECT_EQ(copy.MacroInfo[0].MacroGuid, store.groups[0].MacroInfo[0].MacroGuid);
    EXPECT_EQ(copy.MacroInfo[0].macData.num, 3);
    // The exported delay of the third event, 10 * 2; the library's own group keeps the 99.
    EXPECT_EQ(copy.MacroInfo[0].macData.macDly[2], 20);
    EXPECT_EQ(copy.MacroInfo[0].BindKeys, 0);
    EXPECT_EQ(copy.MacroInfo[0].ForbidView, 0);
    // -1 stands for "not found": the unchanged empty group got no second copy.
    EXPECT_EQ(store.FindGroupByName(L"Empty (2)"), -1);

    // The bindings point at the copies; a binding to no group of the file keeps its GUID.
    EXPECT_EQ(kb.slotKeyMaps[0].at(Key(L"A")).grpGuid, copy.GrpGuid);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"B")).FnGrpGuid, copy.GrpGuid);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"C")).grpGuid, slots[1].at(Key(L"C")).grpGuid);
    for (int s = 0; s < 2; ++s)
        for (const auto& [name, rec] : slots[s]) {
            // Expected is the record before the export, with only the old group GUID exchanged for
            // that of the copy, in either layer. Any other difference is an error.
            KBKeyRecord expected = rec;
            if (expected.grpGuid == store.groups[0].GrpGuid) expected.grpGuid = copy.GrpGuid;
            if (expected.FnGrpGuid == store.groups[0].GrpGuid) expected.FnGrpGuid = copy.GrpGuid;
            ASSERT_EQ(kb.slotKeyMaps[s].at(name), expected) << DuiToUtf8(name);
        }
    // Two profiles of 14 modes each make 28; the third profile is checked separately below.
    for (int i = 0; i < 28; ++i) EXPECT_EQ(kb.lighting[i], lighting[i]) << i;
    EXPECT_EQ(kb.LightingOf(2)[0].curselmode, 9);  // a third profile is not imported

    // The same file again: the changed group is copied again under the next name, the
    // unchanged one still not.
    ASSERT_TRUE(kb.ImportFile(folder.DuiPath("all.KB.Config"), 0).ok());
    ASSERT_EQ(store.groups.size(), 4u);
    EXPECT_EQ(store.groups[3].GrpName, CDuiString(L"Games \U0001F3AE (3)"));
}

TEST_F(KBImport, SingleProfileReplacesOnlyTheCurrentSlot) {
    // The export takes slot 1 from curporfile, while the import below is told to fill slot 0 by
    // its second argument. Using different slots shows that the two choices are independent.
    kb.curporfile = 1;
    ASSERT_TRUE(kb.SaveProfileExport(folder.DuiPath("cur.KB.Config")));
    json doc = json::parse(folder.Read("cur.KB.Config"));
    EXPECT_EQ(doc["SingleProfile"], 1);
    EXPECT_EQ(doc["MacroGrpInfo"].size(), 2u);

    const auto slot1 = kb.slotKeyMaps[1];
    const auto slot0 = kb.slotKeyMaps[0];
    // Fourteen modes are copied out, since LightingOf gives a pointer into the live table that the
    // import could change.
    std::array<KBLedMode, 14> led1;
    std::copy(kb.LightingOf(1), kb.LightingOf(1) + 14, led1.begin());
    KBImportResult r = kb.ImportFile(folder.DuiPath("cur.KB.Config"), 0);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.single);
    // Slot 0 now holds what slot 1 held; slot 1 and the third lighting profile are untouched.
    // The file's groups are the library's own: none is added, the binding finds its group.
    EXPECT_EQ(store.groups.size(), 2u);
    EXPECT_EQ(kb.slotKeyMaps[0].at(Key(L"B")).FnGrpGuid, store.groups[0].GrpGuid);
    // Slot 1 has the template's code for A, which has to replace the 700 that slot 0 had.
    EXPECT_EQ(kb.slotKeyMaps[0].at(Key(L"A")).KBKey, 0x04);
    EXPECT_EQ(kb.slotKeyMaps[1], slot1);
    for (int m = 0; m < 14; ++m) {
        EXPECT_EQ(kb.LightingOf(0)[m], led1[m]) << m;
        EXPECT_EQ(kb.LightingOf(1)[m], led1[m]) << m;
    }
    EXPECT_EQ(kb.LightingOf(2)[0].curselmode, 5);
    // A single-profile import refreshes the working map as well, so it matches the slot just
    // filled.
    EXPECT_EQ(kb.workKeyMap, kb.slotKeyMaps[0]);
    (void)slot0;
}

TEST_F(KBImport, SingleProfileValueChoosesTheForm) {
    json all;
    kb.BuildFullExportJson(all);
    json single;
    kb.curporfile = 1;
    ASSERT_TRUE(kb.BuildProfileExportJson(single));
    struct Case {
        json value;
        bool single;
    };
    // Only a value of 1, or true, which counts as 1, selects the single form; 2 and -1 mean a full
    // export just as 0 does.
    const Case cases[] = {{0, false}, {2, false}, {-1, false}, {1, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // The body has to fit the form that the value selects: one has a single value per key, the
        // other an array per key.
        json doc = c.single ? single : all;
        doc["SingleProfile"] = c.value;
        folder.WriteJson("x.KB.Config", doc);
        KBImportResult r = kb.ImportFile(folder.DuiPath("x.KB.Config"), 0);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.single, c.single);
    }
}

TEST_F(KBImport, FilesThatAreNotImported) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file
        KBImportStatus status;
    };
    // The kinds of failure stay distinct: text cut off is NotJson, valid JSON without the member
    // is NoSingleProfile, and the member with a value of the wrong type is BadContent.
    const Case cases[] = {
        {"no file", nullptr, KBImportStatus::NotReadable},
        {"not JSON", "{\"KBconfig\": ", KBImportStatus::NotJson},
        {"an empty object is dropped", "{}", KBImportStatus::NoSingleProfile},
        {"SingleProfile as text", R"({"SingleProfile": "1"})", KBImportStatus::BadContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text) folder.Write("f.KB.Config", c.text);
        KBImportResult r = kb.ImportFile(folder.DuiPath(c.text ? "f.KB.Config" : "none"), 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.ok());
    }
}

// An import must be checked in full before any of it is stored. Many of the errors sit late, in
// key Z, in the last mode of a profile or in the macro groups, where an import that stored as it
// read would already have changed slots or lighting.
TEST_F(KBImport, BadContentChangesNothing) {
    json all;
    kb.BuildFullExportJson(all);
    json single;
    ASSERT_TRUE(kb.BuildProfileExportJson(single));
    struct Case {
        const char* what;
        bool single;
        std::function<void(json&)> spoil;
    };
    // The second group's name is spoiled through its element 0, which works because names are
    // stored as arrays in the file; GUIDs are stored as text.
    const Case cases[] = {
        {"all: key array shorter than two", false,
         [](json& d) { d["KBconfig"]["KBKey"]["btn_KBKey_Z"] = json::array({5}); }},
        {"all: macro entry array shorter than two", false,
         [](json& d) { EraseAt(d["KBconfig"]["KBKeyMacro"]["btn_KBKey_Z"], 1); }},
        {"all: one lighting profile", false,
         [](json& d) {
             // The higher index goes first. Erasing index 1 first would move the third profile
             // down to 1 and leave nothing at index 2.
             EraseAt(d["KBconfig"]["KBled"], 2);
             EraseAt(d["KBconfig"]["KBled"], 1);
         }},
        {"all: a mode without a member", false,
         [](json& d) { d["KBconfig"]["KBled"][1][13].erase("directionsel"); }},
        {"all: group name with text", false,
         [](json& d) { d["MacroGrpInfo"][1]["GrpName"][0] = "x"; }},
        {"all: macro data too short", false,
         [](json& d) { d["MacroGrpInfo"][0]["MacroInfo"][0]["macData"].erase("macDly"); }},
        {"single: no lighting", true, [](json& d) { d["KBconfig"].erase("KBled"); }},
        {"single: thirteen modes", true, [](json& d) { EraseAt(d["KBconfig"]["KBled"], 13); }},
        {"single: grpGuid not text", true,
         [](json& d) { d["KBconfig"]["KBKeyMacro"]["btn_KBKey_Z"]["grpGuid"] = 5; }},
        {"single: key code as text", true,
         [](json& d) { d["KBconfig"]["KBKey"]["btn_KBKey_Z"] = "A"; }},
        {"single: GUID of a group not text", true,
         [](json& d) { d["MacroGrpInfo"][1]["GrpGuid"] = json::array(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = c.single ? single : all;
        c.spoil(doc);
        folder.WriteJson("bad.KB.Config", doc);
        // The snapshot covers slots, lighting, working map, import lighting and group count. As no
        // case may change them, the following case can run on the same model.
        const auto slots = kb.slotKeyMaps;
        const auto lighting = kb.lighting;
        const auto work = kb.workKeyMap;
        const auto importLed = kb.importLighting;
        const size_t groups = store.groups.size();
        KBImportResult r = kb.ImportFile(folder.DuiPath("bad.KB.Config"), 0);
        EXPECT_EQ(r.status, KBImportStatus::BadContent);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(kb.slotKeyMaps, slots);
        EXPECT_EQ(kb.lighting, lighting);
        EXPECT_EQ(kb.workKeyMap, work);
        EXPECT_EQ(kb.importLighting, importLed);
        EXPECT_EQ(store.groups.size(), groups);
    }
}

TEST_F(KBImport, LenientValuesOfAnImport) {
    json all;
    kb.BuildFullExportJson(all);
    // Keys this keyboard lacks are ignored; a bad Fn element skips only itself; a third slot
    // element is ignored.
    all["KBconfig"]["KBKey"]["btn_KBKey_Nope"] = {1, 2};
    // Slot 1 takes the second element, 0x11; the 0x12 has no slot to go to in an import of two.
    all["KBconfig"]["KBKey"]["btn_KBKey_D"] = {0x10, 0x11, 0x12};
    // One element is enough here, although a normal-layer array shorter than two makes the import
    // fail. Slot 1 finds no Fn element for D and stays at 0.
    all["KBconfig"]["FnKey"]["btn_KBKey_D"] = json::array({"x"});
    // The text costs only slot 0 its value; slot 1 still takes the 9.
    all["KBconfig"]["FnKey"]["btn_KBKey_E"] = json::array({"x", 9});
    all["KBconfig"]["KBKey"].erase("btn_KBKey_F");  // keeps the template's code
    // Differs from the template's 0x09, so the final check can tell that the slot was rebuilt from
    // the template and did not keep its previous code.
    kb.slotKeyMaps[0].at(Key(L"F")).KBKey = 0x30;
    folder.WriteJson("x.KB.Config", all);
    ASSERT_TRUE(kb.ImportFile(folder.DuiPath("x.KB.Config"), 0).ok());
    EXPECT_EQ(kb.slotKeyMaps[0].count(Key(L"Nope")), 0u);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"D")).KBKey, 0x11);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"D")).FnKey, 0);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"E")).FnKey, 9);
    EXPECT_EQ(kb.slotKeyMaps[0].at(Key(L"F")).KBKey, 0x09);
}

TEST_F(KBImport, EmptyLibraryExportsNoGroups) {
    // The store stays attached and is only emptied, so an empty library must give the same result
    // as none: the member is left out, not written as an empty array.
    store.groups.clear();
    json doc;
    ASSERT_TRUE(kb.BuildProfileExportJson(doc));
    EXPECT_FALSE(doc.contains("MacroGrpInfo"));
    kb.BuildFullExportJson(doc);
    EXPECT_FALSE(doc.contains("MacroGrpInfo"));
}

}  // namespace
