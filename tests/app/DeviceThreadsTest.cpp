// The main window's device threads on simulated devices: hot plug reaching the finder through
// WM_DEVICECHANGE, readers restarted after a change, input reports reaching the window through
// reader, queue and dispatcher, and every thread ending when the program exits or the window
// goes, also while a thread waits for the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "tests/app/ProgramFolder.h"
#include "device/DeviceLink.h"
#include "device/DeviceReader.h"
#include "device/HotPlug.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;

// Talq M8: device button 8 is page button 7, whose function out of the box is a DPI stage
// step (K8_DEF=6); device button 6 is page button 5 (K6_DEF=11, also DPI); button 1 clicks.
constexpr int kDpiButton8 = 7;
constexpr int kDpiButton6 = 5;
constexpr int kLeftButton = 0;

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.msg << " w=" << s.wParam << " l=" << s.lParam;
}

// The program's resources and catalogue in a temporary folder standing for the executable's
// folder, simulated devices in place of hidraw, and the main window made as the program
// makes it.
class DeviceThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "mouse");
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
    }

    void TearDown() override { programfolder::Leave(m_wnd); }

    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        m_wnd->SetMessageObserver([this](UINT msg, WPARAM w, LPARAM l) {
            if (msg == MSG_DEVICE_DPI_STAGE || msg == MSG_MOUSE_LINK) m_seen.push_back({msg, w, l});
            if (msg == WM_DEVICECHANGE) m_changes.push_back(w);
        });
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        m_mouseIndex = -1;
        for (size_t i = 0; i < m_wnd->Finder.Records.size(); ++i)
            if (m_wnd->Finder.Records[i].DevType == kDeviceTypeMouse) m_mouseIndex = int(i);
        ASSERT_GE(m_mouseIndex, 0);
        ASSERT_NE(m_wnd->DeviceThreads(), nullptr);
        // The mouse's own link, which its reader shares; kept here beyond the window's end.
        m_mouseLink = m_wnd->Finder.Records[m_mouseIndex].Link;
        ASSERT_NE(m_mouseLink, nullptr);
    }

    int MouseConnected() const { return m_wnd->Finder.Records[m_mouseIndex].Connected; }
    CDeviceThreads& Threads() const { return *m_wnd->DeviceThreads(); }

    // Presses and releases one mouse button with the device showing this DPI stage.
    void Click(int button, int stage) {
        m_mouse->SendMouseReport(static_cast<std::uint16_t>(1u << button), 0, 1, stage, 0);
        m_mouse->SendMouseReport(0, 0, 1, stage, 0);
    }

    std::vector<Seen> DpiMessages() const {
        std::vector<Seen> out;
        for (const Seen& s : m_seen)
            if (s.msg == MSG_DEVICE_DPI_STAGE) out.push_back(s);
        return out;
    }

    bool WaitForDpiMessages(size_t n) {
        return uitest::WaitUntil([&] { return DpiMessages().size() >= n; }, kWaitMs);
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    int m_mouseIndex = -1;
    std::shared_ptr<DeviceLink> m_mouseLink;
    std::vector<Seen> m_seen;
    std::vector<WPARAM> m_changes;
};

TEST_F(DeviceThreadsTest, StartSequenceRunsDispatcherHotPlugAndOneReaderPerConnectedRecord) {
    OpenMain();
    EXPECT_EQ(MouseConnected(), 1);
    EXPECT_TRUE(Threads().HotPlugRunning());
    EXPECT_TRUE(uitest::WaitUntil([&] { return Threads().RunningReaders() == 1; }, kWaitMs));
    // Asking again starts no second reader on the same handle.
    m_wnd->StartDeviceReaders();
    m_wnd->StartDeviceReaders();
    EXPECT_EQ(Threads().RunningReaders(), 1u);
}

// Only device buttons whose function is a DPI step give a 2031, on their release and for a
// stage the profile has on, with the page button and the reported stage; the device index is
// the mouse's catalogue record.
TEST_F(DeviceThreadsTest, MouseDpiStageReportReachesTheWindowAs2031) {
    OpenMain();
    const struct {
        int button, stage;
        bool delivered;
    } cases[] = {
        {kDpiButton8, 2, true},  {kLeftButton, 3, false},
        {kDpiButton6, 3, true},  {kDpiButton8, 0, false},  // stage 0 is no stage
        {kDpiButton8, 9, false},                           // nor is a ninth
        {kDpiButton6, 6, true},
        {kDpiButton6, 8, false},  // switched off in the mouse's profile
    };
    std::vector<Seen> expected;
    for (const auto& c : cases) {
        Click(c.button, c.stage);
        if (c.delivered)
            expected.push_back(
                {MSG_DEVICE_DPI_STAGE, WPARAM(c.button * 256 + c.stage), LPARAM(m_mouseIndex)});
    }
    ASSERT_TRUE(WaitForDpiMessages(expected.size()));
    uitest::ProcessEvents(50);
    EXPECT_EQ(DpiMessages(), expected);
}

// The keyboard's own slot change and factory reset reach the window's state on the UI thread.
TEST_F(DeviceThreadsTest, KeyboardStateReportsChangeTheSlotAndMarkAReset) {
    SimDevice& kb = m_sim->AddDevice(SimDeviceKind::Keyboard);
    OpenMain();
    ASSERT_EQ(m_wnd->Finder.Records[0].Connected, 1);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Threads().RunningReaders() == 2; }, kWaitMs));
    EXPECT_EQ(KBPageProbe::CurrentSlot(m_wnd->KBPage), 0);

    kb.SendStateReport(0, 1, 0);
    EXPECT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentSlot(m_wnd->KBPage) == 1; }, kWaitMs));
    kb.SendStateReport(0, 0, 0);
    EXPECT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentSlot(m_wnd->KBPage) == 0; }, kWaitMs));

    m_wnd->ArmKeyboardLinkTimer();
    EXPECT_EQ(m_wnd->ResetPending, 0);
    kb.SendStateReport(1, 0, 0);
    EXPECT_TRUE(uitest::WaitUntil([&] { return m_wnd->ResetPending == 1; }, kWaitMs));
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 0);
}

// While the keyboard restarts after its factory reset, a push that ends (the reset's own, or one
// the settings window asked for) must not start the link questions again.
TEST_F(DeviceThreadsTest, APushEndingAfterAFactoryResetLeavesTheLinkTimerOff) {
    SimDevice& kb = m_sim->AddDevice(SimDeviceKind::Keyboard);
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil([&] { return Threads().RunningReaders() == 2; }, kWaitMs));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !m_wnd->KBPage.Busy(); }, kWaitMs));

    kb.SendStateReport(1, 0, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return m_wnd->ResetPending == 1; }, kWaitMs));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !m_wnd->KBPage.Busy(); }, kWaitMs));
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !m_wnd->KBPage.Busy(); }, kWaitMs));
    uitest::ProcessEvents(50);
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 0);
}

// The hot-plug poll sees the simulated mouse go and come back; the finder learns it through
// WM_DEVICECHANGE, the old reader has ended and a new one reads the new handle.
TEST_F(DeviceThreadsTest, UnplugAndReplugReachTheFinderAndTheReaders) {
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil([&] { return Threads().RunningReaders() == 1; }, kWaitMs));

    m_sim->Unplug(*m_mouse);
    ASSERT_TRUE(uitest::WaitUntil([&] { return MouseConnected() == 0; }, kWaitMs));
    EXPECT_EQ(m_changes, (std::vector<WPARAM>{kDeviceRemoveComplete}));
    EXPECT_TRUE(uitest::WaitUntil(
        [&] {
            return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                   m_wnd->MouseLinkQueriesWaiting() == 0 && Threads().RunningReaders() == 0;
        },
        kWaitMs));

    m_sim->Plug(*m_mouse);
    ASSERT_TRUE(uitest::WaitUntil([&] { return MouseConnected() == 1; }, kWaitMs));
    EXPECT_EQ(m_changes, (std::vector<WPARAM>{kDeviceRemoveComplete, kDeviceArrival}));
    ASSERT_TRUE(uitest::WaitUntil(
        [&] {
            return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                   m_wnd->MouseLinkQueriesWaiting() == 0 && Threads().RunningReaders() == 1;
        },
        kWaitMs));

    // The new reader delivers.
    Click(kDpiButton8, 4);
    ASSERT_TRUE(WaitForDpiMessages(1));
    EXPECT_EQ(DpiMessages()[0],
              (Seen{MSG_DEVICE_DPI_STAGE, WPARAM(kDpiButton8 * 256 + 4), LPARAM(m_mouseIndex)}));
}

// A reader that waits for the window in a send must not hold up the exit or the window's end,
// and what it asked for is not handled once the threads have been told to stop.
class DeviceThreadsExitTest : public DeviceThreadsTest, public ::testing::WithParamInterface<bool> {
protected:
    // The next report makes the reader send the mouse link message; the UI thread is busy
    // here and does not answer, so the reader waits.
    void ReaderWaitsForTheWindow() {
        m_mouseLink->SetRadioUp(0);
        m_mouse->SendMouseReport(0, 0, 1, 1, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Threads().PendingUiCalls() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(Threads().PendingUiCalls(), 1u);
    }
};

TEST_P(DeviceThreadsExitTest, ExitOrDestroyWhileAReaderWaitsForTheWindow) {
    const bool destroy = GetParam();
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil([&] { return Threads().RunningReaders() == 1; }, kWaitMs));
    uitest::ProcessEvents(20);
    m_seen.clear();

    if (destroy) {
        // The window goes before the reader's call is looked at: its end stops the threads
        // while the reader still waits.
        const HWND hwnd = m_wnd->GetHWND();
        DestroyWindow(hwnd);
        ReaderWaitsForTheWindow();
        EXPECT_TRUE(uitest::WaitUntil([&] { return !IsWindow(hwnd); }, kWaitMs));
        m_wnd = nullptr;
        uitest::ProcessEvents(50);
        return;
    }
    ReaderWaitsForTheWindow();
    m_wnd->ExitApplication();
    EXPECT_TRUE(Threads().Stopping());
    EXPECT_EQ(Threads().RunningReaders(), 0u);
    EXPECT_FALSE(Threads().HotPlugRunning());
    EXPECT_EQ(Threads().PendingUiCalls(), 0u);
    uitest::ProcessEvents(50);
    // Nothing the threads asked for runs afterwards, and nothing starts them again.
    m_wnd->StartDeviceReaders();
    EXPECT_EQ(Threads().RunningReaders(), 0u);
    Click(kDpiButton8, 2);
    uitest::ProcessEvents(50);
    EXPECT_TRUE(m_seen.empty()) << m_seen.size() << " first: " << m_seen[0];
}

INSTANTIATE_TEST_SUITE_P(ExitPaths, DeviceThreadsExitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Destroy" : "Exit"; });

}  // namespace
