// What the main window lets the user do and shows in states met outside the usual start: a
// receiver whose keyboard is off (the page dimmed, the caption usable), the DPI indicator while
// another window has the focus or before the mouse's page was opened, a tray that came after
// the start, the device cards while the macro tab shows, the skin switch on the mouse page and
// a silent start without a device.
#include <gtest/gtest.h>

#include <string>

#include "app/CloseWnd.h"
#include "app/TalqMainWnd.h"
#include "mouse/page/DpiPopWnd.h"
#include "platform/Ini.h"
#include "prefs/SettingWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"

namespace {

constexpr int kWaitMs = 15000;

class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_settings = programfolder::UserSettings(m_dir);
    }
    void TearDown() override {
        CTalqMainWnd::TrayOverride = 1;
        CDpiPopWnd::HideMs = m_hideMs;
        programfolder::Leave(m_wnd);
    }

    void Open(const wchar_t* commandLine = L"") {
        m_wnd = new CTalqMainWnd();
        m_wnd->CommandLine = commandLine;
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        uitest::ProcessEvents(30);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    HWND Main() { return m_wnd->GetHWND(); }
    CControlUI* Find(const wchar_t* name) { return Pm().FindControl(name); }
    bool Visible(const wchar_t* name) { return Find(name) && Find(name)->IsVisible(); }
    bool Selected(const wchar_t* name) {
        auto* o = dynamic_cast<COptionUI*>(Find(name));
        return o && o->IsSelected();
    }
    // The message window the link display opened, while it shows.
    CMsgWnd* LinkMessage() {
        CMsgWnd* m = m_wnd->CurrentMessageWindow();
        return m && IsWindow(m->GetHWND()) && IsWindowVisible(m->GetHWND()) ? m : nullptr;
    }
    bool Settled() {
        return uitest::WaitUntil(
            [&] {
                return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->MousePage.ApplyRunning() &&
                       !m_wnd->KBPage.ApplyRunning() && !m_wnd->KBPage.Loading();
            },
            kWaitMs);
    }
    // The mouse's DPI button pressed and let go on the mouse, its report naming stage
    // (counted from 1). The button is the M8's sixth, a DPI button out of the box.
    void PressDpiButton(int stage) {
        const auto s = static_cast<std::uint8_t>(stage);
        m_mouse->SendMouseReport(1u << 5, 0, 0, s, 0);
        m_mouse->SendMouseReport(0, 0, 0, s, 0);
    }
    CDpiPopWnd* ShowingIndicator() {
        CDpiPopWnd* pop = m_wnd->MousePage.DpiIndicator();
        return pop && pop->IsShowing() && IsWindowVisible(pop->GetHWND()) ? pop : nullptr;
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    std::string m_settings;
    CTalqMainWnd* m_wnd = nullptr;
    SimDevice* m_mouse = nullptr;
    const UINT m_hideMs = CDpiPopWnd::HideMs;
};

}  // namespace

// The receiver is there but its keyboard is off: after the tip's OK the page stays dimmed
// behind the overlay, and the caption above it stays as it is and works: the settings open,
// minimise minimises and close follows the close rule.
TEST_F(WindowStateTest, CaptionStaysUsableOverTheDimmedPageOfAnUnlinkedReceiver) {
    IniWriteInt(m_settings, "CloseConfig", "Remind", 0);
    IniWriteInt(m_settings, "CloseConfig", "CloseOption", 0);
    m_sim->AddDevice(SimDeviceKind::KeyboardDongle).SetLink(false);
    Open();
    auto okTheTip = [&] {
        CMsgWnd* tip = LinkMessage();
        ASSERT_NE(tip, nullptr);
        ASSERT_EQ(tip->Kind, 2);
        ASSERT_TRUE(uitest::Click(tip->m_pm, L"confirm_btn"));
        ASSERT_TRUE(uitest::WaitUntil([&] { return LinkMessage() == nullptr; }));
    };
    okTheTip();
    ASSERT_TRUE(Visible(L"tranWnd"));
    // Drawn: the caption keeps its own colour, the page under it is dimmed.
    const RECT caption = Find(L"hor_caption")->GetPos();
    const RECT page = Find(L"tab_main")->GetPos();
    const DWORD captionColour = Find(L"hor_caption")->GetBkColor();
    ASSERT_TRUE(uitest::PaintNow(Main()));
    EXPECT_EQ(uitest::PixelAt(Main(), (caption.left + caption.right) / 2, caption.top + 4),
              captionColour);
    const DWORD pageColour = Find(L"ver_devicepage")->GetBkColor();
    const DWORD shown = uitest::PixelAt(Main(), page.left + 4, page.bottom - 4);
    EXPECT_NE(shown, pageColour);
    EXPECT_LT(shown & 0xFF, 0x18u);  // darker than any of the page's own colours
    programfolder::Shot(Main(), "receiver-keyboard-off-after-ok.png");

    // The gear opens the settings.
    bool opened = false;
    m_wnd->RunAfter(30, [&] {
        if (Setting* s = m_wnd->SettingsWindow) {
            opened = true;
            uitest::Click(s->m_pm, L"btn_close");
        }
    });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_set"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(opened);
    EXPECT_EQ(m_wnd->SettingsWindow, nullptr);
    // Closed, the settings show the link again, and with it the tip.
    ASSERT_TRUE(Settled());
    if (LinkMessage()) okTheTip();

    // Minimise minimises.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_min"));
    EXPECT_TRUE(uitest::WaitUntil([&] { return IsIconic(Main()) != 0; }));
    m_wnd->Restore();
    ASSERT_TRUE(Settled());
    // Back from the task bar the link is asked again and the tip says it again.
    if (LinkMessage()) okTheTip();

    // Close hides to the tray, as the close options say.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_close"));
    EXPECT_TRUE(uitest::WaitUntil([&] { return !IsWindowVisible(Main()); }));
    EXPECT_EQ(m_wnd->Hidden, 1);
}

// The mouse's DPI button while another window has the keyboard focus: the indicator shows and
// goes, and the focus stays where it was all along.
TEST_F(WindowStateTest, DpiIndicatorLeavesTheFocusWhereItIs) {
    IniWriteInt(m_settings, "Set", "DpiPopEn", 1);
    CDpiPopWnd::HideMs = 300;
    m_sim->AddDevice(SimDeviceKind::Keyboard);
    m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
    Open();
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Null"));
    ASSERT_TRUE(Settled());
    // The window the user types in.
    SetForegroundWindow(Main());
    ASSERT_TRUE(uitest::WaitUntil([&] { return GetForegroundWindow() == Main(); }));
    PressDpiButton(3);
    CDpiPopWnd* pop = nullptr;
    ASSERT_TRUE(uitest::WaitUntil([&] { return (pop = ShowingIndicator()) != nullptr; }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_EQ(GetForegroundWindow(), Main());
    ASSERT_TRUE(uitest::WaitUntil([&] { return ShowingIndicator() == nullptr; }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_EQ(GetForegroundWindow(), Main());
}

// The keyboard's page has shown since the start (as after a hidden start at login): the
// mouse's DPI button shows the indicator all the same, with the mouse's name and stage.
TEST_F(WindowStateTest, DpiIndicatorShowsBeforeTheMousePageWasOpened) {
    IniWriteInt(m_settings, "Set", "DpiPopEn", 1);
    m_sim->AddDevice(SimDeviceKind::Keyboard);
    m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
    Open();
    ASSERT_FALSE(m_wnd->IsMousePageShown());
    PressDpiButton(4);
    CDpiPopWnd* pop = nullptr;
    ASSERT_TRUE(uitest::WaitUntil([&] { return (pop = ShowingIndicator()) != nullptr; }, kWaitMs));
    EXPECT_EQ(pop->Manager().FindControl(L"dpilevel")->GetText(), L"4");
    CDuiString mouseName;
    for (const DeviceRecord& r : m_wnd->Finder.Records)
        if (r.DevType == kDeviceTypeMouse && r.Connected) mouseName = r.UITextName;
    ASSERT_FALSE(mouseName.IsEmpty());
    EXPECT_EQ(pop->Manager().FindControl(L"dev_name")->GetText(), mouseName);
    EXPECT_NE(pop->Manager().FindControl(L"dpivalue")->GetText(), L"Null");
    // The keyboard's page still shows.
    EXPECT_FALSE(m_wnd->IsMousePageShown());
    EXPECT_TRUE(Selected(L"btn_kb"));
}

// No tray at the start, one afterwards: closing to the tray puts the program's icon there.
TEST_F(WindowStateTest, ClosingToATrayThatCameLaterShowsTheIcon) {
    CTalqMainWnd::TrayOverride = 0;
    m_sim->AddDevice(SimDeviceKind::Keyboard);
    Open();
    ASSERT_FALSE(m_wnd->Tray.IsVisible());
    CTalqMainWnd::TrayOverride = 1;
    m_wnd->Remind = 1;
    bool chose = false;
    m_wnd->RunAfter(30, [&] {
        CCloseWnd* q = m_wnd->CloseWindow();
        if (!q) return;
        uitest::Click(q->m_pm, L"Minimize");
        uitest::Click(q->m_pm, L"OkButton");
        chose = true;
    });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_close"));
    uitest::ProcessEvents(30);
    ASSERT_TRUE(chose);
    EXPECT_TRUE(uitest::WaitUntil([&] { return !IsWindowVisible(Main()); }));
    EXPECT_TRUE(m_wnd->Tray.IsVisible());
    // The icon brings the window back.
    m_wnd->Tray.OnAction(CTrayIcon::Action::Click);
    EXPECT_TRUE(uitest::WaitUntil([&] { return IsWindowVisible(Main()) != 0; }));
}

// While the macro tab shows, a device's card opens that device's page, as it does elsewhere.
TEST_F(WindowStateTest, DeviceCardsChooseThePageFromTheMacroTab) {
    m_sim->AddDevice(SimDeviceKind::Keyboard);
    m_sim->AddDevice(SimDeviceKind::Mouse);
    Open();
    struct {
        const wchar_t* card;
        bool mousePage;
    } cards[] = {{L"btn_Null", true}, {L"btn_kb", false}, {L"btn_Null", true}};
    for (const auto& c : cards) {
        SCOPED_TRACE(DuiToUtf8(c.card));
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mac"));
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(Visible(L"tre_Macro_GroupDisplay"));
        ASSERT_TRUE(uitest::Click(Pm(), c.card));
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(Settled());
        EXPECT_FALSE(Visible(L"tre_Macro_GroupDisplay"));
        EXPECT_EQ(m_wnd->IsMousePageShown(), c.mousePage);
        EXPECT_TRUE(Visible(c.mousePage ? L"ver_mousepage" : L"ver_kbpage"));
        EXPECT_TRUE(Selected(c.card));
        // The macro card is back in place of the way back.
        EXPECT_TRUE(Visible(L"btn_Mac"));
        EXPECT_FALSE(Visible(L"btn_kb_main"));
    }
}

// The skin switch on the mouse page with only the mouse there: the mouse page shows again on
// the new skin, its card chosen and the status card showing the mouse's link.
TEST_F(WindowStateTest, SkinSwitchKeepsTheMousePageOfAMouseAlone) {
    m_sim->AddDevice(SimDeviceKind::Mouse);
    Open();
    ASSERT_TRUE(m_wnd->IsMousePageShown());
    const std::wstring name = Find(L"lab_devname")->GetText().str();
    const std::wstring icon = Find(L"connect_state")->GetBkImage().str();
    ASSERT_FALSE(icon.empty());
    ASSERT_TRUE(uitest::Click(Pm(), L"ChangeSkin"));
    ASSERT_TRUE(Settled());
    uitest::FinishAnimations(Pm());
    EXPECT_TRUE(m_wnd->IsMousePageShown());
    EXPECT_TRUE(Selected(L"btn_Null"));
    EXPECT_TRUE(Visible(L"ver_mousepage"));
    EXPECT_EQ(Find(L"lab_devname")->GetText().str(), name);
    EXPECT_EQ(Find(L"connect_state")->GetBkImage().str(), icon);
    EXPECT_FALSE(programfolder::BatteryDigits(Pm()).empty());
}

// "-silent" with the start options off shows the window; without a device it says nothing
// then, as a start without "-silent" does.
TEST_F(WindowStateTest, SilentStartWithoutADeviceOpensNoMessage) {
    struct {
        const wchar_t* line;
        bool message;
    } cases[] = {{L"-silent", false}, {L"", true}};
    IniWriteInt(m_settings, "Set", "AutomaticallyOpenEn", 0);
    IniWriteInt(m_settings, "Set", "AutomaticallyHideEn", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.line));
        Open(c.line);
        ASSERT_TRUE(Settled());
        uitest::ProcessEvents(50);
        EXPECT_TRUE(IsWindowVisible(Main()));
        EXPECT_EQ(LinkMessage() != nullptr, c.message);
        DestroyWindow(Main());
        uitest::ProcessEvents(10);
        programfolder::ForgetQuit();
        m_wnd = nullptr;
    }
}
