// A keyboard and a cable mouse linked at the same time, on the real main window: the keyboard
// over Bluetooth LE (the simulated Bluetooth keyboard behind the desktop's bridge) or through its
// 2.4 GHz dongle. Every change made on the mouse page reaches the mouse and nothing of it the
// keyboard; the mouse's link state and its charge count are asked of the mouse over HID.
// Checked in the simulator's report log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/UiMessages.h"

namespace {

constexpr int kWaitMs = 15000;

struct KeyboardKind {
    const char* name;
    const char* simulate;  // what TALQ_SIMULATE would name
    SimDeviceKind kind;
};

std::ostream& operator<<(std::ostream& os, const KeyboardKind& k) {
    return os << k.name;
}

class LinkIsolationTest : public ::testing::TestWithParam<KeyboardKind> {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, GetParam().simulate);
        m_keyboard = &m_sim->AddDevice(GetParam().kind);
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
        m_mouse->ModifyState([](SimDeviceState& s) { s.chargeCount = 61; });
        m_wnd = new CTalqMainWnd();
        m_wnd->BleRetryMs = 20;
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceLinked == 1; }, kWaitMs));
        programfolder::WaitForStartApply(m_wnd);
        ASSERT_TRUE(
            uitest::WaitUntil([this] { return !m_wnd->KBPage.ApplyRunning(); }, kWaitMs));
        EXPECT_EQ(m_wnd->KeyboardLink().OverBle(), GetParam().kind == SimDeviceKind::BleKeyboard);
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
        uitest::ProcessEvents(20);
        Page().LoadConfig(&m_wnd->MacroLibrary);
        Settle();
    }
    void TearDown() override {
        if (m_wnd) {
            uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
            Page().WaitForApply();
        }
        programfolder::Leave(m_wnd);
    }

    CMousePage& Page() { return m_wnd->MousePage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }

    void Settle() {
        ASSERT_TRUE(uitest::WaitUntil(
            [this] {
                return !Page().Busy() && !Page().ApplyRunning() &&
                       m_wnd->MouseLinkQueriesWaiting() == 0;
            },
            kWaitMs));
        Page().WaitForApply();
        uitest::ProcessEvents(20);
    }

    // What each device took since the log was cleared: (command << 8 | sub) of every write,
    // reads' requests included.
    std::vector<int> CommandsTo(const SimDevice& device) const {
        std::vector<int> out;
        for (const auto& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == device.Name())
                out.push_back(e.bytes[3] << 8 | e.bytes[5]);
        return out;
    }
    int FetchesFrom(const SimDevice& device) const {
        int n = 0;
        for (const auto& e : m_sim->Log())
            n += e.direction == SimDirection::GetFeature && e.device == device.Name();
        return n;
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_keyboard = nullptr;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_P(LinkIsolationTest, EveryMouseSettingReachesOnlyTheMouse) {
    struct Case {
        const char* what;
        std::function<void()> change;
        int command;  // the setting's own command (command << 8 | sub)
        std::function<void()> check = [] {};
    };
    const Case cases[] = {
        {"report rate",
         [&] {
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseAdv_Rate1"));
         },
         0x0300,
         [&] { EXPECT_EQ(m_mouse->State().rateCode, 4); }},
        {"DPI stage", [&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_MouseAdv_SelDPI3")); }, 0x0600},
        {"stage colour",
         [&] {
             Page().BeginColourEdit(L"btn_MouseAdv_Color2");
             ::SendMessage(m_wnd->GetHWND(), MSG_POPCOLOR_OK, 1, 0xFF112233);
         },
         0x0700},
        {"lighting mode",
         [&] {
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode1"));
         },
         0x0900},
        {"button function",
         [&] {
             programfolder::ChooseMouseButtonFunction(Pm(), L"btn_MouseKey_Click3",
                                                      L"opt_MouseKey_Media", L"ItemValue32_VolUp");
         },
         0x0400},
        {"profile (the whole profile)",
         [&] { ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 1)); },
         0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim->ClearLog();
        c.change();
        Settle();
        const std::vector<int> mouse = CommandsTo(*m_mouse);
        EXPECT_NE(std::find(mouse.begin(), mouse.end(), c.command), mouse.end());
        ASSERT_FALSE(mouse.empty());
        EXPECT_EQ(mouse.back(), 0x0201) << "the change ends with the profile's new stamp";
        EXPECT_EQ(m_mouse->State().stamps[Page().CurrentProfile()],
                  Page().Model().ProfileStamps[Page().CurrentProfile()]);
        EXPECT_EQ(CommandsTo(*m_keyboard), std::vector<int>{}) << "nothing reached the keyboard";
        c.check();
    }
    EXPECT_EQ(m_keyboard->State().rateCode, 0);
}

TEST_P(LinkIsolationTest, MouseLinkAndChargeCountAreAskedOfTheMouseOverHid) {
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_LINK, 1, 1);
    // Asked from the mouse link's own thread; the apply the answer asks for follows.
    Settle();
    // The status question first (an apply the answer asks for may follow, over the same link).
    const std::vector<int> asked = CommandsTo(*m_mouse);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 0x8100);
    EXPECT_GE(FetchesFrom(*m_mouse), 1);
    EXPECT_EQ(CommandsTo(*m_keyboard), std::vector<int>{});

    // The settings window shows the charge count it asked the mouse for.
    m_sim->ClearLog();
    const std::wstring label = programfolder::ChargeCountLabel(m_wnd);
    EXPECT_EQ(label, L"61");
    const std::vector<int> mouse = CommandsTo(*m_mouse);
    EXPECT_NE(std::find(mouse.begin(), mouse.end(), 0x8207), mouse.end());
    const std::vector<int> keyboard = CommandsTo(*m_keyboard);
    EXPECT_EQ(std::find(keyboard.begin(), keyboard.end(), 0x8207), keyboard.end());
}

INSTANTIATE_TEST_SUITE_P(
    KeyboardLinks, LinkIsolationTest,
    ::testing::Values(KeyboardKind{"Bluetooth", "ble,mouse", SimDeviceKind::BleKeyboard},
                      KeyboardKind{"Dongle", "dongle,mouse", SimDeviceKind::KeyboardDongle}),
    [](const ::testing::TestParamInfo<KeyboardKind>& info) { return info.param.name; });
