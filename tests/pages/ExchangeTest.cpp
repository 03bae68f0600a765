// Export and import through the menus of the keyboard, mouse and macro pages in the real main
// window, with the simulated keyboard and mouse: what the user types in the save dialog, what
// the open dialog then shows, the folder the dialogs open in, round trips, groups that are
// already in the library, and the notice or message that tells each outcome.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/TalqMainWnd.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "ui/FileExchange.h"
#include "ui/Notice.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pagetest::CloseMessageWindows;
using pagetest::ManagerOf;
using pagetest::TakeMessage;

constexpr int kWaitMs = 10000;

enum class Page { Keyboard, Mouse, Macro };

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        setenv("HOME", m_dir.path().c_str(), 1);
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_sim->AddDevice(SimDeviceKind::Mouse);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        SetSystemDialogs(&m_dialogs);
        fs::create_directories(m_dir.path() + "/out");
    }
    void TearDown() override {
        if (m_wnd) {
            Settle();
            m_wnd->MousePage.WaitForApply();
        }
        CloseMessageWindows();
        programfolder::Leave(m_wnd);
        SetSystemDialogs(nullptr);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    CMacroStore& Library() { return m_wnd->MacroLibrary; }
    CDuiString Text(const wchar_t* id) { return m_wnd->WindowText(id); }
    std::string Out(const std::string& name) { return m_dir.path() + "/out/" + name; }

    void Settle() {
        uitest::ProcessEvents(20);
        EXPECT_TRUE(uitest::WaitUntil(
            [this] {
                return !m_wnd->KBPage.Loading() && !m_wnd->KBPage.ApplyRunning() &&
                       !m_wnd->MousePage.ApplyRunning() &&
                       !m_wnd->MousePage.Busy();
            },
            kWaitMs));
        uitest::ProcessEvents(20);
    }

    // Opens a page as the user does: its device card or the library card.
    void Open(Page page) {
        const wchar_t* card = page == Page::Keyboard ? L"btn_kb"
                              : page == Page::Mouse  ? L"btn_Null"
                                                     : L"btn_Mac";
        ASSERT_TRUE(uitest::Click(Pm(), card)) << WideToUtf8(card);
        if (auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(Pm().FindControl(L"tab_main")))
            tab->StopAnimation();
        Settle();
    }
    // A menu item of the keyboard's or the mouse's More menu, or the macro page's button.
    void Choose(Page page, const wchar_t* item) {
        if (page == Page::Macro) {
            ASSERT_TRUE(uitest::Click(Pm(), item));
        } else {
            const bool kb = page == Page::Keyboard;
            ASSERT_TRUE(uitest::Click(Pm(), kb ? L"btn_KB_More" : L"btn_Mouse_More"));
            uitest::ProcessEvents(20);
            CMenuWnd* menu = kb ? KBPageProbe::MoreMenu(m_wnd->KBPage).get() : m_wnd->MousePage.MoreMenu();
            ASSERT_TRUE(menu);
            ASSERT_TRUE(uitest::Click(menu->m_pm, item)) << WideToUtf8(item);
        }
        Settle();
    }

    // The notice as the window shows it; empty when none is shown.
    CDuiString Notice() {
        CControlUI* label = Pm().FindControl(kNoticeLabel);
        return label && label->IsVisible() ? label->GetText() : CDuiString();
    }
    void HideNotice() {
        if (CControlUI* label = Pm().FindControl(kNoticeLabel)) label->SetVisible(false);
    }
    CDuiString Said(const wchar_t* id, const std::string& file = {}) {
        CDuiString text = Text(id);
        text.Replace(L"%s", Utf8ToDui(file).GetData());
        return text;
    }
    // The open message window's text, closing it; "(none)" when there is none.
    std::string MouseConfig() { return DuiToUtf8(m_wnd->MousePage.ConfigPath()); }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
    pagetest::FakeDialogs m_dialogs;
};

struct Exporter {
    Page page;
    const wchar_t* item;
    const char* suffix;
    const wchar_t* filterId;
};
const Exporter kExporters[] = {
    {Page::Keyboard, L"Export", ".KB.Config", L"FilterKeyboard"},
    {Page::Keyboard, L"ExportCur", ".KB.Config", L"FilterKeyboard"},
    {Page::Mouse, L"Export", ".Mouse.Config", L"FilterMouse"},
    {Page::Macro, L"opt_Macro_exportMacGroup", ".Macro.Config", L"FilterMacro"},
};

}  // namespace

// Whatever the user types, each export writes its own kind's file; the matching import dialog
// shows it, with the language's filter text; both tell the outcome in the window.
TEST_F(ExchangeTest, EveryExportWritesItsKindsFileAndItsImportDialogShowsIt) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(WideToUtf8(e.item));
        Open(e.page);
        const std::string kind(e.suffix);
        const std::string middle = kind.substr(0, kind.size() - std::string(".Config").size());
        for (const std::string& typed : {std::string("a"), "a" + middle, "a" + kind, std::string("a.Config")}) {
            SCOPED_TRACE(typed);
            fs::remove(Out("a" + kind));
            HideNotice();
            m_dialogs.save = Utf8ToDui(Out(typed));
            Choose(e.page, e.item);
            EXPECT_TRUE(fs::exists(Out("a" + kind)));
            EXPECT_EQ(Notice(), Said(kNoticeExported, "a" + kind));
            // The picture of the notice in the README comes from here.
            if (typed == "a" && e.page == Page::Keyboard)
                programfolder::Shot(m_wnd->GetHWND(), "export-notice.png");
            EXPECT_EQ(m_dialogs.lastFilter, Text(e.filterId));
            EXPECT_NE(m_dialogs.lastFilter, e.filterId);
        }
        for (const auto& entry : fs::directory_iterator(Out("")))
            if (entry.path().filename() != "a" + kind)
                EXPECT_EQ(entry.path().filename().string().find("a."), std::string::npos)
                    << entry.path() << " written besides";
        // The import dialog's pattern takes the exported file.
        m_dialogs.open = {};
        Choose(e.page, e.page == Page::Macro ? L"opt_Macro_importMacGroup" : L"Import");
        EXPECT_EQ(m_dialogs.lastFilter, Text(e.filterId));
        EXPECT_EQ(fnmatch(DuiToUtf8(m_dialogs.lastPattern).c_str(), ("a" + kind).c_str(), 0), 0)
            << DuiToUtf8(m_dialogs.lastPattern);
        fs::remove(Out("a" + kind));
    }
}

// The dialogs open in the home folder first, then where the last file was chosen, also after
// the program starts again (the folder is kept in the user's settings).
TEST_F(ExchangeTest, DialogsOpenInTheFolderLastUsed) {
    Open(Page::Keyboard);
    m_dialogs.save = Utf8ToDui(Out("first"));
    Choose(Page::Keyboard, L"Export");
    EXPECT_EQ(m_dialogs.lastFolder, Utf8ToDui(m_dir.path()));
    m_dialogs.open = {};
    Choose(Page::Keyboard, L"Import");
    EXPECT_EQ(m_dialogs.lastFolder, Utf8ToDui(m_dir.path() + "/out"));
    EXPECT_EQ(IniReadString(m_dir.path() + "/config/talq/talq.ini", "Dialogs", "LastFolder", ""),
              m_dir.path() + "/out");
    // Another page's dialog opens there too.
    Open(Page::Mouse);
    Choose(Page::Mouse, L"Import");
    EXPECT_EQ(m_dialogs.lastFolder, Utf8ToDui(m_dir.path() + "/out"));
}

// Export, change, import: the keyboard's slots (all of them and one), the mouse's settings and
// a macro group come back; a file whose groups the library holds adds none of them again, one
// whose group differs adds that group under a new name.
TEST_F(ExchangeTest, RoundTripsBringBackWhatWasExportedAndAddNoGroupTwice) {
    Open(Page::Keyboard);
    CKBPageCtrl& kb = m_wnd->KBPage;
    const std::size_t groups = Library().groups.size();
    ASSERT_GT(groups, 0u);
    for (const char* item : {"Export", "ExportCur"}) {
        SCOPED_TRACE(item);
        const CDuiString w = Utf8ToDui(item);
        KBPageProbe::Model(kb).slotKeyMaps[0][L"btn_KBKey_A"].KBKey = 0x06;
        KBPageProbe::Model(kb).slotKeyMaps[1][L"btn_KBKey_A"].KBKey = 0x07;
        m_dialogs.save = Utf8ToDui(Out("kb"));
        Choose(Page::Keyboard, w.GetData());
        KBPageProbe::Model(kb).slotKeyMaps[0][L"btn_KBKey_A"].KBKey = 0x04;
        KBPageProbe::Model(kb).slotKeyMaps[1][L"btn_KBKey_A"].KBKey = 0x04;
        m_dialogs.open = {Utf8ToDui(Out("kb.KB.Config"))};
        for (int again = 0; again < 2; ++again) {
            HideNotice();
            Choose(Page::Keyboard, L"Import");
            EXPECT_EQ(Notice(), Said(kNoticeImported, "kb.KB.Config"));
            EXPECT_EQ(TakeMessage(), L"(none)");
            EXPECT_EQ(KBPageProbe::Model(kb).slotKeyMaps[0][L"btn_KBKey_A"].KBKey, 0x06);
            if (std::string(item) == "Export")
                EXPECT_EQ(KBPageProbe::Model(kb).slotKeyMaps[1][L"btn_KBKey_A"].KBKey, 0x07);
            EXPECT_EQ(Library().groups.size(), groups) << "a group the library holds came again";
        }
    }

    // The same group GUID with other steps is another group: it joins under a new name.
    const std::string exported = ReadFileBytes(Out("kb.KB.Config")).value_or("{}");
    json doc = json::parse(exported);
    ASSERT_TRUE(doc["MacroGrpInfo"][0].contains("MacroInfo"));
    json& delays = doc["MacroGrpInfo"][0]["MacroInfo"][0]["macData"]["macDly"];
    delays[0] = delays[0].get<int>() + 7;
    std::ofstream(Out("changed.KB.Config")) << doc.dump(4);
    m_dialogs.open = {Utf8ToDui(Out("changed.KB.Config"))};
    Choose(Page::Keyboard, L"Import");
    ASSERT_EQ(Library().groups.size(), groups + 1);
    const CDuiString& added = Library().groups.back().GrpName;
    EXPECT_NE(added, Library().groups[0].GrpName);
    EXPECT_EQ(added.Left(Library().groups[0].GrpName.GetLength()), Library().groups[0].GrpName);
    EXPECT_NE(Library().groups.back().GrpGuid, Library().groups[0].GrpGuid);

    // The mouse: exported, reset to factory, imported: its settings are those exported.
    Open(Page::Mouse);
    const std::string config = ReadFileBytes(MouseConfig()).value_or("{}");
    const json before = json::parse(config);
    m_dialogs.save = Utf8ToDui(Out("m8"));
    Choose(Page::Mouse, L"Export");
    HideNotice();
    pagetest::AnswerNextQuestion(m_wnd);
    Choose(Page::Mouse, L"Reset");
    EXPECT_EQ(Notice(), Said(kNoticeReset));
    m_dialogs.open = {Utf8ToDui(Out("m8.Mouse.Config"))};
    HideNotice();
    Choose(Page::Mouse, L"Import");
    EXPECT_EQ(Notice(), Said(kNoticeImported, "m8.Mouse.Config"));
    const std::string imported = ReadFileBytes(MouseConfig()).value_or("{}");
    json after = json::parse(imported);
    after.erase("MouseName");
    EXPECT_EQ(after, before);

    // A macro group: exported and imported again as a copy with the same macros.
    Open(Page::Macro);
    const int selected = m_wnd->MacroPage.SelectedGroup();
    const MacroGroupRecord original = Library().groups[selected];
    m_dialogs.save = Utf8ToDui(Out("group"));
    Choose(Page::Macro, L"opt_Macro_exportMacGroup");
    const std::size_t count = Library().groups.size();
    m_dialogs.open = {Utf8ToDui(Out("group.Macro.Config"))};
    HideNotice();
    Choose(Page::Macro, L"opt_Macro_importMacGroup");
    EXPECT_EQ(Notice(), Said(kNoticeImported, "group.Macro.Config"));
    ASSERT_EQ(Library().groups.size(), count + 1);
    const int copy = selected + 1;  // the import goes after the selected group
    EXPECT_NE(Library().groups[copy].GrpGuid, original.GrpGuid);
    ASSERT_EQ(Library().groups[copy].MacroInfo.size(), original.MacroInfo.size());
    for (std::size_t m = 0; m < original.MacroInfo.size(); ++m) {
        EXPECT_EQ(Library().groups[copy].MacroInfo[m].MacroName, original.MacroInfo[m].MacroName);
        EXPECT_EQ(Library().groups[copy].MacroInfo[m].macData.num, original.MacroInfo[m].macData.num);
    }
}

// A failure shows the message window naming the file and the reason, and no notice; the
// notice of a success goes by itself.
TEST_F(ExchangeTest, EachFailureIsShownWithTheFileAndTheReason) {
    // A success's notice shows, then goes by itself.
    Open(Page::Keyboard);
    m_dialogs.save = Utf8ToDui(Out("fine"));
    Choose(Page::Keyboard, L"Export");
    EXPECT_EQ(Notice(), Said(kNoticeExported, "fine.KB.Config"));
    EXPECT_TRUE(uitest::WaitUntil([this] { return Notice().IsEmpty(); }, kNoticeShownMs * 5));

    std::ofstream(Out("broken.KB.Config")) << "{ \"SingleProfile\": ";
    std::ofstream(Out("empty.KB.Config")) << "{}";
    std::ofstream(Out("broken.Mouse.Config")) << "[1, 2";
    const std::string mine = ReadFileBytes(MouseConfig()).value_or("{}");
    json other = json::parse(mine);
    other["MouseName"] = {79, 116, 104, 101, 114};
    std::ofstream(Out("other.Mouse.Config")) << other.dump();
    const std::string nowhere = m_dir.path() + "/no/such/folder/x";
    struct Case {
        Page page;
        const wchar_t* item;
        std::string save;  // the save dialog's answer
        std::string open;  // the open dialog's answer
        std::string file;  // the name the message gives
        const wchar_t* what;
        const wchar_t* reason;
    } cases[] = {
        {Page::Keyboard, L"Export", nowhere, "", "x.KB.Config", kExportFailed, L"ReasonUnwritable"},
        {Page::Keyboard, L"ExportCur", nowhere, "", "x.KB.Config", kExportFailed, L"ReasonUnwritable"},
        {Page::Keyboard, L"Import", "", Out("broken.KB.Config"), "broken.KB.Config", kImportFailed, L"ReasonNotJson"},
        {Page::Keyboard, L"Import", "", Out("empty.KB.Config"), "empty.KB.Config", kImportFailed, L"ReasonWrongKind"},
        {Page::Keyboard, L"Import", "", Out("gone.KB.Config"), "gone.KB.Config", kImportFailed, L"ReasonUnreadable"},
        {Page::Mouse, L"Export", nowhere, "", "x.Mouse.Config", kExportFailed, L"ReasonUnwritable"},
        {Page::Mouse, L"Import", "", Out("broken.Mouse.Config"), "broken.Mouse.Config", kImportFailed, L"ReasonNotJson"},
        {Page::Mouse, L"Import", "", Out("other.Mouse.Config"), "other.Mouse.Config", kImportFailed, L"ReasonOtherMouse"},
        {Page::Mouse, L"Import", "", Out("gone.Mouse.Config"), "gone.Mouse.Config", kImportFailed, L"ReasonUnreadable"},
        {Page::Macro, L"opt_Macro_exportMacGroup", nowhere, "", "x.Macro.Config", kExportFailed, L"ReasonUnwritable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.item) + " " + c.file);
        Open(c.page);
        HideNotice();
        m_dialogs.save = Utf8ToDui(c.save);
        m_dialogs.open = c.open.empty() ? std::vector<CDuiString>{}
                                        : std::vector<CDuiString>{Utf8ToDui(c.open)};
        Choose(c.page, c.item);
        const CDuiString message = TakeMessage();
        EXPECT_GE(message.Find(Said(c.what, c.file).GetData()), 0) << DuiToUtf8(message);
        EXPECT_GE(message.Find(Text(c.reason).GetData()), 0) << DuiToUtf8(message);
        EXPECT_EQ(Notice(), CDuiString());
    }

}

// The mouse page's reset takes its sleep, lift-off and tracking values from the factory's
// settings file, whatever section [Reset] of the user's copy says, gives them to the user's
// settings and the mouse, and says a settings file it cannot save in one message window.
TEST_F(ExchangeTest, MouseResetTakesTheFactoryValuesAndSaysASettingsFileItCannotSave) {
    const std::string factory = userfiles::FactorySettingsFile();
    const std::string user = userfiles::SettingsFile();
    const struct {
        const char* key;
        int factory, user;
    } values[] = {{"SleepTime", 23, 7}, {"StraightLineCorrectEn", 1, 0}, {"RippleCtrlEn", 1, 0}};
    for (const auto& v : values) {
        ASSERT_TRUE(IniWriteInt(factory, "Reset", v.key, v.factory));
        ASSERT_TRUE(IniWriteInt(user, "Reset", v.key, v.user));
    }
    SimDevice& mouse = *m_sim->Find(SimDeviceKind::Mouse);
    Open(Page::Mouse);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full disk" : "room on the disk");
        for (const auto& v : values) ASSERT_TRUE(IniWriteInt(user, "Set", v.key, v.user));
        m_sim->ClearLog();
        mouse.ModifyState([](SimDeviceState& s) {
            s.sleepSeconds = 0;
            s.sensorOptions = 0;
        });
        if (full)
            SetAtomicWriteHookForTests([](const std::string& temp) {
                if (temp.find("/Set.ini.tmp.") == std::string::npos) return true;
                errno = ENOSPC;
                return false;
            });
        HideNotice();
        pagetest::AnswerNextQuestion(m_wnd);
        Choose(Page::Mouse, L"Reset");
        SetAtomicWriteHookForTests({});
        // The mouse has the factory's values either way.
        EXPECT_EQ(mouse.State().sleepSeconds, 23 * 60);
        EXPECT_EQ(mouse.State().sensorOptions, 3);
        const std::vector<std::wstring> shown = programfolder::ShownMessageTexts();
        if (!full) {
            for (const auto& v : values) EXPECT_EQ(IniReadInt(user, "Set", v.key), v.factory) << v.key;
            EXPECT_EQ(Notice(), Said(kNoticeReset));
            EXPECT_TRUE(shown.empty());
            continue;
        }
        const std::wstring said = Said(kChangeNotSaved, "Set.ini").str() + L"\n" +
                                  Text(L"ReasonDiskFull").str();
        EXPECT_EQ(shown, std::vector<std::wstring>{said});
        EXPECT_EQ(Notice(), CDuiString());
        CloseMessageWindows();
    }
}
