// The library file: form, round trip, reading damaged files, unique names.
#include <cstdlib>
#include <functional>

#include "platform/TextCodec.h"
#include "tests/macro/MacroTestSupport.h"

using nlohmann::json;

namespace {

// Moves libraries both ways between records and file: some tests fill store.groups, rebuild and
// save, then inspect the raw JSON, while others write altered JSON and look at what
// LoadMacroConfig makes of it. ThreeGroups supplies the valid document that most of the second
// kind change. Two sorts of unreadable file are told apart: one that parses but has a bad group
// keeps the groups before it, one that does not parse leaves memory alone. In both cases the next
// save sets the unreadable bytes aside at BadCopyPath. The name and GUID tests at the end need no
// library folder.
class MacroFile : public MacroLibraryTest {};

TEST_F(MacroFile, RoundTripKeepsEverythingTheFileCarries) {
    // The first number of a step becomes its macVal, the third its delay and the last two, where
    // given, its extVal pair: the second step fills extVal[1] with 15 and 65535, the third stores
    // the delay -7.
    MacroRecord m = MakeMacro(L"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", L"Grüße 😀 macro",
                              {{0x04, 1, 300}, {0xF6, 3, 10, 15, 65535}, {0x04, 2, -7}});
    m.macData.rptType = 0x0D;
    m.macData.macRpt = 65535;
    m.BindKeys = 2;
    m.BindKeysInfo[L"Talq K104 😀"] = {{L"KBProfile1", L"A"}, {L"KBProfile2", L"Fn + A"}};
    m.BindKeysInfo[L"Talq M8"] = {{L"MouseProfile1", L"Right Click"}};
    m.ForbidView = 1;
    store.groups = {MakeGroup(L"11111111-2222-4333-8444-555555555555", L"Gruppe 𝄞", {m}),
                    MakeGroup(L"66666666-7777-4888-9999-AAAAAAAAAAAA", L"")};
    store.groups[1].ForbidView = 1;
    store.RebuildMacroJson();
    ASSERT_TRUE(store.SaveMacroConfig());

    const json file = LibraryJson();
    EXPECT_EQ(LibraryBytes(), file.dump(4));  // four blanks, keys in byte order
    const json& grp = file["MacroGrpInfo"][0];
    // A character beyond the BMP is stored as its surrogate pair.
    EXPECT_EQ(grp["GrpName"], json::array({'G', 'r', 'u', 'p', 'p', 'e', ' ', 0xD834, 0xDD1E}));
    EXPECT_EQ(grp["GrpGuid"], "11111111-2222-4333-8444-555555555555");
    // Flags are 0 or 1 in memory but JSON booleans in the file; a plain number would fail this
    // comparison.
    EXPECT_EQ(grp["ForbidView"], false);
    EXPECT_EQ(file["MacroGrpInfo"][1]["ForbidView"], true);
    EXPECT_FALSE(file["MacroGrpInfo"][1].contains("MacroInfo"));
    const json& macro = grp["MacroInfo"][0];
    EXPECT_EQ(macro["ForbidView"], true);
    EXPECT_EQ(macro["BindKeysInfo"].size(), 2u);
    EXPECT_EQ(macro["BindKeysInfo"][0]["BindKeysData"][1],
              json({{"Config", "KBProfile2"}, {"KeyName", "Fn + A"}}));
    const json& data = macro["macData"];
    EXPECT_EQ(data.size(), 14u);
    EXPECT_EQ(data["macSta"].size(), 500u);
    EXPECT_EQ(data["extVal"][1], json::array({15, 65535}));
    EXPECT_EQ(data["macDly"][2], -7);

    CMacroStore again(dir.path());
    ASSERT_TRUE(again.LoadMacroConfig());
    ASSERT_EQ(again.groups.size(), 2u);
    const MacroRecord& r = again.groups[0].MacroInfo[0];
    EXPECT_EQ(again.groups[0].GrpName, L"Gruppe 𝄞");
    EXPECT_EQ(r.MacroName, L"Grüße 😀 macro");
    EXPECT_EQ(r.MacroGuid, m.MacroGuid);
    EXPECT_EQ(r.BindKeys, 2);
    EXPECT_EQ(r.BindKeysInfo.size(), 2u);
    ASSERT_EQ(r.BindKeysInfo.count(L"Talq K104 😀"), 1u);
    EXPECT_EQ(r.BindKeysInfo.at(L"Talq K104 😀")[1].KeyName, L"Fn + A");
    EXPECT_EQ(r.ForbidView, 1);
    EXPECT_EQ(again.groups[1].ForbidView, 1);
    EXPECT_EQ(r.macData.rptType, 0x0D);
    EXPECT_EQ(r.macData.macRpt, 65535);
    EXPECT_EQ(r.macData.num, 3);
    EXPECT_EQ(r.macData.extVal[1][1], 65535);
    EXPECT_EQ(r.macData.macDly[2], -7);
    // Saving what was read gives the same bytes.
    EXPECT_EQ(again.SerializedDoc(), LibraryBytes());
}

TEST_F(MacroFile, ShippedLibrariesAreInTheLibraryForm) {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    // This store only supplies the two paths. The bytes are copied into the test folder and loaded
    // there, so the shipped files are read and never written.
    CMacroStore shipped(std::string(src) + "/res/MacroVorn");
    for (const std::string& path : {shipped.LibraryPath(), shipped.FactoryPath()}) {
        SCOPED_TRACE(path);
        auto bytes = ReadFileBytes(path);
        ASSERT_TRUE(bytes);
        WriteLibrary(*bytes);
        ASSERT_TRUE(store.LoadMacroConfig());
        ASSERT_EQ(store.groups.size(), 2u);
        for (const auto& g : store.groups) {
            EXPECT_FALSE(g.GrpName.IsEmpty());
            EXPECT_EQ(g.GrpGuid.GetLength(), 36);
            EXPECT_GE(g.MacroInfo.size(), 3u);
            for (const auto& m : g.MacroInfo) {
                EXPECT_GT(m.macData.num, 0);
                EXPECT_FALSE(MacroExceedsDeviceMemory(m.macData));
            }
        }
        // A file that differs in key order or indent could load as well, but would be rewritten by
        // the first save; equal bytes rule that out.
        EXPECT_EQ(store.SerializedDoc(), *bytes);
    }
}

// A valid library of three groups, the middle one to be damaged.
json ThreeGroups() {
    CMacroStore s("/nonexistent");
    // Second holds two macros so that a fault can sit behind a macro that reads well.
    s.groups = {MakeGroup(L"G0", L"First", {MakeMacro(L"M0", L"a", {{0x04, 1, 1}})}),
                MakeGroup(L"G1", L"Second",
                          {MakeMacro(L"M1", L"b", {{0x05, 1, 1}}), MakeMacro(L"M2", L"c")}),
                MakeGroup(L"G2", L"Third", {MakeMacro(L"M3", L"d")})};
    s.RebuildMacroJson();
    return s.doc;
}

TEST_F(MacroFile, DamagedFilesKeepTheGroupsReadBeforeTheFault) {
    using Mutate = std::function<void(json&)>;
    // Reading stops at the first bad group, which is dropped whole. With the fault in Second,
    // groupsKept is 1: Third is lost although it is sound, and a fault in the second macro takes
    // M1 with it. The range of num must be checked before the value is narrowed, since the low 16
    // bits of 65536 + 3 are just 3, which would pass the limit of 500.
    const struct {
        const char* what;
        Mutate mutate;
        std::size_t groupsKept;
        const char* errorPart;
    } cases[] = {
        {"macDly missing",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][1]["macData"].erase("macDly"); }, 1,
         "macDly"},
        {"num above 500",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["num"] = 501; }, 1, "num"},
        {"num whose low bits look small",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["num"] = 65536 + 3; }, 1,
         "num"},
        {"negative num",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["num"] = -1; }, 1, "num"},
        {"macSta short",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["macSta"].erase(499); }, 1,
         "macSta"},
        {"macVal empty",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["macVal"] = json::array(); },
         1, "macVal"},
        {"macDly not an array",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["macDly"] = 5; }, 1,
         "macDly"},
        {"extVal short",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["extVal"].erase(10); }, 1,
         "extVal"},
        {"extVal pair short",
         [](json& d) {
             // Entry 7 lies beyond the single step of this macro, yet its shape still counts: the
             // arrays are checked past num, not just up to it.
             d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["extVal"][7] = json::array({1});
         },
         1, "extVal"},
        {"macVal entry is text",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["macVal"][3] = "x"; }, 1,
         "type must be number, but is string"},
        {"rptType null",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["rptType"] = nullptr; }, 1,
         "type must be number, but is null"},
        {"macData missing", [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0].erase("macData"); },
         1, "macData"},
        {"macData an array",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["macData"] = json::array(); }, 1, ""},
        {"GrpGuid missing", [](json& d) { d["MacroGrpInfo"][1].erase("GrpGuid"); }, 1, "GrpGuid"},
        {"MacroGuid a number",
         [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"][0]["MacroGuid"] = 3; }, 1,
         "type must be string"},
        {"GrpName a string", [](json& d) { d["MacroGrpInfo"][1]["GrpName"] = "x"; }, 1, "name"},
        {"MacroInfo an object", [](json& d) { d["MacroGrpInfo"][1]["MacroInfo"] = json::object(); },
         1, "MacroInfo"},
        {"KeyName missing",
         [](json& d) {
             json key = json::object({{"Config", "KBProfile1"}});
             json dev = json::object({{"BindKeysData", json::array({key})}});
             d["MacroGrpInfo"][1]["MacroInfo"][0]["BindKeysInfo"] = json::array({dev});
         },
         1, "KeyName"},
        {"group not an object", [](json& d) { d["MacroGrpInfo"][0] = 7; }, 0, "group"},
        {"MacroGrpInfo an object", [](json& d) { d["MacroGrpInfo"] = json::object(); }, 0,
         "MacroGrpInfo"},
        {"root an array",
         [](json& d) {
             d = json::array({1, 2});
         },
         0, "library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = ThreeGroups();
        c.mutate(doc);
        const std::string original = doc.dump(4);
        WriteLibrary(original);
        // A fresh store per case, because a failed load leaves a store with a shortened library
        // and a bad copy still to be made.
        CMacroStore s(dir.path());
        MacroResult r = s.LoadMacroConfig();
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
        ASSERT_EQ(s.groups.size(), c.groupsKept);
        if (c.groupsKept > 0) {
            EXPECT_EQ(s.groups[0].GrpName, L"First");
        }
        // The document holds exactly the groups in memory, so edits land where they should.
        const std::size_t inDoc =
            s.doc.is_object() && s.doc.contains("MacroGrpInfo") ? s.doc["MacroGrpInfo"].size() : 0;
        EXPECT_EQ(inDoc, c.groupsKept);
        // The unreadable original is kept aside before the first save replaces it.
        EXPECT_FALSE(std::filesystem::exists(s.BadCopyPath()));
        // The index is that of the last group kept, so it is -1 when none was; adding to an empty
        // library must work as well.
        ASSERT_TRUE(s.AddGroup(L"New", static_cast<int>(s.groups.size()) - 1));
        EXPECT_EQ(ReadFileBytes(s.BadCopyPath()).value_or(""), original);
        CMacroStore reread(dir.path());
        ASSERT_TRUE(reread.LoadMacroConfig());
        EXPECT_EQ(reread.groups.size(), c.groupsKept + 1);
        std::filesystem::remove(s.BadCopyPath());
    }
}

// A file that does not parse offers no groups to keep, so unlike a damaged group it changes
// neither the records nor the document, and the following save restores the good library.
TEST_F(MacroFile, SyntaxErrorsLeaveTheLibraryInMemoryAlone) {
    SeedLibrary();
    const std::string good = LibraryBytes();
    ASSERT_TRUE(store.LoadMacroConfig());
    for (const std::string& bad : {good.substr(0, good.size() / 2), std::string("{\"MacroGrp"),
                                   std::string(""), std::string("\xff\xfe{}")}) {
        WriteLibrary(bad);
        EXPECT_FALSE(store.LoadMacroConfig());
        ASSERT_EQ(store.groups.size(), 2u);
        EXPECT_EQ(store.doc["MacroGrpInfo"].size(), 2u);
        ASSERT_TRUE(store.SaveMacroConfig());
        // The copy from the round before is still there, so each save has to replace it with the
        // latest unreadable bytes.
        EXPECT_EQ(ReadFileBytes(store.BadCopyPath()).value_or("?"), bad);
        EXPECT_EQ(LibraryBytes(), good);
    }
    // Once the file reads whole again, saves no longer set it aside.
    std::filesystem::remove(store.BadCopyPath());
    WriteLibrary(std::string("{ broken"));
    // This failed load marks the file to be set aside. No save follows until a good load has
    // cleared that mark, so no copy may appear.
    EXPECT_FALSE(store.LoadMacroConfig());
    WriteLibrary(good);
    ASSERT_TRUE(store.LoadMacroConfig());
    ASSERT_TRUE(store.SaveMacroConfig());
    EXPECT_FALSE(std::filesystem::exists(store.BadCopyPath()));
}

TEST_F(MacroFile, MissingFileChangesNothing) {
    store.groups = {MakeGroup(L"G", L"Kept")};
    store.RebuildMacroJson();
    // A missing file is reported as a failure too, but there are no bytes to set aside, so the
    // later save must leave no bad copy.
    EXPECT_FALSE(store.LoadMacroConfig());
    ASSERT_EQ(store.groups.size(), 1u);
    EXPECT_EQ(store.groups[0].GrpName, L"Kept");
    ASSERT_TRUE(store.SaveMacroConfig());  // creates the folder
    EXPECT_FALSE(std::filesystem::exists(store.BadCopyPath()));
}

TEST_F(MacroFile, NumbersKeepTheLowBitsOfTheirField) {
    // Values are cut to eight bits, not turned into a yes or no: 257 is 0x101 and gives 1, 256
    // gives 0, 1.9 loses its fraction, and -255 plus 256 is 1.
    const struct {
        json value;
        std::uint8_t flag;
    } flags[] = {{1, 1}, {true, 1}, {257, 1}, {256, 0}, {0, 0}, {false, 0}, {1.9, 1}, {-255, 1}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.value.dump());
        json doc = ThreeGroups();
        doc["MacroGrpInfo"][0]["ForbidView"] = f.value;
        doc["MacroGrpInfo"][0]["MacroInfo"][0]["ForbidView"] = f.value;
        WriteLibrary(doc);
        ASSERT_TRUE(store.LoadMacroConfig());
        EXPECT_EQ(store.groups[0].ForbidView, f.flag);
        EXPECT_EQ(store.groups[0].MacroInfo[0].ForbidView, f.flag);
    }
    json doc = ThreeGroups();
    json& m = doc["MacroGrpInfo"][0]["MacroInfo"][0];
    m.erase("ForbidView");
    // Units keep 16 bits: 0x10041 becomes 0x41, an A; 66.7 becomes 66, a B; true becomes 1.
    m["MacroName"] = json::array({0x10041, 66.7, true});
    m["BindKeys"] = 4294967297.0;
    m["macData"]["rptType"] = 0x1FF;
    m["macData"]["macRpt"] = 70000;
    m["macData"]["num"] = 2.9;
    m["macData"]["macDly"][0] = -5;
    // All 32 bits are set, which reads as -1 in a signed delay; the -5 above passes through
    // unchanged.
    m["macData"]["macDly"][1] = 4294967295u;
    // Both halves of a pair are unsigned 16-bit values: 65537 wraps to 1 and -1 to 65535.
    m["macData"]["extVal"][0] = json::array({65537, -1});
    WriteLibrary(doc);
    ASSERT_TRUE(store.LoadMacroConfig());
    const MacroRecord& r = store.groups[0].MacroInfo[0];
    EXPECT_EQ(r.ForbidView, 0);
    EXPECT_EQ(r.MacroName, std::wstring(L"AB") + wchar_t(1));
    EXPECT_EQ(r.BindKeys, 1);
    EXPECT_EQ(r.macData.rptType, 0xFF);
    EXPECT_EQ(r.macData.macRpt, 70000 - 65536);
    EXPECT_EQ(r.macData.num, 2);
    EXPECT_EQ(r.macData.macDly[0], -5);
    EXPECT_EQ(r.macData.macDly[1], -1);
    EXPECT_EQ(r.macData.extVal[0][0], 1);
    EXPECT_EQ(r.macData.extVal[0][1], 65535);
    // Counters and the carried-only fields are not read back.
    EXPECT_EQ(r.macData.numXY, 0);
}

TEST_F(MacroFile, RepeatedDeviceKeepsItsFirstList) {
    json doc = ThreeGroups();
    auto device = [](const char* config, const char* key) {
        json k = json::object({{"Config", config}, {"KeyName", key}});
        return json::object(
            {{"BindDeviceName", NameToJson(L"K")}, {"BindKeysData", json::array({k})}});
    };
    // Both entries name device K. The second is ignored rather than merged or allowed to
    // overwrite, so the key stays A.
    doc["MacroGrpInfo"][0]["MacroInfo"][0]["BindKeysInfo"] =
        json::array({device("KBProfile1", "A"), device("KBProfile2", "B")});
    WriteLibrary(doc);
    ASSERT_TRUE(store.LoadMacroConfig());
    const auto& info = store.groups[0].MacroInfo[0].BindKeysInfo;
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info.at(L"K")[0].KeyName, L"A");
}

TEST_F(MacroFile, RebuildFollowsTheGroupOrderAndDropsOtherKeys) {
    json doc = ThreeGroups();
    // A rebuild writes the document from the records alone, so this key, set only in the JSON, is
    // lost.
    doc["MacroGrpInfo"][0]["bEncrypt"] = 0;
    WriteLibrary(doc);
    ASSERT_TRUE(store.LoadMacroConfig());
    std::swap(store.groups[0], store.groups[2]);
    // Swapping the outer groups leaves Second in the middle, so the order of its macros can be
    // checked apart from the order of the groups.
    std::swap(store.groups[1].MacroInfo[0], store.groups[1].MacroInfo[1]);
    store.RebuildMacroJson();
    const json& g = store.doc["MacroGrpInfo"];
    EXPECT_EQ(g[0]["GrpGuid"], "G2");
    EXPECT_EQ(g[2]["GrpGuid"], "G0");
    EXPECT_FALSE(g[2].contains("bEncrypt"));
    EXPECT_EQ(g[1]["MacroInfo"][0]["MacroGuid"], "M2");
    store.groups.clear();
    store.RebuildMacroJson();
    EXPECT_EQ(store.doc, json::object());
}

TEST_F(MacroFile, FailedSavesAreReportedAndLeaveTheFile) {
    SeedLibrary();
    const std::string before = LibraryBytes();
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_FALSE(store.SaveMacroConfig());
    // The call reports failure but its group stays in memory, which is why three groups, not two,
    // reach the file at the end.
    EXPECT_FALSE(store.AddGroup(L"X", 0));
    EXPECT_FALSE(store.RenameMacro(0, 0, L"Y"));
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(LibraryBytes(), before);
    // The change stays in memory and reaches the file with the next save.
    ASSERT_TRUE(store.SaveMacroConfig());
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"].size(), 3u);
}

TEST(MacroNames, UniqueNames) {
    // A free base name is used as it is. Otherwise the lowest unused count from 0 is appended:
    // with New Group, New Group0 and New Group2 taken, the result is New Group1. For an existing
    // name to use up a count, the text after the base must read as a number throughout; its
    // leading whole digits are then the count, so 1.5 uses up 1 and 0e3 uses up 0.
    const struct {
        std::vector<const wchar_t*> existing;
        const wchar_t* expected;
    } cases[] = {
        {{}, L"New Group"},
        {{L"Other"}, L"New Group"},
        {{L"New Group"}, L"New Group0"},
        {{L"New Group", L"New Group0", L"New Group2"}, L"New Group1"},
        {{L"New Group0"}, L"New Group"},
        {{L"New Group", L"New Group-1"}, L"New Group0"},
        {{L"New Group", L"New Group0", L"New Group1.5"}, L"New Group2"},
        {{L"New Group", L"New Group 0"}, L"New Group1"},  // leading blank allowed
        {{L"New Group", L"New Group0 "}, L"New Group0"},  // trailing blank is not a number
        {{L"New Group", L"New Group0x"}, L"New Group0"},
        {{L"New Group", L"New Group0e3"}, L"New Group1"},  // exponent allowed, counts as 0
        {{L"New Group", L"New Group+0"}, L"New Group1"},
        {{L"New Group", L"New Group.5"}, L"New Group0"},           // no leading digits: no count
        {{L"New Group", L"New Group99999999999"}, L"New Group0"},  // beyond 32 bits
        {{L"new group"}, L"New Group"},                            // case matters
    };
    for (const auto& c : cases) {
        CMacroStore s("/nonexistent");
        // Holder is group 0 and gets a macro for every name, so one list checks group names and
        // macro names by the same rules. Its own name matches none of the cases.
        s.groups.push_back(MakeGroup(L"G", L"Holder"));
        for (const wchar_t* n : c.existing) {
            s.groups.push_back(MakeGroup(L"G", n));
            s.groups[0].MacroInfo.push_back(MakeMacro(L"M", n));
        }
        EXPECT_EQ(s.UniqueGroupName(L"New Group"), c.expected);
        EXPECT_EQ(s.UniqueMacroName(0, L"New Group"), c.expected);
    }
    CMacroStore s("/nonexistent");
    EXPECT_EQ(s.UniqueMacroName(3, L"New Macro"), L"New Macro");  // no such group
}

TEST(MacroNames, GuidText) {
    const std::wstring g = CMacroStore::NewGuidString().str();
    ASSERT_EQ(g.size(), 36u);
    for (std::size_t i = 0; i < g.size(); ++i) {
        // Dashes fall after 8, 4, 4 and 4 digits, which with 12 more digits makes 36 characters;
        // lowercase hex digits are not accepted.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(g[i], L'-');
        } else {
            EXPECT_TRUE((g[i] >= L'0' && g[i] <= L'9') || (g[i] >= L'A' && g[i] <= L'F')) << i;
        }
    }
    EXPECT_NE(CMacroStore::NewGuidString(), CMacroStore::NewGuidString());
}

}  // namespace
