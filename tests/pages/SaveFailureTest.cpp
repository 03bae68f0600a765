// A change on the keyboard or mouse page whose file cannot be saved (a full disk, where the
// small feature file still fits): the real main window with the simulated keyboard and mouse,
// changes made by clicks. The window says once that the change was not saved and why, the
// stored stamp does not say that the device holds the saved profile, and for the keyboard the
// next start pushes the saved profile, so that the page and the keyboard agree again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/TalqMainWnd.h"
#include "macro/page/MacroPage.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

using pagetest::CloseMessageWindows;

constexpr int kWaitMs = 15000;

class SaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
        Start();
    }
    void TearDown() override {
        SetAtomicWriteHookForTests({});
        if (m_wnd) Settle();
        CloseMessageWindows();
        programfolder::Leave(m_wnd);
    }
    void Start() {
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        Settle();
    }
    // The program ends and starts again on the same folder and devices.
    void Restart() {
        Settle();
        CloseMessageWindows();
        programfolder::EndWindow(m_wnd);
        Start();
    }
    void Settle() { programfolder::SettleWindow(m_wnd, kWaitMs); }
    void Click(const wchar_t* name) { programfolder::ClickAndFinishSlides(m_wnd->m_pm, name); }
    static std::vector<std::wstring> Messages() { return programfolder::ShownMessageTexts(); }
    std::wstring Said(const char* id, const std::string& file) {
        std::wstring text = m_wnd->WindowText(Utf8ToDui(id).GetData()).str();
        const size_t mark = text.find(L"%s");
        if (mark != std::wstring::npos) text.replace(mark, 2, Utf8ToWide(file));
        return text;
    }
    static std::uint16_t FileStamp(const CDuiString& deviceFolder, int slot) {
        const std::string file =
            ResolvePathNoCase(DuiToUtf8(deviceFolder) + "/Config/DeviceFeature.ini");
        return static_cast<std::uint16_t>(
            IniReadInt(file, "RANDOM", "Profile" + std::to_string(slot)));
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_keyboard = nullptr;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_F(SaveFailureTest, AnUnsavedChangeIsSaidOnceAndTheNextStartPushesTheSavedProfile) {
    using Self = std::remove_reference_t<decltype(*this)>;
    struct Case {
        const char* name;
        const char* file;  // the file that cannot be written
        std::function<SimDevice*(Self&)> device;
        std::function<void(Self&)> open;
        // Two changes, one after the other.
        std::function<void(Self&)> first, second;
        std::function<CDuiString(Self&)> folder;
        std::function<int(Self&)> slot;
        // The next start pushes the device's profile when its stamp is out of step.
        bool startPushes;
    };
    const Case cases[] = {
        {"key remap", "Profile0.json", [](Self& t) { return t.m_keyboard; },
         [](Self& t) {
             t.Click(L"btn_kb");
             if (KBPageProbe::Model(t.m_wnd->KBPage).FnEn) t.Click(L"btn_FnEn0");
             t.Click(L"btn_KBKey_A");
             t.Click(L"opt_KBSet_SoftKb");
         },
         [](Self& t) { t.Click(L"ItemValue0x05_B"); },
         [](Self& t) { t.Click(L"ItemValue0x06_C"); },
         [](Self& t) { return KBPageProbe::DevicePath(t.m_wnd->KBPage); },
         [](Self& t) { return KBPageProbe::CurrentSlot(t.m_wnd->KBPage); }, true},
        {"mouse button", "MouseConfig.json", [](Self& t) { return t.m_mouse; },
         [](Self& t) { t.Click(L"btn_Null"); },
         [](Self& t) {
             programfolder::ChooseMouseButtonFunction(t.m_wnd->m_pm, L"btn_MouseKey_Click3",
                                                      L"opt_MouseKey_Media", L"ItemValue32_VolUp");
         },
         [](Self& t) {
             programfolder::ChooseMouseButtonFunction(t.m_wnd->m_pm, L"btn_MouseKey_Click3",
                                                      L"opt_MouseKey_Media", L"ItemValue33_VolDown");
         },
         [](Self& t) { return t.m_wnd->MousePage.DevicePath(); },
         [](Self& t) { return t.m_wnd->MousePage.CurrentProfile(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_wnd) Start();
        ASSERT_TRUE(m_wnd);
        SimDevice& device = *c.device(*this);
        c.open(*this);
        Settle();
        const auto keysBefore = device.State().keyBanks;

        // The disk is full: the file cannot be written, the feature file still can.
        const std::string failing = std::string("/") + c.file + ".tmp.";
        SetAtomicWriteHookForTests([failing](const std::string& temp) {
            if (temp.find(failing) == std::string::npos) return true;
            errno = ENOSPC;
            return false;
        });
        c.first(*this);
        Settle();
        c.second(*this);
        Settle();
        ASSERT_NE(device.State().keyBanks, keysBefore) << "the changes reached the device";

        const std::wstring said =
            Said("ChangeNotSaved", c.file) + L"\n" + Said("ReasonDiskFull", "").c_str();
        EXPECT_EQ(Messages(), std::vector<std::wstring>{said});
        const int slot = c.slot(*this);
        EXPECT_NE(FileStamp(c.folder(*this), slot), device.State().stamps[slot])
            << "the stored stamp says the device holds the saved profile";

        SetAtomicWriteHookForTests({});
        if (!c.startPushes) {
            CloseMessageWindows();
            continue;
        }
        Restart();
        EXPECT_EQ(device.State().keyBanks, keysBefore) << "the saved profile was pushed";
        EXPECT_EQ(FileStamp(c.folder(*this), slot), device.State().stamps[slot]);
        EXPECT_TRUE(Messages().empty());
    }
}

namespace {

namespace fs = std::filesystem;

// A time long past: a file that still has it was not written since it was given it.
fs::file_time_type LongAgo() {
    static const fs::file_time_type t = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    return t;
}
void AgeFiles(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) fs::last_write_time(e.path(), LongAgo());
}
// The files below folder written since AgeFiles (the temporary files a failed save leaves
// aside).
std::vector<std::string> Written(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !IsAtomicWriteTemp(e.path().filename().string()) &&
            fs::last_write_time(e.path()) != LongAgo())
            out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A start writes none of the user's files; a key remap writes its profile and the slot's stamp,
// not the macro library, which no binding changed. On a full disk the remap's one failed save
// is said in one window.
TEST_F(SaveFailureTest, AChangeSavesOnlyTheFilesItChangesAndAFullDiskIsSaidOnce) {
    const fs::path data = programfolder::UserData(m_dir);
    AgeFiles(data);
    Restart();
    EXPECT_EQ(Written(data), std::vector<std::string>{}) << "the start saved what it did not change";

    auto remapA = [this](const wchar_t* to) {
        Click(L"btn_kb");
        if (KBPageProbe::Model(m_wnd->KBPage).FnEn) Click(L"btn_FnEn0");
        Click(L"btn_KBKey_A");
        Click(L"opt_KBSet_SoftKb");
        Click(to);
        Settle();
        m_wnd->MacroLibrary.FlushSaves();
        uitest::ProcessEvents(20);
    };
    remapA(L"ItemValue0x05_B");
    EXPECT_EQ(Written(data), (std::vector<std::string>{"KeyboardVorn/TalqK104/Config/DeviceFeature.ini",
                                                        "KeyboardVorn/TalqK104/Config/Profile0.json"}));
    EXPECT_TRUE(Messages().empty());

    // The disk is full: nothing can be written.
    AgeFiles(data);
    SetAtomicWriteHookForTests([](const std::string&) {
        errno = ENOSPC;
        return false;
    });
    remapA(L"ItemValue0x06_C");
    const std::wstring said = Said("ChangeNotSaved", "Profile0.json") + L"\n" + Said("ReasonDiskFull", "").c_str();
    EXPECT_EQ(Messages(), std::vector<std::wstring>{said});
    EXPECT_EQ(Written(data), std::vector<std::string>{});
}

// Every change of a macro saves the library again; on a full disk each fails, and one window
// says so.
TEST_F(SaveFailureTest, ALibraryThatCannotBeSavedIsSaidOnceForManyChanges) {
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

    SetAtomicWriteHookForTests([](const std::string& temp) {
        if (temp.find("/macroConfig.json.tmp.") == std::string::npos) return true;
        errno = ENOSPC;
        return false;
    });
    for (const wchar_t* option : {kOptCycleUntilClick, kOptCycleUntilRelease, kOptCycleUntilClick}) {
        Click(option);
        m_wnd->MacroLibrary.FlushSaves();
        uitest::ProcessEvents(20);
    }
    EXPECT_EQ(Messages(), std::vector<std::wstring>{m_wnd->MacroPage.GetText(kMacroSaveFailText).str()});
}

// A key or a mouse button bound to a macro on a full disk: both the device's file and the macro
// library fail to save, and one window says both, with the reason once.
TEST_F(SaveFailureTest, ABindingToAMacroThatCannotBeSavedIsSaidInOneWindow) {
    using Self = std::remove_reference_t<decltype(*this)>;
    // Clicks item index of a list, as a user would.
    auto clickItem = [](Self& t, const wchar_t* name, int index) {
        auto* list = dynamic_cast<CListUI*>(t.m_wnd->m_pm.FindControl(name));
        ASSERT_TRUE(list) << WideToUtf8(name);
        ASSERT_LT(index, list->GetCount());
        list->EnsureVisible(index);
        t.m_wnd->m_pm.UpdateLayout();
        const RECT r = list->GetItemAt(index)->GetPos();
        ASSERT_TRUE(uitest::ClickAt(t.m_wnd->m_pm, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        uitest::ProcessEvents(10);
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<void(Self&)> bind;
    };
    const Case cases[] = {
        {"key", "Profile0.json",
         [&](Self& t) {
             t.Click(L"btn_kb");
             if (KBPageProbe::Model(t.m_wnd->KBPage).FnEn) t.Click(L"btn_FnEn0");
             t.Click(L"btn_KBKey_A");
             t.Click(L"opt_KBSet_MacroTab");
             clickItem(t, L"list_KBSet_MacroGroupVal", 0);
             clickItem(t, L"list_KBSet_MacroVal", 0);
         }},
        {"mouse button", "MouseConfig.json",
         [&](Self& t) {
             t.Click(L"btn_Null");
             t.Click(L"opt_MouseNav_Keys");
             t.Click(L"btn_MouseKey_Click3");
             t.Click(L"opt_KBSet_Macro");
             t.Click(L"btn_MouseKey_MacroGroupVal");
             clickItem(t, L"macrogrp_list_layout", 0);
             t.Click(L"btn_MouseKey_MacroVal");
             clickItem(t, L"macro_list_layout", 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAtomicWriteHookForTests([](const std::string&) {
            errno = ENOSPC;
            return false;
        });
        c.bind(*this);
        Settle();
        m_wnd->MacroLibrary.FlushSaves();
        uitest::ProcessEvents(20);

        // Which save ends first decides the order of the two files; the reason comes last.
        const std::vector<std::wstring> shown = Messages();
        ASSERT_EQ(shown.size(), 1u);
        std::vector<std::wstring> lines;
        for (size_t at = 0; at != std::wstring::npos;) {
            const size_t end = shown[0].find(L'\n', at);
            lines.push_back(shown[0].substr(at, end == std::wstring::npos ? end : end - at));
            at = end == std::wstring::npos ? end : end + 1;
        }
        ASSERT_EQ(lines.size(), 3u) << WideToUtf8(shown[0]);
        EXPECT_EQ(lines.back(), Said("ReasonDiskFull", ""));
        lines.pop_back();
        std::sort(lines.begin(), lines.end());
        std::vector<std::wstring> said{Said("ChangeNotSaved", c.file),
                                       m_wnd->MacroPage.GetText(kMacroSaveFailText).str()};
        std::sort(said.begin(), said.end());
        EXPECT_EQ(lines, said);

        // The window grew to its longer text and stands centred over the main window, which it
        // belongs to.
        const HWND message = FindWindow(L"MsgWnd", nullptr);
        ASSERT_TRUE(message);
        int texts = 0;
        for (const uitest::ShownText& t : uitest::ShownTexts(message))
            if (t.control == L"MessageText") {
                ++texts;
                EXPECT_TRUE(t.Fits(1)) << t.Needed(1) << " > " << t.Has(1);
            }
        EXPECT_EQ(texts, 1);
        const uitest::WindowManagerView seen = uitest::WindowManagerSees(message);
        const uitest::WindowManagerView main = uitest::WindowManagerSees(m_wnd->GetHWND());
        EXPECT_EQ(seen.owner, m_wnd->GetHWND());
        const auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
        EXPECT_NEAR(middle(seen.frame).x, middle(main.frame).x, 2);
        EXPECT_NEAR(middle(seen.frame).y, middle(main.frame).y, 2);
        SetAtomicWriteHookForTests({});
        CloseMessageWindows();
    }
}
