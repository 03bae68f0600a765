// The extra-font list and adding its fonts to the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "prefs/ExtraFonts.h"
#include "prefs/Language.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UIManager.h"
#include "toolkit/UIlib.h"

namespace {

namespace fs = std::filesystem;

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text is on disk before the caller reads it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Flattens the map to "name=path;" pieces so that one string comparison checks names, paths and
// count. The order is the map's key order, not the file's: Zeta listed before Alpha comes out as
// Alpha first.
std::string Listed(const std::map<CDuiString, CDuiString>& fonts) {
    std::string out;
    for (const auto& [name, path] : fonts) out += DuiToUtf8(name) + "=" + DuiToUtf8(path) + ";";
    return out;
}

// A TrueType file of a Debian font package, or empty when none is installed.
std::string SystemTtf() {
    std::error_code ec;
    for (const char* root : {"/usr/share/fonts/truetype", "/usr/share/fonts"}) {
        if (!fs::is_directory(root, ec)) continue;
        // The error_code forms keep an unreadable folder from throwing: an error ends this walk
        // and the search goes on with the next root.
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().extension() == ".ttf") return it->path().string();
        }
    }
    return {};
}

// Runs the test body with dir as the current directory (the executable's folder stands in).
class CurrentDir {
public:
    // m_old is initialised before the body changes the directory, so it holds the previous one.
    explicit CurrentDir(const std::string& dir) : m_old(fs::current_path()) { fs::current_path(dir); }
    // Tests create this object after their TempDir, so the process leaves the folder before the
    // folder is removed.
    ~CurrentDir() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

// A list's faults are lines of the log's "files" category: written while it is switched on.
class FilesLogOn {
public:
    FilesLogOn() {
        // Setting the variable is not enough: the log takes it over when ReadLogEnvironment runs,
        // here and in the destructor.
        setenv("TALQ_LOG", "files", 1);
        ReadLogEnvironment();
    }
    ~FilesLogOn() {
        unsetenv("TALQ_LOG");
        ReadLogEnvironment();
    }
};

TEST(ExtraFontList, EntriesAndFailures) {
    FilesLogOn log;
    // Reading stops at the first faulty entry and keeps those before it: with "Two" lacking its
    // path, "One" stays and "Three" is not listed although it is complete.
    struct Case {
        const char* name;
        const char* json;
        const char* listed;
        bool reportsError;
    } cases[] = {
        {"two fonts in key order",
         R"({"Font":[{"FontName":"Zeta","FontPath":"res/Font/z.ttf"},{"FontName":"Alpha","FontPath":"/abs/a.ttf"}]})",
         "Alpha=/abs/a.ttf;Zeta=res/Font/z.ttf;", false},
        {"second entry lacks FontPath",
         R"({"Font":[{"FontName":"One","FontPath":"1.ttf"},{"FontName":"Two"},{"FontName":"Three","FontPath":"3.ttf"}]})",
         "One=1.ttf;", true},
        {"a later entry of the same name wins",
         R"({"Font":[{"FontName":"Same","FontPath":"old.ttf"},{"FontName":"Same","FontPath":"new.ttf"}]})",
         "Same=new.ttf;", false},
        {"UTF-8 names", R"({"Font":[{"FontName":"\u5b8b\u4f53","FontPath":"simsun.ttf"}]})",
         "\xE5\xAE\x8B\xE4\xBD\x93=simsun.ttf;", false},
        {"a path that is not text", R"({"Font":[{"FontName":"A","FontPath":"a.ttf"},{"FontName":"B","FontPath":7}]})",
         "A=a.ttf;", true},
        {"no Font array", R"({"Fonts":[]})", "", true},
        {"empty array", R"({"Font":[]})", "", false},
        {"not JSON", "{\"Font\":[{\"FontName\":\"A\",\"FontPath\":\"a.ttf\"}", "", true},
        {"empty file", "", "", true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "ExFont.json", c.json);
        // The capture must start before the list is read and end before the next case begins,
        // because only one capture of stderr can be open at a time.
        testing::internal::CaptureStderr();
        auto fonts = ReadExtraFontList(Utf8ToDui(dir / "ExFont.json"));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Listed(fonts), c.listed) << c.name;
        EXPECT_EQ(!err.empty(), c.reportsError) << c.name << ": " << err;
    }
    testing::internal::CaptureStderr();
    // A missing list is no fault and logs nothing, even with the category on, while the empty file
    // in the table above is reported.
    EXPECT_TRUE(ReadExtraFontList(Utf8ToDui(dir / "missing.json")).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // With the log off, a faulty list says nothing.
    unsetenv("TALQ_LOG");
    ReadLogEnvironment();
    // This text is broken JSON, so the silence checked below comes from the log being off and not
    // from a good list.
    WriteFile(dir / "ExFont.json", "{");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadExtraFontList(Utf8ToDui(dir / "ExFont.json")).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(DuiToUtf8(ExtraFontFilePath(L"/opt/talq/")), "/opt/talq/res/Language/ExFont.json");
}

// A path starting with a slash stays as it is. Others get "./" in front and slashes for
// backslashes, so "res\\Font\\a.ttf" opens as "./res/Font/a.ttf". An empty path stays empty.
TEST(ExtraFontList, FontPathIsAFileBelowTheCurrentDirectory) {
    struct Case {
        const wchar_t* path;
        const char* open;
    } cases[] = {
        {L"/usr/share/fonts/a.ttf", "/usr/share/fonts/a.ttf"},
        {L"res\\Font\\a.ttf", "./res/Font/a.ttf"},
        {L"a.ttf", "./a.ttf"},
        {L":/fonts/a.ttf", "./:/fonts/a.ttf"},  // never a built-in resource
        {L"", ""},
    };
    TempDir dir;
    CurrentDir cd(dir.path());
    for (const auto& c : cases) EXPECT_EQ(DuiToUtf8(FontFileToOpen(c.path)), c.open) << DuiToUtf8(c.path);
}

// Gives each test its own folder and its own CExtraFonts: List writes the font list there and
// Install reads that same file, so a test calls List first.
class ExtraFontsInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ttf = SystemTtf();
        // GTEST_SKIP returns from SetUp and the test body does not run, so the tests can use ttf
        // without checking it.
        if (ttf.empty()) GTEST_SKIP() << "no TrueType font installed under /usr/share/fonts";
        CPaintManagerUI::SetInstance();
    }
    // The entries are pasted in as raw JSON, so the caller supplies the commas between them and
    // doubles any backslash.
    void List(const std::string& entries) { WriteFile(dir / "ExFont.json", "{\"Font\":[" + entries + "]}"); }
    // Returns how many fonts this call added, so a repeated install of the same list gives 0.
    int Install() { return fonts.Install(Utf8ToDui(dir / "ExFont.json")); }

    std::string ttf;
    TempDir dir;
    // Declared after dir and so destroyed before it, while the font files still exist.
    CExtraFonts fonts;
};

TEST_F(ExtraFontsInstall, FontsThatCannotBeAddedAreLeftOut) {
    WriteFile(dir / "notafont.ttf", "plain text");
    // The slash operator binds tighter than plus, so each path is a std::string before the
    // literals are joined to it. The usable font stands between two bad ones to show that a
    // failure does not stop the entries after it.
    List(R"({"FontName":"A Missing","FontPath":")" + dir / "none.ttf" + R"("},)" +
         R"({"FontName":"B Real","FontPath":")" + ttf + R"("},)" +
         R"({"FontName":"C Text","FontPath":")" + dir / "notafont.ttf" + R"("})");
    EXPECT_EQ(Install(), 1);
    // Listed keeps all three entries of the file, while Installed holds just the one that could be
    // added.
    EXPECT_EQ(fonts.Listed().size(), 3u);
    EXPECT_EQ(Listed(fonts.Installed()), "B Real=" + ttf + ";");
    // Installing again adds nothing twice.
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(fonts.RemoveAll(), 1);
    EXPECT_TRUE(fonts.Installed().empty());
    // A second removal finds nothing left to remove.
    EXPECT_EQ(fonts.RemoveAll(), 0);
    // Removed fonts can be added again.
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(fonts.RemoveAll(), 1);
}

TEST_F(ExtraFontsInstall, SecondEntryWithoutFontPathInstallsTheFirstOnly) {
    FilesLogOn log;
    List(R"({"FontName":"First","FontPath":")" + ttf + R"("},{"FontName":"Second"})");
    testing::internal::CaptureStderr();
    // A faulty list still installs the entries read before the fault, so the count is 1 although
    // an error is logged.
    EXPECT_EQ(Install(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Listed(fonts.Installed()), "First=" + ttf + ";");
    EXPECT_EQ(fonts.RemoveAll(), 1);
}

TEST_F(ExtraFontsInstall, RelativePathsAreBelowTheCurrentDirectory) {
    // copy_file does not create folders, so the target folder has to exist first.
    fs::create_directories(dir / "res/Font");
    fs::copy_file(ttf, dir / "res/Font/Real.ttf");
    fs::copy_file(ttf, dir / ":Colon.ttf");
    CurrentDir cd(dir.path());
    // The raw string keeps both backslashes, and the JSON reader turns each pair into one.
    List(R"({"FontName":"Rel","FontPath":"res\\Font\\Real.ttf"},{"FontName":"Colon","FontPath":":Colon.ttf"})");
    EXPECT_EQ(Install(), 2);
    // Installed gives the paths as they were opened, with "./" in front. Two names with copies of
    // the same font count as two fonts.
    EXPECT_EQ(Listed(fonts.Installed()), "Colon=./:Colon.ttf;Rel=./res/Font/Real.ttf;");
    EXPECT_EQ(fonts.RemoveAll(), 2);
    // Nothing was written beside the fonts.
    EXPECT_FALSE(fs::exists(dir / "res/Font/Rel"));
    // Only Real.ttf may be in the folder; a default directory_iterator is the end, so the distance
    // is the number of entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "res/Font"), fs::directory_iterator()), 1);
}

TEST_F(ExtraFontsInstall, MissingListInstallsNothing) {
    EXPECT_EQ(fonts.Install(Utf8ToDui(dir / "none.json")), 0);
    EXPECT_TRUE(fonts.Listed().empty());
    EXPECT_EQ(fonts.RemoveAll(), 0);
}

// The shipped files: every language file's face is DejaVu Sans or a font of the shipped list,
// and once the list is installed each listed file holds the family it is listed under.
TEST(ShippedFonts, EveryLanguageFaceResolvesOnceTheListIsInstalled) {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    // Without the variable the test fails rather than skips, as the shipped files could not be
    // found.
    ASSERT_NE(src, nullptr);
    const fs::path folder = fs::path(src) / "res/Language";
    const CDuiString list = Utf8ToDui((folder / "ExFont.json").string());
    const auto listed = ReadExtraFontList(list);
    ASSERT_FALSE(listed.empty());
    for (const auto& [name, path] : listed) {
        // Checked before installing, so a font package absent from the machine skips the test
        // instead of failing the count below.
        if (!fs::exists(DuiToUtf8(path)))
            GTEST_SKIP() << DuiToUtf8(path) << " (" << DuiToUtf8(name)
                         << ") is missing: its Debian package is not installed; tools/setup.sh "
                            "installs it";
    }
    CPaintManagerUI::SetInstance();
    CExtraFonts fonts;
    EXPECT_EQ(fonts.Install(list), static_cast<int>(listed.size()));
    for (const auto& [name, file] : fonts.Installed()) {
        // A font file can hold several families, so it is enough that the listed name is among
        // them.
        auto families = ApplicationFontFamilies(file);
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end())
            << DuiToUtf8(file) << " does not hold " << DuiToUtf8(name);
    }
    int languages = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        // rfind from place 0 can match only at the start, which makes it a prefix test;
        // ExFont.json in the same folder is passed over.
        if (file.rfind("lan_", 0) != 0 || entry.path().extension() != ".ini") continue;
        ++languages;
        const CDuiString face = LoadLanguageFile(Utf8ToDui(entry.path().string())).FontName;
        EXPECT_TRUE(face == L"DejaVu Sans" || listed.count(face))
            << file << ": " << DuiToUtf8(face) << " is not in ExFont.json";
        // Needs the list still installed, so RemoveAll waits until after this loop.
        EXPECT_TRUE(IsFontFamilyKnown(face)) << file << ": " << DuiToUtf8(face);
    }
    // Keeps the test from passing when the loop found no language files to check.
    EXPECT_GE(languages, 2);
    fonts.RemoveAll();
}

}  // namespace
