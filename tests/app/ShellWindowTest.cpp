// The main window and the shell's popups on the offscreen platform: private messages, close
// choices, message windows, the colour picker, waits that keep the window alive, the skin
// switch, and pictures of every window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "app/CloseWnd.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "tests/app/ProgramFolder.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"
#include "ui/PopColorWnd.h"
#include "ui/PopTipWnd.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace fs = std::filesystem;

using programfolder::Shot;

namespace {

struct Routed {
    NotifyPage page;
    std::wstring type;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Routed&) const = default;
};

// A copy of the program's resources in a temporary folder that stands for the executable's
// folder, and a main window made as the program makes it.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A keyboard is linked: without one the window opens its no-device message over
        // everything (tested with the link display).
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_settings = m_dir / "config/talq/Set.ini";
    }

    void TearDown() override { programfolder::Leave(m_wnd); }

    CTalqMainWnd* OpenMain(const wchar_t* commandLine = L"") {
        m_wnd = new CTalqMainWnd();
        m_wnd->CommandLine = commandLine;
        m_wnd->SetRouteObserver([this](NotifyPage p, const TNotifyUI& n) {
            m_routed.push_back(Routed{p, n.sType.str(), n.wParam, n.lParam});
        });
        EXPECT_TRUE(m_wnd->Create(nullptr, MainWindowClassName.GetData(), programfolder::kMainStyle,
                                  0, 0, 0, 990, 690));
        m_wnd->CenterWindow();
        // The start sequence runs once the window has shown itself.
        EXPECT_TRUE(uitest::WaitUntil([this] { return !m_wnd->SettingsPath.IsEmpty(); }, 10000));
        programfolder::WaitForStartApply(m_wnd);
        uitest::ProcessEvents(30);
        m_routed.clear();
        return m_wnd;
    }

    HWND Main() const { return m_wnd->GetHWND(); }

    TempDir m_dir;
    ScopedSimulator m_sim;
    std::string m_settings;
    CTalqMainWnd* m_wnd = nullptr;
    std::vector<Routed> m_routed;
};

}  // namespace

TEST_F(ShellTest, MainWindowStartsFromItsSkinAndPlacesItsPanel) {
    OpenMain();
    RECT r;
    ASSERT_TRUE(GetWindowRect(Main(), &r));
    EXPECT_EQ(r.right - r.left, 990);
    EXPECT_EQ(r.bottom - r.top, 690);
    // The home position file placed its controls, and the settings were read.
    EXPECT_FALSE(m_wnd->PlacedControls.empty());
    EXPECT_EQ(m_wnd->PreResPath1, L"res/skin/dark");
    EXPECT_EQ(m_wnd->PreResPath2, L"res/skin/light");
    EXPECT_EQ(m_wnd->Remind, 1);
    ASSERT_NE(m_wnd->TipWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(m_wnd->TipWindow()->GetHWND()));
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_TRUE(Shot(Main(), "main-window.png"));
}

TEST_F(ShellTest, SilentStartHidesOnlyWhenBothStartOptionsAreOn) {
    struct {
        int open, hide;
        const wchar_t* line;
        bool hidden;
    } cases[] = {
        {1, 1, L"-silent", true}, {1, 0, L"-silent", false},   {0, 1, L"-silent", false},
        {1, 1, L"", false},       {1, 1, L"-silent x", false},
    };
    for (const auto& c : cases) {
        IniWriteInt(m_settings, "Set", "AutomaticallyOpenEn", c.open);
        IniWriteInt(m_settings, "Set", "AutomaticallyHideEn", c.hide);
        OpenMain(c.line);
        EXPECT_EQ(!IsWindowVisible(Main()), c.hidden) << c.open << c.hide << c.line;
        DestroyWindow(Main());
        uitest::ProcessEvents(10);
        programfolder::ForgetQuit();
        m_wnd = nullptr;
    }
}

TEST_F(ShellTest, PopupResultsReachTheNamedPage) {
    OpenMain();
    const std::tuple<UINT, const wchar_t*> results[] = {
        {MSG_POPCOLOR_OK, L"popcolor_ok"},
        {MSG_POP_SEL_PROFILE, L"PopSelProfile"},
        {MSG_UPDATE_PROFILE_LIST, L"UpdateProfileList"},
    };
    for (auto [msg, type] : results) {
        for (WPARAM page : {1, 2, 3, 0}) {
            m_routed.clear();
            SendMessage(Main(), msg, page, 0x7F112233);
            std::vector<Routed> expected;
            if (page == 1) expected.push_back({NotifyPage::Mouse, type, page, 0x7F112233});
            if (page == 2) expected.push_back({NotifyPage::Keyboard, type, page, 0x7F112233});
            EXPECT_EQ(m_routed, expected) << msg << " page " << page;
        }
    }
}

TEST_F(ShellTest, MenuCommandsFollowThePageKind) {
    OpenMain();
    const wchar_t* import = L"Import";
    m_wnd->CurrentPageKind = 1;
    SendMessage(Main(), WM_USER + 3, reinterpret_cast<WPARAM>(import), 5);
    m_wnd->CurrentPageKind = 2;
    SendMessage(Main(), WM_USER + 3, reinterpret_cast<WPARAM>(import), 6);
    SendMessage(Main(), WM_USER + 3, 0, 7);  // no item: nothing
    const std::vector<Routed> expected{
        {NotifyPage::Mouse, L"MyMenuClick", reinterpret_cast<WPARAM>(import), 5},
        {NotifyPage::Keyboard, L"MyMenuClick", reinterpret_cast<WPARAM>(import), 6}};
    EXPECT_EQ(m_routed, expected);
}

TEST_F(ShellTest, CloseSettingsAreStoredAsTold) {
    OpenMain();
    struct {
        WPARAM w;
        LPARAM l;
        int option, remind;
    } cases[] = {
        {1, -1, 1, 1},
        {static_cast<WPARAM>(-1), 0, 1, 0},
        {0, -1, 0, 0},
        {static_cast<WPARAM>(-1), 1, 0, 1},
        {static_cast<WPARAM>(-1), -1, -1, 1},  // lParam -1 is looked at first
        {5, 5, -1, 1},                         // neither: nothing
    };
    for (const auto& c : cases) {
        SendMessage(Main(), MSG_STORE_CLOSE_CONFIG, c.w, c.l);
        EXPECT_EQ(m_wnd->CloseOption, c.option);
        EXPECT_EQ(m_wnd->Remind, c.remind);
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "CloseOption"), c.option);
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "Remind"), c.remind);
    }
}

TEST_F(ShellTest, CloseButtonHidesToTheTrayOrAsks) {
    IniWriteInt(m_settings, "CloseConfig", "Remind", 0);
    IniWriteInt(m_settings, "CloseConfig", "CloseOption", 0);
    OpenMain();
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    uitest::ProcessEvents(20);
    EXPECT_FALSE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->Hidden, 1);
    // Back from the tray with the menu's "show".
    SendMessage(Main(), WM_USER + 3, reinterpret_cast<WPARAM>(L"show"), 0);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->Hidden, 0);

    // Remind set: the close question opens; cancelling it stores nothing.
    m_wnd->Remind = 1;
    bool sawQuestion = false;
    m_wnd->RunAfter(50, [&] {
        CCloseWnd* q = m_wnd->CloseWindow();
        sawQuestion = q && IsWindowVisible(q->GetHWND());
        if (q) {
            Shot(q->GetHWND(), "close-choice.png");
            uitest::Click(q->m_pm, L"CancelButton");
        }
    });
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    uitest::ProcessEvents(30);
    EXPECT_TRUE(sawQuestion);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->CloseWindow(), nullptr);  // released once its window went
    EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "Remind"), 0);
    EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "CloseOption"), 0);
}

TEST_F(ShellTest, CloseQuestionStoresBothValuesThenActs) {
    OpenMain();
    struct {
        const wchar_t* choice;
        bool notAgain;
        int option, remind;
        bool visibleAfter;
    } cases[] = {
        {L"Exit", true, 1, 0, true},  // exit leaves the window to the ended loop
        {L"Minimize", false, 0, 1, false},
        {L"Minimize", true, 0, 0, false},
    };
    for (const auto& c : cases) {
        m_wnd->ShowWindow(true, false);
        auto* q = new CCloseWnd(1 - (c.option ? 1 : 0), 1, Main());
        m_wnd->m_closeWnd = q;
        ASSERT_TRUE(q->Create(Main(), L"CloseWnd", WS_POPUP | WS_VISIBLE, 0));
        uitest::ProcessEvents(20);
        ASSERT_TRUE(uitest::Click(q->m_pm, c.choice));
        if (c.notAgain) {
            ASSERT_TRUE(uitest::Click(q->m_pm, L"NotRemindAgain"));
        }
        ASSERT_TRUE(uitest::Click(q->m_pm, L"OkButton"));
        uitest::ProcessEvents(30);
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "CloseOption"), c.option) << c.choice;
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "Remind"), c.remind) << c.choice;
        EXPECT_EQ(IsWindowVisible(Main()) != 0, c.visibleAfter) << c.choice;
        EXPECT_EQ(m_wnd->CloseWindow(), nullptr);
        programfolder::ForgetQuit();
    }
}

TEST_F(ShellTest, MessageWindowAnswersAndForgetsItself) {
    OpenMain();
    // Modal: confirm gives 1, the close button and cancel give 0.
    for (auto [button, expected] :
         {std::pair{L"confirm_btn", 1}, {L"cancel_btn", 0}, {L"closebtn", 0}}) {
        m_wnd->RunAfter(30, [button = button] {
            HWND h = FindWindow(L"MsgWnd", nullptr);
            for (auto* pm : CPaintManagerUI::GetPaintManagers())
                if (pm->GetPaintWindow() == h) uitest::Click(*pm, button);
        });
        EXPECT_EQ(ShowMessageBoxModal(Main(), L"Tip", L"Text", 1, L"Yes", L"No"), expected)
            << DuiToUtf8(button);
    }

    // A kept pointer is cleared when the user closes the window.
    auto* msg = new CMsgWnd(1);
    CMsgWnd* slot = msg;
    msg->SetOwnerSlot(&slot);
    ASSERT_TRUE(msg->Create(Main(), L"msgwnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
    msg->SetTitle(L"Tip");
    msg->SetMessageText(L"Plain message");
    uitest::ProcessEvents(20);
    EXPECT_TRUE(Shot(msg->GetHWND(), "message.png"));
    ASSERT_TRUE(uitest::Click(msg->m_pm, L"cancel_btn"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(ShellTest, WirelessMessageCloseButtonHidesTheMainWindow) {
    OpenMain();
    auto* msg = new CMsgWnd(2);
    msg->Kind = 2;
    msg->SetOwner(Main());
    msg->SetOwnerSlot(&m_wnd->m_msgWnd);
    m_wnd->m_msgWnd = msg;
    ASSERT_TRUE(msg->Create(Main(), L"msgwnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
    msg->SetTitle(L"Tip");
    msg->SetMessageText(L"The receiver is plugged in\nbut the keyboard is switched off.");
    uitest::ProcessEvents(20);
    EXPECT_TRUE(Shot(msg->GetHWND(), "message-wireless.png"));
    ASSERT_TRUE(uitest::Click(msg->m_pm, L"closebtn"));
    uitest::ProcessEvents(30);
    EXPECT_EQ(m_wnd->CurrentMessageWindow(), nullptr);
    EXPECT_EQ(FindWindow(L"MsgWnd", nullptr), nullptr);
    EXPECT_FALSE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->Hidden, 1);
}

TEST_F(ShellTest, WaitsKeepTheWindowAliveAndKeepTheirOrder) {
    OpenMain();
    std::vector<int> order;
    m_wnd->RunAfter(200, [&] {
        order.push_back(1);
        // The overlay message posted below was handled during the wait.
        auto* overlay = m_wnd->m_pm.FindControl(L"tranWnd");
        order.push_back(overlay && overlay->IsVisible() ? 10 : 11);
    });
    m_wnd->RunAfter(0, [&] { order.push_back(2); });
    PostMessage(Main(), MSG_OVERLAY, 1, 0);
    uitest::ProcessEvents(20);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(uitest::WaitUntil([&] { return order.size() == 3; }, 3000));
    if (m_wnd->m_pm.FindControl(L"tranWnd"))
        EXPECT_EQ(order, (std::vector<int>{1, 10, 2}));
    else
        EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
    EXPECT_FALSE(m_wnd->HasPendingSteps());
}

TEST_F(ShellTest, ColourPickerFieldsAndPresets) {
    OpenMain();
    const std::string kbFile = CPopColorWnd::PresetFile(2);
    const std::string mouseFile = CPopColorWnd::PresetFile(1);
    ASSERT_NE(kbFile, mouseFile);
    IniWriteString(kbFile, "Default", "2", "4278255360");     // 0xFF00FF00
    IniWriteString(kbFile, "SelfDefine", "3", "4294901760");  // 0xFFFF0000
    const std::string mouseBefore = IniReadString(mouseFile, "SelfDefine", "3");

    auto open = [&](int variant) {
        auto* w = new CPopColorWnd(variant, Main());
        w->PaletteColour = w->ChosenColour = 0xFF123456;
        EXPECT_TRUE(w->Create(Main(), L"PopColorWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
        w->SelectInPalette(0xFF123456);
        uitest::ProcessEvents(20);
        return w;
    };
    auto text = [](CPopColorWnd* w, const wchar_t* n) {
        auto* c = w->m_pm.FindControl(n);
        return c ? c->GetText() : CDuiString(L"?");
    };
    auto type = [](CPopColorWnd* w, const wchar_t* n, const wchar_t* t) {
        if (auto* c = w->m_pm.FindControl(n)) c->SetText(L"");
        EXPECT_TRUE(uitest::TypeText(w->m_pm, n, t));
        EXPECT_TRUE(uitest::PressEnter(w->m_pm, n));
        uitest::ProcessEvents(5);
    };

    auto* w = open(2);
    EXPECT_EQ(text(w, L"colorHex"), L"123456");
    EXPECT_TRUE(Shot(w->GetHWND(), "colour-picker.png"));
    type(w, L"colorHex", L"ff8000");
    EXPECT_EQ(text(w, L"colorHex"), L"FF8000");
    EXPECT_EQ(text(w, L"colorR"), L"255");
    EXPECT_EQ(text(w, L"colorG"), L"128");
    EXPECT_EQ(text(w, L"colorB"), L"0");
    EXPECT_EQ(w->ChosenColour, 0xFFFF8000u);

    type(w, L"colorR", L"300");
    EXPECT_EQ(text(w, L"colorR"), L"255");

    // A bad hex text and an over-long one fall back to the chosen button's colour.
    ASSERT_TRUE(uitest::Click(w->m_pm, L"def_color2"));
    EXPECT_EQ(text(w, L"colorHex"), L"00FF00");
    type(w, L"colorHex", L"12zz34");
    EXPECT_EQ(text(w, L"colorHex"), L"00FF00");
    type(w, L"colorHex", L"123456789");
    EXPECT_EQ(text(w, L"colorHex"), L"00FF00");

    // With custom button 3 chosen, a typed colour becomes that button's and is saved on OK.
    ASSERT_TRUE(uitest::Click(w->m_pm, L"cust_color3"));
    EXPECT_EQ(text(w, L"colorHex"), L"FF0000");
    type(w, L"colorHex", L"0a0b0c");
    EXPECT_EQ(w->CustomColours[3], 0xFF0A0B0Cu);
    m_routed.clear();
    ASSERT_TRUE(uitest::Click(w->m_pm, L"popok"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(IniReadString(kbFile, "SelfDefine", "3"), std::to_string(0xFF0A0B0Cu));
    EXPECT_EQ(
        m_routed,
        (std::vector<Routed>{{NotifyPage::Keyboard, L"popcolor_ok", 2, LPARAM(0xFF0A0B0Cu)}}));

    // The mouse keeps its own file; cancelling writes nothing.
    w = open(1);
    ASSERT_TRUE(uitest::Click(w->m_pm, L"cust_color3"));
    type(w, L"colorHex", L"ffffff");
    m_routed.clear();
    ASSERT_TRUE(uitest::Click(w->m_pm, L"popcancel"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(IniReadString(mouseFile, "SelfDefine", "3"), mouseBefore);
    EXPECT_TRUE(m_routed.empty());
}

TEST_F(ShellTest, SkinSwitchTogglesAndIsRemembered) {
    OpenMain();
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"ChangeSkin"));
    ASSERT_TRUE(uitest::WaitUntil([] { return ResourceFolder == L"./res/skin/light"; }));
    EXPECT_EQ(IniReadString(m_settings, "Init", "ResPath"), "res/skin/light");
    EXPECT_EQ(m_wnd->SkinChanged, 1);
    uitest::ProcessEvents(30);
    EXPECT_TRUE(Shot(Main(), "main-window-light.png"));
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"ChangeSkin"));
    ASSERT_TRUE(uitest::WaitUntil([] { return ResourceFolder == L"./res/skin/dark"; }));
    EXPECT_EQ(IniReadString(m_settings, "Init", "ResPath"), "res/skin/dark");
}

TEST_F(ShellTest, TipWindowHidesWhenTheCursorReachesIt) {
    OpenMain();
    CPopTipWnd* tip = m_wnd->TipWindow();
    ASSERT_NE(tip, nullptr);
    tip->SetTipText(L"Volume up");
    // The keyboard page sizes it to its text when it shows it over a key.
    tip->ResizeClient(180, 36);
    tip->ShowWindow(true, false);
    uitest::ProcessEvents(10);
    EXPECT_TRUE(Shot(tip->GetHWND(), "tip.png"));
    SendMessage(tip->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(IsWindowVisible(tip->GetHWND()));
}

TEST_F(ShellTest, TrayMenuOpensAndItsItemsAct) {
    OpenMain();
    SendMessage(Main(), WM_USER + 1, 0, WM_RBUTTONUP);
    uitest::ProcessEvents(20);
    ASSERT_NE(m_wnd->TrayMenu(), nullptr);
    EXPECT_TRUE(Shot(m_wnd->TrayMenu()->GetHWND(), "tray-menu.png"));
    // A second right click replaces the first menu instead of piling them up.
    SendMessage(Main(), WM_USER + 1, 0, WM_RBUTTONUP);
    uitest::ProcessEvents(20);
    ASSERT_NE(m_wnd->TrayMenu(), nullptr);
    m_wnd->HideToTray();
    SendMessage(Main(), WM_USER + 1, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->Hidden, 0);
    // Its items answer a click: "show" brings the hidden window back.
    m_wnd->HideToTray();
    SendMessage(Main(), WM_USER + 1, 0, WM_RBUTTONUP);
    uitest::ProcessEvents(20);
    ASSERT_NE(m_wnd->TrayMenu(), nullptr);
    ASSERT_TRUE(uitest::Click(m_wnd->TrayMenu()->m_pm, L"show"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(m_wnd->Hidden, 0);
}

TEST_F(ShellTest, StartAtLoginFollowsTheSettings) {
    IniWriteString(m_settings, "Set", "SoftName", "talq");
    struct {
        int open, hide;
        bool entry, silent;
    } cases[] = {{1, 1, true, true}, {1, 0, true, false}, {0, 1, false, false}};
    for (const auto& c : cases) {
        // An entry from an older start is replaced or removed.
        talq::WriteAutostart("talq", "/old/place/talq", true);
        IniWriteInt(m_settings, "Set", "AutomaticallyOpenEn", c.open);
        IniWriteInt(m_settings, "Set", "AutomaticallyHideEn", c.hide);
        OpenMain();
        std::string exec;
        EXPECT_EQ(talq::QueryAutostart("talq", &exec), c.entry) << c.open << c.hide;
        if (c.entry) {
            EXPECT_EQ(exec.find("/old/place"), std::string::npos) << exec;
            EXPECT_EQ(exec.find(" -silent") != std::string::npos, c.silent) << exec;
        }
        DestroyWindow(Main());
        uitest::ProcessEvents(10);
        programfolder::ForgetQuit();
        m_wnd = nullptr;
    }
}

// Saves cut short leave their temporary files; the next start removes those, beside the files
// the program saves, and nothing else.
TEST_F(ShellTest, StartRemovesWhatInterruptedSavesLeft) {
    IniWriteString(m_settings, "Set", "SoftName", "talq");
    IniWriteInt(m_settings, "Set", "AutomaticallyOpenEn", 1);
    const std::string library = m_dir / "data/talq/MacroVorn/MacroData/macroConfig.json";
    const std::string autostart = talq::AutostartFolder();
    fs::create_directories(fs::path(library).parent_path());
    fs::create_directories(autostart);
    // Saves killed after their temporary file was complete, before the rename.
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_FALSE(WriteFileAtomic(library, "{}"));
    EXPECT_FALSE(WriteFileAtomic(library, "{}"));
    EXPECT_FALSE(WriteFileAtomic(m_settings, "[Set]\n"));
    EXPECT_FALSE(talq::WriteAutostart("talq", "/old/place/talq", false));
    SetAtomicWriteHookForTests({});
    std::vector<std::string> left;
    for (const auto& dir :
         {fs::path(library).parent_path(), fs::path(m_settings).parent_path(), fs::path(autostart)})
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".tmp.") != std::string::npos)
                left.push_back(e.path());
    ASSERT_EQ(left.size(), 4u);

    // Names of another form, folders, links and files of other programs stay.
    const auto Write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    const std::string outside = m_dir / "outside.json";
    Write(outside, "mine");
    std::vector<std::string> kept = {
        library + ".tmp.12345",
        library + ".tmp.1234567",
        library + ".tmp.ab-def",
        library + ".tmp.",
        library + "tmp.abcdef",
        m_dir / "config/talq/.tmp.abcdef",
        // The program's folder is not the program's to clear.
        m_dir / "res/Set.ini.tmp.abcdef",
        outside + ".tmp.abcdef",
        autostart + "/other.desktop.tmp.abcdef",
        autostart + "/talq.desktop.old.tmp.abcdef",
    };
    for (const auto& k : kept) Write(k, "keep");
    const std::string folder = m_dir / "config/talq/folder.tmp.abcdef";
    fs::create_directories(folder);
    const std::string link = m_dir / "config/talq/link.tmp.abcdef";
    fs::create_symlink(outside, link);
    kept.push_back(folder);
    kept.push_back(link);

    OpenMain();
    for (const auto& l : left) EXPECT_FALSE(fs::exists(fs::symlink_status(l))) << l;
    for (const auto& k : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
    EXPECT_EQ(ReadFileBytes(outside), "mine");
    // The files themselves stay: the settings as they were, the start entry written anew.
    EXPECT_EQ(IniReadInt(m_settings, "Set", "AutomaticallyOpenEn"), 1);
    EXPECT_TRUE(talq::QueryAutostart("talq"));
}

// Change requests and settings of the pages go through only while the page is free.
TEST_F(ShellTest, ChangeRequestsWaitForTheirPage) {
    OpenMain();
    m_wnd->DeviceLinked = 1;
    SendMessage(Main(), MSG_KB_SETTING, 0x84, 1);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 0x84);
    EXPECT_EQ(KBPageProbe::PendingSlot(m_wnd->KBPage), 1);
    KBPageProbe::Busy(m_wnd->KBPage) = 1;
    SendMessage(Main(), MSG_KB_SETTING, 9, 0);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 0x84);
    KBPageProbe::Busy(m_wnd->KBPage) = 0;
    m_wnd->DeviceLinked = 0;
    SendMessage(Main(), MSG_KB_SETTING, 9, 0);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 0x84);

    // The sleep-time popup asks for a keyboard change of kind 2 on the current slot.
    m_wnd->DeviceLinked = 1;
    KBPageProbe::CurrentSlot(m_wnd->KBPage) = 1;
    SendMessage(Main(), MSG_KB_SLEEP_TIME, 10, 0);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 2);
    EXPECT_EQ(KBPageProbe::SleepChanged(m_wnd->KBPage), 1);
    KBPageProbe::PendingKind(m_wnd->KBPage) = 0;
    KBPageProbe::SlotSwitchPending(m_wnd->KBPage) = 1;
    SendMessage(Main(), MSG_KB_SLEEP_TIME, 10, 0);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 0);

    // A committed change of a bound macro clears the mark (the macro page reports the change).
    static_cast<CMacroPageHost&>(*m_wnd).OnBoundMacroChanged();
    ASSERT_TRUE(m_wnd->BoundMacroPending());
    SendMessage(Main(), MSG_MACRO_DELAY_COMMIT, 0, 0);
    EXPECT_FALSE(m_wnd->BoundMacroPending());
}

TEST_F(ShellTest, OverlayAndMacroLibrarySave) {
    OpenMain();
    auto* overlay = m_wnd->m_pm.FindControl(L"tranWnd");
    if (overlay) {
        SendMessage(Main(), MSG_OVERLAY, 1, 0);
        EXPECT_TRUE(overlay->IsVisible());
        SendMessage(Main(), MSG_OVERLAY, 0, 0);
        EXPECT_FALSE(overlay->IsVisible());
    }
    // The library file is written again on 2047.
    const std::string lib = m_wnd->MacroLibrary.LibraryPath();
    std::error_code ec;
    fs::remove(lib, ec);
    SendMessage(Main(), MSG_MACRO_CHANGED, 2, 0);
    m_wnd->MacroLibrary.FlushSaves();  // saves leave the UI thread
    EXPECT_TRUE(fs::exists(lib)) << lib;
}

TEST_F(ShellTest, PageButtonsAndMacroTabRouting) {
    OpenMain();
    auto visible = [&](const wchar_t* n) {
        auto* c = m_wnd->m_pm.FindControl(n);
        return c && c->IsVisible();
    };
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Mac"));
    EXPECT_FALSE(visible(L"btn_Mac"));
    EXPECT_TRUE(visible(L"btn_kb_main"));

    // With the macro tab showing, the mouse page's menu items go to the mouse page and the
    // rest to the macro page.
    m_routed.clear();
    const wchar_t* import = L"Import";
    // The macro page asks for the files to import; the program folder's dialogs cancel it.
    const wchar_t* groupImport = L"group_import";
    SendMessage(Main(), WM_USER + 3, reinterpret_cast<WPARAM>(import), 0);
    SendMessage(Main(), WM_USER + 3, reinterpret_cast<WPARAM>(groupImport), 0);
    ASSERT_EQ(m_routed.size(), 2u);
    EXPECT_EQ(m_routed[0].page, NotifyPage::Mouse);
    EXPECT_EQ(m_routed[1].page, NotifyPage::Macro);

    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_kb_main"));
    EXPECT_EQ(m_wnd->CurrentPageKind, 2);
    EXPECT_TRUE(visible(L"btn_Mac"));
    EXPECT_FALSE(visible(L"btn_kb_main"));
}

TEST_F(ShellTest, WindowButtonsWaitWhileEveryProfileIsPushed) {
    IniWriteInt(m_settings, "CloseConfig", "Remind", 0);
    OpenMain();
    KBPageProbe::AllProfilesPending(m_wnd->KBPage) = 1;
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_min"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_FALSE(IsIconic(Main()));
    EXPECT_EQ(m_wnd->Hidden, 0);
    KBPageProbe::AllProfilesPending(m_wnd->KBPage) = 0;
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(m_wnd->Hidden, 1);
}

// Each role keeps its own message table; two roles claiming one number would leave one of
// them silently unreached.
TEST(MessageHub, EveryMessageHasOneHandler) {
    EXPECT_TRUE(CTalqMainWnd::ConflictingMessageRows().empty());
}

namespace {

CDuiString ControlText(CTalqMainWnd* wnd, const wchar_t* name) {
    CControlUI* c = wnd->m_pm.FindControl(name);
    return c ? c->GetText() : CDuiString(L"<missing>");
}

}  // namespace

// The language of the settings file is applied at start: texts, title and fonts from its file.
TEST_F(ShellTest, StartsInTheLanguageOfTheSettings) {
    struct Case {
        int language;
        const wchar_t* devices;
        const wchar_t* face;
    };
    for (const Case& c :
         {Case{0, L"设备", L"WenQuanYi Micro Hei"}, Case{1, L"DEVICES", L"DejaVu Sans"}}) {
        SCOPED_TRACE(c.language);
        IniWriteInt(m_settings, "Set", "Language", c.language);
        OpenMain();
        EXPECT_EQ(ControlText(m_wnd, L"lab_devices_title"), c.devices);
        EXPECT_EQ(m_wnd->GetWindowText(), L"Talq");
        EXPECT_EQ(m_wnd->m_pm.GetFontInfo(1)->sFontName, c.face);
        // The pages take their own sections: the link and recording messages have their texts.
        EXPECT_NE(m_wnd->KBPage.GetText(L"NoDevice"), L"NoDevice");
        EXPECT_NE(m_wnd->MacroPage.GetText(L"MacroRecord"), L"MacroRecord");
        DestroyWindow(Main());
        uitest::ProcessEvents(10);
        m_wnd = nullptr;
    }
}

// The settings window names a language by its code: a known one (in any case) is applied and
// stored once; an unknown one changes nothing.
TEST_F(ShellTest, LanguageMessageAppliesKnownCodesOnly) {
    IniWriteInt(m_settings, "Set", "Language", 1);
    OpenMain();
    std::wstring code = L"LAN_CN";
    SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
    EXPECT_EQ(ControlText(m_wnd, L"lab_devices_title"), L"设备");
    EXPECT_EQ(IniReadInt(m_settings, "Set", "Language"), 0);
    EXPECT_EQ(m_wnd->CurrentLanguageIndex, 0);

    for (const wchar_t* unknown : {L"lan_xx", L"", L"lan_en.ini"}) {
        code = unknown;
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        EXPECT_EQ(IniReadInt(m_settings, "Set", "Language"), 0) << unknown;
        EXPECT_EQ(ControlText(m_wnd, L"lab_devices_title"), L"设备") << unknown;
    }
    SendMessage(Main(), MSG_LANGUAGE, 0, 0);
    EXPECT_EQ(m_wnd->CurrentLanguageIndex, 0);

    code = L"lan_en";
    SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
    EXPECT_EQ(ControlText(m_wnd, L"lab_devices_title"), L"DEVICES");
    EXPECT_EQ(IniReadInt(m_settings, "Set", "Language"), 1);
    // Popups built later resolve their ids through the window too.
    EXPECT_EQ(m_wnd->WindowText(L"TrayExit").IsEmpty(), false);
}

// Arabic turns the whole interface right to left (the window's rows run from the right) and
// any left-to-right language turns it back, every control where it was.
TEST_F(ShellTest, ArabicRunsRightToLeftUntilAnotherLanguage) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    IniWriteInt(m_settings, "Set", "Language", 1);
    OpenMain();
    auto pos = [this](LPCTSTR name) {
        m_wnd->m_pm.UpdateLayout();
        CControlUI* c = m_wnd->m_pm.FindControl(name);
        EXPECT_NE(c, nullptr) << DuiToUtf8(name);
        return c ? c->GetPos() : RECT{};
    };
    const RECT logo = pos(L"logo"), devices = pos(L"lab_devices_title");
    const RECT caption = pos(L"hor_caption");
    ASSERT_LT(logo.right, (caption.left + caption.right) / 2);

    std::wstring code = L"lan_ar";
    SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
    EXPECT_EQ(m_wnd->CurrentLanguageIndex, 13);
    EXPECT_TRUE(CPaintManagerUI::IsRightToLeft());
    EXPECT_GT(pos(L"logo").left, (caption.left + caption.right) / 2);

    for (const wchar_t* ltr : {L"lan_cn", L"lan_en"}) {
        code = ltr;
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        EXPECT_FALSE(CPaintManagerUI::IsRightToLeft()) << DuiToUtf8(ltr);
        const RECT now = pos(L"logo");
        EXPECT_EQ(now.left, logo.left) << DuiToUtf8(ltr);
        EXPECT_EQ(now.right, logo.right) << DuiToUtf8(ltr);
    }
    EXPECT_EQ(pos(L"lab_devices_title").left, devices.left);
}

// A listed font is added when something shows text in it: at start the one the language's face
// names, on a language change the new language's, with the settings window (its language list
// names every language in its own script) all of them. Whatever was added stays until the exit.
TEST_F(ShellTest, ExtraFontsComeWhenNeededAndLiveUntilExit) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "no DejaVu font package here";
    struct Case {
        const char* listedAs;    // the font's name in the list
        const char* step;        // "" nothing, "settings" or a language code
        size_t atStart, afterStep;
    };
    const Case cases[] = {
        {"Mono", "", 0, 0},
        {"Mono", "settings", 0, 1},
        {"DejaVu Sans", "", 1, 1},                  // the English file's face
        {"WenQuanYi Micro Hei", "lan_jp", 0, 1},    // the Japanese file's face
        {"WenQuanYi Micro Hei", "lan_fr", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listedAs) + " / " + c.step);
        IniWriteInt(m_settings, "Set", "Language", 1);
        {
            std::ofstream out(m_dir / "res/Language/ExFont.json");
            out << R"({"Font": [{"FontName": ")" << c.listedAs << R"(", "FontPath": ")" << font
                << R"("}]})";
        }
        OpenMain();
        EXPECT_EQ(m_wnd->ExtraFonts.Installed().size(), c.atStart);
        const std::string step = c.step;
        if (step == "settings") {
            bool opened = false;
            m_wnd->RunAfter(30, [&] {
                opened = m_wnd->SettingsWindow != nullptr;
                if (opened) uitest::Click(m_wnd->SettingsWindow->m_pm, L"btn_close");
            });
            ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_set"));
            uitest::ProcessEvents(20);
            EXPECT_TRUE(opened);
        } else if (!step.empty()) {
            const std::wstring code = Utf8ToDui(step).GetData();
            SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        }
        EXPECT_EQ(m_wnd->ExtraFonts.Installed().size(), c.afterStep);
        m_wnd->ExitApplication();
        EXPECT_TRUE(m_wnd->ExtraFonts.Installed().empty());
        DestroyWindow(Main());
        uitest::ProcessEvents(10);
        programfolder::ForgetQuit();
        m_wnd = nullptr;
    }
}
