// What the window tells at start and while it waits for a device: the no-device message that
// goes when a device arrives (and whose OK ends the program when none did), and a device that
// is there but refused to this user.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/TalqMainWnd.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kEnglish = 1;
constexpr int kGerman = 4;

// The text a language file gives an id of its [Keyboard] section.
std::wstring LanguageText(const fs::path& root, const char* language, const char* id) {
    return Utf8ToWide(
        IniReadString((root / "res/Language" / (std::string(language) + ".ini")).string(),
                      "Keyboard", id));
}

bool Shows(CMsgWnd* m) { return m && IsWindow(m->GetHWND()) && IsWindowVisible(m->GetHWND()); }

std::wstring MessageText(CMsgWnd* m) {
    auto* text = m->m_pm.FindControl(L"MessageText");
    return text ? text->GetText().str() : L"<no MessageText>";
}

class StartNoticeTest : public ::testing::Test {
protected:
    void SetUp() override { programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse"); }
    void TearDown() override { programfolder::Leave(m_wnd); }

    void OpenMain(int language = kEnglish) {
        IniWriteInt((m_dir / "config/talq/Set.ini"), "Set", "Language", language);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        uitest::ProcessEvents(20);
    }
    // The kind of the window's own device message while it shows, else 0.
    int MessageKind() const {
        CMsgWnd* m = m_wnd->CurrentMessageWindow();
        return Shows(m) ? m->Kind : 0;
    }
    bool Enabled(const wchar_t* name) const {
        CControlUI* c = m_wnd->m_pm.FindControl(name);
        return c && c->IsEnabled();
    }
    // The window settled after the simulated devices changed: the keyboard link's answer is
    // taken and the apply a linked keyboard starts with has ended.
    bool SettlesWith(const std::function<bool()>& done) {
        return uitest::WaitUntil(
            [&] {
                return done() && !m_wnd->HasPendingSteps() &&
                       m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->KBPage.ApplyRunning();
            },
            kWaitMs);
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
};

// ---- No device: the message waits for one

struct Arrival {
    const char* what;
    SimDeviceKind kind;
    bool mousePage;
    const wchar_t* card;
};

class NoDeviceArrivalTest : public StartNoticeTest,
                            public ::testing::WithParamInterface<Arrival> {};

TEST_P(NoDeviceArrivalTest, TheMessageGoesAndTheDevicesPageShows) {
    const Arrival& a = GetParam();
    OpenMain();
    ASSERT_EQ(MessageKind(), 1);
    EXPECT_FALSE(Enabled(a.card));
    m_sim->AddDevice(a.kind);
    ASSERT_TRUE(SettlesWith([&] { return MessageKind() == 0; }));
    EXPECT_EQ(m_wnd->CurrentMessageWindow(), nullptr);
    EXPECT_EQ(m_wnd->IsMousePageShown(), a.mousePage);
    EXPECT_TRUE(Enabled(a.card));
    EXPECT_TRUE(Enabled(L"btn_Mac"));
    EXPECT_FALSE(m_wnd->m_pm.FindControl(L"tranWnd")->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(
    EveryDevice, NoDeviceArrivalTest,
    ::testing::Values(Arrival{"keyboard", SimDeviceKind::Keyboard, false, L"btn_kb"},
                      Arrival{"receiver", SimDeviceKind::KeyboardDongle, false, L"btn_kb"},
                      Arrival{"mouse", SimDeviceKind::Mouse, true, L"btn_Null"}),
    [](const auto& info) { return std::string(info.param.what); });

// Nothing came: OK ends the program (its message loop returns), as before.
TEST_F(StartNoticeTest, OkEndsTheProgramWhenNoDeviceArrived) {
    OpenMain();
    ASSERT_EQ(MessageKind(), 1);
    // The click comes from inside the program's loop, which it should end.
    CMsgWnd* msg = m_wnd->CurrentMessageWindow();
    bool clicked = false;
    m_wnd->RunAfter(0, [&] { clicked = uitest::Click(msg->m_pm, L"confirm_btn"); });
    bool gaveUp = false;
    // Only a guard: a loop that no OK ended would otherwise run for ever.
    m_wnd->RunAfter(60000, [&] {
        gaveUp = true;
        PostQuitMessage(0);
    });
    CPaintManagerUI::MessageLoop();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(gaveUp) << "OK did not end the program";
    EXPECT_EQ(m_wnd->CurrentMessageWindow(), nullptr);
}

// ---- A device that this user may not open

struct Refusal {
    const char* what;
    int language;
    const char* file;
    bool mouseToo;
};

class RefusedDeviceTest : public StartNoticeTest,
                          public ::testing::WithParamInterface<Refusal> {};

// The message names the device and the udev rule and gives the commands that install it, in
// the language of the settings; a mouse that is linked meanwhile keeps its page, and a notice
// tells. Once the rule is there and the keyboard is plugged in again, its page shows.
TEST_P(RefusedDeviceTest, TheMessageNamesTheUdevRule) {
    const Refusal& c = GetParam();
    SimDevice& kb = m_sim->AddDevice(SimDeviceKind::Keyboard);
    kb.DenyAccess(true);
    if (c.mouseToo) m_sim->AddDevice(SimDeviceKind::Mouse);
    OpenMain(c.language);
    EXPECT_EQ(m_wnd->Finder.Records[0].Connected, 0);
    EXPECT_EQ(m_wnd->Finder.Records[0].AccessDenied, 1);

    const std::wstring said = LanguageText(m_dir.path(), c.file, "NoAccess");
    ASSERT_NE(said.find(L"70-talq.rules"), std::wstring::npos);
    CMsgWnd* shown = c.mouseToo ? m_wnd->CurrentNotice() : m_wnd->CurrentMessageWindow();
    ASSERT_TRUE(Shows(shown));
    const std::wstring text = MessageText(shown);
    const std::wstring head = said.substr(0, said.find(L"%s"));
    EXPECT_NE(text.find(head), std::wstring::npos) << WideToUtf8(text);
    EXPECT_NE(text.find(said.substr(said.find(L"%s") + 2)), std::wstring::npos);
    EXPECT_NE(text.find(L"Talq K104"), std::wstring::npos) << "names the device";
    // The install command names a rule file that is there, written for this user, which lets
    // the catalogue's keyboard through.
    const std::string rule = UserCacheFolder() + "/70-talq.rules";
    EXPECT_NE(text.find(L"sudo install -m 0644 " + Utf8ToDui(rule).str() +
                        L" /etc/udev/rules.d/70-talq.rules"),
              std::wstring::npos)
        << WideToUtf8(text);
    EXPECT_NE(ReadFileBytes(rule).value_or("").find(
                  "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"3a7c\", ATTRS{idProduct}==\"4b01\", "
                  "TAG+=\"uaccess\""),
              std::string::npos);
    for (const char* cmd : {"NoAccessCmd2", "NoAccessCmd3", "NoAccessReplug"})
        EXPECT_NE(text.find(LanguageText(m_dir.path(), c.file, cmd)), std::wstring::npos) << cmd;
    EXPECT_EQ(text.find(LanguageText(m_dir.path(), c.file, "NoDevice")), std::wstring::npos);
    // Said once: beside the window's own message no notice says it again.
    int saying = 0;
    for (CMsgWnd* m : {m_wnd->CurrentMessageWindow(), m_wnd->CurrentNotice()})
        if (Shows(m) && MessageText(m).find(head) != std::wstring::npos) ++saying;
    EXPECT_EQ(saying, 1);
    if (c.mouseToo) {
        EXPECT_TRUE(m_wnd->IsMousePageShown());
        EXPECT_EQ(MessageKind(), 0);
    } else {
        EXPECT_EQ(MessageKind(), 1);
        EXPECT_FALSE(Enabled(L"btn_kb"));
        if (c.language == kEnglish) programfolder::Shot(shown->GetHWND(), "message-access.png");
    }

    // Unplugged: no longer refused; with nothing else there it is "no device" again.
    m_sim->Unplug(kb);
    ASSERT_TRUE(SettlesWith([&] { return m_wnd->Finder.Records[0].AccessDenied == 0; }));
    if (!c.mouseToo) {
        ASSERT_EQ(MessageKind(), 1);
        CControlUI* noDevice =
            m_wnd->CurrentMessageWindow()->m_pm.FindControl(L"MessageTextNoDevice");
        ASSERT_NE(noDevice, nullptr);
        EXPECT_EQ(noDevice->GetText().str(), LanguageText(m_dir.path(), c.file, "NoDevice"));
    }
    // The rule is installed and the keyboard plugged in again.
    kb.DenyAccess(false);
    m_sim->Plug(kb);
    ASSERT_TRUE(SettlesWith([&] { return m_wnd->Finder.Records[0].Connected == 1; }));
    ASSERT_TRUE(SettlesWith([&] { return MessageKind() == 0; }));
    EXPECT_TRUE(Enabled(L"btn_kb"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, RefusedDeviceTest,
    ::testing::Values(Refusal{"keyboard_alone", kEnglish, "lan_en", false},
                      Refusal{"keyboard_alone_German", kGerman, "lan_de", false},
                      Refusal{"keyboard_refused_mouse_linked", kEnglish, "lan_en", true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
