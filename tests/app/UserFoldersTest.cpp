// What the user changes lives in the user's folders, the program's "res" is only read: the real
// main window with the simulated keyboard and mouse, changes made by clicks, restarts on the
// same home. A program folder that cannot be written keeps nothing from being saved; a second
// program folder (a rebuild, a second clone) sees the same profiles; what an earlier version
// changed beside the program is taken over once; a user folder that cannot be written is told
// and loses nothing; saves cut short leave nothing behind after the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/TalqMainWnd.h"
#include "macro/page/MacroPage.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "prefs/SettingWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/PageTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"

namespace fs = std::filesystem;

namespace {

using pagetest::CloseMessageWindows;

constexpr int kWaitMs = 15000;
constexpr int kEnglish = 1;
constexpr int kGerman = 4;
constexpr int kArabic = 13;

// Every file below folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = *ReadFileBytes(e.path());
    return out;
}

// The files below the folders whose names say a save or a copy was cut short.
std::vector<std::string> Leftovers(const std::vector<fs::path>& folders) {
    std::vector<std::string> out;
    for (const auto& folder : folders)
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp.") != std::string::npos || name.find(".copying.") != std::string::npos)
                out.push_back(e.path().string());
        }
    return out;
}

// Every folder and file below folder, by relative path.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A text of the program's language file, with its "%s" (if any) replaced by arg, set apart
// from the sentence as the window sets a path apart.
std::wstring LanguageText(const fs::path& res, const char* file, const char* id,
                          const std::string& arg = {}) {
    std::wstring said = Utf8ToWide(
        IniReadString((res / "Language" / (std::string(file) + ".ini")).string(), "Keyboard", id));
    if (const size_t mark = said.find(L"%s"); mark != std::wstring::npos)
        said.replace(mark, 2, L"\u2068" + Utf8ToWide(arg) + L"\u2069");
    return said;
}

// The variables unset while it lives, as a session without them has it.
class UnsetVariables {
public:
    explicit UnsetVariables(std::vector<std::string> names) {
        for (std::string& name : names) {
            const char* was = std::getenv(name.c_str());
            m_saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            unsetenv(name.c_str());
        }
    }
    ~UnsetVariables() {
        for (const auto& [name, value] : m_saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_sim->AddDevice(SimDeviceKind::Mouse);
    }
    void TearDown() override {
        SetAtomicWriteHookForTests({});
        if (m_wnd) Settle();
        CloseMessageWindows();
        programfolder::Leave(m_wnd);
    }

    fs::path Res() const { return m_dir.path() + "/res"; }
    fs::path Data() const { return programfolder::UserData(m_dir); }
    fs::path Config() const { return m_dir.path() + "/config/talq"; }
    std::string KeyboardFile(const std::string& file) const {
        return (Data() / "KeyboardVorn/TalqK104/Config" / file).string();
    }
    // A user who never started the program: no folders of the user's yet.
    void NewUser() {
        fs::remove_all(Data());
        fs::remove(programfolder::UserSettings(m_dir));
    }

    void Start() {
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        Settle();
    }
    void Stop() {
        Settle();
        CloseMessageWindows();
        programfolder::EndWindow(m_wnd);
    }
    void Settle() {
        programfolder::SettleWindow(m_wnd, kWaitMs);
        m_wnd->MacroLibrary.FlushSaves();
        uitest::ProcessEvents(20);
    }
    void Click(const wchar_t* name) { programfolder::ClickAndFinishSlides(m_wnd->m_pm, name); }
    void WithSettings(const std::function<void(Setting&)>& drive) {
        programfolder::WithSettingsWindow(m_wnd, drive);
    }

    // ---- One change of each kind, by clicks, and how it shows after a restart.
    CKBConfig& Keyboard() { return KBPageProbe::Model(m_wnd->KBPage); }
    void RemapAToB() {
        Click(L"btn_kb");
        if (Keyboard().FnEn) Click(L"btn_FnEn0");
        Click(L"btn_KBKey_A");
        Click(L"opt_KBSet_SoftKb");
        Click(L"ItemValue0x05_B");
        Settle();
    }
    int KeyA() { return Keyboard().slotKeyMaps[0].at(L"btn_KBKey_A").KBKey; }
    void MouseButtonToVolumeUp() {
        Click(L"btn_Null");
        programfolder::ChooseMouseButtonFunction(m_wnd->m_pm, L"btn_MouseKey_Click3",
                                                 L"opt_MouseKey_Media", L"ItemValue32_VolUp");
        Settle();
    }
    int MouseButton3() {
        return m_wnd->MousePage.Model()
            .KeyMaps[m_wnd->MousePage.CurrentProfile()]
            .at(L"btn_MouseKey_Click3")
            .Code;
    }
    int MacroRule() { return m_wnd->MacroLibrary.groups.at(0).MacroInfo.at(0).macData.rptType & 3; }
    // The first macro repeats until a click (or while held, when it did so already).
    void ChangeFirstMacro() {
        Click(L"btn_Mac");
        auto* tree = dynamic_cast<CTreeViewUI*>(m_wnd->m_pm.FindControl(L"tre_Macro_GroupDisplay"));
        ASSERT_TRUE(tree);
        CTreeNodeUI* group = tree->GetRootNode(0);
        CTreeNodeUI* macro = group ? group->GetChildNode(0) : nullptr;
        ASSERT_TRUE(macro);
        tree->EnsureVisible(tree->GetItemIndex(macro));
        m_wnd->m_pm.UpdateLayout();
        const RECT r = macro->GetPos();
        ASSERT_TRUE(uitest::ClickAt(m_wnd->m_pm, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        uitest::ProcessEvents(10);
        const bool untilClick = MacroRule() == kMacRptUntilClick;
        m_rule = untilClick ? kMacRptWhileHeld : kMacRptUntilClick;
        Click(untilClick ? kOptCycleUntilRelease : kOptCycleUntilClick);
        Settle();
    }
    // The DPI indicator is switched off in the settings window.
    void DpiIndicatorOff() {
        WithSettings([](Setting& s) {
            ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_routine"));
            ASSERT_TRUE(dynamic_cast<COptionUI*>(s.m_pm.FindControl(L"opt_dpipopck"))->IsSelected());
            ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_dpipopck"));
        });
    }
    bool DpiIndicatorOn() {
        bool on = true;
        WithSettings([&](Setting& s) {
            ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_routine"));
            on = dynamic_cast<COptionUI*>(s.m_pm.FindControl(L"opt_dpipopck"))->IsSelected();
        });
        return on;
    }
    void MakeEveryChange() {
        DpiIndicatorOff();
        RemapAToB();
        MouseButtonToVolumeUp();
        ChangeFirstMacro();
    }
    void ExpectEveryChange() {
        EXPECT_EQ(KeyA(), 0x05) << "the key remap";
        Click(L"btn_Null");
        Settle();
        EXPECT_EQ(MouseButton3(), 32) << "the mouse button";
        EXPECT_EQ(MacroRule(), m_rule) << "the macro";
        EXPECT_FALSE(DpiIndicatorOn()) << "the setting";
    }

    // The writes a simulated device heard (reads left out), in order.
    std::vector<std::vector<std::uint8_t>> Writes(SimDeviceKind kind) const {
        std::vector<std::vector<std::uint8_t>> out;
        const std::string device = m_sim->Find(kind)->Name();
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == device &&
                e.bytes.size() > 3 && !(e.bytes[3] & 0x80))
                out.push_back(e.bytes);
        return out;
    }
    std::wstring NoticeText() {
        CMsgWnd* notice = m_wnd->CurrentNotice();
        if (!notice || !IsWindowVisible(notice->GetHWND())) return L"<no notice>";
        return notice->m_pm.FindControl(L"MessageText")->GetText().str();
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
    int m_rule = -1;
};

}  // namespace

// An installed program's folder cannot be written: the first start makes the user's folders,
// says nothing, and a key remap, a mouse change, a macro edit and a setting come back after a
// restart. The program's folder is as it was.
TEST_F(UserFoldersTest, EveryChangeIsKeptWhileTheProgramFolderIsReadOnly) {
    NewUser();
    const auto factory = Files(Res());
    {
        programfolder::ReadOnlyFolder readOnly(Res());
        Start();
        EXPECT_EQ(m_wnd->CurrentNotice(), nullptr) << "nothing to tell";
        EXPECT_TRUE(fs::exists(programfolder::UserSettings(m_dir)));
        EXPECT_EQ(ReadFileBytes(KeyboardFile("Profile0.json")),
                  ReadFileBytes((Res() / "KeyboardVorn/TalqK104/Config/Profile0.json").string()));
        MakeEveryChange();
        Stop();
        Start();
        ExpectEveryChange();
        EXPECT_EQ(KBPageProbe::DevicePath(m_wnd->KBPage),
                  Utf8ToDui((Data() / "KeyboardVorn/TalqK104").string()));
        Stop();
    }
    EXPECT_EQ(Files(Res()), factory);
}

// A rebuild or a second clone is another program folder on the same home: it shows what the
// first one saved.
TEST_F(UserFoldersTest, TwoProgramFoldersOnOneHomeShowTheSameChanges) {
    Start();
    MakeEveryChange();
    Stop();

    TempDir other;
    programfolder::InstallProgram(other.path(), TALQ_BIN_DIR);
    const auto otherFactory = Files(other.path() + "/res");
    programfolder::EnterProgramFolder(other.path());
    Start();
    ExpectEveryChange();
    Stop();
    EXPECT_EQ(Files(other.path() + "/res"), otherFactory);
    programfolder::EnterProgramFolder(m_dir.path());
}

// An earlier version saved beside the program: the first start finds no user folder and takes
// those files over; later starts keep the user's own and leave the program's folder alone.
TEST_F(UserFoldersTest, AnEarlierVersionsFilesAreTakenOverOnce) {
    NewUser();
    const std::string earlierFeature = (Res() / "KeyboardVorn/TalqK104/Config/DeviceFeature.ini").string();
    ASSERT_TRUE(IniWriteString(earlierFeature, "AddProfile", "Profile1", "Earlier"));
    ASSERT_TRUE(IniWriteInt((Res() / "Set.ini").string(), "Set", "Language", kGerman));
    ASSERT_TRUE(IniWriteInt((Res() / "Set.ini").string(), "Set", "DpiPopEn", 0));
    Start();
    EXPECT_EQ(KBPageProbe::Profiles(m_wnd->KBPage).at(1).name, L"Earlier");
    EXPECT_EQ(m_wnd->LanguageIndex, kGerman);
    EXPECT_FALSE(DpiIndicatorOn());
    EXPECT_EQ(IniReadString(KeyboardFile("DeviceFeature.ini"), "AddProfile", "Profile1"), "Earlier");
    Stop();

    // The earlier version's files change again: they are not the user's any more.
    ASSERT_TRUE(IniWriteString(earlierFeature, "AddProfile", "Profile1", "Again"));
    ASSERT_TRUE(IniWriteInt((Res() / "Set.ini").string(), "Set", "Language", kEnglish));
    const auto programFolder = Files(Res());
    Start();
    EXPECT_EQ(KBPageProbe::Profiles(m_wnd->KBPage).at(1).name, L"Earlier");
    EXPECT_EQ(m_wnd->LanguageIndex, kGerman);
    Stop();
    EXPECT_EQ(Files(Res()), programFolder);
}

// The user's folder of profiles and macros cannot be written: the start says so, naming it, in
// the language of the settings; a change then cannot be saved and says so; what the folder
// held is untouched and shows again once it can be written.
TEST_F(UserFoldersTest, AUserFolderThatCannotBeWrittenIsToldAndLosesNothing) {
    struct Case {
        int language;
        const char* file;
    } cases[] = {{kEnglish, "lan_en"}, {kGerman, "lan_de"}, {kArabic, "lan_ar"}};
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(IniWriteInt(programfolder::UserSettings(m_dir), "Set", "Language", c.language));
        const auto held = Files(Data());
        {
            programfolder::ReadOnlyFolder readOnly(Data());
            Start();
            CMsgWnd* notice = m_wnd->CurrentNotice();
            ASSERT_TRUE(notice && IsWindowVisible(notice->GetHWND()));
            const std::wstring said = LanguageText(Res(), c.file, "FolderReadOnly", Data().string());
            EXPECT_EQ(NoticeText(), said);
            // The start changed nothing: no save failed, nothing else is said.
            EXPECT_EQ(programfolder::ShownMessageTexts(), std::vector<std::wstring>{said});
            // Whole: no letter at a line's end is cut by the text's left edge in Arabic.
            notice->m_pm.UpdateLayout();
            const RECT room = notice->m_pm.FindControl(L"MessageText")->GetPos();
            const RECT ink = uitest::InkBounds(notice->GetHWND(), room);
            ASSERT_FALSE(IsRectEmpty(ink));
            if (c.language == kArabic) EXPECT_GT(ink.left, room.left);
            if (c.language == kEnglish) programfolder::Shot(notice->GetHWND(), "notice-folder.png");
            if (c.language == kArabic) programfolder::Shot(notice->GetHWND(), "notice-folder-ar.png");
            ASSERT_TRUE(uitest::Click(notice->m_pm, L"confirm_btn"));
            uitest::ProcessEvents(20);
            EXPECT_EQ(m_wnd->CurrentNotice(), nullptr);
            RemapAToB();
            // The profile's: the remap binds no macro, the library is not saved.
            EXPECT_EQ(programfolder::ShownMessageTexts().size(), 1u) << "the failed save is said once";
            Stop();
        }
        EXPECT_EQ(Files(Data()), held);
        Start();
        EXPECT_EQ(m_wnd->CurrentNotice(), nullptr);
        EXPECT_NE(KeyA(), 0x05) << "the saved profile shows";
        Stop();
    }
}

// A user who never started the program and whose data folder cannot be written: the start says
// so, the keyboard page shows the program's own profiles, and a key is changed on the keyboard
// as for any user (not "no function was found for this key"); nothing is written, neither in
// the user's folder nor beside the program.
TEST_F(UserFoldersTest, ANewUserWhoseDataFolderCannotBeWrittenSeesTheProgramsOwnProfiles) {
    NewUser();
    fs::create_directories(Data());
    const auto program = Files(Res());
    const std::wstring factoryName = Utf8ToWide(IniReadString(
        (Res() / "KeyboardVorn/TalqK104/Config/DeviceFeature.ini").string(), "AddProfile", "Profile0"));
    ASSERT_FALSE(factoryName.empty());
    {
        programfolder::ReadOnlyFolder readOnly(Data());
        Start();
        EXPECT_EQ(NoticeText(), LanguageText(Res(), "lan_en", "FolderReadOnly", Data().string()));
        CloseMessageWindows();
        const auto profiles = KBPageProbe::Profiles(m_wnd->KBPage);
        ASSERT_FALSE(profiles.empty());
        EXPECT_EQ(profiles.at(0).name, factoryName);
        m_sim->ClearLog();
        RemapAToB();
        EXPECT_EQ(programfolder::ShownMessageTexts(), std::vector<std::wstring>{});
        EXPECT_EQ(KeyA(), 0x05);
        EXPECT_FALSE(Writes(SimDeviceKind::Keyboard).empty()) << "the remap reaches the keyboard";
        Stop();
    }
    EXPECT_EQ(Entries(Data()), std::vector<std::string>{});
    EXPECT_EQ(Files(Res()), program);
}

// Saves cut short after their temporary file was complete (as a kill there leaves them), and a
// first copy of a device's files cut short: the next start removes what they left and finishes
// the copy.
TEST_F(UserFoldersTest, SavesCutShortLeaveNothingAfterTheNextStart) {
    const fs::path mouseA = Data() / "MouseVorn/MouseA/Config";
    fs::remove_all(mouseA);
    fs::create_directories(Data() / "MouseVorn/MouseA/Config.copying.Ab12Cd");
    ASSERT_TRUE(WriteFileAtomic((Data() / "MouseVorn/MouseA/Config.copying.Ab12Cd/PopColor.ini").string(), "[Cut"));
    Start();
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    MakeEveryChange();
    SetAtomicWriteHookForTests({});
    CloseMessageWindows();
    const auto left = Leftovers({Data(), Config()});
    for (const char* kind : {"Profile0.json.tmp.", "MouseConfig.json.tmp.", "macroConfig.json.tmp.",
                             "Set.ini.tmp."})
        EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                [&](const std::string& f) { return f.find(kind) != std::string::npos; }))
            << kind;
    Stop();

    Start();
    Stop();
    EXPECT_EQ(Leftovers({Data(), Config()}), std::vector<std::string>{});
    EXPECT_EQ(Files(mouseA), Files(Res() / "MouseVorn/MouseA/Config"));
}

// A file stands where a device's folder of files should be: the start names it as a folder that
// cannot be written, and the device hears nothing of a model made without its files.
TEST_F(UserFoldersTest, AFileInPlaceOfADevicesFolderIsToldAndNothingIsPushed) {
    struct Case {
        const char* folder;
        SimDeviceKind device;
    } cases[] = {{"KeyboardVorn/TalqK104/Config", SimDeviceKind::Keyboard},
                 {"MouseVorn/TalqM8/Config", SimDeviceKind::Mouse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path config = Data() / c.folder;
        const auto kept = Files(config);
        fs::remove_all(config);
        ASSERT_TRUE(WriteFileAtomic(config.string(), "not a folder"));
        m_sim->ClearLog();
        Start();
        EXPECT_EQ(NoticeText(), LanguageText(Res(), "lan_en", "FolderReadOnly", config.string()));
        EXPECT_EQ(Writes(c.device), std::vector<std::vector<std::uint8_t>>{});
        Stop();
        EXPECT_EQ(ReadFileBytes(config.string()), "not a folder");
        fs::remove(config);
        fs::create_directories(config);
        for (const auto& [name, bytes] : kept)
            ASSERT_TRUE(WriteFileAtomic((config / name).string(), bytes));
    }
}

// One device's folder of files cannot be written, in a data folder that can: the start names
// it, and a change to that device then says once that it cannot be saved.
TEST_F(UserFoldersTest, ADevicesFolderThatCannotBeWrittenIsToldAtStart) {
    const fs::path config = Data() / "KeyboardVorn/TalqK104/Config";
    const auto held = Files(config);
    {
        programfolder::ReadOnlyFolder readOnly(config);
        Start();
        EXPECT_EQ(NoticeText(), LanguageText(Res(), "lan_en", "FolderReadOnly", config.string()));
        CloseMessageWindows();
        RemapAToB();
        EXPECT_EQ(programfolder::ShownMessageTexts().size(), 1u) << "the failed save is said once";
        Stop();
    }
    EXPECT_EQ(Files(config), held);
}

// A session without a home folder and without XDG variables: the program shows its own files,
// says once at start that changes are not kept, and writes nothing anywhere: not beside the
// program, not at the root of the file system, not in its current folder.
TEST_F(UserFoldersTest, WithoutAHomeFolderNothingIsWrittenAndTheStartSaysSoOnce) {
    const auto before = Files(m_dir.path());
    const auto entries = Entries(m_dir.path());
    {
        UnsetVariables session({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
        Start();
        EXPECT_EQ(NoticeText(), LanguageText(Res(), "lan_en", "NoUserFolder"));
        ASSERT_NE(m_wnd->CurrentNotice(), nullptr);
        ASSERT_TRUE(uitest::Click(m_wnd->CurrentNotice()->m_pm, L"confirm_btn"));
        uitest::ProcessEvents(20);
        RemapAToB();
        EXPECT_EQ(KeyA(), 0x05) << "the change shows while the program runs";
        EXPECT_EQ(programfolder::ShownMessageTexts(), std::vector<std::wstring>{})
            << "said once, at start";
        Stop();
    }
    EXPECT_EQ(Files(m_dir.path()), before);
    EXPECT_EQ(Entries(m_dir.path()), entries);
    for (const char* root : {"/Config", "/KeyboardVorn", "/MouseVorn", "/MacroVorn"})
        EXPECT_FALSE(fs::exists(root)) << root;
}

// Copies cut short at a first start are removed wherever they were left: beside a device's
// folder that exists (another start finished it), beside the folder of a device the program no
// longer has, beside the macro library's. What only looks like one stays.
TEST_F(UserFoldersTest, OnlyUnfinishedCopiesGoWhereverTheyWereLeft) {
    const fs::path outside = m_dir.path() + "/outside";
    fs::create_directories(outside);
    ASSERT_TRUE(WriteFileAtomic((outside / "kept.ini").string(), "[Kept]"));
    // MouseA's folder is not there yet: its copy is made again beside what only looks like one.
    fs::remove_all(Data() / "MouseVorn/MouseA/Config");
    enum Kind { Folder, File, Link };
    struct Case {
        const char* path;
        Kind kind;
        bool goes;
    } cases[] = {
        {"KeyboardVorn/TalqK104/Config.copying.Ab12Cd", Folder, true},
        {"KeyboardVorn/Retired/Config.copying.Zz99Yy", Folder, true},
        {"MacroVorn/MacroData.copying.q1W2e3", Folder, true},
        {"MouseVorn/MouseA/Config.copying.Ab-2Cd", Folder, false},
        {"MouseVorn/TalqM8/Config.copying.Ab-2Cd", Folder, false},
        {"MouseVorn/TalqM8/Config.copying.Ab12C", Folder, false},
        {"MouseVorn/TalqM8/Config.copying.Ab12Cd.old", Folder, false},
        {"MouseVorn/TalqM8/Backup.copying.Ab12Cd", Folder, false},
        {"MouseVorn/TalqM8/Config.copying.File01", File, false},
        {"MouseVorn/TalqM8/Config.copying.Link01", Link, false},
    };
    for (const Case& c : cases) {
        const fs::path place = Data() / c.path;
        fs::create_directories(place.parent_path());
        if (c.kind == Folder) {
            fs::create_directories(place);
            ASSERT_TRUE(WriteFileAtomic((place / "PopColor.ini").string(), "[Cut"));
        } else if (c.kind == File) {
            ASSERT_TRUE(WriteFileAtomic(place.string(), "[Cut"));
        } else {
            fs::create_directory_symlink(outside, place);
        }
    }
    Start();
    Stop();
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(Data() / c.path)), !c.goes) << c.path;
    EXPECT_TRUE(fs::exists(outside / "kept.ini"));
    EXPECT_EQ(Files(Data() / "MouseVorn/MouseA/Config"), Files(Res() / "MouseVorn/MouseA/Config"));
}

// The data folder is a link to a folder on another disk: the start sweeps what saves cut short
// left in the folder it leads to, and follows no link below it.
TEST_F(UserFoldersTest, ADataFolderThatIsALinkIsSwept) {
    const fs::path disk = m_dir.path() + "/disk2/talq";
    fs::create_directories(disk.parent_path());
    fs::rename(Data(), disk);
    fs::create_directory_symlink(disk, Data());
    const fs::path outside = m_dir.path() + "/outside";
    fs::create_directories(outside);
    const fs::path notOurs = outside / "Profile0.json.tmp.Ab12Cd";
    ASSERT_TRUE(WriteFileAtomic(notOurs.string(), "{}"));
    fs::create_directory_symlink(outside, disk / "KeyboardVorn/TalqK104/Config/linked");
    const fs::path leftover = disk / "KeyboardVorn/TalqK104/Config/Profile0.json.tmp.Xy12Zw";
    ASSERT_TRUE(WriteFileAtomic(leftover.string(), "{"));
    Start();
    Stop();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(notOurs));
}
