// The main window as a user meets it: clicks right after a page change, where its menus open,
// the tray icon, the device cards of devices that are not there, and the status card's
// battery line.
#include <gtest/gtest.h>

#include <string>

#include "app/TalqMainWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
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
