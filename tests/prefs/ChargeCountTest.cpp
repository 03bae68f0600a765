// The settings window's charge count, read from the simulated mouse through the device layer.
#include <gtest/gtest.h>

#include "app/TalqMainWnd.h"
#include "platform/TextCodec.h"
#include "prefs/SettingWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"

namespace {

// Command bytes (after the report id) of every feature report the mouse was sent.
std::vector<std::vector<std::uint8_t>> MouseReports(const Simulator& sim, const SimDevice& mouse) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& e : sim.Log())
        if (e.direction == SimDirection::SetFeature && e.device == mouse.Name())
            out.push_back(e.bytes);
    return out;
}

class ChargeCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
        m_mouse->ModifyState([](SimDeviceState& s) { s.chargeCount = 173; });
    }
    void TearDown() override {
        programfolder::Leave(m_wnd);
    }

    std::wstring ChargeLabel() { return programfolder::ChargeCountLabel(m_wnd); }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_F(ChargeCountTest, ReadFromTheMouseWhileItsPageIsFree) {
    m_wnd = new CTalqMainWnd();
    ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd));
    programfolder::WaitForStartApply(m_wnd);
    // The mouse's card points the mouse commands at it.
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
    uitest::ProcessEvents(50);
    m_sim->ClearLog();
    EXPECT_EQ(ChargeLabel(), L"173");
    const auto reports = MouseReports(*m_sim, *m_mouse);
    ASSERT_FALSE(reports.empty());
    // The read asks for device value 7, the charge count.
    EXPECT_EQ(reports.back()[3], 0x82);
    EXPECT_EQ(reports.back()[5], 7);

    // A busy mouse page holds the mouse's link one request at a time, never for the whole of
    // its work: the window reads the count all the same, from the mouse.
    ASSERT_TRUE(m_wnd->MousePage.BeginLinkQuery());
    m_sim->ClearLog();
    EXPECT_EQ(ChargeLabel(), L"173");
    const auto busyReports = MouseReports(*m_sim, *m_mouse);
    ASSERT_FALSE(busyReports.empty());
    EXPECT_EQ(busyReports.back()[3], 0x82);
    EXPECT_EQ(busyReports.back()[5], 7);
    m_wnd->MousePage.EndLinkQuery();
}
