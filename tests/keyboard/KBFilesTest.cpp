// Profile files and configuration files of the keyboard model: reading rules, round trips,
// atomic saves.
#include <gtest/gtest.h>

#include "keyboard/KBConfig.h"
#include "platform/Files.h"
#include "tests/keyboard/KBTestSupport.h"

using nlohmann::json;

namespace {

// Joins the common prefix and a short name into a map key, so Key(L"A") gives btn_KBKey_A. The
// JSON documents below spell out the full name themselves, and both spellings must agree for a
// lookup to succeed.
CDuiString Key(const wchar_t* name) {
    return CDuiString(L"btn_KBKey_") + name;
}

// A single-profile document: every key at its template code except those given.
json ProfileDoc(int slot, json kbKey = json::object(), json fnKey = json::object()) {
    // nlohmann::json turns a brace list into an object when its elements are all pairs starting
    // with a string, and into an array otherwise. Callers rely on this as well: {{"btn_KBKey_B",
    // 7}} becomes an object with one key. An omitted argument is an empty object, so that section
    // changes no key.
    return {{"KBconfig",
             {{"KBKey", std::move(kbKey)},
              {"FnKey", std::move(fnKey)},
              {"KBled", LedProfileJson(3, 2)},
              {"KBmain", {{"curporfile", slot}}}}},
            {"SingleProfile", 1}};
}

// Each test gets its own model and folder. What LoadProfileFile reads is checked in the work
// members, while SaveProfileFile writes from the slot tables, so a test that needs both directions
// has to bring the data across or use a second model.
class KBFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The template has to exist before the loop copies it; with empty slot maps the at() calls
        // in the tests would throw. In the template A has code 4, B has code 5 and their Fn codes
        // are 0, which is how the tests recognise a key that was not taken from the file.
        kb.InitKeyTemplate();
        for (auto& m : kb.slotKeyMaps) m = kb.KBKeyTemplate;
    }
    CKBConfig kb;
    KBFolder folder;
};

TEST_F(KBFiles, ProfileValuesFollowTheNumberRules) {
    struct Case {
        const char* what;
        // Held as json so that a case can put a number, a boolean, an array or an object in the
        // same place.
        json curporfile, brightness, selected;
        int slot, bright, sel;
    };
    const Case cases[] = {
        {"plain numbers", 1, 3, 4, 1, 3, 4},
        {"last element of an array", json::array({0, 1}), json::array({3, 5}), 2, 1, 5, 2},
        {"last member of an object", 0, json{{"a", 7}, {"b", 9}}, 1, 0, 9, 1},
        {"fraction cut, boolean as 1", 0, 3.9, true, 0, 3, 1},
    };
    // The cases load into one model one after the other, so the slot 0 expected from the third
    // case also shows that the 1 of the second was replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = ProfileDoc(0);
        doc["KBconfig"]["KBmain"]["curporfile"] = c.curporfile;
        // Only the first mode is altered. The rest of the document stays valid, so a wrong result
        // can be blamed on the three replaced values.
        doc["KBconfig"]["KBled"][0]["brightnessvalue"] = c.brightness;
        doc["KBconfig"]["KBled"][0]["curselmode"] = c.selected;
        folder.WriteJson("Profile0.json", doc);
        kb.LoadProfileFile(folder.DuiPath("Profile0.json"));
        EXPECT_EQ(kb.workCurporfile, c.slot);
        EXPECT_EQ(kb.workLighting[0].brightnessvalue, c.bright);
        EXPECT_EQ(kb.workLighting[0].curselmode, c.sel);
    }
}

// The normal layer is read before the Fn layer and is stricter. In the second case the "x" of A
// stops the reading before B, so B keeps the template's 5 instead of 7, and the Fn code 5 of B is
// not reached and stays 0. In the first case the same "x" in the Fn layer costs only A its value.
TEST_F(KBFiles, ProfileReadingStopsOrSkips) {
    // Members are visited in name order: A before B.
    struct Case {
        const char* what;
        json doc;
        int codeA, codeB, fnA, fnB;
        bool keysRead;  // false: the working key map is not replaced
    };
    const Case cases[] = {
        {"bad Fn value skips only that key",
         ProfileDoc(0, json::object(), {{"btn_KBKey_A", "x"}, {"btn_KBKey_B", 5}}), 4, 5, 0, 5,
         true},
        {"bad normal-layer value ends the reading",
         ProfileDoc(0, {{"btn_KBKey_A", "x"}, {"btn_KBKey_B", 7}}, {{"btn_KBKey_B", 5}}), 4, 5, 0,
         0, true},
        {"unknown key names are ignored",
         ProfileDoc(0, {{"btn_KBKey_Nope", 9}, {"btn_KBKey_B", 8}}), 4, 8, 0, 0, true},
        {"KBKey as an array ends the reading",
         ProfileDoc(0, json::array({1}), {{"btn_KBKey_B", 5}}), 4, 5, 0, 0, true},
        {"missing curporfile changes nothing",
         [] {
             // ProfileDoc cannot leave out curporfile, so it is erased afterwards. The codes of -1
             // in this case are placeholders and are not compared.
             json d = ProfileDoc(0, {{"btn_KBKey_B", 8}});
             d["KBconfig"]["KBmain"].erase("curporfile");
             return d;
         }(),
         -1, -1, -1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty map is the marker for "not replaced", since a load that gets as far as the keys
        // leaves a map of the template's size.
        kb.workKeyMap.clear();
        folder.WriteJson("P.json", c.doc);
        kb.LoadProfileFile(folder.DuiPath("P.json"));
        // Leave before the lookups below: at() throws on an empty map.
        if (!c.keysRead) {
            EXPECT_TRUE(kb.workKeyMap.empty());
            continue;
        }
        // The size holds even when the reading ended early, because the working map starts as a
        // full set of template records. It also shows that an unknown name adds no entry.
        EXPECT_EQ(kb.workKeyMap.size(), kb.KBKeyTemplate.size());
        EXPECT_EQ(kb.workKeyMap.at(Key(L"A")).KBKey, c.codeA);
        EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).KBKey, c.codeB);
        EXPECT_EQ(kb.workKeyMap.at(Key(L"A")).FnKey, c.fnA);
        EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).FnKey, c.fnB);
        EXPECT_EQ(kb.workKeyMap.count(Key(L"Nope")), 0u);
    }
}

// A hand may name a member twice; the later one counts, as when the file is read whole.
TEST_F(KBFiles, MembersNamedTwiceCountFromTheLastOne) {
    // Begins with a comma because it is appended after the last member inside KBconfig. Lighting
    // and curporfile have to be present and valid, or the keys would not be read at all.
    const std::string tail = ",\"KBled\":" + LedProfileJson(3, 2).dump() +
                             ",\"KBmain\":{\"curporfile\":0}";
    struct Case {
        const char* what;
        // Raw text, because a json object holds a name only once and could not express these
        // documents.
        std::string text;
        int codeA, codeB, fnB;
    };
    // A later section replaces the earlier one and is not merged with it. In the second case A
    // goes back to 4 although the first KBKey gave it 5, and B is 8, not 6; FnKey, named once,
    // still gives 9. In the last case the whole first KBconfig is dropped, so both the 5 of A and
    // the Fn code 9 of B are gone.
    const Case cases[] = {
        {"a key section named again as no object ends the reading",
         "{\"KBconfig\":{\"KBKey\":{\"btn_KBKey_A\":5},\"KBKey\":7,"
         "\"FnKey\":{\"btn_KBKey_B\":9}" + tail + "}}",
         4, 5, 0},
        {"a key section named again as an object replaces the first",
         "{\"KBconfig\":{\"KBKey\":{\"btn_KBKey_A\":5,\"btn_KBKey_B\":6},"
         "\"FnKey\":{\"btn_KBKey_B\":9},\"KBKey\":{\"btn_KBKey_B\":8}" + tail + "}}",
         4, 8, 9},
        {"a key section that was no object and then one",
         "{\"KBconfig\":{\"KBKey\":7,\"KBKey\":{\"btn_KBKey_A\":5}" + tail + "}}",
         5, 5, 0},
        {"a key named twice in a section",
         "{\"KBconfig\":{\"KBKey\":{\"btn_KBKey_B\":6,\"btn_KBKey_B\":8}" + tail + "}}",
         4, 8, 0},
        {"KBconfig named again",
         "{\"KBconfig\":{\"KBKey\":{\"btn_KBKey_A\":5},\"FnKey\":{\"btn_KBKey_B\":9}},"
         "\"KBconfig\":{\"KBKey\":{\"btn_KBKey_B\":8}" + tail + "}}",
         4, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kb.workKeyMap.clear();
        folder.Write("P.json", c.text);
        kb.LoadProfileFile(folder.DuiPath("P.json"));
        // Fatal on purpose: the at() calls that follow would throw if keys were absent.
        ASSERT_EQ(kb.workKeyMap.size(), kb.KBKeyTemplate.size());
        EXPECT_EQ(kb.workKeyMap.at(Key(L"A")).KBKey, c.codeA);
        EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).KBKey, c.codeB);
        EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).FnKey, c.fnB);
    }
    // The configuration file the same way: A of slot 1 as its last section says.
    folder.Write("KBConfig.json",
                 "{\"KBconfig\":{\"KBKey\":{\"btn_KBKey_A\":[4,6]},\"KBKey\":7,"
                 "\"KBmain\":{\"ver\":3,\"curporfile\":0}}}");
    kb.LoadConfigFile(folder.Folder(), 0);
    // The first KBKey would give slot 1 the second element, 6. The later KBKey is the number 7 and
    // no object, so the template's 4 remains.
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"A")).KBKey, 4);
}

// Bindings come from sections of their own and do not depend on the key codes: B is bound here
// without appearing in KBKey. The Fn layer has separate fields and uses the member name FnMemMacId
// instead of MemMacId.
TEST_F(KBFiles, ProfileMacroBindings) {
    json doc = ProfileDoc(0, {{"btn_KBKey_A", 700}});
    doc["KBconfig"]["KBKeyMacro"] = {
        {"btn_KBKey_A", {{"grpGuid", "G1"}, {"macGuid", "M1"}, {"MemMacId", 3}}},
        {"btn_KBKey_B", {{"grpGuid", "G2"}, {"macGuid", "M2"}}}};
    doc["KBconfig"]["FnKeyMacro"] = {
        {"btn_KBKey_C", {{"grpGuid", "G3"}, {"macGuid", "M3"}, {"FnMemMacId", 4}}}};
    folder.WriteJson("P.json", doc);
    kb.LoadProfileFile(folder.DuiPath("P.json"));
    // This reference points into workKeyMap and must not be used after the next load, which
    // replaces the map's contents. The checks after the second load therefore look the key up
    // again.
    const KBKeyRecord& a = kb.workKeyMap.at(Key(L"A"));
    EXPECT_EQ(a.grpGuid, CDuiString(L"G1"));
    EXPECT_EQ(a.macGuid, CDuiString(L"M1"));
    EXPECT_EQ(a.MemMacId, 3);
    EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).MemMacId, 0);  // no "MemMacId": template's 0
    EXPECT_EQ(kb.workKeyMap.at(Key(L"B")).macGuid, CDuiString(L"M2"));
    EXPECT_EQ(kb.workKeyMap.at(Key(L"C")).FnGrpGuid, CDuiString(L"G3"));
    EXPECT_EQ(kb.workKeyMap.at(Key(L"C")).FnMemMacId, 4);

    // Without macro sections every binding stays empty.
    folder.WriteJson("P.json", ProfileDoc(0));
    // The model still holds G1 and 3 from the first load, so the empty values below show that the
    // map is built anew from the template and not updated in place.
    kb.LoadProfileFile(folder.DuiPath("P.json"));
    EXPECT_TRUE(kb.workKeyMap.at(Key(L"A")).grpGuid.IsEmpty());
    EXPECT_EQ(kb.workKeyMap.at(Key(L"A")).MemMacId, 0);
}

// Lighting is read before the keys, so an error in mode 4 leaves the key map of the previous
// profile in place, while the modes already read stay changed. A failed load can thus leave new
// lighting beside old keys.
TEST_F(KBFiles, ProfileLightingErrorKeepsSevenColourEntries) {
    json doc = ProfileDoc(0, {{"btn_KBKey_A", 9}});
    doc["KBconfig"]["KBled"][4].erase("ctrl_KBLed_Col3");
    folder.WriteJson("P.json", doc);
    // A map with a single record cannot result from a completed key load, so a size of 1
    // afterwards proves that it was left alone. The 9 given to A in the file is not reached.
    kb.workKeyMap = {{Key(L"A"), KBKeyRecord{}}};
    kb.LoadProfileFile(folder.DuiPath("P.json"));
    // Modes before the bad one are complete; the bad one holds entries 0..2 and zeros after.
    EXPECT_EQ(kb.workLighting[3].colours[6].colour, 0xFF000006u);
    EXPECT_EQ(kb.workLighting[4].colours[2].colour, 0xFF000002u);
    EXPECT_EQ(kb.workLighting[4].colours[3], KBLedColour{});
    EXPECT_EQ(kb.workLighting[4].colours.size(), 7u);
    EXPECT_EQ(kb.workLighting[4].brightnessvalue, 0);
    EXPECT_EQ(kb.workKeyMap.size(), 1u);  // keys of the previous profile remain
}

// An out-of-range slot number is treated more mildly than an absent one: the old number stays and
// the reading goes on, whereas without curporfile the keys are not read at all.
TEST_F(KBFiles, ProfileSlotOutOfRangeIsNotTaken) {
    kb.workCurporfile = 1;
    folder.WriteJson("P.json", ProfileDoc(7, {{"btn_KBKey_A", 9}}));
    kb.LoadProfileFile(folder.DuiPath("P.json"));
    EXPECT_EQ(kb.workCurporfile, 1);
    EXPECT_EQ(kb.workKeyMap.at(Key(L"A")).KBKey, 9);  // the rest is read
}

TEST_F(KBFiles, MissingOrBrokenProfileChangesNothing) {
    kb.workCurporfile = 1;
    // Both members get recognisable values, so that either kind of failure, no file or text that
    // does not parse, would show if it reset something.
    kb.workKeyMap = {{Key(L"A"), KBKeyRecord{}}};
    kb.LoadProfileFile(folder.DuiPath("none.json"));
    folder.Write("bad.json", "{ not json");
    kb.LoadProfileFile(folder.DuiPath("bad.json"));
    EXPECT_EQ(kb.workCurporfile, 1);
    EXPECT_EQ(kb.workKeyMap.size(), 1u);
}

TEST_F(KBFiles, ProfileFileRoundTrip) {
    kb.curporfile = 1;
    kb.workCurporfile = 1;
    // The record is changed in the slot table, because the save takes its keys from the slot in
    // curporfile.
    KBKeyRecord& a = kb.slotKeyMaps[1].at(Key(L"A"));
    a.KBKey = 700;
    a.grpGuid = L"01234567-89AB-CDEF-0123-456789ABCDEF";
    a.macGuid = L"11111111-2222-3333-4444-555555555555";
    a.MemMacId = 2;
    a.FnKey = 0x12F;
    kb.LightingOf(1)[0].curselmode = 5;
    kb.LightingOf(1)[5].colours[6] = {1, 0xFF112233u};  // alpha 0xFF: above 2^31
    ASSERT_TRUE(kb.SaveProfileFile(folder.DuiPath("Profile1.json")));

    std::string text = folder.Read("Profile1.json");
    EXPECT_NE(text.back(), '\n');                // nothing after the closing brace
    // A json object keeps its members sorted by name, so parsing and dumping gives back the same
    // text only if the file was sorted and indented the same way.
    EXPECT_EQ(text, json::parse(text).dump(4));  // indentation of four, members sorted
    json doc = json::parse(text);
    EXPECT_EQ(doc["KBconfig"]["KBKey"].size(), kb.KBKeyTemplate.size());
    // B has no Fn macro and is written all the same, with empty GUIDs and 0. The file holds a full
    // record for unbound keys too.
    EXPECT_EQ(doc["KBconfig"]["FnKeyMacro"]["btn_KBKey_B"],
              (json{{"grpGuid", ""}, {"macGuid", ""}, {"FnMemMacId", 0}}));
    EXPECT_EQ(doc["KBconfig"]["KBled"][5]["ctrl_KBLed_Col6"][1].get<std::uint64_t>(), 0xFF112233u);

    // A second model that knows only the template, so that whatever differs from the template must
    // have come through the file.
    CKBConfig back;
    back.InitKeyTemplate();
    back.LoadProfileFile(folder.DuiPath("Profile1.json"));
    EXPECT_EQ(back.workCurporfile, 1);
    EXPECT_EQ(back.workKeyMap, kb.slotKeyMaps[1]);
    for (int m = 0; m < 14; ++m) EXPECT_EQ(back.workLighting[m], kb.LightingOf(1)[m]) << m;
}

// The override redirects a single save. The first file holds slot 1, where A is 5; saving clears
// the flag, so the second holds slot 0 with the template's 4. A caller that wants the other slot
// twice has to set the flag again.
TEST_F(KBFiles, SaveOverrideTakesOneSave) {
    kb.curporfile = 0;
    kb.slotKeyMaps[1].at(Key(L"A")).KBKey = 0x05;
    kb.overrideSlot = 1;
    kb.saveOverride = true;
    ASSERT_TRUE(kb.SaveProfileFile(folder.DuiPath("first.json")));
    ASSERT_TRUE(kb.SaveProfileFile(folder.DuiPath("second.json")));
    EXPECT_EQ(json::parse(folder.Read("first.json"))["KBconfig"]["KBKey"]["btn_KBKey_A"], 5);
    EXPECT_EQ(json::parse(folder.Read("second.json"))["KBconfig"]["KBKey"]["btn_KBKey_A"], 4);
    EXPECT_FALSE(kb.saveOverride);
}

TEST_F(KBFiles, SavesReportFailureAndKeepTheOldFile) {
    folder.Write("Profile0.json", "old");
    // The hook makes the atomic write report failure. It is set through a free function and not on
    // the model, so it has to be removed before the test ends or it would affect saves made later
    // in the process. The checks in between are EXPECTs, which do not return early, so the removal
    // is reached.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_FALSE(kb.SaveProfileFile(folder.DuiPath("Profile0.json")));
    EXPECT_FALSE(kb.SaveFullExport(folder.DuiPath("all.KB.Config")));
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(folder.Read("Profile0.json"), "old");
    EXPECT_FALSE(folder.Exists("all.KB.Config"));

    // The last two refusals happen without the hook: they come from the path and from the slot,
    // not from a failing write.
    EXPECT_FALSE(kb.SaveProfileExport(CDuiString()));  // a cancelled dialog's empty path
    kb.curporfile = 3;  // a slot without a lighting block cannot be written
    EXPECT_FALSE(kb.SaveProfileFile(folder.DuiPath("Profile3.json")));
    EXPECT_FALSE(folder.Exists("Profile3.json"));
}

// An existing file whose name differs only in case is overwritten under its own spelling, so no
// second file appears beside it. The check needs a folder where the two spellings count as
// different names.
TEST_F(KBFiles, ProfileSavedUnderTheExistingSpelling) {
    folder.Write("profile0.JSON", "old");
    ASSERT_TRUE(kb.SaveProfileFile(folder.DuiPath("Profile0.json")));
    EXPECT_FALSE(folder.Exists("Profile0.json"));
    EXPECT_NE(folder.Read("profile0.JSON"), "old");
}

// ---- The all-profile configuration file.

json ConfigDoc() {
    // Unlike a profile file, each key holds an array indexed by slot, and KBled holds one entry
    // per lighting profile. The odd values are deliberate: B has more elements than there are
    // slots, the Fn array of A starts with text, and the second macro entry lacks MemMacId.
    return {{"KBconfig",
             {{"KBKey", {{"btn_KBKey_A", {4, 5}}, {"btn_KBKey_B", {1, 2, 3, 4, 5, 6}}}},
              {"FnKey", {{"btn_KBKey_A", {"x", 7}}}},
              {"KBKeyMacro",
               {{"btn_KBKey_A",
                 {{{"grpGuid", "G"}, {"macGuid", "M"}, {"MemMacId", 2}},
                  {{"grpGuid", "H"}, {"macGuid", "N"}}}}}},
              {"KBled", {LedProfileJson(1, 1), LedProfileJson(2, 2)}},
              {"KBmain", {{"ver", 3}, {"curporfile", 1}}}}}};
}

TEST_F(KBFiles, ConfigFileSlotsAndProfiles) {
    folder.WriteJson("KBConfig.json", ConfigDoc());
    // The document has lighting for profiles 0 and 1 only; the 9 would be lost if the load cleared
    // the profiles it does not find.
    kb.LightingOf(2)[0].curselmode = 9;
    // The second argument chooses both the file and its target: 0 reads KBConfig.json into the
    // slot tables, 1 reads ResetKBConfig.json into the reset tables.
    kb.LoadConfigFile(folder.Folder(), 0);
    const auto& m = kb.slotKeyMaps;
    EXPECT_EQ(m[0].at(Key(L"A")).KBKey, 4);
    EXPECT_EQ(m[1].at(Key(L"A")).KBKey, 5);
    // The array of A has two elements, so slot 2 finds none and keeps its template code.
    EXPECT_EQ(m[2].at(Key(L"A")).KBKey, 4);  // template's code
    EXPECT_EQ(m[3].at(Key(L"B")).KBKey, 4);  // six elements: four slots read
    EXPECT_EQ(m[0].at(Key(L"A")).FnKey, 0);  // "x" skipped
    EXPECT_EQ(m[1].at(Key(L"A")).FnKey, 7);
    EXPECT_EQ(m[0].at(Key(L"A")).MemMacId, 2);
    EXPECT_EQ(m[1].at(Key(L"A")).macGuid, CDuiString(L"N"));
    EXPECT_EQ(m[1].at(Key(L"A")).MemMacId, 0);
    EXPECT_EQ(kb.SelectedMode(0), 1);
    EXPECT_EQ(kb.SelectedMode(1), 2);
    EXPECT_EQ(kb.LightingOf(2)[0].curselmode, 9);  // a third profile was not in the file
    EXPECT_EQ(kb.ver, 3);
    EXPECT_EQ(kb.curporfile, 1);
}

// The same document as for the normal configuration, but its macro bindings, ver 3 and curporfile
// 1 must leave no trace.
TEST_F(KBFiles, FactoryCopyReadsCodesAndLightingOnly) {
    folder.WriteJson("ResetKBConfig.json", ConfigDoc());
    kb.ver = 8;
    kb.LoadConfigFile(folder.Folder(), 1);
    EXPECT_EQ(kb.resetKeyMaps[1].at(Key(L"A")).KBKey, 5);
    EXPECT_TRUE(kb.resetKeyMaps[0].at(Key(L"A")).grpGuid.IsEmpty());
    // The lighting table is flat with 14 modes to a profile, so index 14 is the first mode of
    // profile 1, whose selection in the file is 2.
    EXPECT_EQ(kb.resetLighting[14].curselmode, 2);
    EXPECT_EQ(kb.ver, 8);
    EXPECT_EQ(kb.curporfile, 0);
    EXPECT_EQ(kb.SelectedMode(0), 0);  // the lighting table is not the factory one
}

TEST_F(KBFiles, ConfigFileFoundWhateverItsCase) {
    folder.WriteJson("kbconfig.json", ConfigDoc());
    folder.WriteJson("RESETKBCONFIG.JSON", ConfigDoc());
    kb.LoadConfigFile(folder.Folder(), 0);
    kb.LoadConfigFile(folder.Folder(), 1);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"A")).KBKey, 5);
    EXPECT_EQ(kb.resetKeyMaps[1].at(Key(L"A")).KBKey, 5);
}

// The expected values reveal the reading order: KBKey, FnKey and macros, then lighting profile by
// profile, then KBmain. An error keeps what was read before it. A bad FnKey leaves slot 1 with the
// 5 already read, but the lighting at 12 and ver at 8. A null brightness in profile 1 gives 0 and
// not 12, since the mode being read has already been reset.
TEST_F(KBFiles, ConfigFileErrors) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        int ver;          // ver after reading (was 8)
        int slot1CodeA;   // code of A in slot 1
        int profile1Sel;  // selected mode of lighting profile 1 (was 12)
    };
    const Case cases[] = {
        {"null brightness ends the reading",
         [](json& d) { d["KBconfig"]["KBled"][1][0]["brightnessvalue"] = nullptr; }, 8, 5, 0},
        {"a missing colour entry ends the reading",
         [](json& d) { d["KBconfig"]["KBled"][0][3].erase("ctrl_KBLed_Col3"); }, 8, 5, 12},
        {"no KBmain: ver and slot keep their values",
         [](json& d) { d["KBconfig"].erase("KBmain"); }, 8, 5, 2},
        {"a key value that is no array ends the reading",
         [](json& d) { d["KBconfig"]["KBKey"]["btn_KBKey_A"] = 6; }, 8, 4, 12},
        {"a key section that is no object ends the reading",
         [](json& d) { d["KBconfig"]["FnKey"] = 3; }, 8, 5, 12},
        {"null and empty key sections hold no entries",
         [](json& d) {
             // Null and an empty array count as a section without entries, while the number 3 in
             // the case above ends the reading.
             d["KBconfig"]["FnKey"] = nullptr;
             d["KBconfig"]["KBKeyMacro"] = json::array();
         },
         3, 5, 2},
        {"an empty KBconfig still gives four template maps",
         [](json& d) { d["KBconfig"] = json::object(); }, 8, 4, 12},
        {"extra members of an export are ignored",
         [](json& d) {
             d["SingleProfile"] = 0;
             d["MacroGrpInfo"] = json::array();
         },
         3, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot maps of this new model are not filled here, so the size of 236 checked below
        // shows that the load itself gives each slot a full template map, even when it then stops
        // at an error.
        CKBConfig model;
        model.InitKeyTemplate();
        model.ver = 8;
        model.LightingOf(1)[0].curselmode = 12;
        json doc = ConfigDoc();
        c.change(doc);
        folder.WriteJson("KBConfig.json", doc);
        model.LoadConfigFile(folder.Folder(), 0);
        for (const auto& map : model.slotKeyMaps) EXPECT_EQ(map.size(), 236u);
        EXPECT_EQ(model.ver, c.ver);
        EXPECT_EQ(model.slotKeyMaps[1].at(Key(L"A")).KBKey, c.slot1CodeA);
        EXPECT_EQ(model.LightingOf(1)[0].curselmode, c.profile1Sel);
        // Code that indexes the seven colours relies on this size, so a reading cut short inside a
        // mode must keep it.
        for (const auto& mode : model.lighting) EXPECT_EQ(mode.colours.size(), 7u);
    }
}

TEST_F(KBFiles, UnreadableConfigFileChangesNothing) {
    folder.Write("KBConfig.json", "[1, 2");
    // Emptied as a marker: a load that accepts the file would fill it with template records.
    kb.slotKeyMaps[0].clear();
    kb.LoadConfigFile(folder.Folder(), 0);
    EXPECT_TRUE(kb.slotKeyMaps[0].empty());
    // Its key entries whole, its end cut off: still nothing, for a profile file too.
    const std::string whole = ConfigDoc().dump();
    // Only the final brace is missing, so the key entries themselves are well formed. Nothing may
    // be stored until the whole text has proved to be valid JSON.
    folder.Write("KBConfig.json", whole.substr(0, whole.size() - 1));
    kb.LoadConfigFile(folder.Folder(), 0);
    EXPECT_TRUE(kb.slotKeyMaps[0].empty());
    const std::string profile = ProfileDoc(0, {{"btn_KBKey_B", 8}}).dump();
    folder.Write("P.json", profile.substr(0, profile.size() - 1));
    kb.workKeyMap.clear();
    kb.LoadProfileFile(folder.DuiPath("P.json"));
    EXPECT_TRUE(kb.workKeyMap.empty());
    KBFolder none;
    kb.LoadConfigFile(none.Folder(), 0);
    EXPECT_TRUE(kb.slotKeyMaps[0].empty());
}

// KBmain is a condition here: without it the lighting is not read either. LoadConfigFile differs,
// as it takes the lighting first and merely keeps ver and the slot when KBmain is absent.
TEST_F(KBFiles, LoadLightingReadsMainThenLighting) {
    folder.WriteJson("KBConfig.json", ConfigDoc());
    kb.LoadLighting(folder.DuiPath("KBconfig.json"));  // as the page's reload spells it
    EXPECT_EQ(kb.ver, 3);
    EXPECT_EQ(kb.SelectedMode(1), 2);
    EXPECT_EQ(kb.slotKeyMaps[1].at(Key(L"A")).KBKey, 4);  // keys are not read

    json doc = ConfigDoc();
    doc["KBconfig"].erase("KBmain");
    doc["KBconfig"]["KBled"][1][0]["curselmode"] = 6;
    folder.WriteJson("KBConfig.json", doc);
    kb.LoadLighting(folder.DuiPath("KBConfig.json"));
    // The file now says 6; the 2 is left from the first load.
    EXPECT_EQ(kb.SelectedMode(1), 2);  // nothing changed
}

// Key arrays carry slots 0 and 1 only, so the 0x12 given to slot 2 must not appear, while the
// lighting goes out for three profiles.
TEST_F(KBFiles, FullExportCarriesTwoSlotsAndThreeProfiles) {
    kb.slotKeyMaps[0].at(Key(L"A")).KBKey = 0x10;
    kb.slotKeyMaps[1].at(Key(L"A")).KBKey = 0x11;
    kb.slotKeyMaps[2].at(Key(L"A")).KBKey = 0x12;
    kb.ver = 5;
    kb.curporfile = 1;
    json doc;
    kb.BuildFullExportJson(doc);
    EXPECT_EQ(doc["KBconfig"]["KBKey"]["btn_KBKey_A"], json::array({0x10, 0x11}));
    EXPECT_EQ(doc["KBconfig"]["KBled"].size(), 3u);
    EXPECT_EQ(doc["KBconfig"]["KBled"][2].size(), 14u);
    EXPECT_EQ(doc["KBconfig"]["KBmain"], (json{{"ver", 5}, {"curporfile", 1}}));
    EXPECT_EQ(doc["SingleProfile"], 0);
    EXPECT_FALSE(doc.contains("MacroGrpInfo"));  // no library attached

    // Read back through the configuration reader: the two slots return.
    folder.WriteJson("KBConfig.json", doc);
    CKBConfig back;
    // The load builds its maps from the template, so the template has to be set up first here as
    // well.
    back.InitKeyTemplate();
    back.LoadConfigFile(folder.Folder(), 0);
    EXPECT_EQ(back.slotKeyMaps[0], kb.slotKeyMaps[0]);
    EXPECT_EQ(back.slotKeyMaps[1], kb.slotKeyMaps[1]);
}

// Reading an example file and building it again must reproduce it byte for byte. This guards
// number formats, member order, indentation and the absence of a final line break at once.
TEST(KBExampleFiles, ProfileFilesAreInOurOwnForm) {
    CKBConfig kb;
    LoadKeyboard(kb, ExampleKeyboardFolder());
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        std::string name = "/Config/Profile" + std::to_string(slot) + ".json";
        CDuiString path = ExampleKeyboardFolder() + Utf8ToDui(name);
        kb.LoadProfileFile(path);
        EXPECT_EQ(kb.workCurporfile, slot);
        // The loader fills the working copies and the builder reads the slot tables, so keys and
        // lighting are carried over by hand and curporfile is pointed at the slot.
        kb.slotKeyMaps[slot] = kb.workKeyMap;
        std::copy(kb.workLighting.begin(), kb.workLighting.end(), kb.LightingOf(slot));
        kb.curporfile = slot;
        // Emptied in each record, so that the compared text cannot depend on the key positions
        // held by the loaded keyboard.
        for (auto& [n, rec] : kb.slotKeyMaps[slot]) rec.matrixPos.Empty();
        json doc;
        ASSERT_TRUE(kb.BuildProfileJson(doc));
        auto original = ReadFileBytes(DuiToUtf8(path));
        ASSERT_TRUE(original);
        EXPECT_EQ(doc.dump(4), *original);
    }
}

}  // namespace
