// Export and import of "*.Mouse.Config" files: the name check, the refusals, and that a
// refused or failed import leaves the configuration file as it was.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "mouse/MouseConfig.h"
#include "mouse/MouseTransfer.h"
#include "platform/Files.h"
#include "MouseTestUtil.h"

using nlohmann::json;

namespace {

const char* const kConfig = "Config/MouseConfig.json";

// A device folder with a saved configuration.
void SaveSample(const MouseFolder& folder, int fire) {
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
    // failed save does not by itself stop the calling test.
    CMouseConfig config;
    config.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    config.KeyMaps[0][L"btn_MouseKey_Click0"].Code = 1;
    // The fire value is the mark that tells one saved file from another in the tests below.
    config.DpiProfiles[0].firevalue = fire;
    ASSERT_TRUE(config.SaveConfigFile(folder.DuiPath(kConfig)));
}

// Saves a configuration and exports it to out.Mouse.Config in the same folder, replacing an
// earlier export. It returns a string, so it can only use EXPECT, and a failed export shows up as
// an empty or old text.
std::string ExportFrom(const MouseFolder& folder, const CDuiString& name, int fire) {
    SaveSample(folder, fire);
    EXPECT_EQ(
        ExportMouseConfigFile(folder.DuiPath(kConfig), name, folder.DuiPath("out.Mouse.Config")),
        MouseExportStatus::Exported);
    return folder.Read("out.Mouse.Config");
}

}  // namespace

// The name is stored as a list of UTF-16 units, M1 being 77 and 49, beside the unchanged
// configuration. The file has Windows line ends and no line break after the last brace.
TEST(MouseTransfer, ExportAddsTheName) {
    MouseFolder folder;
    const std::string text = ExportFrom(folder, L"M1", 5);
    json doc = json::parse(text);
    EXPECT_EQ(doc["MouseName"], json({77, 49}));
    EXPECT_EQ(doc["mouseconfig"]["mouseadv"][0]["firevalue"], 5);
    EXPECT_EQ(doc.size(), 2u);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');

    // characters beyond the BMP travel as surrogate pairs
    ExportFrom(folder, L"M\U0001F5B1", 5);
    EXPECT_EQ(json::parse(folder.Read("out.Mouse.Config"))["MouseName"],
              json({77, 0xD83D, 0xDDB1}));
}

// Each failure has its own status. The source is tried first missing and then broken, and neither
// attempt may leave a target file behind.
TEST(MouseTransfer, ExportFailures) {
    MouseFolder folder;
    const CDuiString target = folder.DuiPath("out.Mouse.Config");
    EXPECT_EQ(ExportMouseConfigFile(folder.DuiPath(kConfig), L"M1", target),
              MouseExportStatus::ConfigUnreadable);
    folder.Write(kConfig, "{ broken");
    EXPECT_EQ(ExportMouseConfigFile(folder.DuiPath(kConfig), L"M1", target),
              MouseExportStatus::ConfigInvalid);
    EXPECT_FALSE(folder.Exists("out.Mouse.Config"));

    SaveSample(folder, 1);
    EXPECT_EQ(ExportMouseConfigFile(folder.DuiPath(kConfig), L"M1", L""),
              MouseExportStatus::NoTarget);
    // The folder no/such does not exist and the export does not create it.
    EXPECT_EQ(ExportMouseConfigFile(folder.DuiPath(kConfig), L"M1",
                                    folder.DuiPath("no/such/out.Mouse.Config")),
              MouseExportStatus::WriteFailed);
}

TEST(MouseTransfer, ImportChecksTheFileFirst) {
    MouseFolder source;
    const std::string exported = ExportFrom(source, L"M1", 9);
    json good = json::parse(exported);

    // Each call changes a fresh copy of the good document, so every case differs from a valid file
    // in one point only.
    auto with = [&](auto change) {
        json doc = good;
        change(doc);
        return doc.dump();
    };
    // A name element may have a fraction, which is cut, so 77.9 still reads as M. It must fit 16
    // bits: 65536 + 49 would turn into the right 49 if it were merely truncated, and has to be
    // refused instead. The mouse's name is reported with a refusal only when it could be read and
    // is a different one.
    const struct {
        const char* what;
        std::string text;
        const wchar_t* mouse;
        MouseImportStatus status;
        const wchar_t* fileName;  // the name reported with a refusal, or null
    } cases[] = {
        {"same name", exported, L"M1", MouseImportStatus::Imported, nullptr},
        {"case ignored", exported, L"m1", MouseImportStatus::Imported, nullptr},
        {"fraction cut", with([](json& d) { d["MouseName"][0] = 77.9; }), L"M1",
         MouseImportStatus::Imported, nullptr},
        {"other mouse", exported, L"M2", MouseImportStatus::Refused, L"M1"},
        {"no name", with([](json& d) { d.erase("MouseName"); }), L"M1", MouseImportStatus::Refused,
         nullptr},
        {"keyboard file", R"({"SingleProfile": 0, "KBConfig": {}})", L"M1",
         MouseImportStatus::Refused, nullptr},
        {"name element text", with([](json& d) { d["MouseName"][1] = "1"; }), L"M1",
         MouseImportStatus::Refused, nullptr},
        {"name element too large", with([](json& d) { d["MouseName"][1] = 65536 + 49; }), L"M1",
         MouseImportStatus::Refused, nullptr},
        {"name not a list", with([](json& d) { d["MouseName"] = "M1"; }), L"M1",
         MouseImportStatus::Refused, nullptr},
        {"not JSON", "{\"MouseName\": [77, 49", L"M1", MouseImportStatus::Refused, nullptr},
        {"no configuration", R"({"MouseName": [77, 49]})", L"M1", MouseImportStatus::Refused,
         nullptr},
        {"configuration cut short",
         with([](json& d) { d["mouseconfig"]["mouseadv"][1].erase("cruseldpi"); }), L"M1",
         MouseImportStatus::Refused, nullptr},
    };
    for (const auto& c : cases) {
        MouseFolder target;
        SaveSample(target, 1);
        const std::string before = target.Read(kConfig);
        target.Write("chosen.Mouse.Config", c.text);

        MouseImportResult r = ImportMouseConfigFile(c.mouse, target.DuiPath("chosen.Mouse.Config"),
                                                    target.DuiPath(kConfig));
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.reason;
        EXPECT_EQ(r.Imported(), c.status == MouseImportStatus::Imported) << c.what;
        EXPECT_EQ(r.hasFileMouseName, c.fileName != nullptr) << c.what;
        if (c.fileName) {
            EXPECT_EQ(r.fileMouseName, c.fileName) << c.what;
        }
        // The comparison is byte for byte. The changed documents are dumped without line breaks,
        // so a successful import must copy the chosen file as it is and not write it anew.
        EXPECT_EQ(target.Read(kConfig), c.status == MouseImportStatus::Imported ? c.text : before)
            << c.what;
    }
}

// An imported file still carries MouseName, and the normal load has to accept that extra key. Fire
// value 42 in place of 1 shows that the content came from the source.
TEST(MouseTransfer, ImportedFileReadsBackAsTheConfiguration) {
    MouseFolder source;
    ExportFrom(source, L"Talq M8 Mouse", 42);
    MouseFolder target;
    SaveSample(target, 1);
    ASSERT_TRUE(ImportMouseConfigFile(L"talq m8 MOUSE", source.DuiPath("out.Mouse.Config"),
                                      target.DuiPath(kConfig))
                    .Imported());
    CMouseConfig config;
    ASSERT_TRUE(config.LoadConfigFile(target.Folder()));
    EXPECT_EQ(config.DpiProfiles[0].firevalue, 42);
}

// An empty path, as when no file was chosen, and a path to no file both count as not opened, apart
// from a file that was read and refused.
TEST(MouseTransfer, ImportWithoutAFileOrWithAFailedWrite) {
    MouseFolder folder;
    SaveSample(folder, 3);
    const std::string before = folder.Read(kConfig);
    EXPECT_EQ(ImportMouseConfigFile(L"M1", L"", folder.DuiPath(kConfig)).status,
              MouseImportStatus::NotOpened);
    EXPECT_EQ(
        ImportMouseConfigFile(L"M1", folder.DuiPath("none.Mouse.Config"), folder.DuiPath(kConfig))
            .status,
        MouseImportStatus::NotOpened);

    MouseFolder source;
    ExportFrom(source, L"M1", 8);
    // The hook makes the write fail after the file has passed every check, which is the only way
    // here to reach WriteFailed.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    MouseImportResult r =
        ImportMouseConfigFile(L"M1", source.DuiPath("out.Mouse.Config"), folder.DuiPath(kConfig));
    // The hook is global and would make the writes of later tests fail too, so it is removed
    // before the results are looked at.
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(r.status, MouseImportStatus::WriteFailed);
    EXPECT_EQ(folder.Read(kConfig), before);
}

// The factory copy is checked as a whole configuration before it replaces the current file. Valid
// JSON with an empty mouseconfig is not enough, and after either refusal the current file is
// unchanged.
TEST(MouseTransfer, ResetTakesTheFactoryCopy) {
    MouseFolder folder;
    SaveSample(folder, 3);
    const std::string current = folder.Read(kConfig);
    EXPECT_FALSE(ResetMouseConfigFile(folder.Folder()));  // no factory copy
    folder.Write("Config/ResetMouseConfig.json", "{\"mouseconfig\": {}}");
    EXPECT_FALSE(ResetMouseConfigFile(folder.Folder()));  // not a whole configuration
    EXPECT_EQ(folder.Read(kConfig), current);

    MouseFolder factory;
    SaveSample(factory, 11);
    folder.Write("Config/ResetMouseConfig.json", factory.Read(kConfig));
    EXPECT_TRUE(ResetMouseConfigFile(folder.Folder()));
    // The reset takes the factory file over byte for byte.
    EXPECT_EQ(folder.Read(kConfig), factory.Read(kConfig));
}
