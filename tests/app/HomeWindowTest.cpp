// The main window as a user meets it: clicks right after a page change, where its menus open,
// the tray icon, the device cards of devices that are not there, and the status card's
// battery line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "prefs/Language.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "ui/MsgWnd.h"
#include "ui/PopTipWnd.h"
#include "toolkit/UITestDriver.h"

namespace {

constexpr int kWaitMs = 15000;

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override { programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse"); }
    void TearDown() override { programfolder::Leave(m_wnd); }

    void OpenMain(std::initializer_list<SimDeviceKind> devices) {
        for (SimDeviceKind kind : devices) m_sim->AddDevice(kind);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        uitest::ProcessEvents(30);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }

    // With only the other device there, the absent one's card is dimmed and says so, and a
    // click on it tells the user instead of doing nothing.
    void ExpectAbsentCard(const wchar_t* card, const wchar_t* kindLabel, const wchar_t* textId,
                          const char* picture) {
        CControlUI* c = Find(card);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->IsEnabled()) << card;
        EXPECT_EQ(Find(kindLabel)->GetText(), m_wnd->WindowText(L"NotConnected")) << card;
        const bool mousePage = m_wnd->IsMousePageShown();
        ASSERT_EQ(m_wnd->CurrentNotice(), nullptr);
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(c->GetPos())));
        CMsgWnd* notice = nullptr;
        ASSERT_TRUE(uitest::WaitUntil([&] {
            notice = m_wnd->CurrentNotice();
            return notice && IsWindowVisible(notice->GetHWND());
        }));
        EXPECT_EQ(notice->m_pm.FindControl(L"MessageText")->GetText(), m_wnd->WindowText(textId));
        EXPECT_EQ(notice->m_pm.FindControl(L"MessageTitle")->GetText(), c->GetText());
        // It only informs: one button, as painted.
        std::vector<std::wstring> buttons;
        for (const uitest::ShownText& t : uitest::ShownTexts(notice->GetHWND()))
            if (t.control == L"confirm_btn" || t.control == L"cancel_btn") buttons.push_back(t.text.str());
        EXPECT_EQ(buttons, std::vector<std::wstring>{m_wnd->WindowText(L"OK").str()});
        // Its page did not open.
        EXPECT_EQ(m_wnd->IsMousePageShown(), mousePage);
        programfolder::Shot(m_wnd->GetHWND(), picture);
        ASSERT_TRUE(uitest::Click(notice->m_pm, L"confirm_btn"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return m_wnd->CurrentNotice() == nullptr; }));
    }
    CControlUI* Find(const wchar_t* name) { return Pm().FindControl(name); }
    bool Visible(const wchar_t* name) { return Find(name) && Find(name)->IsVisible(); }
    bool Selected(const wchar_t* name) {
        auto* o = dynamic_cast<COptionUI*>(Find(name));
        return o && o->IsSelected();
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

// The device page slides back in after "Back to devices"; a click made while it slides lands
// on the control the user sees coming to rest there.
TEST_F(HomeTest, ClickRightAfterBackToDevicesReachesTheKeyboardPage) {
    OpenMain({SimDeviceKind::Keyboard, SimDeviceKind::Mouse});
    struct {
        const wchar_t* control;
        bool lightingShown;
    } clicks[] = {{L"opt_nav_light", true}, {L"opt_nav_keys", false}};
    for (const auto& c : clicks) {
        CControlUI* target = Find(c.control);
        ASSERT_NE(target, nullptr);
        const RECT rest = target->GetPos();
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mac"));
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(Visible(L"btn_kb_main"));
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_kb_main"));
        // The page is on its way in: the control is not yet where it comes to rest.
        ASSERT_TRUE(uitest::WaitUntil([&] { return !(target->GetPos() == rest); }));
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(rest)));
        EXPECT_TRUE(Selected(c.control)) << c.control;
        EXPECT_EQ(Visible(L"ver_kblight"), c.lightingShown) << c.control;
        EXPECT_TRUE(target->GetPos() == rest);
    }
}

// The pages' "..." menus sit near the window's top right; they open inside the window, below
// their button where there is no room above it.
TEST_F(HomeTest, MoreMenusOpenInsideTheWindow) {
    OpenMain({SimDeviceKind::Keyboard, SimDeviceKind::Mouse});
    struct {
        const wchar_t* card;
        const wchar_t* button;
    } menus[] = {{L"btn_kb", L"btn_KB_More"}, {L"btn_Null", L"btn_Mouse_More"}};
    const RECT window = m_wnd->GetWindowRect();
    for (const auto& m : menus) {
        ASSERT_TRUE(uitest::Click(Pm(), m.card));
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(uitest::Click(Pm(), m.button)) << m.button;
        HWND menu = nullptr;
        ASSERT_TRUE(uitest::WaitUntil([&] {
            menu = FindWindow(L"MenuWnd", nullptr);
            return menu && IsWindowVisible(menu);
        }));
        RECT r;
        ASSERT_TRUE(GetWindowRect(menu, &r));
        EXPECT_GE(r.left, window.left) << m.button;
        EXPECT_GE(r.top, window.top) << m.button;
        EXPECT_LE(r.right, window.right) << m.button;
        EXPECT_LE(r.bottom, window.bottom) << m.button;
        // Below the caption, where the page's own controls are.
        EXPECT_GE(r.top, window.top + Pm().GetCaptionRect().bottom) << m.button;
        programfolder::Shot(menu, m.card == std::wstring(L"btn_kb") ? "kb-more-menu.png"
                                                                     : "mouse-more-menu.png");
        PostMessage(menu, WM_CLOSE, 0, 0);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !IsWindow(menu); }));
    }
}

// Back from the tray: a click on the icon (all that StatusNotifierItem trays report) shows and
// raises the window, and so does a double click.
TEST_F(HomeTest, TrayIconClickShowsTheHiddenWindow) {
    const std::string settings = programfolder::UserSettings(m_dir);
    IniWriteInt(settings, "CloseConfig", "Remind", 0);
    IniWriteInt(settings, "CloseConfig", "CloseOption", 0);
    OpenMain({SimDeviceKind::Keyboard});
    const HWND main = m_wnd->GetHWND();
    for (auto action : {CTrayIcon::Action::Click, CTrayIcon::Action::DoubleClick}) {
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_close"));
        ASSERT_TRUE(uitest::WaitUntil([&] { return !IsWindowVisible(main); }));
        EXPECT_EQ(m_wnd->Hidden, 1);
        m_wnd->Tray.OnAction(action);
        EXPECT_TRUE(uitest::WaitUntil([&] { return IsWindowVisible(main) && m_wnd->Hidden == 0; }))
            << static_cast<int>(action);
    }
}

// Rounded windows show nothing outside their outline: their corners are transparent, in both
// skins, while their inside is opaque.
TEST_F(HomeTest, RoundedWindowsHaveCleanCornersInBothSkins) {
    OpenMain({SimDeviceKind::Keyboard});
    auto expectCleanCorners = [](const char* what, HWND h) {
        RECT r;
        ASSERT_TRUE(GetClientRect(h, &r)) << what;
        const int w = r.right - 1, b = r.bottom - 1;
        for (POINT corner : {POINT{0, 0}, POINT{w, 0}, POINT{0, b}, POINT{w, b}})
            EXPECT_EQ(uitest::PixelAt(h, corner.x, corner.y) >> 24, 0u)
                << what << " " << corner.x << "," << corner.y;
        EXPECT_EQ(uitest::PixelAt(h, r.right / 2, r.bottom / 2) >> 24, 0xFFu) << what;
    };
    for (const wchar_t* skin : {L"./res/skin/dark", L"./res/skin/light"}) {
        if (ResourceFolder != skin) {
            ASSERT_TRUE(uitest::Click(Pm(), L"ChangeSkin"));
            ASSERT_TRUE(uitest::WaitUntil([&] { return ResourceFolder == skin; }));
        }
        expectCleanCorners("main", m_wnd->GetHWND());
        m_wnd->Tray.OnAction(CTrayIcon::Action::ContextMenu);
        ASSERT_TRUE(uitest::WaitUntil(
            [&] { return m_wnd->TrayMenu() && IsWindow(m_wnd->TrayMenu()->GetHWND()); }));
        expectCleanCorners("tray menu", m_wnd->TrayMenu()->GetHWND());
        CPopTipWnd* tip = m_wnd->TipWindow();
        ASSERT_NE(tip, nullptr);
        tip->SetTipText(L"Volume up");
        tip->ResizeClient(180, 36);
        expectCleanCorners("tip", tip->GetHWND());
        ShowMessageBox(m_wnd->GetHWND(), L"Talq", L"A message", L"", L"");
        HWND message = nullptr;
        ASSERT_TRUE(uitest::WaitUntil([&] { return (message = FindWindow(L"MsgWnd", nullptr)); }));
        expectCleanCorners("message", message);
        PostMessage(message, WM_CLOSE, 0, 0);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !IsWindow(message); }));
    }
}

TEST_F(HomeTest, MouseOnlyKeyboardCardIsAbsentAndSaysSo) {
    OpenMain({SimDeviceKind::Mouse});
    ExpectAbsentCard(L"btn_kb", L"lab_kb_kind", L"KeyboardAbsent", "absent-keyboard.png");
}

TEST_F(HomeTest, KeyboardOnlyMouseCardIsAbsentAndSaysSo) {
    OpenMain({SimDeviceKind::Keyboard});
    ExpectAbsentCard(L"btn_Null", L"lab_mouse_kind", L"MouseAbsent", "absent-mouse.png");
}

// The receiver is there with its keyboard switched off, and the mouse: a click on the keyboard's
// card says that its page opens once the keyboard links. The keyboard is switched on: the
// message goes by itself and the keyboard's page opens, as it said.
TEST_F(HomeTest, AKeyboardThatLinksClosesItsMessageAndOpensItsPage) {
    SimDevice& dongle = m_sim->AddDevice(SimDeviceKind::KeyboardDongle);
    dongle.SetLink(false);
    OpenMain({SimDeviceKind::Mouse});
    ASSERT_TRUE(m_wnd->IsMousePageShown());
    CControlUI* card = Find(L"btn_kb");
    ASSERT_TRUE(card && !card->IsEnabled());
    ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(card->GetPos())));
    HWND message = nullptr;
    ASSERT_TRUE(uitest::WaitUntil([&] {
        CMsgWnd* notice = m_wnd->CurrentNotice();
        message = notice ? notice->GetHWND() : nullptr;
        return message && IsWindowVisible(message);
    }));
    ASSERT_EQ(m_wnd->CurrentNotice()->m_pm.FindControl(L"MessageText")->GetText(),
              m_wnd->WindowText(L"KeyboardAbsent"));

    dongle.SetLink(true);
    EXPECT_TRUE(uitest::WaitUntil([&] { return !IsWindow(message); }, kWaitMs)) << "the message stays";
    EXPECT_EQ(m_wnd->CurrentNotice(), nullptr);
    EXPECT_TRUE(uitest::WaitUntil(
        [&] { return !m_wnd->IsMousePageShown() && Selected(L"btn_kb") && Visible(L"ver_kbpage"); },
        kWaitMs))
        << "the keyboard's page does not open";
}

// The battery line is one text of the language's, with the level where the language puts it:
// in Arabic the level and its sign stay together inside the right-to-left line.
TEST_F(HomeTest, BatteryLineIsOneTextInEveryLanguage) {
    m_sim->AddDevice(SimDeviceKind::Keyboard).ModifyState([](SimDeviceState& s) { s.battery = 57; });
    ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
    ASSERT_TRUE(uitest::WaitUntil([&] { return Visible(L"battery_Text"); }, kWaitMs));
    struct {
        const wchar_t* code;
        const wchar_t* line;
    } cases[] = {
        {L"lan_ar", L"\u0627\u0644\u0628\u0637\u0627\u0631\u064A\u0629 57\u066A"},
        {L"lan_tu", L"Pil %57"},
        {L"lan_fr", L"Batterie 57 %"},
        {L"lan_en", L"Battery 57%"},
    };
    for (const auto& c : cases) {
        SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(c.code), 0);
        EXPECT_EQ(Find(L"battery_Text")->GetText(), c.line) << c.code;
        EXPECT_FALSE(Visible(L"lab_battery")) << c.code;
        // Painted as one text that fits its room.
        int painted = 0;
        for (const uitest::ShownText& t : uitest::ShownTexts(m_wnd->GetHWND())) {
            if (t.control != L"battery_Text") continue;
            ++painted;
            EXPECT_EQ(t.text, c.line) << c.code;
            EXPECT_TRUE(t.Fits(1)) << c.code;
        }
        EXPECT_EQ(painted, 1) << c.code;
        if (std::wstring(c.code) == L"lan_ar") programfolder::Shot(m_wnd->GetHWND(), "battery-ar.png");
    }
}

// A message window's height follows its text in every language: the text fits, and no empty
// band is left between it and the buttons.
TEST_F(HomeTest, MessageWindowsFitTheirTextInEveryLanguage) {
    OpenMain({SimDeviceKind::Keyboard});
    for (int index = 0; index < kLanguageCount; ++index) {
        const CDuiString code = LanguageCodeFromIndex(index);
        SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.GetData()), 0);
        for (const wchar_t* id : {L"OK", L"KeyboardAbsent", L"ReasonUnwritable"}) {
            ShowMessageBox(m_wnd->GetHWND(), m_wnd->WindowText(L"AppName"), m_wnd->WindowText(id),
                           L"", L"");
            HWND message = nullptr;
            ASSERT_TRUE(uitest::WaitUntil([&] { return (message = FindWindow(L"MsgWnd", nullptr)); }));
            int found = 0;
            for (const uitest::ShownText& t : uitest::ShownTexts(message)) {
                if (t.control != L"MessageText") continue;
                ++found;
                EXPECT_TRUE(t.Fits(1)) << code.str() << " " << id;
                const int below = t.visible.bottom - (t.room.top + t.need.cy);
                EXPECT_LE(below, 40) << code.str() << " " << id;
            }
            EXPECT_EQ(found, 1) << code.str() << " " << id;
            if (index == 1 && std::wstring(id) == L"KeyboardAbsent")
                programfolder::Shot(message, "message-fits.png");
            PostMessage(message, WM_CLOSE, 0, 0);
            ASSERT_TRUE(uitest::WaitUntil([&] { return !IsWindow(message); }));
        }
    }
}
