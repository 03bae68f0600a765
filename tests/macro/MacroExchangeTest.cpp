// Group export and import, and the reset to the factory library.
#include "tests/macro/MacroTestSupport.h"

using nlohmann::json;

namespace {

// Runs group export, group import and the library reset against a seeded store holding Office and
// Games, and checks memory and disk separately. SetUp adds key bindings and saves, so a test
// starts with store.groups, store.doc and the library file in step. Import tests feed on files
// written by Export, some of them damaged through JSON edits first. Tests of refused operations
// take LibraryBytes beforehand and compare afterwards, since a half-applied change could show in
// the file, the records or the document.
class MacroExchange : public MacroLibraryTest {
protected:
    void SetUp() override {
        SeedLibrary();
        // Copy and Burst are bound to keys.
        store.groups[0].MacroInfo[0].BindKeys = 2;
        store.groups[0].MacroInfo[0].BindKeysInfo[L"Talq K104"] = {{L"KBProfile1", L"A"},
                                                                   {L"KBProfile1", L"Fn + B"}};
        store.groups[1].MacroInfo[0].BindKeys = 1;
        store.groups[1].MacroInfo[0].BindKeysInfo[L"Talq M8"] = {{L"MouseProfile2", L"Key 4"}};
        store.RebuildMacroJson();
        ASSERT_TRUE(store.SaveMacroConfig());
    }
    std::string Export(int g, const std::string& name) {
        const std::string path = dir / name;
        EXPECT_TRUE(store.ExportMacroGroup(g, path));
        return path;
    }
    std::vector<std::wstring> GroupNames() const {
        std::vector<std::wstring> names;
        for (const auto& g : store.groups) names.push_back(g.GrpName.str());
        return names;
    }
};

TEST_F(MacroExchange, ExportLeavesBindingsBehind) {
    const json file = json::parse(*ReadFileBytes(Export(0, "office.Macro.Config")));
    EXPECT_EQ(ReadFileBytes(dir / "office.Macro.Config").value(), file.dump(4));
    EXPECT_EQ(file["GrpGuid"], "G-OFFICE");
    EXPECT_EQ(file["GrpName"], NameToJson(L"Office"));
    EXPECT_EQ(file["ForbidView"], false);
    ASSERT_EQ(file["MacroInfo"].size(), 2u);
    for (const auto& m : file["MacroInfo"]) {
        EXPECT_EQ(m["BindKeys"], 0);
        EXPECT_FALSE(m.contains("BindKeysInfo"));
        // The arrays go out at their full 500 entries, however few steps the macro has; import
        // refuses shorter ones.
        EXPECT_EQ(m["macData"]["macVal"].size(), 500u);
    }
    // The library itself keeps its bindings.
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"][0]["MacroInfo"][0]["BindKeys"], 2);
    EXPECT_FALSE(store.ExportMacroGroup(2, dir / "none.Macro.Config"));
    EXPECT_FALSE(store.ExportMacroGroup(0, ""));
    // Export does not create a missing folder, unlike a save of the library.
    EXPECT_FALSE(store.ExportMacroGroup(0, dir / "missing-folder/x.Macro.Config"));
}

TEST_F(MacroExchange, ImportAddsUniqueGroupsWithFreshGuids) {
    const std::string office = Export(0, "office.Macro.Config");
    // The position is the index the new group takes, so Games moves from 1 to 2.
    ASSERT_TRUE(store.ImportMacroGroup(1, {office}));
    ASSERT_EQ(GroupNames(), (std::vector<std::wstring>{L"Office", L"Office (2)", L"Games"}));
    const MacroGroupRecord& added = store.groups[1];
    EXPECT_NE(added.GrpGuid, L"G-OFFICE");
    EXPECT_EQ(added.GrpGuid.GetLength(), 36);
    EXPECT_EQ(added.MacroInfo[0].MacroGuid, L"M-COPY");  // macros keep their GUIDs
    EXPECT_EQ(added.MacroInfo[0].BindKeys, 0);
    EXPECT_TRUE(added.MacroInfo[0].BindKeysInfo.empty());
    EXPECT_EQ(added.MacroInfo[0].macData.num, 2);
    const json file = LibraryJson();
    // RebuildMacroJson drops a bEncrypt key, so this one comes from the import itself and is gone
    // after a later rebuild.
    EXPECT_EQ(file["MacroGrpInfo"][1]["bEncrypt"], 0);
    EXPECT_EQ(file["MacroGrpInfo"][1]["GrpName"], NameToJson(L"Office (2)"));

    // Twice the same file: two more groups, with the same macro GUIDs.
    ASSERT_TRUE(store.ImportMacroGroup(3, {office}));
    // With four groups present, position 99 is past the end; the group is appended at index 4
    // instead of being refused.
    ASSERT_TRUE(store.ImportMacroGroup(99, {office}));
    ASSERT_EQ(store.groups.size(), 5u);
    EXPECT_EQ(store.groups[3].GrpName, L"Office (3)");
    EXPECT_EQ(store.groups[4].GrpName, L"Office (4)");
    EXPECT_EQ(store.groups[4].MacroInfo[0].MacroGuid, L"M-COPY");
    CMacroStore fresh(dir.path());
    ASSERT_TRUE(fresh.LoadMacroConfig());
    EXPECT_EQ(fresh.groups.size(), 5u);
}

// Each chosen file goes in at the same position, so a later one pushes the earlier one down: a
// puts Office (2) at 1, then b puts Games (2) at 1 and Office (2) moves to 2.
TEST_F(MacroExchange, FilesChosenTogetherEndUpLastFirst) {
    const std::string a = Export(0, "a.Macro.Config");
    const std::string b = Export(1, "b.Macro.Config");
    ASSERT_TRUE(store.ImportMacroGroup(1, {a, b}));
    EXPECT_EQ(GroupNames(),
              (std::vector<std::wstring>{L"Office", L"Games (2)", L"Office (2)", L"Games"}));
    // Two files of the same group in one choice get two names.
    ASSERT_TRUE(store.ImportMacroGroup(0, {a, a}));
    // The first copy takes (3); the second must count that new name as taken, so it becomes (4)
    // and lands in front.
    EXPECT_EQ(store.groups[0].GrpName, L"Office (4)");
    EXPECT_EQ(store.groups[1].GrpName, L"Office (3)");
}

TEST_F(MacroExchange, ImportIsAllOrNothing) {
    const std::string good = Export(0, "good.Macro.Config");
    json shortArrays = json::parse(*ReadFileBytes(good));
    shortArrays["MacroInfo"][1]["macData"]["macDly"].erase(3);
    json bigCount = json::parse(*ReadFileBytes(good));
    bigCount["MacroInfo"][0]["macData"]["num"] = 600;
    json textUnit = json::parse(*ReadFileBytes(good));
    textUnit["GrpName"][0] = "O";
    json noGuid = json::parse(*ReadFileBytes(good));
    noGuid["MacroInfo"][0].erase("MacroGuid");
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"not-json", "this is not json"},      {"truncated", ReadFileBytes(good)->substr(0, 2000)},
        {"short-arrays", shortArrays.dump(4)}, {"big-count", bigCount.dump(4)},
        {"text-unit", textUnit.dump(4)},       {"no-macro-guid", noGuid.dump(4)},
    };
    const std::string before = LibraryBytes();
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".Macro.Config");
        ASSERT_TRUE(WriteFileAtomic(path, c.bytes));
        // The bad file sits between two good ones: a good group ahead of the fault must not stay
        // behind, nor one after it get in.
        MacroResult r = store.ImportMacroGroup(0, {good, path, good});
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
        EXPECT_EQ(LibraryBytes(), before);
        EXPECT_EQ(store.groups.size(), 2u);
        EXPECT_EQ(store.doc["MacroGrpInfo"].size(), 2u);
    }
}

// Separates files that are passed over from files that fail the import: a missing file, a group
// without GrpName and a root that is no object leave the call successful with nothing added.
TEST_F(MacroExchange, ImportSkipsWhatItCannotUse) {
    const std::string before = LibraryBytes();
    const std::string noName = dir / "noname.Macro.Config";
    ASSERT_TRUE(WriteFileAtomic(noName, R"({"GrpGuid": "X", "MacroInfo": []})"));
    const std::string array = dir / "array.Macro.Config";
    ASSERT_TRUE(WriteFileAtomic(array, "[1, 2]"));
    EXPECT_TRUE(store.ImportMacroGroup(0, {dir / "missing.Macro.Config", noName, array}));
    EXPECT_EQ(LibraryBytes(), before);
    EXPECT_EQ(store.groups.size(), 2u);
    EXPECT_FALSE(store.ImportMacroGroup(0, {}));  // nothing chosen

    // A group file without a flag or macros is accepted as it is.
    const std::string bare = dir / "bare.Macro.Config";
    ASSERT_TRUE(WriteFileAtomic(bare, json({{"GrpName", NameToJson(L"Bare")}}).dump()));
    ASSERT_TRUE(store.ImportMacroGroup(2, {bare}));
    ASSERT_EQ(store.groups.size(), 3u);
    EXPECT_EQ(store.groups[2].GrpName, L"Bare");
    EXPECT_TRUE(store.groups[2].MacroInfo.empty());
    // The flag defaults to the number 0 here, while a rebuilt document holds false; the JSON
    // library does not treat the two as equal.
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"][2]["ForbidView"], 0);
}

TEST_F(MacroExchange, ImportThatCannotSaveChangesNothing) {
    const std::string office = Export(0, "office.Macro.Config");
    const std::string before = LibraryBytes();
    // Set only after the export has written its file. The hook is not part of the store, so it has
    // to be cleared again or it would outlive this test.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_FALSE(store.ImportMacroGroup(0, {office}));
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(LibraryBytes(), before);
    // A failed AddGroup keeps its change in memory, but a failed import must leave both the
    // records and the document at two groups.
    EXPECT_EQ(store.groups.size(), 2u);
    EXPECT_EQ(store.doc["MacroGrpInfo"].size(), 2u);
}

TEST_F(MacroExchange, ResetWithTheFactoryLibrary) {
    // This store only builds the factory document and is never saved; saving it would overwrite
    // the seeded library, which shares its folder.
    CMacroStore factory(dir.path());
    factory.groups = {MakeGroup(L"G-F", L"Factory", {MakeMacro(L"M-F", L"Hello", {{0x0B, 1, 5}})})};
    factory.RebuildMacroJson();
    std::filesystem::create_directories(dir / "MacroDataReset");
    const std::string factoryBytes = factory.SerializedDoc();
    ASSERT_TRUE(WriteFileAtomic(store.FactoryPath(), factoryBytes));
    const std::string before = LibraryBytes();

    ASSERT_TRUE(store.ResetMacroConfig());
    EXPECT_EQ(ReadFileBytes(store.BackupPath()).value_or(""), before);
    EXPECT_EQ(LibraryBytes(), factoryBytes);
    ASSERT_EQ(store.groups.size(), 1u);
    EXPECT_EQ(store.groups[0].GrpName, L"Factory");
    EXPECT_EQ(store.groups[0].MacroInfo[0].macData.macVal[0], 0x0B);
}

TEST_F(MacroExchange, ResetWithoutTheFactoryLibraryEmptiesIt) {
    const std::string before = LibraryBytes();
    ASSERT_TRUE(store.ResetMacroConfig());
    EXPECT_EQ(ReadFileBytes(store.BackupPath()).value_or(""), before);
    EXPECT_TRUE(store.groups.empty());
    // An empty library has no MacroGrpInfo key at all, not an empty array.
    EXPECT_FALSE(LibraryJson().contains("MacroGrpInfo"));
    // An empty library resets to an empty one.
    ASSERT_TRUE(store.ResetMacroConfig());
    EXPECT_TRUE(store.groups.empty());
}

TEST_F(MacroExchange, ResetThatCannotKeepTheBackupChangesNothing) {
    std::filesystem::create_directories(dir / "MacroDataReset");
    ASSERT_TRUE(WriteFileAtomic(store.FactoryPath(), "{}"));
    const std::string before = LibraryBytes();
    // Atomic writes now fail, the one for the backup included; reset must then stop before it
    // replaces the library or the records.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_FALSE(store.ResetMacroConfig());
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(LibraryBytes(), before);
    EXPECT_EQ(store.groups.size(), 2u);
}

TEST_F(MacroExchange, ResetToAnUnreadableFactoryLibraryIsReported) {
    std::filesystem::create_directories(dir / "MacroDataReset");
    ASSERT_TRUE(WriteFileAtomic(store.FactoryPath(), "{ broken"));
    const std::string before = LibraryBytes();
    // The call fails, yet the backup is already made by then, so the old library can be recovered
    // from it.
    EXPECT_FALSE(store.ResetMacroConfig());
    EXPECT_EQ(ReadFileBytes(store.BackupPath()).value_or(""), before);
}

}  // namespace
